// QuillaneFrame: the settings file "User/config.txt", loading and saving the
// archive and the feed list and their failed saves, adding and removing
// feeds, OPML export and import, and the archive limit switch.
#include <cstdio>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "AddressText.h"
#include "Configuration.h"
#include "FileRead.h"
#include "Opml.h"
#include "QuillaneFrame.h"
#include "SafeFile.h"
#include "ids.h"
#include "standalones.h"

namespace {

// These paths are relative, so they resolve against the process's working directory.
const wxString kArchivePath = wxT("User/master.txt");
const wxString kFeedsPath = wxT("User/feeds.txt");
const char kConfigPath[] = "User/config.txt";
// The toolkit reads this as pairs of a description and its patterns, all separated by "|", with
// ";" between the patterns of one pair.
const wxString kOpmlWildcard = wxT("OPML files (*.opml;*.xml)|*.opml;*.xml|All files|*");
// An import that would add more feeds asks first.
constexpr int kImportWithoutAsking = 300;
// Milliseconds between ticks of loadingTimer, which LoadArchive starts and ArchiveLoaded stops.
constexpr int kLoadingTooltipMs = 500;

// File names go through the toolkit's file-name encoding, not through ToUtf8, which serves text.
std::string Path(const wxString& path) { return std::string(path.fn_str()); }

}  // namespace

// Reads the controls without touching any file, so that SaveConfiguration and
// SaveWithoutTheDisplay write the same set of values.
Configuration QuillaneFrame::SettingsInControls() const {
    Configuration values;
    values.filter = editFilter->GetValue();
    values.reject = editReject->GetValue();
    values.email = editEmail->GetValue();
    values.title = checkBoxTitle->IsChecked();
    values.description = checkBoxDescription->IsChecked();
    values.creator = checkBoxCreator->IsChecked();
    values.limit = checkBoxLimit->IsChecked();
    values.limitValue = spinLimit->GetValue();
    return values;
}

void QuillaneFrame::SaveConfiguration() {
    NoteSave(unsaved.settings, SaveConfigurationFile(kConfigPath, SettingsInControls()));
}

// Saves what it can in one go and collects the results, to print the failures to stderr at the
// end. Neither NoteSave nor Log is used here, as both may update controls or the tray.
void QuillaneFrame::SaveWithoutTheDisplay() {
    // The toolkit ends the process next: no load may be left running. An
    // archive not yet whole is not saved, so its file stays as it is.
    if (archiveLoad) archiveLoad->Stop();
    std::vector<FileResult> results = {SaveConfigurationFile(kConfigPath, SettingsInControls())};
    // A whole save still being written is taken first and its outcome given to the archive, so
    // that archive.Save below starts from what that write achieved.
    if (std::optional<ArticleList::WholeSave> done = archiveWriter.Finish())
        archive.WholeSaveDone(std::move(*done));
    saveArchiveAgain = false;
    // Stop leaves archiveLoad set, so a load that was cut short is still recognised here and in
    // WriteLastLook.
    if (!archiveGuard.savesRefused && !archiveLoad) {
        results.push_back(archive.Save(Path(kArchivePath)));
        unsaved.archive = !results.back();
    }
    // Adding, removing and importing feeds each save the list at once. It needs writing here only
    // if the latest of those saves failed.
    if (unsaved.feeds && !feedsGuard.savesRefused)
        results.push_back(feeds.Save(Path(kFeedsPath)));
    results.push_back(WriteFeedStates());
    // PageLeft is called directly, as LeavePage would also rebuild the page through ShowFiltered.
    // It has to come before WriteLastLook, which writes the state it leaves.
    newSince.PageLeft(clock());
    results.push_back(WriteLastLook());
    for (const FileResult& r : results)
        if (!r) fprintf(stderr, "quillane: %s\n", r.error.c_str());
}

void QuillaneFrame::LoadConfiguration() {
    // Without a result the controls keep the values they have.
    const std::optional<Configuration> values = LoadConfigurationFile(kConfigPath);
    if (!values) return;
    if (!values->ignored.empty()) {
        wxString report = wxT("'User/config.txt' is not as Quillane writes it: ");
        for (size_t i = 0; i < values->ignored.size(); ++i)
            report += (i ? wxT("; ") : wxT("")) + values->ignored[i];
        Log(report + wxT("."));
    }
    // ChangeValue and SetValue send no events: a limit switched on from the
    // file asks nothing and makes no backup.
    editFilter->ChangeValue(values->filter);
    editReject->ChangeValue(values->reject);
    editEmail->ChangeValue(values->email);
    checkBoxTitle->SetValue(values->title);
    checkBoxDescription->SetValue(values->description);
    checkBoxCreator->SetValue(values->creator);
    checkBoxLimit->SetValue(values->limit);
    // An empty limitValue leaves the number in the spin control as it is, whatever the limit
    // switch says.
    if (values->limitValue) spinLimit->SetValue(static_cast<int>(*values->limitValue));
}

// An empty answer to either question ends the command before the list is changed.
void QuillaneFrame::buttonNewFeedClick(wxCommandEvent& WXUNUSED(event)) {
    const wxString url = prompts->AskText(wxT("Enter the feed's URL:"), wxT("Feed URL"));
    if (url.empty()) return;
    // In the form the feed list's line keeps: blanks, "|" and control
    // characters percent-encoded, which a server reads as the same address.
    const std::string address = ListableAddress(ToUtf8(url));
    // The length is measured after encoding, which can make an address longer: one blank becomes
    // the three bytes "%20". The check comes before the second question, so no name is asked for
    // an address that is refused.
    if (address.size() > kMaxAddressBytes) {
        Log(wxString::Format(wxT("Not adding the feed: its address is longer than %zu bytes."),
                             kMaxAddressBytes));
        return;
    }
    const wxString name =
        prompts->AskText(wxT("Enter a short name describing this feed:"), wxT("Feed Name"));
    if (name.empty()) return;
    feeds.Append(address, ToUtf8(name));
    // Saving first puts blanks for any "|" or line break into the name, so
    // the list box shows the name as the file holds it.
    SaveFeeds();
    RefillFeedList();
}

void QuillaneFrame::buttonRemoveFeedClick(wxCommandEvent& WXUNUSED(event)) {
    // The selected row is used directly as an index into feeds, so the list box must hold the
    // feeds in the list's own order. RefillFeedList restores that after each change.
    const int row = listBoxFeeds->GetSelection();
    if (row == wxNOT_FOUND) {
        // Nothing changed, so nothing is written.
        Debug(wxT("Can't remove: No feed selected!"), 0);
    } else {
        feeds.RemoveItem(row);
        SaveFeeds();
    }
    RefillFeedList();
}

void QuillaneFrame::checkBoxLimitClick(wxCommandEvent& WXUNUSED(event)) {
    // Switching the limit off erases nothing, so it needs neither a question nor a backup.
    if (!checkBoxLimit->IsChecked()) return;
    const int answer = prompts->ShowMessage(
        wxT("Be careful! This option will automatically erase old articles from the "
            "(unfiltered) archives and cannot be undone, so you will never be able to search "
            "the archives again.\n\nEver.\n\nPlease double-check your limit value is sensible, "
            "and then NO COMPLAINING after you push 'yes'. Do you still want to enable this "
            "feature?"),
        wxT("Careful!"), wxYES_NO | wxCENTRE);
    // Only a clear yes erases articles; a box closed without an answer is a no.
    if (answer != wxYES) {
        // SetValue sends no event, so this does not run the handler a second time.
        checkBoxLimit->SetValue(false);
        return;
    }
    // The copy must come before FilterAndShow, which trims the archive to the limit. It is made
    // from the file on disk, not from the list in memory. If there is no archive file there is
    // nothing to back up, and the failed copy passes without a message.
    const FileResult copied = CopyFileAtomically(Path(kArchivePath), "User/master_backup.txt");
    if (copied) {
        prompts->ShowMessage(wxT("I backed up the master archive 'User/master.txt' to "
                                 "'User/master_backup.txt' anyway."),
                             wxT("YOU delete it."), wxOK | wxCENTRE);
    } else if (wxFileExists(kArchivePath)) {
        Log(ToWx(copied.error) + wxT(" No backup of the archive was made."));
    }
    // While the archive is still loading this trims nothing; the FilterAndShow at the end of
    // ArchiveLoaded then applies the limit.
    FilterAndShow();
}

// Starts the load and returns. From here until ArchiveLoaded resets it, a set archiveLoad is how
// the other methods know that the archive is not whole: they then neither filter, trim nor save
// it. The callback goes through CallAfter, so that ArchiveLoaded runs from the event loop.
void QuillaneFrame::LoadArchive() {
    // A large archive is readied for its first search and whole save on the
    // load's thread, not on the list's.
    archiveLoad = std::make_unique<ArchiveLoad>(Path(kArchivePath), LastLine::DropTorn,
                                                writerThreadMinRecords,
                                                [this] { CallAfter(&QuillaneFrame::ArchiveLoaded); });
    loadingTimer.Start(kLoadingTooltipMs);
}

void QuillaneFrame::ArchiveLoaded() {
    // The pass's wait may have taken the load before this event came; a load
    // stopped by Quit is never taken.
    if (!archiveLoad || archiveLoad->Stopped() || !archiveLoad->Wait(0)) return;
    ArchiveLoad::Loaded loaded = archiveLoad->Take();
    // This must be reset before FilterAndShow below, which skips trimming and filtering as long as
    // archiveLoad is set.
    archiveLoad.reset();
    loadingTimer.Stop();
    // This refers into loaded, whose list is moved out further down; the result is a separate
    // member and stays valid.
    const LoadResult& result = loaded.result;
    if (result.tornBytes > 0)
        Log(wxString::Format(wxT("Dropped an incomplete last line of '%s' (%zu bytes), left by "
                                 "an interrupted save."),
                             kArchivePath, result.tornBytes));
    // This settles whether the archive file may be written again, so it has to run before any save
    // of the new list.
    ReportListLoad(result, kArchivePath, wxT("the archive"), archiveGuard);
    // Into the same object: filtered reads its rows from it.
    if (result.status == LoadStatus::Loaded || result.status == LoadStatus::Damaged)
        archive = std::move(loaded.list);
    // The rows found so far belong to the list that was just replaced, so they must be dropped
    // before the page is built again.
    filtered.Invalidate();
    // The last look is matched against the archive, so it is read after the new list is in place,
    // and before FilterAndShow, which marks the new rows by it.
    LoadWhatIsNew();
    // A pass that is running may have left a tray image and tooltip to be shown once the load is
    // over.
    if (busy && imageAfterLoad) ShowTrayState(*imageAfterLoad, tooltipAfterLoad);
    FilterAndShow();
}

wxString QuillaneFrame::LoadingTooltip(const ArchiveLoad::Progress& progress) {
    // Besides having nothing to tell yet, this keeps zero out of the two divisions below, by
    // bytesRead and by fileSize.
    if (progress.fileSize == 0 || progress.bytesRead == 0 || progress.records == 0)
        return wxT("Loading the archive\u2026");
    // Once the whole file has been read the count is exact, so it is shown unrounded and without
    // "about".
    if (progress.bytesRead >= progress.fileSize)
        return wxT("Loading ") + ToWx(GroupedNumber(progress.records)) + wxT(" articles\u2026 100%");
    // The lines read so far tell how long the rest are, to two figures.
    uint64_t estimate = static_cast<uint64_t>(static_cast<double>(progress.records) *
                                              static_cast<double>(progress.fileSize) /
                                              static_cast<double>(progress.bytesRead));
    // The unit grows tenfold until at most two figures remain, then the estimate is rounded to it.
    // With 1000 records in 300000 of 1000000 bytes the estimate is 3333, the unit 100 and the
    // result 3300. An estimate of 9960 rounds up to 10000, and one below 100 stays as it is.
    uint64_t unit = 1;
    while (estimate / unit >= 100) unit *= 10;
    estimate = (estimate + unit / 2) / unit * unit;
    // The division drops the fraction, so the text stays at 99% or less until the last byte is
    // read.
    return wxT("Loading about ") + ToWx(GroupedNumber(estimate)) +
           wxString::Format(wxT(" articles\u2026 %d%%"),
                            static_cast<int>(progress.bytesRead * 100 / progress.fileSize));
}

void QuillaneFrame::LoadFeeds() {
    ReportListLoad(feeds.Load(Path(kFeedsPath)), kFeedsPath, wxT("the feed list"),
                   feedsGuard);
    // Lines that are no feeds are reported by their numbers, so that the user can find them in the
    // file.
    const std::vector<int> kept = feeds.KeptLineNumbers();
    if (kept.empty()) return;
    wxString numbers;
    // At most 20 numbers are listed: 25 such lines give the first 20 and then ", ...".
    for (size_t i = 0; i < kept.size() && i < 20; ++i)
        numbers += wxString::Format(i ? wxT(", %d") : wxT("%d"), kept[i]);
    if (kept.size() > 20) numbers += wxT(", ...");
    if (kept.size() == 1)
        Log(wxT("'User/feeds.txt': line ") + numbers +
            wxT(" is no feed (a feed line is a URL, \"|\" and a name), so it is not in the "
                "list; it stays in the file as it is."));
    else
        Log(wxT("'User/feeds.txt': lines ") + numbers +
            wxT(" are no feeds (a feed line is a URL, \"|\" and a name), so they are not in "
                "the list; they stay in the file as they are."));
}

namespace {

// A list file that could not be read at start-up and could not be moved
// aside either is not replaced: says so once.
bool SaveRefused(QuillaneFrame& frame, ListFileGuard& guard, const wxString& path) {
    // Returns true when the caller must not write the file. Each list has its own guard, so a
    // refusal for the archive does not hold back the feed list or its message.
    if (!guard.savesRefused) return false;
    if (!guard.refusalLogged)
        frame.Log(wxString::Format(wxT("Not saving '%s': the file could not be read at start-up "
                                       "and is kept as it is."),
                                   path));
    guard.refusalLogged = true;
    return true;
}

}  // namespace

// Chooses among three ways to save: a small archive is written whole at once, a larger one by
// appending if that will do, and otherwise as a whole on the writer's thread. In the last case the
// method returns before the outcome is known, and ArchiveWritten deals with it.
void QuillaneFrame::SaveArchive() {
    // Only the whole archive goes to its file.
    if (archiveLoad) return;
    if (SaveRefused(*this, archiveGuard, kArchivePath)) return;
    // One write runs at a time. However many requests come in meanwhile, the flag leads to a
    // single further save, which takes the archive as it is by then.
    if (archiveWriter.Busy()) {
        saveArchiveAgain = true;
        return;
    }
    if (archive.GetCount() < writerThreadMinRecords) {
        NoteSave(unsaved.archive, archive.Save(Path(kArchivePath)));
        ArchiveSaved();
        return;
    }
    // No value means that appending will not do and the whole file must be written. A value,
    // success or failure, settles this save.
    if (std::optional<FileResult> appended = archive.SaveByAppending(Path(kArchivePath))) {
        NoteSave(unsaved.archive, *appended);
        ArchiveSaved();
        return;
    }
    // Whichever thread calls this, CallAfter passes the id on to the event loop, where the archive
    // and the controls can be used.
    const auto ended = [this](ArchiveWriter::WriteId id) {
        CallAfter([this, id] { ArchiveWritten(id); });
    };
    // Not Busy, as checked above: the write starts.
    if (!archiveWriter.Start(archive.TakeWholeSave(Path(kArchivePath)), ended))
        saveArchiveAgain = true;
}

void QuillaneFrame::ArchiveWritten(ArchiveWriter::WriteId id) {
    // Quit may have taken this write already, and another may be running.
    std::optional<ArticleList::WholeSave> done = archiveWriter.Finish(id);
    if (!done) return;
    // The result is copied out first, because the next line moves the save it belongs to into the
    // archive.
    const FileResult result = done->result;
    archive.WholeSaveDone(std::move(*done));
    NoteSave(unsaved.archive, result);
    // The flag is cleared before the call, since SaveArchive may set it again; clearing it
    // afterwards would lose that request.
    if (saveArchiveAgain) {
        saveArchiveAgain = false;
        SaveArchive();
    }
    ArchiveSaved();
}

// A validator lets a server answer that nothing has changed. Recorded before its articles are on
// disk, it could keep articles lost in a crash from being sent again.
void QuillaneFrame::ArchiveSaved() {
    // The validators of the feeds whose articles are now on disk are recorded.
    if (!validatorsAwaitingSave.empty() && ArchiveOnDisk()) SaveFeedStates();
}

// Unlike SaveArchive, this has saved the archive, or noted the failure, by the time it returns,
// whatever the archive's size. Finish without an id takes whichever write is running; the
// ArchiveWritten call queued for that write then finds nothing to do.
void QuillaneFrame::SaveArchiveAtOnce() {
    // What the write in flight saved is not written again; anything it
    // missed, or its failure, the save here settles and reports.
    if (std::optional<ArticleList::WholeSave> done = archiveWriter.Finish())
        archive.WholeSaveDone(std::move(*done));
    // The save below covers any request that was waiting for the write.
    saveArchiveAgain = false;
    if (archiveLoad) return;
    if (SaveRefused(*this, archiveGuard, kArchivePath)) return;
    NoteSave(unsaved.archive, archive.Save(Path(kArchivePath)));
    ArchiveSaved();
}

// A refused save returns before NoteSave, so unsaved.feeds keeps its value.
void QuillaneFrame::SaveFeeds() {
    if (SaveRefused(*this, feedsGuard, kFeedsPath)) return;
    NoteSave(unsaved.feeds, feeds.Save(Path(kFeedsPath)));
}

// The flag passed in is one of the members of unsaved, so whether anything had failed must be read
// before the flag is overwritten.
void QuillaneFrame::NoteSave(bool& unsavedFlag, const FileResult& result) {
    const bool hadFailures = unsaved.Any();
    unsavedFlag = !result;
    if (!result) {
        Log(ToWx(result.error));
        // While a pass runs the tray shows its progress; its end shows this.
        if (!busy) ShowTrayState(iconError, UnsavedTooltip());
    } else if (hadFailures) {
        // A success after a failure refreshes the status even if another file is still unsaved,
        // since the set of names to report may have changed.
        Status();
    }
}

// Expects at least one flag to be set, as NoteSave ensures before calling. All three give "The
// archive, the settings and the feed list could not be saved: see the log".
wxString QuillaneFrame::UnsavedTooltip() const {
    wxArrayString names;
    if (unsaved.archive) names.Add(wxT("the archive"));
    if (unsaved.settings) names.Add(wxT("the settings"));
    if (unsaved.feeds) names.Add(wxT("the feed list"));
    wxString list = names.empty() ? wxString() : names[0];
    for (size_t i = 1; i < names.size(); ++i)
        list += (i + 1 == names.size() ? wxT(" and ") : wxT(", ")) + names[i];
    // The capital is put on after joining, as any of the names may come first.
    return list.Left(1).Upper() + list.Mid(1) + wxT(" could not be saved: see the log");
}

void QuillaneFrame::ReportListLoad(const LoadResult& loaded, const wxString& path,
                                   const wxString& what, ListFileGuard& guard) {
    // A missing file is not reported: the list simply starts empty.
    if (loaded.status == LoadStatus::Missing || loaded.status == LoadStatus::Loaded) return;
    const bool damaged = loaded.status == LoadStatus::Damaged;
    wxString report;
    if (damaged)
        report.Printf(wxT("'%s' has %d damaged %s (bytes that are no text), left out of %s."),
                      path, loaded.damagedLines,
                      loaded.damagedLines == 1 ? wxT("line") : wxT("lines"), what);
    else
        report.Printf(wxT("Could not read '%s' (%s); %s starts empty."), path,
                      ToWx(loaded.error), what);

    // The original is moved out of the way so that the next save can create a new file without
    // overwriting it. If the move fails, the guard blocks saving instead, as a save would replace
    // what could not be read.
    std::string movedTo;
    const FileResult moved = MoveAside(Path(path), damaged ? "damaged" : "unreadable", movedTo);
    if (moved) {
        report += wxString::Format(wxT(" The original file was kept as '%s'."), ToWx(movedTo));
    } else {
        guard.savesRefused = true;
        report += wxT(" ") + ToWx(moved.error) +
                  wxString::Format(wxT(" So that it is not lost, '%s' will not be saved until "
                                       "the program is restarted."),
                                   path);
    }
    Log(report);
}

void QuillaneFrame::listBoxFeedsContextMenu(wxContextMenuEvent& event) {
    // Context menu events travel up from child controls, so those from other controls are passed
    // on.
    if (event.GetEventObject() != listBoxFeeds) {
        event.Skip();
        return;
    }
    wxMenu menu;
    menu.Append(ID_MENUEXPORTOPML, wxT("Export feeds as OPML..."));
    menu.Append(ID_MENUIMPORTOPML, wxT("Import feeds from OPML..."));
    // PopupMenu returns after the menu has closed, so the menu can live on the stack.
    PopupMenu(&menu);
}

void QuillaneFrame::menuExportOpmlClick(wxCommandEvent& WXUNUSED(event)) {
    const wxString path = prompts->AskFile(wxT("Export the feed list as OPML"), kOpmlWildcard,
                                           true, wxT("feeds.opml"));
    if (path.empty()) return;
    const FileResult written = WriteFileAtomically(Path(path), WriteOpml(feeds.Records()));
    if (!written) {
        prompts->ShowMessage(ToWx(written.error), wxT("Export failed"), wxOK | wxICON_ERROR);
        return;
    }
    Log(wxString::Format(wxT("Exported %d feeds to '%s'."), feeds.GetCount(), path));
}

void QuillaneFrame::menuImportOpmlClick(wxCommandEvent& WXUNUSED(event)) {
    const wxString path = prompts->AskFile(wxT("Import feeds from OPML"), kOpmlWildcard, false,
                                           wxEmptyString);
    if (path.empty()) return;
    std::string bytes;
    const FileStatus read = ReadWholeFile(Path(path), bytes);
    // A file that cannot be read takes the same path as one that is not valid OPML, with the read
    // error as its reason.
    const OpmlRead opml =
        read.status == ReadStatus::Read ? ReadOpml(bytes) : OpmlRead{false, read.error, {}};
    if (!opml.ok) {
        prompts->ShowMessage(wxString::Format(wxT("Could not import feeds from '%s': %s. The "
                                                  "feed list was not changed."),
                                              path, ToWx(opml.error)),
                             wxT("Import failed"), wxOK | wxICON_ERROR);
        return;
    }
    // The feeds are first added to a copy, which gives the counts for the question below while the
    // real list stays untouched if the user declines.
    ArticleList grown = feeds.Records();
    const OpmlImport counts = AddOpmlFeeds(opml.feeds, grown);
    // Exactly 300 new feeds are added without a question; 301 ask. Any answer but yes, closing the
    // box included, adds none.
    if (counts.added > kImportWithoutAsking &&
        prompts->ShowMessage(wxString::Format(wxT("'%s' lists %d feeds that are not in the feed "
                                                  "list yet. Add them all?"),
                                              path, counts.added),
                             wxT("Import"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES) {
        Log(wxString::Format(wxT("Imported no feeds from '%s': the %d new feeds it lists were "
                                 "not added."),
                             path, counts.added));
        return;
    }
    // The new feeds stand after the existing ones in the copy: with 40 feeds listed and 45 in
    // grown, records 40 to 44 are appended. The file is saved once, after the last of them.
    if (counts.added > 0) {
        for (int i = feeds.GetCount(); i < grown.GetCount(); ++i)
            feeds.Append(grown[i].link, grown[i].title);
        SaveFeeds();
        RefillFeedList();
    }
    wxString report = wxString::Format(
        wxT("Imported %d feeds from '%s'; skipped %d that were already listed or had no "
            "address."),
        counts.added, path, counts.skipped);
    if (!counts.refused.empty()) {
        report += wxString::Format(wxT(" Not imported, as only http, https and ftp addresses "
                                       "of at most %zu bytes are fetched (%zu):"),
                                   kMaxAddressBytes, counts.refused.size());
        // At most ten refused addresses are named, and without their credentials, because the
        // report goes to the log as well as to a message box.
        for (size_t i = 0; i < counts.refused.size() && i < 10; ++i)
            report += (i ? wxT(", ") : wxT(" ")) + ToWx(AddressWithoutCredentials(counts.refused[i]));
        report += counts.refused.size() > 10 ? wxT(", ...") : wxT(".");
    }
    Log(report);
    prompts->ShowMessage(report, wxT("Import"), wxOK | wxICON_INFORMATION);
}

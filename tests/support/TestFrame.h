// TestFrame: the configuration window as the tests and the window benchmark
// build it, with the state that QuillaneFrame keeps private in reach. It
// adds nothing: the program's frame with a friend's view of its members.
#pragma once

#include "QuillaneFrame.h"

// Republishes inherited members of the frame under public access, so a test reads and changes the
// running window's own state, not a copy, and can call single steps such as LoadingTooltip or
// FetchOnSchedule directly. Each using line compiles only while QuillaneFrame lets derived classes
// reach that member, so renaming it or making it strictly private there breaks the build here. The
// wider access holds only through a TestFrame pointer or reference; through a QuillaneFrame one
// the base's own rules apply. TrayBackend casts without a check, so call it only while trayIcon
// holds a TrayHosts; its result is null when no backend shows the icon.
class TestFrame : public QuillaneFrame {
public:
    using QuillaneFrame::QuillaneFrame;

    // State.
    using QuillaneFrame::archive;
    using QuillaneFrame::archiveLoad;
    using QuillaneFrame::archiveWriter;
    using QuillaneFrame::articleWindow;
    using QuillaneFrame::writerThreadMinRecords;
    using QuillaneFrame::busy;
    using QuillaneFrame::clock;
    using QuillaneFrame::downloadLimits;
    using QuillaneFrame::downloadOptions;
    using QuillaneFrame::feeds;
    using QuillaneFrame::feedStates;
    using QuillaneFrame::loadingTimer;
    using QuillaneFrame::filtered;
    using QuillaneFrame::newSince;
    using QuillaneFrame::noTray;
    using QuillaneFrame::notifier;
    using QuillaneFrame::pageChanges;
    using QuillaneFrame::passFailures;
    using QuillaneFrame::prompts;
    using QuillaneFrame::pukedFeeds;
    using QuillaneFrame::quitRequested;
    using QuillaneFrame::saveArchiveAgain;
    using QuillaneFrame::timerFetch;
    using QuillaneFrame::timerFetchSingle;
    using QuillaneFrame::trayIcon;
    using QuillaneFrame::trayImage;
    using QuillaneFrame::trayTooltip;
    using QuillaneFrame::undoStack;
    using QuillaneFrame::unsaved;
    using QuillaneFrame::iconError;
    using QuillaneFrame::iconNone;
    using QuillaneFrame::iconSome;
    using QuillaneFrame::iconUpdating;

    // Controls.
    using QuillaneFrame::buttonFetch;
    using QuillaneFrame::buttonNewFeed;
    using QuillaneFrame::buttonQuit;
    using QuillaneFrame::buttonRecall;
    using QuillaneFrame::buttonRemoveFeed;
    using QuillaneFrame::buttonShow;
    using QuillaneFrame::buttonUberFetch;
    using QuillaneFrame::checkBoxCreator;
    using QuillaneFrame::checkBoxDebug;
    using QuillaneFrame::checkBoxDescription;
    using QuillaneFrame::checkBoxLimit;
    using QuillaneFrame::checkBoxNotify;
    using QuillaneFrame::checkBoxTitle;
    using QuillaneFrame::checkBoxUberdebug;
    using QuillaneFrame::editEmail;
    using QuillaneFrame::editFilter;
    using QuillaneFrame::editReject;
    using QuillaneFrame::listBoxFeeds;
    using QuillaneFrame::memoLog;
    using QuillaneFrame::panelMain;
    using QuillaneFrame::spinLimit;
    using QuillaneFrame::WxStaticText1;
    using QuillaneFrame::WxStaticText2;
    using QuillaneFrame::WxStaticText3;
    using QuillaneFrame::WxStaticText4;
    using QuillaneFrame::WxStaticText5;
    using QuillaneFrame::WxStaticText6;
    using QuillaneFrame::WxStaticText7;
    using QuillaneFrame::WxStaticText8;

    // Steps the tests drive one at a time.
    using QuillaneFrame::AddToPuked;
    using QuillaneFrame::Debug;
    using QuillaneFrame::FeedHealthText;
    using QuillaneFrame::Fetch;
    using QuillaneFrame::FetchOnSchedule;
    using QuillaneFrame::FilterAndShow;
    using QuillaneFrame::FilterString;
    using QuillaneFrame::ArchiveLoaded;
    using QuillaneFrame::LoadArchive;
    using QuillaneFrame::LoadingTooltip;
    using QuillaneFrame::LoadFeeds;
    using QuillaneFrame::LoadWhatIsNew;
    using QuillaneFrame::MergeFetchedItems;
    using QuillaneFrame::NotifiesOnNewMatches;
    using QuillaneFrame::FinishPass;
    using QuillaneFrame::FirstNewRow;
    using QuillaneFrame::RecursivelyLoopOverNodes;
    using QuillaneFrame::SaveArchive;
    using QuillaneFrame::SaveConfiguration;
    using QuillaneFrame::ShowArticles;
    using QuillaneFrame::ShowFiltered;
    using QuillaneFrame::ShowTrayState;
    using QuillaneFrame::ShowWindowsWithoutTray;
    using QuillaneFrame::TrayHostChanged;
    using QuillaneFrame::Status;
    using QuillaneFrame::TrayRequested;

    // The backend that shows the tray icon now, or none.
    TrayIcon* TrayBackend() const { return static_cast<TrayHosts*>(trayIcon.get())->shown; }
};

// Writing and parsing the settings file.
#include "Configuration.h"

#include <wx/textbuf.h>
#include <wx/memtext.h>

#include "TextLines.h"
#include "standalones.h"

namespace {

// "line N ("text") why", the text cut short for the log.
wxString LineNote(unsigned long index, const wxString& line, const wxString& why) {
    constexpr size_t kShown = 40;
    return wxString::Format(wxT("line %lu (\"%s\") %s"), index + 1,
                            line.length() > kShown ? line.Left(kShown) + wxT("...") : line, why);
}

// Whole base-10 numbers that do not fit a long are out of range as well.
bool IsWholeNumber(const wxString& text) {
    size_t i = text.StartsWith(wxT("-")) || text.StartsWith(wxT("+")) ? 1 : 0;
    // Empty text or a lone sign has no digit for the loop to refuse. Without this test a missing
    // limit line would pass as a number and be clamped instead of leaving the limit unset.
    if (i == text.length()) return false;
    for (; i < text.length(); ++i)
        if (text[i] < wxT('0') || text[i] > wxT('9')) return false;
    return true;
}

}  // namespace

wxString WithoutLineBreaks(wxString text) {
    if (text.find_first_of(wxT("\r\n")) == wxString::npos) return text;
    // The pair goes first, so that "a\r\nb" gets one blank; replacing the single characters first
    // would leave two.
    text.Replace(wxT("\r\n"), wxT(" "));
    text.Replace(wxT("\n"), wxT(" "));
    text.Replace(wxT("\r"), wxT(" "));
    return text;
}

std::string FormatConfiguration(const Configuration& v) {
    // The order of the arguments is the file format: LoadConfigurationFile finds each value by its
    // line index, 0 to 7. An unset limit is written as 0, which keeps the line count at eight.
    return ToUtf8(wxString::Format(wxT("%s\n%s\n%s\n%i\n%i\n%i\n%i\n%i"),
                                   WithoutLineBreaks(v.filter), WithoutLineBreaks(v.reject),
                                   WithoutLineBreaks(v.email), v.title ? 1 : 0,
                                   v.description ? 1 : 0, v.creator ? 1 : 0, v.limit ? 1 : 0,
                                   static_cast<int>(v.limitValue.value_or(0))));
}

FileResult SaveConfigurationFile(const std::string& path, const Configuration& values) {
    return WriteFileAtomically(path, FormatConfiguration(values));
}

std::optional<Configuration> LoadConfigurationFile(const std::string& path) {
    // Line by line, so that a stray invalid byte marks only its own line
    // instead of turning the whole file into another encoding.
    wxMemoryText file;
    const ReadResult read =
        ReadLines(path, [&](std::string_view line) { file.AddLine(ToWx(line)); });
    // Lines gathered before a read failed are dropped here, so a partly read file never yields
    // settings.
    if (read.status != ReadStatus::Read) return std::nullopt;

    Configuration v;
    v.filter = SafeGetLine(file, 0);
    v.reject = SafeGetLine(file, 1);
    v.email = SafeGetLine(file, 2);
    // Same order as the switches in FormatConfiguration; entry i is read from line index 3 + i.
    bool* switches[] = {&v.title, &v.description, &v.creator, &v.limit};
    for (unsigned long i = 0; i < 4; ++i) {
        const wxString line = SafeGetLine(file, 3 + i).Trim(true);
        *switches[i] = line == wxT("1");
        // Only a line that exists is noted, even a blank one. Missing lines are caught by the line
        // count in the last check.
        if (3 + i < file.GetLineCount() && line != wxT("0") && line != wxT("1"))
            v.ignored.push_back(LineNote(3 + i, file.GetLine(3 + i), wxT("is neither 0 nor 1, ignored")));
    }
    const wxString limitLine = SafeGetLine(file, 7).Trim(true);
    long limit;
    // ToLong fails on text that is no number and on one too large for a long; the next branch
    // tells these apart.
    if (limitLine.ToLong(&limit, 10) && limit >= kArchiveLimitMin && limit <= kArchiveLimitMax) {
        v.limitValue = limit;
    } else if (IsWholeNumber(limitLine)) {
        // As the spin control takes a typed number beyond its ends.
        const bool below = limitLine.StartsWith(wxT("-")) ||
                           (limitLine.ToLong(&limit, 10) && limit < kArchiveLimitMin);
        // "50" converts and is below the minimum, so it gives 100. A number with twenty digits
        // does not convert and gives 1000000, or 100 with a minus in front.
        v.limitValue = below ? kArchiveLimitMin : kArchiveLimitMax;
        v.ignored.push_back(LineNote(7, file.GetLine(7),
                                     wxString::Format(wxT("is outside %ld to %ld, taken as %ld"),
                                                      kArchiveLimitMin, kArchiveLimitMax,
                                                      *v.limitValue)));
    } else if (7 < file.GetLineCount()) {
        v.ignored.push_back(LineNote(7, file.GetLine(7), wxT("is not a whole number, ignored")));
    }
    // Blank lines after the eighth are harmless and pass without a note. Trim changes the string
    // it is called on, hence the copy.
    for (unsigned long i = 8; i < file.GetLineCount(); ++i)
        if (!wxString(file.GetLine(i)).Trim(true).Trim(false).empty())
            v.ignored.push_back(LineNote(i, file.GetLine(i), wxT("is one line too many, ignored")));

    // Must come after all other checks, as it depends on every note they made. Line index 6 exists
    // here, because the switch is on only if that line read "1".
    if (v.limit && (!v.ignored.empty() || file.GetLineCount() < 8)) {
        v.limit = false;
        v.ignored.push_back(LineNote(6, file.GetLine(6),
                                     wxT("ignored, so the archive limit stays off and "
                                         "nothing is trimmed")));
    }
    return v;
}

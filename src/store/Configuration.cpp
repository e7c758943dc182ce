// Writing and parsing the settings file.
#include "Configuration.h"

#include <wx/textbuf.h>
#include <wx/memtext.h>

#include "TextLines.h"
#include "standalones.h"

std::string FormatConfiguration(const Configuration& v) {
    return ToUtf8(wxString::Format(wxT("%s\n%s\n%s\n%i\n%i\n%i\n%i\n%i"), v.filter, v.reject,
                                   v.email, v.title ? 1 : 0, v.description ? 1 : 0,
                                   v.creator ? 1 : 0, v.limit ? 1 : 0,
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
    if (read.status != ReadStatus::Read) return std::nullopt;

    Configuration v;
    v.filter = SafeGetLine(file, 0);
    v.reject = SafeGetLine(file, 1);
    v.email = SafeGetLine(file, 2);
    bool* switches[] = {&v.title, &v.description, &v.creator, &v.limit};
    for (unsigned long i = 0; i < 4; ++i) *switches[i] = SafeGetLine(file, 3 + i).Trim(true) == wxT("1");
    long limit;
    if (SafeGetLine(file, 7).Trim(true).ToLong(&limit, 10)) v.limitValue = limit;
    return v;
}

// What the program keeps about each feed between updates, in
// "User/feedstate.txt": the validators of the feed's last good response, and
// the time before which its server asked not to be asked again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Downloads.h"
#include "SafeFile.h"

struct FeedStateRecord {
    FeedValidators validators;
    int64_t notBefore = 0;  // Unix time; 0 when the server asked for no wait
    bool operator==(const FeedStateRecord& o) const {
        return validators == o.validators && notBefore == o.notBefore;
    }
};

// One line per feed address, fields separated by tabs:
//   address <TAB> ETag <TAB> Last-Modified <TAB> not-before
// where any of the last three may be empty and not-before is decimal Unix
// time. A first line starting with "#" says so for a person reading the file.
// Lines of any other shape are ignored, never fatal: losing them only costs
// one full download.
class FeedStates {
public:
    FeedValidators ValidatorsOf(std::string_view address) const;
    int64_t NotBefore(std::string_view address) const;
    void SetValidators(std::string_view address, const FeedValidators& validators);
    void SetNotBefore(std::string_view address, int64_t when);
    // The feed now lives at to: what was known about from goes with it.
    void Move(const std::string& from, const std::string& to);
    // Forgets every address not in addresses (feeds removed from the list).
    void KeepOnly(const std::vector<std::string>& addresses);

    // Whether anything changed since the last Parse or MarkSaved.
    bool Changed() const { return changed; }
    void MarkSaved() { changed = false; }
    size_t size() const { return records.size(); }

    std::string Serialise() const;
    static FeedStates Parse(std::string_view bytes);
    // A missing or unreadable file gives an empty state.
    static FeedStates Load(const std::string& path);
    // Crash-safe, through AtomicFileWriter.
    FileResult Save(const std::string& path);

private:
    void Store(std::string_view address, const FeedStateRecord& record);
    std::map<std::string, FeedStateRecord, std::less<>> records;
    bool changed = false;
};

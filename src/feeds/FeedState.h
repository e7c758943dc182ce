// What the program keeps about each feed between updates, in
// "User/feedstate.txt": the validators of the feed's last good response, the
// time before which its server asked not to be asked again, and the feed's
// health: when it last worked and brought news, and why it last failed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Downloads.h"
#include "SafeFile.h"

// Times are Unix times, 0 for never.
struct FeedHealth {
    int64_t lastSuccess = 0;   // the last fetch that worked (also "not modified")
    int64_t lastItems = 0;     // the last fetch that brought new articles
    int64_t failingSince = 0;  // the first failure in a row; 0 when the last fetch worked
    int64_t failedAt = 0;      // the last failure
    int failures = 0;          // failures in a row
    bool gone = false;         // 410 Gone: asked again only by hand or at a new address
    std::string reason;        // of the last failure, in plain words
    bool Failing() const { return failingSince > 0 || gone; }
    bool operator==(const FeedHealth& o) const {
        return lastSuccess == o.lastSuccess && lastItems == o.lastItems &&
               failingSince == o.failingSince && failedAt == o.failedAt &&
               failures == o.failures && gone == o.gone && reason == o.reason;
    }
};

struct FeedStateRecord {
    FeedValidators validators;
    int64_t notBefore = 0;  // Unix time; 0 when the server asked for no wait
    FeedHealth health;
    bool operator==(const FeedStateRecord& o) const {
        return validators == o.validators && notBefore == o.notBefore && health == o.health;
    }
};

// The first retry of a failed feed comes after this, each later one after
// twice the wait before, and none later than the regular pass would ask.
constexpr int64_t kFirstRetrySeconds = 30;
constexpr int64_t kRegularPassSeconds = 3 * 60 * 60;
// A feed failing for this long is only asked by the regular passes.
constexpr int64_t kRetryForSeconds = 24 * 60 * 60;

// When a failed feed is next asked between the regular passes: the back-off
// after health.failures failures, and not before notBefore; 0 when it is left
// to the regular passes (failing for a day, or gone).
int64_t NextRetry(const FeedHealth& health, int64_t notBefore);

// One line per feed address, fields separated by tabs:
//   address <TAB> ETag <TAB> Last-Modified <TAB> not-before <TAB> last success
//   <TAB> last items <TAB> failing since <TAB> failed at <TAB> failures
//   <TAB> "gone" or nothing <TAB> reason
// where any field but the address may be empty and times are decimal Unix
// time. Lines of the first four fields alone, as earlier versions wrote
// them, are read too. A first line starting with "#" says so for a person
// reading the file.
// Lines of any other shape are ignored, never fatal: losing them only costs
// one full download.
class FeedStates {
public:
    FeedValidators ValidatorsOf(std::string_view address) const;
    int64_t NotBefore(std::string_view address) const;
    FeedHealth HealthOf(std::string_view address) const;
    // A fetch that worked (also "not modified"); newItems: it added articles.
    void Succeeded(std::string_view address, int64_t now, bool newItems);
    // A fetch that failed for reason; gone for a 410 answer.
    void Failed(std::string_view address, int64_t now, const std::string& reason, bool gone);
    // The clock was set back behind recorded times: they move back with it,
    // so that no wait lasts longer than it was meant to from now. A wait
    // longer than a server may impose is cut to that.
    void Rebase(int64_t now);
    void SetValidators(std::string_view address, const FeedValidators& validators);
    void SetNotBefore(std::string_view address, int64_t when);
    // The feed now lives at to: what was known about from goes with it.
    void Move(const std::string& from, const std::string& to);
    // Forgets every address not in addresses (feeds removed from the list).
    void KeepOnly(const std::vector<std::string>& addresses);

    // Whether anything changed since the last Parse or save.
    bool Changed() const { return changed; }
    // What a save that worked does: nothing has changed since.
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

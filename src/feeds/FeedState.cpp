// The feed state file: reading, writing and updating it.
#include "FeedState.h"

#include <algorithm>
#include <set>

#include "FileRead.h"
#include "TextLines.h"
#include "standalones.h"

namespace {

// Keeps one record per feed address in a sorted map and turns that map into tab-separated text and
// back. The updating methods copy the current record, alter the copy and hand it to Store, which
// decides whether to add, replace or drop it and whether anything changed. Parse feeds file lines
// through the same Store, and Save writes what Serialise produces. Because tabs and line breaks
// are the file's structure, values are cleaned or refused before they reach the map. NextRetry
// works on a health value alone and touches no stored state.
const char kHeader[] =
    "# Quillane feed state: address, ETag, Last-Modified, not before, last success, last "
    "items, failing since, failed at (Unix times), failures, gone, reason; tab-separated\n";

// A reason goes on one line of the file, within its field.
std::string CleanReason(std::string reason) {
    // A tab would add a field and a line break would split the record, so control bytes become
    // spaces before the reason is stored.
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (reason.size() > 500) reason.resize(500);
    return reason;
}

// Zero, meaning never, is written as an empty field, which ParseTime reads back as zero.
std::string TimeField(int64_t when) { return when > 0 ? std::to_string(when) : std::string(); }

// No tab or line break could be written back, and no other control byte or
// broken UTF-8 belongs in an address or a header value: such a line is damage.
bool IsCleanField(std::string_view field) {
    for (char c : field)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return IsValidUtf8(field);
}

bool ParseTime(std::string_view text, int64_t& when) {
    when = 0;
    if (text.empty()) return true;
    // Eighteen digits stay below 10^18 and so fit in int64_t; the loop below needs no overflow
    // check.
    if (text.size() > 18) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        when = when * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// The map's transparent comparator lets find take the string_view without building a string. An
// unknown address yields default validators.
FeedValidators FeedStates::ValidatorsOf(std::string_view address) const {
    auto it = records.find(address);
    return it == records.end() ? FeedValidators() : it->second.validators;
}

int64_t FeedStates::NotBefore(std::string_view address) const {
    auto it = records.find(address);
    return it == records.end() ? 0 : it->second.notBefore;
}

// Keeps two rules: a record with nothing in it is not held, and changed is set only when the map
// really differs. Storing an equal record therefore causes no needless save.
void FeedStates::Store(std::string_view address, const FeedStateRecord& record) {
    if (address.empty() || !IsCleanField(address)) return;
    auto it = records.find(address);
    const bool empty =
        record.validators.empty() && record.notBefore == 0 && record.health == FeedHealth();
    if (it == records.end()) {
        if (empty) return;
        records.emplace(std::string(address), record);
    } else if (it->second == record) {
        return;
    } else if (empty) {
        records.erase(it);
    } else {
        it->second = record;
    }
    changed = true;
}

void FeedStates::SetValidators(std::string_view address, const FeedValidators& validators) {
    FeedStateRecord record;
    if (auto it = records.find(address); it != records.end()) record = it->second;
    record.validators = validators;
    // An ETag or date that could not be read back from the file is dropped, leaving the rest of
    // the record usable.
    if (!IsCleanField(record.validators.etag)) record.validators.etag.clear();
    if (!IsCleanField(record.validators.lastModified)) record.validators.lastModified.clear();
    Store(address, record);
}

void FeedStates::SetNotBefore(std::string_view address, int64_t when) {
    FeedStateRecord record;
    if (auto it = records.find(address); it != records.end()) record = it->second;
    record.notBefore = std::max<int64_t>(when, 0);
    Store(address, record);
}

FeedHealth FeedStates::HealthOf(std::string_view address) const {
    auto it = records.find(address);
    return it == records.end() ? FeedHealth() : it->second.health;
}

// Validators and notBefore are carried over untouched; only the run of failures is wiped. Without
// new items, lastItems keeps its earlier time.
void FeedStates::Succeeded(std::string_view address, int64_t now, bool newItems) {
    FeedStateRecord record;
    if (auto it = records.find(address); it != records.end()) record = it->second;
    FeedHealth& h = record.health;
    h.lastSuccess = now;
    if (newItems) h.lastItems = now;
    h.failingSince = h.failedAt = 0;
    h.failures = 0;
    h.gone = false;
    h.reason.clear();
    Store(address, record);
}

void FeedStates::Failed(std::string_view address, int64_t now, const std::string& reason,
                        bool gone) {
    FeedStateRecord record;
    if (auto it = records.find(address); it != records.end()) record = it->second;
    FeedHealth& h = record.health;
    // Set only by the first failure in a row, since NextRetry measures how long the run has lasted
    // from here to failedAt.
    if (h.failingSince == 0) h.failingSince = now;
    h.failedAt = now;
    ++h.failures;
    h.gone = gone;
    h.reason = CleanReason(reason);
    Store(address, record);
}

void FeedStates::Rebase(int64_t now) {
    for (auto& [address, r] : records) {
        FeedHealth& h = r.health;
        // notBefore is left out because it may rightly lie in the future; these three record past
        // events, so one later than now shows the clock went back.
        const int64_t latest = std::max({h.failedAt, h.lastSuccess, h.lastItems});
        if (latest > now) {
            const int64_t back = latest - now;
            auto shift = [back](int64_t& t) {
                // Zero stays zero, and a real time never drops below 1, which would turn it into
                // "never". With now 1000, failedAt 1600 and notBefore 2000, back is 600: they
                // become 1000 and 1400, still 400 apart.
                if (t > 0) t = std::max<int64_t>(t - back, 1);
            };
            shift(h.failedAt);
            shift(h.failingSince);
            shift(h.lastSuccess);
            shift(h.lastItems);
            shift(r.notBefore);
            changed = true;
        }
        // Earlier versions kept any wait a server asked for.
        if (r.notBefore > now + kMaxRetryAfterSeconds) {
            r.notBefore = now + kMaxRetryAfterSeconds;
            changed = true;
        }
    }
}

int64_t NextRetry(const FeedHealth& h, int64_t notBefore) {
    if (h.gone || h.failures <= 0 || h.failedAt - h.failingSince >= kRetryForSeconds) return 0;
    int64_t wait = kFirstRetrySeconds;
    // One failure waits 30 seconds, two 60, three 120; nine give 7680, and ten reach 15360, cut to
    // 10800 below. Stopping at the cap also keeps a large failure count from overflowing wait.
    for (int i = 1; i < h.failures && wait < kRegularPassSeconds; ++i) wait *= 2;
    wait = std::min(wait, kRegularPassSeconds);
    return std::max(h.failedAt + wait, notBefore);
}

void FeedStates::Move(const std::string& from, const std::string& to) {
    auto it = records.find(from);
    if (it == records.end() || from == to) return;
    // Copied because the erase destroys the original. A record already held under the new address
    // is replaced.
    const FeedStateRecord record = it->second;
    records.erase(it);
    // Set here since Store leaves it alone when the new address already holds an equal record, yet
    // the erase is a change.
    changed = true;
    Store(to, record);
}

void FeedStates::KeepOnly(const std::vector<std::string>& addresses) {
    const std::set<std::string> keep(addresses.begin(), addresses.end());
    for (auto it = records.begin(); it != records.end();) {
        if (keep.count(it->first)) {
            ++it;
        } else {
            // erase returns the following iterator; advancing the erased one would be invalid.
            it = records.erase(it);
            changed = true;
        }
    }
}

std::string FeedStates::Serialise() const {
    std::string out = kHeader;
    for (const auto& [address, r] : records) {
        const FeedHealth& h = r.health;
        // Ten tabs make the eleven fields Parse expects, in the same order.
        out += address + '\t' + r.validators.etag + '\t' + r.validators.lastModified + '\t' +
               TimeField(r.notBefore) + '\t' + TimeField(h.lastSuccess) + '\t' +
               TimeField(h.lastItems) + '\t' + TimeField(h.failingSince) + '\t' +
               TimeField(h.failedAt) + '\t' + (h.failures > 0 ? std::to_string(h.failures) : "") +
               '\t' + (h.gone ? "gone" : "") + '\t' + h.reason + '\n';
    }
    return out;
}

FeedStates FeedStates::Parse(std::string_view bytes) {
    FeedStates states;
    std::vector<std::string_view> fields;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fields.clear();
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            // Empty fields are kept, so positions stay fixed; a line ending in a tab gives an
            // empty last field.
            fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        // The header line contains no tab, so it counts as one field and is skipped here.
        if ((fields.size() != 4 && fields.size() != 11) || fields[0].empty()) continue;
        bool clean = true;
        for (std::string_view f : fields) clean = clean && IsCleanField(f);
        FeedStateRecord record;
        if (!clean || !ParseTime(fields[3], record.notBefore)) continue;
        if (fields.size() == 11) {
            FeedHealth& h = record.health;
            int64_t failures = 0;
            // The failure count is bounded before it is narrowed to int. A bad field abandons the
            // whole line, including values already parsed into the local record.
            if (!ParseTime(fields[4], h.lastSuccess) || !ParseTime(fields[5], h.lastItems) ||
                !ParseTime(fields[6], h.failingSince) || !ParseTime(fields[7], h.failedAt) ||
                !ParseTime(fields[8], failures) || failures > 1000000 ||
                (fields[9] != "gone" && !fields[9].empty()))
                continue;
            h.failures = static_cast<int>(failures);
            h.gone = fields[9] == "gone";
            h.reason = std::string(fields[10]);
        }
        record.validators.etag = std::string(fields[1]);
        record.validators.lastModified = std::string(fields[2]);
        const std::string address(fields[0]);
        // For a repeated address, the first record stored wins.
        if (!states.records.count(address)) states.Store(address, record);
    }
    // Store set this while loading, but the map now merely mirrors the input.
    states.changed = false;
    return states;
}

FeedStates FeedStates::Load(const std::string& path) {
    std::string bytes;
    if (ReadWholeFile(path, bytes).status != ReadStatus::Read) return FeedStates();
    return Parse(bytes);
}

FileResult FeedStates::Save(const std::string& path) {
    const FileResult saved = WriteFileAtomically(path, Serialise());
    // After a failed write changed stays set, so a later save is still seen as due.
    if (saved) MarkSaved();
    return saved;
}

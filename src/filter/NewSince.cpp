// NewSince: the boundary of the new records, its file, and the time of the
// last look as the page writes it.
#include "NewSince.h"

#include <algorithm>
#include <ctime>

#include "FileRead.h"

namespace {

// The file holds a time and one link: anything larger is not ours.
constexpr size_t kMaxFileBytes = size_t{1} << 20;

// The boundary's file: the time of the last look in decimal Unix seconds,
// then the link of the last record that was old, each ending in a line feed.
std::string FileBytes(int64_t lastLook, std::string_view lastOld) {
    std::string bytes = std::to_string(lastLook);
    bytes += '\n';
    bytes.append(lastOld);
    bytes += '\n';
    return bytes;
}

// Reads what FileBytes wrote; false for anything else.
bool ParseFile(std::string_view bytes, int64_t& when, std::string_view& link) {
    const size_t first = bytes.find('\n');
    if (first == std::string_view::npos || first == 0 || first > 18) return false;
    int64_t value = 0;
    for (size_t i = 0; i < first; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return false;
        value = value * 10 + (bytes[i] - '0');
    }
    const std::string_view rest = bytes.substr(first + 1);
    if (rest.empty() || rest.back() != '\n') return false;
    link = rest.substr(0, rest.size() - 1);
    if (link.find('\n') != std::string_view::npos) return false;
    when = value;
    return true;
}

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
int64_t DayNumber(int year, int month, int day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::tm LocalTime(int64_t when) {
    const time_t t = static_cast<time_t>(when);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::string TwoDigits(int n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

void NewSince::Load(const std::string& path, const ArticleList& archive, int64_t now) {
    const int count = archive.GetCount();
    boundary = count;
    lastLook = now;
    pageUpTo = 0;
    seenUpTo = -1;
    written.clear();
    std::string bytes;
    if (ReadWholeFile(path, bytes, kMaxFileBytes).status != ReadStatus::Read) return;
    int64_t when = 0;
    std::string_view link;
    if (!ParseFile(bytes, when, link)) return;
    if (link.empty()) {
        boundary = 0;
    } else {
        // From the end: the article last seen is usually among the last.
        int at = count - 1;
        while (at >= 0 && archive[at].link != link) --at;
        if (at < 0) return;
        boundary = at + 1;
    }
    lastLook = when;
    written = std::move(bytes);
}

FileResult NewSince::Save(const std::string& path, const ArticleList& archive) {
    const int oldRecords = std::min(boundary, archive.GetCount());
    const std::string bytes =
        FileBytes(lastLook, oldRecords > 0 ? std::string_view(archive[oldRecords - 1].link)
                                           : std::string_view());
    if (bytes == written) return FileResult();
    FileResult saved = WriteFileAtomically(path, bytes);
    if (saved) written = bytes;
    return saved;
}

void NewSince::PageBuilt(int count) { pageUpTo = count; }

void NewSince::PageSeen() { seenUpTo = pageUpTo; }

bool NewSince::PageLeft(int64_t now) {
    if (seenUpTo < 0) return false;
    boundary = std::max(boundary, seenUpTo);
    seenUpTo = -1;
    lastLook = now;
    return true;
}

void NewSince::Trimmed(int count) {
    if (count <= 0) return;
    boundary = std::max(0, boundary - count);
    pageUpTo = std::max(0, pageUpTo - count);
    if (seenUpTo >= 0) seenUpTo = std::max(0, seenUpTo - count);
}

std::string LookTimeText(int64_t when, int64_t now) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm then = LocalTime(when);
    const std::tm today = LocalTime(now);
    const int64_t daysAgo = DayNumber(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday) -
                            DayNumber(then.tm_year + 1900, then.tm_mon + 1, then.tm_mday);
    const std::string clock = TwoDigits(then.tm_hour) + ":" + TwoDigits(then.tm_min);
    // A weekday is unambiguous only within the week before today.
    if (daysAgo >= 0 && daysAgo <= 6 && when <= now) return std::string(kDays[then.tm_wday]) + " " + clock;
    std::string date = std::to_string(then.tm_mday) + " " + kMonths[then.tm_mon];
    if (then.tm_year != today.tm_year || when > now) date += " " + std::to_string(then.tm_year + 1900);
    return date + " " + clock;
}

// LiveFilter: the page's rows, changed one article at a time, and the
// searches that run on threads of their own.
#include "LiveFilter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace {

// Below this many records a second thread costs more than it saves.
constexpr int kSplitAt = 20000;

// Names the calling thread, as the process's threads list shows it.
void NameThread() { pthread_setname_np(pthread_self(), "search"); }

// Appends the indexes in [first, last) of the records matcher shows to into,
// in order, until stop (if any) is set.
void FilterRange(const Article* records, const ArticleMatcher& matcher, int first, int last,
                 const std::atomic<bool>* stop, std::vector<int>& into) {
    for (int i = first; i < last; ++i) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        if (matcher.Shows(records[i])) into.push_back(i);
    }
}

// FilterRange, with a long run cut in two and the second half filtered on a
// thread of its own at the same time: the matcher and the records are only
// read. The helper gets its arguments by value and collects into a vector
// of its own: reading them through the other thread's stack, beside what
// that thread writes for every record, made each record move a cache line
// between the two cores, and cost both halves a third more.
void AppendShown(const Article* records, const ArticleMatcher& matcher, int first, int last,
                 const std::atomic<bool>* stop, std::vector<int>& out) {
    if (last - first < kSplitAt || std::thread::hardware_concurrency() < 2) {
        FilterRange(records, matcher, first, last, stop, out);
        return;
    }
    const int middle = first + (last - first) / 2;
    std::vector<int> second;
    std::exception_ptr failed;
    std::thread helper;
    try {
        helper = std::thread([records, &matcher, middle, last, stop, &second, &failed] {
            NameThread();
            try {
                std::vector<int> found;
                FilterRange(records, matcher, middle, last, stop, found);
                second = std::move(found);
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other.
        FilterRange(records, matcher, first, last, stop, out);
        return;
    }
    try {
        FilterRange(records, matcher, first, middle, stop, out);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failed) std::rethrow_exception(failed);
    out.insert(out.end(), second.begin(), second.end());
}

}  // namespace

// One search: what it reads, what it found, and what the archive was told
// of while it ran. Only its thread touches shown and failed until joined.
struct LiveFilter::Search {
    uint64_t id = 0;
    FilterSettings settings;
    std::unique_ptr<ArticleMatcher> matcher;
    // A refine filters the rows (their positions in candidates), a full
    // search every record.
    bool refine = false;
    std::vector<int> candidates;
    ArticleList::Snapshot snapshot;
    // Records [0, known) of the archive as it was at the start are
    // accounted for in the result.
    int known = 0;
    // Indexes into snapshot.records of the records shown.
    std::vector<int> shown;
    // Read by both halves for every record: on a cache line of its own, away
    // from shown, which the first half writes.
    alignas(64) std::atomic<bool> cancelled{false};
    std::exception_ptr failed;
    std::thread thread;
    // Records trimmed since the start, and the positions (counted as at the
    // start) of records whose state changed meanwhile.
    int trimmed = 0;
    std::vector<int64_t> touched;

    void Run() {
        try {
            AppendShown(snapshot.records.data(), *matcher, 0,
                        static_cast<int>(snapshot.records.size()), &cancelled, shown);
        } catch (...) {
            failed = std::current_exception();
        }
    }
};

LiveFilter::LiveFilter(ArticleList& archive_, SearchEnded ended_, size_t backgroundWork_)
    : archive(archive_), ended(std::move(ended_)), backgroundWork(backgroundWork_) {}

LiveFilter::~LiveFilter() { Cancel(); }

int LiveFilter::RowsBefore(int position) const {
    return static_cast<int>(std::lower_bound(positions.begin(), positions.end(), position) -
                            positions.begin());
}

bool LiveFilter::Update(const FilterSettings& wanted) {
    // Fewer records than accounted for means a change nobody reported: the
    // rows could point past the end.
    if (archive.GetCount() < known) Invalidate();
    if (running && running->settings == wanted) return Appended();
    Cancel();
    if (!stale && matcher && wanted == settings) return Appended();
    FilterSettings older = settings;
    older.include = wanted.include;
    // Every article a narrower include expression shows is among the rows.
    const bool refine = !stale && matcher && older == wanted &&
                        FilterExpression(wanted.include).Narrows(matcher->Include());
    return Start(wanted, refine);
}

bool LiveFilter::Start(const FilterSettings& wanted, bool refine) {
    auto search = std::make_unique<Search>();
    search->id = ++searches;
    search->settings = wanted;
    search->matcher = std::make_unique<ArticleMatcher>(wanted);
    search->refine = refine;
    search->snapshot.records = std::move(spare);
    if (refine) {
        search->candidates = positions;
        search->known = known;
        archive.TakeSnapshot(positions, search->snapshot);
    } else {
        search->known = archive.GetCount();
        archive.TakeSnapshot(search->snapshot);
    }
    const size_t work = search->snapshot.records.size() * (search->matcher->TermCount() + 1);
    if (ended && work >= backgroundWork) {
        Search* s = search.get();
        try {
            s->thread = std::thread([this, s] {
                NameThread();
                s->Run();
                if (!s->cancelled.load()) ended(s->id);
            });
            running = std::move(search);
            return false;
        } catch (const std::system_error&) {
            // No thread to be had: the search runs here.
        }
    }
    search->Run();
    Adopt(*search);
    return true;
}

bool LiveFilter::Land(uint64_t search) {
    if (!running || running->id != search) return false;
    const std::unique_ptr<Search> done = std::move(running);
    done->thread.join();
    Adopt(*done);
    return true;
}

void LiveFilter::Cancel() {
    if (!running) return;
    running->cancelled = true;
    if (running->thread.joinable()) running->thread.join();
    spare = std::move(running->snapshot.records);
    running.reset();
}

void LiveFilter::Adopt(Search& done) {
    spare = std::move(done.snapshot.records);
    if (done.failed) std::rethrow_exception(done.failed);
    std::vector<int> rows;
    rows.reserve(done.shown.size());
    for (int i : done.shown) {
        const int position = (done.refine ? done.candidates[static_cast<size_t>(i)] : i) - done.trimmed;
        if (position >= 0) rows.push_back(position);
    }
    positions = std::move(rows);
    settings = done.settings;
    matcher = std::move(done.matcher);
    known = std::max(0, done.known - done.trimmed);
    stale = false;
    cleared = false;
    // Records whose state changed while the search ran count as they are now.
    for (int64_t at : done.touched) {
        const int64_t position = at - done.trimmed;
        if (position >= 0 && position < known) Recheck(static_cast<int>(position));
    }
    Appended();
    ++generation;
}

void LiveFilter::Recheck(int position) {
    const auto at = std::lower_bound(positions.begin(), positions.end(), position);
    const bool present = at != positions.end() && *at == position;
    const bool shows = matcher->Shows(archive[position]);
    if (shows && !present) positions.insert(at, position);
    if (!shows && present) positions.erase(at);
}

void LiveFilter::Recalled() {
    Cancel();
    stale = true;
}

void LiveFilter::Invalidate() {
    Cancel();
    stale = true;
    cleared = true;
    positions.clear();
    known = 0;
    ++generation;
}

bool LiveFilter::Appended() {
    if (!matcher) return false;
    const int count = archive.GetCount();
    const size_t before = positions.size();
    if (count > known) AppendShown(&archive[0], *matcher, known, count, nullptr, positions);
    known = count;
    if (positions.size() == before) return false;
    ++generation;
    return true;
}

void LiveFilter::Disabled(int position) {
    if (running && position >= 0) running->touched.push_back(position + running->trimmed);
    const auto at = std::lower_bound(positions.begin(), positions.end(), position);
    if (at == positions.end() || *at != position) return;
    positions.erase(at);
    ++generation;
}

void LiveFilter::Enabled(int position) {
    if (running && position >= 0) running->touched.push_back(position + running->trimmed);
    // A record not yet accounted for is filtered when it is picked up.
    if (stale || !matcher || position < 0 || position >= known) return;
    const auto at = std::lower_bound(positions.begin(), positions.end(), position);
    if (at != positions.end() && *at == position) return;
    if (!matcher->Shows(archive[position])) return;
    positions.insert(at, position);
    ++generation;
}

void LiveFilter::Trimmed(int count) {
    if (count <= 0) return;
    if (running) running->trimmed += count;
    const auto kept = std::lower_bound(positions.begin(), positions.end(), count);
    if (kept != positions.begin()) ++generation;
    positions.erase(positions.begin(), kept);
    for (int& p : positions) p -= count;
    known = std::max(0, known - count);
}

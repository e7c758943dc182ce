// LiveFilter: the page's rows, changed one article at a time.
#include "LiveFilter.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace {

// Appends the positions in [first, last) of the articles matcher shows to
// out, in archive order. A long run is cut in two and the second half
// filtered on a thread of its own at the same time: the matcher and the
// archive are only read. Below this many records a thread costs more than
// it saves.
constexpr int kSplitAt = 20000;

void AppendShown(const ArticleList& archive, const ArticleMatcher& matcher, int first, int last,
                 std::vector<int>& out) {
    auto filter = [&](int from, int to, std::vector<int>& into) {
        for (int i = from; i < to; ++i)
            if (matcher.Shows(archive[i])) into.push_back(i);
    };
    if (last - first < kSplitAt || std::thread::hardware_concurrency() < 2) {
        filter(first, last, out);
        return;
    }
    const int middle = first + (last - first) / 2;
    std::vector<int> second;
    std::exception_ptr failed;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                filter(middle, last, second);
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other.
        filter(first, last, out);
        return;
    }
    try {
        filter(first, middle, out);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failed) std::rethrow_exception(failed);
    out.insert(out.end(), second.begin(), second.end());
}

}  // namespace

LiveFilter::LiveFilter(const ArticleList& archive_) : archive(archive_) {}

int LiveFilter::RowsBefore(int position) const {
    return static_cast<int>(std::lower_bound(positions.begin(), positions.end(), position) -
                            positions.begin());
}

bool LiveFilter::Update(const FilterSettings& wanted) {
    // Fewer records than accounted for means a change nobody reported: the
    // rows could point past the end.
    if (stale || !matcher || archive.GetCount() < known) {
        Refilter(wanted);
        return true;
    }
    if (wanted == settings) return Appended();
    FilterSettings older = settings;
    older.include = wanted.include;
    if (older == wanted && FilterExpression(wanted.include).Narrows(matcher->Include())) {
        Refine(wanted);
        return true;
    }
    Refilter(wanted);
    return true;
}

void LiveFilter::Refine(const FilterSettings& wanted) {
    // Only an include expression that narrows the last one changed: every
    // article it shows is among the rows already.
    settings = wanted;
    matcher = std::make_unique<ArticleMatcher>(settings);
    positions.erase(std::remove_if(positions.begin(), positions.end(),
                                   [this](int p) { return !matcher->Shows(archive[p]); }),
                    positions.end());
    Appended();
    ++generation;
}

void LiveFilter::Refilter(const FilterSettings& wanted) {
    settings = wanted;
    matcher = std::make_unique<ArticleMatcher>(settings);
    positions.clear();
    known = 0;
    stale = false;
    Appended();
    ++generation;
}

bool LiveFilter::Appended() {
    if (!matcher) return false;
    const int count = archive.GetCount();
    const size_t before = positions.size();
    AppendShown(archive, *matcher, known, count, positions);
    known = count;
    if (positions.size() == before) return false;
    ++generation;
    return true;
}

void LiveFilter::Disabled(int position) {
    const auto at = std::lower_bound(positions.begin(), positions.end(), position);
    if (at == positions.end() || *at != position) return;
    positions.erase(at);
    ++generation;
}

void LiveFilter::Enabled(int position) {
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
    const auto kept = std::lower_bound(positions.begin(), positions.end(), count);
    if (kept != positions.begin()) ++generation;
    positions.erase(positions.begin(), kept);
    for (int& p : positions) p -= count;
    known = std::max(0, known - count);
}

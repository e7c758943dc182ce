// LiveFilter: the page's rows, changed one article at a time.
#include "LiveFilter.h"

#include <algorithm>

LiveFilter::LiveFilter(const ArticleList& archive_) : archive(archive_) {}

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
    for (int i = known; i < count; ++i)
        if (matcher->Shows(archive[i])) positions.push_back(i);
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

// LiveFilter: the articles on the page, kept up to date as the archive
// changes, so that a click on the page costs what the page costs and not a
// pass over the whole archive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ArticleFilter.h"

// The rows are archive positions in archive order, of the articles that
// ArticleMatcher shows; a row reads its article from the archive. The rows
// equal those of a full filter (Refilter) as long as every change of the
// archive since the last full filter was one of: a record disabled
// (Disabled) or enabled (Enabled), records dropped from the front (Trimmed)
// or appended at the end (picked up by Appended or Update). Any other change
// (Load, Remove, recall of all) needs Invalidate.
class LiveFilter {
public:
    explicit LiveFilter(const ArticleList& archive);

    int GetCount() const { return static_cast<int>(positions.size()); }
    const Article& operator[](int row) const { return archive[positions[static_cast<size_t>(row)]]; }
    // The archive position of a row.
    int PositionOf(int row) const { return positions[static_cast<size_t>(row)]; }
    // How many rows read records before the archive position: the first row
    // at or after it.
    int RowsBefore(int position) const;
    // The rows account for the archive's records [0, KnownRecords()); those
    // appended since get their rows at the next Update.
    int KnownRecords() const { return known; }

    // Brings the rows up to date with settings: a full filter when they
    // differ from the last ones, after Invalidate, or when the archive lost
    // records it was not told about; only the rows when nothing but the
    // include expression changed and it narrows the last one; otherwise only
    // the records appended since are filtered. Returns whether the rows may
    // have changed.
    bool Update(const FilterSettings& settings);
    // Filters the whole archive again. Many records are filtered in two
    // halves at once, the second on a thread of its own; the matcher and
    // the archive are only read meanwhile, and the rows are the same.
    void Refilter(const FilterSettings& settings);
    // The archive changed in a way the calls below do not describe.
    void Invalidate() { stale = true; }

    // The record at position was disabled: its row, if any, goes.
    void Disabled(int position);
    // The record at position was enabled: it gets its row, at its place in
    // archive order, if it passes the filter.
    void Enabled(int position);
    // count records were dropped from the archive's front.
    void Trimmed(int count);
    // Filters the records appended to the archive since the rows were last
    // brought up to date. Returns whether any got a row.
    bool Appended();

    // Changes whenever the rows may have changed; the window compares it to
    // the one of the page it shows.
    uint64_t Generation() const { return generation; }
    const FilterSettings& Settings() const { return settings; }

private:
    // Filters the rows, then the records appended since.
    void Refine(const FilterSettings& settings);

    const ArticleList& archive;
    FilterSettings settings;
    std::unique_ptr<ArticleMatcher> matcher;
    std::vector<int> positions;
    // Records [0, known) of the archive are accounted for in the rows.
    int known = 0;
    bool stale = true;
    uint64_t generation = 0;
};

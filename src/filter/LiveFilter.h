// LiveFilter: the articles on the page, kept up to date as the archive
// changes, so that a click on the page costs what the page costs and not a
// pass over the whole archive; a large search runs on a thread of its own,
// so that the windows never wait for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ArticleFilter.h"

// The rows are archive positions in archive order, of the articles that
// ArticleMatcher shows; a row reads its article from the archive. The rows
// equal those of a full filter as long as every change of the archive since
// the last full filter was one of: a record disabled (Disabled) or enabled
// (Enabled), records dropped from the front (Trimmed) or appended at the end
// (picked up by Appended or Update). A recall of all needs Recalled, any
// other change (Load, Remove) Invalidate.
//
// A search for new settings that costs more than backgroundWork runs on a
// thread of its own, over a snapshot of the records it reads. Meanwhile the
// rows stay those of the last settings and follow every change as before;
// the search notes the changes too, and Land puts its rows in place as if
// it had run after them. A newer search cancels it.
class LiveFilter {
public:
    // Called on a search's thread when it has ended (not when it was
    // cancelled): it should only ask the archive's thread to call Land.
    using SearchEnded = std::function<void(uint64_t search)>;
    // The work of a search: records to filter times one more than the terms
    // asked of each. Below this much a search takes a few milliseconds,
    // less than showing the page twice (the notice, then the result), and
    // runs at once.
    static constexpr size_t kBackgroundWork = 250000;

    // Without ended no search could land: every search runs at once.
    explicit LiveFilter(ArticleList& archive, SearchEnded ended = {},
                        size_t backgroundWork = kBackgroundWork);
    // Cancels a search in flight and waits for its thread.
    ~LiveFilter();
    LiveFilter(const LiveFilter&) = delete;
    LiveFilter& operator=(const LiveFilter&) = delete;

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
    // differ from the last ones, after Invalidate or Recalled, or when the
    // archive lost records it was not told about; only the rows when
    // nothing but the include expression changed and it narrows the last
    // one; otherwise only the records appended since are filtered. A search
    // for the settings in flight already goes on; one for other settings is
    // cancelled. Returns whether the rows may have changed now.
    bool Update(const FilterSettings& settings);
    // A search started by Update has not landed yet.
    bool Searching() const { return running != nullptr; }
    // Puts the rows of the search reported ended in place. False, and
    // nothing changes, for a search cancelled or replaced since.
    bool Land(uint64_t search);
    // Stops the search in flight at once; the rows stay as they are.
    void Cancel();
    // Every record of the archive was enabled at once (a recall): the next
    // Update filters the archive anew, and until then the rows stay.
    void Recalled();
    // The archive changed in a way the calls here do not describe: the rows
    // go, and the next Update filters the archive anew.
    void Invalidate();
    // The rows went with Invalidate and no search has put any in place
    // since: they count nothing yet.
    bool Cleared() const { return cleared; }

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
    // The settings the rows were filtered with.
    const FilterSettings& Settings() const { return settings; }

private:
    struct Search;
    // Filters the archive (or only the rows: refine) for wanted, at once or
    // on a thread. Returns whether it ran at once.
    bool Start(const FilterSettings& wanted, bool refine);
    // Puts the rows of a search that ended in place.
    void Adopt(Search& done);
    // Gives the record at position a row exactly when it passes the filter.
    void Recheck(int position);

    ArticleList& archive;
    const SearchEnded ended;
    const size_t backgroundWork;
    FilterSettings settings;
    std::unique_ptr<ArticleMatcher> matcher;
    std::vector<int> positions;
    // Records [0, known) of the archive are accounted for in the rows.
    int known = 0;
    bool stale = true;
    bool cleared = false;
    uint64_t generation = 0;
    std::unique_ptr<Search> running;
    uint64_t searches = 0;
    // The last snapshot's memory, touched already: fresh memory for a
    // million records costs several times the copy.
    std::vector<Article> spare;
};

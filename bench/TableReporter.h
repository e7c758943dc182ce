// Prints the results as one Markdown table (benchmark, size, measured,
// baseline, ratio, target, result), ready for docs/performance.md, with a
// progress line on stderr as each benchmark finishes.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

class TableReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // Whether every row with a target met it.
    bool AllPassed() const { return allPassed; }

    // Rows travel between the two benchmark programs (the window rows need
    // a display) as tab-separated lines, so that one table holds them all.
    void SaveRows(const std::string& path) const;
    // Appends the rows of a file SaveRows wrote; a missing file adds none.
    void AddRowsFrom(const std::string& path);

private:
    std::vector<std::vector<std::string>> rows;
    bool allPassed = true;
};

}  // namespace bench

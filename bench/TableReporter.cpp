// The results table: rows from the counters that ReportRow and ReportLimit set.
#include "TableReporter.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace bench {

namespace {

// The format must consume exactly one double; text beyond 63 characters is cut.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Shortens only exact multiples, so no digits are lost: 1000000 becomes "1M", 10000 "10k", while
// 1500 stays "1500".
std::string SizeText(const std::string& args) {
    if (args.empty()) return "";
    const long long n = std::atoll(args.c_str());
    if (n >= 1000000 && n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
    if (n >= 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
    return args;
}

// Times arrive in seconds and pick their scale by size: 0.25 gives "250.0 ms" and 0.0005 gives
// "500.0 us". The unit "cpu-s" scales the same way and adds " cpu". Other units except MiB get
// three significant digits.
std::string Quantity(double value, const std::string& unit) {
    if (unit == "s" || unit == "cpu-s") {
        const char* cpu = unit == "s" ? "" : " cpu";
        if (value >= 1) return Format("%.2f s", value) + cpu;
        if (value >= 1e-3) return Format("%.1f ms", value * 1e3) + cpu;
        return Format("%.1f us", value * 1e6) + cpu;
    }
    if (unit == "MiB") return Format("%.0f MiB", value);
    return Format("%.3g ", value) + unit;
}

// An absent counter reads as 0, which the callers treat as no limit or no target.
double Counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    auto it = run.counters.find(name);
    return it == run.counters.end() ? 0.0 : it->second.value;
}

}  // namespace

// Goes to the error stream so that the output stream holds nothing but the table; returning true
// lets the benchmarks run.
bool TableReporter::ReportContext(const Context& context) {
    PrintBasicContext(&GetErrorStream(), context);
    return true;
}

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Aggregates over repetitions (mean, median) are skipped; only measured runs become rows.
        if (run.run_type != Run::RT_Iteration) continue;
        const std::string name = run.run_name.function_name;
        const std::string size = SizeText(run.run_name.args);
        if (run.error_occurred) {
            // The "error" prefix matters: AddRowsFrom recognises a failed run by it after a round
            // trip through a file.
            rows.push_back({name, size, "", "", "", "", "error: " + run.error_message});
            allPassed = false;
            GetErrorStream() << name << " " << size << ": error: " << run.error_message << "\n";
            continue;
        }
        const std::string& unit = run.report_label;
        // Tested by presence, not value: a limit of 0 still belongs here, as an information row.
        if (run.counters.find("limit") != run.counters.end()) {
            const double measured = Counter(run, "measured");
            const double limit = Counter(run, "limit");
            // No limit: a time shown for information.
            const bool pass = limit <= 0 || measured <= limit;
            allPassed = allPassed && pass;
            rows.push_back({name, size, Quantity(measured, unit), "-", "-",
                            limit > 0 ? "<= " + Quantity(limit, unit) : "-",
                            limit <= 0 ? "info" : pass ? "pass" : "FAIL"});
            GetErrorStream() << name << " " << size << ": " << rows.back()[2] << " "
                             << rows.back()[5] << " (" << rows.back()[6] << ")\n";
            continue;
        }
        // A run with neither counter has nothing for the table.
        if (run.counters.find("ratio") == run.counters.end()) continue;
        const double ratio = Counter(run, "ratio");
        const double target = Counter(run, "target");
        std::string result = "info";
        if (target > 0) {
            // Compares the unrounded ratio, so 1.504 against a target of 1.5 prints as "1.50x" and
            // still fails.
            const bool pass = ratio <= target;
            result = pass ? "pass" : "FAIL";
            allPassed = allPassed && pass;
        }
        rows.push_back({name, size, Quantity(Counter(run, "measured"), unit),
                        Quantity(Counter(run, "baseline"), unit), Format("%.2fx", ratio),
                        target > 0 ? Format("<= %.2gx", target) : "-", result});
        GetErrorStream() << name << " " << size << ": " << rows.back()[2] << " vs "
                         << rows.back()[3] << " = " << rows.back()[4] << " (" << result
                         << ")\n";
    }
}

void TableReporter::SaveRows(const std::string& path) const {
    std::ofstream out(path, std::ios::trunc);
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) out << (c ? "\t" : "") << row[c];
        out << "\n";
    }
}

// The file carries only the cells, so a failure is recovered from the result text. Existing rows
// stay, and the new ones follow them in file order.
void TableReporter::AddRowsFrom(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) row.push_back(cell);
        // Reading a line yields no cell after a trailing tab, so short rows are padded; row[6]
        // below and the seven column widths in Finalize rely on this size.
        row.resize(7);
        if (row[6] == "FAIL" || row[6].rfind("error", 0) == 0) allPassed = false;
        rows.push_back(row);
    }
}

// Printing waits until the end because each column's width depends on all rows, including those
// added from a file.
void TableReporter::Finalize() {
    const std::vector<std::string> header{"Benchmark", "Size",   "Measured", "Baseline",
                                          "Ratio",     "Target", "Result"};
    std::vector<size_t> width(header.size());
    for (size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());

    std::ostream& out = GetOutputStream();
    auto printRow = [&](const std::vector<std::string>& row) {
        out << "|";
        for (size_t c = 0; c < row.size(); ++c)
            out << " " << row[c] << std::string(width[c] - row[c].size(), ' ') << " |";
        out << "\n";
    };
    printRow(header);
    out << "|";
    // Two more dashes than the width, for the spaces printRow puts around each cell.
    for (size_t w : width) out << std::string(w + 2, '-') << "|";
    out << "\n";
    for (const auto& row : rows) printRow(row);
    out.flush();
}

}  // namespace bench

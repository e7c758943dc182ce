// The work of FilterAndShow without the window, with the default settings
// (include "quantum|magnet+spin", reject "updated", all three fields): the
// archive filtered into the list of shown articles, the page built and
// converted to the toolkit's string. The baseline is one pass over the same
// enabled articles that lower-cases the same text (ASCII only) into one
// buffer and searches it for the same words with std::string::find. The
// list, the page and its text are reused from one run to the next, as the
// frame reuses its members.
#include <stdexcept>

#include "ArticleFilter.h"
#include "BenchSupport.h"
#include "PageBuilder.h"
#include "standalones.h"

namespace {

FilterSettings Defaults() {
    FilterSettings s;
    s.include = "quantum|magnet+spin";
    s.reject = "updated";
    return s;
}

void AppendLower(std::string& out, std::string_view field) {
    out.push_back('|');
    for (char c : field) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
}

size_t PlainPass(const ArticleList& archive) {
    std::string text;
    size_t matches = 0;
    for (int i = 0; i < archive.GetCount(); ++i) {
        const Article& a = archive[i];
        if (a.state != "enabled") continue;
        text.clear();
        AppendLower(text, a.title);
        AppendLower(text, a.description);
        AppendLower(text, a.creator);
        const bool include = text.find("quantum") != std::string::npos ||
                             (text.find("magnet") != std::string::npos &&
                              text.find("spin") != std::string::npos);
        if (include && text.find("updated") == std::string::npos) ++matches;
    }
    return matches;
}

void FilterAndPage(benchmark::State& state) {
    const ArticleList& archive = bench::LoadedArchive(state.range(0));
    const FilterSettings settings = Defaults();
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    size_t plainMatches = 0;
    // Kept between runs, as the frame keeps its members.
    ArticleList filtered;
    std::string pageBytes;
    wxString pageText;
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] { timer.Baseline([&] { plainMatches = PlainPass(archive); }); };
        if (baselineFirst) baseline();
        size_t pageLength = 0;
        timer.Operation([&] {
            FilterArticles(archive, settings, filtered);
            BuildPage(pageBytes, filtered, archive.GetCount(), false, "me@example.org");
            ToWx(pageBytes, pageText);
            pageLength = pageText.length();
        });
        if (!baselineFirst) baseline();
        // The synthetic text folds the same in ASCII and in full, so both
        // sides must agree on every article.
        if (static_cast<size_t>(filtered.GetCount()) != plainMatches || pageLength == 0)
            throw std::runtime_error("filter and plain pass disagree");
    }
    state.counters["rows"] = filtered.GetCount();
    timer.Report(3.0);
}

const bool registered = [] {
    bench::RegisterPerSize("FilterAndPage", FilterAndPage);
    return true;
}();

}  // namespace

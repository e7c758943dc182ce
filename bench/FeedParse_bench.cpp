// Parsing one feed document as it comes from the network into the tree that
// the item walk reads: ParseFeedDocument against a bare expat parse of the
// same bytes (no handlers), on documents of many items and on one item whose
// 4 MB description is mostly entities. The bare parse is fed in 64 KiB
// slices, as a competent caller does: one call for 20 MB is twice as slow,
// the parser's buffer outgrowing the cache. The parse must grow linearly: the
// 20 MB document against four times the 5 MB one, with the 10% per doubling
// that the target allows (2.2 x 2.2 / 4).
#include <expat.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "ArchiveGenerator.h"
#include "BenchSupport.h"
#include "FeedParse.h"

namespace {

const std::string& Document(int64_t megabytes) {
    static std::map<int64_t, std::string> documents;
    auto it = documents.find(megabytes);
    if (it == documents.end())
        it = documents.emplace(megabytes, bench::MakeFeedDocumentOfSize(megabytes << 20)).first;
    return it->second;
}

void BareExpat(const std::string& body) {
    constexpr size_t kSlice = 64u << 10;
    XML_Parser parser = XML_ParserCreate(nullptr);
    bool ok = true;
    size_t at = 0;
    do {
        const size_t n = std::min(kSlice, body.size() - at);
        const bool last = at + n == body.size();
        ok = XML_Parse(parser, body.data() + at, static_cast<int>(n),
                       last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        at += n;
    } while (ok && at < body.size());
    XML_ParserFree(parser);
    if (!ok) throw std::runtime_error("expat refused the document");
}

// The tree is freed outside the timing: the update pass frees it after the
// walk, and freeing is not parsing.
void TimeParse(bench::PairTimer& timer, const std::string& body, bool asBaseline) {
    wxXmlDocument doc;
    auto parse = [&] {
        if (!ParseFeedDocument(body, doc)) throw std::runtime_error("feed document did not parse");
    };
    if (asBaseline) timer.Baseline(parse);
    else timer.Operation(parse);
}

void AgainstExpat(benchmark::State& state, const std::string& body) {
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] { timer.Baseline([&] { BareExpat(body); }); };
        if (baselineFirst) baseline();
        TimeParse(timer, body, false);
        if (!baselineFirst) baseline();
    }
    timer.Report(5.0);
}

void FeedParseMB(benchmark::State& state) { AgainstExpat(state, Document(state.range(0))); }

void FeedParseEntitiesMB(benchmark::State& state) {
    static const std::string body = bench::MakeEntityFeedDocument(4u << 20);
    AgainstExpat(state, body);
}

void FeedParseScaleMB(benchmark::State& state) {
    const std::string& large = Document(state.range(0));
    const std::string& quarter = Document(state.range(0) / 4);
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] { TimeParse(timer, quarter, true); };
        if (baselineFirst) baseline();
        TimeParse(timer, large, false);
        if (!baselineFirst) baseline();
    }
    timer.Report(2.2 * 2.2 / 4, 4.0);
}

const bool registered = [] {
    bench::RegisterPerSize("FeedParseMB", FeedParseMB, {1, 5, 20}, 7);
    bench::RegisterPerSize("FeedParseEntitiesMB", FeedParseEntitiesMB, {4}, 7);
    bench::RegisterPerSize("FeedParseScaleMB", FeedParseScaleMB, {20}, 7);
    return true;
}();

}  // namespace

// ArticleList: lookup, state changes, removal and trimming, with first-match
// semantics on duplicate links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Article.h"

namespace {

// Duplicates are appended as given, so a link's position in the argument is its position in the
// list, and the expected positions in the tests can be read off the argument.
ArticleList ListOf(const std::vector<std::string>& links) {
    ArticleList list;
    for (const auto& l : links) list.Append(l, "t " + l, "d", "c", "enabled");
    return list;
}

// Copies each link into a string of its own, so the result stays usable after the list is changed
// and can be compared with a plain vector.
std::vector<std::string> LinksOf(const ArticleList& list) {
    std::vector<std::string> out;
    for (const Article& a : list.Items()) out.emplace_back(a.link);
    return out;
}

struct LookupCase {
    const char* name;
    std::vector<std::string> links;
    std::string query;
    // Zero-based position of the first match in links, or -1 when no link equals the query byte
    // for byte.
    int expected;
};

class ArticleListLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(ArticleListLookup, FindsTheFirstExactMatch) {
    const LookupCase& c = GetParam();
    ArticleList list = ListOf(c.links);
    EXPECT_EQ(list.Find(c.query), c.expected);
    // The indexed path must agree with the scan: force it with a large list.
    ArticleList big;
    // None of the filler links equals a query of the cases, so they only shift the positions;
    // their empty titles must not be taken for the empty link.
    for (int i = 0; i < 100; ++i) big.Append("filler" + std::to_string(i), "", "", "", "enabled");
    for (const auto& l : c.links) big.Append(l, "", "", "", "enabled");
    // A hit moves by the 100 fillers in front, a miss does not: "duplicate_gives_first" expects 1
    // in the small list and 101 here, while "absent" stays -1.
    EXPECT_EQ(big.Find(c.query), c.expected < 0 ? -1 : c.expected + 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleListLookup,
    testing::Values(LookupCase{"empty_list", {}, "a", -1},
                    LookupCase{"first", {"a", "b", "c"}, "a", 0},
                    LookupCase{"last", {"a", "b", "c"}, "c", 2},
                    LookupCase{"absent", {"a", "b"}, "z", -1},
                    LookupCase{"duplicate_gives_first", {"x", "a", "a"}, "a", 1},
                    LookupCase{"case_differs", {"http://A"}, "http://a", -1},
                    LookupCase{"trailing_blank_differs", {"http://a"}, "http://a ", -1},
                    LookupCase{"empty_link", {"a", ""}, "", 1}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

TEST(ArticleList, OperationsOnAnEmptyListReturnMinusOne) {
    ArticleList list;
    EXPECT_EQ(list.Find("a"), -1);
    EXPECT_EQ(list.Disable("a"), -1);
    EXPECT_EQ(list.Enable("a"), -1);
    EXPECT_EQ(list.Remove("a"), -1);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ArticleList, DuplicateLinksChangeOnlyTheFirstRecord) {
    ArticleList list = ListOf({"a", "b", "a"});
    // Disable, Enable and Remove return the position of the record they acted on, so the result
    // shows which duplicate was chosen.
    EXPECT_EQ(list.Disable("a"), 0);
    EXPECT_EQ(list[0].state, "disabled");
    EXPECT_EQ(list[2].state, "enabled");
    EXPECT_EQ(list.Enable("a"), 0);
    EXPECT_EQ(list[0].state, "enabled");

    EXPECT_EQ(list.Remove("a"), 0);
    EXPECT_EQ(LinksOf(list), (std::vector<std::string>{"b", "a"}));
    // The first removal took position 0 and left b, a; the second "a" has moved from 2 to 1 and is
    // now the first match.
    EXPECT_EQ(list.Remove("a"), 1);
    EXPECT_EQ(LinksOf(list), (std::vector<std::string>{"b"}));
    EXPECT_EQ(list.Remove("a"), -1);
}

TEST(ArticleList, AppendStoresDuplicatesAndAnyValues) {
    ArticleList list = ListOf({"a"});
    // Neither a link already present nor an empty state is refused; the new record goes to the
    // end, and lookups still give the older one.
    list.Append("a", "", "", "", "");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[1].title, "");
    EXPECT_EQ(list.Find("a"), 0);
}

TEST(ArticleList, RemoveItemClosesTheGap) {
    ArticleList list = ListOf({"a", "b", "c"});
    list.RemoveItem(0);
    EXPECT_EQ(LinksOf(list), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(list.Find("b"), 0);
    list.RemoveItem(7);  // out of range: ignored
    EXPECT_EQ(list.GetCount(), 2);
}

struct TrimCase {
    const char* name;
    // Number of newest records to keep. Zero empties the list, while a negative limit leaves it
    // untouched.
    int limit;
    std::vector<std::string> expected;
};

class ArticleListTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(ArticleListTrim, KeepsTheNewestRecordsInOrder) {
    const TrimCase& c = GetParam();
    ArticleList list = ListOf({"1", "2", "3", "4", "5"});
    list.TrimOldArticles(c.limit);
    EXPECT_EQ(LinksOf(list), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleListTrim,
    testing::Values(TrimCase{"negative_does_nothing", -1, {"1", "2", "3", "4", "5"}},
                    TrimCase{"zero_empties", 0, {}},
                    TrimCase{"three_keeps_last_three", 3, {"3", "4", "5"}},
                    TrimCase{"exact_count_keeps_all", 5, {"1", "2", "3", "4", "5"}},
                    TrimCase{"above_count_keeps_all", 9, {"1", "2", "3", "4", "5"}}),
    [](const testing::TestParamInfo<TrimCase>& info) { return info.param.name; });

TEST(ArticleList, IndexStaysExactAcrossAppendTrimAndRemove) {
    // Duplicates straddling the trim point: the surviving later copy must
    // become the first match, and positions must follow the trimmed front.
    ArticleList list;
    // Links l0 to l149 take positions 0 to 149, then l0 to l49 come again at 150 to 199.
    for (int i = 0; i < 200; ++i) list.Append("l" + std::to_string(i % 150), "", "", "", "e");
    EXPECT_EQ(list.Find("l10"), 10);
    list.TrimOldArticles(180);  // drops records 0..19; "l10" survives at 160 -> 140
    EXPECT_EQ(list.Find("l10"), 140);
    // "l30" has copies at 30 and 180. Both survive the trim, so the first match is still the
    // earlier one, now at 30 - 20 = 10.
    EXPECT_EQ(list.Find("l30"), 10);
    list.Append("new", "", "", "", "e");
    EXPECT_EQ(list.Find("new"), 180);
    list.Remove("l30");
    // "l31" stood at 11, right behind the removed record, and moves up by one.
    EXPECT_EQ(list.Find("l31"), 10);
    list.TrimOldArticles(150);
    // The removal left 180 records with "new" last at 179; trimming to 150 drops 30 from the
    // front, which gives 149.
    EXPECT_EQ(list.Find("new"), 149);
    list.Clear();
    EXPECT_EQ(list.Find("new"), -1);
}

// Long runs of appends and trims, checked step by step against a plain
// vector: the list keeps trimmed records at the front of its storage for a
// while, and none of that may show in order, positions, first matches or
// states.
struct TrimRunCase {
    const char* name;
    // Must be above zero, as the run takes remainders by it.
    int distinctLinks;  // appended links cycle through this many: duplicates
    // Must not be negative here: the model subtracts it from its end iterator, which would then
    // point past the end.
    int limit;
    int appends;
    bool indexFirst;  // a lookup before the run, so the index is kept up to date
    int removeEvery;  // every nth step also removes a record by link (0: never)
};

class ArticleListTrimRun : public testing::TestWithParam<TrimRunCase> {};

TEST_P(ArticleListTrimRun, MatchesAPlainVector) {
    const TrimRunCase& c = GetParam();
    ArticleList list;
    // Records of its own: an Article only views the bytes of its list.
    struct Record {
        std::string link, title, description, creator, state;
    };
    std::vector<Record> model;
    // Scans from the front, so it gives the first of several duplicates, the same rule the list
    // has to follow.
    const auto modelFind = [&](const std::string& link) {
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].link == link) return static_cast<int>(i);
        return -1;
    };
    if (c.indexFirst) list.Find("");
    for (int step = 0; step < c.appends; ++step) {
        const std::string link = "l" + std::to_string(step % c.distinctLinks);
        const std::string title = "t" + std::to_string(step);
        list.Append(link, title, "d", "c", "enabled");
        model.push_back({link, title, "d", "c", "enabled"});
        list.TrimOldArticles(c.limit);
        // The list is trimmed after each append, so at most one record is over the limit; with a
        // limit of 0 the whole model is erased.
        if (static_cast<int>(model.size()) > c.limit)
            model.erase(model.begin(), model.end() - c.limit);
        // The test for zero comes first because the remainder would otherwise divide by zero. With
        // 5, removals fall on steps 4, 9, 14 and so on.
        if (c.removeEvery > 0 && step % c.removeEvery == c.removeEvery - 1) {
            // The factor picks links both present and absent. With 61 links, step 4 asks for l28,
            // not yet appended, and expects -1; step 9 asks for l2 (63 % 61), which is there.
            const std::string gone = "l" + std::to_string((step * 7) % c.distinctLinks);
            // The position is looked up before the list is changed and is used for both, so the
            // two sides drop the same duplicate.
            const int at = modelFind(gone);
            ASSERT_EQ(list.Remove(gone), at) << "step " << step;
            if (at >= 0) model.erase(model.begin() + at);
        }
        if (step % 3 == 0) {
            const std::string off = "l" + std::to_string((step * 5) % c.distinctLinks);
            const int at = modelFind(off);
            ASSERT_EQ(list.Disable(off), at) << "step " << step;
            if (at >= 0) model[static_cast<size_t>(at)].state = "disabled";
        }
        ASSERT_EQ(list.GetCount(), static_cast<int>(model.size())) << "step " << step;
        // Goes through every link the run can use, including those trimmed, removed or not yet
        // appended, so a stale position shows up at the step that caused it.
        for (int k = 0; k < c.distinctLinks; ++k) {
            const std::string l = "l" + std::to_string(k);
            ASSERT_EQ(list.Find(l), modelFind(l)) << "step " << step << " link " << l;
        }
    }
    // Equal sizes are asserted first, as the loop below indexes the model by the list's records.
    ASSERT_EQ(list.Items().size(), model.size());
    size_t i = 0;
    for (const Article& a : list.Items()) {
        EXPECT_EQ(a.title, model[i].title);
        // The title is read by iteration and the state by position, so both ways of access must
        // start at the same first record.
        EXPECT_EQ(list[static_cast<int>(i)].state, model[i].state);
        ++i;
    }
    // A copy and a re-appended list see the same records.
    const ArticleList copy = list;
    EXPECT_EQ(LinksOf(copy), LinksOf(list));
}

// With 37 links and a limit of 50, a full list holds 13 links twice, so a trimmed record often has
// a later copy that must become the first match. With 1000 links and 400 appends no link repeats.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleListTrimRun,
    testing::Values(
        TrimRunCase{"unique_links_one_trim_per_append", 1000, 50, 400, false, 0},
        TrimRunCase{"unique_links_indexed", 1000, 50, 400, true, 0},
        TrimRunCase{"duplicates_across_the_trim_point", 37, 50, 400, true, 0},
        TrimRunCase{"duplicates_without_index", 37, 50, 400, false, 0},
        TrimRunCase{"removals_between_trims", 61, 40, 300, true, 5},
        TrimRunCase{"limit_of_one", 5, 1, 50, true, 0},
        TrimRunCase{"limit_zero_keeps_nothing", 10, 0, 30, true, 0}),
    [](const testing::TestParamInfo<TrimRunCase>& info) { return info.param.name; });

TEST(ArticleList, ClearAndReuseAfterTrims) {
    ArticleList list;
    for (int i = 0; i < 100; ++i) {
        list.Append("l" + std::to_string(i), "", "", "", "enabled");
        list.TrimOldArticles(10);
    }
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.Items().empty());
    list.Append("a", "", "", "", "enabled");
    // Positions start again at 0, although 90 records were trimmed from the front before the
    // clear.
    EXPECT_EQ(list.Find("a"), 0);
    // "l99" was among the ten records left when the list was cleared, so a lookup must not still
    // find it.
    EXPECT_EQ(list.Find("l99"), -1);
}

TEST(ArticleList, CopiesShareNothing) {
    ArticleList a = ListOf({"x"});
    ArticleList b = a;
    // The change goes through the copy, and the original must keep its own state.
    b.Disable("x");
    EXPECT_EQ(a[0].state, "enabled");
    EXPECT_EQ(b[0].state, "disabled");
}

}  // namespace

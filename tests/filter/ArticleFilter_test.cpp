// Filtering the archive into the page's rows: the search text, the include
// and reject rule, and that only enabled articles reach the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArticleFilter.h"
#include "LiveFilter.h"

namespace {

std::vector<std::string> LinksOf(const LiveFilter& rows) {
    std::vector<std::string> out;
    for (int i = 0; i < rows.GetCount(); ++i) out.emplace_back(rows[i].link);
    return out;
}

FilterSettings Settings(bool title, bool description, bool creator, std::string include,
                        std::string reject) {
    FilterSettings s;
    s.title = title;
    s.description = description;
    s.creator = creator;
    s.include = std::move(include);
    s.reject = std::move(reject);
    return s;
}

TEST(SearchText, IsTheTickedFieldsInFieldOrder) {
    const Article a("l", "(prl) Title", "Desc", "Crea", "enabled");
    const struct {
        bool title, description, creator;
        std::string expected;
    } cases[] = {
        {true, true, true, "|(prl) Title|Desc|Crea"},
        {true, false, false, "|(prl) Title"},
        {false, true, false, "|Desc"},
        {false, false, true, "|Crea"},
        {true, false, true, "|(prl) Title|Crea"},
        {false, false, false, ""},
    };
    for (const auto& c : cases) {
        std::string_view fields[3];
        const size_t count =
            SearchedFields(a, Settings(c.title, c.description, c.creator, "", ""), fields);
        std::string text;
        for (size_t f = 0; f < count; ++f) text.append("|").append(fields[f]);
        EXPECT_EQ(text, c.expected);
    }
}

class ArchiveFilter : public testing::Test {
protected:
    void SetUp() override {
        archive.Append("l1", "(prl) Quantum dots", "d", "Alice", "enabled");
        archive.Append("l2", "(prl) Spin waves in magnets", "updated version", "Bob", "enabled");
        archive.Append("l3", "(prl) Magnetic order", "about spin", "Carol", "enabled");
        archive.Append("l4", "(prl) Quantum spin liquids", "d", "Dan", "disabled");
        archive.Append("l5", "(cm) Nothing", "d", "Quantum Q. Physicist", "enabled");
        archive.Append("l6", "(cm) Quantum again", "d", "Eve", "Enabled");
    }
    // Each run is a change of the settings of the same filter, as the
    // window's controls make them.
    std::vector<std::string> Run(const FilterSettings& s) {
        filtered.Update(s);
        return LinksOf(filtered);
    }
    ArticleList archive;
    LiveFilter filtered{archive};
};

TEST_F(ArchiveFilter, KeepsEnabledMatchesInArchiveOrder) {
    // Default expressions over all fields: l2 is rejected by its description,
    // l4 is disabled, l6's state is not exactly "enabled".
    EXPECT_EQ(Run(Settings(true, true, true, "quantum|magnet+spin", "updated")),
              (std::vector<std::string>{"l1", "l3", "l5"}));
}

TEST_F(ArchiveFilter, RowsCarryAllFiveFields) {
    Run(Settings(true, true, true, "quantum dots", ""));
    ASSERT_EQ(filtered.GetCount(), 1);
    const Article& a = filtered[0];
    EXPECT_EQ(a.link, "l1");
    EXPECT_EQ(a.title, "(prl) Quantum dots");
    EXPECT_EQ(a.description, "d");
    EXPECT_EQ(a.creator, "Alice");
    EXPECT_EQ(a.state, "enabled");
}

TEST_F(ArchiveFilter, SearchesOnlyTheTickedFields) {
    EXPECT_EQ(Run(Settings(true, false, false, "quantum", "")),
              (std::vector<std::string>{"l1"}));
    EXPECT_EQ(Run(Settings(false, false, true, "quantum", "")),
              (std::vector<std::string>{"l5"}));
    // The reject expression reads the same fields: "updated" is in l2's
    // description, which is not searched here.
    EXPECT_EQ(Run(Settings(true, false, false, "magnet+spin", "updated")),
              (std::vector<std::string>{"l2"}));
}

TEST_F(ArchiveFilter, WithNoFieldTickedOnlyTheEmptyIncludeShowsAnything) {
    EXPECT_TRUE(Run(Settings(false, false, false, "quantum", "")).empty());
    // "updated" cannot be found in an empty text, so it rejects nothing.
    EXPECT_EQ(Run(Settings(false, false, false, "", "updated")),
              (std::vector<std::string>{"l1", "l2", "l3", "l5"}));
}

TEST_F(ArchiveFilter, EmptyAndBlankExpressions) {
    const std::vector<std::string> allEnabled{"l1", "l2", "l3", "l5"};
    // An empty reject expression is not evaluated: it rejects nothing.
    EXPECT_EQ(Run(Settings(true, true, true, "", "")), allEnabled);
    // A blank include shows nothing; a blank reject rejects nothing.
    EXPECT_TRUE(Run(Settings(true, true, true, "   ", "")).empty());
    EXPECT_EQ(Run(Settings(true, true, true, "", "   ")), allEnabled);
    // A reject expression with an empty alternative rejects everything.
    EXPECT_TRUE(Run(Settings(true, true, true, "", "|x")).empty());
}

TEST_F(ArchiveFilter, TermsDoNotSpanFields) {
    // "dotsd" would be found across l1's title and description without the bar.
    EXPECT_TRUE(Run(Settings(true, true, false, "dotsd", "")).empty());
    EXPECT_EQ(Run(Settings(true, true, false, "dots+d", "")), (std::vector<std::string>{"l1"}));
}

TEST(ArchiveFilterUnicode, FoldsLettersBeyondAsciiInEveryField) {
    ArticleList archive;
    archive.Append("a", "\xC3\x9C" "BER alles", "d", "c", "enabled");
    archive.Append("b", "t", "\xD0\x9C\xD0\x90\xD0\x93\xD0\x9D\xD0\x95\xD0\xA2", "c", "enabled");
    archive.Append("c", "t", "d", "Jos\xC3\x89", "enabled");
    archive.Append("d", "t\xFF", "d", "c", "enabled");
    LiveFilter filtered(archive);
    filtered.Update(Settings(true, true, true,
                             "\xC3\xBC" "ber|\xD0\xBC\xD0\xB0\xD0\xB3\xD0\xBD|jos\xC3\xA9|\xFF", ""));
    EXPECT_EQ(LinksOf(filtered), (std::vector<std::string>{"a", "b", "c", "d"}));
}

}  // namespace

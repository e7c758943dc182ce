// The page's marks of the rows that arrived since it was last looked at: the
// mark at the start of each new row, the "New since" line above the first,
// and rows that keep their order and their colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageBuilder.h"

namespace {

const std::string kMark = "<font color='#6A1B9A'><b>NEW</b></font> ";
// Every row starts with the mark that tells it can open, closed here.
const std::string kClosed = "\xE2\x96\xB8 ";

std::vector<std::string> Items(const ArticleList& list, size_t firstNew, const std::string& since) {
    FilteredPage page(
        static_cast<size_t>(list.GetCount()),
        [&list](size_t r) -> const Article& { return list[static_cast<int>(r)]; },
        list.GetCount(), false, "");
    page.MarkNew(firstNew, since);
    std::vector<std::string> items;
    for (size_t i = 0; i < page.ItemCount(); ++i) {
        std::string item;
        page.AppendItem(i, item);
        items.push_back(item);
    }
    return items;
}

ArticleList ThreeRows() {
    ArticleList list;
    for (const char* n : {"1", "2", "3"})
        list.Append(std::string("http://a/") + n, std::string("(x) Title ") + n, "d", "c",
                    "enabled");
    return list;
}

TEST(PageNewMarks, MarkEachNewRowAndPutTheLineAboveTheFirst) {
    const std::vector<std::string> items = Items(ThreeRows(), 1, "Tue 08:12");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1],
              "<table width='100%' cellspacing='0' cellpadding='5'><tr bgcolor='#F4F4FF'>"
              "<td width='1' valign='top'><a href='disable:http://a/1'><img border=0 "
              "src='Images/x.gif'></a></td><td>" +
                  kClosed +
                  "(x) Title 1 <a href='http://a/1'>[more]</a> "
                  "<a href='mailto:?subject=(x)%20Title%201&amp;body=http%3A%2F%2Fa%2F1'>[email]</a>"
                  "</td>\n</table>");
    EXPECT_EQ(items[2],
              "<table width='100%' cellspacing='0' cellpadding='3'><tr><td><font "
              "color='#6A1B9A'><b>New since Tue 08:12</b></font></td></tr></table>"
              "<table width='100%' cellspacing='0' cellpadding='5'><tr bgcolor='#FAFAFF'>"
              "<td width='1' valign='top'><a href='disable:http://a/2'><img border=0 "
              "src='Images/x.gif'></a></td><td>" +
                  kClosed + kMark +
                  "(x) Title 2 <a href='http://a/2'>[more]</a> "
                  "<a href='mailto:?subject=(x)%20Title%202&amp;body=http%3A%2F%2Fa%2F2'>[email]"
                  "</a></td>\n</table>");
    // Only the first new row has the line; the others keep their colour.
    EXPECT_EQ(items[3].find("New since"), std::string::npos);
    EXPECT_EQ(items[3].find("<table width='100%' cellspacing='0' cellpadding='5'><tr "
                            "bgcolor='#F4F4FF'>"),
              0u);
    EXPECT_NE(items[3].find("<td>" + kClosed + kMark + "(x) Title 3 "), std::string::npos);
}

TEST(PageNewMarks, AreAbsentWhenNoRowIsNewAndEverywhereWhenAllAre) {
    for (size_t none : {size_t{3}, size_t{7}}) {
        for (const std::string& item : Items(ThreeRows(), none, "")) {
            EXPECT_EQ(item.find("NEW"), std::string::npos) << item;
            EXPECT_EQ(item.find("New since"), std::string::npos) << item;
        }
    }
    const std::vector<std::string> all = Items(ThreeRows(), 0, "3 Mar 2023 08:12");
    EXPECT_EQ(all[0].find("New since"), std::string::npos) << "the header stays as it is";
    EXPECT_EQ(all[1].find("<table width='100%' cellspacing='0' cellpadding='3'><tr><td><font "
                          "color='#6A1B9A'><b>New since 3 Mar 2023 08:12</b></font>"),
              0u);
    for (size_t r = 1; r <= 3; ++r) EXPECT_NE(all[r].find("<td>" + kClosed + kMark), std::string::npos) << r;
}

TEST(PageNewMarks, AnUnmarkedPageIsThePageAsBefore) {
    const ArticleList list = ThreeRows();
    FilteredPage plain(
        3, [&list](size_t r) -> const Article& { return list[static_cast<int>(r)]; }, 3, false,
        "");
    const std::vector<std::string> marked = Items(list, 3, "");
    for (size_t i = 0; i < plain.ItemCount(); ++i) {
        std::string item;
        plain.AppendItem(i, item);
        EXPECT_EQ(item, marked[i]);
    }
}

}  // namespace

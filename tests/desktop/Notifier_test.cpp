// The words of the notification of new matches: its summary.
#include <gtest/gtest.h>

#include "Notifier.h"

namespace {

TEST(NewMatchesSummary, CountsInTheRightNumber) {
    EXPECT_EQ(NewMatchesSummary(1), "1 new article matches");
    EXPECT_EQ(NewMatchesSummary(2), "2 new articles match");
    EXPECT_EQ(NewMatchesSummary(41), "41 new articles match");
}

}  // namespace

// Feed addresses made safe for the feed list's lines and for the log.
#include <gtest/gtest.h>

#include "AddressText.h"

namespace {

struct Case {
    const char* address;
    const char* expected;
};

TEST(ListableAddress, EncodesWhatWouldBreakAFeedListLineAndNothingElse) {
    const Case cases[] = {
        {"http://127.0.0.1/ok/new evil|short-pipe", "http://127.0.0.1/ok/new%20evil%7Cshort-pipe"},
        {"http://h/a\tb\rc\nd\x7f", "http://h/a%09b%0Dc%0Ad%7F"},
        {"http://h/caf\xc3\xa9?q=1&r=%7C#x", "http://h/caf\xc3\xa9?q=1&r=%7C#x"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ListableAddress(c.address), c.expected) << c.address;
}

TEST(AddressWithoutCredentials, LeavesOutTheUserNameAndPasswordOnly) {
    const Case cases[] = {
        {"https://alice:s3cret@example.org/feed", "https://\u2026@example.org/feed"},
        {"http://bob@127.0.0.1:8080/x?to=a@b", "http://\u2026@127.0.0.1:8080/x?to=a@b"},
        {"http://a:b@c@host/feed", "http://\u2026@host/feed"},
        {"http://example.org/mail@box", "http://example.org/mail@box"},
        {"http://example.org?u=x@y", "http://example.org?u=x@y"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressWithoutCredentials(c.address), c.expected) << c.address;
}

}  // namespace

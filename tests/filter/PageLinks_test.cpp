// The page's link protocol: commands, the disable target, and which targets
// are handed to the desktop.
#include <gtest/gtest.h>

#include <string>

#include "PageLinks.h"

namespace {

// Pairs link targets with the PageCommand that ClassifyTarget must return, and checks
// IsPageCommand against the same table so that the two cannot drift apart. A target is either a
// command of the page, an address to open, or refused. DisabledLink then covers the step after a
// Disable result, getting the article's link back out of the target.
struct TargetCase {
    const char* name;
    std::string target;
    PageCommand expected;
};

class TargetClassification : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetClassification, DecidesWhatAClickDoes) {
    const TargetCase& c = GetParam();
    EXPECT_EQ(ClassifyTarget(c.target), c.expected) << c.target;
    // Every result except Open and Refuse counts as a command, so a new PageCommand value is
    // expected to make IsPageCommand true unless this condition is changed.
    EXPECT_EQ(IsPageCommand(c.target),
              c.expected != PageCommand::Open && c.expected != PageCommand::Refuse);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetClassification,
    testing::Values(
        TargetCase{"exit", "exit", PageCommand::Exit},
        TargetCase{"configure", "configure", PageCommand::Configure},
        TargetCase{"fetch", "fetch", PageCommand::Fetch},
        TargetCase{"undo", "undo", PageCommand::Undo},
        TargetCase{"recall", "recall", PageCommand::Recall},
        TargetCase{"disable", "disable:http://x.org/a", PageCommand::Disable},
        TargetCase{"disable_of_empty_link", "disable:", PageCommand::Disable},
        // Commands are exact and case-sensitive.
        TargetCase{"exit_other_case", "Exit", PageCommand::Refuse},
        TargetCase{"exit_with_blank", "exit ", PageCommand::Refuse},
        TargetCase{"disable_other_case", "Disable:http://x", PageCommand::Refuse},
        TargetCase{"disable_not_first", "x disable:http://x", PageCommand::Refuse},
        TargetCase{"disable_inside_web_link", "http://x/disable:y", PageCommand::Open},
        // Web and mail targets, scheme in any case.
        TargetCase{"http", "http://x.org/", PageCommand::Open},
        TargetCase{"https", "https://x.org/a?b=c", PageCommand::Open},
        TargetCase{"ftp", "ftp://x.org/f", PageCommand::Open},
        TargetCase{"mailto", "mailto:?subject=x&body=y", PageCommand::Open},
        TargetCase{"upper_case_scheme", "HTTPS://X.ORG", PageCommand::Open},
        TargetCase{"mixed_case_mailto", "MailTo:a@b", PageCommand::Open},
        // Everything else from a feed is refused.
        TargetCase{"file", "file:///etc/passwd", PageCommand::Refuse},
        TargetCase{"javascript", "javascript:alert(1)", PageCommand::Refuse},
        TargetCase{"data", "data:text/html,<b>x</b>", PageCommand::Refuse},
        TargetCase{"relative_path", "articles/1.html", PageCommand::Refuse},
        TargetCase{"absolute_path", "/usr/bin/xterm", PageCommand::Refuse},
        TargetCase{"program", "xterm", PageCommand::Refuse},
        TargetCase{"empty", "", PageCommand::Refuse},
        // Links archived from indented feed documents before they were trimmed.
        TargetCase{"blanks_around_web_address", " \thttp://x.org \n", PageCommand::Open},
        TargetCase{"blank_before_command", " exit", PageCommand::Refuse},
        TargetCase{"scheme_lookalike", "httpx://x.org", PageCommand::Refuse},
        TargetCase{"smb", "smb://host/share", PageCommand::Refuse}),
    [](const testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

// The calls all pass a target that starts with "disable:", the form that ClassifyTarget reports as
// Disable.
TEST(DisabledLink, RemovesThePrefixAndTrailingWhiteSpaceOnly) {
    EXPECT_EQ(DisabledLink("disable:http://x.org/a"), "http://x.org/a");
    EXPECT_EQ(DisabledLink("disable:http://x.org/a \t\r\n"), "http://x.org/a");
    // A leading blank is part of the link and stays, unlike the trailing ones above.
    EXPECT_EQ(DisabledLink("disable: http://x.org/a"), " http://x.org/a");
    // A link that itself holds "disable:" comes back whole, so it can be found.
    EXPECT_EQ(DisabledLink("disable:http://x.org/disable:y"), "http://x.org/disable:y");
    // The prefix is taken off once, not repeatedly. An article whose own link is "disable:x" gets
    // the target "disable:disable:x", and removing both would name a different link.
    EXPECT_EQ(DisabledLink("disable:disable:x"), "disable:x");
    // A bare prefix is still a Disable target, and it gives an empty link.
    EXPECT_EQ(DisabledLink("disable:"), "");
}

}  // namespace

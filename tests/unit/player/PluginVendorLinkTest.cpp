#include "dialogs/WebLinks.h"

#include <gtest/gtest.h>

namespace {

TEST(WebAddress, CompletedAndTagged) {
    SetProductTag(QString());
    EXPECT_EQ(ComposeWebAddress("www.zentrope.org/go/getflashplayer", false),
              "http://www.zentrope.org/go/getflashplayer");
    EXPECT_EQ(ComposeWebAddress("www.zentrope.org/feedback/", true),
              "http://www.zentrope.org/feedback/"); // no tag set yet
    SetProductTag("ztr");
    // Only the http address asked for a tag gets "?ztr"; the mailto address stays as it is, even
    // with the flag set.
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"http://www.zentrope.org/freeware/zentrope/", true,
         "http://www.zentrope.org/freeware/zentrope/?ztr"},
        {"http://www.zentrope.org/go/getflashplayer", false,
         "http://www.zentrope.org/go/getflashplayer"},
        {"mailto:team@zentrope.org", true, "mailto:team@zentrope.org"},
        // An address with another scheme is not given a second one.
        {"https://www.zentrope.org/", false, "https://www.zentrope.org/"},
    };
    for (const auto& [address, tag, expected] : cases)
        EXPECT_EQ(ComposeWebAddress(address, tag), expected) << address;
    // The tag is global state, so it is cleared to keep it from reaching other tests.
    SetProductTag(QString());
}

} // namespace

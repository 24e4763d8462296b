#include "coordinator/GhostDiag.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(GhostDiagTest, SummaryListsEachAppInOrderWithItsOwnCountsAndNewestPlacement)
{
    test::TestLoop t;
    struct Case {
        const char* name;
        std::vector<GhostDiag::Entry> entries;
        std::string expected;
    };
    const Case cases[] = {
        {"no entries", {}, "(no recent predictions captured)"},
        {"one app", {{"com.apple.mail", "AXTextArea", true, false}}, "com.apple.mail — painted 1/1 · AXTextArea · web:no"},
        {"two apps in ascending order, newest role and web flag of each",
         {{"org.mozilla.firefox", "AXTextArea", true, true},
          {"com.apple.mail", "AXTextField", false, false},
          {"org.mozilla.firefox", "?", false, false},
          {"com.apple.mail", "AXTextArea", true, false},
          {"org.mozilla.firefox", "AXTextField", true, true}},
         "com.apple.mail — painted 1/2 · AXTextArea · web:no\n"
         "org.mozilla.firefox — painted 2/3 · AXTextField · web:yes"},
        {"byte order, upper case first", {{"b.app", "?", false, false}, {"B.app", "?", true, true}},
         "B.app — painted 1/1 · ? · web:yes\nb.app — painted 0/1 · ? · web:no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GhostDiag diag;
        for (const auto& e : c.entries)
            diag.add(e);
        EXPECT_EQ(diag.summary(), c.expected);
    }
}

TEST(GhostDiagTest, KeepsTheNewest60Entries)
{
    test::TestLoop t;
    GhostDiag diag;
    for (int i = 0; i < 61; ++i)
        diag.add({"app" + std::to_string(i), "?", i % 2 == 0, false});
    ASSERT_EQ(diag.entries().size(), 60u);
    EXPECT_EQ(diag.entries().front().app, "app1");
    EXPECT_EQ(diag.entries().back().app, "app60");
    EXPECT_EQ(diag.summary().find("app0 "), std::string::npos);
}

} // namespace
} // namespace veln

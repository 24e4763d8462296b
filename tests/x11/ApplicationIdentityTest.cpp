// How an X11 application is named and how its terminal screen reads: the identity the workspace
// gives the app rules, and the role and subrole of the accessibility bus's terminal.
#include <gtest/gtest.h>

#include "platform/x11/AtspiRoles.h"
#include "platform/x11/X11WindowProperties.h"

namespace veln::x11 {
namespace {

TEST(ApplicationIdentityTest, ARuntimeIsReplacedByTheWindowInstanceElseTheProcessName)
{
    struct Case {
        const char* name;
        std::string program, instance, processName, expected;
    };
    const Case cases[] = {
        {"a native program keeps its name", "konsole", "konsole", "konsole", "konsole"},
        {"an instance never renames a native program", "firefox-esr", "Navigator", "firefox-esr", "firefox-esr"},
        {"a python script is named by its window", "python3.11", "terminator", "terminator", "terminator"},
        {"a java application is named by its window", "java", "jetbrains-idea", "java", "jetbrains-idea"},
        {"mono with a window", "mono", "KeePass2", "mono", "KeePass2"},
        {"a script without a window: its process name", "python3", "", "secrets", "secrets"},
        {"nothing better known: the runtime", "perl", "", "", "perl"},
        {"a name that only begins like a runtime", "shotwell", "shotwell", "shotwell", "shotwell"},
        {"node with a version", "node18", "obsidian", "node", "obsidian"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applicationIdentifier(c.program, c.instance, c.processName), c.expected);
    }
}

TEST(ApplicationIdentityTest, TheTerminalRoleKeepsItsClueAsTheSubrole)
{
    struct Case {
        const char* name;
        AtspiRoleFacts facts;
        AXRoles expected;
    };
    const Case cases[] = {
        {"terminal", {ATSPI_ROLE_TERMINAL, true, false}, {"AXTextArea", "AXTerminal"}},
        {"multi-line text", {ATSPI_ROLE_TEXT, true, false}, {"AXTextArea", ""}},
        {"document text", {ATSPI_ROLE_DOCUMENT_TEXT, true, false}, {"AXTextArea", ""}},
        {"password", {ATSPI_ROLE_PASSWORD_TEXT, false, false}, {"AXTextField", "AXSecureTextField"}},
        {"web document", {ATSPI_ROLE_DOCUMENT_WEB, false, false}, {"AXWebArea", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AXRoles roles = axRoles(c.facts);
        EXPECT_EQ(roles.role, c.expected.role);
        EXPECT_EQ(roles.subrole, c.expected.subrole);
    }
}

} // namespace
} // namespace veln::x11

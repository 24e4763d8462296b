// The open document of a Linux window becomes context: the project's GTK editor opens a real file
// the way GTK applications do (its title names the file, the desktop's recently used list records
// it), and the application finds that file, reads it and logs what the user is working on, except
// for a file whose text is private.
#include "x11/e2e/DesktopApp.h"

#include "context/BehaviorStore.h"
#include "context/DocumentContextService.h"
#include "platform/Platform.h"
#include "platform/linux/RecentlyUsedXbel.h"
#include "x11/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

class OpenDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
        // The editor runs with the session's home; its list is the one to read.
        Platform::current().recentDocuments = std::make_shared<linux_platform::RecentlyUsedXbel>(
            std::filesystem::path(app->session().folder()) / ".local/share/recently-used.xbel");
    }
    void TearDown() override
    {
        if (app)
            app->session().editor("close");
    }

    std::filesystem::path writeFile(const std::string& name, const std::string& text)
    {
        const auto path = std::filesystem::path(app->session().folder()) / "documents" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }

    std::optional<std::string> documentEvent(const std::string& name)
    {
        for (const auto& e : BehaviorStore::shared().events())
            if (e.kind == BehaviorEvent::Kind::docContext && e.source == name)
                return e.text;
        return std::nullopt;
    }

    std::unique_ptr<DesktopApp> app;
};

TEST_F(OpenDocumentTest, TheFileTheEditorOpenedIsReadAsTheOpenDocument)
{
    const auto path = writeFile("harbour-notes.txt", "Harbour works:\nthe crane arrives on Monday and the quay opens in May.\n");
    ASSERT_EQ(app->session().editor("open " + path.string()), "opened");
    std::optional<std::string> event;
    app->runUntil([&] { return (event = documentEvent("harbour-notes.txt")).has_value(); }, 20s);
    ASSERT_TRUE(event) << "no document context for the open file";
    EXPECT_EQ(*event, "Working on \"harbour-notes.txt\": Harbour works: the crane arrives on Monday and the quay opens in May.");
    ASSERT_TRUE(DocumentContextService::shared().latest());
    EXPECT_EQ(DocumentContextService::shared().latest()->url, path);
}

TEST_F(OpenDocumentTest, APrivateFileIsFoundButNeverLogged)
{
    const auto path = writeFile("transfer.txt", "Pay the builder: sort code 12-34-56, account number 12345678.\n");
    ASSERT_EQ(app->session().editor("open " + path.string()), "opened");
    // Found and read (its snapshot is the latest), yet nothing of it goes into the log.
    app->runUntil(
        [&] {
            const auto& latest = DocumentContextService::shared().latest();
            return latest && latest->url == path;
        },
        20s);
    const auto& latest = DocumentContextService::shared().latest();
    ASSERT_TRUE(latest && latest->url == path) << "the private file was not found as the open document";
    EXPECT_TRUE(latest->sensitive);
    EXPECT_TRUE(latest->fullText.empty());
    EXPECT_EQ(documentEvent("transfer.txt"), std::nullopt);
}

} // namespace
} // namespace veln::test

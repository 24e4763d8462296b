#include "context/ContextStore.h"

#include "base/Uuid.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

class ContextStoreTest : public ::testing::Test {
protected:
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& item : store.items.get())
            out.push_back(item.text);
        return out;
    }
    static ContextItem clip(std::string text) { return ContextItem::make(SnippetKind::clipboard, std::move(text)); }

    test::TestLoop loop;
    ContextStore store;
};

TEST_F(ContextStoreTest, AddKeepsFiveNewestFirst)
{
    for (int i = 1; i <= 6; ++i)
        store.add(clip("copy " + std::to_string(i)));
    EXPECT_EQ(texts(), (std::vector<std::string>{"copy 6", "copy 5", "copy 4", "copy 3", "copy 2"}));
}

TEST_F(ContextStoreTest, AddReplacesTheSameText)
{
    store.add(clip("alpha"));
    store.add(clip("beta"));
    ContextItem again = clip("alpha");
    store.add(again);
    EXPECT_EQ(texts(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(store.items.get().front().id, again.id);
    EXPECT_TRUE(Uuid::isValid(again.id));

    // The same text from another source counts as well.
    store.setContent("gamma");
    store.add(clip("gamma"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"gamma", "alpha", "beta"}));
    EXPECT_EQ(store.items.get().front().kind, SnippetKind::clipboard);
}

TEST_F(ContextStoreTest, AddIgnoresBlankAndSensitiveText)
{
    store.add(clip("  \n "));
    store.add(clip("my card number is 4111 1111"));
    EXPECT_TRUE(store.items.get().empty());
}

TEST_F(ContextStoreTest, ScreenAndContentSetters)
{
    store.add(clip("copied"));
    store.setScreen("  Reading the timetable \n");
    EXPECT_EQ(texts(), (std::vector<std::string>{"On screen: Reading the timetable", "copied"}));
    store.add(clip("another copy"));
    store.setScreen("Writing a reply");
    EXPECT_EQ(texts(), (std::vector<std::string>{"On screen: Writing a reply", "another copy", "copied"}));

    store.setScreen("");
    EXPECT_EQ(texts(), (std::vector<std::string>{"another copy", "copied"}));

    // Content keeps a clipboard item with the same text; the text is stored trimmed, unprefixed.
    store.setContent(" another copy ");
    EXPECT_EQ(texts(), (std::vector<std::string>{"another copy", "another copy", "copied"}));
    EXPECT_EQ(store.items.get().front().kind, SnippetKind::content);

    // A sensitive line removes the old one and adds nothing.
    store.setScreen("Reading the timetable");
    store.setScreen("Sign in to your bank");
    store.setContent("Your IBAN is GB00");
    EXPECT_EQ(texts(), (std::vector<std::string>{"another copy", "copied"}));
}

TEST_F(ContextStoreTest, SettersKeepTheCap)
{
    for (int i = 1; i <= 5; ++i)
        store.add(clip("copy " + std::to_string(i)));
    store.setScreen("screen");
    store.setContent("content");
    EXPECT_EQ(texts(), (std::vector<std::string>{"content", "On screen: screen", "copy 5", "copy 4", "copy 3"}));
}

TEST_F(ContextStoreTest, ClearBySource)
{
    store.add(clip("one"));
    store.setScreen("screen");
    store.add(clip("two"));
    store.setContent("content");
    store.clearClipboard();
    EXPECT_EQ(texts(), (std::vector<std::string>{"content", "On screen: screen"}));
    store.clearScreen();
    EXPECT_EQ(texts(), (std::vector<std::string>{"content"}));
    store.clearContent();
    EXPECT_TRUE(texts().empty());
}

TEST(ContextStoreAssembleTest, FitsTheBudget)
{
    auto items = [](std::vector<std::string> textList) {
        std::vector<ContextItem> out;
        for (auto& t : textList)
            out.push_back(ContextItem::make(SnippetKind::clipboard, t));
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        int maxChars;
        std::string expected;
    };
    const Case cases[] = {
        {"zero budget", {"abc"}, 0, ""},
        {"negative budget", {"abc"}, -1, ""},
        {"no items", {}, 100, ""},
        {"both fit exactly", {"abc", "de"}, 10, "abc\n---\nde"},
        {"one short", {"abc", "de"}, 9, "abc"},
        {"first cut alone", {"abcdefgh", "x"}, 5, "abcde"},
        {"stops at the first that does not fit", {"ab", "123456789", "z"}, 12, "ab"},
        {"emoji count as characters", {"\U0001F600\U0001F601", "ab"}, 9, "\U0001F600\U0001F601\n---\nab"},
        {"first cut on characters", {"\U0001F600\U0001F601\U0001F602"}, 2, "\U0001F600\U0001F601"},
        {"texts are taken as they are", {" a ", "b\n"}, 20, " a \n---\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContextStore::assemble(items(c.texts), c.maxChars), c.expected);
    }
}

TEST(SnippetKindTest, Names)
{
    for (SnippetKind kind : {SnippetKind::clipboard, SnippetKind::screen, SnippetKind::content})
        EXPECT_EQ(snippetKindFromString(toString(kind)), kind);
    EXPECT_FALSE(snippetKindFromString("Screen"));
    EXPECT_FALSE(snippetKindFromString(""));
}

} // namespace
} // namespace veln

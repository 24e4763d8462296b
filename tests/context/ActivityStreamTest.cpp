#include "context/ActivityStream.h"

#include "StoreFixture.h"

namespace veln {
namespace {

using Kind = BehaviorEvent::Kind;

class ActivityStreamTest : public test::StoreFixture {
protected:
    ActivityStream& feed() { return ActivityStream::shared(); }
    const std::vector<ActivityStream::Entry>& entries() { return feed().entries.get(); }
    std::vector<std::string> lineTexts()
    {
        std::vector<std::string> out;
        for (const auto& e : entries())
            out.push_back(e.icon + " " + e.line);
        return out;
    }
};

TEST_F(ActivityStreamTest, LinesForEvents)
{
    const std::string hundred = std::string(60, 'a') + std::string(40, 'b');
    struct Case {
        const char* name;
        Kind kind;
        std::string text;
        std::optional<std::string> expected; // icon, a space, the line
    };
    const Case cases[] = {
        {"app focus", Kind::appFocus, "Writing in Mail", "\U0001FA9F Writing in Mail"},
        {"page", Kind::browserView, "Looking at Docs \u2014 docs.example.com", "\U0001F310 Looking at Docs"},
        {"clipboard cut to 60", Kind::clipboard, hundred, "\U0001F4CB Copied \"" + std::string(60, 'a') + "\""},
        {"screen", Kind::screen, "Reading the timetable", "\U0001F5A5 Reading the timetable"},
        {"recipient", Kind::recipient, "Replying to Ann", "\U0001F4AC Replying to Ann"},
        {"document", Kind::docContext, "Editing plan.docx", "\u270D\uFE0F Editing plan.docx"},
        {"search", Kind::search, "boat hulls", "\U0001F50E Searched boat hulls"},
        {"intent", Kind::intent, "Pasting from Notes", "\U0001F3AF Pasting from Notes"},
        {"profile adds nothing", Kind::profile, "I design boats", std::nullopt},
        {"blank line adds nothing", Kind::screen, "   \n ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityStream::resetShared();
        feed().noteEvent(c.kind, c.text);
        if (c.expected) {
            ASSERT_EQ(entries().size(), 1u);
            EXPECT_EQ(lineTexts().front(), *c.expected);
            EXPECT_TRUE(Uuid::isValid(entries().front().id));
        } else {
            EXPECT_TRUE(entries().empty());
        }
    }
}

TEST_F(ActivityStreamTest, PageLinesFollowThePageKey)
{
    feed().noteEvent(Kind::browserView, "Looking at Docs \u2014 docs.example.com/a");
    feed().noteEvent(Kind::browserView, "Looking at Docs \u2014 docs.example.com/b");
    feed().noteEvent(Kind::browserView, "Looking at Blog \u2014 blog.example.com");
    feed().noteEvent(Kind::appFocus, "Browsing in Safari");
    feed().noteEvent(Kind::browserView, "Looking at Blog \u2014 blog.example.com");
    feed().noteEvent(Kind::browserView, "Looking at news.example.com");
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{
                               "\U0001F310 Looking at Docs",
                               "\U0001F310 Switched to Blog",
                               "\U0001FA9F Browsing in Safari",
                               "\U0001F310 Looking at Blog",
                               "\U0001F310 Switched to news.example.com",
                           }));

    // After a wipe the page last shown is still remembered.
    feed().wipe();
    feed().noteEvent(Kind::browserView, "Looking at news.example.com");
    EXPECT_TRUE(entries().empty());
    feed().noteEvent(Kind::browserView, "Looking at Docs \u2014 docs.example.com");
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"\U0001F310 Switched to Docs"}));
}

TEST_F(ActivityStreamTest, PredictionAndCorrectionLines)
{
    struct Case {
        const char* name;
        std::string typed;
        std::string prediction;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing shown", "Hi", "", "\u270E \u201C\u2026Hi\u201D \u2192 (suppressed)"},
        {"suggestion", "  See you  \n", "tomorrow", "\u270E \u201C\u2026See you\u201D \u2192 \u201Ctomorrow\u201D"},
        {"last 28 characters", "Thank you for the detailed notes on the harbour", "works",
         "\u270E \u201C\u2026etailed notes on the harbour\u201D \u2192 \u201Cworks\u201D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityStream::resetShared();
        feed().notePrediction(c.typed, c.prediction);
        ASSERT_EQ(entries().size(), 1u);
        EXPECT_EQ(lineTexts().front(), c.expected);
    }
    ActivityStream::resetShared();
    feed().noteCorrection("teh", "the");
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"\u270F\uFE0F Corrected \u201Cteh\u201D \u2192 \u201Cthe\u201D"}));
}

TEST_F(ActivityStreamTest, KeepsTheNewest300)
{
    for (int i = 0; i < 301; ++i)
        feed().noteEvent(Kind::screen, "line " + std::to_string(i));
    ASSERT_EQ(entries().size(), 300u);
    EXPECT_EQ(entries().front().line, "line 1");
    EXPECT_EQ(entries().back().line, "line 300");
}

TEST_F(ActivityStreamTest, WithoutDiagnosticsNoFileButTheFolder)
{
    feed().noteEvent(Kind::screen, "Reading the timetable");
    EXPECT_TRUE(std::filesystem::is_directory(logFolder()));
    EXPECT_EQ(mode(logFolder()), 0700u);
    EXPECT_FALSE(std::filesystem::exists(feed().fileURL()));
}

class ActivityStreamDebugTapTest : public test::StoreFixture {
protected:
    ActivityStreamDebugTapTest() : StoreFixture(true) {}
    ActivityStream& feed() { return ActivityStream::shared(); }
};

TEST_F(ActivityStreamDebugTapTest, MirrorsLinesToThePrivateLogFile)
{
    EXPECT_EQ(feed().fileURL(), logFolder() / "tarno_activity.log");
    feed().noteEvent(Kind::screen, "  Reading the timetable ");
    feed().noteEvent(Kind::screen, "   ");
    feed().notePrediction("Hi", "");
    EXPECT_EQ(readFile(feed().fileURL()),
              "\U0001F5A5 Reading the timetable\n\u270E \u201C\u2026Hi\u201D \u2192 (suppressed)\n");
    EXPECT_EQ(mode(feed().fileURL()), 0600u);

    feed().wipe();
    EXPECT_TRUE(feed().entries.get().empty());
    EXPECT_FALSE(std::filesystem::exists(feed().fileURL()));
}

TEST_F(ActivityStreamDebugTapTest, RotatesALargeLogOnce)
{
    writeFile(feed().fileURL(), std::string(ActivityStream::maxFileBytes, 'x'));
    feed().noteEvent(Kind::screen, "first after rotation");
    EXPECT_EQ(readFile(feed().fileURL()), "\U0001F5A5 first after rotation\n");
    const std::filesystem::path rotated = feed().fileURL().string() + ".1";
    EXPECT_EQ(std::filesystem::file_size(rotated), ActivityStream::maxFileBytes);

    // A second rotation replaces the first old copy: at most two files ever.
    writeFile(feed().fileURL(), std::string(ActivityStream::maxFileBytes, 'y'));
    feed().noteEvent(Kind::screen, "second rotation");
    EXPECT_EQ(readFile(rotated).front(), 'y');
    EXPECT_EQ(readFile(feed().fileURL()), "\U0001F5A5 second rotation\n");

    feed().wipe();
    EXPECT_FALSE(std::filesystem::exists(rotated));
}

TEST(CaptureLogTest, KeepsTheNewest200)
{
    test::TestLoop loop;
    CaptureLog log;
    for (int i = 0; i < 201; ++i) {
        CaptureLog::Record record;
        record.sample = std::to_string(i);
        log.append(record);
    }
    ASSERT_EQ(log.records.get().size(), 200u);
    EXPECT_EQ(log.records.get().front().sample, "1");
    EXPECT_EQ(log.records.get().back().sample, "200");

    EXPECT_EQ(captureStatusFromString("captured"), CaptureLog::Status::captured);
    EXPECT_EQ(captureStatusFromString("dropped"), CaptureLog::Status::dropped);
    EXPECT_FALSE(captureStatusFromString("Dropped"));
    EXPECT_EQ(toString(CaptureLog::Status::dropped), "dropped");
}


// One entry, one line of the log file: line breaks in copied or typed text are escaped there and
// kept as they are in the feed.
TEST_F(ActivityStreamDebugTapTest, LineBreaksNeverSplitAnEntryInTheLogFile)
{
    feed().noteEvent(Kind::clipboard, "one\ntwo\r\nC:\\tmp");
    feed().notePrediction("Dear Ann,\n\nthanks", "for the\u2028notes");
    feed().noteCorrection("teh\x0B", "the\f\u2029\u0085");
    const std::string file = readFile(feed().fileURL());
    EXPECT_EQ(file,
              "\U0001F4CB Copied \"one\\ntwo\\r\\nC:\\\\tmp\"\n"
              "\u270E \u201C\u2026Dear Ann,\\n\\nthanks\u201D \u2192 \u201Cfor the\\u2028notes\u201D\n"
              "\u270F\uFE0F Corrected \u201Cteh\\v\u201D \u2192 \u201Cthe\\f\\u2029\\u0085\u201D\n");
    EXPECT_EQ(lines(file).size(), 3u);
    ASSERT_EQ(feed().entries.get().size(), 3u);
    EXPECT_EQ(feed().entries.get()[0].line, "Copied \"one\ntwo\r\nC:\\tmp\"");
}
} // namespace
} // namespace veln

// The user's personal word model: which word follows one or two given words, learned from the
// words the user finishes typing and the suggestions they accept, kept in "ngram.json". One shared
// instance serves the application; the backtest makes private ones on scratch files. Main thread.
#pragma once

#include "base/AliveToken.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veln {

class NgramModel {
public:
    using Counts = std::unordered_map<std::string, std::int64_t>;
    // Context key ("" unigram, "w" bigram, "w1 w2" trigram) -> lowercased next word -> count.
    using Grams = std::unordered_map<std::string, Counts>;
    using Casing = std::unordered_map<std::string, std::string>;

    struct NextWord {
        std::string word;
        double confidence = 0;
    };
    struct Completion {
        std::string suffix;
        double confidence = 0;
    };

    // Size limits applied by prune().
    static constexpr std::size_t kMaxEntriesPerTable = 24;
    static constexpr std::size_t kMaxContexts = 20000;
    static constexpr std::size_t kContextsAfterPrune = 18000;
    // observe() saves once this many table entries changed.
    static constexpr std::int64_t kObserveSaveThreshold = 24;
    // The pruned model is a few megabytes; a larger "ngram.json" is set aside unread, and a save
    // that would pass this drops the least used contexts until it fits, so every saved file loads.
    static constexpr std::size_t kMaxFileBytes = 32 << 20;

    // Starts empty and loads the file when it holds a usable model, as pruning would leave it (a
    // file this model saved loads as it was written). An unusable or oversized file is moved aside
    // so the next save cannot destroy it; temporary files of interrupted saves are removed. A load
    // stopped by a request to quit keeps nothing and never saves over the file.
    explicit NgramModel(std::filesystem::path fileURL, std::size_t maxFileBytes = kMaxFileBytes);
    NgramModel(const NgramModel&) = delete;
    NgramModel& operator=(const NgramModel&) = delete;

    // The application's model on "ngram.json" in the support folder, created on first use.
    static NgramModel& shared();
    static void resetShared();
    // At termination: saves the shared model when it was loaded and learned something since its
    // last save. A model nobody used is not loaded just to find it has nothing to save.
    static void saveSharedIfDirty();
    static std::filesystem::path defaultFileURL();

    // Why the text before the caret is forgotten.
    enum class PrevLeftReset {
        // Right after learnAccepted: the inserted text is not learned again as typing, but the
        // word it left open may still be written on.
        afterAcceptance,
        // Another field: nothing read so far continues there.
        otherField,
    };

    // Every reading of the focused field: learns the word a boundary character has just ended. The
    // apostrophe is a word character and never ends a word.
    void observe(std::string_view left);
    // An accepted suggestion: its words count double and the model is saved at once. Text that
    // continues the word being typed ("row" after "tomor") is learned as that whole word; when the
    // text ends inside a word, what the user writes on in it ("tomorrow" + "s") is learned as the
    // word finally written instead.
    void learnAccepted(std::string_view text, std::string_view precededBy);
    // After an acceptance or a focus change, so inserted or pre-existing text is never learned.
    void resetPrevLeft(PrevLeftReset why = PrevLeftReset::afterAcceptance);

    std::optional<NextWord> bestNextWord(std::optional<std::string_view> w1,
                                         std::optional<std::string_view> w2) const;
    std::optional<Completion> complete(std::string_view prefix,
                                       std::optional<std::string_view> prevWord) const;

    void prune();
    // Prunes and rewrites the file whole (atomically), on this thread, after any background save
    // still pending; the unsaved count returns to 0 either way.
    void save();
    // The same without waiting: the file is written on the background writer (BackgroundFiles).
    void saveInBackground();
    // The save that typing asks for: run in its own main-loop turn, after the keystroke that
    // crossed the threshold has been answered (at once when no main loop is installed), and
    // written in the background, so no keystroke waits for the disk.
    void scheduleSave();

    // Runs of word characters (Unicode alphanumerics and the apostrophe U+0027), in order.
    static std::vector<std::string> wordTokens(std::string_view text);
    // The run of word characters at the very end of the text; "" when it ends otherwise.
    static std::string trailingWord(std::string_view text);

    const Grams& grams() const { return m_grams; }
    const Casing& casing() const { return m_casing; }
    const std::filesystem::path& fileURL() const { return m_fileURL; }
    // Table entries changed since the last save.
    std::int64_t dirty() const { return m_dirty; }
    const std::string& prevLeft() const { return m_prevLeft; }

    // The file's JSON: {"grams":{...},"casing":{...}}, compact.
    static std::string encode(const Grams& grams, const Casing& casing);
    // Both members are required with the right types; nothing when the bytes are not a model. What
    // it gives is what a load of the bytes keeps: the content as prune() leaves it.
    static bool decode(const std::string& bytes, Grams& grams, Casing& casing);

private:
    // The last word of an accepted text that ended inside it: learned at once as accepted, and
    // learned again as the word the user finally wrote once a non-word character ends it.
    struct OpenWord {
        std::string before;   // the text before the caret up to where the word starts
        std::string word;     // as accepted
        std::string kept;     // its start typed before the acceptance, at least its first character
        std::optional<std::string> w1;
        std::optional<std::string> w2;
    };

    void record(std::optional<std::string_view> w1, std::optional<std::string_view> w2,
                std::string_view target, std::int64_t weight);
    // Takes back what record() added, for a word the user did not end up writing.
    void unrecord(std::optional<std::string_view> w1, std::optional<std::string_view> w2,
                  std::string_view target, std::int64_t weight);
    void bump(const std::string& context, const std::string& word, std::int64_t weight);
    // Follows the open word in a reading; true when this reading ended it as accepted or written
    // on, so that the reading does not learn it a second time as typing.
    bool followOpenWord(std::string_view left);

    // Drops the least used contexts (never the unigram table) until the encoding fits the limit.
    std::string encodeWithinLimit();

    Grams m_grams;
    Casing m_casing;
    std::filesystem::path m_fileURL;
    std::size_t m_maxFileBytes;
    std::int64_t m_dirty = 0;
    std::string m_prevLeft;
    std::optional<OpenWord> m_openWord;
    bool m_saveScheduled = false;
    // The file was not read to its end (the process is ending): it is never written over.
    bool m_loadStopped = false;
    // Last: a scheduled save that outlives the model does nothing.
    AliveToken m_alive;
};

} // namespace veln

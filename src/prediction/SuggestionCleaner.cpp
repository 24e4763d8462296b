#include "prediction/SuggestionCleaner.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "context/SituationComposer.h"
#include "prediction/FunctionWords.h"
#include "prediction/InstantText.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

namespace veln::SuggestionCleaner {

namespace T = InstantText;

namespace {

struct ReasonName {
    RejectReason reason;
    std::string_view name;
    std::string_view diagnostic;
};

constexpr std::array<ReasonName, 8> kReasons = {{
    {RejectReason::bracketMeta, "bracketMeta", "bracket-meta"},
    {RejectReason::profileEcho, "profileEcho", "profile-echo"},
    {RejectReason::thirdPartyName, "thirdPartyName", "third-party-name"},
    {RejectReason::exampleLeak, "exampleLeak", "example-leak"},
    {RejectReason::restatement, "restatement", "restatement"},
    {RejectReason::briefScaffold, "briefScaffold", "brief-scaffold"},
    {RejectReason::rightDuplicate, "rightDuplicate", "right-duplicate"},
    {RejectReason::degenerate, "degenerate", "degenerate"},
}};

// Lowercase, every non-alphanumeric scalar a space, single spaces between the words.
std::string normalised(std::string_view text)
{
    const std::string low = T::lower(text);
    std::string out;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < low.size();) {
        const T::Scalar sc = T::decodeAt(low, i);
        if (T::isAlphanumeric(sc.value)) {
            if (pendingSpace && !out.empty())
                out += ' ';
            pendingSpace = false;
            out.append(low, i, sc.length);
        } else {
            pendingSpace = true;
        }
        i += sc.length;
    }
    return out;
}

std::vector<std::string_view> contentWords(const std::vector<std::string_view>& words)
{
    std::vector<std::string_view> out;
    for (auto w : words)
        if (T::characterCount(w) >= 2 && !FunctionWords::contains(w))
            out.push_back(w);
    return out;
}

// Calls `visit` with each piece between characters that are neither letters nor numbers.
template <typename Visit>
void forEachLetterDigitWord(std::string_view text, Visit visit)
{
    std::size_t start = std::string_view::npos;
    const auto cut = [&](std::size_t pos, bool word) {
        if (word && start == std::string_view::npos)
            start = pos;
        if (!word && start != std::string_view::npos) {
            visit(text.substr(start, pos - start));
            start = std::string_view::npos;
        }
    };
    std::size_t pos = 0;
    if (text::isAscii(text)) {
        // The window can be thousands of characters; ASCII needs no cluster breaking.
        for (; pos < text.size(); ++pos) {
            const char c = text[pos];
            cut(pos, (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
    } else {
        for (auto ch : T::characters(text)) {
            cut(pos, T::isLetterCharacter(ch) || T::isNumberCharacter(ch));
            pos += ch.size();
        }
    }
    if (start != std::string_view::npos)
        visit(text.substr(start));
}

// The last `n` space-separated words, oldest first, found from the end of the text.
std::vector<std::string_view> lastWords(std::string_view text, std::size_t n)
{
    std::vector<std::string_view> out;
    std::size_t end = text.size();
    while (out.size() < n) {
        while (end > 0 && text[end - 1] == ' ')
            --end;
        if (end == 0)
            break;
        std::size_t start = end;
        while (start > 0 && text[start - 1] != ' ')
            --start;
        out.push_back(text.substr(start, end - start));
        end = start;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

bool isDecimalDigit(std::string_view ch)
{
    return !ch.empty() && T::isNumberCharacter(ch) && T::characterCount(ch) == 1
           && T::decodeAt(ch, 0).length == ch.size();
}

std::string removeReplacementCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const T::Scalar sc = T::decodeAt(text, i);
        // Invalid bytes decode as U+FFFD too: a piece cut inside a character is dropped either way.
        if (sc.value != 0xFFFD)
            out.append(text, i, sc.length);
        i += sc.length;
    }
    return out;
}

bool isThirdPartyName(std::string_view windowed)
{
    // Only the end of the window matters; lowercase no more than that.
    const std::string_view trimmed = T::trimWhitespaceAndNewlines(windowed);
    const std::string_view end = T::lastCharacters(trimmed, 24);
    const std::string tail = T::lower(end);
    if (!T::endsWith(tail, "name is") && !T::endsWith(tail, "name's"))
        return false;
    if (T::endsWith(tail, "my name is") || T::endsWith(tail, "my name's"))
        return false;
    const bool whole = end.size() == trimmed.size();
    return !(whole && (tail == "name is" || tail == "name's"));
}

bool isRightDuplicate(std::string_view s, std::string_view rightText)
{
    if (rightText.empty())
        return false;
    const std::string r2 = T::lower(T::trimWhitespaceAndNewlines(rightText));
    const std::string s2 = T::lower(T::trimWhitespaceAndNewlines(s));
    return T::characterCount(s2) >= 3 && T::startsWithCharacters(r2, s2);
}

bool containsPhraseMissingFrom(const std::vector<std::string>& phrases, std::string_view s,
                               std::string_view context)
{
    const std::string ls = T::lower(s);
    std::string lc;
    bool lowered = false;
    for (const auto& phrase : phrases) {
        if (!T::contains(ls, phrase))
            continue;
        // The context can be a long window; lowercase it only when a phrase is in the suggestion.
        if (!lowered) {
            lc = T::lower(context);
            lowered = true;
        }
        if (!T::contains(lc, phrase))
            return true;
    }
    return false;
}

} // namespace

std::string_view toString(RejectReason reason)
{
    for (const auto& r : kReasons)
        if (r.reason == reason)
            return r.name;
    return "";
}

std::optional<RejectReason> fromString(std::string_view name)
{
    for (const auto& r : kReasons)
        if (r.name == name)
            return r.reason;
    return std::nullopt;
}

std::string_view diagnosticText(RejectReason reason)
{
    for (const auto& r : kReasons)
        if (r.reason == reason)
            return r.diagnostic;
    return "";
}

const std::vector<std::string>& exampleLeakPhrases()
{
    static const std::vector<std::string> phrases = {
        "quick brown fox", "lazy dog", "conversation from yesterday", "our conversation from",
        "karcher", "kärcher", "hayter", "harrier", "i've attached my notes", "wh-1000xm",
        "garmin", "fenix",
    };
    return phrases;
}

const std::vector<std::string>& briefScaffoldPhrases()
{
    static const std::vector<std::string> phrases = {
        "looking at", "was just looking", "the user is", "currently writing", "currently browsing",
        "currently chatting", "currently shopping", "clipboard:", "searched:", "about the user",
    };
    return phrases;
}

std::string clean(std::string_view raw, std::string_view after)
{
    std::string_view line = raw.substr(0, raw.find_first_of("\n\r"));

    const std::string_view typed = T::trimWhitespace(after);
    if (!typed.empty() && T::startsWithCharacters(line, typed)) {
        const std::string_view rest = line.substr(typed.size());
        // An echo that stops inside a word ("I want" / "I wanted") is the model's own word.
        if (rest.empty() || !T::isLetterCharacter(T::firstCharacter(rest)))
            line = rest;
    }
    // After a space, and at the start of a new line, the reply's own leading spaces would be typed.
    if (T::endsWith(after, " ") || T::endsWith(after, "\n") || T::endsWith(after, "\r")) {
        const std::size_t firstNonSpace = line.find_first_not_of(' ');
        line = firstNonSpace == std::string_view::npos ? line.substr(line.size()) : line.substr(firstNonSpace);
    }
    if (T::trimWhitespaceAndNewlines(line).empty())
        return {};
    return std::string(line);
}

std::string firstSentence(std::string_view text)
{
    const auto chars = T::characters(text);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string_view ch = chars[i];
        offset += ch.size();
        if (ch != "." && ch != "!" && ch != "?")
            continue;
        if (ch == "." && i > 0 && i + 1 < chars.size() && isDecimalDigit(chars[i - 1])
            && isDecimalDigit(chars[i + 1]))
            continue;
        if (i + 1 < chars.size() && (chars[i + 1] == " " || chars[i + 1] == "\n")
            && !T::trimWhitespace(text.substr(offset)).empty())
            return std::string(text.substr(0, offset));
    }
    return std::string(text);
}

bool isProfileEcho(std::string_view suggestion, std::string_view profile)
{
    if (profile.empty())
        return false;
    const std::string ns = normalised(suggestion);
    const std::string np = normalised(profile);
    const std::size_t nsCount = T::characterCount(ns);
    if (nsCount > 4 && (T::contains(ns, " ") || nsCount > 11) && T::contains(np, ns))
        return true;

    const auto sWords = T::splitSpaces(ns);
    if (sWords.size() >= 3) {
        for (std::size_t i = 0; i + 3 <= sWords.size(); ++i) {
            std::string trigram = std::string(sWords[i]) + " " + std::string(sWords[i + 1]) + " "
                                  + std::string(sWords[i + 2]);
            if (T::contains(np, trigram))
                return true;
        }
    }
    const auto sContent = contentWords(sWords);
    if (sContent.size() < 2)
        return false;
    const auto pContentList = contentWords(T::splitSpaces(np));
    if (pContentList.empty())
        return false;
    const std::unordered_set<std::string_view> pContent(pContentList.begin(), pContentList.end());
    const auto hits = std::count_if(sContent.begin(), sContent.end(),
                                    [&](std::string_view w) { return pContent.count(w) != 0; });
    return static_cast<double>(hits) >= 0.6 * static_cast<double>(sContent.size());
}

bool isExampleLeak(std::string_view suggestion, std::string_view realContext)
{
    return containsPhraseMissingFrom(exampleLeakPhrases(), suggestion, realContext);
}

bool isRestatement(std::string_view suggestion, std::string_view windowed)
{
    const std::string c = T::lower(T::trimWhitespaceAndNewlines(suggestion));
    const std::size_t cCount = T::characterCount(c);
    if (cCount < 6)
        return false;
    const std::string lw = T::lower(windowed);
    if (T::contains(T::lastCharacters(lw, cCount + 12), c))
        return true;

    const auto tail = lastWords(lw, 4);
    const auto cWords = T::splitSpaces(c);
    const std::vector<std::string_view> head(cWords.begin(),
                                             cWords.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, cWords.size())));
    const auto inTail = [&](std::string_view w) { return std::find(tail.begin(), tail.end(), w) != tail.end(); };
    if (head.size() >= 2 && inTail(head.front())) {
        if (std::count_if(head.begin(), head.end(), inTail) > 1)
            return true;
    }
    // A doubled word across the caret ("see you | you soon").
    if (!tail.empty() && !head.empty() && tail.back() == head.front() && T::characterCount(head.front()) > 1)
        return true;

    std::vector<std::string_view> kept;
    forEachLetterDigitWord(c, [&](std::string_view w) {
        if (T::characterCount(w) >= 3 && !FunctionWords::contains(w))
            kept.push_back(w);
    });
    if (kept.size() < 4)
        return false;
    // Mark which kept words the typed text holds; the kept list is short, the window is not.
    std::unordered_set<std::string_view> wanted(kept.begin(), kept.end());
    std::unordered_set<std::string_view> found;
    forEachLetterDigitWord(lw, [&](std::string_view w) {
        if (wanted.count(w))
            found.insert(w);
    });
    const auto hits = std::count_if(kept.begin(), kept.end(), [&](std::string_view w) { return found.count(w) != 0; });
    return static_cast<double>(hits) >= 0.8 * static_cast<double>(kept.size());
}

bool isDegenerate(std::string_view suggestion)
{
    const std::string_view t = T::trimWhitespaceAndNewlines(suggestion);
    if (t.empty())
        return false;
    const auto words = T::splitSpaces(t);
    if (words.size() >= 3) {
        for (std::size_t i = 2; i < words.size(); ++i)
            if (words[i] == words[i - 1] && words[i] == words[i - 2])
                return true;
        if (words.size() > 3) {
            const std::set<std::string_view> distinct(words.begin(), words.end());
            if (distinct.size() <= 2)
                return true;
        }
    }
    const std::size_t count = T::characterCount(t);
    if (count > 7) {
        std::string noSpaces;
        for (char ch : t)
            if (ch != ' ')
                noSpaces += ch;
        const auto chars = T::characters(noSpaces);
        const std::set<std::string_view> distinct(chars.begin(), chars.end());
        if (chars.size() > 7 && distinct.size() <= 3)
            return true;
    }
    if (T::contains(t, "___"))
        return true;
    if (count > 3) {
        for (char p : std::string_view(".,!?;:-_*"))
            if (T::contains(t, std::string(4, p)))
                return true;
    }
    std::size_t letters = 0;
    std::size_t foreign = 0;
    for (std::size_t i = 0; i < t.size();) {
        const T::Scalar sc = T::decodeAt(t, i);
        if (T::isLetterScalar(sc.value)) {
            ++letters;
            // Outside the Latin blocks: another script took over.
            if (sc.value >= 0x250)
                ++foreign;
        }
        i += sc.length;
    }
    if (letters == 0)
        return false;
    return static_cast<double>(foreign) > 0.2 * static_cast<double>(letters);
}

std::string trimTrailingDangling(std::string_view suggestion)
{
    auto words = T::splitSpaces(suggestion);
    if (words.size() < 2)
        return std::string(suggestion);
    bool removed = false;
    while (words.size() > 1) {
        const std::string_view last = words.back();
        if (T::endsWith(last, ".") || T::endsWith(last, "!") || T::endsWith(last, "?"))
            break;
        const std::string bare(T::trimPunctuation(T::lower(last)));
        if (!FunctionWords::contains(bare))
            break;
        words.pop_back();
        removed = true;
    }
    if (!removed)
        return std::string(suggestion);
    std::string out = T::startsWith(suggestion, " ") ? " " : "";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += words[i];
    }
    return out;
}

std::optional<RejectReason> rejection(std::string_view s, std::string_view windowed,
                                      std::string_view profile, std::string_view rightText,
                                      std::string_view situation)
{
    if (T::contains(s, "[") || T::contains(s, "]"))
        return RejectReason::bracketMeta;
    // While the user introduces themselves, repeating the profile is wanted.
    if (isProfileEcho(s, profile) && !SituationComposer::isSelfIntro(windowed))
        return RejectReason::profileEcho;
    if (isThirdPartyName(windowed))
        return RejectReason::thirdPartyName;
    if (isExampleLeak(s, std::string(situation) + " " + std::string(windowed)))
        return RejectReason::exampleLeak;
    if (isRestatement(s, windowed))
        return RejectReason::restatement;
    if (containsPhraseMissingFrom(briefScaffoldPhrases(), s, windowed))
        return RejectReason::briefScaffold;
    if (isRightDuplicate(s, rightText))
        return RejectReason::rightDuplicate;
    if (isDegenerate(s))
        return RejectReason::degenerate;
    return std::nullopt;
}

std::string cleanSuggestion(std::string_view raw, std::string_view windowed, std::string_view profile,
                            std::string_view rightText, std::string_view situation)
{
    std::string_view reasoned = raw;
    if (const std::size_t close = raw.rfind("</think>"); close != std::string_view::npos) {
        reasoned = raw.substr(close + 8);
        reasoned = reasoned.substr(std::min(reasoned.size(), reasoned.find_first_not_of("\n\r")));
    } else if (T::contains(raw, "<think>")) {
        // An unfinished reasoning block has no answer yet.
        reasoned = {};
    }
    const std::string text = removeReplacementCharacters(reasoned);
    const std::string s = firstSentence(clean(text, windowed));
    const std::string rawShown(T::firstCharacters(text, 60));

    if (s.empty() && !T::trimWhitespaceAndNewlines(text).empty())
        logLine("   clean EMPTY-AFTER-SuggestionCleaner raw='" + rawShown + "'");
    if (const auto reason = rejection(s, windowed, profile, rightText, situation)) {
        logLine("   clean REJECT [" + std::string(diagnosticText(*reason)) + "] raw='" + rawShown
                + "' sug='" + s + "'");
        return {};
    }
    return trimTrailingDangling(s);
}

} // namespace veln::SuggestionCleaner

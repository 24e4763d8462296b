#include "context/ContextText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace veln::ContextText {

namespace {

// ASCII without carriage returns: one byte is one character (CR LF would be one cluster).
bool isPlainAscii(std::string_view text)
{
    for (unsigned char c : text) {
        if (c >= 0x80 || c == '\r')
            return false;
    }
    return true;
}

bool isLineBreak(UChar32 c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhite(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0;
}

template <typename Pred>
std::string trimWith(std::string_view text, Pred strip)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        char32_t c = nextCodePoint(text, next);
        if (c == kBadCodePoint || !strip(static_cast<UChar32>(c)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        char32_t c = previousCodePoint(text, previous);
        if (c == kBadCodePoint || previous < begin || !strip(static_cast<UChar32>(c)))
            break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

// Byte offsets of every grapheme boundary after the start, in order (the last is text.size()).
class Graphemes {
public:
    explicit Graphemes(std::string_view text)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_text = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_FAILURE(status)) {
            m_text = nullptr;
            return;
        }
        thread_local std::unique_ptr<icu::BreakIterator> cached;
        if (!cached) {
            UErrorCode createStatus = U_ZERO_ERROR;
            cached.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), createStatus));
            if (U_FAILURE(createStatus))
                cached.reset();
        }
        m_iterator = cached.get();
        if (m_iterator) {
            m_iterator->setText(m_text, status);
            if (U_FAILURE(status))
                m_iterator = nullptr;
        }
    }
    ~Graphemes()
    {
        if (m_text)
            utext_close(m_text);
    }
    Graphemes(const Graphemes&) = delete;
    Graphemes& operator=(const Graphemes&) = delete;

    bool valid() const { return m_iterator != nullptr; }
    icu::BreakIterator& iterator() { return *m_iterator; }

private:
    UText* m_text = nullptr;
    icu::BreakIterator* m_iterator = nullptr;
};

// Byte offset after the first `characters` characters.
std::size_t offsetAfter(std::string_view text, std::size_t characters)
{
    if (characters == 0)
        return 0;
    if (isPlainAscii(text))
        return std::min(characters, text.size());
    Graphemes graphemes(text);
    if (!graphemes.valid())
        return std::min(characters, text.size());
    auto& it = graphemes.iterator();
    int32_t position = it.first();
    for (std::size_t i = 0; i < characters; ++i) {
        int32_t next = it.next();
        if (next == icu::BreakIterator::DONE)
            return text.size();
        position = next;
    }
    return static_cast<std::size_t>(position);
}

// Byte offset where the last `characters` characters begin.
std::size_t offsetOfLast(std::string_view text, std::size_t characters)
{
    if (characters == 0)
        return text.size();
    if (isPlainAscii(text))
        return text.size() > characters ? text.size() - characters : 0;
    Graphemes graphemes(text);
    if (!graphemes.valid())
        return text.size() > characters ? text.size() - characters : 0;
    auto& it = graphemes.iterator();
    int32_t position = it.last();
    for (std::size_t i = 0; i < characters; ++i) {
        int32_t previous = it.previous();
        if (previous == icu::BreakIterator::DONE)
            return 0;
        position = previous;
    }
    return static_cast<std::size_t>(position);
}

bool isWordCodePoint(UChar32 c)
{
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isAsciiWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Calls emit(run, characterCount) for each run of letters and digits of already lower-cased text.
template <typename Emit>
void forEachRun(std::string_view lowered, Emit emit)
{
    if (isPlainAscii(lowered)) {
        std::size_t i = 0;
        while (i < lowered.size()) {
            while (i < lowered.size() && !isAsciiWordByte(static_cast<unsigned char>(lowered[i])))
                ++i;
            std::size_t start = i;
            while (i < lowered.size() && isAsciiWordByte(static_cast<unsigned char>(lowered[i])))
                ++i;
            if (i > start)
                emit(lowered.substr(start, i - start), i - start);
        }
        return;
    }
    Graphemes graphemes(lowered);
    if (!graphemes.valid())
        return;
    auto& it = graphemes.iterator();
    // A character is a letter or a digit when its first scalar is one.
    std::size_t runStart = 0;
    std::size_t runCharacters = 0;
    int32_t start = it.first();
    for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
        std::size_t index = static_cast<std::size_t>(start);
        char32_t c = nextCodePoint(lowered, index);
        if (c != kBadCodePoint && isWordCodePoint(static_cast<UChar32>(c))) {
            if (runCharacters == 0)
                runStart = static_cast<std::size_t>(start);
            ++runCharacters;
        } else if (runCharacters > 0) {
            emit(lowered.substr(runStart, static_cast<std::size_t>(start) - runStart), runCharacters);
            runCharacters = 0;
        }
    }
    if (runCharacters > 0)
        emit(lowered.substr(runStart), runCharacters);
}

} // namespace

char32_t nextCodePoint(std::string_view text, std::size_t& index)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(index);
    std::size_t length;
    char32_t c;
    char32_t minimum;
    if (lead < 0x80) {
        ++index;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07u, minimum = 0x10000;
    } else {
        ++index;
        return kBadCodePoint;
    }
    if (index + length > text.size()) {
        ++index;
        return kBadCodePoint;
    }
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char continuation = byte(index + k);
        if ((continuation & 0xC0u) != 0x80u) {
            ++index;
            return kBadCodePoint;
        }
        c = (c << 6) | (continuation & 0x3Fu);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++index;
        return kBadCodePoint;
    }
    index += length;
    return c;
}

char32_t previousCodePoint(std::string_view text, std::size_t& index)
{
    // Step back over at most three continuation bytes to the lead byte, then decode forwards.
    std::size_t start = index - 1;
    std::size_t steps = 0;
    while (start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u) {
        --start;
        ++steps;
    }
    std::size_t probe = start;
    char32_t c = nextCodePoint(text, probe);
    if (c == kBadCodePoint || probe != index) {
        --index;
        return kBadCodePoint;
    }
    index = start;
    return c;
}

std::string upperFirst(std::string_view text)
{
    std::size_t firstEnd = offsetAfter(text, 1);
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(firstEnd)));
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    out.append(text.substr(firstEnd));
    return out;
}

std::string trim(std::string_view text)
{
    return trimWith(text, isWhite);
}

std::string trimSpaces(std::string_view text)
{
    return trimWith(text, [](UChar32 c) { return isWhite(c) && !isLineBreak(c); });
}

std::size_t count(std::string_view text)
{
    if (isPlainAscii(text))
        return text.size();
    Graphemes graphemes(text);
    if (!graphemes.valid())
        return text.size();
    auto& it = graphemes.iterator();
    std::size_t n = 0;
    it.first();
    while (it.next() != icu::BreakIterator::DONE)
        ++n;
    return n;
}

std::string prefix(std::string_view text, std::size_t characters)
{
    return std::string(text.substr(0, offsetAfter(text, characters)));
}

std::string suffix(std::string_view text, std::size_t characters)
{
    return std::string(text.substr(offsetOfLast(text, characters)));
}

std::string dropPrefix(std::string_view text, std::size_t characters)
{
    return std::string(text.substr(offsetAfter(text, characters)));
}

std::string lower(std::string_view text)
{
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::vector<std::string> wordRuns(std::string_view text)
{
    std::string lowered = lower(text);
    std::vector<std::string> runs;
    forEachRun(lowered, [&](std::string_view run, std::size_t) { runs.emplace_back(run); });
    return runs;
}

WordSet wordSet(std::string_view text)
{
    std::string lowered = lower(text);
    WordSet words;
    forEachRun(lowered, [&](std::string_view run, std::size_t characters) {
        if (characters >= 3)
            words.emplace_back(run);
    });
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

std::string normalised(std::string_view text)
{
    std::string lowered = lower(text);
    std::string out;
    forEachRun(lowered, [&](std::string_view run, std::size_t) {
        if (!out.empty())
            out += ' ';
        out += run;
    });
    return out;
}

std::size_t sharedCount(const WordSet& a, const WordSet& b)
{
    std::size_t shared = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    return shared;
}

} // namespace veln::ContextText

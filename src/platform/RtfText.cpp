#include "platform/RtfText.h"

#include "base/Text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

namespace veln::RtfText {

namespace {

// Destinations whose text is not part of the document's body.
constexpr std::array<std::string_view, 22> kSkipped{
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "footer",
    "footerl", "footerr", "object", "themedata", "datastore", "latentstyles", "listtable",
    "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "fldinst", "bkmkstart"};

struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

struct Group {
    bool skip = false;
    int unicodeSkip = 1;
};

class Parser {
public:
    explicit Parser(std::string_view in) : m_in(in) { setCodePage(1252); }

    std::optional<std::string> run()
    {
        std::vector<Group> stack;
        Group current;
        int pendingSkip = 0; // fallback characters still to drop after a \u
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                flushBytes(current);
                stack.push_back(current);
                ++m_pos;
                // "{\*\dest ...}" marks a destination a reader may ignore.
                if (m_in.substr(m_pos, 2) == "\\*")
                    current.skip = true;
                continue;
            }
            if (c == '}') {
                flushBytes(current);
                if (stack.empty())
                    return std::nullopt;
                current = stack.back();
                stack.pop_back();
                ++m_pos;
                if (stack.empty())
                    return finish();
                continue;
            }
            if (c == '\\') {
                ++m_pos;
                controlWord(current, pendingSkip);
                continue;
            }
            ++m_pos;
            if (c == '\r' || c == '\n')
                continue;
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            if (!current.skip)
                m_bytes.push_back(c);
        }
        return std::nullopt;
    }

private:
    std::optional<std::string> finish()
    {
        return text::repairUtf8(m_out);
    }

    void setCodePage(int page)
    {
        UErrorCode status = U_ZERO_ERROR;
        const std::string name = "windows-" + std::to_string(page);
        std::unique_ptr<UConverter, ConverterDeleter> c(ucnv_open(name.c_str(), &status));
        if (U_SUCCESS(status))
            m_converter = std::move(c);
    }

    // Bytes from the document's code page (plain characters and \'hh escapes) become text here.
    void flushBytes(const Group& group)
    {
        if (m_bytes.empty())
            return;
        if (!group.skip) {
            UErrorCode status = U_ZERO_ERROR;
            std::u16string units(m_bytes.size() * 2 + 2, u'\0');
            int32_t n = -1;
            if (m_converter)
                n = ucnv_toUChars(m_converter.get(), reinterpret_cast<UChar*>(units.data()),
                                  static_cast<int32_t>(units.size()), m_bytes.data(),
                                  static_cast<int32_t>(m_bytes.size()), &status);
            if (m_converter && U_SUCCESS(status) && n >= 0) {
                for (int32_t i = 0; i < n; ++i)
                    appendUnit(units[static_cast<std::size_t>(i)]);
            } else {
                for (unsigned char b : m_bytes)
                    text::appendCodePoint(m_out, b);
            }
        }
        m_bytes.clear();
    }

    void appendUnit(char16_t unit)
    {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_highSurrogate = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF && m_highSurrogate) {
            text::appendCodePoint(m_out, 0x10000 + ((char32_t(m_highSurrogate) - 0xD800) << 10) + (unit - 0xDC00));
            m_highSurrogate = 0;
            return;
        }
        m_highSurrogate = 0;
        text::appendCodePoint(m_out, unit);
    }

    void emit(const Group& group, std::string_view s)
    {
        flushBytes(group);
        if (!group.skip)
            m_out += s;
    }

    void controlWord(Group& group, int& pendingSkip)
    {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                if (pendingSkip > 0)
                    --pendingSkip;
                else if (!group.skip)
                    m_bytes.push_back(c);
                return;
            case '\'': {
                if (m_pos + 2 <= m_in.size()) {
                    const std::string hex(m_in.substr(m_pos, 2));
                    m_pos += 2;
                    char* end = nullptr;
                    const long value = std::strtol(hex.c_str(), &end, 16);
                    if (end == hex.c_str() + 2) {
                        if (pendingSkip > 0)
                            --pendingSkip;
                        else if (!group.skip)
                            m_bytes.push_back(static_cast<char>(value));
                    }
                }
                return;
            }
            case '~':
                emit(group, "\u00A0");
                return;
            case '_':
                emit(group, "\u2011");
                return;
            case '*':
                group.skip = true;
                return;
            case '\n':
            case '\r':
                emit(group, "\n");
                return;
            default:
                return; // \- (optional hyphen) and other symbols show nothing
            }
        }
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
            ++m_pos;
        const std::string_view word = m_in.substr(start, m_pos - start);
        std::optional<long> parameter;
        if (m_pos < m_in.size() && (m_in[m_pos] == '-' || std::isdigit(static_cast<unsigned char>(m_in[m_pos])))) {
            const std::size_t numberStart = m_pos;
            ++m_pos;
            while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[m_pos])) && m_pos - numberStart < 10)
                ++m_pos;
            parameter = std::strtol(std::string(m_in.substr(numberStart, m_pos - numberStart)).c_str(), nullptr, 10);
        }
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos; // the delimiting space belongs to the control word

        if (std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end()) {
            group.skip = true;
            return;
        }
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row")
            emit(group, "\n");
        else if (word == "tab" || word == "cell")
            emit(group, "\t");
        else if (word == "emdash")
            emit(group, "\u2014");
        else if (word == "endash")
            emit(group, "\u2013");
        else if (word == "bullet")
            emit(group, "\u2022");
        else if (word == "lquote")
            emit(group, "\u2018");
        else if (word == "rquote")
            emit(group, "\u2019");
        else if (word == "ldblquote")
            emit(group, "\u201C");
        else if (word == "rdblquote")
            emit(group, "\u201D");
        else if (word == "ansicpg" && parameter)
            setCodePage(static_cast<int>(*parameter));
        else if (word == "uc" && parameter)
            group.unicodeSkip = static_cast<int>(std::max(0L, *parameter));
        else if (word == "u" && parameter) {
            flushBytes(group);
            long value = *parameter;
            if (value < 0)
                value += 65536;
            if (!group.skip)
                appendUnit(static_cast<char16_t>(value));
            pendingSkip = group.unicodeSkip;
        }
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::string m_out;
    std::string m_bytes;
    char16_t m_highSurrogate = 0;
    std::unique_ptr<UConverter, ConverterDeleter> m_converter;
};

} // namespace

bool looksLikeRtf(std::string_view bytes)
{
    return bytes.substr(0, 5) == "{\\rtf";
}

std::optional<std::string> plainText(std::string_view bytes)
{
    if (!looksLikeRtf(bytes))
        return std::nullopt;
    return Parser(bytes).run();
}

} // namespace veln::RtfText

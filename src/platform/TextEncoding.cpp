#include "platform/TextEncoding.h"

#include "base/Text.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>

namespace veln::TextEncoding {

namespace {

// Below this ICU's guesses on short or mixed text are often wrong; Latin-1 is the better fallback.
constexpr int32_t kMinConfidence = 50;

struct DetectorDeleter {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};
struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

bool hasUTF8Mark(std::string_view bytes)
{
    return bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
}

} // namespace

std::optional<std::string> decodeUTF8(std::string_view bytes)
{
    if (hasUTF8Mark(bytes))
        bytes.remove_prefix(3);
    if (!text::isValidUtf8(bytes))
        return std::nullopt;
    return std::string(bytes);
}

std::optional<std::string> decodeDetected(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorDeleter> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return std::nullopt;
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match)
        return std::nullopt;
    if (ucsdet_getConfidence(match, &status) < kMinConfidence || U_FAILURE(status))
        return std::nullopt;
    const char* name = ucsdet_getName(match, &status);
    if (U_FAILURE(status) || !name)
        return std::nullopt;

    std::unique_ptr<UConverter, ConverterDeleter> from(ucnv_open(name, &status));
    if (U_FAILURE(status))
        return std::nullopt;
    // Bytes that do not belong to the encoding make the detection wrong, not the text lossy.
    ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string utf16(bytes.size() * 2 + 2, u'\0');
    const int32_t length = ucnv_toUChars(from.get(), reinterpret_cast<UChar*>(utf16.data()),
                                         static_cast<int32_t>(utf16.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) || length < 0)
        return std::nullopt;
    utf16.resize(static_cast<std::size_t>(length));
    if (!utf16.empty() && utf16.front() == u'\uFEFF')
        utf16.erase(0, 1);

    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        text::appendCodePoint(out, cp);
    }
    return out;
}

std::string decodeLatin1(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char c : bytes)
        text::appendCodePoint(out, c);
    return out;
}

} // namespace veln::TextEncoding

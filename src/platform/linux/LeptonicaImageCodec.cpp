#include "platform/linux/LeptonicaImageCodec.h"

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace veln::linux_platform {

namespace {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

const l_uint8* bytes(std::string_view data)
{
    return reinterpret_cast<const l_uint8*>(data.data());
}

bool isKnownFormat(l_int32 format)
{
    switch (format) {
    case IFF_PNG:
    case IFF_JFIF_JPEG:
    case IFF_TIFF:
    case IFF_TIFF_PACKBITS:
    case IFF_TIFF_RLE:
    case IFF_TIFF_G3:
    case IFF_TIFF_G4:
    case IFF_TIFF_LZW:
    case IFF_TIFF_ZIP:
    case IFF_TIFF_JPEG:
        return true;
    default:
        return false;
    }
}

} // namespace

LeptonicaImageCodec::LeptonicaImageCodec()
{
    // Damaged data is an expected input (anything can be on the pasteboard); the library's own
    // complaints on standard error would only be noise.
    static std::once_flag quiet;
    std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

std::optional<BitmapImage> LeptonicaImageCodec::decode(std::string_view data, std::size_t maxPixels) const
{
    if (data.size() < 8)
        return std::nullopt;
    l_int32 format = 0;
    l_int32 w = 0;
    l_int32 h = 0;
    l_int32 bps = 0;
    l_int32 spp = 0;
    l_int32 colormap = 0;
    // The header alone, so an image past the cap is refused before its pixels exist.
    if (pixReadHeaderMem(bytes(data), data.size(), &format, &w, &h, &bps, &spp, &colormap) != 0)
        return std::nullopt;
    if (!isKnownFormat(format) || w <= 0 || h <= 0)
        return std::nullopt;
    if (static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > maxPixels)
        return std::nullopt;
    PixPtr pix(pixReadMem(bytes(data), data.size()));
    if (!pix || pixGetWidth(pix.get()) != w || pixGetHeight(pix.get()) != h)
        return std::nullopt;
    PixPtr rgb(pixConvertTo32(pix.get()));
    if (!rgb)
        return std::nullopt;
    const bool hasAlpha = pixGetSpp(pix.get()) == 4;
    BitmapImage image(w, h);
    const l_int32 wpl = pixGetWpl(rgb.get());
    const l_uint32* base = pixGetData(rgb.get());
    for (l_int32 y = 0; y < h; ++y) {
        const l_uint32* row = base + static_cast<std::ptrdiff_t>(y) * wpl;
        std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
        for (l_int32 x = 0; x < w; ++x) {
            const l_uint32 p = row[x];
            out[0] = static_cast<std::uint8_t>(p >> L_RED_SHIFT);
            out[1] = static_cast<std::uint8_t>(p >> L_GREEN_SHIFT);
            out[2] = static_cast<std::uint8_t>(p >> L_BLUE_SHIFT);
            out[3] = hasAlpha ? static_cast<std::uint8_t>(p >> L_ALPHA_SHIFT) : 0xFF;
            out += 4;
        }
    }
    return image;
}

std::optional<std::string> LeptonicaImageCodec::encodePNG(const BitmapImage& image) const
{
    if (image.isEmpty())
        return std::nullopt;
    PixPtr pix(pixCreate(image.width, image.height, 32));
    if (!pix)
        return std::nullopt;
    pixSetSpp(pix.get(), 4);
    const l_int32 wpl = pixGetWpl(pix.get());
    l_uint32* base = pixGetData(pix.get());
    for (int y = 0; y < image.height; ++y) {
        l_uint32* row = base + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            row[x] = (l_uint32(p[0]) << L_RED_SHIFT) | (l_uint32(p[1]) << L_GREEN_SHIFT)
                | (l_uint32(p[2]) << L_BLUE_SHIFT) | (l_uint32(p[3]) << L_ALPHA_SHIFT);
        }
    }
    l_uint8* encoded = nullptr;
    size_t size = 0;
    if (pixWriteMem(&encoded, &size, pix.get(), IFF_PNG) != 0 || !encoded)
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(encoded), size);
    lept_free(encoded);
    return out;
}

} // namespace veln::linux_platform

#include "platform/linux/TesseractTextRecognizer.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>

namespace veln::linux_platform {

namespace {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Screen text is drawn for 72-dpi eyes: capital letters of 8 to 12 pixels, below what the
// recogniser reads well (it misses nearly every word of 13-point text captured at 60 %). Images
// up to this size are read at twice their size, which brings such text into its range.
constexpr int kUpscaleBelowLongerSide = 2048;
constexpr int kScreenDpi = 72;

PixPtr toPix(const BitmapImage& image)
{
    PixPtr pix(pixCreate(image.width, image.height, 32));
    if (!pix)
        return nullptr;
    const l_int32 wpl = pixGetWpl(pix.get());
    l_uint32* base = pixGetData(pix.get());
    for (int y = 0; y < image.height; ++y) {
        l_uint32* row = base + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            // Transparent pixels are read as if on white, as a viewer would show them.
            const unsigned a = p[3];
            auto over = [a](unsigned c) { return (c * a + 255 * (255 - a)) / 255; };
            row[x] = (l_uint32(over(p[0])) << L_RED_SHIFT) | (l_uint32(over(p[1])) << L_GREEN_SHIFT)
                | (l_uint32(over(p[2])) << L_BLUE_SHIFT);
        }
    }
    return pix;
}

// Runs `work` so that the recogniser's own parallel loops stay on this one thread. Its Debian
// build spreads each line over several OpenMP threads, which makes it three to four times slower
// in total and fights the language model's threads for the cores; the process's OpenMP settings
// are shared with the language model, so they cannot be changed for it alone. A region of two
// threads in which only the first works makes the recogniser's loops nested ones, which OpenMP
// runs on a single thread (one active level is its default).
template <typename Work>
void onOneThread(Work&& work)
{
    if (omp_get_max_active_levels() > 1) {
        work();
        return;
    }
#pragma omp parallel num_threads(2)
    {
        if (omp_get_thread_num() == 0)
            work();
    }
}

} // namespace

std::filesystem::path TesseractTextRecognizer::defaultDataFolder()
{
    for (const char* folder : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata"}) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::path(folder) / "eng.traineddata", ec))
            return folder;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

TesseractTextRecognizer::TesseractTextRecognizer(std::filesystem::path dataFolder, std::string language)
    : m_dataFolder(std::move(dataFolder))
    , m_language(std::move(language))
{
}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    if (m_api)
        m_api->End();
}

bool TesseractTextRecognizer::ensureEngine()
{
    if (m_api)
        return true;
    if (m_failed)
        return false;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // The accurate (neural) engine; its dictionary plays the part of language correction.
    if (api->Init(m_dataFolder.c_str(), m_language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        m_failed = true;
        return false;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Its progress notes would otherwise go to standard error.
    api->SetVariable("debug_file", "/dev/null");
    m_api = std::move(api);
    return true;
}

std::optional<std::vector<TextObservation>> TesseractTextRecognizer::recognize(const BitmapImage& image)
{
    if (image.isEmpty() || image.rgba.size() != image.pixelCount() * 4)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (!ensureEngine())
        return std::nullopt;

    PixPtr pix = toPix(image);
    if (!pix)
        return std::nullopt;
    int factor = 1;
    if (std::max(image.width, image.height) < kUpscaleBelowLongerSide) {
        PixPtr larger(pixScale(pix.get(), 2.0f, 2.0f));
        if (larger) {
            pix = std::move(larger);
            factor = 2;
        }
    }
    const double width = pixGetWidth(pix.get());
    const double height = pixGetHeight(pix.get());

    std::optional<std::vector<TextObservation>> result;
    onOneThread([&] {
        m_api->SetImage(pix.get());
        m_api->SetSourceResolution(kScreenDpi * factor);
        if (m_api->Recognize(nullptr) != 0)
            return;
        std::vector<TextObservation> lines;
        std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
        const auto level = tesseract::RIL_TEXTLINE;
        if (it && !it->Empty(level)) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(level));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!text || !it->BoundingBox(level, &left, &top, &right, &bottom))
                    continue;
                std::string line(text.get());
                while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
                    line.pop_back();
                if (line.empty())
                    continue;
                TextObservation o;
                o.candidates.push_back(std::move(line));
                // Pixels from the top left to the normalised, bottom-left frame of the observations.
                o.boundingBox = Rect(left / width, 1.0 - bottom / height, (right - left) / width, (bottom - top) / height);
                lines.push_back(std::move(o));
            } while (it->Next(level));
        }
        result = std::move(lines);
    });
    m_api->Clear();
    return result;
}

} // namespace veln::linux_platform

// Text recognition on Tesseract with the English model from tesseract-ocr-eng: one text line per
// observation, its reading and its box. The engine loads on the first recognition (a few hundred
// milliseconds) and is reused. Calls from several threads take turns.
#pragma once

#include "platform/TextRecognizer.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace tesseract {
class TessBaseAPI;
}

namespace veln::linux_platform {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    // Where Debian installs the trained models.
    static std::filesystem::path defaultDataFolder();

    explicit TesseractTextRecognizer(std::filesystem::path dataFolder = defaultDataFolder(), std::string language = "eng");
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer&) = delete;
    TesseractTextRecognizer& operator=(const TesseractTextRecognizer&) = delete;

    std::optional<std::vector<TextObservation>> recognize(const BitmapImage& image) override;

private:
    bool ensureEngine();

    std::filesystem::path m_dataFolder;
    std::string m_language;
    std::mutex m_mutex;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    bool m_failed = false;
};

} // namespace veln::linux_platform

// The bundle of platform facilities the system runs on. main() installs the Linux bundle once at
// start; tests install a simulated one (Platform::makeSimulated()) per test. Main thread.
// Each facility is an interface in this folder with implementations in sim/ and linux/.
#pragma once

#include "platform/Accessibility.h"
#include "platform/AppBundle.h"
#include "platform/Application.h"
#include "platform/DefaultsStore.h"
#include "platform/SpellChecker.h"
#include "platform/EventSystem.h"
#include "platform/FontMetrics.h"
#include "platform/HttpClient.h"
#include "platform/ImageCodec.h"
#include "platform/AttributedTextImporter.h"
#include "platform/LoginItems.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/PdfText.h"
#include "platform/ProcessRunner.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"
#include "platform/StatusBar.h"
#include "platform/SystemInfo.h"
#include "platform/SystemLog.h"
#include "platform/TextRecognizer.h"
#include "platform/UpdateFramework.h"
#include "platform/WindowSystem.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <memory>

namespace veln {

namespace sim {
class Desktop;
}

struct Platform {
    std::shared_ptr<DefaultsStore> defaults;
    std::shared_ptr<SystemLog> systemLog;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<EventSystem> events;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Screens> screens;
    std::shared_ptr<FontMetrics> fonts;
    // The simulated desktop behind the facilities above; none on a real desktop.
    std::shared_ptr<sim::Desktop> simDesktop;
    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<Application> application;
    std::shared_ptr<StatusBar> statusBar;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<UpdateFramework> updates;
    std::shared_ptr<AppBundle> bundle;
    std::shared_ptr<SystemInfo> systemInfo;
    // Null when no dictionary is installed; callers then have no completions or spelling checks.
    std::shared_ptr<SpellChecker> spellChecker;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<ProcessRunner> processes;
    std::shared_ptr<LoginItems> loginItems;
    std::shared_ptr<ScreenCapture> screenCapture;
    // Simulated: a scripted recogniser; Linux: Tesseract.
    std::shared_ptr<TextRecognizer> textRecognizer;
    std::shared_ptr<ImageCodec> images;
    std::shared_ptr<PdfText> pdfText;
    std::shared_ptr<AttributedTextImporter> attributedText;

    // The installed bundle; aborts when none is installed.
    static Platform& current();
    static void install(std::shared_ptr<Platform> platform);
    static std::shared_ptr<Platform> installed();

    // Every facility simulated in memory (the base tests and the demo front end start here).
    static std::shared_ptr<Platform> makeSimulated();
    // The real Linux facilities, with the user defaults in Paths::defaultsFile().
    static std::shared_ptr<Platform> makeLinux();
    // The same with the user defaults in `defaultsFile`.
    static std::shared_ptr<Platform> makeLinux(const std::filesystem::path& defaultsFile);
};

// Installs a platform for the lifetime of a scope and restores the previous one afterwards.
class ScopedPlatform {
public:
    explicit ScopedPlatform(std::shared_ptr<Platform> platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    std::shared_ptr<Platform> m_previous;
};

} // namespace veln

// The bundle of platform facilities the system runs on. main() builds one (the simulated desktop
// or the real one) and installs it once at start; tests install a simulated one per test
// (sim::SimPlatform::make()). Each facility is an interface in this folder; include the header of
// the facility you use. Implementations live in sim/ and linux/, each with its own factory.
// Installing and reading the installed bundle are safe from any thread; the facilities say for
// themselves which thread they live on.
#pragma once

#include <memory>
#include <string_view>

namespace veln {

class Accessibility;
class AppBundle;
class Application;
class AttributedTextImporter;
class DefaultsStore;
class EventSystem;
class FontMetrics;
class HttpClient;
class ImageCodec;
class LoginItems;
class NotificationCenter;
class Pasteboard;
class PdfText;
class ProcessRunner;
class RecentDocuments;
class ScreenCapture;
class Screens;
class SpellChecker;
class StatusBar;
class SystemInfo;
class SystemLog;
class TextRecognizer;
class UpdateFramework;
class WindowSystem;
class Workspace;

struct Platform {
    virtual ~Platform() = default;

    std::shared_ptr<DefaultsStore> defaults;
    std::shared_ptr<SystemLog> systemLog;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<EventSystem> events;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Screens> screens;
    std::shared_ptr<FontMetrics> fonts;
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
    // Text recognition (OCR); one recognition at a time is the caller's rule.
    std::shared_ptr<TextRecognizer> textRecognizer;
    // Image files and documents: read by real libraries wherever they are set.
    std::shared_ptr<ImageCodec> images;
    std::shared_ptr<PdfText> pdfText;
    std::shared_ptr<AttributedTextImporter> attributedText;
    // The desktop's recently used files; null where the desktop keeps no such list.
    std::shared_ptr<RecentDocuments> recentDocuments;

    // The installed bundle; aborts when none is installed. The reference stays valid until the
    // next install(), so worker threads take installed() instead.
    static Platform& current();
    // Also points the diagnostic log's system-log mirror at this bundle's system log.
    static void install(std::shared_ptr<Platform> platform);
    static std::shared_ptr<Platform> installed();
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

#include "support/DebianBrowsers.h"

#include "support/FirefoxProfile.h"

namespace veln::test {

namespace {

std::vector<std::string> firefoxCommand(const std::string& profile, const std::string& url)
{
    // Nothing on first run asks for attention or reaches the network; the accessibility tree is on.
    writeFirefoxProfile(profile, {"\"accessibility.force_disabled\", -1"});
    return {"firefox-esr", "--no-remote", "--new-instance", "--profile", profile, url};
}

std::vector<std::string> chromiumCommand(const std::string& profile, const std::string& url)
{
    return {"chromium", "--user-data-dir=" + profile, "--force-renderer-accessibility", "--no-sandbox",
            "--disable-gpu", "--disable-quic", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-features=Translate", "--password-store=basic", url};
}

} // namespace

std::vector<DebianBrowser> debianBrowsers()
{
    return {DebianBrowser{"Firefox ESR", "firefox-esr", "FirefoxEsr", firefoxCommand,
                          {"GNOME_ACCESSIBILITY=1", "MOZ_CRASHREPORTER_DISABLE=1"}},
            DebianBrowser{"Chromium", "chromium", "Chromium", chromiumCommand, {}}};
}

} // namespace veln::test

#include "support/FirefoxProfile.h"

#include <filesystem>
#include <fstream>

namespace veln::test {

void writeFirefoxProfile(const std::string& profile, const std::vector<std::string>& more)
{
    const char* const prefs[] = {
        "\"browser.shell.checkDefaultBrowser\", false", "\"browser.aboutwelcome.enabled\", false",
        "\"browser.startup.homepage_override.mstone\", \"ignore\"", "\"browser.newtabpage.enabled\", false",
        "\"datareporting.policy.dataSubmissionEnabled\", false", "\"datareporting.healthreport.uploadEnabled\", false",
        "\"toolkit.telemetry.reportingpolicy.firstRun\", false", "\"app.normandy.enabled\", false",
        "\"app.update.auto\", false", "\"extensions.update.enabled\", false",
        "\"browser.safebrowsing.malware.enabled\", false", "\"browser.safebrowsing.phishing.enabled\", false",
        "\"network.captive-portal-service.enabled\", false", "\"network.connectivity-service.enabled\", false",
        "\"signon.rememberSignons\", false", "\"browser.sessionstore.resume_from_crash\", false",
        "\"network.proxy.type\", 1", "\"network.proxy.http\", \"127.0.0.1\"", "\"network.proxy.http_port\", 9",
        "\"network.proxy.ssl\", \"127.0.0.1\"", "\"network.proxy.ssl_port\", 9"};
    std::filesystem::create_directories(profile);
    std::ofstream userPrefs(profile + "/user.js");
    for (const char* pref : prefs)
        userPrefs << "user_pref(" << pref << ");\n";
    for (const std::string& pref : more)
        userPrefs << "user_pref(" << pref << ");\n";
}

} // namespace veln::test

#include "support/FirefoxNotesPage.h"

#include <filesystem>
#include <fstream>

namespace veln::test {

std::vector<std::string> firefoxNotesPage(const std::string& home)
{
    std::filesystem::create_directories(home + "/profile");
    std::ofstream(home + "/page.html")
        << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Notes</title></head><body>"
           "<textarea id=\"notes\" rows=\"6\" cols=\"60\" autocomplete=\"off\" autofocus></textarea><br>"
           "<input id=\"secret\" type=\"password\" autocomplete=\"off\"></body></html>\n";
    const char* const prefs[] = {
        "\"browser.shell.checkDefaultBrowser\", false", "\"browser.aboutwelcome.enabled\", false",
        "\"browser.startup.homepage_override.mstone\", \"ignore\"",
        "\"datareporting.policy.dataSubmissionEnabled\", false",
        "\"toolkit.telemetry.reportingpolicy.firstRun\", false", "\"app.normandy.enabled\", false",
        "\"browser.safebrowsing.malware.enabled\", false", "\"browser.safebrowsing.phishing.enabled\", false",
        "\"network.captive-portal-service.enabled\", false", "\"network.connectivity-service.enabled\", false",
        "\"extensions.update.enabled\", false", "\"signon.rememberSignons\", false",
        "\"browser.sessionstore.resume_from_crash\", false", "\"network.proxy.type\", 1",
        "\"network.proxy.http\", \"127.0.0.1\"", "\"network.proxy.http_port\", 9",
        "\"network.proxy.ssl\", \"127.0.0.1\"", "\"network.proxy.ssl_port\", 9"};
    std::ofstream userPrefs(home + "/profile/user.js");
    for (const char* pref : prefs)
        userPrefs << "user_pref(" << pref << ");\n";
    return {"firefox-esr", "--no-remote", "--profile", home + "/profile", "file://" + home + "/page.html"};
}

} // namespace veln::test

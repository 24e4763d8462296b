#include "support/FirefoxNotesPage.h"

#include "support/FirefoxProfile.h"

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
    writeFirefoxProfile(home + "/profile");
    return {"firefox-esr", "--no-remote", "--profile", home + "/profile", "file://" + home + "/page.html"};
}

} // namespace veln::test

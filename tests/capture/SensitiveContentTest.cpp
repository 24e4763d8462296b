#include "capture/SensitiveContent.h"

#include <gtest/gtest.h>

#include <string>

namespace veln {
namespace {

// Each row is written in a different letter case from the list entry so that both sides of the
// case-insensitive comparison are exercised. app/text/url: the expected answer of each test.
struct Row {
    const char* name;
    std::string input;
    bool app;
    bool text;
    bool url;
};

TEST(SensitiveContentTest, EveryListEntryIsCaughtByExactlyTheTestsThatUseItsList)
{
    const Row rows[] = {
        // Finance names: text and address tests; the bank names among them are app fragments too.
        {"finance chase domain", "https://www.CHASE.com/", true, true, true},
        {"finance wellsfargo", "WellsFargo", true, true, true},
        {"finance bankofamerica (contains bank)", "BankOfAmerica", true, true, true},
        {"finance hsbc", "Hsbc", true, true, true},
        {"finance barclays", "BARCLAYS", true, true, true},
        {"finance lloyds", "Lloyds", true, true, true},
        {"finance natwest", "NatWest", true, true, true},
        {"finance santander", "Santander", true, true, true},
        {"finance monzo", "Monzo", true, true, true},
        {"finance revolut", "Revolut", true, true, true},
        {"finance starling", "Starling", true, true, true},
        {"finance nationwide", "Nationwide", false, true, true},
        {"finance first direct", "First Direct", false, true, true},
        {"finance firstdirect", "FirstDirect", false, true, true},
        {"finance further uk bank", "Halifax", false, true, true},
        {"finance paypal domain", "PayPal.com", false, true, true},
        {"finance wise domain", "Wise.com", false, true, true},
        {"finance coinbase", "Coinbase", false, true, true},
        {"finance binance", "Binance", false, true, true},
        {"finance trading212", "Trading212", false, true, true},
        {"finance klarna", "Klarna", false, true, true},
        // Financial markers: text only.
        {"marker sort code", "your sOrT cOdE is", false, true, false},
        {"marker account number", "Account Number", false, true, false},
        {"marker routing number", "Routing Number", false, true, false},
        {"marker iban", "IBAN: DE00", false, true, false},
        {"marker cvv", "CVV", false, true, false},
        {"marker card number", "Card Number", false, true, false},
        // Credential markers: text and address; the password managers are app fragments too.
        {"credential 1password", "1Password", true, true, true},
        {"credential agilebits", "com.AgileBits.onepassword7", true, true, true},
        {"credential bitwarden", "Bitwarden", true, true, true},
        {"credential vaultwarden", "Vaultwarden", false, true, true},
        {"credential keepass", "KeePassXC", true, true, true},
        {"credential keychain", "Keychain Access", true, true, true},
        {"credential lastpass", "LastPass", true, true, true},
        {"credential dashlane", "Dashlane", true, true, true},
        {"credential promptbiometric", "PromptBiometric", false, true, true},
        {"credential log in to", "Log In To continue", false, true, true},
        {"credential sign in to", "Sign In To your workspace", false, true, true},
        // Address patterns: address only ("/banking" also holds the app fragment "bank").
        {"address /banking", "example.com/Banking", true, false, true},
        {"address /account", "example.com/Account/settings", false, false, true},
        {"address myaccount", "MyAccount.example.com", false, false, true},
        {"address /login", "https://example.com/LOGIN?next=/", false, false, true},
        {"address /signin", "example.com/SignIn", false, false, true},
        {"address /checkout", "shop.example/Checkout", false, false, true},
        {"address /payment", "shop.example/Payment", false, false, true},
        {"address /lock", "example.com/Lock", false, false, true},
        {"address nhs domain", "www.NHS.uk/conditions", false, false, true},
        {"address /health", "example.com/Health/records", false, false, true},
        {"address patient in a file path", "/Users/me/Patient notes.txt", false, false, true},
        // App fragments that appear in no other list.
        {"app bank", "com.mybank.mobile", true, false, false},
        {"app chase alone", "com.chase.sig", true, false, false},
        {"app wallet in capitals", "COM.APPLE.WALLET", true, false, false},
        {"app system passwords", "com.apple.Passwords", true, false, false},
        {"app system passwords lower case", "com.apple.passwords", true, false, false},
        // Near misses.
        {"empty input", "", false, false, false},
        {"sign into has no space before to", "please sign into the portal", false, false, false},
        {"log into has no space before to", "log into the portal", false, false, false},
        {"passwords without the apple prefix", "Passwords", false, false, false},
        {"account without a slash", "account settings", false, false, false},
        {"ordinary mail app", "com.apple.mail", false, false, false},
        {"ordinary address", "https://news.example.org/story", false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(SensitiveContent::isSensitiveApp(r.input), r.app);
        EXPECT_EQ(SensitiveContent::isSensitiveText(r.input), r.text);
        EXPECT_EQ(SensitiveContent::isSensitiveURL(r.input), r.url);
    }
}

} // namespace
} // namespace veln

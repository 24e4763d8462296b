#include "capture/SensitiveContent.h"

#include "base/Text.h"

#include <array>
#include <string>
#include <vector>

namespace veln::SensitiveContent {

namespace {

std::string lower(std::string_view in)
{
    return text::lowercased(in);
}

struct Lists {
    std::vector<std::string> financeNames;
    std::vector<std::string> financialMarkers;
    std::vector<std::string> credentialMarkers;
    std::vector<std::string> appFragments;
    std::vector<std::string> addressPatterns;
};

std::vector<std::string> lowered(std::initializer_list<std::string_view> entries)
{
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (auto entry : entries)
        out.push_back(lower(entry));
    return out;
}

// Built once, already lower-cased, so each test only lowers its input.
const Lists& lists()
{
    static const Lists built{
        lowered({"chase.com", "wellsfargo", "bankofamerica", "hsbc", "barclays", "lloyds", "natwest",
                 "santander", "monzo", "revolut", "starling", "nationwide", "first direct",
                 "firstdirect", "halifax", "paypal.com", "wise.com", "coinbase", "binance",
                 "trading212", "klarna"}),
        lowered({"sort code", "account number", "routing number", "iban", "cvv", "card number"}),
        lowered({"1password", "agilebits", "bitwarden", "vaultwarden", "keepass", "keychain",
                 "lastpass", "dashlane", "promptbiometric", "log in to", "sign in to"}),
        lowered({"1password", "agilebits", "bitwarden", "keepass", "keychain", "lastpass", "dashlane",
                 "bank", "chase", "wellsfargo", "hsbc", "barclays", "lloyds", "natwest", "santander",
                 "monzo", "revolut", "starling", "com.apple.wallet", "com.apple.Passwords",
                 // Password managers of Linux desktops, as their program (or window instance) is named.
                 "seahorse", "kwalletmanager", "passwordsafe", "secrets",
                 "enpass", "keeweb", "buttercup", "qtpass", "gopass", "nordpass", "proton-pass", "protonpass",
                 "pwsafe", "passbolt", "psono", "authpass", "keeperpasswordmanager"}),
        lowered({"/banking", "/account", "myaccount", "/login", "/signin", "/checkout", "/payment",
                 "/lock", "nhs.uk", "/health", "patient"}),
    };
    return built;
}

bool containsAny(const std::string& haystack, const std::vector<std::string>& needles)
{
    for (const auto& needle : needles) {
        if (haystack.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

bool isSensitiveApp(std::string_view bundleID)
{
    if (bundleID.empty())
        return false;
    const std::string id = lower(bundleID);
    return containsAny(id, lists().appFragments);
}

bool isSensitiveText(std::string_view text)
{
    if (text.empty())
        return false;
    const std::string t = lower(text);
    const Lists& l = lists();
    return containsAny(t, l.financeNames) || containsAny(t, l.financialMarkers)
           || containsAny(t, l.credentialMarkers);
}

bool isSensitiveURL(std::string_view url)
{
    if (url.empty())
        return false;
    const std::string u = lower(url);
    const Lists& l = lists();
    return containsAny(u, l.financeNames) || containsAny(u, l.credentialMarkers)
           || containsAny(u, l.addressPatterns);
}

} // namespace veln::SensitiveContent

// Addresses and sensitive-text checks on any bytes. Properties: the web service accepts only a
// base that the HTTP policy would also let through, and only that base's own origin counts as the
// service; the sensitive-content checks are substring tests, so what they flag stays flagged
// inside any longer text.
#include "FuzzTarget.h"

#include "app/ServiceAddress.h"
#include "capture/SensitiveContent.h"
#include "platform/HttpUrlPolicy.h"

namespace veln::fuzz {

std::vector<std::string> seeds()
{
    return {
        "https://service.example",
        "http://127.0.0.1:8080/",
        "http://[::1]:5000",
        "https://user:pw@example.org/login?next=/account",
        "HTTPS://Example.ORG:8443",
        "http://127.0.0.1.example.org",
        "https://my.bank.example/checkout/payment",
        "Your IBAN is DE89 3704 0044 0532 0130 00, password: hunter2",
        "file:///Users/ann/Documents/tax-return.pdf",
    };
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    const std::string_view input = fuzz::asText(data, size);
    const auto verdict = HttpUrlPolicy::check(input);
    if (ServiceAddress::isAcceptableBase(input)) {
        VELN_FUZZ_CHECK(verdict == HttpUrlPolicy::Verdict::allowed);
        const auto origin = ServiceAddress::originOf(input);
        VELN_FUZZ_CHECK(origin.has_value());
        VELN_FUZZ_CHECK(origin->scheme == "https" || HttpUrlPolicy::isLoopbackHost(origin->host));
        VELN_FUZZ_CHECK(origin->port > 0 && origin->port <= 65535);
    }
    // (The converse does not hold: the HTTP policy reads hosts as libcurl does, where "127.1" is a
    // loopback address, while a service base must name its loopback host in full.)

    const std::string wrapped = "Notes: " + std::string(input) + " (end)";
    if (SensitiveContent::isSensitiveText(input))
        VELN_FUZZ_CHECK(SensitiveContent::isSensitiveText(wrapped));
    if (SensitiveContent::isSensitiveApp(input))
        VELN_FUZZ_CHECK(SensitiveContent::isSensitiveApp("com." + std::string(input) + ".helper"));
    (void)SensitiveContent::isSensitiveURL(input);
    const std::string encoded = ServiceAddress::percentEncode(input);
    for (char c : encoded)
        VELN_FUZZ_CHECK(c > 0x20 && c < 0x7F && c != '&' && c != '=' && c != '?' && c != '#');
    return 0;
}

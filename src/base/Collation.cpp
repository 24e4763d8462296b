#include "base/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <memory>
#include <string_view>

namespace veln::Collation {

namespace {

// Built once per thread for the default locale; a locale without tailoring falls back to the root
// order. Secondary strength: letters and accents count, case does not.
icu::Collator* threadCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        // The C/POSIX locale says the user chose nothing; its collation is byte order, which would
        // put every small letter after all capitals. People read names in the root order there.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX")
            locale = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made) {
            status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (made)
            made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return collator.get();
}

} // namespace

int compareIgnoringCase(std::string_view a, std::string_view b)
{
    icu::Collator* collator = threadCollator();
    if (!collator)
        return a < b ? -1 : (b < a ? 1 : 0);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return a < b ? -1 : (b < a ? 1 : 0);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace veln::Collation

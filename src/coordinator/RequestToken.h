// Names one prediction request by what decides whether its result is still current: the text
// before the caret, the caret offset and the application. Text after the caret may change without
// making a request stale. A plain value; any thread.
#pragma once

#include "capture/TypingContext.h"

#include <cstdint>
#include <string>

namespace veln {

struct RequestToken {
    std::string leftText;
    std::int64_t caretOffset = 0;
    std::string appBundleID;

    static RequestToken of(const TypingContext& context)
    {
        return RequestToken{context.leftText, context.caretOffset, context.appBundleID};
    }

    bool operator==(const RequestToken&) const = default;
};

} // namespace veln

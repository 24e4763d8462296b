// Names one prediction request by what decides whether its result is still current: the text
// before the caret, the caret offset and the application. Text after the caret may change without
// making a request stale. The text is shared with the reading it was made from, never copied: a
// field may hold a long document. A plain value; any thread.
#pragma once

#include "capture/TypingContext.h"

#include <cstdint>
#include <memory>
#include <string>

namespace veln {

struct RequestToken {
    // Never null.
    std::shared_ptr<const std::string> leftText;
    std::int64_t caretOffset = 0;
    std::string appBundleID;

    static RequestToken of(const std::shared_ptr<const TypingContext>& context)
    {
        return RequestToken{std::shared_ptr<const std::string>(context, &context->leftText), context->caretOffset,
                            context->appBundleID};
    }

    // Whether `context` is a reading of the same text, caret and application; the texts are
    // compared only when they are not one and the same.
    bool matches(const TypingContext& context) const
    {
        return caretOffset == context.caretOffset && appBundleID == context.appBundleID
               && (leftText.get() == &context.leftText || *leftText == context.leftText);
    }

    bool operator==(const RequestToken& other) const
    {
        return caretOffset == other.caretOffset && appBundleID == other.appBundleID
               && (leftText == other.leftText || *leftText == *other.leftText);
    }
};

} // namespace veln

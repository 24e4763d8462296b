// One typing situation of the prediction-quality evaluation: what the engine is given as typed
// text, context brief and user profile, and the category the report groups it under. Plain value;
// any thread.
#pragma once

#include <string>

namespace veln {

struct EvalCase {
    std::string category;
    // The text before the caret; never empty.
    std::string prefix;
    // The context brief; when it is not blank the scorer's on-topic check applies.
    std::string context;
    std::string profile;

    bool operator==(const EvalCase&) const = default;
};

} // namespace veln

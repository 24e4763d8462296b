// How many processors the rest of the machine keeps busy, from readings of the processors' use
// taken before each prediction: their busy time between two readings, less this process's own.
// The model's own threads thus never count against the next prediction, however fast the user
// types. Owned by the prediction engine and used on its executor's thread only.
#pragma once

#include "platform/SystemInfo.h"

#include <optional>

namespace veln {

class OtherWork {
public:
    // Readings closer together than this tell too little (the system counts in ticks): the
    // figure of the last longer window stands meanwhile.
    static constexpr double kShortestWindow = 0.25;

    // Takes a reading and answers the processors other work kept busy since the reading before
    // (fractional, at least 0), or the tasks ready to run at this moment besides the caller where
    // they are more: the average may hide work that started lately, and work the model's own
    // threads held back. Nothing while that is unknown (the system does not say). The first
    // reading can only tell the tasks ready to run.
    std::optional<double> busyProcessors(const std::optional<SystemInfo::ProcessorUse>& now);

private:
    std::optional<SystemInfo::ProcessorUse> m_since;
    std::optional<double> m_last;
};

} // namespace veln

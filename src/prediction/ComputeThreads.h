// How many threads llama.cpp computes with: the machine's performance cores (capped), lowered to
// the processors other work leaves idle, since its workers wait for each other at every step and
// one of them descheduled stalls the rest. Pure; any thread.
#pragma once

#include <optional>

namespace veln::ComputeThreads {

inline constexpr int kMaximum = 8;

// The count for an idle machine: the performance cores, capped at kMaximum, at least 1.
int idleMachine(int performanceCores);

// The count for the next prediction: idleMachine(performanceCores), lowered to the processors
// that `otherBusy` processors of other work leave free (to the nearest whole one, at least 1);
// unchanged when that is unknown.
int forOtherWork(int performanceCores, int processorCount, std::optional<double> otherBusy);

} // namespace veln::ComputeThreads

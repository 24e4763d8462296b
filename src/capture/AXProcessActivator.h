// Switches on, once per process id, the extra accessibility that some applications (web browsers
// and web-view apps among them) only expose on request. Main thread; the set of activated ids
// lives as long as the program and only grows.
#pragma once

#include <cstdint>

namespace veln::AXProcessActivator {

void activateIfNeeded(std::int32_t pid);
// Tests: forget every activated id.
void resetForTesting();

} // namespace veln::AXProcessActivator

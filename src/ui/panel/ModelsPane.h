// The Models pane of the control panel: the "Model" card (the tier picker, the automatic choice by
// free memory, what the shown tier does, the model's state) and the "Benchmark" card (runs the
// coordinator's benchmark and shows its last result in everyday words). No state of its own: it
// reads the shared stores each time it is built and writes only the two model settings. Main thread.
#pragma once

#include "state/ModelChoice.h"
#include "state/RuntimeStatus.h"
#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veln::ui {

class ModelsPane {
public:
    // The pane's column, top to bottom; observes what it shows in `ctx`.
    static std::vector<Element> content(ViewContext& ctx);

    static Element modelSection();
    static Element modelStatusIndicator(const RuntimeStatus::ModelState& state, double downloadProgress);
    static Element benchmarkSection();
    static Element benchmarkRow(const std::string& label, const std::string& value);

    // With the automatic choice on, the tier that actually runs (once one does); otherwise the
    // user's pick.
    static ModelChoice activeOrPicked(bool autoByRAM, std::optional<ModelChoice> active, ModelChoice picked);

    static std::string tierDescription(ModelChoice tier);
    // "… — about 7 GB free now.": the free memory with its fraction dropped.
    static std::string freeMemoryLine(double availableGB);
    // 5, 10 or 15 words, smallest tier first.
    static std::int64_t wordsAtATime(ModelChoice tier);
    static std::string lengthLine(ModelChoice tier);
    // The download's share in whole percent, halves away from zero; 0 for a fraction that is not a
    // finite number.
    static std::int64_t downloadPercent(double fraction);
    // "⚡️ Instant" below 250 ms up to "Relaxed" from 1.5 s on (and for a time that is not a number).
    static std::string rating(double medianMs);
};

} // namespace veln::ui

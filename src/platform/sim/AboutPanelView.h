// The standard About panel's content as the simulated desktop draws it: the application's icon,
// name, version, credits and copyright from the panel options. Made by SimApplication when the
// panel is shown; main thread.
#pragma once

#include "platform/Application.h"
#include "platform/View.h"

namespace veln::sim {

class AboutPanelView final : public View {
public:
    explicit AboutPanelView(AboutPanelOptions options) : m_options(std::move(options)) {}

    std::string viewName() const override { return "AboutPanel"; }
    Size fittingSize() const override { return {300, 320}; }
    std::string html() const override;
    std::string outline() const override;

    const AboutPanelOptions& options() const { return m_options; }

private:
    AboutPanelOptions m_options;
};

} // namespace veln::sim

// A text field of one of the program's own windows, put into the simulated desktop as a text area
// of the program's own application, inside a window element that follows the hosting window's
// frame: the accessibility tree, the event stream and the focus treat it like any application's
// field. Made by SimWindowSystem::makeTextField; its elements leave the desktop with it. Main thread.
#pragma once

#include "platform/HostedTextField.h"
#include "platform/View.h"
#include "platform/sim/Desktop.h"

#include <memory>

namespace veln::sim {

class SimWindowSystem;

class SimHostedTextField final : public HostedTextField {
public:
    SimHostedTextField(std::shared_ptr<Desktop> desktop, std::weak_ptr<const SimWindowSystem> windows,
                       const View& content, std::string id, std::int32_t pid, std::string_view text, double fontSize);
    ~SimHostedTextField() override;
    SimHostedTextField(const SimHostedTextField&) = delete;
    SimHostedTextField& operator=(const SimHostedTextField&) = delete;

    const std::string& id() const override { return m_id; }
    std::string text() const override;
    AXRange selection() const override;
    void select(AXRange range) override;
    Rect frameInContent() const override { return m_frameInContent; }
    void setFrameInContent(Rect frame) override;
    void focus() override;
    bool isFocused() const override;
    void typeText(std::string_view text) override;
    void pressKey(std::int64_t keyCode, std::uint64_t flags) override;
    [[nodiscard]] Subscription onChange(std::function<void()> handler) override;

    const std::shared_ptr<SimElement>& element() const { return m_field; }
    // Puts the window element over the hosting window and the field where it lies in the content.
    void place();

private:
    std::weak_ptr<Desktop> m_desktop;
    std::weak_ptr<const SimWindowSystem> m_windows;
    const View* m_content;
    std::string m_id;
    std::int32_t m_pid;
    Rect m_frameInContent;
    std::shared_ptr<SimElement> m_window;
    std::shared_ptr<SimElement> m_field;
};

} // namespace veln::sim

// The editor application of the simulated desktop that the page shows: one window with one
// multi-line text field, focused and in front at start, so that a person has somewhere to type
// and see the ghost. Its keys go through the desktop's event stream like any application's.
// Made once by the web desktop; main thread.
#pragma once

#include "platform/Geometry.h"
#include "platform/sim/Desktop.h"

#include <cstdint>
#include <memory>
#include <string>

namespace veln::web {

class StandInEditor {
public:
    static constexpr const char* bundleIdentifier = "com.example.notes";
    static constexpr const char* name = "Notes";
    static constexpr double fontSize = 15;
    static constexpr double titleBarHeight = 28;

    // Launches the application with its window at `frame` (top-left origin), focused and in front.
    StandInEditor(std::shared_ptr<sim::Desktop> desktop, Rect frame = Rect(700, 110, 680, 440));

    std::int32_t pid() const { return m_pid; }
    const std::shared_ptr<sim::SimElement>& window() const { return m_window; }
    const std::shared_ptr<sim::SimElement>& field() const { return m_field; }
    std::string title() const;
    // The editor is the frontmost application and its field has the focus.
    bool isActive() const;
    // Brings the application to the front and gives the field the focus.
    void activate();

private:
    std::shared_ptr<sim::Desktop> m_desktop;
    std::int32_t m_pid = 0;
    std::shared_ptr<sim::SimElement> m_window;
    std::shared_ptr<sim::SimElement> m_field;
};

} // namespace veln::web

// A text recogniser whose answers a test scripts, for the code around recognition: each call
// answers the scripted observations (or a failure), whatever the image holds. Calls are counted
// and the images kept. A test can hold calls at a gate to have one recognition in flight while it
// looks. Safe from any thread.
#pragma once

#include "platform/TextRecognizer.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace veln::sim {

class ScriptedTextRecognizer final : public TextRecognizer {
public:
    using Handler = std::function<std::optional<std::vector<TextObservation>>(const BitmapImage&)>;

    // Every later call answers these observations.
    void answer(std::vector<TextObservation> observations);
    // Every later call fails.
    void fail();
    void on(Handler handler);

    // While closed, calls wait inside recognize() until the gate opens. Opening it lets every
    // waiting call go on.
    void closeGate();
    void openGate();
    // Calls that are inside recognize() now.
    int callsInside() const;

    int callCount() const;
    std::vector<BitmapImage> images() const;

    std::optional<std::vector<TextObservation>> recognize(const BitmapImage& image) override;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_gateChanged;
    Handler m_handler;
    bool m_gateClosed = false;
    int m_inside = 0;
    int m_calls = 0;
    std::vector<BitmapImage> m_images;
};

// One observation with one reading, for scripts: the box in normalised, bottom-left coordinates.
TextObservation observation(std::string text, double x, double y, double width = 0.3, double height = 0.03);

} // namespace veln::sim

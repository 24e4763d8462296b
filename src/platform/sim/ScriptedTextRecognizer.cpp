#include "platform/sim/ScriptedTextRecognizer.h"

namespace veln::sim {

void ScriptedTextRecognizer::answer(std::vector<TextObservation> observations)
{
    on([observations = std::move(observations)](const BitmapImage&) { return std::optional(observations); });
}

void ScriptedTextRecognizer::fail()
{
    on([](const BitmapImage&) { return std::optional<std::vector<TextObservation>>(); });
}

void ScriptedTextRecognizer::on(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void ScriptedTextRecognizer::closeGate()
{
    std::lock_guard lock(m_mutex);
    m_gateClosed = true;
}

void ScriptedTextRecognizer::openGate()
{
    {
        std::lock_guard lock(m_mutex);
        m_gateClosed = false;
    }
    m_gateChanged.notify_all();
}

int ScriptedTextRecognizer::callsInside() const
{
    std::lock_guard lock(m_mutex);
    return m_inside;
}

int ScriptedTextRecognizer::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<BitmapImage> ScriptedTextRecognizer::images() const
{
    std::lock_guard lock(m_mutex);
    return m_images;
}

std::optional<std::vector<TextObservation>> ScriptedTextRecognizer::recognize(const BitmapImage& image)
{
    Handler handler;
    {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        ++m_inside;
        m_images.push_back(image);
        m_gateChanged.wait(lock, [this] { return !m_gateClosed; });
        handler = m_handler;
    }
    auto result = handler ? handler(image) : std::optional<std::vector<TextObservation>>(std::vector<TextObservation>{});
    std::lock_guard lock(m_mutex);
    --m_inside;
    return result;
}

TextObservation observation(std::string text, double x, double y, double width, double height)
{
    TextObservation o;
    o.candidates.push_back(std::move(text));
    o.boundingBox = Rect(x, y, width, height);
    return o;
}

} // namespace veln::sim

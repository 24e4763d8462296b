// A virtual-clock loop, a simulated platform with an image decoder of its own, the stores' files
// in a temporary home, and a driver on a fresh debug window, for the debug-window tests.
#pragma once

#include "base/Environment.h"
#include "context/TextRecognitionQueue.h"
#include "platform/ImageCodec.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "platform/sim/SimPlatform.h"
#include "support/SharedInstances.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"
#include "support/ViewPaths.h"
#include "ui/debug/DebugView.h"
#include "ui/kit/ViewDriver.h"
#include "ui/kit/Views.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace veln::ui::test {

// Decodes "image:<width>x<height>" into a white bitmap of that size; anything else is not an image.
class SizeOnlyImageCodec final : public ImageCodec {
public:
    std::optional<BitmapImage> decode(std::string_view data, std::size_t) const override
    {
        int width = 0;
        int height = 0;
        if (std::sscanf(std::string(data).c_str(), "image:%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
            return std::nullopt;
        return BitmapImage(width, height);
    }
    // "png:<width>x<height>": enough to tell which picture was drawn at which size.
    std::optional<std::string> encodePNG(const BitmapImage& image) const override
    {
        if (image.isEmpty())
            return std::nullopt;
        return "png:" + std::to_string(image.width) + "x" + std::to_string(image.height);
    }
};

inline std::string imageData(int width, int height)
{
    return "image:" + std::to_string(width) + "x" + std::to_string(height);
}

struct DebugFixture : testing::Test {
    veln::test::TempDir home;
    Environment::Override env{{{"XDG_DATA_HOME", (home.path() / "data").string()},
                               {"XDG_STATE_HOME", (home.path() / "state").string()},
                               {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                               {"TMPDIR", home.path().string()}}};
    veln::test::TestLoop t;
    std::shared_ptr<sim::SimPlatform> platform = makePlatform();
    ScopedPlatform p{platform};

    DebugFixture() { TextRecognitionQueue::resetShared(); }
    ~DebugFixture() override
    {
        // The recognition worker goes before the loop its answers post to.
        TextRecognitionQueue::resetShared();
        t.loop.runPending();
        veln::test::resetSharedInstances();
    }

    static std::shared_ptr<sim::SimPlatform> makePlatform()
    {
        auto made = sim::SimPlatform::make();
        made->images = std::make_shared<SizeOnlyImageCodec>();
        return made;
    }

    sim::MemoryPasteboard& pasteboard() { return static_cast<sim::MemoryPasteboard&>(*platform->pasteboard); }
    sim::ScriptedTextRecognizer& recognizer() { return static_cast<sim::ScriptedTextRecognizer&>(*platform->textRecognizer); }

    std::unique_ptr<ViewDriver> open()
    {
        auto driver = std::make_unique<ViewDriver>(DebugView::make());
        driver->settle();
        return driver;
    }

    // Node lookup by the tail of the id, shared with the other view tests.
    static std::string idOf(ViewDriver& w, const std::string& path) { return test::idOf(w, path); }
    static ViewDriver::Handle at(ViewDriver& w, const std::string& path) { return test::at(w, path); }
    static bool has(ViewDriver& w, const std::string& path) { return test::has(w, path); }
    static const Node& node(ViewDriver& w, const std::string& path) { return *w.tree().find(idOf(w, path)); }
};

} // namespace veln::ui::test

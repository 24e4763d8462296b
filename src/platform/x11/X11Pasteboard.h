// The general pasteboard of an X11 session: the CLIPBOARD selection, on a display connection and a
// thread of its own. Reads ask the owner for every target it offers, each bounded by a time-out and
// large ones in increments; writes make us the owner, served from the thread. The change count grows
// with every clearContents() and every other owner the server reports. Calls come from the main
// thread (any thread is safe) and wait for the pasteboard's thread, never longer than a read allows.
#pragma once

#include "platform/Pasteboard.h"

#include <chrono>
#include <memory>

namespace veln::x11 {

class X11Pasteboard final : public Pasteboard {
public:
    // Nothing when the display cannot be opened or has no XFixes. `timeout` bounds each wait for
    // the selection's owner (one transfer, or one increment of a large one).
    static std::shared_ptr<X11Pasteboard> open(std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    // Hands what we own to the session's clipboard manager, waiting for it at most four time-outs.
    ~X11Pasteboard() override;

    std::int64_t changeCount() const override;
    std::int64_t clearContents() override;
    // Writes are refused (false) when another program took the selection since our clearContents().
    bool setString(std::string_view value, std::string_view type) override;
    bool setData(std::string_view bytes, std::string_view type) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    std::optional<std::string> string(std::string_view type) const override;
    std::optional<std::string> data(std::string_view type) const override;
    std::vector<std::string> types() const override;
    std::vector<PasteboardItem> items() const override;

    // Transfers above this many bytes go in increments of it, both ways.
    static constexpr std::size_t incrementBytes = 256 * 1024;

    struct Connection;

private:
    explicit X11Pasteboard(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_connection;
};

} // namespace veln::x11

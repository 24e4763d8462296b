// The general pasteboard of the simulated desktop, kept in memory. Main thread.
#pragma once

#include "platform/Pasteboard.h"

namespace veln::sim {

class MemoryPasteboard final : public Pasteboard {
public:
    std::int64_t changeCount() const override { return m_changeCount; }
    std::int64_t clearContents() override;
    bool setString(std::string_view value, std::string_view type) override;
    bool setData(std::string_view bytes, std::string_view type) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    std::optional<std::string> string(std::string_view type) const override;
    std::optional<std::string> data(std::string_view type) const override;
    std::vector<std::string> types() const override;
    std::vector<PasteboardItem> items() const override { return m_items; }

    // What a user's copy does: one change holding the given items.
    void copy(std::vector<PasteboardItem> items);
    void copyString(std::string_view text);

private:
    std::vector<PasteboardItem> m_items;
    std::int64_t m_changeCount = 1;
};

} // namespace veln::sim

// The update framework's answer to a check the user asked for, as a small window: the version
// installed and where new versions come from, since this program never updates itself. Made by
// SimUpdateFramework for each check; main thread.
#pragma once

#include "platform/View.h"

#include <string>

namespace veln::sim {

class UpdateCheckView final : public View {
public:
    static constexpr const char* heading = "Check for Updates";
    static constexpr const char* explanation =
        "Veln does not update itself on this computer: new versions come from wherever you installed it.";

    explicit UpdateCheckView(std::string version) : m_version(std::move(version)) {}

    // "This is Veln 1.2.3."
    static std::string versionLine(const std::string& version);

    std::string viewName() const override { return "UpdateCheck"; }
    Size fittingSize() const override { return {340, 200}; }
    std::string html() const override;
    std::string outline() const override;

private:
    std::string m_version;
};

} // namespace veln::sim

// Reads the process environment. Presence and value are separate questions: a variable set to the
// empty string is present. Tests substitute the environment through Environment::Override.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace veln::Environment {

// The variable's value, or nothing when it is not set at all.
std::optional<std::string> value(const std::string& name);
// True when the variable is set, even to the empty string.
bool isPresent(const std::string& name);

// While alive, replaces the whole environment seen by value()/isPresent() (main thread, tests).
class Override {
public:
    explicit Override(std::map<std::string, std::string> variables);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    std::optional<std::map<std::string, std::string>> m_previous;
};

} // namespace veln::Environment

// A value or an error, for operations whose failure the caller must handle. E is a small enum
// class; like every error enum here it has, in its own namespace, `toString(E)` (the case name) and
// `description(E)` (one human-readable text), which errorText() finds by argument lookup.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace veln {

template <typename T, typename E>
class [[nodiscard]] Result {
    static_assert(std::is_enum_v<E>, "errors are enums");
    static_assert(!std::is_same_v<T, E>, "a value of the error type would be ambiguous");

public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, error) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Asking a failed result for its value (or a good one for its error) is a programming error.
    T& value() &
    {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T& value() const&
    {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    T valueOr(T fallback) const& { return ok() ? std::get<0>(m_state) : std::move(fallback); }
    T valueOr(T fallback) && { return ok() ? std::get<0>(std::move(m_state)) : std::move(fallback); }

    E error() const
    {
        assert(!ok());
        return std::get<1>(m_state);
    }
    std::string errorText() const { return std::string(description(error())); }

private:
    std::variant<T, E> m_state;
};

// Success without a value, or an error.
template <typename E>
class [[nodiscard]] Result<void, E> {
    static_assert(std::is_enum_v<E>, "errors are enums");

public:
    Result() = default;
    Result(E error) : m_error(error), m_failed(true) {}
    static Result success() { return Result(); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    E error() const
    {
        assert(m_failed);
        return m_error;
    }
    std::string errorText() const { return std::string(description(error())); }

private:
    E m_error{};
    bool m_failed = false;
};

} // namespace veln

// A move-only callable: like std::function, but it can own what cannot be copied (a Completion's
// payload, a unique_ptr) and is never copied when it runs. The main loop's tasks and the serial
// executor's jobs are of this type. Empty when default-built or moved from.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace veln {

template <typename Signature>
class UniqueFunction;

template <typename R, typename... Args>
class UniqueFunction<R(Args...)> {
public:
    UniqueFunction() = default;
    UniqueFunction(std::nullptr_t) {}

    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, UniqueFunction> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    UniqueFunction(F&& fn) // NOLINT(google-explicit-constructor): a callable converts like std::function
        : m_callable(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(fn)))
    {
    }

    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;
    UniqueFunction(const UniqueFunction&) = delete;
    UniqueFunction& operator=(const UniqueFunction&) = delete;

    explicit operator bool() const { return static_cast<bool>(m_callable); }

    R operator()(Args... args)
    {
        assert(m_callable && "calling an empty UniqueFunction");
        return m_callable->call(std::forward<Args>(args)...);
    }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual R call(Args... args) = 0;
    };
    template <typename F>
    struct Model final : Concept {
        explicit Model(F&& f) : fn(std::move(f)) {}
        explicit Model(const F& f) : fn(f) {}
        R call(Args... args) override { return std::invoke(fn, std::forward<Args>(args)...); }
        F fn;
    };

    std::unique_ptr<Concept> m_callable;
};

} // namespace veln

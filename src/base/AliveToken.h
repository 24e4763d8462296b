// The one guard for late callbacks. An owner keeps an AliveToken as its last member (so it dies
// first, before anything a callback could touch) and wraps every callback that may outlive it in
// guard(fn): the wrapped function does nothing once the owner is gone. Lambdas may then capture
// `this` safely. The guard must run on the owner's own thread (main for main-thread objects), the
// thread on which the owner is destroyed; work on other threads hands its reply to that thread
// first (MainLoop::post) and guards the reply there.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace veln {

class AliveToken {
public:
    AliveToken() : m_alive(std::make_shared<char>(0)) {}
    AliveToken(const AliveToken&) = delete;
    AliveToken& operator=(const AliveToken&) = delete;

    // A function with fn's parameters that calls fn while the owner lives and otherwise does
    // nothing.
    template <typename Fn>
    auto guard(Fn fn) const
    {
        return [alive = std::weak_ptr<char>(m_alive), fn = std::move(fn)](auto&&... args) mutable {
            static_assert(std::is_void_v<std::invoke_result_t<Fn&, decltype(args)...>>,
                          "a guarded function that answers needs the answer for a gone owner");
            if (!alive.expired())
                std::invoke(fn, std::forward<decltype(args)>(args)...);
        };
    }

    // The same for a function that answers: once the owner is gone it answers `whenGone`.
    template <typename Fn, typename Result>
    auto guard(Fn fn, Result whenGone) const
    {
        return [alive = std::weak_ptr<char>(m_alive), fn = std::move(fn), whenGone](auto&&... args) mutable -> Result {
            if (alive.expired())
                return whenGone;
            return std::invoke(fn, std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<char> m_alive;
};

} // namespace veln

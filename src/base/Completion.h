#pragma once
// Where a service's completion runs, written at every call. One rule for the services with a queue of
// their own: the sampler and the agents monitor deliver on the main thread (through the injected
// poster), so they take an OnMainThread; the history store runs its completions on its own queue, so it
// takes an OnServiceQueue, and whoever hands it one hops to the main thread inside it before touching
// anything of the UI. Each is made explicitly at the call:
//
//     history.series(metric, span, OnServiceQueue([this](std::vector<HistoryPoint> points) { post(…); }));
//     sampler.setOnSnapshot(OnMainThread([this](std::shared_ptr<const Snapshot> s) { show(*s); }));
//
// A bare function is not accepted and one kind never converts to the other, so a completion cannot end
// up on a thread its writer did not expect.
#include <functional>
#include <type_traits>
#include <utility>

namespace vt {

namespace completion {

struct MainThread {};
struct ServiceQueue {};

// A callable `F` (a lambda at the call, a std::function inside the service) that runs on `Where`.
template <class Where, class F>
class Completion {
public:
    Completion() = default;
    explicit Completion(F f) : f_(std::move(f)) {}
    // The same kind holding another callable: a lambda written at the call into the service's
    // std::function.
    template <class G>
    Completion(Completion<Where, G> other) : f_(std::move(other).callable()) {}

    template <class... Args>
    decltype(auto) operator()(Args&&... args) const {
        return f_(std::forward<Args>(args)...);
    }
    // Whether there is something to call (a default-made one holds nothing).
    explicit operator bool() const {
        if constexpr (std::is_constructible_v<bool, const F&>) return static_cast<bool>(f_);
        else return true;
    }
    F callable() && { return std::move(f_); }

private:
    F f_;
};

}  // namespace completion

// Runs on the main thread: the service posts it there.
template <class F>
using OnMainThread = completion::Completion<completion::MainThread, F>;
// Runs on the service's own queue: the caller hops to the main thread itself.
template <class F>
using OnServiceQueue = completion::Completion<completion::ServiceQueue, F>;

}  // namespace vt

#pragma once
// Long operations pump events while they run (sweeps, calibration steps, amplifier tests,
// diagnostics, stored-memory transfers, link recovery), so a second click, a close box or a
// client's own event handler can arrive in the middle of one. Whatever owns such an operation
// holds one OperationGuard: the running handler holds a Scope; anything that would re-enter asks
// Running() and refuses, or hands its action to WhenIdle, which runs it once the outermost
// handler has returned (so an unload never frees what a running handler still uses).
//
// An operation that pumps no events lets the user's clicks and keys wait in the queue; once it
// ended they would run as fresh commands (a test run twice, a window closed after it). A window's
// guard is therefore given a settle step, the pass of pending events: the outermost scope runs
// it before the operation ends, so what came meanwhile meets a running guard and is refused as it
// is while an operation pumps.

#include <functional>
#include <utility>
#include <vector>

namespace tam {

class OperationGuard {
public:
    OperationGuard() = default;
    explicit OperationGuard(std::function<void()> settle) : settle_(std::move(settle)) {}
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

    bool Running() const { return depth_ > 0; }

    class [[nodiscard]] Scope {
    public:
        explicit Scope(OperationGuard& g) : g_(&g) { ++g_->depth_; }
        Scope(Scope&& o) noexcept : g_(std::exchange(o.g_, nullptr)) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;
        ~Scope() {
            if (!g_) return;
            if (g_->depth_ == 1 && g_->settle_) g_->settle_();
            if (--g_->depth_ > 0) return;
            // The actions may destroy the guard's owner: take them out first, touch nothing after.
            auto actions = std::move(g_->deferred_);
            g_->deferred_.clear();
            for (auto& a : actions) a();
        }

    private:
        OperationGuard* g_;
    };

    // Marks the operation running until the returned scope ends.
    Scope Enter() { return Scope(*this); }

    // Runs the action now when nothing runs, else once the running operation has ended.
    void WhenIdle(std::function<void()> action) {
        if (Running())
            deferred_.push_back(std::move(action));
        else
            action();
    }

private:
    int depth_ = 0;
    std::function<void()> settle_;
    std::vector<std::function<void()>> deferred_;
};

} // namespace tam

#pragma once
// Resumable routines on C++20 coroutines. A component starts one with
// startCoroutine(routine()); it runs at once up to its first wait, and the
// engine resumes it once per frame, after update, when its wait is over.
//
//   Coroutine StartPanel::StartGame() {
//       co_await WaitForSecondsRealtime{2.0f};
//       engine().scenes().loadScene("Garage_scene");
//   }

#include <coroutine>
#include <exception>
#include <utility>

namespace cs {

enum class WaitKind { None, NextFrame, ScaledTime, RealTime };

class Coroutine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double resumeAt = 0.0;  // in scaled or unscaled seconds, by wait
        std::exception_ptr error;

        Coroutine get_return_object() {
            return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Coroutine() = default;
    explicit Coroutine(Handle h) : handle_(h) {}
    Coroutine(Coroutine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Coroutine& operator=(Coroutine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    ~Coroutine() {
        if (handle_) handle_.destroy();
    }

    // Hands the frame over to the scheduler.
    Handle release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

// Reads the engine's clocks for the awaitables (defined in Engine.cpp).
double coroutineScaledNow();
double coroutineRealNow();

// Waits the given seconds of game time (affected by the time scale).
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h) const noexcept {
        h.promise().wait = WaitKind::ScaledTime;
        h.promise().resumeAt = coroutineScaledNow() + seconds;
    }
    void await_resume() const noexcept {}
};

// Waits the given seconds of real time (unaffected by the time scale).
struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h) const noexcept {
        h.promise().wait = WaitKind::RealTime;
        h.promise().resumeAt = coroutineRealNow() + seconds;
    }
    void await_resume() const noexcept {}
};

// Waits until the next frame's coroutine phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h) const noexcept { h.promise().wait = WaitKind::NextFrame; }
    void await_resume() const noexcept {}
};

}  // namespace cs

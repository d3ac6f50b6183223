#pragma once
// Lock-free hand-over between the main thread and the audio thread, with no
// allocation after construction:
// - LatestValue<T>: the main thread publishes a whole value each frame, the
//   audio thread reads the newest one (a triple buffer; nothing waits, a
//   value the reader never saw is simply replaced);
// - SpscQueue<T, N>: a fixed ring of commands from one writer to one reader
//   (one-shot sounds), dropped when full rather than blocking.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace cs {

template <typename T>
class LatestValue {
    static_assert(std::is_trivially_copyable_v<T>, "published values are copied as plain data");

public:
    // Main thread: the value to fill, then publish().
    T& back() { return slots_[back_]; }
    void publish() {
        const uint8_t old = middle_.exchange(static_cast<uint8_t>(back_ | kFresh), std::memory_order_acq_rel);
        back_ = old & kIndex;
    }
    void publish(const T& value) {
        back() = value;
        publish();
    }

    // Audio thread: the newest published value (the previous one when nothing new came).
    const T& read() {
        if (middle_.load(std::memory_order_relaxed) & kFresh) {
            const uint8_t old = middle_.exchange(front_, std::memory_order_acq_rel);
            front_ = old & kIndex;
        }
        return slots_[front_];
    }

private:
    static constexpr uint8_t kFresh = 4;
    static constexpr uint8_t kIndex = 3;
    std::array<T, 3> slots_{};
    uint8_t back_ = 0;                 // main thread only
    std::atomic<uint8_t> middle_{1};   // shared
    uint8_t front_ = 2;                // audio thread only
};

template <typename T, std::size_t N>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert((N & (N - 1)) == 0, "capacity is a power of two");

public:
    // Writer: false when the ring is full (the command is dropped).
    bool push(const T& value) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) >= N) return false;
        items_[head & (N - 1)] = value;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Reader: false when empty.
    bool pop(T& out) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        out = items_[tail & (N - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> items_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
};

}  // namespace cs

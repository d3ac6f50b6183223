#pragma once
// A list of listeners raised together, as widgets' events are. A listener that
// throws is logged and the others still run.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cs {

// Logs a listener's failure through the current engine context (defined in Engine.cpp).
void reportListenerError(const std::string& eventName, const std::string& what);

template <typename... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    int addListener(Listener fn) {
        listeners_.push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    void removeListener(int id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }

    void invoke(Args... args) const {
        auto copy = listeners_;  // listeners may add or remove listeners
        for (auto& entry : copy) {
            try {
                entry.fn(args...);
            } catch (const std::exception& e) {
                reportListenerError(name, e.what());
            }
        }
    }

    std::string name = "event";

private:
    struct Entry { int id; Listener fn; };
    std::vector<Entry> listeners_;
    int nextId_ = 1;
};

}  // namespace cs

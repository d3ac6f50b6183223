/*
 * Runs nested all-or-nothing scopes over a preferences store, and supplies a store that lives in a
 * hash map. A scope takes its depth from the shared scopeDepth_ and calls the store's begin,
 * commit and rollback hooks, putting the count back when it ends. The in-memory store answers
 * those hooks by copying its whole map, so scopes must end innermost first.
 */
#include "engine/prefs/Preferences.h"

#include <unordered_map>
#include <variant>
#include <vector>

namespace cs {

// --- Transaction ------------------------------------------------------------

Preferences::Transaction::Transaction(Preferences& prefs)
    : prefs_(prefs), depth_(prefs.scopeDepth_ + 1) {
    prefs_.beginScope(depth_);  // throws before any state changes
    // Raised only after beginScope succeeds: if that throws, no destructor runs to lower the count
    // again.
    prefs_.scopeDepth_ = depth_;
}

Preferences::Transaction::~Transaction() {
    if (!done_) {
        prefs_.rollbackScope(depth_);
        prefs_.scopeDepth_ = depth_ - 1;
    }
}

void Preferences::Transaction::commit() {
    if (done_) {
        throw std::logic_error("Preferences::Transaction committed twice");
    }
    // With an inner scope open, scopeDepth_ is 2 while the outer depth_ is 1, so this throws;
    // done_ is still false and the destructor can roll back.
    if (prefs_.scopeDepth_ != depth_) {
        throw std::logic_error("Preferences::Transaction committed while an inner scope is open");
    }
    // Whatever happens next, this scope is over.
    done_ = true;
    try {
        prefs_.commitScope(depth_);
    } catch (...) {
        // The destructor skips a scope marked done, so a failed commit has to be undone here.
        prefs_.rollbackScope(depth_);
        prefs_.scopeDepth_ = depth_ - 1;
        throw;
    }
    prefs_.scopeDepth_ = depth_ - 1;
}

// --- Memory store -----------------------------------------------------------

namespace {

using Value = std::variant<std::string, int32_t>;
using Map = std::unordered_map<std::string, Value>;

class MemoryPreferences final : public Preferences {
public:
    bool hasKey(const std::string& key) override { return data_.contains(key); }

    std::string getString(const std::string& key, const std::string& fallback) override {
        auto it = data_.find(key);
        if (it == data_.end()) return fallback;
        const auto* text = std::get_if<std::string>(&it->second);
        return text ? *text : fallback;
    }

    void setString(const std::string& key, const std::string& value) override { data_[key] = value; }

    int32_t getInt(const std::string& key, int32_t fallback) override {
        auto it = data_.find(key);
        if (it == data_.end()) return fallback;
        const auto* number = std::get_if<int32_t>(&it->second);
        return number ? *number : fallback;
    }

    void setInt(const std::string& key, int32_t value) override { data_[key] = value; }
    void deleteKey(const std::string& key) override { data_.erase(key); }
    void deleteAll() override { data_.clear(); }
    std::size_t keyCount() override { return data_.size(); }

protected:
    // One snapshot per open scope: rolling back a scope restores the map as
    // it was when that scope began.
    void beginScope(int /*depth*/) override { snapshots_.push_back(data_); }
    // The writes are already in data_, so only the snapshot goes; an enclosing scope's older
    // snapshot can still undo them.
    void commitScope(int /*depth*/) override { snapshots_.pop_back(); }
    void rollbackScope(int /*depth*/) noexcept override {
        // If a key holds 1, the outer scope sets 2 and the inner 3, rolling back the inner gives
        // 2, then the outer 1.
        data_ = std::move(snapshots_.back());
        snapshots_.pop_back();
    }

private:
    Map data_;
    std::vector<Map> snapshots_;
};

}  // namespace

std::unique_ptr<Preferences> makeMemoryPreferences() { return std::make_unique<MemoryPreferences>(); }

}  // namespace cs

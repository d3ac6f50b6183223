/*
 * Lays an in-memory overlay over another Preferences object and calls only that object's reading
 * methods. A lookup tries the overlay first, where an entry holds a new value or marks a deletion,
 * and falls through to the save unless deleteAll has hidden it. Scopes copy the overlay on entry,
 * so a rollback can put it back.
 */
#include "app/TestDriveStore.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace cs {

namespace {

// A value written during the drive, or a key it deleted (nullopt).
using Value = std::optional<std::variant<std::string, int32_t>>;

class TestDriveStore final : public Preferences {
public:
    explicit TestDriveStore(Preferences& save) : save_(save) {}

    bool hasKey(const std::string& key) override {
        if (auto it = written_.find(key); it != written_.end()) return it->second.has_value();
        return !cleared_ && save_.hasKey(key);
    }

    std::string getString(const std::string& key, const std::string& fallback) override {
        if (auto it = written_.find(key); it != written_.end()) {
            // An entry of the other type gives the fallback, as a deleted key does; the save's
            // older value stays hidden.
            const auto* text = it->second ? std::get_if<std::string>(&*it->second) : nullptr;
            return text ? *text : fallback;
        }
        return cleared_ ? fallback : save_.getString(key, fallback);
    }

    int32_t getInt(const std::string& key, int32_t fallback) override {
        if (auto it = written_.find(key); it != written_.end()) {
            const auto* number = it->second ? std::get_if<int32_t>(&*it->second) : nullptr;
            return number ? *number : fallback;
        }
        return cleared_ ? fallback : save_.getInt(key, fallback);
    }

    void setString(const std::string& key, const std::string& value) override { written_[key] = value; }
    void setInt(const std::string& key, int32_t value) override { written_[key] = value; }
    void deleteKey(const std::string& key) override { written_[key] = std::nullopt; }
    void deleteAll() override {
        // The flag hides the whole save, so no per-key deletion marks are needed; keys set later
        // show up again.
        written_.clear();
        cleared_ = true;
    }

    std::size_t keyCount() override {
        std::size_t n = cleared_ ? 0 : save_.keyCount();
        for (const auto& [key, value] : written_) {
            // Only a difference from the save moves the count: with 3 saved keys, overwriting one,
            // deleting another and adding a new one gives 3 - 1 + 1 = 3.
            const bool inSave = !cleared_ && save_.hasKey(key);
            if (value && !inSave) n += 1;
            if (!value && inSave) n -= 1;
        }
        return n;
    }

protected:
    struct Snapshot {
        std::unordered_map<std::string, Value> written;
        bool cleared;
    };
    void beginScope(int) override { snapshots_.push_back({written_, cleared_}); }
    void commitScope(int) override { snapshots_.pop_back(); }
    // Needs a matching beginScope, since back() on an empty vector is undefined.
    void rollbackScope(int) noexcept override {
        written_ = std::move(snapshots_.back().written);
        cleared_ = snapshots_.back().cleared;
        snapshots_.pop_back();
    }

private:
    Preferences& save_;
    std::unordered_map<std::string, Value> written_;
    bool cleared_ = false;
    std::vector<Snapshot> snapshots_;
};

}  // namespace

std::unique_ptr<Preferences> makeTestDriveStore(Preferences& save) { return std::make_unique<TestDriveStore>(save); }

}  // namespace cs

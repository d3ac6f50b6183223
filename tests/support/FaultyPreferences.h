#pragma once
// A preferences store that forwards to another and fails chosen writes, to
// show what a failure halfway through a group of writes leaves behind.

#include "engine/prefs/Preferences.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cs::testing {

class FaultyPreferences : public Preferences {
public:
    explicit FaultyPreferences(Preferences& inner) : inner_(inner) {}

    // Writes to a key for which this returns true throw PreferencesError.
    std::function<bool(const std::string& key)> failWrite;

    bool hasKey(const std::string& key) override { return inner_.hasKey(key); }
    std::string getString(const std::string& key, const std::string& fallback = "") override {
        return inner_.getString(key, fallback);
    }
    void setString(const std::string& key, const std::string& value) override {
        check(key);
        inner_.setString(key, value);
    }
    int32_t getInt(const std::string& key, int32_t fallback = 0) override { return inner_.getInt(key, fallback); }
    void setInt(const std::string& key, int32_t value) override {
        check(key);
        inner_.setInt(key, value);
    }
    void deleteKey(const std::string& key) override { inner_.deleteKey(key); }
    void deleteAll() override { inner_.deleteAll(); }
    std::size_t keyCount() override { return inner_.keyCount(); }

protected:
    void beginScope(int) override { scopes_.push_back(std::make_unique<Transaction>(inner_)); }
    void commitScope(int) override {
        scopes_.back()->commit();
        scopes_.pop_back();
    }
    void rollbackScope(int) noexcept override { scopes_.pop_back(); }

private:
    void check(const std::string& key) {
        if (failWrite && failWrite(key)) throw PreferencesError("simulated write failure for a test");
    }
    Preferences& inner_;
    std::vector<std::unique_ptr<Transaction>> scopes_;
};

}  // namespace cs::testing

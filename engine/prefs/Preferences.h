#pragma once
// The persistent preferences store: a map from text keys to text or integer
// values. Text and integer values are distinct kinds: reading a key as the
// other kind yields the default, as if absent (hasKey still says true).
//
// Every write is committed before the call returns, except inside a
// Transaction, whose writes commit together or not at all.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace cs {

// A store operation that could not be carried out (full disk, read-only
// directory, a failed commit). The write it belongs to did not happen.
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Preferences {
public:
    virtual ~Preferences() = default;

    virtual bool hasKey(const std::string& key) = 0;
    virtual std::string getString(const std::string& key, const std::string& fallback = "") = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual int32_t getInt(const std::string& key, int32_t fallback = 0) = 0;
    virtual void setInt(const std::string& key, int32_t value) = 0;
    virtual void deleteKey(const std::string& key) = 0;
    virtual void deleteAll() = 0;
    // Number of keys held; an emptied store holds none.
    virtual std::size_t keyCount() = 0;

    // Groups writes into one all-or-nothing unit. Scopes nest: only the
    // outermost one commits to disk; an inner scope that is left without
    // commit() rolls back its own writes. The outermost scope takes the
    // write lock at once (BEGIN IMMEDIATE), so a read-modify-write inside it
    // sees no other writer.
    class Transaction {
    public:
        explicit Transaction(Preferences& prefs);
        ~Transaction();  // rolls back unless commit() was called
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Preferences& prefs_;
        int depth_ = 0;  // 1 for the outermost scope
        bool done_ = false;
    };

protected:
    // Implemented per store; depth is 1 for the outermost scope.
    virtual void beginScope(int depth) = 0;
    virtual void commitScope(int depth) = 0;
    virtual void rollbackScope(int depth) noexcept = 0;
    int scopeDepth_ = 0;

    friend class Transaction;
};

// A store kept in memory, for tests and for runs that need no file.
std::unique_ptr<Preferences> makeMemoryPreferences();

}  // namespace cs

/*
 * Tests two Preferences stores, one in memory and one in an SQLite file, and the InstanceLock that
 * gives a directory one holder. Typed tests run the same cases against both stores, and the
 * SQLite-only tests go on to failing writes, damaged or missing files, backups and a writer killed
 * by SIGKILL. Most checks write through a store, reduce each key to a short text with describe(),
 * and compare a whole snapshot() with an expected map. A store on disk is usually closed and
 * opened again before the final comparison, so that the result comes from the file. Scratch
 * directories are TempDir objects, which have to outlive the stores opened inside them.
 */
#include "engine/prefs/Preferences.h"
#include "engine/prefs/SqlitePreferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cs {
namespace {

namespace fs = std::filesystem;

// --- Helpers ----------------------------------------------------------------

class TempDir {
public:
    // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to be a
    // writable string, and path_ is taken from it only after the call.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "cs-prefs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // With the error_code overload a file system error ends up in ec instead of being thrown
        // out of a destructor, which would end the test run. The cost is that a directory which
        // cannot be removed stays behind silently.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same directory a second time, possibly while the other object's
    // store is still using it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, the same as a file of zero bytes. The
// damage test uses this when it compares a backup that does not exist before and after opening.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares a file with the bytes it should hold, without printing them all.
::testing::AssertionResult holdsBytes(const fs::path& p, const std::string& expected) {
    const std::string got = readBytes(p);
    if (got == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << p << " holds " << got.size() << " bytes, not the " << expected.size()
                                         << " expected";
}

// Replaces the whole content, creating the file if needed. Binary mode on both this and readBytes
// keeps the comparison exact to the byte.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Builds an SQLite file by hand, for databases the store did not make.
void makeSqliteFile(const fs::path& p, const char* sql) {
    sqlite3* db = nullptr;
    // ASSERT_* returns from the enclosing function, which is why this helper is void. It ends only
    // the helper: the calling test carries on with the failure recorded.
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

// What a key holds, read through both accessors with two different
// fallbacks: "int:5", "text:abc", "absent". A value visible through the
// wrong accessor shows up as both kinds.
std::string describe(Preferences& p, const std::string& key) {
    std::string out;
    // If the key holds text, the fallback is not used and both reads agree; otherwise they return
    // "a" and "b" and differ. One read would not be enough, because a stored "a" would look just
    // like the fallback. The integer check below works the same way with 0 and 1, so a stored 0
    // gives "int:0" and not "absent".
    if (p.getString(key, "a") == p.getString(key, "b")) out += "text:" + p.getString(key);
    if (p.getInt(key, 0) == p.getInt(key, 1)) out += (out.empty() ? "" : "+") + ("int:" + std::to_string(p.getInt(key)));
    if (!p.hasKey(key)) out += (out.empty() ? "" : "+") + std::string("absent");
    // Reached with an empty result only when hasKey says yes but neither accessor finds a value,
    // so that contradiction gets a text of its own and fails the comparison.
    return out.empty() ? "present-without-value" : out;
}

// Putting the descriptions in a map lets a test compare many keys with one EXPECT_EQ, whose
// failure message prints both maps. A key listed twice takes up one entry.
std::map<std::string, std::string> snapshot(Preferences& p, const std::vector<std::string>& keys) {
    std::map<std::string, std::string> out;
    for (const auto& key : keys) out[key] = describe(p, key);
    return out;
}

// A type of its own, so that EXPECT_THROW can tell the exception a test raises from one raised by
// the store.
struct Boom : std::runtime_error {
    Boom() : std::runtime_error("boom") {}
};

// --- Behaviour shared by both stores ----------------------------------------

struct MemoryStore {
    // Read by PreferencesContract::reopen, which does nothing for this store. The path argument of
    // open is ignored, so the fixture can call both kinds of store alike.
    static constexpr bool kPersistent = false;
    static std::unique_ptr<Preferences> open(const fs::path&) { return makeMemoryPreferences(); }
};

// The on-disk counterpart of MemoryStore, with the same two static members so the fixture can use
// either as its Store parameter.
struct SqliteStore {
    static constexpr bool kPersistent = true;
    static std::unique_ptr<Preferences> open(const fs::path& dir) { return openSqlitePreferences(dir); }
};

// Fixture for the typed tests, built anew for each test and store kind. A test keeps its stores in
// local variables, which are destroyed before the fixture, so the files are closed by the time
// dir_ is removed.
template <class Store>
class PreferencesContract : public ::testing::Test {
protected:
    // A store of its own for each case, in a subdirectory named after it.
    std::unique_ptr<Preferences> open(const std::string& name) { return Store::open(dir_.path() / name); }

    // Closes and reopens a store on disk, so what is checked afterwards is
    // what was committed. The memory store simply carries on.
    void reopen(std::unique_ptr<Preferences>& prefs, const std::string& name) {
        // The old store has to be destroyed first. With the assignment alone, open(name) would run
        // while the previous store still had the same file open, and the check would no longer
        // show what a fresh start finds.
        if constexpr (Store::kPersistent) {
            prefs.reset();
            prefs = open(name);
        }
    }

private:
    TempDir dir_;
};

using StoreKinds = ::testing::Types<MemoryStore, SqliteStore>;
// Generates each TYPED_TEST below twice, once per entry in StoreKinds, so a new store kind needs
// only a struct like the two above and an entry in that list.
TYPED_TEST_SUITE(PreferencesContract, StoreKinds);

// All the cases write to one store under different keys, so a write that spills over to another
// key also shows up. The snapshot is compared twice: first as the running store sees it, then
// after a reopen.
TYPED_TEST(PreferencesContract, TextAndIntegerKindsStayApart) {
    struct Case {
        std::string key;
        // Receives the key from the table row, so the name written and the name checked cannot
        // drift apart.
        std::function<void(Preferences&, const std::string&)> write;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"digits-as-text", [](Preferences& p, const std::string& k) { p.setString(k, "42"); }, "text:42"},
        {"integer", [](Preferences& p, const std::string& k) { p.setInt(k, 42); }, "int:42"},
        {"zero", [](Preferences& p, const std::string& k) { p.setInt(k, 0); }, "int:0"},
        {"empty-text", [](Preferences& p, const std::string& k) { p.setString(k, ""); }, "text:"},
        {"text-over-int",
         [](Preferences& p, const std::string& k) {
             // The same digit is written in both kinds, so only the kind can tell the two writes
             // apart. If the integer survived next to the text, describe would give
             // "text:7+int:7".
             p.setInt(k, 7);
             p.setString(k, "7");
         },
         "text:7"},
        {"int-over-text",
         [](Preferences& p, const std::string& k) {
             // The reverse order, ending on the largest 32-bit value, which also shows that
             // nothing is narrowed or wrapped on the way through the store.
             p.setString(k, "7");
             p.setInt(k, INT32_MAX);
         },
         "int:2147483647"},
        {"int-min", [](Preferences& p, const std::string& k) { p.setInt(k, INT32_MIN); }, "int:-2147483648"},
        {"it's'; DROP TABLE prefs; --",
         [](Preferences& p, const std::string& k) { p.setString(k, "\"quoted\" 'value'; --\n"); },
         "text:\"quoted\" 'value'; --\n"},
        {"non-ascii", [](Preferences& p, const std::string& k) { p.setString(k, "ドリフト ÄÖ"); }, "text:ドリフト ÄÖ"},
        {"deleted",
         [](Preferences& p, const std::string& k) {
             // The key has to have existed, otherwise this row would test the same thing as
             // "never-written".
             p.setInt(k, 1);
             p.deleteKey(k);
         },
         "absent"},
        {"never-written", [](Preferences&, const std::string&) {}, "absent"},
    };

    auto prefs = this->open("kinds");
    std::map<std::string, std::string> expected;
    std::vector<std::string> keys;
    for (const auto& c : cases) {
        c.write(*prefs, c.key);
        expected[c.key] = c.expected;
        keys.push_back(c.key);
    }
    EXPECT_EQ(snapshot(*prefs, keys), expected);
    this->reopen(prefs, "kinds");
    EXPECT_EQ(snapshot(*prefs, keys), expected);
    // Two rows, "deleted" and "never-written", leave no key behind, so 11 rows give 9 keys. Zero
    // and empty text count as keys. A new row that ends up absent means changing the 2.
    EXPECT_EQ(prefs->keyCount(), cases.size() - 2);
}

// Follows keyCount through overwriting, deleting and emptying. Three distinct names give 3, and
// removing "flag" gives 2.
TYPED_TEST(PreferencesContract, DeletesAndCounts) {
    auto prefs = this->open("counts");
    prefs->setInt("money", 100);
    prefs->setString("car", "kei");
    prefs->setInt("flag", 1);
    prefs->setString("money", "overwritten");  // same key, other kind: still one key
    EXPECT_EQ(prefs->keyCount(), 3u);

    prefs->deleteKey("flag");
    // Deleting a key that does not exist must neither throw nor lower the count.
    prefs->deleteKey("never-there");
    EXPECT_EQ(prefs->keyCount(), 2u);
    EXPECT_EQ(describe(*prefs, "flag"), "absent");

    prefs->deleteAll();
    this->reopen(prefs, "counts");
    EXPECT_EQ(prefs->keyCount(), 0u);
    EXPECT_EQ(snapshot(*prefs, {"money", "car"}), (std::map<std::string, std::string>{{"money", "absent"}, {"car", "absent"}}));

    prefs->setInt("money", 5);  // an emptied store takes writes as before
    this->reopen(prefs, "counts");
    EXPECT_EQ(describe(*prefs, "money"), "int:5");
}

// Each row runs nested Transaction scopes on a fresh store holding money 100, car "kei" and flag
// 1, then compares all the keys. A scope that ends without commit() undoes its writes, and an
// inner commit lasts only if the scopes around it commit too.
TYPED_TEST(PreferencesContract, TransactionScopesAreAllOrNothing) {
    using Tx = Preferences::Transaction;
    // body does the work, throwsBoom says whether an exception should escape from it, and changes
    // lists only the keys that should differ from the baseline. An empty changes means everything
    // was undone.
    struct Case {
        std::string name;
        std::function<void(Preferences&)> body;
        bool throwsBoom;
        std::map<std::string, std::string> changes;  // against the baseline
    };
    const std::vector<Case> cases = {
        {"committed",
         [](Preferences& p) {
             Tx t(p);
             // The read happens inside the scope, and 100 - 60 gives the 40 expected below.
             p.setInt("money", p.getInt("money") - 60);
             p.setString("car", "s13");
             p.deleteKey("flag");
             t.commit();
         },
         false, {{"money", "int:40"}, {"car", "text:s13"}, {"flag", "absent"}}},
        {"abandoned: writes, overwrites and deletes undone",
         [](Preferences& p) {
             Tx t(p);
             p.setInt("money", 40);
             // car holds text in the baseline, so undoing this must bring back the kind as well as
             // the value.
             p.setInt("car", 9);
             p.deleteKey("flag");
             p.setInt("extra", 1);
         },
         false, {}},
        {"abandoned deleteAll",
         [](Preferences& p) {
             Tx t(p);
             p.deleteAll();
             p.setInt("extra", 1);
         },
         false, {}},
        {"inner abandoned, outer committed",
         [](Preferences& p) {
             Tx outer(p);
             p.setInt("money", 40);
             {
                 // The inner scope ends at the closing brace, before "extra" is written. Its undo
                 // has to take back car and "inner" while leaving the outer scope's money = 40 in
                 // place.
                 Tx inner(p);
                 p.setString("car", "s13");
                 p.setInt("inner", 1);
             }
             p.setInt("extra", 1);
             outer.commit();
         },
         false, {{"money", "int:40"}, {"extra", "int:1"}}},
        {"inner committed, outer abandoned",
         [](Preferences& p) {
             Tx outer(p);
             p.setInt("money", 40);
             // Both scopes live in the same block, so the inner one is destroyed first. Its commit
             // has already succeeded by then, yet "inner" must still vanish when the outer scope
             // is abandoned.
             Tx inner(p);
             p.setInt("inner", 1);
             inner.commit();
         },
         false, {}},
        {"three levels, middle abandoned",
         [](Preferences& p) {
             Tx a(p);
             p.setInt("extra", 1);
             {
                 // c commits into b, and b is then abandoned, which takes c's write with it. Only
                 // "extra", written directly in a, reaches the store: money stays 100 and "inner"
                 // stays absent.
                 Tx b(p);
                 p.setInt("money", 40);
                 Tx c(p);
                 p.setInt("inner", 1);
                 c.commit();
             }
             a.commit();
         },
         false, {{"extra", "int:1"}}},
        {"exception thrown in the inner scope unwinds both",
         [](Preferences& p) {
             Tx outer(p);
             p.setInt("money", 40);
             Tx inner(p);
             p.deleteKey("car");
             // Unwinding destroys inner before outer, so the undo runs from the innermost scope
             // outwards, and the exception must still arrive at the caller as a Boom.
             throw Boom();
         },
         true, {}},
        {"exception caught by the outer scope, which commits",
         [](Preferences& p) {
             Tx outer(p);
             p.setInt("money", 40);
             // Leaving the try block destroys inner before the handler runs. The outer scope is
             // therefore back to its own writes and can commit money = 40, with car still present.
             try {
                 Tx inner(p);
                 p.deleteKey("car");
                 p.setInt("inner", 1);
                 throw Boom();
             } catch (const Boom&) {
             }
             outer.commit();
         },
         false, {{"money", "int:40"}}},
        {"committed scope then abandoned scope",
         [](Preferences& p) {
             {
                 Tx first(p);
                 p.setInt("money", 40);
                 first.commit();
             }
             // This scope starts from the 40 committed just before. Undoing it must return to 40:
             // a result of 10 would mean the undo failed, and 100 that it reached back into the
             // first scope.
             Tx second(p);
             p.setInt("money", 10);
         },
         false, {{"money", "int:40"}}},
    };

    // Includes the names used only inside the scopes, so that a write which should have been
    // undone shows up as "int:1" where "absent" is expected.
    const std::vector<std::string> keys = {"money", "car", "flag", "extra", "inner", "after"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the table gives the directory name, "tx0" for the first row. The
        // subtraction works because c is a reference into cases; with a copy it would be
        // meaningless.
        const std::string name = "tx" + std::to_string(&c - cases.data());
        auto prefs = this->open(name);
        prefs->setInt("money", 100);
        prefs->setString("car", "kei");
        prefs->setInt("flag", 1);
        std::map<std::string, std::string> expected = {{"money", "int:100"}, {"car", "text:kei"}, {"flag", "int:1"},
                                                       {"extra", "absent"},  {"inner", "absent"},  {"after", "int:1"}};
        // Lays the row's changes over the baseline. For "committed", money goes from "int:100" to
        // "int:40", while keys the row does not name keep their starting value.
        for (const auto& [key, value] : c.changes) expected[key] = value;

        if (c.throwsBoom) {
            EXPECT_THROW(c.body(*prefs), Boom);
        } else {
            c.body(*prefs);
        }
        // A write after the scopes must commit on its own: no scope may linger.
        prefs->setInt("after", 1);
        // On disk, a scope left open would lose "after" at this point, because closing the store
        // would discard the uncommitted write.
        this->reopen(prefs, name);
        EXPECT_EQ(snapshot(*prefs, keys), expected);
    }
}

// --- Failing writes (on disk only) ------------------------------------------

TEST(SqlitePreferencesFailure, FailedWriteWritesNothing) {
    using Tx = Preferences::Transaction;
    const std::string big(64 * 1024, 'x');  // needs new pages, which a capped file cannot get
    // Both faults are set through hooks on SqlitePreferences, so arm takes that type, while action
    // sees only the general Preferences interface.
    auto capFile = [](SqlitePreferences& p) { p.setMaxPageCountForTest(1); };
    auto failCommit = [](SqlitePreferences& p) { p.failNextCommitForTest(); };
    struct Case {
        // arm sets up the fault once the baseline is stored; action then has to end in a
        // PreferencesError. Every row shares one expected result, since a failed action may leave
        // no trace.
        std::string name;
        std::function<void(SqlitePreferences&)> arm;
        std::function<void(Preferences&)> action;
    };
    const std::vector<Case> cases = {
        {"disk full, single write", capFile, [&](Preferences& p) { p.setString("big", big); }},
        {"disk full inside a scope",
         capFile,
         [&](Preferences& p) {
             Tx t(p);
             p.setInt("money", 1);
             p.setString("big", big);
             t.commit();
         }},
        {"disk full caught inside a scope, then commit",
         capFile,
         [&](Preferences& p) {
             Tx t(p);
             p.setInt("money", 1);
             // Swallowing the error must not rescue the scope. If the later commit went through,
             // money would be stored without "big", which is half of what the scope asked for.
             try {
                 p.setString("big", big);
             } catch (const PreferencesError&) {
             }
             p.setInt("money", 2);  // refused: the scope can no longer commit whole
             t.commit();
         }},
        {"commit fails, single write", failCommit, [](Preferences& p) { p.setInt("money", 1); }},
        {"commit fails, deleteKey", failCommit, [](Preferences& p) { p.deleteKey("car"); }},
        {"commit fails, deleteAll", failCommit, [](Preferences& p) { p.deleteAll(); }},
        {"Transaction::commit fails",
         failCommit,
         [](Preferences& p) {
             // Both scopes have written by the time the failure comes, so money must return to 100
             // and car to "kei", including the part the inner scope had handed over.
             Tx outer(p);
             p.setInt("money", 1);
             {
                 Tx inner(p);
                 p.setString("car", "s13");
                 inner.commit();
             }
             outer.commit();
         }},
    };

    const std::vector<std::string> keys = {"money", "car", "big", "after"};
    const std::map<std::string, std::string> expected = {
        {"money", "int:100"}, {"car", "text:kei"}, {"big", "absent"}, {"after", "int:7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto prefs = openSqlitePreferences(dir.path());
        prefs->setInt("money", 100);
        prefs->setString("car", "kei");
        // Armed only after the two baseline writes, so that the fault meets the action and not the
        // setup.
        c.arm(*prefs);
        EXPECT_THROW(c.action(*prefs), PreferencesError);
        // Nothing here lifts the page cap, so in the disk-full rows this small write has to
        // succeed with the cap still set. In the commit rows it shows that the fault struck only
        // once.
        prefs->setInt("after", 7);  // the store keeps working, outside any scope
        EXPECT_EQ(snapshot(*prefs, keys), expected);
        prefs.reset();
        OpenReport report;
        prefs = openSqlitePreferences(dir.path(), &report);
        // Opened, and not one of the recovery outcomes, shows that a failed write did not leave a
        // file that the next start would take for damaged.
        EXPECT_EQ(report.outcome, OpenOutcome::Opened);
        EXPECT_EQ(snapshot(*prefs, keys), expected);
    }
}

// --- Opening ----------------------------------------------------------------

TEST(SqlitePreferencesOpen, CreatesThenReopens) {
    TempDir tmp;
    // None of the three levels exists, so opening has to create the parents as well as the last
    // directory.
    const fs::path dir = tmp.path() / "not" / "yet" / "there";
    OpenReport report;
    auto prefs = openSqlitePreferences(dir, &report);
    EXPECT_EQ(report.outcome, OpenOutcome::Created);
    EXPECT_EQ(prefs->path(), dir / "prefs.sqlite3");
    prefs->setInt("money", 3);
    prefs.reset();

    // Uses the same report object again, so the checks below also show that a second open fills it
    // in anew, with Opened in place of Created.
    prefs = openSqlitePreferences(dir, &report);
    EXPECT_EQ(report.outcome, OpenOutcome::Opened);
    EXPECT_TRUE(report.setAsidePath.empty());
    EXPECT_EQ(describe(*prefs, "money"), "int:3");
}

// A store without keys is still a valid file, unlike the file of zero bytes in the damage test,
// which is moved aside. The two must not be confused.
TEST(SqlitePreferencesOpen, EmptiedStoreIsOpenedNotSetAside) {
    TempDir dir;
    {
        auto prefs = openSqlitePreferences(dir.path());
        prefs->setInt("money", 3);
        prefs->setString("car", "kei");
        prefs->deleteAll();
    }
    OpenReport report;
    auto prefs = openSqlitePreferences(dir.path(), &report);
    EXPECT_EQ(report.outcome, OpenOutcome::Opened) << report.detail;
    EXPECT_EQ(prefs->keyCount(), 0u);
    // Files set aside carry "corrupt" in their name, so looking through the directory would reveal
    // one even if the report failed to mention it.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();
    }
}

TEST(SqlitePreferencesOpen, UnusableDirectoryThrows) {
    TempDir tmp;
    const fs::path blocker = tmp.path() / "blocker";
    writeBytes(blocker, "a file where a directory should be");
    // Covers two ways to fail: the path is itself a file, or one of its parents is.
    for (const fs::path& dir : {blocker, blocker / "sub"}) {
        SCOPED_TRACE(dir);
        EXPECT_THROW(openSqlitePreferences(dir), PreferencesError);
        // The lock throws here as well. A null result is what it gives when someone else holds the
        // lock, so a directory that cannot be used has to be told apart from that.
        EXPECT_THROW(InstanceLock::tryAcquire(dir), PreferencesError);
    }
    EXPECT_EQ(readBytes(blocker), "a file where a directory should be");
}

// A store of ours with enough keys to span several pages, closed cleanly so
// every byte is in the main file; returns those bytes.
std::string storeBytes(int keys) {
    // The inner block closes the store before the file is read, as the bytes may otherwise still
    // be in the journal. The transaction is declared after prefs and so ends first.
    TempDir dir;
    {
        auto prefs = openSqlitePreferences(dir.path());
        Preferences::Transaction t(*prefs);
        for (int i = 0; i < keys; ++i) prefs->setString("key" + std::to_string(i), std::string(100, 'v'));
        t.commit();
    }
    return readBytes(dir.path() / "prefs.sqlite3");
}

// Turns a hand-made database into plain bytes, so the damage table can treat it like any other
// content. The directory it was built in is gone on return.
std::string sqliteFileBytes(const char* sql) {
    TempDir dir;
    const fs::path p = dir.path() / "db";
    makeSqliteFile(p, sql);
    return readBytes(p);
}

// Runs 7 kinds of damage against 3 states of the backup, 21 combinations in all. In each one the
// damaged file must be kept byte for byte under a new name, and a working store must take its
// place.
TEST(SqlitePreferencesOpen, DamagedStoreIsSetAsideThenRestoredOrStartedNew) {
    const std::string ours = storeBytes(400);
    // Makes sure there is enough file to damage: 400 values of 100 characters are 40,000 bytes
    // before any overhead, against the 32,768 asked for here. The edits below reach up to byte
    // 12,288.
    ASSERT_GT(ours.size(), 8u * 4096);
    std::string pageDamaged = ours;
    // Overwrites bytes 4,096 to 12,287 and leaves the first 4,096 alone. The file header stays
    // intact, so the damage can be found only by looking further into the file.
    std::fill(pageDamaged.begin() + 4096, pageDamaged.begin() + 3 * 4096, '\xAB');
    const std::string truncated = ours.substr(0, 3 * 4096);

    struct Damage {
        std::string name;
        std::string bytes;
        std::string detailHas;  // a word the report should use; empty to not check
    };
    const std::vector<Damage> damages = {
        {"zero bytes", "", "empty"},
        {"not a database", std::string(3000, 'G') + "garbage", "not an SQLite database"},
        {"foreign application_id",
         sqliteFileBytes("PRAGMA application_id = 305419896;"
                         "CREATE TABLE prefs (key TEXT PRIMARY KEY, value ANY) STRICT, WITHOUT ROWID;"),
         "application_id"},
        {"someone else's database", sqliteFileBytes("CREATE TABLE scores (name TEXT, points INT);"), "application_id"},
        {"our marks but no table",
         sqliteFileBytes("PRAGMA application_id = 1129534546; PRAGMA user_version = 1;"
                         "CREATE TABLE other (x);"),
         "prefs table"},
        {"corrupted pages", pageDamaged, ""},
        {"truncated", truncated, ""},
    };
    // Bad stands for a backup file that exists but is no database. It must lead to the same
    // outcome as None.
    enum class Backup { None, Good, Bad };
    const std::string sidecar = "bytes of a journal that belongs to the damaged file";

    for (const auto& damage : damages) {
        for (Backup backup : {Backup::None, Backup::Good, Backup::Bad}) {
            SCOPED_TRACE(damage.name + " / backup " + std::to_string(static_cast<int>(backup)));
            TempDir dir;
            const fs::path file = dir.path() / "prefs.sqlite3";
            const fs::path bak = dir.path() / "prefs.sqlite3.bak";
            if (backup == Backup::Good) {
                // One key is written before the backup and one after it. The restored store must
                // hold the first and lack the second, which proves that the data came from the
                // backup. The block closes this store before its file is replaced.
                auto prefs = openSqlitePreferences(dir.path());
                prefs->setInt("from-backup", 42);
                prefs->writeBackup();
                prefs->setInt("after-backup", 1);
            } else if (backup == Backup::Bad) {
                writeBytes(bak, "not a backup either");
            }
            const std::string bakBytes = readBytes(bak);
            fs::remove(file);
            writeBytes(file, damage.bytes);
            // Journal sidecars of a file SQLite cannot even read travel with it.
            const bool withSidecars = damage.bytes.size() < 4096;
            if (withSidecars) {
                // The += operator adds to the file name, where / would add a path component,
                // giving "prefs.sqlite3-wal", the name SQLite looks for.
                writeBytes(fs::path(file) += "-wal", sidecar + "-wal");
                writeBytes(fs::path(file) += "-shm", sidecar + "-shm");
            }

            OpenReport report;
            auto prefs = openSqlitePreferences(dir.path(), &report);
            EXPECT_EQ(report.outcome, backup == Backup::Good ? OpenOutcome::RestoredFromBackup : OpenOutcome::StartedNew);
            EXPECT_NE(report.detail.find(damage.detailHas), std::string::npos) << report.detail;
            EXPECT_FALSE(report.detail.empty());
            EXPECT_EQ(report.setAsidePath.parent_path(), dir.path());
            // rfind with position 0 can match only at the very start, so this is a prefix test.
            // What follows the prefix is left open, because it varies from one set-aside file to
            // the next.
            EXPECT_EQ(report.setAsidePath.filename().string().rfind("prefs.sqlite3.corrupt-", 0), 0u)
                << report.setAsidePath;
            EXPECT_TRUE(holdsBytes(report.setAsidePath, damage.bytes));
            if (withSidecars) {
                // The journal files must keep their suffixes next to the new name, so that the
                // set-aside database and its journals still belong together.
                EXPECT_TRUE(holdsBytes(fs::path(report.setAsidePath) += "-wal", sidecar + "-wal"));
                EXPECT_TRUE(holdsBytes(fs::path(report.setAsidePath) += "-shm", sidecar + "-shm"));
            }
            EXPECT_TRUE(holdsBytes(bak, bakBytes));  // the backup is kept as it was

            EXPECT_TRUE(prefs->quickCheck());
            if (backup == Backup::Good) {
                EXPECT_EQ(snapshot(*prefs, {"from-backup", "after-backup"}),
                          (std::map<std::string, std::string>{{"from-backup", "int:42"}, {"after-backup", "absent"}}));
            } else {
                EXPECT_EQ(prefs->keyCount(), 0u);
            }
            // The replacement has to be a lasting store: it takes a write, and the next open must
            // find nothing left to repair.
            prefs->setInt("new", 1);
            prefs.reset();
            prefs = openSqlitePreferences(dir.path(), &report);
            EXPECT_EQ(report.outcome, OpenOutcome::Opened) << report.detail;
            EXPECT_EQ(describe(*prefs, "new"), "int:1");
        }
    }
}

TEST(SqlitePreferencesOpen, RepeatedDamageNeverOverwritesAnEarlierSetAside) {
    TempDir dir;
    std::set<fs::path> setAside;
    for (int i = 0; i < 3; ++i) {  // within one second, in all likelihood
        writeBytes(dir.path() / "prefs.sqlite3", "garbage number " + std::to_string(i));
        OpenReport report;
        // The returned store is a temporary, closed at the end of this statement, so the next
        // round can overwrite its file.
        openSqlitePreferences(dir.path(), &report);
        ASSERT_EQ(report.outcome, OpenOutcome::StartedNew);
        // insert reports false for a path already in the set, which would mean a name had been
        // used twice. The contents are compared afterwards, so that a file replaced under its old
        // name would be noticed too.
        EXPECT_TRUE(setAside.insert(report.setAsidePath).second) << report.setAsidePath;
    }
    std::set<std::string> contents;
    for (const auto& p : setAside) contents.insert(readBytes(p));
    EXPECT_EQ(contents, (std::set<std::string>{"garbage number 0", "garbage number 1", "garbage number 2"}));
}

TEST(SqlitePreferencesOpen, OrphanJournalIsNotReplayedOntoANewStore) {
    TempDir dir;
    const fs::path wal = dir.path() / "prefs.sqlite3-wal";
    std::string orphan;
    {
        auto prefs = openSqlitePreferences(dir.path());
        prefs->setString("from-the-old-store", "x");
        // Read while the store is open, because SQLite checkpoints the write-ahead log and deletes
        // it when the last connection closes.
        orphan = readBytes(wal);  // committed frames, not yet checkpointed
    }
    ASSERT_FALSE(orphan.empty());
    fs::remove(dir.path() / "prefs.sqlite3");
    // Puts the log back without its database, as if only the main file had been deleted. The new
    // store must not pick up "from-the-old-store" from it.
    writeBytes(wal, orphan);

    OpenReport report;
    auto prefs = openSqlitePreferences(dir.path(), &report);
    // Created and not StartedNew, since there was no main file to judge as damaged.
    EXPECT_EQ(report.outcome, OpenOutcome::Created);
    EXPECT_EQ(prefs->keyCount(), 0u);
    EXPECT_TRUE(prefs->quickCheck());
    // No main file was set aside, yet setAsidePath still gives the base name under which the
    // orphaned log was kept.
    EXPECT_TRUE(holdsBytes(fs::path(report.setAsidePath) += "-wal", orphan));
}

TEST(SqlitePreferencesOpen, BackupIsASnapshotAndLeavesNoTemporaryFiles) {
    TempDir dir;
    {
        auto prefs = openSqlitePreferences(dir.path());
        prefs->setInt("money", 1);
        prefs->writeBackup();
        prefs->setInt("money", 2);
        prefs->setString("car", "kei");
        prefs->writeBackup();  // replaces the first backup
        prefs->setInt("money", 3);
    }
    std::set<std::string> names;
    // The store was closed by the block above, so the journal files are gone as well. Anything
    // beyond the store and its backup would be a leftover from writeBackup.
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"prefs.sqlite3", "prefs.sqlite3.bak"}));

    writeBytes(dir.path() / "prefs.sqlite3", "damaged");
    OpenReport report;
    auto prefs = openSqlitePreferences(dir.path(), &report);
    EXPECT_EQ(report.outcome, OpenOutcome::RestoredFromBackup);
    // Money is 2, the value at the second backup. 1 would mean the first backup had not been
    // replaced, and 3 that the backup had followed later writes.
    EXPECT_EQ(snapshot(*prefs, {"money", "car"}),
              (std::map<std::string, std::string>{{"money", "int:2"}, {"car", "text:kei"}}));
}

TEST(SqlitePreferencesOpen, FailedBackupThrowsAndKeepsTheOldOne) {
    TempDir dir;
    auto prefs = openSqlitePreferences(dir.path());
    // A directory squatting on the backup's name: the final rename cannot happen.
    fs::create_directories(dir.path() / "prefs.sqlite3.bak" / "occupied");
    // A file cannot be renamed over a directory, so the backup fails at its last step, when the
    // new copy has already been written. That copy must then be cleaned up, as the check on
    // ".bak.new" below shows.
    EXPECT_THROW(prefs->writeBackup(), PreferencesError);
    EXPECT_TRUE(fs::exists(dir.path() / "prefs.sqlite3.bak" / "occupied"));
    EXPECT_FALSE(fs::exists(dir.path() / "prefs.sqlite3.bak.new"));
    prefs->setInt("money", 1);  // the store itself is unharmed
    EXPECT_TRUE(prefs->quickCheck());
}

// --- Durability under SIGKILL -----------------------------------------------

// The child's writes: plain keys of both kinds, and every fourth step a car
// purchase that takes money, marks the car owned and makes it current in one
// Transaction.
constexpr int32_t kStartMoney = 1'000'000;
std::string plainKey(int i) { return "k" + std::to_string(i); }
std::string ownedKey(int i) { return "owned.car" + std::to_string(i); }
std::string carName(int i) { return "car" + std::to_string(i); }
// Prices run from 100 to 112, so a lost or doubled purchase shifts the balance. Step 3 costs 103
// and takes the starting 1,000,000 down to 999,897.
int32_t price(int i) { return 100 + i % 13; }
// The remainder of i by 4 decides the kind of step: 3 is a purchase, 1 writes text, and 0 and 2
// write integers.
bool isPurchase(int i) { return i % 4 == 3; }
bool isText(int i) { return i % 4 == 1; }

// Safe to run again for the same i, which the durability test needs because a restarted writer
// repeats the first step that was not acknowledged. Plain steps write the same value again, and
// purchases check for the car first.
void writeStep(Preferences& prefs, int i) {
    if (isPurchase(i)) {
        Preferences::Transaction t(prefs);
        if (!prefs.hasKey(ownedKey(i))) {  // a car is bought once, even if the last run died after buying it
            prefs.setInt("money", prefs.getInt("money") - price(i));
            prefs.setInt(ownedKey(i), 1);
            prefs.setString("current", carName(i));
        }
        t.commit();
    } else if (isText(i)) {
        prefs.setString(plainKey(i), "value " + std::to_string(i));
    } else {
        prefs.setInt(plainKey(i), i * 7);
    }
}

// Runs in the forked child: writes from step `first` on, acknowledging each
// finished step over the pipe, until killed.
[[noreturn]] void runWriter(const fs::path& dir, int first, int ackFd) {
    try {
        OpenReport report;
        auto prefs = openSqlitePreferences(dir, &report);
        // Leaves through _exit so that the forked child does not run the parent's exit handlers or
        // flush its copied buffers. Codes 3, 4 and 5 tell a store that did not open normally from
        // a failed acknowledgement and an exception.
        if (report.outcome != OpenOutcome::Opened) ::_exit(3);
        for (int i = first; i < first + 100'000; ++i) {
            writeStep(*prefs, i);
            // The step must be finished before its number is sent; the other way round, a kill in
            // between would acknowledge a write that never happened. Since the next step waits for
            // this one, at most one finished step can lack its acknowledgement.
            if (::write(ackFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(4);
        }
    } catch (...) {
        ::_exit(5);
    }
    ::_exit(0);
}

TEST(SqlitePreferencesDurability, KilledWriterLosesNoAcknowledgedWrite) {
    TempDir dir;
    // The temporary store is closed at the end of the statement, before the first fork. An SQLite
    // connection must not be carried into a child process.
    openSqlitePreferences(dir.path())->setInt("money", kStartMoney);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // From 0.2 to 40 milliseconds, so that kills fall at varying points of opening, writing and
    // committing.
    std::uniform_int_distribution<int> delayUs(200, 40'000);

    std::set<int> acked;
    // The first step the next writer should do, one past the highest acknowledged. If a writer
    // dies after committing step 7 but before reporting it, next stays 7 and the step runs again.
    int next = 0;
    for (int round = 0; round < 40; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            runWriter(dir.path(), next, fds[1]);
        }
        ::close(fds[1]);
        // The pipe is not read while the writer runs. Should it fill up, the child just blocks in
        // write until the kill arrives.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Being killed is the normal end, and exit code 0 means all 100,000 steps were done before
        // the signal came. Any other code is a failure that the child reported itself.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "writer failed in round " << round << " with exit code " << WEXITSTATUS(status);
        int i = 0;
        // Data in the pipe outlives the writer. The loop ends at end of file, which comes only
        // because the parent has closed its own write end and the child is dead.
        while (::read(fds[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i)) {
            acked.insert(i);
            next = std::max(next, i + 1);
        }
        ::close(fds[0]);
    }
    ASSERT_FALSE(acked.empty()) << "no writer got as far as one write";

    OpenReport report;
    auto prefs = openSqlitePreferences(dir.path(), &report);
    EXPECT_EQ(report.outcome, OpenOutcome::Opened) << report.detail;
    EXPECT_TRUE(prefs->quickCheck());

    // Every acknowledged step is there; a step that was not acknowledged may be
    // there too (killed between commit and acknowledgement), but never torn.
    int32_t spent = 0;
    int lastOwned = -1;
    // Includes next itself, the one step that may have been committed without being acknowledged.
    for (int i = 0; i <= next; ++i) {
        if (isPurchase(i)) {
            const bool owned = prefs->hasKey(ownedKey(i));
            // Only an acknowledged purchase has to be there. One without acknowledgement may be
            // present or absent, but if the car is owned its price counts as spent, acknowledged
            // or not.
            if (acked.count(i)) {
                EXPECT_TRUE(owned) << ownedKey(i);
            }
            if (owned) {
                spent += price(i);
                lastOwned = i;
            }
        } else if (acked.count(i) || prefs->hasKey(plainKey(i))) {
            EXPECT_EQ(describe(*prefs, plainKey(i)),
                      isText(i) ? "text:value " + std::to_string(i) : "int:" + std::to_string(i * 7));
        }
    }
    // Each purchase is whole or absent: money matches the cars owned, and the
    // current car is the last one bought.
    EXPECT_EQ(prefs->getInt("money"), kStartMoney - spent);
    // Steps run in rising order, so the highest owned number is the latest purchase. With no car
    // owned, "current" must never have been written.
    EXPECT_EQ(describe(*prefs, "current"), lastOwned < 0 ? "absent" : "text:" + carName(lastOwned));
}

// --- InstanceLock -------------------------------------------------------------

TEST(InstanceLockTest, OneHolderPerDirectoryInThisProcess) {
    TempDir dir;
    auto first = InstanceLock::tryAcquire(dir.path());
    ASSERT_NE(first, nullptr);
    // A second attempt gets null while first is alive, even within the same process, so being
    // refused is an ordinary result and not an exception.
    EXPECT_EQ(InstanceLock::tryAcquire(dir.path()), nullptr);
    first.reset();
    // Destroying the holder is what frees the lock. The lock acquired here is a temporary and is
    // released again at the end of the statement.
    EXPECT_NE(InstanceLock::tryAcquire(dir.path()), nullptr);
}

// The child takes the lock, reports over a pipe and then waits. The parent must be refused while
// the child lives and succeed once it has been killed, although the child never released the lock
// itself.
TEST(InstanceLockTest, HeldByAnotherProcessUntilItDies) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        char got = '0';
        try {
            auto lock = InstanceLock::tryAcquire(dir.path());
            got = lock ? '1' : '0';
            if (::write(fds[1], &got, 1) != 1) ::_exit(4);
            // pause returns after a signal handler has run, hence the loop. The lock object stays
            // in scope throughout, so only the death of the process can free it.
            for (;;) ::pause();  // hold the lock until killed
        } catch (...) {
            ::_exit(5);
        }
    }
    ::close(fds[1]);
    char got = 0;
    // Blocks until the child has tried for the lock, so the attempt below cannot get there first.
    // If the child dies without reporting, the read returns 0 and the test stops here.
    ASSERT_EQ(::read(fds[0], &got, 1), 1);
    ::close(fds[0]);
    EXPECT_EQ(got, '1');
    EXPECT_EQ(InstanceLock::tryAcquire(dir.path()), nullptr);

    ::kill(pid, SIGKILL);
    int status = 0;
    // kill only sends the signal. Waiting for the child makes sure it is really gone before the
    // lock is tried again.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_NE(InstanceLock::tryAcquire(dir.path()), nullptr);
}

}  // namespace
}  // namespace cs

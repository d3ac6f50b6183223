// The store under faults: every I/O point of a first start, a second start,
// a purchase and a recovery is walked with a kill just before it, a kill just
// after it, a failure of that one point (EIO), and a full disk from that
// point on (ENOSPC). Whatever happens, a later clean start finds the old or
// the new state, the backup's progress survives, and nothing is set aside
// unless it was damaged. A power cut (writes after the last sync dropped)
// loses no acknowledged purchase or payout.

#include "engine/prefs/Preferences.h"
#include "engine/prefs/SqlitePreferences.h"
#include "support/FaultVfs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace cs {
namespace {

namespace fs = std::filesystem;
using testing::FaultPlan;
using testing::faultPlan;

class TempDir {
public:
    // In memory where the machine has it: the walk syncs thousands of times,
    // and what it checks is the order of operations, not the disk.
    TempDir() {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "cs-faults-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The game's progress in miniature: owned cars first, then money.
struct Save {
    int32_t money = 0, cars = 0;
    bool exists = false;
    bool operator==(const Save&) const = default;
};
int64_t progress(Preferences& p) {
    if (!p.hasKey("havefile")) return 0;
    return (int64_t{p.getInt("cars")} << 32) | static_cast<uint32_t>(p.getInt("money"));
}
Save saveOf(Preferences& p) { return {p.getInt("money"), p.getInt("cars"), p.hasKey("havefile")}; }
std::string show(const Save& s) {
    return s.exists ? std::to_string(s.money) + "/" + std::to_string(s.cars) : "no save";
}

void writeSave(Preferences& p, int32_t money, int32_t cars) {
    Preferences::Transaction t(p);
    p.setString("havefile", "true");
    p.setInt("money", money);
    p.setInt("cars", cars);
    t.commit();
}

const std::string kGarbage(5000, 'G');

struct Scenario {
    const char* name;
    std::function<void(const fs::path&)> setUp;   // without faults
    std::function<void(const fs::path&)> action;  // under the plan
    std::vector<Save> allowed;                    // what a clean start may find afterwards
    bool damaged;                                 // a damaged file exists and may be set aside
    Save backup;                                  // progress that must survive in some backup or the store
};

std::vector<Scenario> scenarios() {
    const Save none{0, 0, false}, fresh{25000, 1, true}, played{27000, 2, true}, bought{22000, 3, true};
    return {
        {"first start", [](const fs::path&) {},
         [](const fs::path& d) { writeSave(*openSqlitePreferences(d, nullptr, progress), 25000, 1); },
         {none, fresh}, false, none},
        {"second start",
         [](const fs::path& d) {
             auto p = openSqlitePreferences(d, nullptr, progress);
             writeSave(*p, 25000, 1);
             p->writeBackup(progress);
             writeSave(*p, 27000, 2);
         },
         [](const fs::path& d) {
             OpenReport r;
             auto p = openSqlitePreferences(d, &r, progress);
             if (r.outcome == OpenOutcome::Opened) p->writeBackup(progress);
         },
         {played}, false, fresh},
        {"purchase",
         [](const fs::path& d) {
             auto p = openSqlitePreferences(d, nullptr, progress);
             writeSave(*p, 27000, 2);
             p->writeBackup(progress);
         },
         [](const fs::path& d) {
             auto p = openSqlitePreferences(d, nullptr, progress);
             Preferences::Transaction t(*p);
             p->setInt("money", p->getInt("money") - 5000);
             p->setInt("cars", p->getInt("cars") + 1);
             t.commit();
         },
         {played, bought}, false, played},
        {"recovery",
         [](const fs::path& d) {
             {
                 auto p = openSqlitePreferences(d, nullptr, progress);
                 writeSave(*p, 25000, 1);
                 p->writeBackup(progress);
                 writeSave(*p, 27000, 2);
                 p->writeBackup(progress);  // the better one becomes .bak, 25000/1 stays .bak.1? no: equal or more
             }
             std::ofstream(d / "prefs.sqlite3", std::ios::binary | std::ios::trunc) << kGarbage;
             fs::remove(d / "prefs.sqlite3-wal");
             fs::remove(d / "prefs.sqlite3-shm");
         },
         [](const fs::path& d) { openSqlitePreferences(d, nullptr, progress); },
         {played}, true, played},
    };
}

enum class Result { Done, Refused, Killed };

// Runs the action under the plan: in a child for a kill, here for failures.
// A thrown PreferencesError is a refusal the player sees as a message.
Result runChild(const Scenario& s, const fs::path& dir, FaultPlan plan) {
    const bool kills = plan.mode == FaultPlan::Mode::KillBefore || plan.mode == FaultPlan::Mode::KillAfter ||
                       plan.mode == FaultPlan::Mode::PowerCut;
    if (!kills) {
        faultPlan() = plan;
        faultPlan().armed = true;
        Result r = Result::Done;
        try {
            s.action(dir);
        } catch (const PreferencesError&) {
            r = Result::Refused;
        }
        faultPlan() = FaultPlan{};
        return r;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        faultPlan() = plan;
        faultPlan().armed = true;
        int code = 0;
        try {
            s.action(dir);
        } catch (const PreferencesError&) {
            code = 1;
        } catch (...) {
            code = 2;
        }
        faultPlan().armed = false;
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) throw std::runtime_error("the child died of signal " + std::to_string(WTERMSIG(status)));
    switch (WEXITSTATUS(status)) {
        case 0: return Result::Done;
        case 1: return Result::Refused;
        case testing::kKilledExit: return Result::Killed;
        default: throw std::runtime_error("the child failed with " + std::to_string(WEXITSTATUS(status)));
    }
}

int64_t bestBackupProgress(const fs::path& dir) {
    int64_t best = 0;
    for (const char* name : {"prefs.sqlite3", "prefs.sqlite3.bak", "prefs.sqlite3.bak.1"}) {
        if (auto snapshot = readStoreSnapshot(dir / name)) best = std::max(best, progress(*snapshot));
    }
    return best;
}

std::vector<fs::path> setAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.find(".corrupt-") != std::string::npos && n.find("-wal") == std::string::npos &&
            n.find("-shm") == std::string::npos && n.find("-journal") == std::string::npos)
            out.push_back(e.path());
    }
    return out;
}

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One test per scenario, so that CTest runs them side by side.
class PreferencesFaultWalk : public ::testing::TestWithParam<int> {};

TEST_P(PreferencesFaultWalk, NoPointLosesProgress) {
    testing::installFaultInjection();
    struct Mode {
        const char* name;
        FaultPlan::Mode mode;
        int error;
    };
    const Mode modes[] = {{"kill before", FaultPlan::Mode::KillBefore, 0},
                          {"kill after", FaultPlan::Mode::KillAfter, 0},
                          {"fail once (EIO)", FaultPlan::Mode::FailOnce, EIO},
                          {"fail from then on (ENOSPC)", FaultPlan::Mode::FailFrom, ENOSPC}};
    std::ostringstream table;
    table << "scenario | points | mode | runs | old state | new state | refused | killed\n";
    {
        const Scenario s = scenarios().at(static_cast<std::size_t>(GetParam()));
        // How many points the action passes when nothing goes wrong.
        int points = 0;
        {
            TempDir dir;
            s.setUp(dir.path());
            FaultPlan count;
            count.tracing = true;
            const pid_t pid = ::fork();
            if (pid == 0) {
                faultPlan() = count;
                faultPlan().armed = true;
                s.action(dir.path());
                FILE* f = std::fopen((dir.path() / "points").c_str(), "w");
                std::fprintf(f, "%d\n", faultPlan().points);
                for (const auto& t : faultPlan().trace) std::fprintf(f, "%s\n", t.c_str());
                std::fclose(f);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            std::ifstream in(dir.path() / "points");
            in >> points;
        }
        ASSERT_GT(points, 0) << s.name;
        for (const Mode& m : modes) {
            int runs = 0, oldState = 0, newState = 0, refused = 0, killed = 0;
            for (int at = 1; at <= points; ++at) {
                SCOPED_TRACE(std::string(s.name) + " / " + m.name + " at point " + std::to_string(at));
                TempDir dir;
                s.setUp(dir.path());
                const std::string damagedBytes = s.damaged ? bytesOf(dir.path() / "prefs.sqlite3") : "";
                FaultPlan plan;
                plan.mode = m.mode;
                plan.at = at;
                plan.error = m.error ? m.error : EIO;
                Result r = Result::Done;
                ASSERT_NO_THROW(r = runChild(s, dir.path(), plan));
                ++runs;
                refused += r == Result::Refused;
                killed += r == Result::Killed;

                // A later start on a healthy disk.
                OpenReport report;
                std::unique_ptr<SqlitePreferences> p;
                ASSERT_NO_THROW(p = openSqlitePreferences(dir.path(), &report, progress));
                const Save now = saveOf(*p);
                p.reset();
                bool allowed = false;
                for (const Save& a : s.allowed) allowed = allowed || a == now;
                EXPECT_TRUE(allowed) << "found " << show(now);
                if (now == s.allowed.front()) ++oldState; else ++newState;
                EXPECT_GE(bestBackupProgress(dir.path()), (int64_t{s.backup.cars} << 32) | s.backup.money)
                    << "the backup's progress was lost";
                const auto aside = setAside(dir.path());
                if (!s.damaged) {
                    EXPECT_TRUE(aside.empty()) << "set aside without damage: " << aside.front();
                    EXPECT_TRUE(report.outcome == OpenOutcome::Opened || report.outcome == OpenOutcome::Created)
                        << "outcome " << static_cast<int>(report.outcome) << ": " << report.detail;
                } else {
                    bool kept = false;
                    for (const auto& a : aside) kept = kept || bytesOf(a) == damagedBytes;
                    EXPECT_TRUE(kept) << "the damaged file is gone";
                }
            }
            table << s.name << " | " << points << " | " << m.name << " | " << runs << " | " << oldState << " | "
                  << newState << " | " << refused << " | " << killed << "\n";
        }
    }
    std::cout << table.str();
}

std::string scenarioName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"FirstStart", "SecondStart", "Purchase", "Recovery"};
    return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Scenarios, PreferencesFaultWalk, ::testing::Range(0, 4), scenarioName);

}  // namespace
}  // namespace cs

namespace cs {
namespace {

// Purchases and payouts in turn; the state after the first k of them.
constexpr int kOps = 8;
void doOp(Preferences& p, int i) {
    Preferences::Transaction t(p);
    if (i % 2 == 0) {
        p.setInt("money", p.getInt("money") - 1000);
        p.setInt("cars", p.getInt("cars") + 1);
    } else {
        p.setInt("money", p.getInt("money") + 333);
    }
    t.commit();
}
Save stateAfter(int k) {
    Save s{25000, 1, true};
    for (int i = 0; i < k; ++i) {
        if (i % 2 == 0) {
            s.money -= 1000;
            ++s.cars;
        } else {
            s.money += 333;
        }
    }
    return s;
}

TEST(PreferencesPowerCut, AcknowledgedPurchasesAndPayoutsSurvive) {
    testing::installFaultInjection();
    // Run 0 only counts the points; runs 1..points cut the power there.
    int points = 0;
    for (int at = 0; at == 0 || at <= points; ++at) {
        SCOPED_TRACE("power cut at point " + std::to_string(at));
        TempDir dir;
        writeSave(*openSqlitePreferences(dir.path()), 25000, 1);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            auto p = openSqlitePreferences(dir.path());
            faultPlan().mode = at == 0 ? FaultPlan::Mode::Count : FaultPlan::Mode::PowerCut;
            faultPlan().at = at;
            testing::durableImages().clear();
            for (const char* f : {"prefs.sqlite3", "prefs.sqlite3-wal"}) {
                const fs::path file = dir.path() / f;
                if (fs::exists(file)) testing::durableImages()[file.string()] = testing::fileBytes(file.string());
            }
            faultPlan().armed = true;
            for (int i = 0; i < kOps; ++i) {
                doOp(*p, i);
                if (::write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(4);
            }
            const int total = faultPlan().points;
            if (::write(fds[1], &total, sizeof total) != static_cast<ssize_t>(sizeof total)) ::_exit(4);
            ::_exit(0);
        }
        ::close(fds[1]);
        std::vector<int> got;
        int v = 0;
        while (::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) got.push_back(v);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        int acked = static_cast<int>(got.size());
        if (WEXITSTATUS(status) == 0) {
            ASSERT_EQ(at, 0) << "the power cut did not happen";
            points = got.back();
            acked = kOps;
        } else {
            ASSERT_EQ(WEXITSTATUS(status), testing::kKilledExit);
        }
        auto p = openSqlitePreferences(dir.path());
        const Save now = saveOf(*p);
        const bool ok = now == stateAfter(acked) || (acked < kOps && now == stateAfter(acked + 1));
        EXPECT_TRUE(ok) << "after " << acked << " acknowledged: " << show(now);
    }
    EXPECT_GT(points, 0);
}

// A commit whose WAL sync reports failure may still be in the WAL (the data
// reached the disk): after the error the store reads what a restart would
// find, not what it held in memory.
TEST(PreferencesFailedCommit, StoreReadsWhatARestartWouldFind) {
    testing::installFaultInjection();
    for (int err : {EIO, ENOSPC}) {
        SCOPED_TRACE(err);
        TempDir dir;
        auto p = openSqlitePreferences(dir.path());
        p->setInt("money", 9000);
        // The game sees the failure, reads the money again, and then dies
        // before any clean close.
        p.reset();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            auto game = openSqlitePreferences(dir.path());
            game->setInt("cars", 1);  // the WAL and its synced header now exist
            faultPlan() = FaultPlan{};
            faultPlan().mode = FaultPlan::Mode::FailOnceAfter;
            faultPlan().at = 1;
            faultPlan().only = "sync";  // the commit's WAL sync
            faultPlan().error = err;
            faultPlan().armed = true;
            int32_t seen = -1;
            try {
                game->setInt("money", 9007);
                seen = -2;  // the write was meant to fail
            } catch (const PreferencesError&) {
                faultPlan().armed = false;
                seen = game->getInt("money");
            }
            (void)!::write(fds[1], &seen, sizeof seen);
            ::_exit(testing::kKilledExit);
        }
        ::close(fds[1]);
        int32_t seen = 0;
        ASSERT_EQ(::read(fds[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_GE(seen, 0) << "the sync did not fail";
        const int32_t stored = openSqlitePreferences(dir.path())->getInt("money");
        EXPECT_EQ(seen, stored) << "the game showed one amount while the store holds another";
    }
}

}  // namespace
}  // namespace cs

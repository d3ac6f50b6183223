// Bad saves, one row each, on a played save with a good backup: the game
// starts in a defined state and tells the player, or says it cannot open the
// save now and changes nothing on disk.

#include "app/GameSession.h"
#include "engine/core/Engine.h"
#include "engine/physics/RigidBody.h"
#include "engine/prefs/Preferences.h"
#include "engine/prefs/SqlitePreferences.h"
#include "store/PlayerValues.h"
#include "store/SaveNotice.h"
#include "support/FaultVfs.h"
#include "support/TempDataDir.h"
#include "vehicle/VHX_CarControllerV3.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace cs {
namespace {

namespace fs = std::filesystem;

// Plays a save, damages it on disk while no session has it open, then starts the game on it and
// checks the report, the save notice and the files. open() builds a session without starting it,
// which matters because the file is checked while the session is built and the single values once
// it runs. playedSave() has to come before the damage: its second start leaves the backup that the
// expected values come from. Keys and values are stored scrambled, so edits by hand go through
// PlayerValues::scramble. In the last test the save stays whole and the disk fails instead.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeFile(const fs::path& p, const std::string& bytes) {
    // Truncating means that an empty string leaves a file of no bytes. The stream closes at the
    // end of the statement, so the next session sees the whole text.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}
// Changes one stored progress value of a closed save by hand, as an editor would.
void editValue(const fs::path& dir, const std::string& key, const char* sql, const std::string& value = "") {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves just this function, and the calling test goes on.
    ASSERT_EQ(sqlite3_open((dir / "prefs.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The key is given in plain form and scrambled here; the value is stored as passed, so a
    // caller scrambles it unless unreadable text is the point. SQLITE_TRANSIENT makes SQLite copy
    // the text, which is needed because the scrambled string is gone after this statement.
    sqlite3_bind_text(st, 1, PlayerValues::scramble(key).c_str(), -1, SQLITE_TRANSIENT);
    // kDelete has the key as its one parameter, so there is no second place to bind.
    if (sqlite3_bind_parameter_count(st) >= 2) sqlite3_bind_text(st, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    // An UPDATE or DELETE that matches no row also ends in SQLITE_DONE, so the key must be one
    // that the played save holds.
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    // Must come before the close: sqlite3_close refuses while a statement is still open, and the
    // database would stay open under the next session.
    sqlite3_finalize(st);
    sqlite3_close(db);
}
constexpr const char* kSetText = "UPDATE prefs SET value = ?2 WHERE key = ?1";
// editValue binds text, and the CAST turns it into an integer, which gives a value of the wrong
// type for a store that keeps its values as text.
constexpr const char* kSetInt = "UPDATE prefs SET value = CAST(?2 AS INTEGER) WHERE key = ?1";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";

class BadSaveTest : public testing::TempDataDirTest {
protected:
    // Straight into the garage: its start-up is where a save is checked.
    void SetUp() override {
        TempDataDirTest::SetUp();
        // Set before any session is built, since open() hands the options over as they are at that
        // moment.
        options.scene = "Garage_scene";
    }
    std::unique_ptr<GameSession> open() {
        auto s = std::make_unique<GameSession>(options);
        s->engine().log().consoleEnabled = false;
        return s;
    }
    // A played save: 31337 money, the S15 bought and selected; then a clean
    // start, which leaves a good backup of it.
    void playedSave() {
        {
            // The block closes this session before the second start below. The backup is made from
            // what that start finds, so the money and the car must be in the store by then.
            auto game = open();
            game->start();
            game->runSeconds(0.1);
            PlayerValues::setValue("PLAYERMONEY", "31337");
            PlayerValues::addCar("S15");
            PlayerValues::setValue("CURRENTCAR", "S15");
        }
        auto game = open();
        game->start();
        game->runSeconds(0.1);
    }
};

TEST_F(BadSaveTest, EveryRowStartsInADefinedStateAndSaysSo) {
    // What the player has to learn: nothing, that the whole save came from the backup, that it did
    // so because the file was gone, or that single values were put right.
    enum class Told { Nothing, Restored, RestoredMissing, Repaired };
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> damage;
        Told told;
        int32_t money;
        std::set<std::string> cars;  // acceptable current cars
    };
    // With the current car lost or unknown, either owned car is a valid choice, so those rows
    // accept both; the others must keep the S15.
    const std::set<std::string> s15{"S15"}, owned{"AE86", "S15"};
    const auto file = [](const fs::path& d) { return d / "prefs.sqlite3"; };
    // Three kinds of damage. A file that is no usable save is replaced by its backup. Stray side
    // files, named as SQLite names its own, must not disturb a good save and are not mentioned. A
    // single bad value is repaired and the rest kept: money stored as the number 5 comes back as
    // 31337, not as 5.
    const std::vector<Row> rows = {
        {"empty file", [&](const fs::path& d) { writeFile(file(d), ""); }, Told::Restored, 31337, s15},
        {"random bytes", [&](const fs::path& d) { writeFile(file(d), std::string(7000, '\x5A') + "noise"); },
         Told::Restored, 31337, s15},
        {"foreign database",
         [&](const fs::path& d) {
             // Removed first, because sqlite3_open would otherwise open the save itself and add
             // the table to it. The result is a valid database that holds none of the game's data.
             fs::remove(file(d));
             sqlite3* db = nullptr;
             sqlite3_open(file(d).c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE scores (name TEXT, points INT); INSERT INTO scores VALUES ('x', 1);",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         Told::Restored, 31337, s15},
        {"truncated", [&](const fs::path& d) { writeFile(file(d), bytesOf(file(d)).substr(0, 4096 + 100)); },
         Told::Restored, 31337, s15},
        {"stray WAL", [&](const fs::path& d) { writeFile(fs::path(file(d)) += "-wal", std::string(4000, 'w')); },
         Told::Nothing, 31337, s15},
        {"stray journal", [&](const fs::path& d) { writeFile(fs::path(file(d)) += "-journal", std::string(600, 'j')); },
         Told::Nothing, 31337, s15},
        {"stray SHM", [&](const fs::path& d) { writeFile(fs::path(file(d)) += "-shm", std::string(32768, 's')); },
         Told::Nothing, 31337, s15},
        {"store missing beside its backup", [&](const fs::path& d) { fs::remove(file(d)); }, Told::RestoredMissing,
         31337, s15},
        {"money stored as a number", [](const fs::path& d) { editValue(d, "PLAYERMONEY", kSetInt, "5"); },
         Told::Repaired, 31337, s15},
        {"money not a number",
         [](const fs::path& d) { editValue(d, "PLAYERMONEY", kSetText, PlayerValues::scramble("ABC")); },
         Told::Repaired, 31337, s15},
        {"money absurdly long",
         [](const fs::path& d) { editValue(d, "PLAYERMONEY", kSetText, PlayerValues::scramble(std::string(5000, '9'))); },
         Told::Repaired, 31337, s15},
        {"money with foreign characters", [](const fs::path& d) { editValue(d, "PLAYERMONEY", kSetText, "lots"); },
         Told::Repaired, 31337, s15},
        {"money missing", [](const fs::path& d) { editValue(d, "PLAYERMONEY", kDelete); }, Told::Repaired, 31337, s15},
        {"current car missing", [](const fs::path& d) { editValue(d, "CURRENTCAR", kDelete); }, Told::Repaired, 31337,
         owned},
        {"current car not in the showroom",
         [](const fs::path& d) { editValue(d, "CURRENTCAR", kSetText, PlayerValues::scramble("ZZ9")); },
         Told::Repaired, 31337, owned},
        {"current car's engine stage missing", [](const fs::path& d) { editValue(d, "S15_ENGINE", kDelete); },
         Told::Repaired, 31337, s15},
        {"a colour that is no colour",
         [](const fs::path& d) { editValue(d, "S15_BODYCOLOR", kSetText, PlayerValues::scramble("1.2")); },
         Told::Repaired, 31337, s15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Takes away the damaged save and its backup from the row before, so that each row starts
        // from the same played save.
        fs::remove_all(dir);
        playedSave();
        row.damage(dir);
        auto game = open();
        auto notice = SaveNotice::of(game->engine());
        // Read before start(), so it shows what building the session made of the file. The repairs
        // are looked at after the run, when the garage has checked the values.
        const SaveNotice::Opening opening = notice->opening;
        game->start();
        game->runSeconds(0.1);
        const RunReport r = game->report();
        ASSERT_EQ(r.scene, "Garage_scene");
        EXPECT_EQ(r.money, row.money);
        EXPECT_TRUE(row.cars.count(r.currentCar)) << r.currentCar;
        switch (row.told) {
            case Told::Nothing: EXPECT_TRUE(notice->empty()) << notice->text(false); break;
            case Told::Restored: EXPECT_EQ(opening, SaveNotice::Opening::Restored); break;
            case Told::RestoredMissing: EXPECT_EQ(opening, SaveNotice::Opening::RestoredMissing); break;
            case Told::Repaired: EXPECT_FALSE(notice->repairs.empty()); break;
        }
        if (row.told != Told::Nothing) {
            // On screen: the notice panel is up with the text.
            SceneObject* panel = game->engine().findObject("GarageCanvas/SaveNotice/Panel", true);
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(panel->activeSelf());
        }
        // Nothing is left broken: the next start is a clean one.
        game.reset();
        auto again = open();
        EXPECT_TRUE(SaveNotice::of(again->engine())->empty()) << SaveNotice::of(again->engine())->text(false);
    }
}

TEST_F(BadSaveTest, StageFarOutOfRangeKeepsTheCarPhysical) {
    playedSave();
    // Scrambled like a real value, so it can be read and is far too large, not broken. It must be
    // kept without a repair, and the car's mass must still come out above zero.
    editValue(dir, "S15_WEIGHT", kSetText, PlayerValues::scramble("99"));
    // Changed after playedSave(), which needs the garage, and before open(), which takes the
    // options over.
    options.scene = "TestTrack";
    auto game = open();
    game->start();
    game->runSeconds(1.0);
    auto* car = game->engine().findObjectOfType<VHX_CarControllerV3>();
    ASSERT_NE(car, nullptr);
    EXPECT_GT(car->rigid->mass(), 0.0f);
    EXPECT_TRUE(SaveNotice::of(game->engine())->repairs.empty()) << "a readable value is not repaired";
}

// A full disk, a read-only file system, a busy or failing disk: the game
// says it cannot open the save now, and nothing on disk changes.
TEST_F(BadSaveTest, SaveThatCannotBeOpenedNowIsLeftAsItIs) {
    // Has to be in place before the first session opens its store. The faults stay off until armed
    // is set.
    testing::installFaultInjection();
    struct Row {
        const char* name;
        testing::FaultPlan::Mode mode;
        int error;
    };
    const Row rows[] = {{"full disk", testing::FaultPlan::Mode::FailFrom, ENOSPC},
                        {"read-only file system", testing::FaultPlan::Mode::FailFrom, EROFS},
                        {"failing disk", testing::FaultPlan::Mode::FailFrom, EIO}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir);
        playedSave();
        // File names with their contents, so the comparison also notices a file that was added or
        // removed.
        std::map<std::string, std::string> before;
        for (const auto& e : fs::directory_iterator(dir)) before[e.path().filename().string()] = bytesOf(e.path());
        testing::faultPlan() = {};
        testing::faultPlan().mode = row.mode;
        testing::faultPlan().at = 1;
        testing::faultPlan().error = row.error;
        // Set last, after the played save and the snapshot, so that both are made on a working
        // disk.
        testing::faultPlan().armed = true;
        try {
            // The error may come from building the session or from starting it; both are inside
            // the try, and the failure below is reached when neither throws.
            auto game = open();
            game->start();
            game->runSeconds(0.1);
            ADD_FAILURE() << "the game started on a disk that takes no writes";
        } catch (const SessionError& e) {
            EXPECT_EQ(e.exitCode, 1);
            EXPECT_TRUE(e.showOnScreen);
            EXPECT_NE(std::string(e.what()).find("cannot be opened right now"), std::string::npos) << e.what();
            // The one message carries the English and the Chinese text together, so both are
            // looked for without setting a language.
            EXPECT_NE(std::string(e.what()).find("现在无法打开存档"), std::string::npos) << e.what();
        }
        // Turns the faults off again before the new session below, which has to find the save
        // whole and with nothing to tell the player.
        testing::faultPlan() = {};
        std::map<std::string, std::string> after;
        for (const auto& e : fs::directory_iterator(dir)) after[e.path().filename().string()] = bytesOf(e.path());
        EXPECT_EQ(after, before) << "files changed";
        // Once the disk is healthy again, everything is there.
        auto game = open();
        game->start();
        game->runSeconds(0.1);
        EXPECT_EQ(game->report().money, 31337);
        EXPECT_TRUE(SaveNotice::of(game->engine())->empty());
    }
}

}  // namespace
}  // namespace cs

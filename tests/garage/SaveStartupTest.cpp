// Save creation and migration at garage start.

#include "store/CarDataSet.h"
#include "support/GarageFixture.h"
#include "vehicle/VHX_Settings.h"

namespace cs::testing {
namespace {

using SaveStartupTest = GarageFixture;

// Writes one car's first values, as a save of an older layout holds them.
void oldCar(const std::string& code) {
    // Fills in the whole set for one car but does not mark it as bought or touch Version. Both
    // offsets thereby get the set's first value, 50 for the front one, where a finished start
    // leaves 10; that difference shows whether the migration ran.
    for (const CarElement& e : kCarDataSet) {
        PlayerValues::replaceElementInDataSet(code, std::string(e.name), std::string(e.firstValue));
    }
}

TEST_F(SaveStartupTest, FirstStartCreatesACompleteSave) {
    // Capturing has to begin before the garage opens, because the lines counted at the end are
    // logged during its start.
    LogCapture log(engine.log());
    openGarage();
    EXPECT_EQ(value("PLAYERMONEY"), "25000");
    EXPECT_EQ(value("CURRENTCAR"), "AE86");
    EXPECT_TRUE(PlayerValues::isCarBought("AE86"));
    for (std::string_view code : kFactoryOffsetCars) {
        std::string c(code);
        if (c != "AE86") {
            EXPECT_FALSE(PlayerValues::isCarBought(c)) << c;
        }
        EXPECT_EQ(element(c, "FRONTOFFSET"), "10") << c;
        EXPECT_EQ(element(c, "REAROFFSET"), "10") << c;
    }
    // The cars that come with a turbo (catalogue rows), and their stage.
    const std::pair<const char*, const char*> turbos[] = {
        {"RX7", "1"}, {"FRS", "1"}, {"RWB", "2"}, {"GT86", "1"}, {"R34", "1"}, {"M1", "2"}, {"M4", "2"},
        {"CLA45", "3"}, {"EVO", "2"}, {"R35", "2"}, {"SPR", "1"}, {"WRX", "2"}, {"S14", "1"}, {"S15", "1"},
    };
    for (const auto& [car, stage] : turbos) {
        // A car that comes with a turbo has that stage both fitted and as its highest one.
        EXPECT_EQ(element(car, "TURBO"), stage) << car;
        EXPECT_EQ(element(car, "TURBOMAX"), stage) << car;
    }
    EXPECT_EQ(element("AE86", "TURBOMAX"), "0");
    EXPECT_EQ(element("AE86", "BODYCOLOR"), "100.100.100");
    EXPECT_EQ(store.getString("Version"), "3");
    EXPECT_EQ(store.getString("havefile"), "true");
    EXPECT_EQ(store.getInt("gearbox", -1), 0);
    EXPECT_TRUE(VHX_Settings::Instance()->useAutomaticGear);
    EXPECT_EQ(store.getInt("Volume", -1), 100);
    EXPECT_FLOAT_EQ(engine.platform().masterVolume, 1.0f);
    EXPECT_EQ(store.getInt("MULT", -1), 1);
    // The quality is compared with the platform's current level and not with a fixed number: a
    // first start records what is already set.
    EXPECT_EQ(store.getInt("Graphics", -1), engine.platform().qualityLevel);
    // The migration pass of the same start finds every car.
    EXPECT_EQ(log.count("New car "), 26);
    EXPECT_EQ(log.count("Its car from older version "), 26);
    EXPECT_TRUE(log.contains("3"));
}

TEST_F(SaveStartupTest, StateTable) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool firstStartRuns, migrationRuns;
    };
    // Returns a function instead of writing at once, because the table is built before the engine
    // of a case exists. Engine::current() must mean that engine when the values are written. A
    // null version leaves the key out.
    auto withVersion = [](const char* v) {
        return [v] {
            Preferences& p = Engine::current().prefs();
            p.setString("havefile", "true");
            if (v) p.setString("Version", v);
            PlayerValues::setValue("PLAYERMONEY", "777");
            PlayerValues::setValue("CURRENTCAR", "AE86");
            for (std::string_view c : kFactoryOffsetCars) oldCar(std::string(c));
            PlayerValues::addCar("AE86");
            // 33 is neither the set's first value nor the factory 10, so it survives only if no
            // pass rewrites the offsets.
            PlayerValues::replaceElementInDataSet("AE86", "FRONTOFFSET", "33");
        };
    };
    const Case cases[] = {
        {"empty store", [] {}, true, true},
        {"havefile without Version", withVersion(nullptr), false, true},
        {"Version 2", withVersion("2"), false, true},
        {"Version 3", withVersion("3"), false, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own engine and an empty store in memory, so nothing saved by one case
        // decides the start of the next.
        Engine e;
        auto mem = makeMemoryPreferences();
        e.setPreferences(mem.get());
        e.log().consoleEnabled = false;
        registerContent(e, defaultDataRoot());
        c.prepare();
        LogCapture log(e.log());
        e.loadSceneNow(kGarageScene);
        e.frame(1.0f / 60.0f);
        // havefile decides whether the first-start block runs, and its log line is the sign of it.
        // Version separately decides the migration, which is why an old save can migrate without
        // losing its money.
        EXPECT_EQ(log.count("New car ") > 0, c.firstStartRuns) << c.name;
        EXPECT_EQ(mem->getString("Version"), "3") << c.name;
        // Both passes end with the factory 10, so 33 is left only in the case of Version 3, where
        // neither runs.
        EXPECT_EQ(PlayerValues::paintInDataSet("AE86", "FRONTOFFSET"), c.migrationRuns ? "10" : (c.firstStartRuns ? "10" : "33"))
            << c.name;
        EXPECT_EQ(PlayerValues::getValue("PLAYERMONEY"), c.firstStartRuns ? "25000" : "777") << c.name;
        EXPECT_EQ(mem->getInt("MULT", 0), 1) << c.name;
    }
}

TEST_F(SaveStartupTest, MigrationKeepsThePlayersCarsAndTurbos) {
    // With havefile set and Version absent, the start skips the first-start block and goes
    // straight to the migration.
    store.setString("havefile", "true");
    PlayerValues::setValue("PLAYERMONEY", "5000");
    PlayerValues::setValue("CURRENTCAR", "S14");
    for (std::string_view c : kFactoryOffsetCars) {
        if (c != "RWB") oldCar(std::string(c));  // a car added since that save
    }
    PlayerValues::addCar("S14");
    PlayerValues::replaceElementInDataSet("S14", "BODYCOLOR", "10.20.30");
    // The EVO comes with stage 2, but this save has 1 fitted and 3 as its highest. Both must stay:
    // the migration may not reset a turbo to the catalogue's stage. The S14 below ends with its
    // catalogue stage 1 in both values.
    PlayerValues::replaceElementInDataSet("EVO", "TURBO", "1");
    PlayerValues::replaceElementInDataSet("EVO", "TURBOMAX", "3");
    openGarage();
    EXPECT_EQ(element("S14", "BODYCOLOR"), "10.20.30");
    EXPECT_EQ(element("S14", "TURBO"), "1");
    EXPECT_EQ(element("S14", "TURBOMAX"), "1");
    // The offsets are the exception to keeping the player's values: they are set to the factory 10
    // even on an owned car.
    EXPECT_EQ(element("S14", "FRONTOFFSET"), "10");
    EXPECT_EQ(element("EVO", "TURBOMAX"), "3");
    EXPECT_EQ(element("EVO", "TURBO"), "1");
    EXPECT_EQ(element("RWB", "TURBOPSI"), "100") << "a new car gets the full set";
    EXPECT_EQ(element("RWB", "TURBOMAX"), "2");
    EXPECT_EQ(value("PLAYERMONEY"), "5000");
    EXPECT_EQ(value("CURRENTCAR"), "S14");
}

TEST_F(SaveStartupTest, SettingsKeys) {
    // There is no havefile here, so the first-start block runs as well. Settings already stored
    // must win over its defaults: 35 stays instead of becoming 100 and gives a master volume of
    // 0.35, and gearbox 1 means manual.
    store.setInt("Volume", 35);
    store.setInt("gearbox", 1);
    openGarage();
    EXPECT_FLOAT_EQ(engine.platform().masterVolume, 0.35f);
    EXPECT_EQ(store.getInt("Volume", 0), 35);
    EXPECT_FALSE(VHX_Settings::Instance()->useAutomaticGear);
}

TEST_F(SaveStartupTest, InterruptedFirstStartLeavesNoHalfSave) {
    // The write of the money fails: nothing of the first-start block stays.
    std::string money = PlayerValues::scramble("PLAYERMONEY");
    // Keys of player values are stored scrambled, so the failing write has to be matched by the
    // scrambled name.
    store.failWrite = [&](const std::string& key) { return key == money; };
    openGarage();
    EXPECT_FALSE(store.hasKey("havefile"));
    // The mark for the bought car belongs to the same block as the money, so it must be undone
    // with it. Without havefile the next start counts as a first one again.
    EXPECT_FALSE(store.hasKey(PlayerValues::scramble("AE86_ISBOUGHT")));
    EXPECT_TRUE(store.hasKey("Volume")) << "writes before the block stay";
    // The next start creates the save whole.
    store.failWrite = nullptr;
    openGarage();
    EXPECT_EQ(value("PLAYERMONEY"), "25000");
    EXPECT_EQ(store.getString("Version"), "3");
}

TEST_F(SaveStartupTest, InterruptedMigrationDoesNotMarkTheVersion) {
    store.setString("havefile", "true");
    PlayerValues::setValue("PLAYERMONEY", "100");
    for (std::string_view c : kFactoryOffsetCars) oldCar(std::string(c));
    std::string lastOffset = PlayerValues::scramble("RWB_REAROFFSET");
    // The write fails on the RWB while the check below reads the AE86, so the rollback has to
    // reach across cars.
    store.failWrite = [&](const std::string& key) { return key == lastOffset; };
    openGarage();
    // With Version still absent, the next start tries the migration again.
    EXPECT_FALSE(store.hasKey("Version"));
    EXPECT_EQ(element("AE86", "FRONTOFFSET"), "50") << "rolled back with the rest";
}

}  // namespace
}  // namespace cs::testing

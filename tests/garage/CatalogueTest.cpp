// The car catalogue as data: its rows carry the factory turbo and look and
// the body, bad rows are named, and a car is added by data alone.

#include "content/CarCatalogue.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "store/PlayerValues.h"
#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"
#include "support/FaultyPreferences.h"
#include "support/GarageFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace cs::testing {
namespace {

namespace fs = std::filesystem;

// Each test works on its own copy of the data folder. Edits are made to the parsed rows in cars
// and reach the loaders only after write() puts them back on disk.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes that run side by side out of each other's
        // folders.
        root = fs::temp_directory_path() / ("cs-catalogue-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that never reached TearDown may have left, since the copy below throws
        // on files that already exist. A missing folder is no error here.
        fs::remove_all(root);
        fs::copy(defaultDataRoot(), root, fs::copy_options::recursive);
        std::ifstream in(root / "cars.json");
        cars = nlohmann::json::parse(in);
    }
    void TearDown() override { fs::remove_all(root); }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a loader opens it.
    void write() { std::ofstream(root / "cars.json") << cars.dump(1); }

    fs::path root;
    nlohmann::json cars;
};

TEST_F(CatalogueTest, BadRowsNameTheCarAndTheField) {
    // change spoils one row in place; error is a fragment the message must contain, not the whole
    // text.
    struct Case { std::function<void(nlohmann::json&)> change; const char* error; };
    const Case cases[] = {
        {[](nlohmann::json& c) { c["look"]["paintType"] = 4; }, "look: field 'paintType'"},
        {[](nlohmann::json& c) { c["look"]["bodyColor"] = "10.20"; }, "field 'bodyColor'"},
        {[](nlohmann::json& c) { c["look"].erase("rims"); }, "missing field 'rims'"},
        {[](nlohmann::json& c) { c["code"] = "ae86"; }, "field 'code'"},
        {[](nlohmann::json& c) { c["body"]["spoiler"] = "fin"; }, "field 'spoiler'"},
        {[](nlohmann::json& c) { c["body"]["grille"] = "chrome"; }, "field 'grille'"},
        {[](nlohmann::json& c) { c["body"]["wedge"] = 0.5; }, "field 'wedge'"},
        {[](nlohmann::json& c) { c["body"]["overhangFront"] = 1.4; }, "add up to the length"},
        {[](nlohmann::json& c) { c["name"].erase("zh"); }, "missing field 'zh'"},
        {[](nlohmann::json& c) { c["factoryTurbo"] = 5; }, "field 'factoryTurbo'"},
        {[](nlohmann::json& c) { c["tyreGrip"] = 0.0; }, "field 'tyreGrip'"},
    };
    const nlohmann::json original = cars;
    for (const Case& c : cases) {
        // Starting again from the untouched rows leaves one fault per case; otherwise an earlier
        // fault could be the one reported.
        cars = original;
        c.change(cars["cars"][0]);
        write();
        try {
            loadCarCatalogue(root / "cars.json");
            // Reached only when the bad row loads. It records the failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << c.error;
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("cars.json: cars[0]"), std::string::npos) << what;
            EXPECT_NE(what.find(c.error), std::string::npos) << what;
        }
    }
    // A look's rim model beyond the rim models is caught when the content loads.
    cars = original;
    cars["cars"][0]["look"]["rims"] = 16;
    write();
    Engine engine;
    engine.log().consoleEnabled = false;
    EXPECT_THROW(registerContent(engine, root), std::runtime_error);
}

TEST_F(CatalogueTest, ACarIsAddedByDataAlone) {
    // A deep copy of a valid row, so fields not replaced below, such as body and tyreGrip, keep
    // values that load.
    nlohmann::json car = cars["cars"][0];
    car["code"] = "NEW1";
    car["name"] = {{"en", "New One"}, {"zh", "新车"}};
    car["factoryTurbo"] = 2;
    car["look"] = {{"paintType", 0}, {"rimsPaintType", 2}, {"bodyColor", "10.20.30"}, {"rimsColor", "40.50.60"},
                   {"rims", 11}};
    cars["cars"].push_back(car);
    write();

    Engine engine;
    engine.log().consoleEnabled = false;
    auto memory = makeMemoryPreferences();
    FaultyPreferences store(*memory);
    engine.setPreferences(&store);
    registerContent(engine, root);
    // Stops the test if the scene fails to load, as the frame and the checks below depend on it.
    ASSERT_TRUE(engine.loadSceneNow(kGarageScene));
    engine.frame(1.0f / 60.0f);
    // The numbers in the row come back as text: factoryTurbo 2 is read as "2" and rims 11 as "11".
    EXPECT_EQ(PlayerValues::paintInDataSet("NEW1", "TURBOMAX"), "2");
    EXPECT_EQ(PlayerValues::paintInDataSet("NEW1", "BODYCOLOR"), "10.20.30");
    EXPECT_EQ(PlayerValues::paintInDataSet("NEW1", "CURRENTRIMS"), "11");
    EXPECT_EQ(PlayerValues::paintInDataSet("NEW1", "FRONTOFFSET"), "50") << "not one of the migration's own cars";
    // Both template names contain the new code, which only the added row supplies.
    EXPECT_NE(engine.resources().findTemplate("MENUCARS/NEW1"), nullptr);
    EXPECT_NE(engine.resources().findTemplate("RIMS/NEW1/15"), nullptr);
}

class ShowroomNameTest : public GarageFixture {};

TEST_F(ShowroomNameTest, TheShowroomNamesTheCarOnShowInBothLanguages) {
    openGarage();
    // The same label is kept throughout, so one object has to show all three texts.
    TextLabel& name = *engine.findObject("GarageCanvas/Showroom/CarName")->getComponent<TextLabel>();
    EXPECT_EQ(name.text(), "AE86 Hatch");
    click("GarageCanvas/Showroom/Next");
    frame();
    EXPECT_EQ(name.text(), "240SX Coupe");
    // Nothing but this value changes; the label must follow within one frame, still on the second
    // car.
    LanguageManager::mLanguage = Language::Chinese;
    frame();
    EXPECT_EQ(name.text(), "240SX 轿跑");
}

}  // namespace
}  // namespace cs::testing

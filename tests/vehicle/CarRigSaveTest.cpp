// The car rig drives each car on the values a player's new save gives it:
// every per-car value of the rig's stock save is the one the garage's first
// start stores (a car that comes with a turbo has its factory stage).

#include "support/CarRig.h"

#include "localisation/Language.h"
#include "store/CarDataSet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace cs::testing {
namespace {

using CarValues = std::map<std::string, std::string>;  // element -> stored text

CarValues valuesOf(const std::string& code) {
    CarValues v;
    for (const CarElement& e : kCarDataSet) v[std::string(e.name)] = PlayerValues::paintInDataSet(code, std::string(e.name));
    return v;
}

TEST(CarRigSave, EveryCarStartsFromTheGamesNewSave) {
    std::map<std::string, CarValues> game;
    {
        Engine engine;
        auto memory = makeMemoryPreferences();
        engine.setPreferences(memory.get());
        engine.log().consoleEnabled = false;
        registerContent(engine, defaultDataRoot());
        ASSERT_TRUE(engine.loadSceneNow(kGarageScene));
        engine.frame(1.0f / 60.0f);
        for (const CarEntry& c : loadCarCatalogue(defaultDataRoot() / "cars.json")) game[c.code] = valuesOf(c.code);
        LanguageManager::mLanguage = Language::English;  // as the other tests expect it
    }
    int factoryTurbos = 0;
    for (const auto& [code, expected] : game) {
        CarRig rig;
        rig.stockSave(code);
        const CarValues got = valuesOf(code);
        for (const auto& [element, value] : expected) {
            // The first start also gives the player the first car.
            if (element == "ISBOUGHT") continue;
            EXPECT_EQ(got.at(element), value) << code << " " << element;
        }
        if (catalogueCar(code).factoryTurbo > 0) {
            ++factoryTurbos;
            EXPECT_EQ(got.at("TURBO"), std::to_string(catalogueCar(code).factoryTurbo)) << code;
        }
    }
    EXPECT_GT(factoryTurbos, 0) << "the catalogue has cars that come with a turbo";
}

}  // namespace
}  // namespace cs::testing

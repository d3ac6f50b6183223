// The upgrades panel: browsing, buying and switching stages, the buttons of
// every row after a purchase, and the menu buttons that open the panels.

#include "content/GaragePanels.h"
#include "engine/ui/UiSystem.h"
#include "garage/PartData.h"
#include "garage/Parts.h"
#include "support/GarageFixture.h"

namespace cs::testing {
namespace {

// Drives the garage's upgrades panel against a save and checks three things after each step: the
// stage a row displays, the button and price it offers, and what the store holds. Stages are
// reached with the row's up and down arrows. Up to the highest bought stage an arrow also puts the
// stage in use, while above it the arrow only browses until a purchase. The helpers write the save
// directly and read the labels as text, so a test prepares the save, opens the panel and then
// compares the two sides. The last test covers the menu buttons that swap this panel with the
// tuning one.
class UpgradesTest : public GarageFixture {
protected:
    void SetUp() override { openGarage(); }

    // Passes true so that objects in closed panels are found too, and throws with the path, so a
    // wrong path ends the test by name instead of through a null pointer.
    SceneObject& object(const std::string& path) {
        SceneObject* o = engine.findObject(path, true);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Clicks without running a frame, so a test sees the handler's effect alone.
    void click(const std::string& path) {
        std::string error;
        // The message carries the reason that clickObject gives, so a click that is refused counts
        // as a failed check in itself.
        ASSERT_TRUE(engine.system<UiSystem>().clickObject(object(path), &error)) << path << ": " << error;
    }
    void openUpgrades() { click("GarageCanvas/Menu/UpgradesButton"); }
    PartData& row(const std::string& element) {
        return *object("GarageCanvas/Upgrades/" + element).getComponent<PartData>();
    }
    // Writes only the save. Money set before opening is what the rows load; money set while the
    // panel is open leaves the displayed buttons as they were, which the stale button test relies
    // on.
    void setMoney(int32_t money) { PlayerValues::setValue("PLAYERMONEY", std::to_string(money)); }
    // Keeps two values per part: the stage in use under the element's name and the highest bought
    // one under the name plus MAX, so ("BRAKES", 3, 3) writes BRAKES and BRAKESMAX.
    void setStages(const std::string& element, int current, int max) {
        PlayerValues::replaceElementInDataSet("AE86", element, std::to_string(current));
        PlayerValues::replaceElementInDataSet("AE86", element + "MAX", std::to_string(max));
    }

    // The stage displayed, which while browsing is higher than the stored one.
    std::string stage(PartData& r) { return r.stageText->getComponent<TextLabel>()->text(); }
    std::string price(const Ref<SceneObject>& button) {
        return button->transform().find("Price")->object().getComponent<TextLabel>()->text();
    }
    // What the row's button area shows: "" (nothing), "buy <price>" or "cant <price>".
    std::string offer(PartData& r) {
        // No test expects "both", so two buttons showing at once fail the comparison with a
        // readable word.
        if (shown(r.buttonCanBuy) && shown(r.buttonCantBuy)) return "both";
        if (shown(r.buttonCanBuy)) return "buy " + price(r.buttonCanBuy);
        if (shown(r.buttonCantBuy)) return "cant " + price(r.buttonCantBuy);
        return "";
    }
    // Reads the AE86 whichever car is current; tests that switch cars call element with the other
    // car's name.
    std::string stored(const std::string& name) { return element("AE86", name); }
    std::string moneyLabel() {
        return object("GarageCanvas/Upgrades").getComponent<Parts>()->cash->text();
    }
};

TEST_F(UpgradesTest, BrowsingAboveTheBoughtStagesShowsEachPrice) {
    setMoney(5000);
    openUpgrades();
    PartData& engineRow = row("ENGINE");
    EXPECT_EQ(stage(engineRow), "STOCK");
    EXPECT_EQ(offer(engineRow), "");
    EXPECT_EQ(moneyLabel(), "5000");

    struct Step { void (PartData::*arrow)(); const char* stage; const char* offer; };
    // With 5000 the prices 1000 and 4000 can be paid and 12000 can't, so the button changes
    // between RACING and PRO in both directions.
    const Step steps[] = {
        {&PartData::upStage, "STREET", "buy 1000"},
        {&PartData::upStage, "RACING", "buy 4000"},
        {&PartData::upStage, "PRO", "cant 12000"},
        {&PartData::upStage, "PRO", "cant 12000"},  // the top: stays
        {&PartData::downStage, "RACING", "buy 4000"},
    };
    int i = 0;
    for (const Step& s : steps) {
        (engineRow.*s.arrow)();
        EXPECT_EQ(stage(engineRow), s.stage) << "step " << i;
        EXPECT_EQ(offer(engineRow), s.offer) << "step " << i;
        ++i;
    }
    // Browsing writes nothing.
    EXPECT_EQ(stored("ENGINE"), "0");
    EXPECT_EQ(stored("ENGINEMAX"), "0");
    EXPECT_EQ(value("PLAYERMONEY"), "5000");
}

TEST_F(UpgradesTest, BuyingAStageAboveTheNextPaysOnlyItsPriceAndFreesTheOnesBelow) {
    setMoney(5000);
    openUpgrades();
    PartData& engineRow = row("ENGINE");
    engineRow.upStage();
    engineRow.upStage();
    // Goes through the button itself, so its binding to the purchase is covered as well. RACING
    // costs 4000 and the skipped STREET is not charged: 5000 - 4000 leaves 1000.
    click("GarageCanvas/Upgrades/ENGINE/Buy");
    EXPECT_EQ(value("PLAYERMONEY"), "1000");
    EXPECT_EQ(stored("ENGINE"), "2");
    EXPECT_EQ(stored("ENGINEMAX"), "2");
    EXPECT_EQ(stage(engineRow), "RACING");
    EXPECT_EQ(offer(engineRow), "");
    EXPECT_EQ(moneyLabel(), "1000");

    // Every stage up to the bought one is in use at once, for free.
    struct Step { void (PartData::*arrow)(); const char* stage; const char* stored; const char* offer; };
    const Step steps[] = {
        {&PartData::downStage, "STREET", "1", ""},
        {&PartData::downStage, "STOCK", "0", ""},
        {&PartData::downStage, "STOCK", "0", ""},  // the bottom: stays
        {&PartData::upStage, "STREET", "1", ""},
        {&PartData::upStage, "RACING", "2", ""},
        {&PartData::upStage, "PRO", "2", "cant 12000"},  // above the bought ones: only browses
    };
    int i = 0;
    for (const Step& s : steps) {
        (engineRow.*s.arrow)();
        EXPECT_EQ(stage(engineRow), s.stage) << "step " << i;
        EXPECT_EQ(stored("ENGINE"), s.stored) << "step " << i;
        EXPECT_EQ(offer(engineRow), s.offer) << "step " << i;
        ++i;
    }
    // Stepping down never lowered the highest bought stage, which is why the way back up cost
    // nothing.
    EXPECT_EQ(stored("ENGINEMAX"), "2");
    EXPECT_EQ(value("PLAYERMONEY"), "1000");
}

TEST_F(UpgradesTest, WithTheTopStageInUseUpChangesNothingAndDownIsFree) {
    // With no money at all, the return from RACING to PRO below can only succeed if it is free.
    setMoney(0);
    setStages("BRAKES", 3, 3);
    openUpgrades();
    PartData& brakes = row("BRAKES");
    EXPECT_EQ(stage(brakes), "PRO");
    brakes.upStage();
    EXPECT_EQ(stage(brakes), "PRO");
    EXPECT_EQ(offer(brakes), "");
    brakes.downStage();
    EXPECT_EQ(stage(brakes), "RACING");
    EXPECT_EQ(stored("BRAKES"), "2");
    brakes.upStage();
    EXPECT_EQ(stage(brakes), "PRO");
    EXPECT_EQ(stored("BRAKES"), "3");
    EXPECT_EQ(stored("BRAKESMAX"), "3");
    EXPECT_EQ(value("PLAYERMONEY"), "0");
}

TEST_F(UpgradesTest, APurchaseRetestsTheOtherRowsBrowsedStages) {
    setMoney(5000);
    openUpgrades();
    PartData& brakes = row("BRAKES");
    brakes.upStage();
    brakes.upStage();
    ASSERT_EQ(offer(brakes), "buy 4000");

    row("ENGINE").upStage();
    // Only the ENGINE row is told to buy, so a change in the BRAKES row's offer comes from the
    // purchase. The money goes 5000, 4000, 3000 against a price of 4000: the second purchase is
    // the one that turns the offer.
    row("ENGINE").buyUpgrade();
    EXPECT_EQ(value("PLAYERMONEY"), "4000");
    EXPECT_EQ(offer(brakes), "buy 4000") << "exactly the price still buys";
    EXPECT_EQ(offer(row("ENGINE")), "");
    EXPECT_EQ(offer(row("TURBO")), "") << "a row not browsing shows no button";

    row("WEIGHT").upStage();
    row("WEIGHT").buyUpgrade();
    EXPECT_EQ(value("PLAYERMONEY"), "3000");
    EXPECT_EQ(offer(brakes), "cant 4000");
    EXPECT_EQ(stage(brakes), "RACING");
}

TEST_F(UpgradesTest, AFailedPurchaseTakesNoMoney) {
    // Each of the two stage writes fails in turn. Whichever it is, money and both stages must read
    // as before, so a purchase may not stay half written.
    for (const char* failing : {"AE86_ENGINEMAX", "AE86_ENGINE"}) {
        setMoney(5000);
        setStages("ENGINE", 0, 0);
        openUpgrades();
        PartData& engineRow = row("ENGINE");
        // The first pass leaves the panel open after a browse; reloading the row makes the arrow
        // start from STOCK again in the second pass.
        engineRow.UpdateAll();
        engineRow.upStage();
        // The store sees scrambled keys, so the failing one is scrambled before it is compared.
        std::string key = PlayerValues::scramble(failing);
        store.failWrite = [&](const std::string& k) { return k == key; };
        EXPECT_THROW(engineRow.buyUpgrade(), PreferencesError) << failing;
        // Cleared before the next pass writes its stages, and before the key that the lambda
        // refers to goes out of scope.
        store.failWrite = nullptr;
        EXPECT_EQ(value("PLAYERMONEY"), "5000") << failing;
        EXPECT_EQ(stored("ENGINE"), "0") << failing;
        EXPECT_EQ(stored("ENGINEMAX"), "0") << failing;
    }
}

TEST_F(UpgradesTest, AStaleBuyButtonNeitherOverspendsNorLowersABoughtStage) {
    setMoney(5000);
    openUpgrades();
    PartData& engineRow = row("ENGINE");
    engineRow.upStage();
    engineRow.upStage();
    ASSERT_EQ(offer(engineRow), "buy 4000");

    // The money dropped elsewhere (a car bought in the showroom) since the browse.
    setMoney(3000);
    // The button still says "buy 4000" but only 3000 is left, so the purchase has to test the
    // money again when pressed.
    engineRow.buyUpgrade();
    EXPECT_EQ(value("PLAYERMONEY"), "3000");
    EXPECT_EQ(stored("ENGINEMAX"), "0");
    EXPECT_EQ(offer(engineRow), "cant 4000");

    // Another car became current, one that already owns more than the stage browsed.
    setMoney(5000);
    // Drops the earlier browse, so two presses lead from STOCK to RACING again.
    engineRow.UpdateAll();
    engineRow.upStage();
    engineRow.upStage();
    ASSERT_EQ(offer(engineRow), "buy 4000");
    PlayerValues::addCar("S15");
    PlayerValues::setValue("CURRENTCAR", "S15");
    PlayerValues::replaceElementInDataSet("S15", "ENGINE", "3");
    PlayerValues::replaceElementInDataSet("S15", "ENGINEMAX", "3");
    // The row still offers RACING, stage 2, while the S15 owns stage 3. Carrying the purchase out
    // would cost 4000 and lower ENGINEMAX from 3 to 2.
    engineRow.buyUpgrade();
    EXPECT_EQ(value("PLAYERMONEY"), "5000");
    EXPECT_EQ(element("S15", "ENGINEMAX"), "3");
    EXPECT_EQ(stage(engineRow), "PRO") << "the row reloads the new current car";
    EXPECT_EQ(offer(engineRow), "");
}

TEST_F(UpgradesTest, OpeningReloadsTheCurrentCarAndDropsABrowse) {
    setMoney(5000);
    openUpgrades();
    row("ENGINE").upStage();
    click("GarageCanvas/Upgrades/Close");
    EXPECT_FALSE(object("GarageCanvas/Upgrades").activeSelf());

    // "S14" comes with a turbo at stage 1; every stage up to it is free to use.
    PlayerValues::addCar("S14");
    PlayerValues::setValue("CURRENTCAR", "S14");
    openUpgrades();
    EXPECT_EQ(stage(row("ENGINE")), "STOCK");
    EXPECT_EQ(offer(row("ENGINE")), "");
    PartData& turbo = row("TURBO");
    EXPECT_EQ(stage(turbo), "STREET");
    turbo.downStage();
    EXPECT_EQ(element("S14", "TURBO"), "0");
    turbo.upStage();
    EXPECT_EQ(element("S14", "TURBO"), "1");
    EXPECT_EQ(offer(turbo), "");
    EXPECT_EQ(value("PLAYERMONEY"), "5000");
}

TEST_F(UpgradesTest, StageNamesInChinese) {
    LanguageManager::mLanguage = Language::Chinese;
    setMoney(0);
    openUpgrades();
    PartData& weight = row("WEIGHT");
    EXPECT_EQ(stage(weight), "原厂");
    std::vector<std::string> names;
    // The names are collected with no money, since browsing needs none.
    for (int i = 0; i < 3; ++i) {
        weight.upStage();
        names.push_back(stage(weight));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"道路", "竞赛", "职业"}));
}

TEST_F(UpgradesTest, EveryArrowPressRefreshesTheShowroomModel) {
    // Without a showroom the refresh fails, which shows where it is called:
    // after the stage is written, also when nothing else changes.
    setStages("ENGINE", 1, 1);
    openUpgrades();
    PartData& engineRow = row("ENGINE");
    // Using the null reference throws, so each press below reports that it reached the refresh,
    // and the values read afterwards were written before it.
    engineRow.cars = nullptr;
    EXPECT_THROW(engineRow.downStage(), NullReferenceError);
    EXPECT_EQ(stored("ENGINE"), "0");
    EXPECT_THROW(engineRow.downStage(), NullReferenceError) << "down at STOCK still refreshes";
    EXPECT_EQ(stage(engineRow), "STOCK");
    EXPECT_EQ(price(engineRow.buttonCanBuy), "0");
    // Stage 1 is already bought, so this press puts it in use and stores it instead of browsing.
    EXPECT_THROW(engineRow.upStage(), NullReferenceError);
    EXPECT_EQ(stored("ENGINE"), "1");
}

TEST_F(UpgradesTest, MenuButtonsShowOnePanelAndCloseHidesIt) {
    SceneObject& upgrades = object("GarageCanvas/Upgrades");
    SceneObject& tuning = object("GarageCanvas/Tuning");
    EXPECT_FALSE(upgrades.activeSelf());
    EXPECT_FALSE(tuning.activeSelf());

    openUpgrades();
    EXPECT_TRUE(upgrades.activeSelf());
    // Nothing closed the upgrades first, so the tuning button has to hide them itself; the
    // opposite direction follows further down.
    click("GarageCanvas/Menu/TuningButton");  // not covered by the open panel
    EXPECT_FALSE(upgrades.activeSelf());
    EXPECT_TRUE(tuning.activeSelf());
    click("GarageCanvas/Showroom/Previous");  // the showroom stays usable beside a panel
    click("GarageCanvas/Tuning/Close");
    EXPECT_FALSE(tuning.activeSelf());
    click("GarageCanvas/Menu/TuningButton");
    click("GarageCanvas/Menu/UpgradesButton");
    EXPECT_TRUE(upgrades.activeSelf());
    EXPECT_FALSE(tuning.activeSelf());
    click("GarageCanvas/Upgrades/Close");
    EXPECT_FALSE(upgrades.activeSelf());
}

}  // namespace
}  // namespace cs::testing

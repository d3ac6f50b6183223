// The showroom: browsing, buying, selecting, and the buttons' texts.

#include "support/GarageFixture.h"

namespace cs::testing {
namespace {

// Drives the garage's Cars object through browsing, buying, selecting and test driving, and
// compares the model shown, the texts on screen and the saved values after each step. SetUp opens
// the garage first, so a test starts in a loaded showroom; on a fresh save that means AE86 owned
// and selected, with 25000 to spend. Stepping through the list changes the car shown but not the
// saved CURRENTCAR, which buyCar and selectCarFunc write. A scene load is checked only after a
// further frame().
class ShowroomTest : public GarageFixture {
protected:
    void SetUp() override { openGarage(); }
    std::string shownCode() { return cars().currentCar->name; }
};

TEST_F(ShowroomTest, FreshSaveShowsTheOwnedCurrentCar) {
    Cars& c = cars();
    EXPECT_EQ(c.carNames.front(), "AE86");
    EXPECT_EQ(shownCode(), "AE86");
    // The pointers are compared, not the names, because two separate models of one car would carry
    // the same name.
    EXPECT_EQ(PlayerValues::currentCarObject.get(), c.currentCar.get());
    EXPECT_TRUE(shown(c.selectCar));
    EXPECT_FALSE(shown(c.canBuy));
    EXPECT_FALSE(shown(c.cantBuy));
    EXPECT_EQ(text(c.selected), "SELECTED");
    EXPECT_EQ(text(c.cash), "25000");
    // The model is the showroom template: named wheels under one parent.
    for (const char* w : {"Wheels/FL", "Wheels/FR", "Wheels/RL", "Wheels/RR"}) {
        EXPECT_NE(c.currentCar->transform().find(w), nullptr) << w;
    }
    int models = 0;
    // The comparison adds 0 or 1, so a leftover model from an earlier placement would make the
    // count 2.
    for (SceneObject* root : engine.activeScene().roots()) models += root->name == "AE86";
    EXPECT_EQ(models, 1) << "the second placement replaced the first model";
}

TEST_F(ShowroomTest, BuyGroupAtTheExactPriceAndTooExpensiveBelowIt) {
    struct Case { const char* money; bool canBuy; };
    const Case cases[] = {{"1000", true}, {"999", false}};
    for (const Case& k : cases) {
        Cars& c = cars();
        // The money is set before the step, since stepping to the car is what refreshes the
        // buttons and the cash text.
        PlayerValues::setValue("PLAYERMONEY", k.money);
        // A fixed price puts the cases on both sides of the limit: 1000 just pays for the car, 999
        // is one short.
        c.carPrices[1] = 1000;
        c.nextCarReplacer();
        EXPECT_EQ(shown(c.canBuy), k.canBuy) << k.money;
        EXPECT_EQ(shown(c.cantBuy), !k.canBuy) << k.money;
        EXPECT_FALSE(shown(c.selectCar));
        EXPECT_EQ(text(k.canBuy ? c.canBuyText : c.cantBuyText), "1000") << k.money;
        EXPECT_EQ(text(c.cash), k.money);
        // Back to the first car, so that the next case's step lands on car 1 again and not on car
        // 2.
        c.previousCarReplacer();
    }
}

TEST_F(ShowroomTest, BuyingPaysMarksOwnedAndSelects) {
    Cars& c = cars();
    c.nextCarReplacer();
    std::string code = c.carNames[1];
    int32_t price = c.carPrices[1];
    ASSERT_TRUE(shown(c.canBuy));
    c.buyCar();
    EXPECT_EQ(PlayerValues::playerMoney(), 25000 - price);
    EXPECT_TRUE(PlayerValues::isCarBought(code));
    EXPECT_EQ(value("CURRENTCAR"), code);
    EXPECT_TRUE(shown(c.selectCar));
    EXPECT_EQ(text(c.selected), "SELECTED");
    EXPECT_EQ(text(c.cash), std::to_string(25000 - price));
}

TEST_F(ShowroomTest, FailedPurchaseTakesNoMoney) {
    Cars& c = cars();
    c.nextCarReplacer();
    std::string current = PlayerValues::scramble("CURRENTCAR");
    // Only the write of the current car fails. The purchase's other writes are accepted, so the
    // checks below prove that money and ownership are as before and not left half changed.
    store.failWrite = [&](const std::string& key) { return key == current; };
    LogCapture log(engine.log());
    EXPECT_THROW(c.buyCar(), PreferencesError);
    // The hook refers to the local string above, so it is removed before that string goes out of
    // scope.
    store.failWrite = nullptr;
    EXPECT_EQ(value("PLAYERMONEY"), "25000");
    EXPECT_FALSE(PlayerValues::isCarBought(c.carNames[1]));
    EXPECT_EQ(value("CURRENTCAR"), "AE86");
}

TEST_F(ShowroomTest, BrowsingToAnotherOwnedCarShowsSelectWithoutWriting) {
    Cars& c = cars();
    PlayerValues::addCar(c.carNames[2]);
    c.nextCarReplacer();
    c.nextCarReplacer();
    EXPECT_EQ(shownCode(), c.carNames[2]);
    EXPECT_EQ(text(c.selected), "SELECT");
    EXPECT_EQ(value("CURRENTCAR"), "AE86");
    // The shared object follows the model being browsed, while the saved choice above is still
    // AE86.
    EXPECT_EQ(PlayerValues::currentCarObject.get(), c.currentCar.get()) << "the browsed model";
    c.previousCarReplacer();
    c.previousCarReplacer();
    EXPECT_EQ(text(c.selected), "SELECTED");
    c.nextCarReplacer();
    c.nextCarReplacer();
    c.selectCarFunc();
    EXPECT_EQ(value("CURRENTCAR"), c.carNames[2]);
    EXPECT_EQ(text(c.selected), "SELECTED");
}

TEST_F(ShowroomTest, EndsOfTheListDoNotWrapButRefreshTheMoney) {
    Cars& c = cars();
    PlayerValues::setValue("PLAYERMONEY", "4321");
    // Kept to show that a step refused at the end of the list leaves the same model standing
    // instead of placing a new copy.
    Ref<SceneObject> before = c.currentCar;
    c.previousCarReplacer();
    EXPECT_EQ(c.indexOfCar(), 0);
    EXPECT_EQ(c.currentCar.get(), before.get());
    EXPECT_EQ(text(c.cash), "4321");
    const int last = static_cast<int>(c.carNames.size()) - 1;
    for (int i = 0; i < last; ++i) c.nextCarReplacer();
    frame();  // the replaced models go at the end of the frame
    EXPECT_EQ(c.indexOfCar(), last);
    PlayerValues::setValue("PLAYERMONEY", "1234");
    c.nextCarReplacer();
    EXPECT_EQ(c.indexOfCar(), last);
    EXPECT_EQ(shownCode(), c.carNames.back());
    EXPECT_EQ(text(c.cash), "1234");
    frame();
    int models = 0;
    for (SceneObject* root : engine.activeScene().roots()) {
        // Each root is compared with all the codes, so a model left behind by any car passed on
        // the way is counted.
        for (const auto& code : c.carNames) models += root->name == code;
    }
    EXPECT_EQ(models, 1);
}

TEST_F(ShowroomTest, ChineseButtonTexts) {
    LanguageManager::mLanguage = Language::Chinese;
    Cars& c = cars();
    // Setting the language alone does not rewrite the label; this call does.
    c.updateButtons();
    EXPECT_EQ(text(c.selected), "已选中");
    PlayerValues::addCar(c.carNames[1]);
    c.nextCarReplacer();
    EXPECT_EQ(text(c.selected), "选择");
}

TEST_F(ShowroomTest, TestDriveWithoutATrackRecordsTheCarOnly) {
    Cars& c = cars();
    c.testDriveScene = "Nowhere";
    c.nextCarReplacer();
    c.testDriveCar();
    EXPECT_EQ(store.getString("TestCar"), c.carNames[1]);
    // The marker that makes the next track start drive the test car is set
    // only when the test track can be opened.
    EXPECT_EQ(store.getInt("TestDrive", 0), 0);
    // A load takes effect in a frame, so without this one a wrongly requested load would go
    // unnoticed.
    frame();
    EXPECT_EQ(engine.scenes().activeSceneName(), kGarageScene);
}

TEST_F(ShowroomTest, TestDriveDrivesTheCarShownOnTheTestTrack) {
    Cars& c = cars();
    c.nextCarReplacer();
    // Copied while the garage is still loaded. The name also hides the shown() helper for the rest
    // of this test.
    std::string shown = c.carNames[1];
    c.testDriveCar();
    EXPECT_EQ(store.getInt("TestDrive", 0), 43);
    EXPECT_EQ(store.getInt("MULT", 0), 1);
    frame();
    ASSERT_EQ(engine.scenes().activeSceneName(), "TestTrack");
    frame();  // the spawn point's start
    SceneObject* car = engine.findObject(shown);
    ASSERT_NE(car, nullptr) << "the test car was spawned";
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(store.getInt("TestDrive", -1), 0) << "reset after the spawn";
    EXPECT_EQ(value("CURRENTCAR"), "AE86");
    EXPECT_FALSE(PlayerValues::isCarBought(shown));
}

}  // namespace
}  // namespace cs::testing

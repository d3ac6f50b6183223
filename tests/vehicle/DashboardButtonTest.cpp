// The dashboard buttons: what each type does to the player's car, the tint
// that shows an aid or the headlights, and the forward/reverse gear slider.

#include "support/CarRig.h"

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollBar.h"
#include "vehicle/VHX_DashboardInputs.h"
#include "vehicle/VHX_UIDashboardButton.h"

#include <gtest/gtest.h>

namespace cs {
namespace {

using testing::CarRig;
using Type = VHX_UIDashboardButton::ButtonType;
using Indicators = VHX_CarControllerV3::IndicatorsOn;

constexpr UiColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr UiColor kGrey{0.25f, 0.25f, 0.25f, 1.0f};
constexpr UiColor kPink{1.0f, 0.5f, 0.5f, 1.0f};  // a colour no state gives

// A player car plus a car nobody drives, and a canvas for the buttons.
struct DashboardRig {
    DashboardRig() {
        player = &rig.spawn("AE86");
        other = &rig.spawn("AE86", {10.0f, 0.0f, 0.0f});
        other->canControl = false;
        canvas = &rig.engine.createObject("Canvas");
        canvas->addComponent<Canvas>();
    }

    VHX_UIDashboardButton& button(Type type, bool withImage = true) {
        SceneObject& o = rig.engine.createObject("DashButton", &canvas->transform());
        o.setActive(false);  // configured before its first enable, as a scene loads it
        if (withImage) o.addComponent<Image>().color = kPink;
        o.addComponent<Button>();
        auto& b = o.addComponent<VHX_UIDashboardButton>();
        b._buttonType = type;
        o.setActive(true);
        return b;
    }
    // Clicks through the Button on the object, as the pointer would.
    static void click(VHX_UIDashboardButton& b) { b.object().getComponent<Button>()->onClick.invoke(); }
    static UiColor colour(VHX_UIDashboardButton& b) { return b.object().getComponent<Image>()->color; }

    CarRig rig;
    VHX_CarControllerV3* player = nullptr;
    VHX_CarControllerV3* other = nullptr;
    SceneObject* canvas = nullptr;
};

TEST(DashboardButton, AidButtonsInvertThePlayersSwitchAndShowIt) {
    struct Case {
        Type type;
        bool VHX_CarControllerV3::*flag;
    };
    const Case cases[] = {{Type::ABS, &VHX_CarControllerV3::ABS},
                          {Type::ESP, &VHX_CarControllerV3::ESP},
                          {Type::TCS, &VHX_CarControllerV3::TCS},
                          {Type::SH, &VHX_CarControllerV3::steeringHelper}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        DashboardRig d;
        d.player->*c.flag = true;
        d.other->*c.flag = true;
        VHX_UIDashboardButton& b = d.button(c.type);
        EXPECT_EQ(DashboardRig::colour(b), kWhite);  // checked when enabled

        DashboardRig::click(b);
        EXPECT_FALSE(d.player->*c.flag);
        EXPECT_TRUE(d.other->*c.flag);  // a car that cannot be controlled is left alone
        EXPECT_EQ(DashboardRig::colour(b), kGrey);

        DashboardRig::click(b);
        EXPECT_TRUE(d.player->*c.flag);
        EXPECT_EQ(DashboardRig::colour(b), kWhite);
    }
}

TEST(DashboardButton, HeadlightsCycleOffLowHighOff) {
    DashboardRig d;
    VHX_UIDashboardButton& b = d.button(Type::Headlights);
    EXPECT_EQ(DashboardRig::colour(b), kGrey);
    struct Step {
        bool low, high;
        UiColor colour;
    };
    const Step steps[] = {{true, false, kWhite}, {true, true, kWhite}, {false, false, kGrey}, {true, false, kWhite}};
    for (const Step& s : steps) {
        DashboardRig::click(b);
        EXPECT_EQ(d.player->lowBeamHeadLightsOn, s.low);
        EXPECT_EQ(d.player->highBeamHeadLightsOn, s.high);
        EXPECT_EQ(DashboardRig::colour(b), s.colour);
    }
    EXPECT_FALSE(d.other->lowBeamHeadLightsOn);
}

TEST(DashboardButton, IndicatorButtonsSwitchToTheirSideOrOff) {
    struct Case {
        Type type;
        Indicators before, after;
    };
    const Case cases[] = {
        {Type::LeftIndicator, Indicators::Off, Indicators::Left},
        {Type::LeftIndicator, Indicators::Left, Indicators::Off},
        {Type::LeftIndicator, Indicators::Right, Indicators::Left},
        {Type::LeftIndicator, Indicators::All, Indicators::Left},
        {Type::RightIndicator, Indicators::Off, Indicators::Right},
        {Type::RightIndicator, Indicators::Right, Indicators::Off},
        {Type::RightIndicator, Indicators::Left, Indicators::Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + static_cast<int>(c.before));
        DashboardRig d;
        VHX_UIDashboardButton& b = d.button(c.type);
        d.player->indicatorsOn = c.before;
        DashboardRig::click(b);
        EXPECT_EQ(d.player->indicatorsOn, c.after);
        EXPECT_EQ(DashboardRig::colour(b), kPink);  // indicators keep their colour
    }
}

TEST(DashboardButton, StartButtonStopsAndRestartsTheEngine) {
    DashboardRig d;
    d.rig.run(2.1f);  // the car starts its engine by itself
    ASSERT_TRUE(d.player->engineRunning);
    VHX_UIDashboardButton& b = d.button(Type::Start);

    DashboardRig::click(b);
    EXPECT_FALSE(d.player->engineRunning);
    d.rig.run(2.1f);
    EXPECT_FALSE(d.player->engineRunning);  // stays off until asked

    DashboardRig::click(b);
    d.rig.run(2.1f);
    EXPECT_TRUE(d.player->engineRunning);
}

TEST(DashboardButton, QualityButtonsSetTheGraphicsLevel) {
    // The same levels as the garage's options: 0 high, 1 medium, 2 low.
    const std::pair<Type, int> cases[] = {{Type::Low, 2}, {Type::Med, 1}, {Type::High, 0}};
    for (const auto& [type, level] : cases) {
        DashboardRig d;
        d.rig.engine.platform().qualityLevel = type == Type::High ? 2 : 0;
        VHX_UIDashboardButton& b = d.button(type);
        // Another quality button, lit for the level in force before the click.
        VHX_UIDashboardButton& other = d.button(type == Type::High ? Type::Low : Type::High);
        other.Check();
        EXPECT_EQ(DashboardRig::colour(other), kWhite) << static_cast<int>(type);
        DashboardRig::click(b);
        EXPECT_EQ(d.rig.engine.platform().qualityLevel, level) << static_cast<int>(type);
        // The chosen level is lit, the other goes dark.
        EXPECT_EQ(DashboardRig::colour(b), kWhite) << static_cast<int>(type);
        EXPECT_EQ(DashboardRig::colour(other), kGrey) << static_cast<int>(type);
    }
}

TEST(DashboardButton, CheckRefreshesTheLookFromTheCar) {
    DashboardRig d;
    d.player->ABS = true;
    VHX_UIDashboardButton& abs = d.button(Type::ABS);
    VHX_UIDashboardButton& lights = d.button(Type::Headlights);
    VHX_UIDashboardButton& bare = d.button(Type::ABS, false);

    // Changed behind the buttons' back (a preset, a tuning load...).
    d.player->ABS = false;
    d.player->highBeamHeadLightsOn = true;
    EXPECT_EQ(DashboardRig::colour(abs), kWhite);
    abs.Check();
    lights.Check();
    bare.Check();  // no image: nothing to tint, nothing fails
    EXPECT_EQ(DashboardRig::colour(abs), kGrey);
    EXPECT_EQ(DashboardRig::colour(lights), kWhite);
}

TEST(DashboardButton, CheckFindsCarsSpawnedAfterTheButton) {
    CarRig rig;
    SceneObject& canvas = rig.engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    SceneObject& o = rig.engine.createObject("TCS", &canvas.transform());
    Image& image = o.addComponent<Image>();
    auto& b = o.addComponent<VHX_UIDashboardButton>();
    b._buttonType = Type::TCS;
    image.color = kPink;
    b.Check();  // no car yet
    EXPECT_EQ(image.color, kPink);

    VHX_CarControllerV3& car = rig.spawn("AE86");
    car.TCS = false;
    b.Check();
    ASSERT_EQ(b.carControllers.size(), 1u);
    EXPECT_EQ(image.color, kGrey);
}

TEST(DashboardButton, GearSliderSelectsReverseOrFirstOnWholePositions) {
    DashboardRig d;
    d.rig.run(2.1f);
    d.player->semiAutomaticGear = false;
    d.other->semiAutomaticGear = false;

    SceneObject& o = d.rig.engine.createObject("Gear", &d.canvas->transform());
    o.setActive(false);
    o.addComponent<Image>();
    auto& b = o.addComponent<VHX_UIDashboardButton>();
    b._buttonType = Type::Gear;
    SceneObject& sliderObject = d.rig.engine.createObject("Slider", &o.transform());
    sliderObject.addComponent<Image>();
    ScrollBar& slider = sliderObject.addComponent<ScrollBar>();
    o.setActive(true);
    d.rig.frame();  // start: the slider is found
    ASSERT_EQ(b.gearSlider.get(), &slider);

    const float wait = d.player->gearShiftingDelay + 0.1f;
    slider.setValue(0.7f);  // still the forward position
    d.rig.run(wait);
    EXPECT_EQ(b.gearDirection, 0);
    EXPECT_FALSE(d.player->semiAutomaticGear);
    EXPECT_EQ(d.player->direction, 1);

    slider.setValue(1.0f);
    EXPECT_TRUE(d.player->semiAutomaticGear);
    EXPECT_FALSE(d.other->semiAutomaticGear);
    d.rig.run(wait);
    EXPECT_EQ(b.gearDirection, 1);
    EXPECT_EQ(d.player->direction, -1);
    EXPECT_EQ(d.player->currentGear, 0);

    slider.setValue(0.4f);
    d.rig.run(wait);
    EXPECT_EQ(b.gearDirection, 0);
    EXPECT_EQ(d.player->direction, 1);
    EXPECT_EQ(d.player->currentGear, 0);

    o.setActive(false);
    EXPECT_FALSE(d.player->semiAutomaticGear);
}

TEST(DashboardButton, OnlyAGearButtonHandsShiftingBackWhenDisabled) {
    DashboardRig d;
    VHX_UIDashboardButton& b = d.button(Type::ABS);
    d.player->semiAutomaticGear = true;
    b.object().setActive(false);
    EXPECT_TRUE(d.player->semiAutomaticGear);
}

}  // namespace
}  // namespace cs

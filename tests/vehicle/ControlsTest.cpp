// The on-screen driving controls: pedal smoothing, the collector's layout and
// the inputs it writes, and the steering-wheel widget.

#include "support/CarRig.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "vehicle/VHX_MobileControls.h"

#include <gtest/gtest.h>

namespace cs {
namespace {

using testing::CarRig;

// A track HUD: a canvas with the pedals, steering buttons, wheel, handbrakes,
// gear groups and the collector.
struct Hud {
    explicit Hud(CarRig& r) : rig(r) {
        canvas = &rig.engine.createObject("Canvas");
        canvas->addComponent<Canvas>();
    }

    VHX_UIController& pedal(const std::string& name, glm::vec2 pos) {
        SceneObject& o = rig.engine.createObject(name, &canvas->transform());
        Image& image = o.addComponent<Image>();
        image.anchoredPosition = pos;
        return o.addComponent<VHX_UIController>();
    }
    VHX_UISteeringWheelController& wheel() {
        SceneObject& o = rig.engine.createObject("Wheel", &canvas->transform());
        Image& image = o.addComponent<Image>();
        image.sizeDelta = {1000.0f, 300.0f};
        o.addComponent<CanvasGroup>();
        return o.addComponent<VHX_UISteeringWheelController>();
    }
    VHX_MobileButtons& collector() {
        SceneObject& o = rig.engine.createObject("MobileButtons", &canvas->transform());
        auto& b = o.addComponent<VHX_MobileButtons>();
        b.gasButton = &pedal("Gas", {500.0f, -250.0f});
        b.brakeButton = &pedal("Brake", {350.0f, -250.0f});
        b.leftButton = &pedal("Left", {-500.0f, -250.0f});
        b.rightButton = &pedal("Right", {-350.0f, -250.0f});
        b.handbrakeButtonL = &pedal("HandbrakeL", {-500.0f, -100.0f});
        b.handbrakeButtonR = &pedal("HandbrakeR", {500.0f, -100.0f});
        b.gearButtonL = &rig.engine.createObject("GearL", &canvas->transform());
        b.gearButtonR = &rig.engine.createObject("GearR", &canvas->transform());
        b.steeringWheel = &wheel();
        return b;
    }

    CarRig& rig;
    SceneObject* canvas = nullptr;
};

bool shown(const Ref<VHX_UIController>& c) { return c->object().activeSelf(); }

TEST(ControlsPedal, SmoothsPressAndReleaseThroughThePointer) {
    CarRig rig;
    Hud hud(rig);
    VHX_UIController& gas = hud.pedal("Gas", {0.0f, 0.0f});
    UiSystem& ui = rig.engine.system<UiSystem>();
    const glm::vec2 centre{683.0f, 384.0f};

    ui.pointerDown(7, centre);
    rig.run(0.1f);
    EXPECT_TRUE(gas.pressing);
    EXPECT_NEAR(gas.input, 0.3f, 1e-5f);
    rig.run(0.3f);
    EXPECT_FLOAT_EQ(gas.input, 1.0f);  // held past a third of a second: clamped

    ui.pointerUp(7, centre);
    rig.run(0.1f);
    EXPECT_FALSE(gas.pressing);
    EXPECT_NEAR(gas.input, 0.5f, 1e-5f);
    rig.run(0.2f);
    EXPECT_FLOAT_EQ(gas.input, 0.0f);

    // Hiding a held pedal releases it and resets its value.
    gas.OnPress(true);
    rig.run(0.1f);
    gas.object().setActive(false);
    EXPECT_FALSE(gas.pressing);
    EXPECT_EQ(gas.input, 0.0f);
}

TEST(ControlsCollector, ChoosesTheLayoutAtStart) {
    struct Case {
        const char* name;
        VHX_Settings::ControllerType type;
        bool wheel, tilt, automatic;
        // expected
        bool wheelShown, buttonsShown, handbrakeLeft, gearShown, tiltAfter, wheelAfter;
    };
    using T = VHX_Settings::ControllerType;
    const Case cases[] = {
        {"buttons", T::Mobile, false, false, true, false, true, false, false, false, false},
        {"buttons manual", T::Mobile, false, false, false, false, true, false, true, false, false},
        {"wheel", T::Mobile, true, false, false, true, false, false, true, false, true},
        {"tilt", T::Mobile, false, true, false, false, false, true, true, true, false},
        {"both: wheel wins, tilt off", T::Mobile, true, true, true, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarRig rig;
        rig.settings().controllerType = c.type;
        rig.settings().useSteeringWheelForSteering = c.wheel;
        rig.settings().useAccelerometerForSteering = c.tilt;
        rig.settings().useAutomaticGear = c.automatic;
        Hud hud(rig);
        VHX_MobileButtons& b = hud.collector();
        rig.frame();

        EXPECT_TRUE(b.enabled());
        EXPECT_TRUE(shown(b.gasButton));
        EXPECT_TRUE(shown(b.brakeButton));
        EXPECT_EQ(b.steeringWheel->object().activeSelf(), c.wheelShown);
        EXPECT_EQ(shown(b.leftButton), c.buttonsShown);
        EXPECT_EQ(shown(b.rightButton), c.buttonsShown);
        const Ref<VHX_UIController>& hb = c.handbrakeLeft ? b.handbrakeButtonL : b.handbrakeButtonR;
        const Ref<VHX_UIController>& other = c.handbrakeLeft ? b.handbrakeButtonR : b.handbrakeButtonL;
        EXPECT_EQ(b.handbrakeButton.get(), hb.get());
        EXPECT_TRUE(shown(hb));
        EXPECT_FALSE(shown(other));
        SceneObject* gear = c.handbrakeLeft ? b.gearButtonR.get() : b.gearButtonL.get();
        EXPECT_EQ(b.gearButton.get(), gear);
        EXPECT_EQ(gear->activeSelf(), c.gearShown);
        EXPECT_FALSE((c.handbrakeLeft ? b.gearButtonL : b.gearButtonR)->activeSelf());
        EXPECT_EQ(rig.settings().useAccelerometerForSteering, c.tiltAfter);
        EXPECT_EQ(rig.settings().useSteeringWheelForSteering, c.wheelAfter);
        // Tilt moves the brake pedal to the left button's place.
        const glm::vec2 brakePos = b.brakeButton->object().getComponent<Widget>()->anchoredPosition;
        EXPECT_EQ(brakePos, c.tilt && !c.wheel ? glm::vec2(-500.0f, -250.0f) : glm::vec2(350.0f, -250.0f));
    }
}

TEST(ControlsCollector, StaysIdleWithoutMobileControls) {
    CarRig rig;
    rig.settings().controllerType = VHX_Settings::ControllerType::Keyboard;
    rig.settings().useAutomaticGear = false;
    VHX_CarControllerV3& car = rig.spawn();
    Hud hud(rig);
    VHX_MobileButtons& b = hud.collector();
    rig.frame();

    EXPECT_FALSE(b.enabled());
    for (const auto* c : {&b.gasButton, &b.brakeButton, &b.leftButton, &b.rightButton, &b.handbrakeButtonL,
                          &b.handbrakeButtonR}) {
        EXPECT_FALSE(shown(*c));
    }
    EXPECT_FALSE(b.steeringWheel->object().activeSelf());
    EXPECT_FALSE(b.gearButtonL->activeSelf());
    EXPECT_FALSE(b.gearButtonR->activeSelf());
    ASSERT_EQ(b.carControllers.size(), 1u);  // the car list is refreshed all the same

    b.gasButton->object().setActive(true);
    b.gasButton->OnPress(true);
    rig.run(0.5f);
    EXPECT_EQ(car.gasInput, 0.0f);
}

TEST(ControlsCollector, WritesTheSumOfTheSteeringSourcesToThePlayerCar) {
    struct Case {
        const char* name;
        bool tilt, left, right;
        float accelX;
        float steer;
    };
    // gyroSensitivity 2 (the settings' default).
    const Case cases[] = {
        {"left", false, true, false, 0.0f, -1.0f},
        {"right", false, false, true, 0.0f, 1.0f},
        {"both cancel", false, true, true, 0.0f, 0.0f},
        {"tilt alone", true, false, false, -0.25f, -0.5f},
        {"tilt adds beyond 1", true, false, true, 0.5f, 2.0f},
        {"no tilt without the flag", false, false, false, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarRig rig;
        rig.settings().controllerType = VHX_Settings::ControllerType::Mobile;
        rig.settings().useAccelerometerForSteering = c.tilt;
        VHX_CarControllerV3& car = rig.spawn();
        Hud hud(rig);
        VHX_MobileButtons& b = hud.collector();
        rig.frame();
        // Tilt hides the steering buttons; show them so both sources count.
        b.leftButton->object().setActive(true);
        b.rightButton->object().setActive(true);
        b.leftButton->OnPress(c.left);
        b.rightButton->OnPress(c.right);
        b.gasButton->OnPress(true);
        b.handbrakeButton->OnPress(true);
        rig.engine.input().feedAcceleration({c.accelX, 0.0f, -1.0f});
        rig.run(0.5f);

        EXPECT_NEAR(car.steerInput, c.steer, 1e-5f);
        EXPECT_FLOAT_EQ(car.gasInput, 1.0f);
        EXPECT_FLOAT_EQ(car.brakeInput, 0.0f);
        EXPECT_FLOAT_EQ(car.handbrakeInput, 1.0f);
        EXPECT_FLOAT_EQ(car.boostInput, 1.0f);  // never written
    }
}

TEST(ControlsCollector, WritesNothingToAComputerDrivenFirstCar) {
    CarRig rig;
    rig.settings().controllerType = VHX_Settings::ControllerType::Mobile;
    VHX_CarControllerV3& car = rig.spawn("AE86", glm::vec3(0.0f), [](VHX_CarControllerV3& c) { c.AIController = true; });
    Hud hud(rig);
    VHX_MobileButtons& b = hud.collector();
    rig.frame();
    ASSERT_EQ(b.carControllers.size(), 1u);
    b.gasButton->OnPress(true);
    rig.run(0.5f);
    EXPECT_FLOAT_EQ(b.gasInput, 1.0f);
    EXPECT_EQ(car.gasInput, 0.0f);
}

struct WheelRig {
    explicit WheelRig(int gyro) {
        rig.settings().useSteeringWheelForSteering = true;
        if (gyro >= 0) rig.engine.prefs().setInt("Gyro", gyro);
        wheel = &hud.wheel();
        rig.frame();  // first frame: the widget finds its image and listeners
    }
    CarRig rig;
    Hud hud{rig};
    VHX_UISteeringWheelController* wheel = nullptr;
    UiSystem& ui() { return rig.engine.system<UiSystem>(); }
    const float width = 1366.0f;
    const glm::vec2 centre{683.0f, 384.0f};
};

TEST(ControlsSteeringWheel, SteersByTheTouchOffsetAndGyroSetting) {
    struct Case {
        int gyro;  // -1: no stored value
        float offsetNinths;
        float input;
    };
    const Case cases[] = {
        {300, 1.0f, 0.95f}, {300, 2.0f, 1.0f}, {300, -1.0f, -0.95f}, {-1, 1.0f, 0.25f}, {150, 1.0f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gyro " << c.gyro << " offset " << c.offsetNinths);
        WheelRig w(c.gyro);
        EXPECT_EQ(w.wheel->steeringWheelCenter, w.centre);
        w.ui().pointerDown(3, w.centre + glm::vec2(c.offsetNinths * w.width / 9.0f, 0.0f));
        w.rig.frame();
        EXPECT_TRUE(w.wheel->isSteeringWheelPressed());
        EXPECT_NEAR(w.wheel->GetSteeringWheelInput(), c.input, 1e-5f);
    }
}

TEST(ControlsSteeringWheel, ATapHoldsUntilADragEndsOrTheWidgetHides) {
    WheelRig w(300);
    const glm::vec2 touch = w.centre + glm::vec2(w.width / 9.0f, 0.0f);
    w.ui().pointerDown(3, touch);
    w.ui().pointerUp(3, touch);  // no drag: the wheel stays held
    w.rig.run(0.1f);
    EXPECT_TRUE(w.wheel->isSteeringWheelPressed());
    EXPECT_NEAR(w.wheel->input, 0.95f, 1e-5f);

    // A drag moves the touch point; its end lets go.
    w.ui().pointerDown(4, w.centre);
    w.ui().pointerMove(4, w.centre - glm::vec2(w.width / 9.0f, 0.0f));
    w.rig.frame();
    EXPECT_NEAR(w.wheel->input, -0.95f, 1e-5f);
    w.ui().pointerUp(4, w.centre);
    w.rig.frame();
    EXPECT_FALSE(w.wheel->isSteeringWheelPressed());
    EXPECT_EQ(w.wheel->input, 0.0f);

    w.ui().pointerDown(5, touch);
    w.rig.frame();
    w.wheel->object().setActive(false);
    EXPECT_FALSE(w.wheel->isSteeringWheelPressed());
    EXPECT_EQ(w.wheel->input, 0.0f);
}

TEST(ControlsSteeringWheel, TurnsThePictureByTheFrontWheelsAngle) {
    WheelRig w(300);
    SceneObject& picture = w.rig.engine.createObject("WheelPicture", &w.hud.canvas->transform());
    w.wheel->wheelRect = &picture.addComponent<Widget>();
    VHX_CarControllerV3& car = w.rig.spawn();
    w.wheel->carControllers.clear();
    w.rig.frame();
    ASSERT_EQ(w.wheel->carControllers.size(), 1u);
    car.caliperRotationAngle = 10.0f;
    w.ui().pointerDown(3, w.centre + glm::vec2(200.0f, 0.0f));  // the finger does not turn the picture
    w.rig.frame();
    // The controller rewrites the angle each step; the picture follows what it last wrote.
    const float expected = std::fmod(360.0f - 9.0f * car.caliperRotationAngle + 360.0f, 360.0f);
    EXPECT_NEAR(std::fmod(picture.transform().eulerAngles().z + 360.0f, 360.0f), expected, 1e-2f);
}

}  // namespace
}  // namespace cs

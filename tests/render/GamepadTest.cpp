// A game controller, plugged in as SDL's virtual controller: the left stick
// steers, the triggers drive and brake, buttons hold keys, and unplugging it
// lets go of everything it held.

#include "engine/core/Engine.h"
#include "engine/platform/SdlInput_internal.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace cs {
namespace {

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << "No SDL controllers here: " << SDL_GetError();
        started_ = true;
    }
    void TearDown() override {
        if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    // What the window does each frame: every pending event, then the axes.
    void pump() {
        SDL_Event event;
        SDL_PumpEvents();
        while (SDL_PollEvent(&event)) input.handle(event, engine, 1.0f, 1.0f, 1366, 768);
        input.endOfEvents(engine);
        engine.frame(1.0f / 60.0f);
    }

    Engine engine;
    SdlInput input;
    bool started_ = false;
};

TEST_F(GamepadTest, SticksTriggersButtonsAndHotPlug) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    if (!SDL_IsGameController(index)) {
        SDL_JoystickDetachVirtual(index);
        GTEST_SKIP() << "this SDL gives its virtual joystick no controller mapping";
    }
    // A second handle on the device, to move its sticks and press its buttons.
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    pump();  // plugged in: the game opens it

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    pump();
    EXPECT_NEAR(engine.input().getAxisRaw("Horizontal"), 1.0f, 0.01f) << "stick right steers right";
    EXPECT_NEAR(engine.input().getAxisRaw("Vertical"), 1.0f, 0.01f) << "right trigger is the throttle";
    EXPECT_TRUE(engine.input().getKey(KeyCode::Space)) << "A holds the handbrake";

    // Brake with the left trigger; a stick barely off centre is ignored.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 3000);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MAX);
    pump();
    EXPECT_FLOAT_EQ(engine.input().getAxisRaw("Horizontal"), 0.0f) << "inside the dead zone";
    EXPECT_NEAR(engine.input().getAxisRaw("Vertical"), -1.0f, 0.01f);

    // Unplugged with the button held and the trigger down: nothing stays on.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    pump();
    pump();
    EXPECT_FALSE(engine.input().getKey(KeyCode::Space));
    EXPECT_FLOAT_EQ(engine.input().getAxisRaw("Vertical"), 0.0f);
}

}  // namespace
}  // namespace cs

/*
 * Turns touches on the screen into driving input for a car. Each button ramps its own value in the
 * physics step, and the steering wheel turns a drag into a value from -1 to 1. VHX_MobileButtons
 * lays the controls out once at start according to the settings, then gathers their values every
 * frame and writes them to the first car of its list. The car lists are snapshots of the scene, so
 * the one held by the buttons has to be renewed through RefreshMobileControls when the cars
 * change.
 */
#include "vehicle/VHX_MobileControls.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/prefs/Preferences.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventDispatcher.h"
#include "engine/ui/Widget.h"
#include "vehicle/VHX_Camera.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_Settings.h"

#include <algorithm>

namespace cs {

namespace {

// Input is written only to a car that passes this test, so a locked or computer-driven car keeps
// the input it has.
bool isPlayerCar(const VHX_CarControllerV3& car) { return car.canControl && !car.AIController; }

std::vector<Ref<VHX_CarControllerV3>> carsInScene(const Engine& engine) {
    std::vector<Ref<VHX_CarControllerV3>> out;
    for (VHX_CarControllerV3* car : engine.findObjectsOfType<VHX_CarControllerV3>()) out.emplace_back(car);
    return out;
}

// An empty reference is skipped, so a layout may leave out controls it does not have.
template <typename T>
void showObjectOf(const Ref<T>& component, bool show) {
    if (T* c = component.get()) c->object().setActive(show);
}

void showObject(const Ref<SceneObject>& object, bool show) {
    if (SceneObject* o = object.get()) o->setActive(show);
}

}  // namespace

// VHX_UIController ------------------------------------------------------------------

float VHX_UIController::sensitivity() const {
    // Without settings the rise rate is 3 per second, so a held button reaches full input in a
    // third of a second.
    auto s = VHX_Settings::Instance();
    return s ? s->UIButtonSensitivity : 3.0f;
}

float VHX_UIController::gravity() const {
    auto s = VHX_Settings::Instance();
    return s ? s->UIButtonGravity : 5.0f;
}

// The value moves in steps rather than jumping, which gives an on/off button the feel of a pedal.
// At a gravity of 5 a fully pressed button falls back to 0 in 0.2 s; the clamp stops it at both
// ends.
void VHX_UIController::fixedUpdate() {
    const float dt = engine().time().deltaTime;
    if (pressing) {
        input = std::clamp(input + dt * sensitivity(), 0.0f, 1.0f);
    } else {
        input = std::clamp(input - dt * gravity(), 0.0f, 1.0f);
    }
}

void VHX_UIController::onDisable() {
    // Cleared together, so a button disabled while held does not come back pressed or with input
    // left over.
    input = 0.0f;
    pressing = false;
}

// VHX_UISteeringWheelController -----------------------------------------------------

void VHX_UISteeringWheelController::awake() {
    steeringWheelTexture = object().getComponent<Image>();
    const int gyro = engine().prefs().getInt("Gyro", 0);
    // A stored 0 gives a sensitivity of 0.25, and 300 gives 0.95.
    sensOfWheel = static_cast<float>(gyro) / 300.0f * 0.7f + 0.25f;
    screenWidth = static_cast<float>(engine().platform().screenWidth);
}

void VHX_UISteeringWheelController::findPlayerCar() { carControllers = carsInScene(engine()); }

void VHX_UISteeringWheelController::update() {
    auto settings = VHX_Settings::Instance();
    if (!settings || !settings->useSteeringWheelForSteering) return;

    // The setup waits until the wheel is first used for steering and is passed over once the
    // rectangle is known.
    if (!steeringWheelRect && steeringWheelTexture) {
        Image& image = *steeringWheelTexture;
        steeringWheelObject = &image.object();
        steeringWheelRect = &image;
        steeringWheelCanvasGroup = image.object().getComponent<CanvasGroup>();
        // The rectangle's position is its pivot point.
        const UiRect r = image.screenRect();
        // An image at x = 100 with a width of 200 and a pivot of 0.5 has its centre at 200. Drags
        // are measured from this point, which is taken once during setup.
        steeringWheelCenter = {r.x + image.pivot.x * r.width, r.y + image.pivot.y * r.height};
        if (!eventTrigger) {
            PointerEventDispatcher* d = image.object().getComponent<PointerEventDispatcher>();
            eventTrigger = d ? d : &image.object().addComponent<PointerEventDispatcher>();
        }
        // The flag keeps the listeners from being added twice, which would run each handler more
        // than once per event.
        if (!listening_) {
            listening_ = true;
            // The dispatcher sits on this object, so it never outlives the listeners.
            eventTrigger->onPointerDown.addListener([this](const PointerEventData& e) {
                steeringWheelPressed = true;
                steeringWheelTouchPos = e.position;
            });
            eventTrigger->onDrag.addListener([this](const PointerEventData& e) { steeringWheelTouchPos = e.position; });
            // Only the end of a drag releases the wheel; a plain tap keeps it held.
            eventTrigger->onEndDrag.addListener([this](const PointerEventData&) { steeringWheelPressed = false; });
        }
    }

    // The search repeats every frame until a car turns up; after that the list is kept.
    if (carControllers.empty()) findPlayerCar();

    if (steeringWheelCanvasGroup && steeringWheelRect) {
        if (steeringWheelObject && !steeringWheelObject->activeSelf()) steeringWheelObject->setActive(true);
        if (steeringWheelPressed) {
            const float dx = steeringWheelTouchPos.x - steeringWheelCenter.x;
            // Only the horizontal distance from the centre counts. On a screen 1920 wide with a
            // sensitivity of 0.25, a drag of 480 gives 480 / 1920 * 9 * 0.25 = 0.5625, and full
            // lock comes at about 853.
            input = std::clamp(sensOfWheel * (dx / screenWidth * 9.0f), -1.0f, 1.0f);
        } else {
            input = 0.0f;
        }
        // The picture shows the front wheels' angle nine times enlarged.
        if (!carControllers.empty() && carControllers.front() && wheelRect) {
            wheelRect->transform().setEulerAngles({0.0f, 0.0f, -9.0f * carControllers.front()->caliperRotationAngle});
        }
    } else if (steeringWheelObject) {
        // Reached when the image carries no CanvasGroup: the wheel is then hidden and input is
        // left untouched.
        steeringWheelObject->setActive(false);
    } else {
        object().setActive(false);
    }
}

void VHX_UISteeringWheelController::onDisable() {
    steeringWheelPressed = false;
    input = 0.0f;
}

// VHX_MobileButtons ----------------------------------------------------------------

void VHX_MobileButtons::GetVehicles() { carControllers = carsInScene(engine()); }

// A control that is not assigned reads as 0, so it adds nothing to the sums in update.
float VHX_MobileButtons::GetInput(const Ref<VHX_UIController>& button) {
    const VHX_UIController* b = button.get();
    return b ? b->input : 0.0f;
}

// Null when the list is empty or its first reference no longer holds a car, so callers have to
// test the result.
VHX_CarControllerV3* VHX_MobileButtons::firstCar() const {
    return carControllers.empty() ? nullptr : carControllers.front().get();
}

void VHX_MobileButtons::UpGear() {
    if (VHX_CarControllerV3* car = firstCar()) car->GearUp();
}

void VHX_MobileButtons::DownGear() {
    if (VHX_CarControllerV3* car = firstCar()) car->GearDown();
}

void VHX_MobileButtons::ChangeCamera() {
    if (VHX_Camera* camera = engine().findObjectOfType<VHX_Camera>()) camera->ChangeCamera();
}

void VHX_MobileButtons::start() {
    if (VHX_UIController* brake = brakeButton.get()) {
        // The pedal's place is remembered before the layout below may move it.
        if (Widget* w = brake->object().getComponent<Widget>()) orgBrakeButtonPos = w->anchoredPosition;
    }
    showObjectOf(gasButton, false);
    showObjectOf(leftButton, false);
    showObjectOf(rightButton, false);
    showObjectOf(brakeButton, false);
    showObjectOf(steeringWheel, false);
    showObjectOf(handbrakeButtonL, false);
    showObjectOf(handbrakeButtonR, false);
    showObject(gearButtonL, false);
    showObject(gearButtonR, false);
    // Everything starts hidden and disabled, and only the mobile controller type turns it on
    // again. Otherwise update would overwrite the car's input from other controllers with zeros
    // every frame.
    setEnabled(false);

    auto settings = VHX_Settings::Instance();
    if (settings && settings->controllerType == VHX_Settings::ControllerType::Mobile) {
        setEnabled(true);
        showObjectOf(gasButton, true);
        showObjectOf(brakeButton, true);

        Widget* brakeWidget = brakeButton ? brakeButton->object().getComponent<Widget>() : nullptr;
        glm::vec2 brakePos = orgBrakeButtonPos;
        // The steering wheel wins when both steering options are set, and the accelerometer option
        // is then cleared in the settings themselves, so update reads no tilt either.
        if (settings->useSteeringWheelForSteering) {
            handbrakeButton = handbrakeButtonR;
            gearButton = gearButtonL;
            showObjectOf(steeringWheel, true);
            settings->useAccelerometerForSteering = false;
        } else if (settings->useAccelerometerForSteering) {
            handbrakeButton = handbrakeButtonL;
            gearButton = gearButtonR;
            settings->useSteeringWheelForSteering = false;
            // The brake pedal takes the place of the hidden left button.
            if (Widget* left = leftButton ? leftButton->object().getComponent<Widget>() : nullptr) {
                brakePos = left->anchoredPosition;
            }
        } else {
            handbrakeButton = handbrakeButtonR;
            gearButton = gearButtonL;
            showObjectOf(leftButton, true);
            showObjectOf(rightButton, true);
        }
        if (brakeWidget) brakeWidget->anchoredPosition = brakePos;
        showObjectOf(handbrakeButton, true);
        // The shift buttons are needed only when the driver changes gear by hand.
        if (!settings->useAutomaticGear) showObject(gearButton, true);
    }
    GetVehicles();
}

void VHX_MobileButtons::update() {
    gasInput = GetInput(gasButton);
    brakeInput = GetInput(brakeButton);
    leftInput = GetInput(leftButton);
    rightInput = GetInput(rightButton);
    if (const VHX_UISteeringWheelController* wheel = steeringWheel.get()) steeringWheelInput = wheel->input;
    auto settings = VHX_Settings::Instance();
    // Tilt is read only while the accelerometer steers; otherwise it is zeroed so that no old tilt
    // stays in the steering sum.
    gyroInput = (settings && settings->useAccelerometerForSteering)
                    ? engine().input().acceleration().x * settings->gyroSensitivity
                    : 0.0f;
    handbrakeInput = GetInput(handbrakeButton);

    VHX_CarControllerV3* car = firstCar();
    if (!car || !isPlayerCar(*car)) return;
    car->gasInput = gasInput;
    car->brakeInput = brakeInput;
    // Not limited: the controller limits the steering angle itself.
    car->steerInput = -leftInput + rightInput + steeringWheelInput + gyroInput;
    car->handbrakeInput = handbrakeInput;
}

// Makes every set of buttons search the scene again, so that firstCar works from the cars present
// now.
void RefreshMobileControls(Engine& engine) {
    for (VHX_MobileButtons* buttons : engine.findObjectsOfType<VHX_MobileButtons>()) buttons->GetVehicles();
}

}  // namespace cs

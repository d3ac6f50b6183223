#pragma once
// The on-screen driving controls of the phone: pedals and buttons that smooth
// a press into a 0..1 value, the steering-wheel widget, and the collector that
// picks the layout at scene start and writes the first car's raw driver inputs
// every frame. Everything here is idle unless the shared settings'
// controllerType is Mobile.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiTypes.h"

#include <glm/vec2.hpp>

#include <vector>

namespace cs {

class CanvasGroup;
class Engine;
class Image;
class PointerEventDispatcher;
class SceneObject;
class VHX_CarControllerV3;
class Widget;

// One pressable widget (pedal or button). It is a pointer handler itself, so
// a raycast target on its object (an Image) is all the scene needs for the
// press and release to arrive.
class VHX_UIController : public PointerHandler {
public:
    float input = 0.0f;     // smoothed value 0..1
    bool pressing = false;  // finger currently down

    // Per second, from the shared settings (3 and 5 when they are missing).
    float sensitivity() const;
    float gravity() const;

    void OnPointerDown() { pressing = true; }
    void OnPointerUp() { pressing = false; }
    // For another input front end.
    void OnPress(bool isPressing) { pressing = isPressing; }

    void handlePointerDown(const PointerEventData&) override { OnPointerDown(); }
    void handlePointerUp(const PointerEventData&) override { OnPointerUp(); }

    // Rises by sensitivity per second while pressed, falls by gravity otherwise.
    void fixedUpdate() override;
    // A hidden widget reads as released and at rest.
    void onDisable() override;
};

// The steering-wheel widget: a touch left or right of the wheel's centre
// steers; the picture in wheelRect shows the front wheels' real angle.
class VHX_UISteeringWheelController : public Component {
public:
    Ref<SceneObject> steeringWheelObject;
    Ref<Image> steeringWheelTexture;  // the image on this object, taken when created
    float input = 0.0f;               // -1..1
    float sensOfWheel = 0.25f;        // "Gyro" / 300 x 0.7 + 0.25
    Ref<Widget> steeringWheelRect;    // the image's rectangle, taken on the first frame
    Ref<Widget> wheelRect;            // scene data: the picture turned by the wheels' angle
    Ref<CanvasGroup> steeringWheelCanvasGroup;
    bool steeringWheelPressed = false;
    glm::vec2 steeringWheelCenter{0.0f};    // screen pixels
    glm::vec2 steeringWheelTouchPos{0.0f};  // screen pixels
    Ref<PointerEventDispatcher> eventTrigger;  // on this object; added when missing
    float screenWidth = 0.0f;                  // pixels, when created
    std::vector<Ref<VHX_CarControllerV3>> carControllers;

    float GetSteeringWheelInput() const { return input; }
    bool isSteeringWheelPressed() const { return steeringWheelPressed; }
    // carControllers = every car in the scene.
    void findPlayerCar();

    // Reads "Gyro" (so an options change counts from the next track load).
    void awake() override;
    void update() override;
    void onDisable() override;

private:
    bool listening_ = false;
};

// The control collector, one per track scene.
class VHX_MobileButtons : public Component {
public:
    std::vector<Ref<VHX_CarControllerV3>> carControllers;  // refreshed by GetVehicles
    Ref<VHX_UIController> gasButton, brakeButton, leftButton, rightButton;
    Ref<VHX_UISteeringWheelController> steeringWheel;
    Ref<VHX_UIController> handbrakeButtonL, handbrakeButtonR;
    Ref<SceneObject> gearButtonL, gearButtonR;

    float gasInput = 0.0f, brakeInput = 0.0f, leftInput = 0.0f, rightInput = 0.0f;
    float steeringWheelInput = 0.0f, handbrakeInput = 0.0f, gyroInput = 0.0f;

    Ref<VHX_UIController> handbrakeButton;  // of the chosen layout
    Ref<SceneObject> gearButton;            // of the chosen layout
    glm::vec2 orgBrakeButtonPos{0.0f};      // the brake pedal's anchoredPosition at start

    // carControllers = every car in the scene. Called at start and by each car
    // enabled in a track scene while controllerType is Mobile.
    void GetVehicles();
    // The widget's value, 0 when it is missing.
    static float GetInput(const Ref<VHX_UIController>& button);
    // Gear buttons: the first car shifts up or down.
    void UpGear();
    void DownGear();
    // Camera button: the scene's chase camera goes to its next mode.
    void ChangeCamera();

    // Chooses the layout (wheel, tilt or buttons) once.
    void start() override;
    // Collects the widgets' values and writes them to the first car.
    void update() override;

private:
    VHX_CarControllerV3* firstCar() const;
};

// The collector of the active scene refreshes its car list; for the
// controller's enable while controllerType is Mobile.
void RefreshMobileControls(Engine& engine);

}  // namespace cs

#pragma once
// The showroom's orbit camera: while the player holds the orbit area, drags
// (touch 0 on a touch screen, the mouse axes otherwise) turn the camera around
// the target and the scroll wheel zooms it; obstacles between target and the
// component's object pull it in.

#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/PointerHandler.h"

namespace cs {

class MouseOrbitImproved : public PointerHandler {
public:
    bool pressing = false;
    float screenScale = 1.0f;  // 1366 / screen width
    bool needTouch = true;     // touches (true) or the "Mouse X" / "Mouse Y" axes (false)
    Ref<SceneObject> target;   // the point orbited
    Ref<SceneObject> cam;      // the camera moved
    float distance = 5.0f;
    float xSpeed = 120.0f;
    float ySpeed = 120.0f;
    float yMinLimit = -20.0f;
    float yMaxLimit = 80.0f;
    float distanceMin = 0.5f;
    float distanceMax = 15.0f;
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    float x = 0.0f;  // yaw, degrees
    float y = 0.0f;  // pitch, degrees

    // Bound to a press event in scene data.
    void OnPress(bool isPressed);

    void start() override;
    void lateUpdate() override;
    void handlePointerDown(const PointerEventData&) override { OnPress(true); }
    void handlePointerUp(const PointerEventData&) override { OnPress(false); }

    // Folds beyond ±360 once, then clamps to the limits.
    static float ClampAngle(float angle, float min, float max);

private:
    void logTouchCount();
};

}  // namespace cs

#pragma once
// The dashboard's input collector, one per track scene beside the dashboard
// display: every frame it copies speed, engine speed, gear and the drift
// chain from the player's car, and turns the engine-speed needle.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string>

namespace cs {

class SceneObject;
class VHX_CarControllerV3;

class VHX_DashboardInputs : public Component {
public:
    Ref<VHX_CarControllerV3> currentCarController;  // the car shown; set by GetVehicle
    Ref<SceneObject> RPMNeedle;                     // optional needle turned by engine speed
    float RPMNeedleRotation = 0.0f;                 // degrees: engine speed / 50
    float RPM = 0.0f;
    float KMH = 0.0f;
    float DriftPoints = 0.0f;  // the open chain
    float Total = 0.0f;        // the paid chains
    int WalltapQ = 1;          // 1, or 20 during a wall tap
    std::string Combo;
    int direction = 1;         // 1 forward, -1 reverse
    float Gear = 0.0f;         // 0 = first gear
    bool NGear = false;        // a shift is in progress

    // Shows this car from now on (the car calls it when it is enabled on a track).
    void GetVehicle(VHX_CarControllerV3& car);
    // The per-frame copy from a car that can be controlled and is not computer-driven.
    void GetValues();

    void update() override;
};

}  // namespace cs

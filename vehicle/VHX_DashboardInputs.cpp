/*
 * Mirrors one car's state for the dashboard. GetVehicle chooses the car, and each frame update
 * either switches the whole object off, when the settings ask for no dashboard, or lets GetValues
 * copy the car's figures and turn the needle.
 */
#include "vehicle/VHX_DashboardInputs.h"

#include "vehicle/VHX_UIDashboardButton.h"

#include "engine/core/Engine.h"
#include "engine/render/SceneShown.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_Settings.h"

#include <glm/vec3.hpp>

namespace cs {

void VHX_DashboardInputs::GetVehicle(VHX_CarControllerV3& car) {
    currentCarController = &car;
    // The dashboard buttons show the new car's switches.
    for (VHX_UIDashboardButton* b : engine().findObjectsOfType<VHX_UIDashboardButton>()) b->Check();
}

void VHX_DashboardInputs::update() {
    const auto settings = VHX_Settings::Instance();
    if (settings && settings->uiType == VHX_Settings::UIType::None) {
        // No dashboard with this UI type.
        object().setActive(false);
        setEnabled(false);
        return;
    }
    GetValues();
}

void VHX_DashboardInputs::GetValues() {
    VHX_CarControllerV3* car = currentCarController.get();
    // With no car, or one that is locked or computer-driven, the fields and the needle keep their
    // last values instead of dropping to zero.
    if (!car || !car->canControl || car->AIController) return;

    RPM = car->engineRPM;
    KMH = car->speed;
    DriftPoints = car->DriftPoints;
    Combo = car->ComboText;
    direction = car->direction;
    Gear = static_cast<float>(car->currentGear);
    Total = car->TotalPoints;
    WalltapQ = car->walltapQ;
    NGear = car->changingGear;

    // The needle is only seen.
    if (RPMNeedle && sceneShown(engine())) {
        // 6000 rpm gives 120 degrees, applied below as -120 about z; x and y stay as they were.
        RPMNeedleRotation = car->engineRPM / 50.0f;
        Transform& needle = RPMNeedle->transform();
        const glm::vec3 e = needle.eulerAngles();
        needle.setEulerAngles(glm::vec3(e.x, e.y, -RPMNeedleRotation));
    }
}

}  // namespace cs

// The tuning load: upgrade stages and tuning values of the car's code from
// the store, turned into mass, torque, brakes, speed and engine limits, shift
// time, brake balance, turbo, camber, wheel offsets and ride heights.

#include "vehicle/VHX_CarControllerV3.h"

#include "engine/core/Engine.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "store/PlayerValues.h"
#include "vehicle/ShowroomRefresh.h"
#include "vehicle/VHX_WheelCollider.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace cs {

namespace {

// Integer arithmetic of the stored values wraps like the game's 32-bit integers.
int32_t wrappingProduct(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t wrappingDifference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Any stored integer is applied as it stands, except where it would make the
// car unphysical (no mass, no suspension travel, a negative shift time or
// brake, a non-finite result): there it is held at the nearest value that
// keeps the car physical, and the log says so once per load.
float physicalAtLeast(float value, float least, const char* what, const std::string& car) {
    if (std::isfinite(value) && value >= least) return value;
    Engine::current().log().warning("Tuning of " + car + ": " + what + " " + std::to_string(value) +
                                    " is not physical; held at " + std::to_string(least));
    return least;
}

}  // namespace

void VHX_CarControllerV3::TuningStageLoad() {
    // Every value comes from the base values and the stored integers, never
    // from an earlier load, so loading again changes nothing. Each element is
    // read where it is used: a missing one ends the load, and what was
    // written before stays written.
    auto element = [this](const char* name) { return PlayerValues::elementInDataSet(carName, name); };

    // 1. Weight stages take 3 % of the mass each off the 80 % base.
    const auto W = static_cast<float>(element("WEIGHT"));
    // Past stage 33 the formula's mass would reach zero: the lightest car the
    // wheels can carry is a tenth of the base mass.
    rigid->setMass(physicalAtLeast((massOfCar * 0.8f) * (W * -0.09f / 3.0f + 1.0f), massOfCar * 0.1f, "mass", carName));

    // 2.-3. The stage sets the pressure range, the slider the share of it.
    const int32_t turboStage = element("TURBO");
    useTurbo = turboStage != 0;
    turboPSI = static_cast<float>(wrappingProduct(turboStage, element("TURBOPSI"))) / 14.0f;

    // 4. Each engine stage adds 0.34 / 3 (about 11 %) of the base torque.
    const auto E = static_cast<float>(element("ENGINE"));
    engineTorque = physicalAtLeast((menu_maxTorque * 10.0f) * (E * 0.34f / 3.0f + 1.0f), 0.0f, "engine torque", carName);

    // 5. Brake stages and the brake pressure slider.
    const auto B = static_cast<float>(element("BRAKES"));
    brakeTorque = physicalAtLeast(
        menu_brakeTorque * (B * 0.7f / 3.0f + 1.0f) * static_cast<float>(element("BRAKEPRESSURE")) / 100.0f, 0.0f,
        "brake torque", carName);

    // 6. Transmission adds a thirtieth, the engine a tenth of the top speed per stage.
    const auto T = static_cast<float>(element("TRANSMISSION"));
    maxSpeed = physicalAtLeast(menu_maxSpeed * ((T * 0.1f / 3.0f + 1.0f) + E * 0.3f / 3.0f), 0.0f, "top speed", carName);

    // 7. Engine stages raise the rev limit; it cannot fall below idle.
    maxEngineRPM = physicalAtLeast(menu_maxEngineRPM * (E * 0.12f / 3.0f + 1.0f), minEngineRPM, "rev limit", carName);

    // 8. Transmission stages shorten the gear change.
    gearShiftingDelay =
        physicalAtLeast(menu_gearShiftingDelay * (T * -0.6f / 3.0f + 1.0f), 0.0f, "gear shifting delay", carName);

    // 9. The share of the foot brake on the front axle.
    brakeFR = static_cast<float>(element("BRAKEBIAS")) / 100.0f;

    // 10. The sliders store camber + 10 degrees.
    frontCamber = static_cast<float>(wrappingDifference(element("FRONTCAMBER"), 10));
    rearCamber = static_cast<float>(wrappingDifference(element("REARCAMBER"), 10));

    // 11. The sliders store the offset + 10 in centimetres.
    frontOffset = static_cast<float>(wrappingDifference(element("FRONTOFFSET"), 10)) / 100.0f;
    rearOffset = static_cast<float>(wrappingDifference(element("REAROFFSET"), 10)) / 100.0f;

    // 12.-13. Suspension travel in centimetres; a longer travel raises the car.
    // A suspension needs some travel: at least a centimetre.
    const float front =
        physicalAtLeast(static_cast<float>(element("FRONTSUSPENSION")) / 100.0f, 0.01f, "front suspension travel", carName);
    FrontRightWheelCollider->wheelCollider().suspensionDistance = front;
    FrontLeftWheelCollider->wheelCollider().suspensionDistance = front;
    const float rear =
        physicalAtLeast(static_cast<float>(element("REARSUSPENSION")) / 100.0f, 0.01f, "rear suspension travel", carName);
    RearRightWheelCollider->wheelCollider().suspensionDistance = rear;
    RearLeftWheelCollider->wheelCollider().suspensionDistance = rear;

    // 14. A positive offset moves both wheels of an axle outwards.
    FrontLeftWheelCollider->Offset(-frontOffset);
    FrontRightWheelCollider->Offset(frontOffset);
    RearLeftWheelCollider->Offset(-rearOffset);
    RearRightWheelCollider->Offset(rearOffset);
}

void updateCarModel(SceneObject& model) {
    auto* controller = model.getComponent<VHX_CarControllerV3>();
    if (!controller) {
        throw NullReferenceError("the showroom model '" + model.name + "' has no VHX_CarControllerV3 on its root");
    }
    controller->TuningStageLoad();
}

}  // namespace cs

// Drift scoring: the rear-right wheel's sideways slip becomes points, grouped
// into one chain while the car keeps drifting (with 60 physics steps of grace),
// with a combo factor that rises on each swing to the other side and a
// twenty-fold wall-tap bonus inside trigger zones. A finished chain, or one
// ended by a hard hit, is paid into the player's money.

#include "vehicle/VHX_CarControllerV3.h"

#include "vehicle/VHX_Camera.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collision.h"
#include "engine/physics/WheelPhysics.h"
#include "localisation/GameTexts.h"
#include "localisation/Language.h"
#include "store/PlayerValues.h"
#include "vehicle/VHX_DashboardInputs.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace cs {

namespace {

// Objects on this layer never bank a chain when hit.
constexpr int kNoPayoutLayer = 9;

// Seconds of drifting inside a zone before the wall tap counts, and the speed
// (km/h) it needs.
constexpr float kWallTapTime = 0.34f;
constexpr float kWallTapSpeed = 40.0f;
constexpr int kWallTapFactor = 20;

// The combo stops rising once it is past this factor.
constexpr int kLastComboRise = 15;

// Points to the nearest whole number, an exact half to the even neighbour;
// limited to the range of the money so a huge or broken value cannot wrap.
int32_t payoutOf(float points) {
    const float rounded = std::nearbyint(points);
    if (std::isnan(rounded)) return 0;
    if (rounded <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    if (rounded >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

}  // namespace

// Slip sample (physics step, while the car can be controlled) -----------------------------

void VHX_CarControllerV3::DriftVariables() {
    // A wheel in the air reports no slip.
    WheelHit hit;
    RearRightWheelCollider->wheelCollider().getGroundHit(hit);
    DriftSample(hit.sidewaysSlip);
}

void VHX_CarControllerV3::DriftSample(float sidewaysSlip) {
    // The first sample of a drift only sets driftingNow: points start one sample later.
    driftAngle = (speed > 1.0f && driftingNow) ? sidewaysSlip * 0.75f : 0.0f;
    driftingNow = std::fabs(sidewaysSlip) > 0.25f;
}

// Chain step (first thing in every physics step) ---------------------------------------------

void VHX_CarControllerV3::DriftFunc() {
    if (!driftingNow) {
        // Grace: the chain stays open through 60 steps without drift and is paid on the 61st.
        if (continueDriftTime >= 1 && DriftPoints != 0.0f) {
            continueDriftTime -= 1;
            return;
        }
        if (DriftPoints == 0.0f) return;
        DriftPayout();
        return;
    }

    // 1. Wall-tap multiplier: drifting time in the zone adds up (a pause in
    // the drift does not clear it) until it counts above 40 km/h.
    int m = 1;
    if (walltapping) {
        walltappingTime += engine().time().fixedDeltaTime;
        if (walltappingTime > kWallTapTime && speed > kWallTapSpeed) m = kWallTapFactor;
    }
    walltapQ = m;

    // 2. Combo text, from the values at the start of the step. ComboText has
    // room reserved at start-up, so assigning it does not allocate.
    if (pointsToNextCombo <= 0.0f && comboCount <= kLastComboRise && m == 1) {
        static const GameText& ready = gameText("dash.readyForCombo");
        ComboText.assign(LanguageManager::mLanguage == Language::Chinese ? ready.chinese : ready.english);
    } else if (DriftPoints > 1.0f) {
        char text[24] = {'X'};
        const auto end = std::to_chars(text + 1, std::end(text), static_cast<int64_t>(m) * comboCount).ptr;
        ComboText.assign(text, end);
    } else {
        ComboText.clear();
    }

    // 3. Combo rise on a swing to the other side. The quotient follows IEEE
    // rules: a negative prevDriftAngle over the 0 of a drift's first sample is
    // -inf and counts as a swing, a positive one is +inf and 0 / 0 is NaN.
    if (pointsToNextCombo <= 0.0f && prevDriftAngle / driftAngle < -0.5f && comboCount <= kLastComboRise) {
        comboCount += MULT;
        pointsToNextCombo = static_cast<float>(comboCount) * 50.0f;
    }

    // 4. Gain, multiplied in this order in single precision.
    const float g = std::fabs(driftAngle) * speed * static_cast<float>(m) * static_cast<float>(comboCount) * 0.01f;
    DriftPoints += g;
    pointsToNextCombo -= g;

    // 5. Every third drifting step keeps the angle for the swing test.
    driftCounter += 1;
    if (driftCounter == 3) {
        driftCounter = 0;
        prevDriftAngle = driftAngle;
    }

    // 6. Drifting reloads the grace the chain has after the slide ends.
    continueDriftTime = changeTimer;
}

void VHX_CarControllerV3::DriftPayout() {
    // The chain ends before the store is written: a store that fails the
    // write loses this chain once instead of failing every following step.
    const float points = DriftPoints;
    DriftPoints = 0.0f;
    comboCount = MULT;
    continueDriftTime = changeTimer;
    ComboText.clear();
    pointsToNextCombo = static_cast<float>(MULT) * 50.0f;

    // The store's one write of a step, and only when a chain ends; a chain
    // that rounds to nothing leaves the store alone.
    const int32_t money = payoutOf(points);
    if (money != 0) PlayerValues::earnMoney(money);
    TotalPoints += points;  // unrounded
}

// Hard hits ---------------------------------------------------------------------------------------

void VHX_CarControllerV3::DriftCollision() {
    DriftPayout();
    walltapQ = 1;
}

void VHX_CarControllerV3::onCollisionEnter(const Collision& collision) {
    if (collision.contacts.empty()) return;
    const float impact = glm::length(collision.relativeVelocity);  // m/s
    if (impact < minimumCollisionForce) return;
    // The player's hard hits shake the chase camera, crash clips or not.
    if (!AIController && carCamera && carCamera->playerCar.get() == &object()) carCamera->Collision(collision);
    // The crash sound goes with the payout: without crash clips no hit pays.
    const VHX_Settings* settings = sharedAssets().settings.get();
    if (!settings || settings->crashClips.empty()) return;
    if (collision.layer == kNoPayoutLayer) return;
    if (impact > maximumTapForce) DriftCollision();
}

// Wall-tap zones ----------------------------------------------------------------------------------

void VHX_CarControllerV3::onTriggerEnter(Collider&) { DriftWallTap(true); }

void VHX_CarControllerV3::onTriggerExit(Collider&) { DriftWallTap(false); }

void VHX_CarControllerV3::DriftWallTap(bool inZone) {
    walltapping = inZone;
    if (!inZone) {
        // Leaving any zone ends the tap, even inside another overlapping zone.
        walltappingTime = 0.0f;
        walltapQ = 1;
    }
}

// Dashboard ---------------------------------------------------------------------------------------

void VHX_CarControllerV3::RegisterWithDashboard() {
    if (auto* dashboard = engine().findObjectOfType<VHX_DashboardInputs>()) dashboard->GetVehicle(*this);
}

}  // namespace cs

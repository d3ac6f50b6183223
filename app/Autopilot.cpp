#include "app/Autopilot.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/RigidBody.h"
#include "app/DriveRecorder.h"
#include "vehicle/SpawnPoint.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cs {

namespace {

constexpr float kG = 9.81f;
constexpr std::size_t kLateralWindow = 15;  // frames (0.25 s) of smoothing against contact jitter

void throttle(Engine& e, float vertical) { e.input().feedAxis("Vertical", vertical); }
void steer(Engine& e, float horizontal) { e.input().feedAxis("Horizontal", horizontal); }

// Full throttle from rest for the whole run.
class Launch : public Autopilot {
public:
    void beforeFrame(Engine& e, VHX_CarControllerV3&, RunMeter&) override { throttle(e, 1.0f); }
};

// Full throttle to 100 km/h, then full brake to a stop; the brake is let go
// at the stop so that the automatic gearbox does not take it as a wish to reverse.
class Brake : public Autopilot {
public:
    void beforeFrame(Engine& e, VHX_CarControllerV3& car, RunMeter& meter) override {
        switch (phase_) {
            case Phase::Accelerate:
                throttle(e, 1.0f);
                if (car.speed >= 100.0f) {
                    phase_ = Phase::Braking;
                    meter.brakingStarted();
                    throttle(e, -1.0f);
                }
                break;
            case Phase::Braking:
                throttle(e, -1.0f);
                if (car.speed < 0.5f) {
                    phase_ = Phase::Stopped;
                    meter.brakingEnded();
                    throttle(e, 0.0f);
                }
                break;
            case Phase::Stopped:
                throttle(e, 0.0f);
                break;
        }
    }

private:
    enum class Phase { Accelerate, Braking, Stopped } phase_ = Phase::Accelerate;
};

// Half steering lock and a throttle that holds a steady speed: a circle of
// constant radius.
class Circle : public Autopilot {
public:
    static constexpr float kTargetKmh = 35.0f;
    void beforeFrame(Engine& e, VHX_CarControllerV3& car, RunMeter&) override {
        steer(e, 0.5f);
        float error = (kTargetKmh - car.speed) / 20.0f;
        throttle(e, std::clamp(error, 0.0f, 1.0f));
    }
};

// Full throttle, full steer, and a tap of the handbrake every two seconds to
// break the rear loose again; every nine seconds it straightens up and rolls
// to a calm for two seconds, so the drift chain ends and is paid.
class Donut : public Autopilot {
public:
    static constexpr double kCycle = 9.0, kDonut = 7.0;
    void beforeFrame(Engine& e, VHX_CarControllerV3& car, RunMeter&) override {
        double t = std::fmod(e.time().time, kCycle);
        auto settings = car.VHXSettings();
        KeyCode handbrake = settings ? settings->handbrakeKB : KeyCode::Space;
        if (t >= kDonut) {
            throttle(e, t < kDonut + 1.0 ? -0.5f : 0.0f);
            steer(e, 0.0f);
            e.input().feedKey(handbrake, false);
            return;
        }
        throttle(e, 1.0f);
        steer(e, 1.0f);
        double inTwo = std::fmod(t, 2.0);
        e.input().feedKey(handbrake, inTwo > 1.0 && inTwo < 1.25);
    }
};

// Drifts a figure eight as a good player does, with the player's inputs
// (steering and throttle axes, the handbrake key) and nothing else: a run-up,
// a handbrake flick into the first loop, then each loop held sideways with
// the steering closed around the body slip (and its rate) and the throttle
// around the speed, and once the loop is round and the dashboard says the
// combo is ready, a swing of the car over to the other side. The eight is
// laid out from where the car stands when its engine runs: the crossing
// point lies ahead, the first loop turns left, the next right.
class Eight : public Autopilot {
public:
    // With keys, only the arrow keys and the handbrake key, pressed or not,
    // as a person at a keyboard drives; otherwise the analogue axes.
    explicit Eight(bool keys) : keys_(keys) {}

    static constexpr float kRunUpM = 50.0f;       // spawn to the crossing point
    static constexpr float kEntryMs = 13.0849f;    // run-up speed (47 km/h)
    static constexpr float kFlickM = 6.3593f;        // the flick starts this far before the crossing
    static constexpr float kFlickS = 0.2953f;        // handbrake held for the flick
    static constexpr float kSlipDeg = 33.0979f;     // body slip held in the fast first loop
    static constexpr float kLaterSlipDeg = 47.1292f; // and in the slower loops after it, for points
    static constexpr float kSteerIn = 0.6338f;     // steering into the loop at the wanted slip
    static constexpr float kSteerPerDeg = 0.0618f;  // counter-steer per degree of slip past the wanted
    static constexpr float kSteerPerDegS = 0.0233f; // and per degree per second the slip grows
    static constexpr float kEntryLoopMs = 20.3456f; // speed asked for in the first loop (more than it keeps)
    static constexpr float kLoopMs = 7.4773f;      // and in the loops after it: small and sideways
    static constexpr float kGasBase = 0.6786f, kGasPerMs = 0.1453f, kGasPerDeg = 0.0041f;
    static constexpr float kFirstRoundDeg = 300.9613f;  // the first loop swings after this much turn of the travel
    static constexpr float kRoundDeg = 263.4327f;     // and the later ones after this much
    static constexpr float kLongestDeg = 720.0f;     // swing by now even when the combo is not ready

    void beforeFrame(Engine& e, VHX_CarControllerV3& car, RunMeter&) override {
        auto settings = car.VHXSettings();
        const KeyCode handbrake = settings ? settings->handbrakeKB : KeyCode::Space;
        if (!car.engineRunning || !car.rigid) {
            hold(e, handbrake, 0.0f, 0.0f, false);
            return;
        }
        const Transform& t = car.transform();
        const glm::vec3 p = t.position();
        if (!laidOut_) {
            const glm::vec3 f = t.forward();
            forward_ = glm::normalize(glm::vec3(f.x, 0.0f, f.z));
            cross_ = p + forward_ * kRunUpM;
            laidOut_ = true;
        }
        const float dt = e.time().deltaTime;
        const glm::vec3 v = car.rigid->velocity();
        const float speed = std::hypot(v.x, v.z);
        const float slip = bodySlipDegrees(car);

        if (phase_ == Phase::RunUp) {
            // Straight at the crossing point, up to the entry speed.
            hold(e, handbrake, steerToward(t, cross_), speed < kEntryMs ? 1.0f : 0.3f, false);
            if (glm::dot(cross_ - p, forward_) < kFlickM) startLoop(-1.0f, e, course(v), true);
        } else {
            turned_ += std::fabs(deltaAngle(lastCourse_, course(v)));
            lastCourse_ = course(v);
            // The nose inside the loop, off the travel by the slip held (the
            // slip is positive while the car moves toward its right, as in a
            // left loop).
            const float target = flick_ ? kSlipDeg : kLaterSlipDeg;
            const float wanted = -turn_ * target;
            const float slipRate = dt > 0.0f ? deltaAngle(lastSlip_, slip) / dt : 0.0f;
            const float steerValue = turn_ * kSteerIn + kSteerPerDeg * (slip - wanted) + kSteerPerDegS * slipRate;
            const float wantMs = flick_ ? kEntryLoopMs : kLoopMs;
            float gas = kGasBase + kGasPerMs * (wantMs - speed) - kGasPerDeg * (std::fabs(slip) - target);
            const bool flicking = flick_ && e.time().time - loopStart_ < kFlickS;
            if (flicking) gas = 0.0f;
            hold(e, handbrake, steerValue, std::clamp(gas, 0.0f, 1.0f), flicking);
            // A good player swings once "Ready For Combo!" shows and the loop
            // has come round far enough to keep the eight in its place; a
            // swing before the combo is ready would raise nothing, so the
            // loop goes on (twice round at most).
            const bool ready = car.pointsToNextCombo <= 0.0f || car.comboCount > 15;
            const float round = flick_ ? kFirstRoundDeg : kRoundDeg;
            if (turned_ > round && (ready || turned_ > kLongestDeg)) startLoop(-turn_, e, course(v), false);
        }
        lastSlip_ = slip;
    }

private:
    enum class Phase { RunUp, Loop } phase_ = Phase::RunUp;

    // Direction of travel over the ground, degrees.
    static float course(const glm::vec3& v) { return glm::degrees(std::atan2(v.x, v.z)); }
    // Steering toward a point: its bearing from the nose, full lock at 30 degrees.
    static float steerToward(const Transform& t, const glm::vec3& target) {
        const glm::vec3 local = t.inverseTransformPoint(target);
        return std::clamp(glm::degrees(std::atan2(local.x, local.z)) / 30.0f, -1.0f, 1.0f);
    }
    void startLoop(float turn, Engine& e, float courseNow, bool flick) {
        phase_ = Phase::Loop;
        turn_ = turn;
        turned_ = 0.0f;
        lastCourse_ = courseNow;
        loopStart_ = e.time().time;
        flick_ = flick;
    }
    void hold(Engine& e, KeyCode handbrake, float steerValue, float gas, bool handbrakeDown) const {
        e.input().feedKey(handbrake, handbrakeDown);
        if (!keys_) {
            steer(e, std::clamp(steerValue, -1.0f, 1.0f));
            throttle(e, gas);
            return;
        }
        // A key is held while the wanted steering is well to its side; the
        // axis ramps toward it and back by itself.
        e.input().feedKey(KeyCode::RightArrow, steerValue > kKeyDeadZone);
        e.input().feedKey(KeyCode::LeftArrow, steerValue < -kKeyDeadZone);
        e.input().feedKey(KeyCode::UpArrow, gas > 0.5f);
    }
    static constexpr float kKeyDeadZone = 0.3f;
    bool keys_ = false;

    bool laidOut_ = false;
    bool flick_ = false;
    glm::vec3 forward_{0.0f, 0.0f, 1.0f}, cross_{0.0f};
    float turn_ = -1.0f;   // -1 left loop, +1 right loop
    float turned_ = 0.0f;  // degrees the travel has turned in this loop
    float lastCourse_ = 0.0f;
    float lastSlip_ = 0.0f;
    double loopStart_ = 0.0;
};

}  // namespace

void RunMeter::afterFrame() {
    if (!car_) {
        // A car that went with its scene keeps what it was paid.
        paidByEarlierCars_ += paidByThisCar_;
        paidByThisCar_ = 0.0f;
        m_.driftPointsTotal = paidByEarlierCars_;
        // Look only after a scene load, until the scene's spawn point has made
        // its car (in its first frame) or the scene turns out to have none.
        if (!searching_) return;
        SpawnPoint* spawn = engine_.findObjectOfType<SpawnPoint>();
        if (!spawn) {
            searching_ = false;
            return;
        }
        VHX_CarControllerV3* found = spawn->spawnedCar ? spawn->spawnedCar->getComponent<VHX_CarControllerV3>() : nullptr;
        if (!found) return;
        searching_ = false;
        car_ = found;
        havePrev_ = false;
        onWheels_ = false;
    }
    VHX_CarControllerV3& car = *car_;
    if (!car.rigid) return;
    RigidBody& body = *car.rigid;
    m_.haveCar = true;
    paidByThisCar_ = car.TotalPoints;
    m_.driftPointsTotal = paidByEarlierCars_ + paidByThisCar_;
    glm::vec3 p = body.position();
    glm::vec3 v = body.velocity();
    // Driving speed: along the ground, counted once the car stands on its
    // wheels, so the drop from the spawn point is no top speed.
    float kmh = std::hypot(v.x, v.z) * 3.6f;
    if (!onWheels_) {
        for (VHX_WheelCollider* w : {car.FrontLeftWheelCollider.get(), car.FrontRightWheelCollider.get(),
                                     car.RearLeftWheelCollider.get(), car.RearRightWheelCollider.get()}) {
            if (w && w->isGrounded) onWheels_ = true;
        }
    }
    if (onWheels_) m_.topSpeedKmh = std::max(m_.topSpeedKmh, kmh);

    double now = engine_.time().time;
    if (car.engineRunning && runningSince_ < 0.0) runningSince_ = now;
    if (!m_.time0to100S && runningSince_ >= 0.0 && kmh >= 100.0f) {
        m_.time0to100S = static_cast<float>(now - runningSince_);
    }

    float dt = engine_.time().deltaTime;
    if (havePrev_ && dt > 0.0f) {
        m_.distanceM += std::hypot(p.x - prevX_, p.z - prevZ_);
        // Sideways acceleration in the car's frame: the change of velocity
        // over the frame, along the car's right axis.
        glm::vec3 a = (v - glm::vec3(prevVx_, prevVy_, prevVz_)) / dt;
        float lateral = std::fabs(glm::dot(a, car.transform().right()));
        lateral_.push_back(lateral);
        if (lateral_.size() > kLateralWindow) lateral_.erase(lateral_.begin());
        if (lateral_.size() == kLateralWindow) {
            float mean = std::accumulate(lateral_.begin(), lateral_.end(), 0.0f) / kLateralWindow;
            m_.maxLateralG = std::max(m_.maxLateralG, mean / kG);
        }
    }
    prevX_ = p.x;
    prevZ_ = p.z;
    prevVx_ = v.x;
    prevVy_ = v.y;
    prevVz_ = v.z;
    havePrev_ = true;
}

void RunMeter::brakingStarted() { brakeFromDistance_ = m_.distanceM; }

void RunMeter::brakingEnded() {
    if (brakeFromDistance_) m_.brakingDistanceM = m_.distanceM - *brakeFromDistance_;
}

const std::vector<std::string>& Autopilot::names() {
    static const std::vector<std::string> n{"launch", "brake", "circle", "donut", "eight", "eight-keys"};
    return n;
}

std::unique_ptr<Autopilot> Autopilot::make(const std::string& name) {
    if (name == "launch") return std::make_unique<Launch>();
    if (name == "brake") return std::make_unique<Brake>();
    if (name == "circle") return std::make_unique<Circle>();
    if (name == "donut") return std::make_unique<Donut>();
    if (name == "eight") return std::make_unique<Eight>(false);
    if (name == "eight-keys") return std::make_unique<Eight>(true);
    return nullptr;
}

}  // namespace cs

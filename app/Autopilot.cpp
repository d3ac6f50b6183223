#include "app/Autopilot.h"

#include "engine/core/Engine.h"
#include "engine/physics/RigidBody.h"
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
    static const std::vector<std::string> n{"launch", "brake", "circle", "donut"};
    return n;
}

std::unique_ptr<Autopilot> Autopilot::make(const std::string& name) {
    if (name == "launch") return std::make_unique<Launch>();
    if (name == "brake") return std::make_unique<Brake>();
    if (name == "circle") return std::make_unique<Circle>();
    if (name == "donut") return std::make_unique<Donut>();
    return nullptr;
}

}  // namespace cs

#pragma once
// Drivers for headless runs and benchmarks. An autopilot works the player's
// car through the same inputs a player uses (the throttle and steering axes,
// the handbrake key), and a meter records what the run shows: top speed,
// distance, 0–100 km/h time, braking distance, lateral acceleration.

#include "engine/core/Ref.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cs {

class Engine;
class VHX_CarControllerV3;


struct DriveMeasures {
    bool haveCar = false;
    float topSpeedKmh = 0.0f;
    float distanceM = 0.0f;
    std::optional<float> time0to100S;
    std::optional<float> brakingDistanceM;
    float maxLateralG = 0.0f;
    float driftPointsTotal = 0.0f;  // points of every chain paid during the run, all cars
};

// Samples the player's car once per frame.
class RunMeter {
public:
    explicit RunMeter(Engine& engine) : engine_(engine) {}
    void afterFrame();
    // A new scene may hold a player's car: look for it after the next frame.
    void sceneLoaded() { searching_ = true; }
    // The player's car being measured, or null.
    VHX_CarControllerV3* car() const { return car_.get(); }
    const DriveMeasures& measures() const { return m_; }
    // The brake autopilot marks where its stop begins and ends.
    void brakingStarted();
    void brakingEnded();

private:
    Engine& engine_;
    DriveMeasures m_;
    Ref<VHX_CarControllerV3> car_;
    bool searching_ = false;
    float paidByEarlierCars_ = 0.0f;
    float paidByThisCar_ = 0.0f;
    bool havePrev_ = false;
    bool onWheels_ = false;  // a wheel of the car has touched the ground
    float prevX_ = 0, prevZ_ = 0;
    float prevVx_ = 0, prevVy_ = 0, prevVz_ = 0;
    std::vector<float> lateral_;  // recent lateral accelerations, for smoothing
    double runningSince_ = -1.0;
    std::optional<float> brakeFromDistance_;
};

class Autopilot {
public:
    virtual ~Autopilot() = default;
    // Feeds the inputs of the coming frame.
    virtual void beforeFrame(Engine& engine, VHX_CarControllerV3& car, RunMeter& meter) = 0;

    static const std::vector<std::string>& names();
    // Null for an unknown name.
    static std::unique_ptr<Autopilot> make(const std::string& name);
};

}  // namespace cs

/*
 * Turns the state of the followed car into drift figures and, when a telemetry file is open, into
 * one line of JSON per physics step. The step handler passes the car first to the chain tracking
 * and then to the line writer, so the figures build up with or without a file. Changing the car
 * clears the running state, while finished chains and the run's maxima stay. The figures can be
 * read at any moment, since reading them works on a copy.
 */
#include "app/DriveRecorder.h"

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace cs {

namespace {

// The hold the drift targets count: 20–45° of body slip at 35 km/h or more.
constexpr float kHoldMinDeg = 20.0f, kHoldMaxDeg = 45.0f, kHoldMinKmh = 35.0f;
// A spin: the car slides more than this far from its nose, at some speed.
constexpr float kSpinDeg = 100.0f, kSpinMinKmh = 15.0f;

// Escapes what a surface name could hold, for a JSON string.
void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            // Control characters become a space instead of an escape sequence. The cast matters
            // where char is signed: without it, the bytes of a UTF-8 name from 0x80 up would
            // compare as negative and be blanked too.
            out += ' ';
        } else {
            out += ch;
        }
    }
    out += '"';
}

}  // namespace

float bodySlipDegrees(const VHX_CarControllerV3& car) {
    if (!car.rigid) return 0.0f;
    const glm::vec3 v = car.transform().inverseTransformDirection(car.rigid->velocity());
    // At a crawl the direction of travel is mostly noise, so it counts as no slip. Height is left
    // out. The result spans -180 to 180: 5 m/s forward with 5 m/s to the right gives 45, rolling
    // straight back gives 180.
    if (std::hypot(v.x, v.z) < 1.0f) return 0.0f;
    return glm::degrees(std::atan2(v.x, v.z));
}

DriveRecorder::~DriveRecorder() {
    if (telemetry_) std::fclose(telemetry_);
}

bool DriveRecorder::openTelemetry(const std::filesystem::path& path, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        if (error) *error = "the telemetry file " + path.string() + " cannot be written: " + std::strerror(errno);
        return false;
    }
    // The earlier file is closed only once the new one is open, so a failed call leaves a running
    // recording as it was.
    if (telemetry_) std::fclose(telemetry_);
    telemetry_ = f;
    return true;
}

void DriveRecorder::follow(VHX_CarControllerV3* car) {
    // The session calls this after every frame, mostly with the same car; without this return each
    // call would cut the open chain and the hold short.
    if (car_.get() == car) return;
    car_ = car;
    chainOpen_ = false;
    hold_ = 0.0f;
    spinning_ = false;
}

void DriveRecorder::afterPhysicsStep() {
    VHX_CarControllerV3* car = car_.get();
    if (!car || !car->rigid) return;
    const double now = engine_.time().fixedTime;
    trackChains(*car, now, engine_.time().fixedDeltaTime);
    if (telemetry_) writeLine(*car, now);
}

void DriveRecorder::trackChains(const VHX_CarControllerV3& car, double now, float dt) {
    // A chain is open while it holds points; it ends when they are paid (or
    // banked by a hit), which sets them back to 0.
    if (car.DriftPoints != 0.0f) {
        if (!chainOpen_) {
            chainOpen_ = true;
            chain_ = DriftChainFigures{};
            chainStart_ = now;
            lastDrifting_ = now;
            // Starting from 1 lets a multiplier that is already up on the chain's first step count
            // as a tap.
            lastWallTapQ_ = 1;
        }
        // Copied on every step, because the car's own value is already back at 0 on the step that
        // closes the chain.
        chain_.points = car.DriftPoints;
        chain_.highestCombo = std::max(chain_.highestCombo, car.comboCount);
        // Counts the rise only: the values 1, 2, 2, 1, 2 make two taps.
        if (car.walltapQ > 1 && lastWallTapQ_ <= 1) chain_.wallTaps += 1;
        lastWallTapQ_ = car.walltapQ;
        if (car.driftingNow) lastDrifting_ = now;
        // Time spent waiting for the payout is left out: a chain begun at 10.0 s, last drifting at
        // 12.5 s and paid at 14.0 s lasts 2.5 s.
        chain_.durationS = static_cast<float>(lastDrifting_ - chainStart_);
        figures_.highestCombo = std::max(figures_.highestCombo, car.comboCount);
    } else if (chainOpen_) {
        chainOpen_ = false;
        chain_.paid = true;
        figures_.chains.push_back(chain_);
    }

    const float slip = std::fabs(bodySlipDegrees(car));
    if (car.speed >= kHoldMinKmh) figures_.maxSlipDeg = std::max(figures_.maxSlipDeg, slip);
    if (car.speed >= kHoldMinKmh && slip >= kHoldMinDeg && slip <= kHoldMaxDeg) {
        hold_ += dt;
        figures_.longestHoldS = std::max(figures_.longestHoldS, hold_);
    } else {
        // A single step outside the band, or below the speed, starts the hold again from zero.
        hold_ = 0.0f;
    }
    const bool spinning = slip > kSpinDeg && car.speed > kSpinMinKmh;
    // Counted on entry, so a long slide backwards is one spin; slips of 90, 110, 120, 95, 105
    // degrees make two.
    if (spinning && !spinning_) figures_.spins += 1;
    spinning_ = spinning;
}

DriftFigures DriveRecorder::figures() const {
    DriftFigures f = figures_;
    // A chain still open is added with its paid flag false, and only to the copy, so it is not
    // listed twice when it closes later.
    if (chainOpen_) f.chains.push_back(chain_);
    return f;
}

void DriveRecorder::writeLine(const VHX_CarControllerV3& car, double now) {
    const Transform& t = car.transform();
    const glm::vec3 p = t.position();
    const glm::vec3 e = t.eulerAngles();
    std::string line;
    line.reserve(1024);
    char num[512];
    std::snprintf(num, sizeof num,
                  "{\"t\":%.3f,\"x\":%.3f,\"y\":%.3f,\"z\":%.3f,\"heading\":%.2f,\"pitch\":%.2f,\"roll\":%.2f,"
                  "\"speed_kmh\":%.2f,\"rpm\":%.0f,\"gear\":%d,\"direction\":%d,\"changing_gear\":%s,\"clutch\":%.3f,"
                  "\"throttle\":%.3f,\"brake\":%.3f,\"steer\":%.3f,\"handbrake\":%.2f,\"steer_angle\":%.2f,"
                  "\"slip_deg\":%.2f,",
                  now, p.x, p.y, p.z, e.y, e.x, e.z, car.speed, car.engineRPM, car.currentGear, car.direction,
                  car.changingGear ? "true" : "false", car.clutchInput, car._gasInput(), car._brakeInput(),
                  car.steerInput, car.handbrakeInput, car.caliperRotationAngle, bodySlipDegrees(car));
    line += num;
    line += "\"wheels\":[";
    const VHX_WheelCollider* wheels[4] = {car.FrontLeftWheelCollider.get(), car.FrontRightWheelCollider.get(),
                                          car.RearLeftWheelCollider.get(), car.RearRightWheelCollider.get()};
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    for (int i = 0; i < 4; ++i) {
        if (i) line += ',';
        const VHX_WheelCollider* w = wheels[i];
        // A missing wheel still gets its entry, which keeps four in the array, in the order of the
        // names.
        const WheelPhysics* physics = w ? w->_wheelCollider.get() : nullptr;
        WheelHit hit;
        const bool grounded = physics && physics->getGroundHit(hit);
        std::snprintf(num, sizeof num,
                      "{\"wheel\":\"%s\",\"grounded\":%s,\"forward_slip\":%.4f,\"sideways_slip\":%.4f,"
                      "\"compression\":%.4f,\"load\":%.0f,\"rpm\":%.1f,\"camber\":%.1f,\"surface\":",
                      names[i], grounded ? "true" : "false", hit.forwardSlip, hit.sidewaysSlip,
                      physics ? physics->compression() : 0.0f, hit.force, physics ? physics->rpm() : 0.0f,
                      w ? w->camber : 0.0f);
        line += num;
        // Appended apart from the fixed buffer, since a name can have any length and needs
        // escaping. A wheel off the ground, or on a surface without a material, gets an empty
        // string.
        appendJsonString(line, grounded && hit.material ? hit.material->name : std::string());
        line += '}';
    }
    std::snprintf(num, sizeof num,
                  "],\"drifting\":%s,\"drift_angle\":%.4f,\"chain_points\":%.2f,\"combo\":%d,\"walltap\":%d,"
                  "\"total_points\":%.2f}\n",
                  car.driftingNow ? "true" : "false", car.driftAngle, car.DriftPoints, car.comboCount, car.walltapQ,
                  car.TotalPoints);
    line += num;
    std::fwrite(line.data(), 1, line.size(), telemetry_);
}

}  // namespace cs

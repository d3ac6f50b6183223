// Physical checks of a stock AE86 with the shipped Drift settings: braking,
// cornering grip, a parked car, coasting, top speed and a donut. The bounds
// are Newtonian: the tyres give at most their peak grip times the load, the
// air takes a further ½ ρ CdA v² (the controller's air drag).

#include "support/CarRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace cs::testing {
namespace {

constexpr float kG = 9.81f;

// Stopping distance from v0 under a constant tyre deceleration a plus the
// air's q·v² (q = ½ ρ CdA / m): from v dv/dx = -(a + q v²),
// x = ln(1 + q v0² / a) / (2 q).
float stoppingDistance(float v0, float a, float q) { return std::log(1.0f + q * v0 * v0 / a) / (2.0f * q); }

void report(const char* line) { std::printf("[ measured ] %s\n", line); }

TEST(ControllerDriving, BrakingFrom100KmhStaysBetweenFullGripAndLockedWheels) {
    struct Case { const char* name; int brakeStage; bool antiLock; };
    const Case cases[] = {
        {"stock, no anti-lock", 0, false},
        {"stock, anti-lock", 0, true},
        {"stage 3 brakes, no anti-lock", 3, false},
        {"stage 3 brakes, anti-lock", 3, true},
    };
    const float v0 = 100.0f / 3.6f;
    for (const Case& c : cases) {
        CarRig rig;
        rig.stockSave("AE86");
        rig.storeElement("AE86", "BRAKES", c.brakeStage);
        auto& car = rig.spawn("AE86", glm::vec3(0.0f, 0.0f, -1000.0f));
        rig.rollAt(v0);
        car.ABS = c.antiLock;
        const glm::vec3 start = rig.body().position();
        rig.pedals(0.0f, 1.0f);
        const float t = rig.runUntil(20.0f, [&] { return rig.forwardSpeedMs() < 0.05f; });
        ASSERT_GT(t, 0.0f) << c.name;
        const float d = glm::length(rig.body().position() - start);

        // Peak grip: the forward curves' largest value (the Drift preset's 1);
        // a locked wheel slides on the asymptote (0.75).
        const WheelPhysics& fl = rig.wheel(0).wheelCollider();
        const float peak = fl.forwardFriction.peak() * fl.forwardFriction.stiffness;
        const float locked = fl.forwardFriction.asymptoteValue * fl.forwardFriction.stiffness;
        const float q = 0.5f * 1.2f * car.dragArea / rig.body().mass();
        const float lower = stoppingDistance(v0, peak * kG, q);
        // The stock rear brakes do not lock their wheels: a little past the locked bound.
        const float upper = stoppingDistance(v0, locked * kG, q) * 1.15f;
        EXPECT_GE(d, lower) << c.name;
        EXPECT_LE(d, upper) << c.name;
        char line[200];
        std::snprintf(line, sizeof line, "braking 100-0 km/h, %s: %.1f m in %.2f s (bounds %.1f..%.1f m; %.1f m without drag)",
                      c.name, d, t, lower, upper, v0 * v0 / (2.0f * peak * kG));
        report(line);
    }
}

// Driving and braking move load between the axles through the springs: a
// forward force F at the ground pitches the body by F h about its centre of
// mass, h above the ground, which the axles L apart take as F h / L more on
// one and less on the other. A launch loads the rear tyres by all of it, a
// stop the front ones by the braking share (kBrakingLoadTransfer). Before,
// the tyre forces acted at about the centre's height and a bar from front to
// rear held the body level: the rear load of an S15 stood still at 0.4 g.
TEST(ControllerDriving, LaunchAndBrakingMoveLoadBetweenTheAxles) {
    struct Case { const char* name; bool launch; float share; };
    const Case cases[] = {
        {"full-throttle launch, rear axle", true, VHX_CarControllerV3::kDrivingLoadTransfer},
        {"full brake from 100 km/h, front axle", false, VHX_CarControllerV3::kBrakingLoadTransfer},
    };
    for (const Case& c : cases) {
        CarRig rig;
        auto& car = rig.spawn("S15", glm::vec3(0.0f, 0.0f, -1000.0f));
        if (c.launch) {
            rig.run(2.1f);
            rig.pedals(1.0f, 0.0f);
            rig.run(1.5f);  // past the spin-up, in first gear
        } else {
            rig.rollAt(100.0f / 3.6f);
            rig.pedals(0.0f, 1.0f);
            rig.run(0.5f);  // the body has pitched onto the front
        }
        // Means over 0.4 s: the axle's load above its rest load, the
        // forward acceleration, and h and L from the wheels' contacts.
        const int loaded[2] = {c.launch ? 2 : 0, c.launch ? 3 : 1};
        float gain = 0.0f, accel = 0.0f, h = 0.0f;
        const int n = 20;
        float v0 = rig.forwardSpeedMs();
        for (int i = 0; i < n; ++i) {
            rig.frame();
            for (int w : loaded) {
                WheelHit hit;
                ASSERT_TRUE(rig.wheel(w).wheelCollider().getGroundHit(hit)) << c.name;
                gain += (hit.force - rig.wheel(w).wheelCollider().restLoad()) / n;
                h += (rig.body().worldCenterOfMass().y - hit.point.y) / (2.0f * n);
            }
        }
        accel = std::fabs(rig.forwardSpeedMs() - v0) / (n * CarRig::kStep);
        const float L = glm::length(rig.wheel(0).transform().position() - rig.wheel(2).transform().position());
        const float expected = c.share * rig.body().mass() * accel * h / L;
        char line[200];
        std::snprintf(line, sizeof line, "%s: %.2f g, load %+.0f N against m a h / L x %.1f = %.0f N (h %.2f m, L %.2f m)",
                      c.name, accel / kG, gain, c.share, expected, h, L);
        report(line);
        EXPECT_GT(accel, 0.3f * kG) << line;
        EXPECT_NEAR(gain, expected, 0.15f * expected) << line;
        (void)car;
    }
}

// Lateral acceleration of the body's centre (across its velocity), averaged
// over half-second windows.
struct LateralMeter {
    std::vector<float> samples;
    glm::vec3 last{0.0f};
    bool primed = false;
    void sample(const glm::vec3& velocity, float dt) {
        if (primed) {
            const glm::vec3 a = (velocity - last) / dt;
            const glm::vec3 flat(velocity.x, 0.0f, velocity.z);
            if (glm::length(flat) > 1.0f) {
                const glm::vec3 dir = glm::normalize(flat);
                const glm::vec3 ah(a.x, 0.0f, a.z);
                samples.push_back(glm::length(ah - dir * glm::dot(ah, dir)));
            }
        }
        last = velocity;
        primed = true;
    }
    float maxWindow(std::size_t n = 25) const {
        float best = 0.0f;
        for (std::size_t i = n; i <= samples.size(); ++i) {
            float s = 0.0f;
            for (std::size_t j = i - n; j < i; ++j) s += samples[j];
            best = std::max(best, s / static_cast<float>(n));
        }
        return best;
    }
};

TEST(ControllerDriving, CorneringNeverExceedsPeakGripTimesG) {
    float highest = 0.0f;
    for (float target : {12.0f, 18.0f, 24.0f}) {
        CarRig rig;
        auto& car = rig.spawn();
        rig.rollAt(target);
        LateralMeter meter;
        for (int i = 0; i < 500; ++i) {
            // Full lock, throttle holding the speed.
            const float gas = std::clamp((target - rig.speedMs()) * 0.3f, 0.0f, 1.0f);
            rig.pedals(gas, 0.0f, std::min(1.0f, static_cast<float>(i) / 25.0f));
            rig.frame();
            meter.sample(rig.body().velocity(), CarRig::kStep);
        }
        const WheelPhysics& fl = rig.wheel(0).wheelCollider();
        const float peak = std::max(fl.sidewaysFriction.peak() * fl.sidewaysFriction.stiffness,
                                    fl.forwardFriction.peak() * fl.forwardFriction.stiffness);
        const float lateral = meter.maxWindow();
        EXPECT_LE(lateral, peak * kG * 1.05f) << "at " << target << " m/s";
        highest = std::max(highest, lateral);
        (void)car;
    }
    char line[120];
    std::snprintf(line, sizeof line, "steady cornering at full lock: max lateral %.2f m/s² (%.2f g)", highest, highest / kG);
    report(line);
}

TEST(ControllerDriving, ParkedCarStaysWithinAMillimetreForAMinute) {
    CarRig rig;
    rig.spawn();
    rig.run(3.0f);  // engine start, settling
    const glm::vec3 start = rig.body().position();
    rig.run(60.0f);
    const glm::vec3 d = rig.body().position() - start;
    EXPECT_LT(std::hypot(d.x, d.z), 0.001f);
    EXPECT_LT(std::fabs(d.y), 0.001f);
}

TEST(ControllerDriving, CoastingNeverGainsSpeed) {
    CarRig rig;
    auto& car = rig.spawn("AE86", glm::vec3(0.0f, 0.0f, -1000.0f));
    rig.rollAt(25.0f);
    float last = rig.speedMs();
    for (int i = 0; i < 750; ++i) {
        rig.frame();
        const float now = rig.speedMs();
        ASSERT_LE(now, last + 1e-4f) << "step " << i << " gear " << car.currentGear;
        last = now;
    }
    EXPECT_LT(last, 0.9f * 25.0f);  // the air and the rolling wheels take a tenth in 15 s
}

TEST(ControllerDriving, TopSpeedApproachesMaxSpeedAndNoDriveAboveIt) {
    CarRig rig;
    auto& car = rig.spawn("AE86", glm::vec3(0.0f, 0.0f, -4500.0f));
    rig.run(2.1f);
    rig.pedals(1.0f, 0.0f);
    const float to100 = rig.runUntil(40.0f, [&] { return car.speed >= 100.0f; });
    EXPECT_GT(to100, 0.0f) << "reaches 100 km/h";
    float top = 0.0f;
    for (int i = 0; i < 3000; ++i) {
        rig.frame();
        top = std::max(top, car.speed);
    }
    EXPECT_LT(top, car.maxSpeed);
    EXPECT_GT(top, 0.75f * car.maxSpeed);
    char line[160];
    std::snprintf(line, sizeof line, "0-100 km/h %.2f s; top speed %.1f km/h of maxSpeed %.0f", to100, top, car.maxSpeed);
    report(line);

    // Pushed past the top speed with full throttle: no drive torque.
    car.currentGear = car.totalGears - 1;
    for (int i = 0; i < 20; ++i) {
        rig.body().setVelocity(car.transform().forward() * ((car.maxSpeed + 10.0f) / 3.6f));
        rig.frame();
        if (car.speed > car.maxSpeed) {
            EXPECT_EQ(rig.wheel(2).wheelCollider().motorTorque, 0.0f);
            EXPECT_EQ(rig.wheel(3).wheelCollider().motorTorque, 0.0f);
        }
    }
}

TEST(ControllerDriving, DonutKeepsTheRearSlidingWithoutFlipping) {
    CarRig rig;
    auto& car = rig.spawn();
    rig.run(2.1f);
    rig.pedals(1.0f, 0.0f, 1.0f);
    int sliding = 0, steps = 0;
    float lowestUp = 1.0f;
    LateralMeter meter;
    for (int i = 0; i < 1000; ++i) {
        // Handbrake taps: 0.3 s every 3 s.
        car.handbrakeInput = std::fmod(static_cast<float>(i) * CarRig::kStep, 3.0f) < 0.3f ? 1.0f : 0.0f;
        rig.frame();
        meter.sample(rig.body().velocity(), CarRig::kStep);
        WheelHit hit;
        rig.wheel(3).wheelCollider().getGroundHit(hit);
        if (std::fabs(hit.sidewaysSlip) > 0.25f) ++sliding;
        ++steps;
        lowestUp = std::min(lowestUp, (rig.body().rotation() * glm::vec3(0.0f, 1.0f, 0.0f)).y);
    }
    const float share = static_cast<float>(sliding) / static_cast<float>(steps);
    EXPECT_GT(share, 0.5f);
    EXPECT_GT(lowestUp, 0.7f) << "the car stays on its wheels";
    EXPECT_LE(meter.maxWindow(), 1.05f * kG) << "even spinning, the tyres give at most their grip";
    char line[160];
    std::snprintf(line, sizeof line, "donut: rear-right sideways slip > 0.25 for %.0f %% of 20 s; lowest up %.2f; max lateral %.2f g",
                  share * 100.0f, lowestUp, meter.maxWindow() / kG);
    report(line);
}

}  // namespace
}  // namespace cs::testing

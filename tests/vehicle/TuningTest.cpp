// The tuning load: stages and tuning values from the store turned into the
// car's parameters, wheel offsets and ride heights, and the showroom refresh.

#include "support/CarRig.h"

#include "vehicle/ShowroomRefresh.h"

#include <gtest/gtest.h>

#include <map>

namespace cs::testing {
namespace {

// A car with the controller's own base values (mass 1500, torque 200, brakes
// 2500, 220 km/h, 7000 rpm, 0.35 s shifts).
void constructorDefaults(VHX_CarControllerV3& car) {
    // Copying from a default-constructed controller ties the expected numbers to the class's own
    // initial values, whatever the catalogue gives the spawned car. CarRig::spawn takes this
    // function as its last argument.
    VHX_CarControllerV3 fresh;
    car.massOfCar = fresh.massOfCar;
    car.menu_maxTorque = fresh.menu_maxTorque;
    car.menu_brakeTorque = fresh.menu_brakeTorque;
    car.menu_maxSpeed = fresh.menu_maxSpeed;
    car.menu_maxEngineRPM = fresh.menu_maxEngineRPM;
    car.menu_gearShiftingDelay = fresh.menu_gearShiftingDelay;
}

// One spawned car goes through the whole table: each row is written to the store, loaded, and
// compared with the parameters the controller ends up with.
TEST(TuningStageLoad, StagesAndTuningGiveTheCarItsParameters) {
    struct Case {
        const char* name;
        std::map<std::string, int> stored;
        float mass, torque, brake, maxSpeed, rpm, shift, brakeFR, psi;
        bool turbo;
    };
    // The table's baseline. Each row starts from these eight elements, so storing a row also
    // overwrites what the row before it left in the shared store.
    const std::map<std::string, int> stock{{"ENGINE", 0}, {"TRANSMISSION", 0}, {"WEIGHT", 0}, {"BRAKES", 0},
                                           {"TURBO", 0}, {"TURBOPSI", 100}, {"BRAKEPRESSURE", 100}, {"BRAKEBIAS", 70}};
    // Works on a copy of stock and replaces just the named elements, so a row lists only what
    // differs from the baseline.
    auto with = [&](std::map<std::string, int> changes) {
        auto m = stock;
        for (auto& [k, v] : changes) m[k] = v;
        return m;
    };
    // Stage gains grow linearly, a third of the full gain per stage. Engine 3 multiplies torque by
    // 1.34 (2000 to 2680), so stage 1 gives 2000 * (1 + 0.34 / 3) = 2226.67. The engine's 30 % and
    // the transmission's 10 % of top speed add up rather than multiply: 220 * 1.4 = 308, not 220 *
    // 1.3 * 1.1 = 314.6. Boost follows stage * percent / 14: 2 * 50 / 14 = 7.142857 and 3 * 100 /
    // 14 = 21.428571.
    const Case cases[] = {
        {"stock", stock, 1200.0f, 2000.0f, 2500.0f, 220.0f, 7000.0f, 0.35f, 0.7f, 0.0f, false},
        {"all stages 3", with({{"ENGINE", 3}, {"TRANSMISSION", 3}, {"WEIGHT", 3}, {"BRAKES", 3}}), 1092.0f, 2680.0f,
         4250.0f, 308.0f, 7840.0f, 0.14f, 0.7f, 0.0f, false},
        {"engine 3 alone", with({{"ENGINE", 3}}), 1200.0f, 2680.0f, 2500.0f, 286.0f, 7840.0f, 0.35f, 0.7f, 0.0f, false},
        {"transmission 3 alone", with({{"TRANSMISSION", 3}}), 1200.0f, 2000.0f, 2500.0f, 242.0f, 7000.0f, 0.14f, 0.7f,
         0.0f, false},
        {"stage 1", with({{"ENGINE", 1}, {"TRANSMISSION", 1}, {"WEIGHT", 1}, {"BRAKES", 1}}), 1164.0f, 2226.67f,
         3083.33f, 249.33f, 7280.0f, 0.28f, 0.7f, 0.0f, false},
        {"turbo 0 ignores the pressure slider", with({{"TURBOPSI", 80}}), 1200.0f, 2000.0f, 2500.0f, 220.0f, 7000.0f,
         0.35f, 0.7f, 0.0f, false},
        {"turbo 2 at 50 %", with({{"TURBO", 2}, {"TURBOPSI", 50}}), 1200.0f, 2000.0f, 2500.0f, 220.0f, 7000.0f, 0.35f,
         0.7f, 7.142857f, true},
        {"turbo 3 at 100 %", with({{"TURBO", 3}}), 1200.0f, 2000.0f, 2500.0f, 220.0f, 7000.0f, 0.35f, 0.7f, 21.428571f,
         true},
        {"no brake pressure", with({{"BRAKEPRESSURE", 0}}), 1200.0f, 2000.0f, 0.0f, 220.0f, 7000.0f, 0.35f, 0.7f, 0.0f,
         false},
        {"brake bias 100: all on the front", with({{"BRAKEBIAS", 100}}), 1200.0f, 2000.0f, 2500.0f, 220.0f, 7000.0f,
         0.35f, 1.0f, 0.0f, false},
    };
    CarRig rig;
    auto& car = rig.spawn("AE86", glm::vec3(0.0f), constructorDefaults);
    // The car is not respawned between rows, so a load that built on the previous result instead
    // of the base values would drift from the second row on.
    for (const Case& c : cases) {
        for (auto& [element, value] : c.stored) rig.storeElement("AE86", element, value);
        car.TuningStageLoad();
        EXPECT_NEAR(rig.body().mass(), c.mass, 0.01f) << c.name;
        EXPECT_NEAR(car.engineTorque, c.torque, 0.01f) << c.name;
        EXPECT_NEAR(car.brakeTorque, c.brake, 0.01f) << c.name;
        EXPECT_NEAR(car.maxSpeed, c.maxSpeed, 0.01f) << c.name;
        EXPECT_NEAR(car.maxEngineRPM, c.rpm, 0.01f) << c.name;
        EXPECT_NEAR(car.gearShiftingDelay, c.shift, 1e-5f) << c.name;
        EXPECT_FLOAT_EQ(car.brakeFR, c.brakeFR) << c.name;
        EXPECT_NEAR(car.turboPSI, c.psi, 1e-4f) << c.name;
        EXPECT_EQ(car.useTurbo, c.turbo) << c.name;
    }
}

TEST(TuningStageLoad, NoBrakePressureMeansNoBrakesAtAll) {
    CarRig rig;
    // The zero is stored before the spawn and the test never calls TuningStageLoad itself, so this
    // also covers the load that comes with spawning.
    rig.stockSave("AE86");
    rig.storeElement("AE86", "BRAKEPRESSURE", 0);
    rig.spawn();
    rig.rollAt(10.0f);
    rig.pedals(0.0f, 1.0f);
    rig.frame();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.wheel(i).wheelCollider().brakeTorque, 0.0f) << i;
    // The brake pedal is released and only the last input is pressed, which is why just the rear
    // wheels, 2 and 3, are checked.
    rig.pedals(0.0f, 0.0f, 0.0f, 1.0f);
    rig.frame();
    for (int i = 2; i < 4; ++i) EXPECT_EQ(rig.wheel(i).wheelCollider().brakeTorque, 0.0f) << i;
}

TEST(TuningStageLoad, OffsetsCamberAndRideHeightReachTheWheels) {
    CarRig rig;
    auto& car = rig.spawn();
    // Two seconds let the body settle on its springs first, otherwise restY would not be a resting
    // height to compare with later.
    rig.run(2.0f);
    glm::vec3 start[4];
    for (int i = 0; i < 4; ++i) start[i] = rig.wheel(i).transform().localPosition;
    const float restY = rig.body().position().y;

    struct Case { int frontOffset, rearOffset, frontSusp, rearSusp; float frontShift, rearShift; };
    const Case cases[] = {
        {30, 10, 17, 17, 0.2f, 0.0f},    // front 20 cm wider each side, rear at its start
        {10, 5, 17, 17, 0.0f, -0.05f},   // rear 5 cm narrower
        {10, 10, 25, 25, 0.0f, 0.0f},    // longer travel
    };
    // Shifts are measured from the start positions, not from the previous row. The second row puts
    // the front offset back to 10 and expects a shift of 0, which fails if offsets pile up from
    // load to load.
    for (const Case& c : cases) {
        rig.storeElement("AE86", "FRONTOFFSET", c.frontOffset);
        rig.storeElement("AE86", "REAROFFSET", c.rearOffset);
        rig.storeElement("AE86", "FRONTSUSPENSION", c.frontSusp);
        rig.storeElement("AE86", "REARSUSPENSION", c.rearSusp);
        car.TuningStageLoad();
        // Stored offsets are centimetres with 10 as the starting value: 30 gives (30 - 10) / 100 =
        // 0.2 m. Even wheels are on the left, where outward is negative x, so both wheels of an
        // axle move apart by the same amount.
        const float shift[4] = {-c.frontShift, c.frontShift, -c.rearShift, c.rearShift};
        for (int i = 0; i < 4; ++i) {
            const glm::vec3 p = rig.wheel(i).transform().localPosition;
            EXPECT_NEAR(p.x, start[i].x + shift[i], 1e-5f) << "wheel " << i << " offsets " << c.frontOffset;
            EXPECT_FLOAT_EQ(p.y, start[i].y) << "height and length are kept";
            EXPECT_FLOAT_EQ(p.z, start[i].z);
            // Wheels 0 and 1 are the front axle. The stored value is the travel in centimetres, so
            // 17 becomes 0.17 m.
            const float travel = static_cast<float>(i < 2 ? c.frontSusp : c.rearSusp) / 100.0f;
            EXPECT_FLOAT_EQ(rig.wheel(i).wheelCollider().suspensionDistance, travel);
        }
    }
    // 8 cm more travel at half compression raises the body by about 4 cm.
    rig.run(2.0f);
    // The last row also put both offsets back to 10, so the longer travel, 17 to 25, is the only
    // difference from the car that restY was taken from.
    EXPECT_NEAR(rig.body().position().y - restY, 0.04f, 0.01f);

    // Camber is stored with 10 standing for zero, so negative angles fit in a non-negative
    // setting: 13 gives 3 and 8 gives -2. A frame is run before the angles are read from the
    // wheels.
    rig.storeElement("AE86", "FRONTCAMBER", 13);
    rig.storeElement("AE86", "REARCAMBER", 8);
    car.TuningStageLoad();
    rig.frame();
    EXPECT_FLOAT_EQ(rig.wheel(0).camber, 3.0f);
    EXPECT_FLOAT_EQ(rig.wheel(1).camber, 3.0f);
    EXPECT_FLOAT_EQ(rig.wheel(2).camber, -2.0f);
    EXPECT_FLOAT_EQ(rig.wheel(3).camber, -2.0f);
}

// Exact equality is asked for, with no tolerance: a load has to work from the base values and the
// original wheel positions, because scaling or shifting the current ones would show up at once.
TEST(TuningStageLoad, LoadingAgainChangesNothing) {
    CarRig rig;
    rig.stockSave("AE86");
    rig.storeElement("AE86", "ENGINE", 2);
    rig.storeElement("AE86", "TURBO", 1);
    rig.storeElement("AE86", "FRONTOFFSET", 25);
    rig.storeElement("AE86", "REAROFFSET", 0);
    auto& car = rig.spawn();
    // Gathers 28 floats, 12 from the car and body and 4 per wheel, so one comparison covers
    // everything and a failure prints both lists.
    auto snapshot = [&] {
        std::vector<float> v{rig.body().mass(), car.engineTorque, car.brakeTorque, car.maxSpeed, car.maxEngineRPM,
                             car.gearShiftingDelay, car.brakeFR, car.turboPSI, car.frontCamber, car.rearCamber,
                             car.frontOffset, car.rearOffset};
        for (int i = 0; i < 4; ++i) {
            glm::vec3 p = rig.wheel(i).transform().localPosition;
            v.insert(v.end(), {p.x, p.y, p.z, rig.wheel(i).wheelCollider().suspensionDistance});
        }
        return v;
    };
    // Taken after the spawn, so it already holds the stored stages and offsets; the two loads that
    // follow are repeats.
    const auto first = snapshot();
    car.TuningStageLoad();
    car.TuningStageLoad();
    EXPECT_EQ(snapshot(), first);
}

TEST(ShowroomRefresh, ReloadsTheModelWithoutRebuildingTheGears) {
    CarRig rig;
    auto& car = rig.spawn();
    // Remembered before the upgrade is stored, to tell the refreshed top speed from the one the
    // gears were built for.
    const float builtFor = car.defMaxSpeed;
    rig.storeElement("AE86", "ENGINE", 3);
    rig.storeElement("AE86", "FRONTOFFSET", 30);
    const float before = rig.wheel(1).transform().localPosition.x;
    // Engine stage 3 alone raises the top speed by 30 %, and front offset 30 moves the right front
    // wheel 0.2 m outward. Both must arrive through this one call, while defMaxSpeed keeps its old
    // value.
    updateCarModel(car.object());
    EXPECT_NEAR(car.maxSpeed, car.menu_maxSpeed * 1.3f, 0.01f);
    EXPECT_NEAR(rig.wheel(1).transform().localPosition.x, before + 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(car.defMaxSpeed, builtFor) << "the gear curves stay";

    // An object without a car controller is a caller's mistake and must be reported by an
    // exception, not passed over silently.
    SceneObject& bare = rig.engine.createObject("NoController");
    EXPECT_THROW(updateCarModel(bare), NullReferenceError);
}

}  // namespace
}  // namespace cs::testing

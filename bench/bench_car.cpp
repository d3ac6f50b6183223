// The cost of one physics step of a whole car: the controller (engine,
// gearbox, torque, brakes, steering, drift scoring, stability helpers), its
// four wheels and the world step, with the car drifting in circles.

#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/prefs/Preferences.h"
#include "store/PlayerValues.h"
#include "store/CarDataSet.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_Settings.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CarPhysicsStep(benchmark::State& state) {
    const bool helpers = state.range(0) != 0;
    auto prefs = cs::makeMemoryPreferences();
    cs::Engine engine;
    engine.log().consoleEnabled = false;
    engine.setPreferences(prefs.get());
    cs::registerContent(engine, cs::defaultDataRoot());
    auto settings = cs::VHX_Settings::Instance();
    settings->controllerType = cs::VHX_Settings::ControllerType::Custom;  // inputs set below
    for (std::string_view code : cs::kFactoryOffsetCars) cs::PlayerValues::addCarData(std::string(code));
    prefs->setInt("MULT", 1);

    auto asphalt = std::make_shared<cs::PhysicsMaterial>();
    asphalt->name = "Asphalt";
    cs::SceneObject& floor = engine.createObject("Floor");
    floor.transform().localPosition = {0.0f, -0.5f, 0.0f};
    auto& box = floor.addComponent<cs::BoxCollider>();
    box.setSize({2000.0f, 1.0f, 2000.0f});
    box.setMaterial(asphalt);

    auto car = engine.instantiate("CARS/AE86", {0.0f, 0.0f, 0.0f}, glm::quat(1, 0, 0, 0));
    auto* controller = car->getComponent<cs::VHX_CarControllerV3>();
    controller->steeringHelper = helpers;
    controller->tractionHelper = helpers;
    controller->ESP = helpers;
    controller->gasInput = 1.0f;
    controller->steerInput = 1.0f;
    engine.time().fixedDeltaTime = 0.02f;
    for (int i = 0; i < 200; ++i) engine.frame(0.02f);  // engine start, into the slide
    // One physics step per frame: the time per iteration is the step's cost.
    for (auto _ : state) engine.frame(0.02f);
}
BENCHMARK(BM_CarPhysicsStep)->Arg(0)->Arg(1)->ArgName("helpers")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

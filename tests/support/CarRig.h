#pragma once
// A car on a flat asphalt floor: an engine on an in-memory store with the
// game's content registered (settings, ground materials, catalogue), a stock
// save for the car, and a driving car built in code from its catalogue entry.
// Inputs are written straight into the controller (the settings' controller
// type is set to Custom so the keyboard reader leaves them alone); tests that
// exercise the keyboard switch it back.

#include "content/CarCatalogue.h"
#include "content/CarTemplates.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/prefs/Preferences.h"
#include "store/PlayerValues.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace cs::testing {

inline const CarEntry& catalogueCar(const std::string& code) {
    static const std::vector<CarEntry> cars = loadCarCatalogue(defaultDataRoot() / "cars.json");
    for (const CarEntry& c : cars) {
        if (c.code == code) return c;
    }
    throw std::runtime_error("no car " + code + " in the catalogue");
}

class CarRig {
public:
    static constexpr float kStep = 0.02f;

    CarRig() : memory_(makeMemoryPreferences()) {
        engine.setPreferences(memory_.get());
        engine.log().consoleEnabled = false;
        registerContent(engine, defaultDataRoot());
        settings().controllerType = VHX_Settings::ControllerType::Custom;
        asphalt = std::make_shared<PhysicsMaterial>();
        asphalt->name = "Asphalt";
        SceneObject& floor = engine.createObject("Floor");
        floor.transform().localPosition = glm::vec3(0.0f, -0.5f, 0.0f);
        ground = &floor.addComponent<BoxCollider>();
        ground->setSize({10000.0f, 1.0f, 10000.0f});
        ground->setMaterial(asphalt);
    }

    VHX_Settings& settings() { return *VHX_Settings::Instance(); }

    // The car's values on a new save, made by the save steps of the game's
    // first start in their order: the first values, the factory turbo stage
    // and looks, then the migration's neutral wheel offsets.
    void stockSave(const std::string& code) {
        PlayerValues::addCarData(code);
        PlayerValues::addTurbo();
        PlayerValues::visualUpdate();
        PlayerValues::AddOffset();
    }
    void storeElement(const std::string& code, const std::string& element, int value) {
        PlayerValues::replaceElementInDataSet(code, element, std::to_string(value));
    }

    // Spawns the catalogue car at position (its wheels on the floor when y = 0).
    VHX_CarControllerV3& spawn(const std::string& code = "AE86", glm::vec3 position = glm::vec3(0.0f),
                               const std::function<void(VHX_CarControllerV3&)>& configure = {}) {
        if (!engine.prefs().hasKey(PlayerValues::scramble(code + "_ISBOUGHT"))) stockSave(code);
        VHX_CarControllerV3* built = nullptr;
        {
            Engine::BuildScope scope(engine);
            SceneObject& root = engine.createObject(code);
            root.transform().localPosition = position;
            built = &buildDrivingCar(root, catalogueCar(code), configure);
        }
        car = built;
        return *car;
    }

    void frame() { engine.frame(kStep); }
    void run(float seconds) {
        const int n = static_cast<int>(std::lround(seconds / kStep));
        for (int i = 0; i < n; ++i) frame();
    }
    // Runs until pred holds or the time is up; returns the seconds taken, or -1.
    float runUntil(float maxSeconds, const std::function<bool()>& pred) {
        const int n = static_cast<int>(std::lround(maxSeconds / kStep));
        for (int i = 0; i < n; ++i) {
            frame();
            if (pred()) return static_cast<float>(i + 1) * kStep;
        }
        return -1.0f;
    }

    RigidBody& body() { return *car->rigid; }
    float speedMs() { return glm::length(body().velocity()); }
    float forwardSpeedMs() { return car->transform().inverseTransformDirection(body().velocity()).z; }
    VHX_WheelCollider& wheel(int i) {
        const Ref<VHX_WheelCollider>* w[4] = {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider,
                                              &car->RearLeftWheelCollider, &car->RearRightWheelCollider};
        return **w[i];
    }
    void pedals(float gas, float brake, float steer = 0.0f, float handbrake = 0.0f) {
        car->gasInput = gas;
        car->brakeInput = brake;
        car->steerInput = steer;
        car->handbrakeInput = handbrake;
    }
    // Brings a running car to a forward speed (m/s) by holding the body there
    // until the wheels roll with it; the engine is started first.
    void rollAt(float metresPerSecond) {
        run(2.1f);  // engine start
        for (int i = 0; i < 50; ++i) {
            body().setVelocity(car->transform().forward() * metresPerSecond);
            frame();
        }
        body().setVelocity(car->transform().forward() * metresPerSecond);
    }

private:
    std::unique_ptr<Preferences> memory_;  // outlives the engine

public:
    Engine engine;
    std::shared_ptr<PhysicsMaterial> asphalt;
    BoxCollider* ground = nullptr;
    VHX_CarControllerV3* car = nullptr;
};

}  // namespace cs::testing

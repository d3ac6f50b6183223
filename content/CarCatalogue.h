#pragma once
// The car catalogue (data/cars.json): for each car code its showroom order,
// price and the values its templates are built from.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cs {

struct CarSpec {
    std::string code;
    int32_t price = 0;
    std::string bodyStyle;  // coupe, sedan, hatchback, wagon, supercar
    float mass = 1500.0f;          // kg
    float maxTorque = 200.0f;      // N·m, base engine torque
    float brakeTorque = 2500.0f;   // N·m
    float maxEngineRPM = 7000.0f;
    float maxSpeed = 220.0f;       // km/h
    std::string driveType = "RWD";  // FWD, RWD, AWD
    int gears = 6;
    float shiftDelay = 0.35f;      // s
    float length = 4.4f, width = 1.75f, height = 1.35f;  // m
    float wheelbase = 2.55f, track = 1.5f;              // m
    float wheelRadius = 0.32f;     // m
    float suspensionDistance = 0.2f;  // m
    float spring = 45000.0f;          // N/m
    float damper = 4000.0f;           // N·s/m
    float suspensionTarget = 0.5f;    // 0..1
    std::string engineLayout = "I4";  // cylinders and firing, for the engine sound (I4, V8, R2, ...)
};

// Reads and checks the catalogue; throws std::runtime_error naming the file
// and the field that is wrong.
std::vector<CarSpec> loadCarCatalogue(const std::filesystem::path& file);

}  // namespace cs

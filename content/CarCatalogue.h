#pragma once
// The car catalogue (data/cars.json): for each car code its showroom order,
// price and the values its templates are built from.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cs {

// The paint and rims a car has until the player owns it (a save's factory look).
struct CarLook {
    int32_t paintType = 1;      // 0 matte, 1 gloss, 2 metallic, 3 chrome
    int32_t rimsPaintType = 3;
    std::string bodyColor = "1.1.1";  // colour texts
    std::string rimsColor = "95.95.95";
    int32_t rims = 2;           // rim model (data/rims.json index)
};

// The shape of the body, in metres along the car and above the ground.
struct CarBody {
    float overhangFront = 0.9f, overhangRear = 0.9f;  // beyond the axles
    float hoodLength = 1.2f;    // from the nose to the windscreen's foot
    float bootLength = 0.8f;    // from the tail to the rear window's foot; 0: it comes down to the tail
    float beltline = 0.8f;      // height of the shoulder under the side windows
    float roofLength = 1.2f;    // flat part of the roof
    float windscreenRake = 30;  // degrees from the horizontal
    float rearRake = 30;
    float cabinWidth = 0.78f;   // the roof's width, share of the car's
    float flares = 0.0f;        // extra width over the wheels
    std::string spoiler = "none";  // none, lip, ducktail, wing, roof
    std::string lamps = "slim";    // slim, square, round, popup
    std::string grille = "wide";     // wide, twin, slot, mouth (the intake is the grille)
    std::string tailLamps = "wrap";  // wrap, bar, round, square
    float wedge = 0.02f;        // rise of the shoulder from nose to tail, -0.1..0.15
    float shoulder = 0.015f;    // how far the shoulder line stands out, 0..0.03
};

struct CarEntry {
    std::string code;
    std::string displayName;   // shown in the showroom, English
    std::string chineseName;   // and Chinese
    int32_t price = 0;
    // hatchback, coupe, sedan, fastback, muscle, supercar, widebody, wagon
    std::string bodyStyle;
    int32_t factoryTurbo = 0;  // turbo stage a new save gives, 0 for none
    CarLook look;
    CarBody body;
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
    float tyreGrip = 1.0f;         // tyre compound: share of each surface's grip
    float suspensionDistance = 0.2f;  // m
    float spring = 45000.0f;          // N/m
    float damper = 4000.0f;           // N·s/m
    float suspensionTarget = 0.5f;    // 0..1
    std::string engineLayout = "I4";  // cylinders and firing, for the engine sound (I4, V8, R2, ...)
};

// Reads and checks the catalogue; throws std::runtime_error naming the file
// and the field that is wrong.
std::vector<CarEntry> loadCarCatalogue(const std::filesystem::path& file);

}  // namespace cs

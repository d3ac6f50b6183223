#pragma once
// The shared driving, input, gearbox and effect settings of every vehicle:
// one instance, loaded on first use from "VHXAssets/VHX_Settings" and kept for
// the whole run, so run-time changes (gearbox mode, tilt sensitivity) last
// across scene loads.

#include "engine/core/Input.h"
#include "engine/core/Resources.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cs {

class VHX_Settings : public Asset {
public:
    enum class BehaviorType : int32_t { Simulator = 0, Racing = 1, SemiArcade = 2, Drift = 3, Fun = 4, Custom = 5 };
    enum class ControllerType : int32_t { Keyboard = 0, Mobile = 1, Custom = 2 };
    enum class Units : int32_t { KMH = 0, MPH = 1 };
    enum class UIType : int32_t { UI = 0, NGUI = 1, None = 2 };

    // The cached settings; null when the asset is missing or of another type.
    static std::shared_ptr<VHX_Settings> Instance();

    // Fills the fields from the asset file's JSON object. Fields left out keep
    // their defaults; a field of the wrong type or an unknown key name throws
    // std::runtime_error naming the field.
    void readJson(const nlohmann::json& j);

    bool overrideFixedTimeStep = true;
    float fixedTimeStep = 0.02f;         // seconds
    float maxAngularVelocity = 6.0f;     // rad/s
    BehaviorType behaviorType = BehaviorType::Simulator;
    ControllerType controllerType = ControllerType::Keyboard;
    std::string verticalInput = "Vertical";
    std::string horizontalInput = "Horizontal";
    KeyCode handbrakeKB = KeyCode::Space;
    KeyCode startEngineKB = KeyCode::I;
    KeyCode lowBeamHeadlightsKB = KeyCode::L;
    KeyCode highBeamHeadlightsKB = KeyCode::K;
    KeyCode rightIndicatorKB = KeyCode::E;
    KeyCode leftIndicatorKB = KeyCode::Q;
    KeyCode hazardIndicatorKB = KeyCode::Z;
    KeyCode shiftGearUp = KeyCode::LeftShift;
    KeyCode shiftGearDown = KeyCode::LeftControl;
    KeyCode boostKB = KeyCode::F;
    KeyCode changeCameraKB = KeyCode::C;
    KeyCode enterExitVehicleKB = KeyCode::E;
    bool useAutomaticGear = true;
    bool runEngineAtAwake = true;
    bool keepEnginesAlive = true;
    bool autoReverse = true;
    std::string contactParticles;  // template name; empty = none
    Units units = Units::KMH;
    UIType uiType = UIType::UI;
    bool useTelemetry = false;
    bool useAccelerometerForSteering = false;
    bool useSteeringWheelForSteering = false;
    float UIButtonSensitivity = 3.0f;
    float UIButtonGravity = 5.0f;
    float gyroSensitivity = 2.0f;
    bool useLightsAsVertexLights = true;
    bool useLightProjectorForLightingEffect = false;
    std::string chassisJoint;
    std::string exhaustGas;
    std::string skidmarksManager;
    std::string projector;
    int32_t projectorIgnoreLayer = 0;  // layer mask
    std::string headLights, brakeLights, reverseLights, indicatorLights, mirrors;
    bool dontUseAnyParticleEffects = false;
    bool dontUseChassisJoint = false;
    bool dontUseSkidmarks = false;
    std::vector<std::string> gearShiftingClips;
    std::vector<std::string> crashClips;
    std::string reversingClip, windClip, brakeClip, indicatorClip, NOSClip, turboClip;
    std::vector<std::string> blowoutClip;
    std::vector<std::string> exhaustFlameClips;
    bool useSharedAudioSources = true;
    float maxGearShiftingSoundVolume = 0.25f;
    float maxCrashSoundVolume = 1.0f;
    float maxWindSoundVolume = 0.1f;
    float maxBrakeSoundVolume = 0.1f;
};

// Tyre friction of one ground surface.
struct GroundMaterialFrictions {
    std::string groundMaterial;  // name of the physics surface material; empty = none
    float forwardStiffness = 1.0f;
    float sidewaysStiffness = 1.0f;
    float slip = 0.25f;
    float damp = 1.0f;
    std::string groundParticles;  // template name
    std::string groundSound;      // clip name
};

class VHX_GroundMaterials : public Asset {
public:
    static std::shared_ptr<VHX_GroundMaterials> Instance();
    void readJson(const nlohmann::json& j);

    std::vector<GroundMaterialFrictions> frictions;
    bool useTerrainSplatMapForGroundFrictions = false;
    std::string terrainPhysicMaterial;
    std::vector<int32_t> terrainSplatMapIndex;
};

// The two shared assets a car drives with. A car takes them once, when it
// wakes, and reads the same objects for the rest of the run, so run-time
// changes to them still take effect at once.
struct VehicleAssets {
    std::shared_ptr<VHX_Settings> settings;
    std::shared_ptr<VHX_GroundMaterials> ground;
};

// Both assets; a MissingResourceError naming each one that is missing (or a
// ground list without surfaces) otherwise.
VehicleAssets requireVehicleAssets();

// Builds the asset an asset file describes, by its "type" ("VHX_Settings" or
// "VHX_GroundMaterials"); throws std::runtime_error for a bad file.
std::shared_ptr<Asset> vehicleAssetFromJson(const nlohmann::json& j);

}  // namespace cs

/*
 * Turns parsed JSON into the two shared vehicle assets and hands out one cached instance of each
 * per engine. vehicleAssetFromJson picks the class from the "type" entry and calls its readJson,
 * which builds a table from field name to a reader bound to a member; readFields then runs the
 * file's entries through that table. Bad input is reported as a std::runtime_error, mostly with
 * the field's name in it. Separately, the Instance functions fetch the assets by path through the
 * engine's resources, and requireVehicleAssets turns a missing or unusable one into an error
 * before a car starts using it.
 */
#include "vehicle/VHX_Settings.h"

#include "engine/core/Engine.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <map>
#include <stdexcept>

namespace cs {

namespace {

// One cache per engine context: loaded on first use and kept for the run.
template <typename T>
std::shared_ptr<T> cachedInstance(const char* path) {
    // These statics exist once per T, so settings and ground materials are cached apart. The path
    // is not part of the cache key, so each T must be asked for with a single path.
    static std::shared_ptr<T> cache;
    static uint64_t owner = 0;
    Engine& engine = Engine::current();
    if (owner != engine.instanceId()) {
        // The old pointer goes before the new load, so a failed load under a new engine gives null
        // rather than the previous engine's asset. Holders of the old shared_ptr keep their object
        // alive.
        cache.reset();
        owner = engine.instanceId();
    }
    // A null result is not remembered as an answer: the next call tries the load again, so content
    // registered later can still be found.
    if (!cache) cache = engine.resources().load<T>(path);
    return cache;
}

using Reader = std::function<void(const nlohmann::json&)>;

// A field of exactly the kind its target holds: a whole number for an
// integer, a finite number (never a boolean) for a float, true or false for
// a flag, a text for a text.
template <typename V>
Reader field(V& target, const char* name) {
    // The reader keeps a reference to the target and the bare name pointer. It must not outlive
    // the object being filled, and the name must be a string literal or last just as long.
    return [&target, name](const nlohmann::json& v) {
        // Only builds the exception, the caller throws it. The offending value is quoted as JSON
        // and cut to 40 characters, so that a large array or object does not flood the message.
        auto wrong = [&](const char* needs) {
            return std::runtime_error(std::string("field '") + name + "' must be " + needs + ", not " +
                                      v.dump().substr(0, 40));
        };
        // bool must be tested first, because std::is_integral is true for it as well; in the
        // integer branch a flag would refuse true and false.
        if constexpr (std::is_same_v<V, bool>) {
            if (!v.is_boolean()) throw wrong("true or false");
        } else if constexpr (std::is_integral_v<V>) {
            if (!v.is_number_integer()) throw wrong("a whole number");
            const auto i = v.get<int64_t>();
            // Compared as 64-bit before narrowing, so 3000000000 for an int32_t field is refused
            // instead of wrapping to a negative number.
            if (i < std::numeric_limits<V>::min() || i > std::numeric_limits<V>::max()) throw wrong("a whole number in range");
        } else if constexpr (std::is_floating_point_v<V>) {
            if (!v.is_number()) throw wrong("a number");
            const double d = v.get<double>();
            // The limit is that of the target type: 1e39 is a finite double but exceeds a float's
            // maximum of about 3.4e38, and would not survive the conversion.
            if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<V>::max()) throw wrong("a finite number");
        } else if constexpr (std::is_same_v<V, std::string>) {
            if (!v.is_string()) throw wrong("a text");
        }
        // Lists have no check of their own above, so a wrong element type shows up here. The
        // library's exception does not derive from std::runtime_error, so it is translated;
        // otherwise the catch in the ground materials' readJson would miss it and the field name
        // would be lost.
        try {
            target = v.get<V>();
        } catch (const nlohmann::json::exception&) {
            throw wrong("of another type");
        }
    };
}

Reader keyField(KeyCode& target, const char* name) {
    return [&target, name](const nlohmann::json& v) {
        // A value that is not a text takes the same path as an unknown name, so both end in the
        // same error and the target keeps its key.
        auto key = v.is_string() ? keyFromName(v.get<std::string>()) : std::nullopt;
        if (!key) throw std::runtime_error(std::string("field '") + name + "' is not a key name");
        target = *key;
    };
}

template <typename E>
Reader enumField(E& target, const char* name, std::map<std::string, E> values) {
    // The table of names is captured by copy because the parameter is gone once enumField returns;
    // only the target is held by reference. Names match exactly, so "racing" is refused where
    // "Racing" is accepted.
    return [&target, name, values](const nlohmann::json& v) {
        auto it = v.is_string() ? values.find(v.get<std::string>()) : values.end();
        if (it == values.end()) throw std::runtime_error(std::string("field '") + name + "' has an unknown value");
        target = it->second;
    };
}

// Walks the file's entries rather than the table, which is why a field left out keeps its value
// and a misspelt one is an error instead of being ignored. Fields read before a throw stay
// written, so a partly read object should be discarded.
void readFields(const nlohmann::json& j, const std::map<std::string, Reader>& readers) {
    if (!j.is_object()) throw std::runtime_error("the asset is not a JSON object");
    for (auto& [key, value] : j.items()) {
        // Already used by vehicleAssetFromJson to choose the class, so it has no reader.
        if (key == "type") continue;
        auto it = readers.find(key);
        if (it == readers.end()) throw std::runtime_error("unknown field '" + key + "'");
        it->second(value);
    }
}

}  // namespace

std::shared_ptr<VHX_Settings> VHX_Settings::Instance() { return cachedInstance<VHX_Settings>("VHXAssets/VHX_Settings"); }

std::shared_ptr<VHX_GroundMaterials> VHX_GroundMaterials::Instance() {
    return cachedInstance<VHX_GroundMaterials>("VHXAssets/VHX_GroundMaterials");
}

VehicleAssets requireVehicleAssets() {
    VehicleAssets a{VHX_Settings::Instance(), VHX_GroundMaterials::Instance()};
    // Both assets are checked before throwing, so one error can name the two together, joined by "
    // and ".
    std::string missing;
    if (!a.settings) missing = "the vehicle settings \"VHXAssets/VHX_Settings\"";
    if (!a.ground) {
        missing += (missing.empty() ? "" : " and ") + std::string("the ground materials \"VHXAssets/VHX_GroundMaterials\"");
    }
    if (!missing.empty()) {
        throw MissingResourceError(missing + " are missing; register the game's content before creating a car");
    }
    // Must follow the check above, which guarantees that ground is not null here.
    if (a.ground->frictions.empty()) {
        throw MissingResourceError("the ground materials \"VHXAssets/VHX_GroundMaterials\" hold no surface; entry 0 is "
                                   "the default a car needs");
    }
    return a;
}

void VHX_Settings::readJson(const nlohmann::json& j) {
    using B = BehaviorType;
    using C = ControllerType;
    // The text before each reader is the key looked up in the file; the one passed to the reader
    // appears only in its error messages, so the two should stay equal. A new member needs a row
    // here, or a file that sets it is refused as having an unknown field.
    const std::map<std::string, Reader> readers{
        {"overrideFixedTimeStep", field(overrideFixedTimeStep, "overrideFixedTimeStep")},
        {"fixedTimeStep", field(fixedTimeStep, "fixedTimeStep")},
        {"maxAngularVelocity", field(maxAngularVelocity, "maxAngularVelocity")},
        {"behaviorType", enumField(behaviorType, "behaviorType",
                                   {{"Simulator", B::Simulator}, {"Racing", B::Racing}, {"SemiArcade", B::SemiArcade},
                                    {"Drift", B::Drift}, {"Fun", B::Fun}, {"Custom", B::Custom}})},
        {"controllerType", enumField(controllerType, "controllerType",
                                     {{"Keyboard", C::Keyboard}, {"Mobile", C::Mobile}, {"Custom", C::Custom}})},
        {"verticalInput", field(verticalInput, "verticalInput")},
        {"horizontalInput", field(horizontalInput, "horizontalInput")},
        {"handbrakeKB", keyField(handbrakeKB, "handbrakeKB")},
        {"startEngineKB", keyField(startEngineKB, "startEngineKB")},
        {"lowBeamHeadlightsKB", keyField(lowBeamHeadlightsKB, "lowBeamHeadlightsKB")},
        {"highBeamHeadlightsKB", keyField(highBeamHeadlightsKB, "highBeamHeadlightsKB")},
        {"rightIndicatorKB", keyField(rightIndicatorKB, "rightIndicatorKB")},
        {"leftIndicatorKB", keyField(leftIndicatorKB, "leftIndicatorKB")},
        {"hazardIndicatorKB", keyField(hazardIndicatorKB, "hazardIndicatorKB")},
        {"shiftGearUp", keyField(shiftGearUp, "shiftGearUp")},
        {"shiftGearDown", keyField(shiftGearDown, "shiftGearDown")},
        {"boostKB", keyField(boostKB, "boostKB")},
        {"changeCameraKB", keyField(changeCameraKB, "changeCameraKB")},
        {"enterExitVehicleKB", keyField(enterExitVehicleKB, "enterExitVehicleKB")},
        {"useAutomaticGear", field(useAutomaticGear, "useAutomaticGear")},
        {"runEngineAtAwake", field(runEngineAtAwake, "runEngineAtAwake")},
        {"keepEnginesAlive", field(keepEnginesAlive, "keepEnginesAlive")},
        {"autoReverse", field(autoReverse, "autoReverse")},
        {"contactParticles", field(contactParticles, "contactParticles")},
        {"units", enumField(units, "units", {{"KMH", Units::KMH}, {"MPH", Units::MPH}})},
        {"uiType", enumField(uiType, "uiType", {{"UI", UIType::UI}, {"NGUI", UIType::NGUI}, {"None", UIType::None}})},
        {"useTelemetry", field(useTelemetry, "useTelemetry")},
        {"useAccelerometerForSteering", field(useAccelerometerForSteering, "useAccelerometerForSteering")},
        {"useSteeringWheelForSteering", field(useSteeringWheelForSteering, "useSteeringWheelForSteering")},
        {"UIButtonSensitivity", field(UIButtonSensitivity, "UIButtonSensitivity")},
        {"UIButtonGravity", field(UIButtonGravity, "UIButtonGravity")},
        {"gyroSensitivity", field(gyroSensitivity, "gyroSensitivity")},
        {"useLightsAsVertexLights", field(useLightsAsVertexLights, "useLightsAsVertexLights")},
        {"useLightProjectorForLightingEffect", field(useLightProjectorForLightingEffect, "useLightProjectorForLightingEffect")},
        {"chassisJoint", field(chassisJoint, "chassisJoint")},
        {"exhaustGas", field(exhaustGas, "exhaustGas")},
        {"skidmarksManager", field(skidmarksManager, "skidmarksManager")},
        {"projector", field(projector, "projector")},
        {"projectorIgnoreLayer", field(projectorIgnoreLayer, "projectorIgnoreLayer")},
        {"headLights", field(headLights, "headLights")},
        {"brakeLights", field(brakeLights, "brakeLights")},
        {"reverseLights", field(reverseLights, "reverseLights")},
        {"indicatorLights", field(indicatorLights, "indicatorLights")},
        {"mirrors", field(mirrors, "mirrors")},
        {"dontUseAnyParticleEffects", field(dontUseAnyParticleEffects, "dontUseAnyParticleEffects")},
        {"dontUseChassisJoint", field(dontUseChassisJoint, "dontUseChassisJoint")},
        {"dontUseSkidmarks", field(dontUseSkidmarks, "dontUseSkidmarks")},
        {"gearShiftingClips", field(gearShiftingClips, "gearShiftingClips")},
        {"crashClips", field(crashClips, "crashClips")},
        {"reversingClip", field(reversingClip, "reversingClip")},
        {"windClip", field(windClip, "windClip")},
        {"brakeClip", field(brakeClip, "brakeClip")},
        {"indicatorClip", field(indicatorClip, "indicatorClip")},
        {"NOSClip", field(NOSClip, "NOSClip")},
        {"turboClip", field(turboClip, "turboClip")},
        {"blowoutClip", field(blowoutClip, "blowoutClip")},
        {"exhaustFlameClips", field(exhaustFlameClips, "exhaustFlameClips")},
        {"useSharedAudioSources", field(useSharedAudioSources, "useSharedAudioSources")},
        {"maxGearShiftingSoundVolume", field(maxGearShiftingSoundVolume, "maxGearShiftingSoundVolume")},
        {"maxCrashSoundVolume", field(maxCrashSoundVolume, "maxCrashSoundVolume")},
        {"maxWindSoundVolume", field(maxWindSoundVolume, "maxWindSoundVolume")},
        {"maxBrakeSoundVolume", field(maxBrakeSoundVolume, "maxBrakeSoundVolume")},
    };
    readFields(j, readers);
}

void VHX_GroundMaterials::readJson(const nlohmann::json& j) {
    // The surfaces are read in two passes: first the list is taken as raw JSON, then each element
    // goes through its own table, so that an error can tell which element it came from.
    std::vector<nlohmann::json> entries;
    const std::map<std::string, Reader> readers{
        {"frictions", field(entries, "frictions")},
        {"useTerrainSplatMapForGroundFrictions",
         field(useTerrainSplatMapForGroundFrictions, "useTerrainSplatMapForGroundFrictions")},
        {"terrainPhysicMaterial", field(terrainPhysicMaterial, "terrainPhysicMaterial")},
        {"terrainSplatMapIndex", field(terrainSplatMapIndex, "terrainSplatMapIndex")},
    };
    readFields(j, readers);
    // The list is replaced, not extended. Unlike the other fields, a file without "frictions"
    // leaves it empty, which requireVehicleAssets later rejects.
    frictions.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A fresh entry each round, so fields left out get the struct's defaults and not the
        // previous surface's values. The readers refer to this very object and are therefore
        // rebuilt with it.
        GroundMaterialFrictions f;
        const std::map<std::string, Reader> entryReaders{
            {"groundMaterial", field(f.groundMaterial, "groundMaterial")},
            {"forwardStiffness", field(f.forwardStiffness, "forwardStiffness")},
            {"sidewaysStiffness", field(f.sidewaysStiffness, "sidewaysStiffness")},
            {"slip", field(f.slip, "slip")},
            {"damp", field(f.damp, "damp")},
            {"groundParticles", field(f.groundParticles, "groundParticles")},
            {"groundSound", field(f.groundSound, "groundSound")},
        };
        try {
            readFields(entries[i], entryReaders);
        } catch (const std::runtime_error& e) {
            // Adds the position, counted from 0: a text "low" as slip in the third entry gives:
            // frictions[2]: field 'slip' must be a number, not "low".
            throw std::runtime_error("frictions[" + std::to_string(i) + "]: " + e.what());
        }
        frictions.push_back(f);
    }
}

std::shared_ptr<Asset> vehicleAssetFromJson(const nlohmann::json& j) {
    // The order of the tests matters: indexing a const JSON object with an absent key is
    // undefined, so contains comes first. A missing or non-text type becomes an empty name and
    // ends in the unknown type error below.
    std::string type = (j.is_object() && j.contains("type") && j["type"].is_string()) ? j["type"].get<std::string>() : "";
    if (type == "VHX_Settings") {
        auto s = std::make_shared<VHX_Settings>();
        s->readJson(j);
        return s;
    }
    if (type == "VHX_GroundMaterials") {
        auto g = std::make_shared<VHX_GroundMaterials>();
        g->readJson(j);
        return g;
    }
    throw std::runtime_error("unknown asset type '" + type + "'");
}

}  // namespace cs

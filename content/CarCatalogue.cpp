#include "content/CarCatalogue.h"

#include "store/CarDataSet.h"

#include "engine/audio/CarVoice.h"

#include "content/JsonFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

namespace cs {

namespace {

template <typename T>
T required(const nlohmann::json& obj, const char* key, const std::string& where) {
    if (!obj.contains(key)) throw std::runtime_error(where + ": missing field '" + key + "'");
    try {
        return obj.at(key).get<T>();
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error(where + ": field '" + key + "' has the wrong type");
    }
}

void positive(float v, const char* key, const std::string& where) {
    if (!(v > 0.0f)) throw std::runtime_error(where + ": field '" + key + "' must be greater than 0");
}

}  // namespace

std::vector<CarSpec> loadCarCatalogue(const std::filesystem::path& file) {
    nlohmann::json doc = readJsonFile(file);
    if (!doc.is_object() || !doc.contains("cars") || !doc["cars"].is_array()) {
        throw std::runtime_error(file.string() + ": expected an object with a \"cars\" array");
    }
    std::set<std::string> known(kFactoryOffsetCars.begin(), kFactoryOffsetCars.end());
    std::set<std::string> seen;
    std::vector<CarSpec> cars;
    const auto& list = doc["cars"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& c = list[i];
        std::string where = file.string() + ": cars[" + std::to_string(i) + "]";
        if (!c.is_object()) throw std::runtime_error(where + ": not an object");
        CarSpec s;
        s.code = required<std::string>(c, "code", where);
        where += " (" + s.code + ")";
        if (!known.count(s.code)) throw std::runtime_error(where + ": unknown car code");
        if (!seen.insert(s.code).second) throw std::runtime_error(where + ": car code listed twice");
        s.price = required<int32_t>(c, "price", where);
        if (s.price < 0) throw std::runtime_error(where + ": field 'price' must not be negative");
        s.bodyStyle = required<std::string>(c, "bodyStyle", where);
        static const std::set<std::string> styles{"coupe", "sedan", "hatchback", "wagon", "supercar"};
        if (!styles.count(s.bodyStyle)) throw std::runtime_error(where + ": field 'bodyStyle' is not a known style");
        s.mass = required<float>(c, "mass", where);
        s.maxTorque = required<float>(c, "maxTorque", where);
        s.brakeTorque = required<float>(c, "brakeTorque", where);
        s.maxEngineRPM = required<float>(c, "maxEngineRPM", where);
        s.maxSpeed = required<float>(c, "maxSpeed", where);
        s.driveType = required<std::string>(c, "driveType", where);
        if (s.driveType != "FWD" && s.driveType != "RWD" && s.driveType != "AWD") {
            throw std::runtime_error(where + ": field 'driveType' must be FWD, RWD or AWD");
        }
        s.gears = required<int>(c, "gears", where);
        if (s.gears < 1 || s.gears > 8) throw std::runtime_error(where + ": field 'gears' must be 1..8");
        s.shiftDelay = required<float>(c, "shiftDelay", where);
        auto size = required<nlohmann::json>(c, "size", where);
        s.length = required<float>(size, "length", where + ".size");
        s.width = required<float>(size, "width", where + ".size");
        s.height = required<float>(size, "height", where + ".size");
        s.wheelbase = required<float>(c, "wheelbase", where);
        s.track = required<float>(c, "track", where);
        s.wheelRadius = required<float>(c, "wheelRadius", where);
        auto susp = required<nlohmann::json>(c, "suspension", where);
        s.suspensionDistance = required<float>(susp, "distance", where + ".suspension");
        s.spring = required<float>(susp, "spring", where + ".suspension");
        s.damper = required<float>(susp, "damper", where + ".suspension");
        s.suspensionTarget = required<float>(susp, "target", where + ".suspension");
        for (auto [v, key] : {std::pair{s.mass, "mass"}, {s.maxTorque, "maxTorque"}, {s.brakeTorque, "brakeTorque"},
                              {s.maxEngineRPM, "maxEngineRPM"}, {s.maxSpeed, "maxSpeed"}, {s.shiftDelay, "shiftDelay"},
                              {s.length, "length"}, {s.width, "width"}, {s.height, "height"},
                              {s.wheelbase, "wheelbase"}, {s.track, "track"}, {s.wheelRadius, "wheelRadius"},
                              {s.suspensionDistance, "suspension.distance"}, {s.spring, "suspension.spring"},
                              {s.damper, "suspension.damper"}}) {
            positive(v, key, where);
        }
        if (s.suspensionTarget < 0.0f || s.suspensionTarget > 1.0f) {
            throw std::runtime_error(where + ": field 'suspension.target' must be 0..1");
        }
        if (c.contains("engineLayout")) {
            s.engineLayout = required<std::string>(c, "engineLayout", where);
            if (!engineLayoutNamed(s.engineLayout)) {
                throw std::runtime_error(where + ": field 'engineLayout' is not a known engine (I3, I4, I5, I6, V6, V8, "
                                                 "V10, V12, F4, F6, R2, R3)");
            }
        }
        cars.push_back(std::move(s));
    }
    if (std::none_of(cars.begin(), cars.end(), [](const CarSpec& s) { return s.code == "AE86"; })) {
        throw std::runtime_error(file.string() + ": the first car of a new save, AE86, is missing");
    }
    return cars;
}

}  // namespace cs

/*
 * Turns the car catalogue's JSON into CarEntry values, in the order of the file, and refuses the
 * whole file at the first fault, with the car and field named in the error. loadCarCatalogue reads
 * fields through required(), which checks presence and type, and then applies the limits of each
 * field. Some limits depend on values read earlier, such as the length, height and wheelbase, so
 * the order of the reads matters. The caller gets a complete, checked list or an exception, never
 * part of a list.
 */
#include "content/CarCatalogue.h"

#include "engine/audio/CarVoice.h"

#include "content/JsonFile.h"
#include "garage/ColorPicker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <type_traits>
#include <set>
#include <stdexcept>

namespace cs {

namespace {

// Fetches a field that must be present, as a T. `where` is the path put in front of each error
// text. The type checks come before the conversion because the library's get() converts between
// kinds of number without complaint: 1.5 read as an int would become 1.
template <typename T>
T required(const nlohmann::json& obj, const char* key, const std::string& where) {
    if (!obj.contains(key)) throw std::runtime_error(where + ": missing field '" + key + "'");
    const nlohmann::json& v = obj.at(key);
    auto wrong = [&](const char* needs) {
        // The offending value is quoted, cut to 40 characters so that a large object or array does
        // not flood the message.
        return std::runtime_error(where + ": field '" + key + "' must be " + needs + ", not " + v.dump().substr(0, 40));
    };
    // Numbers of the right kind only: no booleans, no 1.5 for a whole
    // number, nothing that overflowed to infinity.
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) throw wrong("true or false");
    } else if constexpr (std::is_integral_v<T>) {
        if (!v.is_number_integer()) throw wrong("a whole number");
        // Read at 64 bits first and compared with the limits of T; 3000000000 for an int32_t is
        // refused here instead of wrapping to a negative number.
        const auto i = v.get<int64_t>();
        if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) throw wrong("a whole number in range");
    } else if constexpr (std::is_floating_point_v<T>) {
        // Whole numbers are accepted for a float field, so 1200 is as good as 1200.0.
        if (!v.is_number()) throw wrong("a number");
        // Compared as a double, before narrowing: 1e39 is finite as a double but beyond the
        // largest float, about 3.4e38, and would not survive the conversion.
        if (!std::isfinite(v.get<double>()) || std::abs(v.get<double>()) > std::numeric_limits<T>::max()) {
            throw wrong("a finite number");
        }
    }
    // Texts have no check above, so a number where a text belongs ends up here. A T of
    // nlohmann::json takes a value of any kind.
    try {
        return obj.at(key).get<T>();
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error(where + ": field '" + key + "' has the wrong type");
    }
}

void positive(float v, const char* key, const std::string& where) {
    // Written as a negated comparison so that a NaN, for which each comparison is false, is
    // refused as well.
    if (!(v > 0.0f)) throw std::runtime_error(where + ": field '" + key + "' must be greater than 0");
}

}  // namespace

// `where` starts as the file and index and gains the code once that is known, as in "cars[3]
// (AE86)", so later errors can be found by either.
std::vector<CarEntry> loadCarCatalogue(const std::filesystem::path& file) {
    nlohmann::json doc = readJsonFile(file);
    if (!doc.is_object() || !doc.contains("cars") || !doc["cars"].is_array()) {
        throw std::runtime_error(file.string() + ": expected an object with a \"cars\" array");
    }
    std::set<std::string> seen;
    std::vector<CarEntry> cars;
    const auto& list = doc["cars"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& c = list[i];
        std::string where = file.string() + ": cars[" + std::to_string(i) + "]";
        if (!c.is_object()) throw std::runtime_error(where + ": not an object");
        CarEntry s;
        s.code = required<std::string>(c, "code", where);
        where += " (" + s.code + ")";
        // Codes name store keys: upper-case letters and digits only.
        if (s.code.empty() || s.code.size() > 12 ||
            !std::all_of(s.code.begin(), s.code.end(), [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); })) {
            throw std::runtime_error(where + ": field 'code' must be 1 to 12 upper-case letters and digits");
        }
        // insert() reports false for a code that is already in the set, so a duplicate stops the
        // load instead of hiding one of the two cars.
        if (!seen.insert(s.code).second) throw std::runtime_error(where + ": car code listed twice");
        s.price = required<int32_t>(c, "price", where);
        if (s.price < 0) throw std::runtime_error(where + ": field 'price' must not be negative");
        s.bodyStyle = required<std::string>(c, "bodyStyle", where);
        static const std::set<std::string> styles{"coupe",    "sedan",    "hatchback", "wagon",
                                                  "supercar", "fastback", "muscle",    "widebody"};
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
        // Only the presence of the object is checked here. If it is a plain number, contains() is
        // false for its fields, and the error names the first of them as missing.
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
        // One pass for the fields that must be above zero. suspension.target is left out because 0
        // is allowed for it; it has its own range below.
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
        // An optional field that is absent keeps the value CarEntry starts with, and that value is
        // not checked here. The same goes for engineLayout and factoryTurbo.
        if (c.contains("tyreGrip")) {
            s.tyreGrip = required<float>(c, "tyreGrip", where);
            if (!(s.tyreGrip >= 0.5f && s.tyreGrip <= 2.0f)) {
                throw std::runtime_error(where + ": field 'tyreGrip' must be 0.5..2");
            }
        }
        if (c.contains("engineLayout")) {
            s.engineLayout = required<std::string>(c, "engineLayout", where);
            // Checked against the audio code's own lookup, not a list kept here; a layout added
            // there is accepted at once, but the names in the message must be updated by hand.
            if (!engineLayoutNamed(s.engineLayout)) {
                throw std::runtime_error(where + ": field 'engineLayout' is not a known engine (I3, I4, I5, I6, V6, V8, "
                                                 "V10, V12, F4, F6, R2, R3)");
            }
        }
        auto name = required<nlohmann::json>(c, "name", where);
        s.displayName = required<std::string>(name, "en", where + ".name");
        s.chineseName = required<std::string>(name, "zh", where + ".name");
        // Both languages are required, so neither can end up as a blank name on screen.
        if (s.displayName.empty() || s.chineseName.empty()) throw std::runtime_error(where + ": field 'name' has an empty text");
        if (c.contains("factoryTurbo")) {
            s.factoryTurbo = required<int32_t>(c, "factoryTurbo", where);
            if (s.factoryTurbo < 0 || s.factoryTurbo > 3) throw std::runtime_error(where + ": field 'factoryTurbo' must be 0..3");
        }
        auto look = required<nlohmann::json>(c, "look", where);
        const std::string lw = where + ".look";
        s.look.paintType = required<int32_t>(look, "paintType", lw);
        s.look.rimsPaintType = required<int32_t>(look, "rimsPaintType", lw);
        for (auto [v, key] : {std::pair{s.look.paintType, "paintType"}, {s.look.rimsPaintType, "rimsPaintType"}}) {
            if (v < 0 || v > 3) throw std::runtime_error(lw + ": field '" + key + "' must be 0..3");
        }
        s.look.bodyColor = required<std::string>(look, "bodyColor", lw);
        s.look.rimsColor = required<std::string>(look, "rimsColor", lw);
        for (auto [text, key] : {std::pair{s.look.bodyColor, "bodyColor"}, {s.look.rimsColor, "rimsColor"}}) {
            try {
                // Called only for its exception; the parsed colour is dropped and the entry keeps
                // the text.
                parseColorText(text);
            } catch (const ColorTextError& e) {
                throw std::runtime_error(lw + ": field '" + key + "': " + e.what());
            }
        }
        s.look.rims = required<int32_t>(look, "rims", lw);
        // Only the lower bound is checked; this loader sets no upper limit on the rim number.
        if (s.look.rims < 0) throw std::runtime_error(lw + ": field 'rims' must not be negative");

        auto body = required<nlohmann::json>(c, "body", where);
        const std::string bw = where + ".body";
        CarBody& b = s.body;
        b.overhangFront = required<float>(body, "overhangFront", bw);
        b.overhangRear = required<float>(body, "overhangRear", bw);
        b.hoodLength = required<float>(body, "hoodLength", bw);
        b.bootLength = required<float>(body, "bootLength", bw);
        b.beltline = required<float>(body, "beltline", bw);
        b.roofLength = required<float>(body, "roofLength", bw);
        b.windscreenRake = required<float>(body, "windscreenRake", bw);
        b.rearRake = required<float>(body, "rearRake", bw);
        b.cabinWidth = required<float>(body, "cabinWidth", bw);
        b.flares = required<float>(body, "flares", bw);
        b.spoiler = required<std::string>(body, "spoiler", bw);
        b.lamps = required<std::string>(body, "lamps", bw);
        // Optional: without them a car gets the usual grille, lamps of its kind and lines.
        b.grille = body.contains("grille") ? required<std::string>(body, "grille", bw) : "wide";
        // Without an explicit value the tail lamps follow the front ones: round gives round,
        // square gives square, and slim or popup gives wrap. An unknown lamp kind also gives wrap
        // for the moment, but the check of `lamps` below still refuses the car.
        b.tailLamps = body.contains("tailLamps") ? required<std::string>(body, "tailLamps", bw)
                      : b.lamps == "round"                ? "round"
                      : b.lamps == "square"               ? "square"
                                                          : "wrap";
        // Falls back to the value CarBody already holds. Unlike the optional fields above, that
        // default goes through the same range check as a value from the file.
        b.wedge = body.contains("wedge") ? required<float>(body, "wedge", bw) : b.wedge;
        b.shoulder = body.contains("shoulder") ? required<float>(body, "shoulder", bw) : b.shoulder;
        // Both ends are included, and a NaN fails. std::to_string prints six decimals, so the
        // message reads "0.300000..1.600000".
        auto range = [&](float v, float lo, float hi, const char* key) {
            if (!(v >= lo && v <= hi)) {
                throw std::runtime_error(bw + ": field '" + key + "' must be " + std::to_string(lo) + ".." +
                                         std::to_string(hi));
            }
        };
        range(b.overhangFront, 0.3f, 1.6f, "overhangFront");
        range(b.overhangRear, 0.3f, 1.6f, "overhangRear");
        // The three parts describe the same length twice, so they must agree to within 0.05. With
        // 0.8 + 2.4 + 0.9 = 4.1, a length of 4.12 passes and 4.18 is refused.
        if (std::abs(b.overhangFront + s.wheelbase + b.overhangRear - s.length) > 0.05f) {
            throw std::runtime_error(bw + ": the overhangs and the wheelbase must add up to the length");
        }
        // The upper limits scale with the car: at a length of 4.2 the hood may reach 2.52 and the
        // boot 1.68. Each part is limited on its own; their sum is not checked.
        range(b.hoodLength, 0.5f, 0.6f * s.length, "hoodLength");
        range(b.bootLength, 0.0f, 0.4f * s.length, "bootLength");
        // Relative to the height: a car 1.3 high may have its beltline between 0.39 and 1.105.
        range(b.beltline, 0.3f * s.height, 0.85f * s.height, "beltline");
        range(b.roofLength, 0.2f, 0.6f * s.length, "roofLength");
        range(b.windscreenRake, 10.0f, 80.0f, "windscreenRake");
        range(b.rearRake, 10.0f, 90.0f, "rearRake");
        range(b.cabinWidth, 0.5f, 0.95f, "cabinWidth");
        range(b.flares, 0.0f, 0.2f, "flares");
        static const std::set<std::string> spoilers{"none", "lip", "ducktail", "wing", "roof"};
        static const std::set<std::string> lamps{"slim", "square", "round", "popup"};
        // The sets and the message texts repeat the same names, so a new kind has to be added to
        // both.
        if (!spoilers.count(b.spoiler)) throw std::runtime_error(bw + ": field 'spoiler' must be none, lip, ducktail, wing or roof");
        if (!lamps.count(b.lamps)) throw std::runtime_error(bw + ": field 'lamps' must be slim, square, round or popup");
        range(b.wedge, -0.1f, 0.15f, "wedge");
        range(b.shoulder, 0.0f, 0.03f, "shoulder");
        static const std::set<std::string> grilles{"wide", "twin", "slot", "mouth"};
        static const std::set<std::string> tails{"wrap", "bar", "round", "square"};
        if (!grilles.count(b.grille)) throw std::runtime_error(bw + ": field 'grille' must be wide, twin, slot or mouth");
        if (!tails.count(b.tailLamps)) throw std::runtime_error(bw + ": field 'tailLamps' must be wrap, bar, round or square");
        // The entry is moved out, so checks on it belong above this line.
        cars.push_back(std::move(s));
    }
    // Also catches an empty "cars" array, which passes the loop without an error.
    if (std::none_of(cars.begin(), cars.end(), [](const CarEntry& s) { return s.code == "AE86"; })) {
        throw std::runtime_error(file.string() + ": the first car of a new save, AE86, is missing");
    }
    return cars;
}

}  // namespace cs

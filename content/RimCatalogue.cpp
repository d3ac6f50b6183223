/*
 * Turns a JSON file of rims into a vector of checked RimModel values. The loader checks the outer
 * shape first, then walks the array and fills one model per entry, reading values through two
 * helpers: one tells a missing key from a wrong type, the other adds a range check for floats.
 * Both get a text saying where in the file they are, so a failure names its place. The first bad
 * value throws and ends the load, so a caller gets the whole list or none of it.
 */
#include "content/RimCatalogue.h"

#include "content/JsonFile.h"

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>

namespace cs {

namespace {

template <typename T>
T field(const nlohmann::json& obj, const char* key, const std::string& where) {
    // Tested apart from the conversion below, so that an absent key and a value of the wrong type
    // give different messages.
    if (!obj.contains(key)) throw std::runtime_error(where + ": missing field '" + key + "'");
    try {
        return obj.at(key).get<T>();
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error(where + ": field '" + key + "' has the wrong type");
    }
}

float within(const nlohmann::json& obj, const char* key, float lo, float hi, const std::string& where) {
    const float v = field<float>(obj, key, where);
    // Both ends are allowed. The negated form also rejects a NaN, which fails either comparison.
    if (!(v >= lo && v <= hi)) {
        throw std::runtime_error(where + ": field '" + key + "' must be " + std::to_string(lo) + ".." +
                                 std::to_string(hi));
    }
    return v;
}

}  // namespace

std::vector<RimModel> loadRimCatalogue(const std::filesystem::path& file) {
    const nlohmann::json doc = readJsonFile(file);
    // The order matters: on a const document, operator[] must not be given an absent key, so
    // contains() runs first.
    if (!doc.is_object() || !doc.contains("rims") || !doc["rims"].is_array() || doc["rims"].empty()) {
        throw std::runtime_error(file.string() + ": expected an object with a non-empty \"rims\" array");
    }
    static const std::map<std::string, SpokeLayout> layouts{
        {"straight", SpokeLayout::Straight}, {"split", SpokeLayout::Split}, {"y", SpokeLayout::Y},
        {"mesh", SpokeLayout::Mesh},         {"dish", SpokeLayout::Dish},   {"turbine", SpokeLayout::Turbine},
        {"holes", SpokeLayout::Holes},
    };
    std::vector<RimModel> rims;
    const auto& list = doc["rims"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& r = list[i];
        // Grows once the name is known: "rims[2]" for a missing name, "rims[2] (Name)" for later
        // fields.
        std::string where = file.string() + ": rims[" + std::to_string(i) + "]";
        if (!r.is_object()) throw std::runtime_error(where + ": not an object");
        RimModel m;
        m.name = field<std::string>(r, "name", where);
        if (m.name.empty()) throw std::runtime_error(where + ": field 'name' is empty");
        where += " (" + m.name + ")";
        m.chinese = field<std::string>(r, "chinese", where);
        if (m.chinese.empty()) throw std::runtime_error(where + ": field 'chinese' is empty");
        m.inches = field<int>(r, "inches", where);
        if (m.inches < 12 || m.inches > 24) throw std::runtime_error(where + ": field 'inches' must be 12..24");
        const std::string layout = field<std::string>(r, "layout", where);
        // The match is exact, so "Split" is refused where "split" is accepted.
        auto it = layouts.find(layout);
        if (it == layouts.end()) {
            throw std::runtime_error(where + ": field 'layout' must be straight, split, y, mesh, dish, turbine or holes");
        }
        RimDesign& d = m.design;
        d.layout = it->second;
        d.spokes = field<int>(r, "spokes", where);
        if (d.spokes < 3 || d.spokes > 24) throw std::runtime_error(where + ": field 'spokes' must be 3..24");
        d.spokeWidth = within(r, "spokeWidth", 0.01f, 0.6f, where);
        d.hubWidth = within(r, "hubWidth", 0.0f, 0.6f, where);
        d.concave = within(r, "concave", -0.05f, 0.08f, where);
        d.twist = within(r, "twist", -60.0f, 60.0f, where);
        d.lip = within(r, "lip", 0.02f, 0.4f, where);
        d.lipDepth = within(r, "lipDepth", 0.0f, 0.08f, where);
        d.rivets = field<int>(r, "rivets", where);
        if (d.rivets < 0 || d.rivets > 40) throw std::runtime_error(where + ": field 'rivets' must be 0..40");
        d.hubCap = within(r, "hubCap", 0.1f, 0.5f, where);
        // A painted lip unless the file says it is polished.
        if (r.contains("polishedLip")) d.polishedLip = field<bool>(r, "polishedLip", where);
        // Reached only after every check has passed; appending in file order keeps each model's
        // index equal to its place in the array.
        rims.push_back(std::move(m));
    }
    return rims;
}

}  // namespace cs

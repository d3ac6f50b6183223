/*
 * Reads a track's JSON file into TrackData, checking types, ranges and cross-references on the
 * way. Fields wraps one JSON object together with its path in the file, and the read functions
 * each turn one such object into a struct. The order of sections matters: surfaces are read before
 * everything that names them, and roads before the barriers and props that refer to them by name.
 * The first fault throws std::runtime_error with the path of the field, so no half-read track is
 * returned.
 */
#include "content/TrackFile.h"

#include "content/JsonFile.h"

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace cs {

namespace {

using nlohmann::json;

// Reads fields of one JSON object, naming "file: path.field" in every error.
class Fields {
public:
    // Keeps a reference to the json, not a copy, so the document must outlive this object;
    // readTrackFile holds it until the end. The check for an object here lets the other methods
    // look up keys freely.
    Fields(const json& j, std::string where) : j_(j), where_(std::move(where)) {
        if (!j_.is_object()) fail("", "must be an object");
    }

    // An empty key blames the object itself, any other key the field: "t.json: roads[2]" and
    // "width" give "t.json: roads[2].width". Marked noreturn so that functions such as choice may
    // end with it instead of a return.
    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        throw std::runtime_error((key.empty() ? where_ : at(key)) + " " + what);
    }
    // The top level's where is "file:"; below it, "file: roads[2]".
    std::string at(const std::string& key) const { return where_ + (where_.back() == ':' ? " " : ".") + key; }
    // A key set to null counts as present, so it fails the type check and does not take the
    // fallback.
    bool has(const std::string& key) const { return j_.contains(key); }
    // For values whose shape the caller checks itself. at() throws a library error without the
    // file's path, so call has() first.
    const json& raw(const std::string& key) const { return j_.at(key); }

    // The fallback is returned without the range check, so a caller can pass a value outside lo to
    // hi to mean "not given", as readSky does for fog.
    float number(const std::string& key, float fallback, float lo, float hi) const {
        if (!has(key)) return fallback;
        return numberValue(j_.at(key), key, lo, hi);
    }
    float required(const std::string& key, float lo, float hi) const {
        if (!has(key)) fail(key, "is missing");
        return numberValue(j_.at(key), key, lo, hi);
    }
    int integer(const std::string& key, int fallback, int lo, int hi) const {
        if (!has(key)) return fallback;
        const json& v = j_.at(key);
        // Tests how the number is written: 3 passes, 3.0 does not.
        if (!v.is_number_integer()) fail(key, "must be a whole number");
        // The range is checked at 64 bits before narrowing; 5000000000 is refused here and cannot
        // wrap round to some valid int.
        const long long i = v.get<long long>();
        if (i < lo || i > hi) fail(key, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
        return static_cast<int>(i);
    }
    bool flag(const std::string& key, bool fallback) const {
        if (!has(key)) return fallback;
        if (!j_.at(key).is_boolean()) fail(key, "must be true or false");
        return j_.at(key).get<bool>();
    }
    std::string text(const std::string& key, const std::string& fallback) const {
        if (!has(key)) return fallback;
        if (!j_.at(key).is_string()) fail(key, "must be a string");
        return j_.at(key).get<std::string>();
    }
    std::string requiredText(const std::string& key) const {
        if (!has(key)) fail(key, "is missing");
        return text(key, "");
    }
    // The fallback goes through the same list as a written value, so it has to be one of the
    // allowed words. On failure the message lists them all, separated by commas.
    std::string choice(const std::string& key, const std::string& fallback, std::initializer_list<const char*> allowed) const {
        std::string v = text(key, fallback);
        for (const char* a : allowed) {
            if (v == a) return v;
        }
        std::string list;
        for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
        fail(key, "must be one of " + list + " (not '" + v + "')");
    }
    glm::vec3 vec3(const std::string& key) const {
        if (!has(key)) fail(key, "is missing");
        // vec3Value is static and does not know this object's path, so the full path is passed in.
        return vec3Value(j_.at(key), at(key));
    }
    // The fallback covers a missing key alone; a malformed value still throws.
    glm::vec3 vec3(const std::string& key, glm::vec3 fallback) const { return has(key) ? vec3(key) : fallback; }
    glm::vec2 vec2(const std::string& key) const {
        if (!has(key)) fail(key, "is missing");
        const json& v = j_.at(key);
        if (!v.is_array() || v.size() != 2 || !finite(v[0]) || !finite(v[1])) fail(key, "must be an array of two numbers");
        return {v[0].get<float>(), v[1].get<float>()};
    }
    // Returns a reference, so the empty array for a missing key is static and outlives the call.
    // Callers can loop over an optional section without testing for it.
    const json& array(const std::string& key) const {
        static const json empty = json::array();
        if (!has(key)) return empty;
        if (!j_.at(key).is_array()) fail(key, "must be an array");
        return j_.at(key);
    }

    // Finite also as a float: 1e300 would turn into infinity when stored.
    static bool finite(const json& v) {
        return v.is_number() && std::isfinite(v.get<double>()) &&
               std::abs(v.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max());
    }
    // Static so that it can also read elements that have no key, such as the points of a road.
    static glm::vec3 vec3Value(const json& v, const std::string& where) {
        if (!v.is_array() || v.size() != 3 || !finite(v[0]) || !finite(v[1]) || !finite(v[2])) {
            throw std::runtime_error(where + " must be an array of three numbers");
        }
        return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    }

private:
    float numberValue(const json& v, const std::string& key, float lo, float hi) const {
        if (!finite(v)) fail(key, "must be a number");
        const double d = v.get<double>();
        if (d < lo || d > hi) {
            char range[96];
            // %g leaves out trailing zeros, so the message for a road's width reads "must be 3 to
            // 80".
            std::snprintf(range, sizeof range, "must be %g to %g", static_cast<double>(lo), static_cast<double>(hi));
            fail(key, range);
        }
        return static_cast<float>(d);
    }

    const json& j_;
    std::string where_;
};

constexpr float kFar = 20000.0f;  // m: no coordinate of a track goes further

// index("roads", 2) gives "roads[2]".
std::string index(const std::string& where, std::size_t i) { return where + "[" + std::to_string(i) + "]"; }

// An empty name passes as "no surface". The surfaces must already be in t, or every name would
// count as unknown. The error is raised through f, so it points at the object that used the name.
void checkSurface(const TrackData& t, const Fields& f, const std::string& key, const std::string& surface) {
    if (!surface.empty() && !t.surfaces.count(surface)) f.fail(key, "names an unknown surface '" + surface + "'");
}

// Reads a line of points for a road or a barrier. A value that is not an array fails inside
// array(); a missing key or a short list fails on the count.
std::vector<glm::vec3> points(const Fields& f, const std::string& key, std::size_t minimum) {
    const json& list = f.array(key);
    if (!f.has(key) || list.size() < minimum) {
        f.fail(key, "needs at least " + std::to_string(minimum) + " points");
    }
    std::vector<glm::vec3> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(Fields::vec3Value(list[i], index(f.at(key), i)));
        // Neighbours that coincide would give a stretch without direction. The distance is
        // measured in all three axes: (0, 0, 0) to (0.3, 0, 0.3) is 0.42 and is refused.
        if (i > 0 && glm::length(out[i] - out[i - 1]) < 0.5f) {
            throw std::runtime_error(index(f.at(key), i) + " is less than 0.5 m from the point before it");
        }
    }
    return out;
}

TrackSky readSky(const Fields& f) {
    TrackSky s;
    const std::string time = f.choice("time", "day", {"day", "dusk", "night"});
    // choice has already refused other words, so whatever is neither night nor dusk is day.
    s.time = time == "night" ? TimeOfDay::Night : time == "dusk" ? TimeOfDay::Dusk : TimeOfDay::Day;
    s.sunYaw = f.number("sunYaw", s.sunYaw, -360.0f, 360.0f);
    // -1 means the file gives no fog. It lies outside the accepted 0 to 0.05, so a file cannot
    // write it.
    s.fog = f.number("fog", -1.0f, 0.0f, 0.05f);
    return s;
}

// Called just when the file has a terrain section, which present records. Fields that are left out
// keep the defaults of TrackTerrain where r's own member is passed as the fallback.
TrackTerrain readTerrain(const TrackData& t, const Fields& f) {
    TrackTerrain r;
    r.present = true;
    r.surface = f.requiredText("surface");
    checkSurface(t, f, "surface", r.surface);
    r.min = f.vec2("min");
    r.max = f.vec2("max");
    if (r.max.x <= r.min.x || r.max.y <= r.min.y) f.fail("max", "must be beyond min on both axes");
    r.cell = f.number("cell", r.cell, 1.0f, 100.0f);
    // Limits the grid, whose size grows with both sides. An area 1000 wide needs cells of at least
    // 2.5 (1000 / 2.5 = 400); cells of 2 would make 500 and are refused.
    const float columns = (r.max.x - r.min.x) / r.cell, rows = (r.max.y - r.min.y) / r.cell;
    if (columns > 400.0f || rows > 400.0f) f.fail("cell", "makes more than 400 samples a side; use larger cells");
    r.height = f.number("height", 0.0f, -500.0f, 2000.0f);
    r.noise = f.number("noise", 0.0f, 0.0f, 50.0f);
    r.roadBlend = f.number("roadBlend", r.roadBlend, 0.0f, 200.0f);
    const json& hills = f.array("hills");
    for (std::size_t i = 0; i < hills.size(); ++i) {
        Fields h(hills[i], index(f.at("hills"), i));
        TrackHill hill;
        // A hill has no defaults: place, radius and height must all be given. The height may be
        // negative.
        hill.at = h.vec2("at");
        hill.radius = h.required("radius", 1.0f, 5000.0f);
        hill.height = h.required("height", -500.0f, 2000.0f);
        r.hills.push_back(hill);
    }
    return r;
}

// The index i serves just the default name, "Road2" for the third road. A written name can clash
// with such a default; readTrackFile checks for repeats after each road.
TrackRoad readRoad(const TrackData& t, const Fields& f, std::size_t i) {
    TrackRoad r;
    r.name = f.text("name", "Road" + std::to_string(i));
    r.surface = f.requiredText("surface");
    checkSurface(t, f, "surface", r.surface);
    r.points = points(f, "points", 2);
    r.closed = f.flag("closed", false);
    // Two points joined into a loop would run back over the same line.
    if (r.closed && r.points.size() < 3) f.fail("points", "needs at least 3 points for a closed road");
    r.width = f.number("width", r.width, 3.0f, 80.0f);
    r.camber = f.number("camber", 0.0f, -12.0f, 12.0f);
    // The section's presence turns kerbs on, and "kerbs": {} is enough for 1.2 wide kerbs in the
    // corners. Their default surface "Kerb" must still be listed under the file's surfaces.
    if (f.has("kerbs")) {
        Fields k(f.raw("kerbs"), f.at("kerbs"));
        r.kerbWidth = k.number("width", 1.2f, 0.2f, 4.0f);
        r.kerbsInCorners = k.flag("cornersOnly", true);
        r.kerbSurface = k.text("surface", "Kerb");
        // Checked through k, so the error names kerbs.surface and not the road's own surface.
        checkSurface(t, k, "surface", r.kerbSurface);
    }
    r.lines = f.choice("lines", "none", {"none", "centre", "edges", "both"});
    // Unlike the kerbs, a shoulder has no defaults for width or surface.
    if (f.has("shoulder")) {
        Fields s(f.raw("shoulder"), f.at("shoulder"));
        r.shoulderWidth = s.required("width", 0.5f, 40.0f);
        r.shoulderSurface = s.requiredText("surface");
        checkSurface(t, s, "surface", r.shoulderSurface);
    }
    return r;
}

BarrierKind barrierKind(const std::string& k) {
    if (k == "wall") return BarrierKind::Wall;
    if (k == "guardrail") return BarrierKind::GuardRail;
    if (k == "tyres") return BarrierKind::Tyres;
    if (k == "railing") return BarrierKind::Railing;
    if (k == "fence") return BarrierKind::Fence;
    if (k == "invisible") return BarrierKind::Invisible;
    // Reached for "concrete". A new kind needs both a line above and a word in readBarrier's list;
    // with the word alone it would silently be read as concrete.
    return BarrierKind::Concrete;
}

// A barrier either follows a named road or has its own points. When a road is named, points and
// closed are not read; without one, side, offset, from and to are not.
TrackBarrier readBarrier(const TrackData& t, const Fields& f) {
    TrackBarrier b;
    b.kind = barrierKind(
        f.choice("kind", "concrete", {"concrete", "wall", "guardrail", "tyres", "railing", "fence", "invisible"}));
    b.road = f.text("road", "");
    if (!b.road.empty()) {
        const bool known = std::any_of(t.roads.begin(), t.roads.end(), [&](const TrackRoad& r) { return r.name == b.road; });
        if (!known) f.fail("road", "names an unknown road '" + b.road + "'");
        b.side = f.choice("side", "both", {"left", "right", "both"});
        b.offset = f.number("offset", b.offset, -10.0f, 100.0f);
        b.from = f.number("from", 0.0f, 0.0f, 1.0f);
        b.to = f.number("to", 1.0f, 0.0f, 1.0f);
        // The stretch must run forwards. On a closed road, one that crosses the start takes two
        // barriers, for example 0.9 to 1 and 0 to 0.1.
        if (b.to <= b.from) f.fail("to", "must be beyond from");
    } else {
        b.points = points(f, "points", 2);
        b.closed = f.flag("closed", false);
    }
    b.height = f.number("height", 0.0f, 0.0f, 30.0f);
    b.tap = f.flag("tap", false);
    return b;
}

// A prop is placed in one of three ways, tried in this order: along a road, scattered over an
// area, or at a position. The first one found in the file wins and the others are not read.
TrackProp readProp(const TrackData& t, const Fields& f) {
    TrackProp p;
    p.kit = f.requiredText("kit");
    const auto& kits = trackPropKits();
    if (std::find(kits.begin(), kits.end(), p.kit) == kits.end()) f.fail("kit", "names an unknown kit '" + p.kit + "'");
    p.yaw = f.number("yaw", 0.0f, -720.0f, 720.0f);
    // All zeros stands for a size that was not given, so zero has to pass the check below and just
    // negative values are refused.
    p.size = f.vec3("size", glm::vec3(0.0f));
    if (p.size.x < 0.0f || p.size.y < 0.0f || p.size.z < 0.0f) f.fail("size", "must not be negative");
    p.rows = f.integer("rows", 1, 1, 40);
    p.columns = f.integer("columns", 1, 1, 40);
    p.stack = f.integer("stack", 1, 1, 6);
    p.spacing = f.number("spacing", 0.0f, 0.0f, 200.0f);
    p.seed = f.integer("seed", 1, 0, 1000000);
    p.style = f.text("style", "");
    if (f.has("along")) {
        Fields a(f.raw("along"), f.at("along"));
        p.road = a.requiredText("road");
        const bool known = std::any_of(t.roads.begin(), t.roads.end(), [&](const TrackRoad& r) { return r.name == p.road; });
        if (!known) a.fail("road", "names an unknown road '" + p.road + "'");
        p.side = a.choice("side", "left", {"left", "right", "both"});
        p.offset = a.number("offset", p.offset, 0.0f, 200.0f);
        p.every = a.number("every", p.every, 2.0f, 1000.0f);
        p.from = a.number("from", 0.0f, 0.0f, 1.0f);
        p.to = a.number("to", 1.0f, 0.0f, 1.0f);
        if (p.to <= p.from) a.fail("to", "must be beyond from");
    } else if (f.has("scatter")) {
        Fields s(f.raw("scatter"), f.at("scatter"));
        // Marks the placement for users of TrackProp; it is set in this branch alone, while a prop
        // along a road carries the road's name.
        p.scatter = true;
        p.areaMin = s.vec2("min");
        p.areaMax = s.vec2("max");
        if (p.areaMax.x <= p.areaMin.x || p.areaMax.y <= p.areaMin.y) s.fail("max", "must be beyond min on both axes");
        p.count = s.integer("count", 20, 1, 2000);
        p.clearance = s.number("clearance", p.clearance, 0.0f, 200.0f);
    } else {
        // Required just when neither along nor scatter is given.
        p.position = f.vec3("position");
    }
    return p;
}

// A camera is an object, or (as older files wrote it) only its position.
TrackCamera readCamera(const json& j, const std::string& where) {
    TrackCamera c;
    if (j.is_array()) {
        // The short form has no other fields, so follow, range and fieldOfView keep the defaults
        // of TrackCamera.
        c.position = c.target = Fields::vec3Value(j, where);
        return c;
    }
    Fields f(j, where);
    c.position = f.vec3("position");
    c.follow = f.choice("follow", "car", {"car", "none"}) == "car";
    if (!c.follow && !f.has("target")) f.fail("target", "is missing (a camera that does not follow the car looks at it)");
    // A camera that follows the car may leave the target out and then gets its own position, which
    // is why the distance check below is limited to fixed cameras.
    c.target = f.vec3("target", c.position);
    c.range = f.number("range", c.range, 5.0f, 400.0f);
    c.fieldOfView = f.number("fieldOfView", c.fieldOfView, 10.0f, 90.0f);
    if (!c.follow && glm::length(c.target - c.position) < 1.0f) f.fail("target", "must be at least 1 m from the position");
    // Each point travels with its key so that the error names the field at fault.
    for (const auto& [key, p] : {std::pair{"position", c.position}, std::pair{"target", c.target}}) {
        if (std::fabs(p.x) > kFar || std::fabs(p.y) > kFar || std::fabs(p.z) > kFar) f.fail(key, "is too far out");
    }
    return c;
}

// Appends four sections to t: blocks, wall-tap zones, lights and signs. Blocks name surfaces, so
// those must have been read before; the other three refer to nothing else in the file.
void readBlocks(TrackData& t, const Fields& top) {
    const json& blocks = top.array("blocks");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Fields b(blocks[i], index(top.at("blocks"), i));
        TrackBlock block;
        block.name = b.text("name", "Block" + std::to_string(i));
        block.surface = b.text("surface", "");
        checkSurface(t, b, "surface", block.surface);
        block.position = b.vec3("position");
        block.size = b.vec3("size");
        // Zero is refused as well, on each axis separately.
        if (block.size.x <= 0 || block.size.y <= 0 || block.size.z <= 0) b.fail("size", "must be positive");
        block.rotation = b.vec3("rotation", glm::vec3(0.0f));
        block.wall = b.flag("wall", false);
        t.blocks.push_back(block);
    }
    const json& zones = top.array("wallTapZones");
    for (std::size_t i = 0; i < zones.size(); ++i) {
        Fields z(zones[i], index(top.at("wallTapZones"), i));
        TrackZone zone;
        zone.position = z.vec3("position");
        zone.size = z.vec3("size");
        if (zone.size.x <= 0 || zone.size.y <= 0 || zone.size.z <= 0) z.fail("size", "must be positive");
        zone.rotation = z.vec3("rotation", glm::vec3(0.0f));
        t.zones.push_back(zone);
    }
    const json& masts = top.array("lights");
    for (std::size_t i = 0; i < masts.size(); ++i) {
        Fields m(masts[i], index(top.at("lights"), i));
        TrackMast mast;
        mast.position = m.vec3("position");
        mast.height = m.number("height", 12.0f, 2.0f, 60.0f);
        t.masts.push_back(mast);
    }
    const json& signs = top.array("signs");
    for (std::size_t i = 0; i < signs.size(); ++i) {
        Fields g(signs[i], index(top.at("signs"), i));
        TrackSign sign;
        sign.position = g.vec3("position");
        sign.rotation = g.vec3("rotation", glm::vec3(0.0f));
        // text() would quietly return its fallback for a missing key, so presence is tested first.
        if (!g.has("text")) g.fail("text", "must be a string");
        sign.english = g.text("text", "");
        sign.chinese = g.text("chinese", sign.english);
        sign.size = g.number("size", 2.5f, 0.1f, 50.0f);
        // Without a board the sign keeps the default size from TrackSign.
        if (g.has("board")) {
            const json& v = g.raw("board");
            if (!v.is_array() || v.size() != 2 || !Fields::finite(v[0]) || !Fields::finite(v[1]) ||
                v[0].get<float>() <= 0 || v[1].get<float>() <= 0) {
                g.fail("board", "must be two positive numbers");
            }
            sign.board = {v[0].get<float>(), v[1].get<float>()};
        }
        t.signs.push_back(sign);
    }
}

}  // namespace

// The kit names a track file may use. readProp refuses any other, so a new kit has to be added
// here before a file can name it. The list is built once and returned by reference.
const std::vector<std::string>& trackPropKits() {
    static const std::vector<std::string> kits = {
        "containers", "crane",     "warehouse", "building", "lamp",  "tree",  "pine",     "palm",
        "rock",       "grandstand", "cone",     "tyreStack", "bollard", "bench", "tramLine", "pitBuilding",
        "dune",       "cactus",    "bush",      "gantry",
    };
    return kits;
}

// Reads the whole file in one pass. The json is held in a local for the length of the call,
// because each Fields object refers into it.
TrackData readTrackFile(const std::filesystem::path& path) {
    const json j = readJsonFile(path);
    TrackData t;
    t.file = path.string();
    // The colon at the end is needed: at() looks for it to put a space and not a dot before
    // top-level keys.
    Fields top(j, t.file + ":");
    auto at = [&](const std::string& key) { return top.at(key); };
    // has() comes first because operator[] on a const json must not be given a missing key. The
    // same holds for each j[...] further down.
    if (!top.has("scene") || !j["scene"].is_string() || j["scene"].get<std::string>().empty()) {
        throw std::runtime_error(at("scene") + " must be the track's scene name");
    }
    t.scene = j["scene"].get<std::string>();

    if (top.has("surfaces")) {
        if (!j["surfaces"].is_object()) throw std::runtime_error(at("surfaces") + " must be an object");
        for (auto& [name, s] : j["surfaces"].items()) {
            // The surface's name becomes part of the path, giving errors such as
            // "surfaces.Grass.friction must be 0 to 2".
            Fields sf(s, at("surfaces." + name));
            t.surfaces[name] = sf.number("friction", 0.6f, 0.0f, 2.0f);
        }
    }
    if (top.has("bounds")) {
        const json& b = j["bounds"];
        if (!b.is_array() || b.size() != 4 || !std::all_of(b.begin(), b.end(), Fields::finite)) {
            throw std::runtime_error(at("bounds") + " must be [minX, minZ, maxX, maxZ]");
        }
        // The second component of these vectors is z, not height: [-200, -150, 200, 150] gives a
        // minimum of (-200, -150) and a maximum of (200, 150).
        t.boundsMin = {b[0].get<float>(), b[1].get<float>()};
        t.boundsMax = {b[2].get<float>(), b[3].get<float>()};
        if (t.boundsMax.x <= t.boundsMin.x || t.boundsMax.y <= t.boundsMin.y) {
            throw std::runtime_error(at("bounds") + " must have max beyond min");
        }
    } else {
        t.boundsMin = t.boundsMax = glm::vec2(0.0f);  // no edge walls
    }
    if (top.has("sky")) t.sky = readSky(Fields(j["sky"], at("sky")));
    if (top.has("terrain")) t.terrain = readTerrain(t, Fields(j["terrain"], at("terrain")));

    std::set<std::string> roadNames;
    const json& roads = top.array("roads");
    for (std::size_t i = 0; i < roads.size(); ++i) {
        Fields f(roads[i], at(index("roads", i)));
        t.roads.push_back(readRoad(t, f, i));
        // The road has already been added when a repeat is found, which does no harm because the
        // throw discards t.
        if (!roadNames.insert(t.roads.back().name).second) f.fail("name", "repeats '" + t.roads.back().name + "'");
    }
    const json& barriers = top.array("barriers");
    for (std::size_t i = 0; i < barriers.size(); ++i) {
        t.barriers.push_back(readBarrier(t, Fields(barriers[i], at(index("barriers", i)))));
    }
    const json& water = top.array("water");
    for (std::size_t i = 0; i < water.size(); ++i) {
        Fields f(water[i], at(index("water", i)));
        TrackWater w;
        w.min = f.vec2("min");
        w.max = f.vec2("max");
        if (w.max.x <= w.min.x || w.max.y <= w.min.y) f.fail("max", "must be beyond min on both axes");
        w.level = f.number("level", -1.0f, -500.0f, 2000.0f);
        t.water.push_back(w);
    }
    const json& props = top.array("props");
    for (std::size_t i = 0; i < props.size(); ++i) {
        t.props.push_back(readProp(t, Fields(props[i], at(index("props", i)))));
    }
    readBlocks(t, top);
    const json& cameras = top.array("cameras");
    for (std::size_t i = 0; i < cameras.size(); ++i) t.cameras.push_back(readCamera(cameras[i], at(index("cameras", i))));

    if (!top.has("spawn")) throw std::runtime_error(at("spawn") + " is missing");
    Fields spawn(j["spawn"], at("spawn"));
    t.spawnPosition = spawn.vec3("position");
    t.spawnRotation = spawn.vec3("rotation", glm::vec3(0.0f));
    // Equal corners mean that no bounds were given. Testing x is enough, since written bounds must
    // have max beyond min on both axes.
    const bool bounded = t.boundsMax.x > t.boundsMin.x;
    // The edges themselves count as outside. The spawn's z is compared with the bounds' y, and its
    // height is not looked at.
    if (bounded && (t.spawnPosition.x <= t.boundsMin.x || t.spawnPosition.x >= t.boundsMax.x ||
                    t.spawnPosition.z <= t.boundsMin.y || t.spawnPosition.z >= t.boundsMax.y)) {
        throw std::runtime_error(at("spawn.position") + " lies outside the bounds");
    }
    for (const glm::vec3& p : {t.spawnPosition}) {
        if (std::fabs(p.x) > kFar || std::fabs(p.z) > kFar) throw std::runtime_error(at("spawn.position") + " is too far out");
    }
    return t;
}

}  // namespace cs

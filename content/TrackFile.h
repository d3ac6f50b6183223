#pragma once
// What a track file (data/tracks/<scene>.json) describes, read and checked.
// A bad file is refused with a std::runtime_error that names the file and
// the field ("data/tracks/City.json: roads[2].points[4] must be ...").
//
// The README's "Track files" section lists every field.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cs {

// A box of ground, slope or wall with a named surface; small ones are cones.
struct TrackBlock {
    std::string name, surface;
    glm::vec3 position{0.0f}, size{1.0f}, rotation{0.0f};
    bool wall = false;
};

struct TrackZone {
    glm::vec3 position{0.0f}, size{1.0f}, rotation{0.0f};
};

// A floodlight mast beside the course, its head facing the course's middle.
struct TrackMast {
    glm::vec3 position{0.0f};
    float height = 12.0f;
};

// A banner on two posts with its text in both languages.
struct TrackSign {
    glm::vec3 position{0.0f}, rotation{0.0f};
    glm::vec2 board{20.0f, 4.0f};
    float size = 2.5f;
    std::string english, chinese;
};

// Sky, sun and lamps: day, dusk or night.
enum class TimeOfDay { Day, Dusk, Night };

struct TrackSky {
    TimeOfDay time = TimeOfDay::Day;
    float sunYaw = 30.0f;  // degrees, where the sun light travels toward (about y)
    float fog = -1.0f;     // per metre; negative: the time of day's own
};

// Terrain: a height field over [min, max], flat at `height` with hills
// raised on it, pressed to the roads near them.
struct TrackHill {
    glm::vec2 at{0.0f};
    float radius = 50.0f, height = 10.0f;
};

struct TrackTerrain {
    bool present = false;
    std::string surface;
    glm::vec2 min{-100.0f}, max{100.0f};
    float cell = 8.0f;       // m between samples
    float height = 0.0f;     // of the flat ground
    float noise = 0.0f;      // m of gentle unevenness off the roads
    float roadBlend = 14.0f; // m beside a road over which the ground meets it
    std::vector<TrackHill> hills;
};

// A road: a ribbon along a smooth curve through its points (x, elevation, z).
struct TrackRoad {
    std::string name, surface;
    std::vector<glm::vec3> points;
    float width = 12.0f;
    bool closed = false;
    float camber = 0.0f;        // degrees of banking in the tightest corners (outside edge up)
    float kerbWidth = 0.0f;     // 0: no kerbs
    bool kerbsInCorners = true; // kerbs only where the road turns
    std::string kerbSurface = "Kerb";
    std::string lines = "none"; // none, centre, edges, both
    float shoulderWidth = 0.0f;
    std::string shoulderSurface;
};

// Walls and rails along a line or along a road's edges.
enum class BarrierKind { Concrete, Wall, GuardRail, Tyres, Railing, Fence, Invisible };

struct TrackBarrier {
    BarrierKind kind = BarrierKind::Concrete;
    std::vector<glm::vec3> points;  // or, with road set, the road's edge
    std::string road;
    std::string side = "both";      // left, right, both (along the road's direction)
    float offset = 1.0f;            // m outside the road's edge (kerbs and shoulder included)
    bool closed = false;
    float height = 0.0f;            // 0: the kind's own
    bool tap = false;               // wall-tap zones along it
    float from = 0.0f, to = 1.0f;   // part of the road it runs along (0..1 of its length)
};

struct TrackWater {
    glm::vec2 min{0.0f}, max{0.0f};
    float level = -1.0f;
};

// A reusable prop kit placed once, along a road, or scattered over an area.
struct TrackProp {
    std::string kit;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    glm::vec3 size{0.0f};    // kit-specific; 0 picks the kit's own
    int rows = 1, columns = 1, stack = 1;
    float spacing = 0.0f;
    int seed = 1;
    std::string style;       // kit-specific variant (colours, window light)
    // along a road
    std::string road;
    std::string side = "left";
    float offset = 4.0f, every = 30.0f, from = 0.0f, to = 1.0f;
    // scattered
    bool scatter = false;
    glm::vec2 areaMin{0.0f}, areaMax{0.0f};
    int count = 0;
    float clearance = 6.0f;  // m kept free beside roads
};

// A trackside camera's place: it films the car while the car is within
// `range` of `target` and it can see the car. It turns to follow the car
// (`follow` "car") or holds a still shot toward `target` (`follow` "none").
struct TrackCamera {
    glm::vec3 position{0.0f};
    glm::vec3 target{0.0f};  // the point of road it covers; the position when not given
    float range = 60.0f;
    bool follow = true;
    float fieldOfView = 40.0f;  // deg, of a still shot
};

struct TrackData {
    std::string file;
    std::string scene;
    glm::vec2 boundsMin{-200.0f}, boundsMax{200.0f};
    std::map<std::string, float> surfaces;  // name → body-contact friction
    TrackSky sky;
    TrackTerrain terrain;
    std::vector<TrackRoad> roads;
    std::vector<TrackBarrier> barriers;
    std::vector<TrackWater> water;
    std::vector<TrackProp> props;
    std::vector<TrackBlock> blocks;
    std::vector<TrackZone> zones;
    std::vector<TrackMast> masts;
    std::vector<TrackSign> signs;
    std::vector<TrackCamera> cameras;
    glm::vec3 spawnPosition{0.0f}, spawnRotation{0.0f};
};

// The prop kits a file may name.
const std::vector<std::string>& trackPropKits();

// Reads and checks a track file.
TrackData readTrackFile(const std::filesystem::path& file);

}  // namespace cs

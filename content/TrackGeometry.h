#pragma once
// Geometry shared by the track scene's parts: roads sampled along their
// curves, the terrain's heights, and StaticBatch, which merges the static
// geometry of a whole track into a few meshes (one per material and per
// square of ground, so the renderer can still cull what is off screen).
// The software renderer is bound by triangles and draw calls: props are
// never drawn one mesh each.

#include "content/TrackFile.h"
#include "engine/core/Component.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

#include <glm/mat4x4.hpp>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace cs {

class MeshRenderer;
class SceneObject;

// One point along a road's centre line.
struct RoadSample {
    glm::vec3 centre{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};  // level, unit
    glm::vec3 right{1.0f, 0.0f, 0.0f};    // level, unit
    float distance = 0.0f;                // m from the road's start
    float turn = 0.0f;                    // 1/m; positive turns right
    float bank = 0.0f;                    // radians; positive raises the left edge
};

// Samples about every `step` metres along a smooth curve through the road's
// points (closed roads come back to the first sample, which is repeated).
std::vector<RoadSample> sampleRoad(const TrackRoad& road, float step = 3.0f);

// A sample part of the way (t, 0..1) from a to b.
RoadSample between(const RoadSample& a, const RoadSample& b, float t);

// A point `across` metres right of the centre line, on the banked surface.
glm::vec3 roadPoint(const RoadSample& s, float across);

// The road's half width with kerbs and shoulder.
float roadOuterHalfWidth(const TrackRoad& road);

// The nearest road centre line to a point on the ground, found through a
// grid of the roads' segments.
struct NearestRoad {
    float distance = 1e9f;   // m along the ground; large when no road is near
    float halfWidth = 0.0f;  // the road's, with kerbs and shoulder
    float height = 0.0f;     // of the centre line there
    float width = 0.0f;      // the road's carriageway (no kerbs or shoulder)
    int road = -1;           // which road
    float along = 0.0f;      // m from that road's start, of the nearest point
    // The road's surface beside the point: the centre line's height moved by
    // the banking out to the point's side (no further than the outer edge).
    float surface = 0.0f;
};

class RoadIndex {
public:
    RoadIndex(const std::vector<std::vector<RoadSample>>& roads, const std::vector<TrackRoad>& roadData);
    // Searches out to `within` metres; `except` leaves one road out (where
    // roads cross, what lies beside a road is asked of the others). With
    // `along` (m from that road's start) only the road's own stretch near
    // that point is left out, so a road that loops back across itself meets
    // its other stretch as it would another road.
    NearestRoad nearest(glm::vec2 p, float within, int except = -1, float along = -1.0f) const;
    // How far apart along a road two of its points must be to count as two
    // stretches of it (well beyond any corner's own width).
    float stretchApart(int road) const { return roads_[static_cast<std::size_t>(road)].apart; }

private:
    struct Segment {
        glm::vec2 a, b;
        float ya, yb, halfWidth, width;
        float banka, bankb;  // radians, positive raises the left edge
        int road;
        float da, db;  // m from the road's start
    };
    struct Road {
        float length = 0.0f;
        bool closed = false;
        float apart = 0.0f;
    };
    std::vector<Segment> segments_;
    std::vector<Road> roads_;
    std::map<std::pair<int, int>, std::vector<int>> cells_;
    float cell_ = 24.0f;
};

// Heights of the terrain, its hills and its meeting with the roads.
class TerrainShape {
public:
    TerrainShape(const TrackTerrain& terrain, const RoadIndex& roads);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    float sample(int x, int z) const { return heights_[static_cast<std::size_t>(z * columns_ + x)]; }
    const std::vector<float>& heights() const { return heights_; }
    glm::vec2 origin() const { return origin_; }
    float cell() const { return cell_; }
    // Height at a world x, z (clamped to the field) on the triangles the
    // ground is drawn and collides in: each cell split from its (x+1, z)
    // corner to its (x, z+1) corner.
    float heightAt(float x, float z) const;
    // Presses the ground in a rectangle (and a margin round it) below top,
    // so a paved pad or a plaza is not buried.
    void pressBelow(glm::vec2 min, glm::vec2 max, float top, float margin);
    // Lowers the triangle under p, where it stands less than `clearance`
    // below p, until it does; true when it lowered anything.
    bool keepUnder(glm::vec3 p, float clearance);

private:
    int columns_ = 2, rows_ = 2;
    glm::vec2 origin_{0.0f};
    float cell_ = 1.0f;
    std::vector<float> heights_;
};

// Everything about a track's ground that both its scene and its card
// picture need: the roads sampled, their index, the terrain, and where each
// prop stands.
struct PropPlacement {
    const TrackProp* prop = nullptr;
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    uint32_t seed = 1;  // for the kit's own variety
};

class TrackLayout {
public:
    explicit TrackLayout(const TrackData& track);
    const TrackData& track() const { return t_; }
    const std::vector<std::vector<RoadSample>>& samples() const { return samples_; }
    const RoadIndex& roads() const { return *index_; }
    const TerrainShape* terrain() const { return terrain_.get(); }
    // The ground under x, z: the nearest road's surface where one runs, else
    // the terrain, else 0.
    float groundAt(float x, float z) const;
    bool inWater(glm::vec2 p) const;
    // Whether p lies on a road other than `road`, within `margin` metres of
    // its outer edge (kerbs and shoulder; carriageway only when asked):
    // where roads cross, walls, kerbs, lines and props of one stop there.
    // Another road more than 1.5 m above or below p passes over or under it.
    // With `along` (p's distance from the road's start) the road's own other
    // stretches count too, where it loops back across itself.
    bool onOtherRoad(glm::vec3 p, std::size_t road, float margin, bool carriageway = false,
                     float along = -1.0f) const;
    // The same road's other stretch, within `margin` of its carriageway, at
    // p's height, that comes earlier along the road than `along`: where a
    // road crosses itself the later stretch is drawn over the earlier one.
    bool overEarlierStretch(glm::vec3 p, std::size_t road, float along, float margin) const;
    // Whether the road loops back across itself somewhere (at one height).
    bool crossesItself(std::size_t road) const;
    const std::vector<PropPlacement>& props() const { return props_; }

private:
    void placeProps();
    void keepGroundUnderRoads();
    const TrackData& t_;
    std::vector<std::vector<RoadSample>> samples_;
    std::unique_ptr<RoadIndex> index_;
    std::unique_ptr<TerrainShape> terrain_;
    std::vector<PropPlacement> props_;
};

class StaticBatch {
public:
    // Meshes are cut into squares of chunkSize metres, so the renderer culls
    // finely. What casts no shadow and is seen from close by to far off
    // (road surfaces, kerbs, lines, pavements: many small pieces) goes into
    // squares of wideChunk, so a street is a few draw calls; casters stay
    // small, or the shadow pass would draw whole squares for a corner of one.
    explicit StaticBatch(float chunkSize = 64.0f, float wideChunk = 128.0f) : chunk_(chunkSize), wide_(wideChunk) {}

    // How far away what is added next is still drawn (m; 0: always), and
    // from how far it is drawn at all (0: from close by). Small things
    // (lamps, posts, windows) are not drawn far off, where they would be a
    // few pixels of many triangles; a simpler stand-in of a prop can take
    // over at the distance where its detailed look stops. Distances are
    // measured from the square of ground a mesh belongs to, so two looks
    // of one square switch in the same frame.
    void setRange(float metres, float from = 0.0f) {
        range_ = metres;
        from_ = from;
    }
    float range() const { return range_; }
    float from() const { return from_; }

    // While set, what is added goes to the square holding this point, not
    // to the square under each piece: one prop stays in one square, so
    // all of it switches look at once.
    void setAnchor(std::optional<glm::vec3> at) { anchor_ = at; }

    // The mesh filled for a material in the square of ground holding `at`.
    Mesh& mesh(const std::shared_ptr<Material>& material, glm::vec3 at, bool castShadows = true);

    // A shape moved by `placement`, tinted by colour (the material's colour
    // times this).
    void add(const std::shared_ptr<Material>& material, const Mesh& shape, const glm::mat4& placement,
             glm::u8vec4 color = {255, 255, 255, 255}, bool castShadows = true);
    // A box turned by yaw degrees about y, centred at centre.
    void box(const std::shared_ptr<Material>& material, glm::vec3 centre, glm::vec3 size, float yaw,
             glm::u8vec4 color = {255, 255, 255, 255}, bool castShadows = true);
    // A quad a-b-c-d (counter-clockwise seen from its front), uv 0..1 or given.
    void quad(const std::shared_ptr<Material>& material, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
              glm::u8vec4 color = {255, 255, 255, 255}, glm::vec2 uvA = {0, 0}, glm::vec2 uvC = {1, 1},
              bool castShadows = false);

    // A face drawn into the sun's shadow map only (never seen), a-b-c-d
    // counter-clockwise seen from its front as quad() has it. Detailed looks
    // that cast no shadow of their own let a few such faces cast it for
    // them (a yard of containers: one outline per row of stacks). The map
    // keeps the faces turned away from the sun, so a closed outline needs
    // no top or bottom while the sun is above the horizon.
    void shadowQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d);

    // One object with a mesh renderer per material and square under parent.
    void build(SceneObject& parent);
    int64_t triangleCount() const;
    // The side of the squares a look drawn out to `range` from `from` goes
    // into. A far look (from > 0) and the near look it follows share the
    // small squares, so both switch at the same distance.
    float squareSize(float range, float from, bool castShadows) const {
        return !castShadows && from <= 0.0f && (range <= 0.0f || range >= kWideRange) ? wide_ : chunk_;
    }
    static constexpr float kWideRange = 300.0f;  // m: looks seen at least this far use the wide squares
    // Small things cast shadows only near the camera: what is drawn to 80 m
    // (posts, bollards, cones, tyre stacks) within 45 m, what is drawn to
    // 130 m (lamps, plants, rocks) within 60 m; the rest at any distance (0).
    static float shadowCastDistance(float range) {
        return range <= 0.0f || range > 130.0f ? 0.0f : range <= 80.0f ? 45.0f : 60.0f;
    }

private:
    float chunk_, wide_;
    float range_ = 0.0f, from_ = 0.0f;
    std::optional<glm::vec3> anchor_;
    // (material, x square, z square, casts, range, from) → mesh
    std::map<std::tuple<Material*, int, int, bool, float, float>,
             std::pair<std::shared_ptr<Material>, std::shared_ptr<Mesh>>>
        meshes_;
    // (x square, z square) → faces for the shadow map only
    std::map<std::pair<int, int>, std::shared_ptr<Mesh>> shadowMeshes_;
};

// Shows its object's mesh renderer only while the main camera is, along
// the ground, between `from` and `range` metres from a circle round a
// square of ground (its centre and radius). Lower quality levels draw
// nearer: both distances shrink by drawDistanceScale. DrawDistances does
// the work for all of them at the start of each frame.
class DrawDistance : public Component {
public:
    float range = 200.0f;  // 0: no far limit
    float from = 0.0f;
    glm::vec2 centre{0.0f};
    float radius = 0.0f;
    void onEnable() override;
    void onDisable() override;

private:
    friend class DrawDistances;
    Ref<MeshRenderer> renderer_;
    std::size_t slot_ = 0;
};

// Every enabled DrawDistance, shown or hidden in one pass at the start of
// a frame, with the camera and the quality level read once (a track has
// hundreds; each asking for the camera every frame was half of a headless
// City frame). Nothing is looked at again until the camera has gone
// kDrawDistanceSlack along the ground or the quality level or the list
// changed.
constexpr float kDrawDistanceSlack = 0.5f;  // m
class DrawDistances : public EngineSystem {
public:
    using EngineSystem::EngineSystem;
    void beginFrame() override;

private:
    friend class DrawDistance;
    std::vector<DrawDistance*> list_;
    bool changed_ = true;
    glm::vec2 eye_{0.0f};
    float scale_ = 0.0f;
};

// How far things are drawn at a quality level (0 high, 1 medium, 2 low), as
// a share of their distance at high.
float drawDistanceScale(int qualityLevel);

// Unit shapes, made once.
const Mesh& unitBox();
const Mesh& unitCylinder(int segments);  // radius 0.5, height 1, centred
const Mesh& unitCone(int segments);      // radius 0.5, height 1, base at 0
// The same without the faces nobody sees: the underside of what stands on
// the ground (a box, a post) and, for boxes stacked on one another, the top.
const Mesh& unitBoxNoBottom();
const Mesh& unitBoxSides();
const Mesh& unitCylinderNoBottom(int segments);
// The unit box without the faces named (bits): a barrier's run hides its
// ends inside the runs either side of it.
enum BoxFaces : unsigned { kBoxBottom = 1, kBoxTop = 2, kBoxBack = 4 /* -z */, kBoxFront = 8 /* +z */ };
const Mesh& unitBoxWithout(unsigned faces);

glm::mat4 placement(glm::vec3 at, float yawDegrees, glm::vec3 scale);

}  // namespace cs

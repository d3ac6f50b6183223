#pragma once
// The reusable pieces tracks are dressed with: prop kits (containers, cranes,
// warehouses, city blocks with lit windows, lamps, trees, rocks, grandstands,
// cones, tyre stacks, ...) and barriers (concrete blocks, walls, guard rails,
// tyre walls, railings, fences). Their looks go into a StaticBatch; what a
// car can hit gets a static box collider under `solids`.

#include "content/TrackFile.h"
#include "content/TrackGeometry.h"
#include "engine/render/Occlusion.h"

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace cs {

struct PhysicsMaterial;

// The few shared materials every kit draws with; colours come from the
// vertices, so one material serves many props in one draw call.
struct KitLooks {
    std::shared_ptr<Material> matte, gloss, metal, glow, glass, pool, water;
};
KitLooks makeKitLooks(TimeOfDay time);

struct KitContext {
    StaticBatch& batch;
    SceneObject& solids;
    const KitLooks& looks;
    TimeOfDay time = TimeOfDay::Day;
    std::shared_ptr<PhysicsMaterial> wallSurface;  // what barriers and props feel like to a body
    std::function<float(float, float)> groundAt;   // ground height at world x, z
    // Solid boxes of the kits drawn out to at least kOccluderRange at every
    // quality level (buildings, warehouses, container stacks): the renderer
    // leaves out what lies wholly behind them.
    std::vector<OccluderBox> occluders = {};
};

// How far from the camera the kits' occluders are used (m): within the
// distance their looks are drawn at low quality.
constexpr float kOccluderRange = 200.0f;

// A static box collider (tag "Wall" when wall) turned by a rotation.
SceneObject& solidBox(KitContext& c, glm::vec3 centre, glm::vec3 size, const glm::quat& rotation, bool wall = true);

// Places one kit with its base at `at` (y is the ground), facing yaw degrees.
void placeKit(KitContext& c, const TrackProp& prop, glm::vec3 at, float yaw, std::mt19937& random);

// A barrier along a line of points (y is where it stands: the ground, or
// beside a drop a little under the road; where the ground lies lower, its
// posts and a footing reach down to it). Wall-tap trigger zones go along it
// when tap is set.
void buildBarrier(KitContext& c, BarrierKind kind, const std::vector<glm::vec3>& line, float height, bool tap,
                  SceneObject& zones);

// Where a barrier kind stands when no height is given.
float barrierHeight(BarrierKind kind);

}  // namespace cs

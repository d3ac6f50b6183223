#include "content/TrackKits.h"

#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsMaterial.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kNearRange = 130.0f;    // m: street furniture, plants, posts
constexpr float kTinyRange = 80.0f;     // m: bollards, cones, tyre stacks
constexpr float kFarRange = 700.0f;     // m: buildings, cranes, grandstands
constexpr float kWindowRange = 240.0f;  // m: windows
constexpr float kContainerDetailRange = 160.0f;  // m: each container its own box
constexpr float kWindowDetailRange = 100.0f;     // m: windows in groups, one strip a floor beyond
constexpr float kBarrierDetailRange = 150.0f;    // m: concrete barriers' two-part look
constexpr float kRailRange = 200.0f, kLowerRailRange = 100.0f, kRailingPostRange = 50.0f;  // m

glm::u8vec4 rgb(float r, float g, float b) {
    auto c = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {c(r), c(g), c(b), 255};
}

glm::u8vec4 shade(glm::u8vec4 c, float f) {
    return rgb(c.r / 255.0f * f, c.g / 255.0f * f, c.b / 255.0f * f);
}

float uniform(std::mt19937& r, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(r); }

glm::quat yawRotation(float yaw) { return glm::angleAxis(glm::radians(yaw), kUp); }

// A point of a prop's own frame (x right, z forward) in the world.
glm::vec3 local(glm::vec3 base, float yaw, glm::vec3 offset) { return base + yawRotation(yaw) * offset; }

// A box in a prop's own frame.
void part(KitContext& c, const std::shared_ptr<Material>& m, glm::vec3 base, float yaw, glm::vec3 centre,
          glm::vec3 size, glm::u8vec4 color, bool shadows = true) {
    c.batch.box(m, local(base, yaw, centre), size, yaw, color, shadows);
}

// A shape of a prop's own frame, scaled.
void shape(KitContext& c, const std::shared_ptr<Material>& m, const Mesh& mesh, glm::vec3 base, float yaw,
           glm::vec3 centre, glm::vec3 scale, glm::u8vec4 color, bool shadows = true) {
    c.batch.add(m, mesh, placement(local(base, yaw, centre), yaw, scale), color, shadows);
}

void solid(KitContext& c, glm::vec3 base, float yaw, glm::vec3 centre, glm::vec3 size) {
    solidBox(c, local(base, yaw, centre), size, yawRotation(yaw));
}

// A solid box of a prop's own frame that hides what is behind it.
void occluder(KitContext& c, glm::vec3 base, float yaw, glm::vec3 centre, glm::vec3 size) {
    c.occluders.push_back({local(base, yaw, centre), size * 0.5f, yawRotation(yaw)});
}

// A light's glow on the ground under it at night: a soft disc drawn blended.
void lightPool(KitContext& c, glm::vec3 at, float radius) {
    if (c.time != TimeOfDay::Night && c.time != TimeOfDay::Dusk) return;
    const int segments = 12;
    Mesh& m = c.batch.mesh(c.looks.pool, at, false);
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    const float y = c.groundAt(at.x, at.z) + 0.05f;
    const glm::u8vec4 centre{255, 214, 150, 255}, rim{255, 214, 150, 0};
    m.vertices.push_back({{at.x, y, at.z}, kUp, {0.5f, 0.5f}, centre});
    for (int i = 0; i < segments; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / segments;
        const glm::vec3 p{at.x + std::sin(a) * radius, 0.0f, at.z + std::cos(a) * radius};
        m.vertices.push_back({{p.x, c.groundAt(p.x, p.z) + 0.05f, p.z}, kUp, {0.5f, 0.5f}, rim});
    }
    for (int i = 0; i < segments; ++i) {
        // Wound as the terrain's squares are (centre, rim at i, rim at i + 1, the
        // rim turning from +z toward +x), so the disc faces up; the other way
        // round it faced down and was culled, and no lamp lit the road.
        const uint32_t a = base + 1 + static_cast<uint32_t>(i), b = base + 1 + static_cast<uint32_t>((i + 1) % segments);
        m.indices.insert(m.indices.end(), {base, a, b});
    }
}

// Kits ------------------------------------------------------------------------------------------

const glm::u8vec4 kContainerColours[] = {
    rgb(0.70f, 0.16f, 0.12f), rgb(0.12f, 0.32f, 0.60f), rgb(0.16f, 0.46f, 0.30f), rgb(0.85f, 0.55f, 0.12f),
    rgb(0.55f, 0.56f, 0.58f), rgb(0.75f, 0.30f, 0.10f), rgb(0.20f, 0.22f, 0.26f), rgb(0.90f, 0.88f, 0.84f),
};

// The shadow of one column of stacks standing side by side along x (their
// tops at heights, each width wide, pitch apart, the first centred at x0),
// length long along z: one outline in the shadow map instead of a box per
// container. Stacks of one height side by side make one face; the slits
// between stacks are closed (too narrow to let the sun through at a
// shadow map's texel). Faces are of the prop's own frame.
void stackShadow(KitContext& c, glm::vec3 at, float yaw, float x0, float z, float pitch, float width, float length,
                 const std::vector<float>& heights) {
    auto w = [&](float x, float y, float zz) { return local(at, yaw, {x, y, z + zz}); };
    const float zb = -length * 0.5f, zf = length * 0.5f;
    const std::size_t n = heights.size();
    // A stack's x span reaches halfway into the slits either side.
    auto left = [&](std::size_t i) { return x0 + pitch * static_cast<float>(i) - (i == 0 ? width : pitch) * 0.5f; };
    auto right = [&](std::size_t i) { return x0 + pitch * static_cast<float>(i) + (i + 1 == n ? width : pitch) * 0.5f; };
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 1 < n && heights[i + 1] == heights[start]) continue;
        const float a = left(start), b = right(i), h = heights[start];
        // The ends of the run of containers, facing +z and -z.
        c.batch.shadowQuad(w(a, 0, zf), w(b, 0, zf), w(b, h, zf), w(a, h, zf));
        c.batch.shadowQuad(w(b, 0, zb), w(a, 0, zb), w(a, h, zb), w(b, h, zb));
        // Its side toward the next run, where one stands higher than the
        // other (facing the lower), or the column's outer side.
        const float next = i + 1 < n ? heights[i + 1] : 0.0f;
        const float lo = std::min(h, next), hi = std::max(h, next);
        if (h > next) c.batch.shadowQuad(w(b, lo, zf), w(b, lo, zb), w(b, hi, zb), w(b, hi, zf));
        else c.batch.shadowQuad(w(b, lo, zb), w(b, lo, zf), w(b, hi, zf), w(b, hi, zb));
        if (start == 0) c.batch.shadowQuad(w(a, 0, zb), w(a, 0, zf), w(a, h, zf), w(a, h, zb));
        start = i + 1;
    }
}

// Rows side by side along x, columns end to end along z, stacks of 1..stack.
// Near by every container is its own box (only the faces that show: no
// undersides, no tops under another container); further off each stack is
// one box in the colour of its top container, seen as far as the cranes.
// Neither casts a shadow: each column's outline does (stackShadow).
void containers(KitContext& c, const TrackProp& p, glm::vec3 at, float yaw, std::mt19937& r) {
    const float length = p.size.z > 0.0f ? p.size.z : 12.2f;
    const float width = 2.44f, height = 2.6f, gap = 0.25f;
    const float pitchZ = length + (p.spacing > 0.0f ? p.spacing : 0.6f);
    const float pitchX = width + gap;
    const float x0 = -(static_cast<float>(p.rows) - 1.0f) * pitchX * 0.5f;
    const float z0 = -(static_cast<float>(p.columns) - 1.0f) * pitchZ * 0.5f;
    const float keep = c.batch.range();
    const glm::quat q = yawRotation(yaw);
    std::vector<float> tops;
    for (int col = 0; col < p.columns; ++col) {
        tops.clear();
        for (int row = 0; row < p.rows; ++row) {
            const glm::vec3 centre{x0 + pitchX * static_cast<float>(row), 0.0f, z0 + pitchZ * static_cast<float>(col)};
            const int levels = p.style == "even" ? p.stack : std::uniform_int_distribution<int>(1, p.stack)(r);
            glm::u8vec4 colour{};
            c.batch.setRange(kContainerDetailRange);
            for (int k = 0; k < levels; ++k) {
                colour = kContainerColours[std::uniform_int_distribution<int>(0, 7)(r)];
                const float y = height * (static_cast<float>(k) + 0.5f);
                const glm::vec3 size{width, height - 0.04f, length};
                const Mesh& box = k + 1 < levels ? unitBoxSides() : unitBoxNoBottom();
                c.batch.add(c.looks.matte, box, placement(local(at, yaw, centre + glm::vec3(0, y, 0)), yaw, size), colour,
                            false);
            }
            c.batch.setRange(kFarRange, kContainerDetailRange);
            const float h = height * static_cast<float>(levels);
            c.batch.add(c.looks.matte, unitBoxNoBottom(),
                        placement(at + q * (centre + glm::vec3(0, h * 0.5f, 0)), yaw, {width, h - 0.04f, length}),
                        shade(colour, 0.95f), false);
            solid(c, at, yaw, centre + glm::vec3(0, h * 0.5f, 0), {width, h, length});
            // Inside both looks: the near boxes leave 4 cm between containers.
            occluder(c, at, yaw, centre + glm::vec3(0, h * 0.5f, 0), {width, h - 0.04f, length});
            tops.push_back(h - 0.02f);
        }
        stackShadow(c, at, yaw, x0, z0 + pitchZ * static_cast<float>(col), pitchX, width, length, tops);
    }
    c.batch.setRange(keep);
}

// A quay crane: two portal frames on legs, a deck and a boom reaching out
// along +z.
void crane(KitContext& c, const TrackProp& p, glm::vec3 at, float yaw, std::mt19937&) {
    const glm::u8vec4 colour = p.style == "red" ? rgb(0.72f, 0.14f, 0.10f)
                             : p.style == "blue" ? rgb(0.16f, 0.34f, 0.62f) : rgb(0.92f, 0.70f, 0.10f);
    const float span = p.size.x > 0.0f ? p.size.x : 18.0f;  // between the legs across
    const float h = p.size.y > 0.0f ? p.size.y : 32.0f;
    const float depth = 14.0f;
    for (float sx : {-1.0f, 1.0f}) {
        for (float sz : {-1.0f, 1.0f}) {
            const glm::vec3 leg{sx * span * 0.5f, h * 0.5f, sz * depth * 0.5f};
            part(c, c.looks.matte, at, yaw, leg, {1.2f, h, 1.2f}, colour);
            solid(c, at, yaw, leg, {1.2f, h, 1.2f});
        }
        part(c, c.looks.matte, at, yaw, {sx * span * 0.5f, h * 0.35f, 0}, {0.8f, 0.8f, depth}, colour);
        part(c, c.looks.matte, at, yaw, {sx * span * 0.5f, 1.0f, 0}, {1.6f, 2.0f, depth + 3.0f}, shade(colour, 0.6f));
    }
    for (float sz : {-1.0f, 1.0f}) {
        part(c, c.looks.matte, at, yaw, {0, h, sz * depth * 0.5f}, {span + 1.2f, 1.6f, 1.4f}, colour);
    }
    // The boom and its machinery house.
    part(c, c.looks.matte, at, yaw, {0, h + 2.5f, depth * 0.9f}, {3.0f, 1.8f, depth * 4.0f}, colour);
    part(c, c.looks.matte, at, yaw, {0, h + 4.0f, -depth * 0.3f}, {8.0f, 4.0f, 8.0f}, rgb(0.85f, 0.85f, 0.82f));
    part(c, c.looks.matte, at, yaw, {0, h + 9.0f, 0}, {1.2f, 14.0f, 1.2f}, colour);
    part(c, c.looks.glow, at, yaw, {0, h + 16.2f, 0}, {0.6f, 0.6f, 0.6f}, rgb(1.0f, 0.2f, 0.1f), false);
}

// Windows on one face of a box: `floors` bands, each cut into groups that
// are lit or dark at random (at night); by day dark glass. Further off each
// band is one strip in the mean colour of its groups.
void windows(KitContext& c, glm::vec3 base, float yaw, glm::vec3 faceCentre, glm::vec3 along, float width,
             float bottom, float top, float floorHeight, std::mt19937& r, float litShare) {
    const glm::quat q = yawRotation(yaw);
    const glm::vec3 out = glm::normalize(glm::cross(along, kUp)) * -1.0f;  // outward normal in the frame
    const float keep = c.batch.range(), keepFrom = c.batch.from();
    const int floors = std::max(1, static_cast<int>((top - bottom) / floorHeight));
    const int groups = std::max(1, static_cast<int>(width / 10.0f));
    const float gw = width / static_cast<float>(groups);
    const glm::u8vec4 dark = rgb(0.16f, 0.20f, 0.26f);
    auto w = [&](glm::vec3 v) { return base + q * v; };
    // A pane's corners go p0 (bottom, start of the face), p3 (top), p2, p1,
    // so its front (cross(b - a, c - a)) faces out of the wall; the other
    // way round every pane faced into the building and was culled.
    const glm::vec3 o = faceCentre + out * 0.06f;
    for (int f = 0; f < floors; ++f) {
        const float y0 = bottom + floorHeight * static_cast<float>(f) + floorHeight * 0.28f;
        const float y1 = y0 + floorHeight * 0.48f;
        glm::vec3 sum(0.0f);
        int litGroups = 0;
        c.batch.setRange(kWindowDetailRange);
        for (int g = 0; g < groups; ++g) {
            const float a = -width * 0.5f + gw * static_cast<float>(g) + 0.6f, b = a + gw - 1.2f;
            const bool lit = c.time != TimeOfDay::Day && uniform(r, 0.0f, 1.0f) < litShare;
            glm::vec3 p0 = o + along * a + kUp * y0, p1 = o + along * b + kUp * y0;
            glm::vec3 p2 = o + along * b + kUp * y1, p3 = o + along * a + kUp * y1;
            if (lit) {
                const float warm = uniform(r, 0.0f, 1.0f);
                const glm::u8vec4 colour = warm < 0.7f ? rgb(1.0f, 0.82f, 0.50f) : rgb(0.75f, 0.88f, 1.0f);
                c.batch.quad(c.looks.glow, w(p0), w(p3), w(p2), w(p1), colour);
                sum += glm::vec3(colour);
                ++litGroups;
            } else {
                c.batch.quad(c.looks.glass, w(p0), w(p3), w(p2), w(p1), dark);
                sum += glm::vec3(dark);
            }
        }
        c.batch.setRange(kWindowRange, kWindowDetailRange);
        const float a = -width * 0.5f + 0.6f, b = width * 0.5f - 0.6f;
        const glm::vec3 p0 = o + along * a + kUp * y0, p1 = o + along * b + kUp * y0;
        const glm::vec3 p2 = o + along * b + kUp * y1, p3 = o + along * a + kUp * y1;
        if (litGroups > 0) {
            const glm::u8vec4 mean(glm::clamp(sum / static_cast<float>(groups), 0.0f, 255.0f), 255);
            c.batch.quad(c.looks.glow, w(p0), w(p3), w(p2), w(p1), mean);
        } else {
            c.batch.quad(c.looks.glass, w(p0), w(p3), w(p2), w(p1), dark);
        }
    }
    c.batch.setRange(keep, keepFrom);
}

const glm::u8vec4 kBuildingColours[] = {
    rgb(0.62f, 0.58f, 0.52f), rgb(0.46f, 0.47f, 0.50f), rgb(0.68f, 0.50f, 0.38f),
    rgb(0.35f, 0.38f, 0.42f), rgb(0.76f, 0.72f, 0.64f), rgb(0.52f, 0.36f, 0.30f),
};

// A city block: a tower of size (w, h, d) on a shop-front ground floor, a
// parapet on the roof, windows on every side.
void building(KitContext& c, const TrackProp& p, glm::vec3 at, float yaw, std::mt19937& r) {
    const glm::vec3 s{p.size.x > 0 ? p.size.x : 24.0f, p.size.y > 0 ? p.size.y : 30.0f, p.size.z > 0 ? p.size.z : 24.0f};
    const glm::u8vec4 colour = kBuildingColours[std::uniform_int_distribution<int>(0, 5)(r)];
    part(c, c.looks.matte, at, yaw, {0, s.y * 0.5f, 0}, s, colour);
    part(c, c.looks.matte, at, yaw, {0, s.y + 0.5f, 0}, {s.x + 0.4f, 1.0f, s.z + 0.4f}, shade(colour, 0.75f));
    part(c, c.looks.matte, at, yaw, {0, 2.0f, 0}, {s.x + 0.3f, 4.0f, s.z + 0.3f}, shade(colour, 0.55f));
    part(c, c.looks.matte, at, yaw, {s.x * 0.2f, s.y + 2.0f, -s.z * 0.15f}, {4.0f, 3.0f, 5.0f}, shade(colour, 0.8f));
    const float lit = p.style == "dark" ? 0.15f : 0.55f;
    const glm::vec3 faces[4][2] = {{{0, 0, s.z * 0.5f + 0.15f}, {-1, 0, 0}}, {{0, 0, -s.z * 0.5f - 0.15f}, {1, 0, 0}},
                                   {{s.x * 0.5f + 0.15f, 0, 0}, {0, 0, 1}}, {{-s.x * 0.5f - 0.15f, 0, 0}, {0, 0, -1}}};
    for (int f = 0; f < 4; ++f) {
        const float width = f < 2 ? s.x : s.z;
        windows(c, at, yaw, faces[f][0], faces[f][1], width, 4.5f, s.y - 1.0f, 3.4f, r, lit);
        // The shop fronts are lit at night.
        windows(c, at, yaw, faces[f][0] + faces[f][0] * (0.02f / glm::length(faces[f][0])), faces[f][1], width, 0.2f,
                3.8f, 3.8f, r, 0.8f);
    }
    solid(c, at, yaw, {0, s.y * 0.5f, 0}, s + glm::vec3(0.3f, 0, 0.3f));
    occluder(c, at, yaw, {0, s.y * 0.5f, 0}, s);
}

// A warehouse or pit building: walls, a low roof, roller doors on the front
// (+z) and a band of lit windows.
void warehouse(KitContext& c, const TrackProp& p, glm::vec3 at, float yaw, std::mt19937& r) {
    const glm::vec3 s{p.size.x > 0 ? p.size.x : 40.0f, p.size.y > 0 ? p.size.y : 10.0f, p.size.z > 0 ? p.size.z : 24.0f};
    const glm::u8vec4 colour = p.style == "pit"   ? rgb(0.86f, 0.86f, 0.88f)
                             : p.style == "brick" ? rgb(0.55f, 0.30f, 0.24f)
                             : p.style == "blue"  ? rgb(0.36f, 0.48f, 0.62f)
                                                  : rgb(0.62f, 0.64f, 0.60f);
    part(c, c.looks.matte, at, yaw, {0, s.y * 0.5f, 0}, s, colour);
    part(c, c.looks.matte, at, yaw, {0, s.y + 0.3f, 0}, {s.x + 1.0f, 0.6f, s.z + 1.0f}, shade(colour, 0.6f));
    const int doors = std::max(1, static_cast<int>(s.x / 10.0f));
    const float pitch = s.x / static_cast<float>(doors);
    for (int d = 0; d < doors; ++d) {
        const float x = -s.x * 0.5f + pitch * (static_cast<float>(d) + 0.5f);
        part(c, c.looks.matte, at, yaw, {x, 2.4f, s.z * 0.5f + 0.05f}, {pitch * 0.6f, 4.8f, 0.12f},
             p.style == "pit" ? rgb(0.12f, 0.12f, 0.14f) : rgb(0.40f, 0.42f, 0.44f), false);
    }
    windows(c, at, yaw, {0, 0, s.z * 0.5f + 0.12f}, {-1, 0, 0}, s.x, s.y - 3.0f, s.y - 0.8f, 2.2f, r, 0.7f);
    windows(c, at, yaw, {0, 0, -s.z * 0.5f - 0.12f}, {1, 0, 0}, s.x, s.y - 3.0f, s.y - 0.8f, 2.2f, r, 0.5f);
    solid(c, at, yaw, {0, s.y * 0.5f, 0}, s);
    occluder(c, at, yaw, {0, s.y * 0.5f, 0}, s);
}

// A street lamp: a pole with an arm reaching toward +x (over the road).
void lamp(KitContext& c, const TrackProp& p, glm::vec3 at, float yaw, std::mt19937&) {
    const float h = p.size.y > 0.0f ? p.size.y : 8.0f;
    const glm::u8vec4 steel = rgb(0.30f, 0.32f, 0.34f);
    shape(c, c.looks.metal, unitCylinderNoBottom(6), at, yaw, {0, h * 0.5f, 0}, {0.22f, h, 0.22f}, steel);
    part(c, c.looks.metal, at, yaw, {0.9f, h - 0.1f, 0}, {1.9f, 0.12f, 0.14f}, steel);
    const bool on = c.time != TimeOfDay::Day;
    part(c, on ? c.looks.glow : c.looks.matte, at, yaw, {1.7f, h - 0.28f, 0}, {0.9f, 0.2f, 0.4f},
         on ? rgb(1.0f, 0.86f, 0.60f) : rgb(0.75f, 0.75f, 0.72f), false);
    solid(c, at, yaw, {0, h * 0.5f, 0}, {0.3f, h, 0.3f});
    // At night the lamps are all that lights the road: wider pools, so a
    // street lit every 30 m reads from above.
    lightPool(c, local(at, yaw, {1.7f, 0, 0}), c.time == TimeOfDay::Night ? 9.0f : 6.5f);
}

void tree(KitContext& c, const TrackProp& p, glm::vec3 at, float, std::mt19937& r) {
    const float scale = (p.size.y > 0.0f ? p.size.y / 9.0f : 1.0f) * uniform(r, 0.75f, 1.25f);
    const glm::u8vec4 leaf = rgb(uniform(r, 0.16f, 0.26f), uniform(r, 0.36f, 0.48f), uniform(r, 0.12f, 0.18f));
    const float turn = uniform(r, 0.0f, 360.0f);
    shape(c, c.looks.matte, unitCylinderNoBottom(4), at, turn, {0, 1.6f * scale, 0}, glm::vec3(0.4f, 3.2f, 0.4f) * scale,
          rgb(0.36f, 0.26f, 0.18f));
    if (p.kit == "pine") {
        for (int k = 0; k < 3; ++k) {
            const float y = (2.0f + 2.4f * static_cast<float>(k)) * scale, w = (4.6f - 1.2f * static_cast<float>(k)) * scale;
            shape(c, c.looks.matte, unitCone(6), at, turn + 20.0f * k, {0, y, 0}, {w, 4.0f * scale, w},
                  shade(leaf, 0.8f + 0.1f * k));
        }
    } else {
        // A broad crown: two squat cones, point to point with a wide middle.
        shape(c, c.looks.matte, unitCone(6), at, turn, {0, 3.0f * scale, 0}, glm::vec3(6.0f, 3.0f, 6.0f) * scale, leaf);
        shape(c, c.looks.matte, unitCone(6), at, turn + 22.0f, {0, 5.2f * scale, 0}, glm::vec3(5.4f, 4.2f, 5.4f) * scale,
              shade(leaf, 1.15f));
    }
    solid(c, at, 0.0f, {0, 1.5f, 0}, {0.6f * scale, 3.0f, 0.6f * scale});
}

void palm(KitContext& c, const TrackProp& p, glm::vec3 at, float, std::mt19937& r) {
    const float h = (p.size.y > 0.0f ? p.size.y : 9.0f) * uniform(r, 0.85f, 1.15f);
    shape(c, c.looks.matte, unitCylinderNoBottom(5), at, 0.0f, {0, h * 0.5f, 0}, {0.45f, h, 0.45f}, rgb(0.50f, 0.40f, 0.28f));
    const float turn = uniform(r, 0.0f, 360.0f);
    for (int k = 0; k < 6; ++k) {
        const float a = turn + 60.0f * static_cast<float>(k);
        part(c, c.looks.matte, at, a, {0, h - 0.3f, 2.0f}, {1.1f, 0.12f, 4.2f}, rgb(0.22f, 0.44f, 0.18f));
    }
    solid(c, at, 0.0f, {0, h * 0.5f, 0}, {0.5f, h, 0.5f});
}

void bush(KitContext& c, const TrackProp& p, glm::vec3 at, float, std::mt19937& r) {
    const float s = (p.size.y > 0.0f ? p.size.y : 1.4f) * uniform(r, 0.7f, 1.3f);
    const glm::u8vec4 colour = p.kit == "cactus" ? rgb(0.30f, 0.48f, 0.26f) : rgb(0.42f, 0.44f, 0.22f);
    if (p.kit == "cactus") {
        shape(c, c.looks.matte, unitCylinderNoBottom(6), at, 0, {0, s * 1.2f, 0}, {0.5f, s * 2.4f, 0.5f}, colour);
        part(c, c.looks.matte, at, uniform(r, 0, 180), {0.5f, s * 1.3f, 0}, {0.8f, 0.3f, 0.3f}, colour);
        shape(c, c.looks.matte, unitCylinder(6), at, 0, {0.85f, s * 1.7f, 0}, {0.3f, s * 1.0f, 0.3f}, colour);
        solid(c, at, 0, {0, s * 1.2f, 0}, {0.5f, s * 2.4f, 0.5f});
    } else {
        shape(c, c.looks.matte, unitCone(6), at, uniform(r, 0, 360), {0, 0, 0}, {s * 2.0f, s, s * 2.0f}, colour);
    }
}

// A boulder: a box turned and squashed at random, with a smaller one leaning on it.
void rock(KitContext& c, const TrackProp& p, glm::vec3 at, float, std::mt19937& r) {
    const float s = (p.size.y > 0.0f ? p.size.y : 2.0f) * uniform(r, 0.6f, 1.4f);
    const glm::u8vec4 colour = p.style == "red" ? rgb(0.62f, 0.40f, 0.28f) : rgb(0.50f, 0.48f, 0.45f);
    for (int k = 0; k < 2; ++k) {
        const float size = k == 0 ? s : s * 0.6f;
        glm::mat4 m = glm::translate(glm::mat4(1.0f), at + glm::vec3(k * s * 0.6f, size * 0.35f, k * s * 0.3f));
        m = glm::rotate(m, glm::radians(uniform(r, 0, 360)), kUp);
        m = glm::rotate(m, glm::radians(uniform(r, -25, 25)), glm::vec3(1, 0, 0));
        m = glm::rotate(m, glm::radians(uniform(r, -25, 25)), glm::vec3(0, 0, 1));
        m = glm::scale(m, glm::vec3(size * uniform(r, 1.0f, 1.6f), size, size * uniform(r, 0.9f, 1.4f)));
        c.batch.add(c.looks.matte, unitBox(), m, shade(colour, uniform(r, 0.85f, 1.1f)));
    }
    solid(c, at, 0, {0, s * 0.4f, 0}, {s * 1.2f, s * 0.8f, s * 1.2f});
}

// Tiers of seats rising away from the course (toward -z), a roof on posts.
void grandstand(KitContext& c, const TrackProp& p, glm::vec3 at, float yaw, std::mt19937& r) {
    const float length = p.size.x > 0.0f ? p.size.x : 60.0f;
    const float depth = p.size.z > 0.0f ? p.size.z : 12.0f;
    const int tiers = 6;
    const glm::u8vec4 seats[] = {rgb(0.80f, 0.14f, 0.12f), rgb(0.12f, 0.30f, 0.66f), rgb(0.90f, 0.90f, 0.88f)};
    const glm::u8vec4 seat = seats[std::uniform_int_distribution<int>(0, 2)(r)];
    for (int t = 0; t < tiers; ++t) {
        const float z = -depth * (static_cast<float>(t) + 0.5f) / tiers, h = 1.0f + 0.9f * static_cast<float>(t);
        part(c, c.looks.matte, at, yaw, {0, h * 0.5f, z}, {length, h, depth / tiers}, rgb(0.62f, 0.62f, 0.60f));
        part(c, c.looks.matte, at, yaw, {0, h + 0.2f, z + 0.3f}, {length - 1.0f, 0.4f, 0.5f},
             t % 2 ? seat : shade(seat, 0.85f), false);
    }
    const float top = 1.0f + 0.9f * tiers;
    part(c, c.looks.matte, at, yaw, {0, top * 0.5f + 1.5f, -depth}, {length, top + 3.0f, 0.6f}, rgb(0.5f, 0.5f, 0.5f));
    part(c, c.looks.metal, at, yaw, {0, top + 3.2f, -depth * 0.45f}, {length + 2.0f, 0.4f, depth + 3.0f},
         rgb(0.78f, 0.8f, 0.82f));
    for (float x = -length * 0.5f; x <= length * 0.5f + 0.1f; x += length / 4.0f) {
        part(c, c.looks.metal, at, yaw, {x, (top + 3.0f) * 0.5f, 0.6f}, {0.3f, top + 3.0f, 0.3f}, rgb(0.6f, 0.6f, 0.62f));
    }
    solid(c, at, yaw, {0, top * 0.5f, -depth * 0.5f}, {length, top, depth});
}

void cone(KitContext& c, const TrackProp&, glm::vec3 at, float, std::mt19937&) {
    const glm::u8vec4 orange = rgb(1.0f, 0.42f, 0.05f);
    shape(c, c.looks.gloss, unitCone(10), at, 0, {0, 0, 0}, {0.36f, 0.7f, 0.36f}, orange);
    c.batch.box(c.looks.gloss, at + glm::vec3(0, 0.02f, 0), {0.45f, 0.04f, 0.45f}, 0, orange);
    solidBox(c, at + glm::vec3(0, 0.35f, 0), {0.35f, 0.7f, 0.35f}, glm::quat(1, 0, 0, 0), false);
}

void tyreStack(KitContext& c, const TrackProp& p, glm::vec3 at, float, std::mt19937&) {
    const int n = std::max(2, p.stack + 2);
    for (int k = 0; k < n; ++k) {
        shape(c, c.looks.matte, unitCylinderNoBottom(10), at, 0, {0, 0.13f + 0.26f * k, 0}, {0.62f, 0.25f, 0.62f},
              k == n - 1 ? rgb(0.9f, 0.9f, 0.9f) : rgb(0.08f, 0.08f, 0.09f));
    }
    solid(c, at, 0, {0, 0.13f * n, 0}, {0.62f, 0.26f * n, 0.62f});
}

void bollard(KitContext& c, const TrackProp&, glm::vec3 at, float, std::mt19937&) {
    shape(c, c.looks.matte, unitCylinderNoBottom(6), at, 0, {0, 0.5f, 0}, {0.2f, 1.0f, 0.2f}, rgb(0.2f, 0.2f, 0.22f));
    shape(c, c.looks.glow, unitCylinderNoBottom(6), at, 0, {0, 0.85f, 0}, {0.21f, 0.08f, 0.21f}, rgb(0.9f, 0.9f, 0.9f),
          false);
    solid(c, at, 0, {0, 0.5f, 0}, {0.2f, 1.0f, 0.2f});
}

// Two rails of a tram line set in the road, running along +z for size.z metres.
void tramLine(KitContext& c, const TrackProp& p, glm::vec3 at, float yaw, std::mt19937&) {
    const float length = p.size.z > 0.0f ? p.size.z : 40.0f;
    const int tracks = std::max(1, p.rows);
    for (int t = 0; t < tracks; ++t) {
        const float x0 = (static_cast<float>(t) - (tracks - 1) * 0.5f) * 3.2f;
        part(c, c.looks.matte, at, yaw, {x0, 0.012f, 0}, {2.0f, 0.01f, length}, rgb(0.20f, 0.20f, 0.21f), false);
        for (float side : {-0.72f, 0.72f}) {
            part(c, c.looks.metal, at, yaw, {x0 + side, 0.03f, 0}, {0.09f, 0.03f, length}, rgb(0.75f, 0.75f, 0.78f), false);
        }
    }
}

}  // namespace

KitLooks makeKitLooks(TimeOfDay time) {
    KitLooks l;
    l.matte = Material::create({1, 1, 1, 1});
    l.gloss = Material::create({1, 1, 1, 1}, Finish::Gloss);
    l.metal = Material::create({1, 1, 1, 1}, Finish::Metallic);
    l.glow = Material::create({1, 1, 1, 1});
    l.glow->unlit = true;
    l.glass = Material::create({1, 1, 1, 1}, time == TimeOfDay::Day ? Finish::Gloss : Finish::Matte);
    l.pool = Material::create({1.0f, 0.85f, 0.6f, time == TimeOfDay::Night ? 0.45f : 0.32f});
    l.pool->unlit = true;
    l.water = Material::create({0.10f, 0.22f, 0.30f, 1.0f}, Finish::Gloss);
    return l;
}

SceneObject& solidBox(KitContext& c, glm::vec3 centre, glm::vec3 size, const glm::quat& rotation, bool wall) {
    SceneObject& o = Engine::current().createObject(wall ? "Wall" : "Solid", &c.solids.transform());
    o.transform().localPosition = centre;
    o.transform().localRotation = rotation;
    BoxCollider& box = o.addComponent<BoxCollider>();
    box.setSize(size);
    if (c.wallSurface) box.setMaterial(c.wallSurface);
    if (wall) o.tag = "Wall";
    return o;
}

void placeKit(KitContext& c, const TrackProp& p, glm::vec3 at, float yaw, std::mt19937& random) {
    const std::string& k = p.kit;
    // How far each kind is drawn: big buildings and cranes always, street
    // furniture and plants only near by.
    const bool tiny = k == "cone" || k == "tyreStack" || k == "bollard";
    const bool small = k == "lamp" || k == "tree" || k == "pine" || k == "palm" || k == "bush" || k == "cactus" ||
                       k == "rock";
    c.batch.setRange(tiny ? kTinyRange : small ? kNearRange : k == "containers" ? 350.0f : k == "tramLine" ? 160.0f
                                                                                                          : kFarRange);
    // A prop is kept in one square of the batch, so its near and far looks
    // switch together; a block of containers is large, and each of its
    // stacks switches on its own.
    if (k != "containers") c.batch.setAnchor(at);
    if (k == "containers") containers(c, p, at, yaw, random);
    else if (k == "crane") crane(c, p, at, yaw, random);
    else if (k == "warehouse") warehouse(c, p, at, yaw, random);
    else if (k == "pitBuilding") {
        TrackProp pit = p;
        pit.style = "pit";
        warehouse(c, pit, at, yaw, random);
    } else if (k == "building") building(c, p, at, yaw, random);
    else if (k == "lamp") lamp(c, p, at, yaw, random);
    else if (k == "tree" || k == "pine") tree(c, p, at, yaw, random);
    else if (k == "palm") palm(c, p, at, yaw, random);
    else if (k == "bush" || k == "cactus") bush(c, p, at, yaw, random);
    else if (k == "rock") rock(c, p, at, yaw, random);
    else if (k == "grandstand") grandstand(c, p, at, yaw, random);
    else if (k == "cone") cone(c, p, at, yaw, random);
    else if (k == "tyreStack") tyreStack(c, p, at, yaw, random);
    else if (k == "bollard") bollard(c, p, at, yaw, random);
    else if (k == "tramLine") tramLine(c, p, at, yaw, random);
    c.batch.setRange(0.0f);
    c.batch.setAnchor(std::nullopt);
}

float barrierHeight(BarrierKind kind) {
    switch (kind) {
        case BarrierKind::Concrete: return 0.95f;
        case BarrierKind::Wall: return 2.6f;
        case BarrierKind::GuardRail: return 0.8f;
        case BarrierKind::Tyres: return 0.9f;
        case BarrierKind::Railing: return 1.1f;
        case BarrierKind::Fence: return 2.4f;
        case BarrierKind::Invisible: return 4.0f;
    }
    return 1.0f;
}

void buildBarrier(KitContext& c, BarrierKind kind, const std::vector<glm::vec3>& line, float height, bool tap,
                  SceneObject& zones) {
    if (line.size() < 2) return;
    const float h = height > 0.0f ? height : barrierHeight(kind);
    const float thick = kind == BarrierKind::Wall ? 0.5f : kind == BarrierKind::Concrete ? 0.6f
                      : kind == BarrierKind::Tyres ? 0.7f : 0.3f;
    // Straight runs share one collider: points are merged while the line
    // bends less than about 2 degrees.
    std::vector<glm::vec3> runs{line.front()};
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        const glm::vec3 a = glm::normalize(line[i] - runs.back()), b = glm::normalize(line[i + 1] - line[i]);
        if (glm::dot(a, b) < 0.9994f || glm::length(line[i] - runs.back()) > 40.0f) runs.push_back(line[i]);
    }
    runs.push_back(line.back());

    const glm::u8vec4 concrete = rgb(0.74f, 0.74f, 0.72f);
    c.batch.setRange(kind == BarrierKind::Tyres ? 220.0f : 400.0f);
    // A run's end is hidden inside the next run where the line bends by
    // less than about 30 degrees there; at the line's ends and sharper
    // corners it is drawn.
    auto joinsSmoothly = [&](std::size_t first, std::size_t second) {
        if (second + 1 >= runs.size()) return false;
        const glm::vec3 u = runs[first + 1] - runs[first], v = runs[second + 1] - runs[second];
        if (glm::length(u) < 0.05f || glm::length(v) < 0.05f) return false;
        return glm::dot(glm::normalize(u), glm::normalize(v)) > 0.866f;
    };
    int segment = 0;
    float along = 0.0f;
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        const glm::vec3 a = runs[i], b = runs[i + 1];
        const glm::vec3 d = b - a;
        const float length = glm::length(d);
        if (length < 0.05f) continue;
        const unsigned hiddenEnds = (i > 0 && joinsSmoothly(i - 1, i) ? kBoxBack : 0u) | (joinsSmoothly(i, i + 1) ? kBoxFront : 0u);
        const glm::vec3 dir = d / length;
        const glm::vec3 side = glm::normalize(glm::cross(kUp, glm::vec3(dir.x, 0.0f, dir.z)));
        const glm::vec3 up = glm::normalize(glm::cross(dir, side));
        const glm::quat q = glm::quat_cast(glm::mat3(side, up, dir));
        const glm::vec3 mid = (a + b) * 0.5f;
        // Each run overlaps the next by half a thickness, so corners close.
        const float len = length + thick;
        SceneObject& wall = solidBox(c, mid + up * (h * 0.5f), {thick, h, len}, q);
        (void)wall;
        if (tap) {
            SceneObject& z = Engine::current().createObject("WallTap", &zones.transform());
            z.transform().localPosition = mid + up * 1.0f;
            z.transform().localRotation = q;
            BoxCollider& box = z.addComponent<BoxCollider>();
            box.setSize({thick + 3.2f, 2.0f, length});
            box.setIsTrigger(true);
            z.tag = "WallTap";
        }
        // One box of the run: without its hidden ends, and without its
        // underside where it stands on the ground.
        auto piece = [&](const std::shared_ptr<Material>& m, float across, float y, glm::vec3 size, glm::u8vec4 colour,
                         bool shadows = true) {
            glm::mat4 p(glm::vec4(side * size.x, 0), glm::vec4(up * size.y, 0), glm::vec4(dir * size.z, 0),
                        glm::vec4(mid + side * across + up * y, 1));
            const unsigned hidden = hiddenEnds | (y - size.y * 0.5f < 0.05f ? kBoxBottom : 0u);
            c.batch.add(m, unitBoxWithout(hidden), p, colour, shadows);
        };
        // How far the ground lies under the line at o metres from the
        // run's middle (0 where it is level with it or higher).
        auto drop = [&](float o) {
            if (!c.groundAt) return 0.0f;
            const glm::vec3 on = mid + dir * o;
            return std::max(on.y - c.groundAt(on.x, on.z), 0.0f);
        };
        // A post's top and underside are too small to see; thin posts only
        // near by. Where the ground falls away under the line (a rail kept
        // at the road's height over a drop), a post reaches down to it.
        auto post = [&](const std::shared_ptr<Material>& m, glm::vec3 centre, glm::vec3 size, glm::u8vec4 colour) {
            const float below = drop(glm::dot(centre - mid, dir));
            centre -= up * (below * 0.5f);
            size.y += below;
            c.batch.add(m, unitBoxSides(), placement(centre, glm::degrees(std::atan2(dir.x, dir.z)), size), colour);
        };
        // A solid barrier over falling ground stands on a footing of its own
        // width down to the lowest ground under the run.
        auto footing = [&](glm::u8vec4 colour) {
            float below = 0.0f;
            for (float o = -length * 0.5f; o <= length * 0.5f + 1e-3f; o += std::max(length / std::ceil(length / 4.0f), 0.5f)) {
                below = std::max(below, drop(o));
            }
            if (below < 0.02f) return;
            glm::mat4 p(glm::vec4(side * thick, 0), glm::vec4(up * below, 0), glm::vec4(dir * len, 0),
                        glm::vec4(mid - up * (below * 0.5f), 1));
            c.batch.add(c.looks.matte, unitBoxWithout(hiddenEnds | kBoxTop | kBoxBottom), p, colour);
        };
        switch (kind) {
            case BarrierKind::Concrete: {
                // A run of blocks: one body with a narrower top, and the
                // joints every 4 m as dark lines near by; further off one
                // box of the mean width (a few pixels across there).
                footing(shade(concrete, 0.9f));
                const float keep = c.batch.range();
                const glm::u8vec4 colour = segment % 2 ? concrete : shade(concrete, 0.93f);
                c.batch.setRange(kBarrierDetailRange);
                piece(c.looks.matte, 0, h * 0.275f, {thick, h * 0.55f, len}, colour);
                piece(c.looks.matte, 0, h * 0.775f, {thick * 0.45f, h * 0.45f, len}, colour);
                c.batch.setRange(keep, kBarrierDetailRange);
                piece(c.looks.matte, 0, h * 0.5f, {thick * 0.75f, h, len}, colour);
                c.batch.setRange(kNearRange);
                for (float o = -length * 0.5f + 4.0f; o < length * 0.5f - 1.0f; o += 4.0f) {
                    for (float s : {-1.0f, 1.0f}) {
                        const glm::vec3 base = mid + dir * o + side * (s * (thick * 0.5f + 0.01f));
                        const glm::vec3 w = dir * 0.04f;
                        const glm::vec3 top = up * (h * 0.55f);
                        if (s < 0) c.batch.quad(c.looks.matte, base - w, base + w, base + w + top, base - w + top, rgb(0.3f, 0.3f, 0.3f));
                        else c.batch.quad(c.looks.matte, base + w, base - w, base - w + top, base + w + top, rgb(0.3f, 0.3f, 0.3f));
                    }
                }
                c.batch.setRange(keep);
                break;
            }
            case BarrierKind::Wall:
                footing(rgb(0.62f, 0.60f, 0.57f));
                piece(c.looks.matte, 0, h * 0.5f, {thick, h, len}, rgb(0.70f, 0.68f, 0.64f));
                piece(c.looks.matte, 0, h + 0.08f, {thick + 0.12f, 0.16f, len}, rgb(0.55f, 0.54f, 0.52f));
                // A red and white stripe at bumper height, where cars tap it.
                // (A quad on each face, drawn with the wall's own mesh.)
                if (tap) {
                    const glm::u8vec4 white = rgb(0.86f, 0.86f, 0.86f);
                    for (float s : {-1.0f, 1.0f}) {
                        const glm::vec3 o = mid + side * (s * (thick * 0.5f + 0.01f)) + up * 0.4f;
                        const glm::vec3 l = dir * (len * 0.5f), t = up * 0.3f;
                        if (s < 0) c.batch.quad(c.looks.matte, o - l, o + l, o + l + t, o - l + t, white, {0, 0}, {1, 1}, true);
                        else c.batch.quad(c.looks.matte, o + l, o - l, o - l + t, o + l + t, white, {0, 0}, {1, 1}, true);
                    }
                }
                break;
            case BarrierKind::GuardRail: {
                piece(c.looks.metal, 0, h - 0.25f, {0.08f, 0.34f, len}, rgb(0.78f, 0.80f, 0.82f));
                const float keep = c.batch.range();
                c.batch.setRange(kNearRange);
                for (float o = -length * 0.5f; o <= length * 0.5f; o += 4.0f) {
                    post(c.looks.metal, mid + dir * o + up * (h * 0.5f) - side * 0.12f, {0.14f, h, 0.14f}, rgb(0.55f, 0.56f, 0.58f));
                }
                c.batch.setRange(keep);
                break;
            }
            case BarrierKind::Tyres: {
                // A wall of stacked tyres: a black body with a white-painted
                // stack every few metres.
                footing(rgb(0.07f, 0.07f, 0.08f));
                piece(c.looks.matte, 0, h * 0.5f, {thick, h, len}, rgb(0.07f, 0.07f, 0.08f));
                for (float o = -length * 0.5f + 2.0f; o < length * 0.5f; o += 4.3f) {
                    glm::mat4 p(glm::vec4(side * (thick + 0.02f), 0), glm::vec4(up * (h + 0.01f), 0), glm::vec4(dir * 0.7f, 0),
                                glm::vec4(mid + dir * o + up * (h * 0.5f), 1));
                    c.batch.add(c.looks.matte, unitBoxNoBottom(), p, rgb(0.85f, 0.85f, 0.85f), false);
                }
                break;
            }
            case BarrierKind::Railing: {
                // Rails and posts are drawn only while they are still about
                // a pixel thick or more: the 8 cm top rail to 200 m, the 5 cm
                // one to 100 m, the 7 cm posts to 50 m.
                const glm::u8vec4 steel = rgb(0.18f, 0.22f, 0.24f);
                const float keep = c.batch.range();
                c.batch.setRange(kRailRange);
                piece(c.looks.metal, 0, h, {0.08f, 0.08f, len}, steel);
                c.batch.setRange(kLowerRailRange);
                piece(c.looks.metal, 0, h * 0.55f, {0.05f, 0.05f, len}, steel);
                c.batch.setRange(kRailingPostRange);
                for (float o = -length * 0.5f; o <= length * 0.5f; o += 4.0f) {
                    post(c.looks.metal, mid + dir * o + up * (h * 0.5f), {0.07f, h, 0.07f}, steel);
                }
                c.batch.setRange(keep);
                break;
            }
            case BarrierKind::Fence: {
                piece(c.looks.matte, 0, h * 0.5f + 0.2f, {0.04f, h - 0.4f, len}, rgb(0.42f, 0.50f, 0.44f), false);
                const float keep = c.batch.range();
                c.batch.setRange(kTinyRange);
                for (float o = -length * 0.5f; o <= length * 0.5f; o += 5.0f) {
                    post(c.looks.metal, mid + dir * o + up * (h * 0.5f), {0.09f, h, 0.09f}, rgb(0.5f, 0.52f, 0.54f));
                }
                c.batch.setRange(keep);
                break;
            }
            case BarrierKind::Invisible:
                break;
        }
        along += length;
        ++segment;
    }
    c.batch.setRange(0.0f);
}

}  // namespace cs

#include "content/TrackScene.h"

#include "content/RaceScreen.h"
#include "content/SurfaceEffects.h"
#include "content/TrackGeometry.h"
#include "content/TrackKits.h"
#include "content/TrackPicture.h"
#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/HeightFieldCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/MeshShapes.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextMesh.h"
#include "localisation/LanguageComponents.h"
#include "vehicle/CarReset.h"
#include "vehicle/SpawnPoint.h"
#include "vehicle/VHX_Camera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace cs {

namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kTerrainDetailRange = 80.0f;  // m: terrain at every sample
constexpr float kBarrierAtRoad = 2.0f;        // m: barriers this close stand by the road's height,
constexpr float kBarrierSink = 0.2f;          // m: at most this far under it
// Roads, kerbs, shoulders and paved areas: where a car that is put back goes.
const std::string kCourseTag = "Course";

// Sets the renderer's sky for the track's time of day while the scene lives
// and puts the default sky back when it goes (the garage has none of its own).
class TrackSkyLook : public Component {
public:
    SkySettings sky;
    void onEnable() override { engine().system<Renderer>().sky = sky; }
    void onDestroy() override {
        if (Renderer* r = engine().findSystem<Renderer>()) r->sky = SkySettings{};
    }
};

struct Lighting {
    SkySettings sky;
    glm::vec3 sunColor;
    float sunIntensity, sunPitch;
    glm::vec3 ambientSky, ambientGround;
    float ambientIntensity;
};

Lighting lightingFor(const TrackSky& s) {
    Lighting l;
    switch (s.time) {
        case TimeOfDay::Day:
            l.sky = SkySettings{};
            l.sunColor = {1.0f, 0.96f, 0.90f};
            l.sunIntensity = 1.1f;
            l.sunPitch = 50.0f;
            l.ambientSky = {0.62f, 0.70f, 0.82f};
            l.ambientGround = {0.34f, 0.32f, 0.28f};
            l.ambientIntensity = 1.0f;
            break;
        case TimeOfDay::Dusk:
            l.sky.zenithColor = {0.20f, 0.22f, 0.42f};
            l.sky.horizonColor = {0.98f, 0.58f, 0.36f};
            l.sky.groundColor = {0.22f, 0.18f, 0.18f};
            l.sky.fogDensity = 0.0022f;
            l.sky.cloudCover = 0.35f;
            l.sunColor = {1.0f, 0.62f, 0.36f};
            l.sunIntensity = 1.0f;
            l.sunPitch = 9.0f;
            l.ambientSky = {0.46f, 0.42f, 0.56f};
            l.ambientGround = {0.26f, 0.20f, 0.18f};
            l.ambientIntensity = 0.9f;
            break;
        case TimeOfDay::Night:
            l.sky.zenithColor = {0.02f, 0.03f, 0.07f};
            l.sky.horizonColor = {0.10f, 0.12f, 0.20f};
            l.sky.groundColor = {0.04f, 0.04f, 0.05f};
            l.sky.fogDensity = 0.0030f;
            l.sky.cloudCover = 0.2f;
            // A city night: the moon and the glow of the streets over the
            // clouds light the ground enough to read the road from above.
            l.sunColor = {0.55f, 0.62f, 0.85f};  // the moon
            l.sunIntensity = 0.6f;
            l.sunPitch = 40.0f;
            l.ambientSky = {0.27f, 0.30f, 0.42f};
            l.ambientGround = {0.18f, 0.15f, 0.13f};
            l.ambientIntensity = 2.2f;
            break;
    }
    if (s.fog >= 0.0f) l.sky.fogDensity = s.fog;
    return l;
}

// What a surface looks like: a ground texture tinted by surface kind.
std::shared_ptr<Material> surfaceLook(const std::string& surface) {
    auto make = [](glm::vec4 colour, SurfaceTexture t, float scale) {
        auto m = Material::create(colour);
        m->texture = t;
        m->textureScale = scale;
        return m;
    };
    if (surface == "Asphalt") return make({0.36f, 0.36f, 0.38f, 1.0f}, SurfaceTexture::Asphalt, 8.0f);
    if (surface == "Grass") return make({0.34f, 0.52f, 0.24f, 1.0f}, SurfaceTexture::Grass, 6.0f);
    if (surface == "Kerb") return make({1.0f, 1.0f, 1.0f, 1.0f}, SurfaceTexture::Kerb, 2.0f);
    if (surface == "Dirt") return make({0.62f, 0.46f, 0.32f, 1.0f}, SurfaceTexture::Concrete, 5.0f);
    if (surface == "Sand") return make({0.95f, 0.80f, 0.58f, 1.0f}, SurfaceTexture::Concrete, 7.0f);
    if (surface == "Gravel") return make({0.66f, 0.62f, 0.56f, 1.0f}, SurfaceTexture::Asphalt, 3.0f);
    if (surface == "Cobbles") return make({0.50f, 0.48f, 0.46f, 1.0f}, SurfaceTexture::Concrete, 2.0f);
    return make({0.72f, 0.72f, 0.70f, 1.0f}, SurfaceTexture::Concrete, 3.0f);
}

MeshRenderer& meshPart(SceneObject& parent, const char* name, glm::vec3 at, std::shared_ptr<Mesh> mesh,
                       std::shared_ptr<Material> material) {
    SceneObject& o = Engine::current().createObject(name, &parent.transform());
    o.transform().localPosition = at;
    MeshRenderer& r = o.addComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.material = std::move(material);
    return r;
}

// Joins the quads of a strip along a road while it runs straight: the
// 3 m pieces of a straight, even stretch become one quad of up to 48 m
// (every corner between lies on the joined quad's edges within a
// centimetre), so a city street is a few triangles instead of hundreds.
// Pieces that do not follow on from the last one start a new quad.
class StripQuads {
public:
    StripQuads(StaticBatch& batch, std::shared_ptr<Material> material, glm::u8vec4 colour, bool rightward)
        : batch_(batch), material_(std::move(material)), colour_(colour), rightward_(rightward) {}
    ~StripQuads() { flush(); }

    // A piece from the pair of corners a (inner, outer) at distance da along
    // the road to the pair b at db; uv runs along with the distance and
    // across from vInner to vOuter.
    void add(glm::vec3 a0, glm::vec3 a1, float da, glm::vec3 b0, glm::vec3 b1, float db, float vInner, float vOuter) {
        const bool follows = open_ && glm::length(a0 - end0_) < 1e-4f && glm::length(a1 - end1_) < 1e-4f &&
                             vInner == vInner_ && vOuter == vOuter_ && db - start_ <= kLongest;
        if (follows && straight(b0, b1, db)) {
            between_.push_back({end0_, end1_, endDistance_});
        } else {
            flush();
            open_ = true;
            start0_ = a0;
            start1_ = a1;
            start_ = da;
            vInner_ = vInner;
            vOuter_ = vOuter;
        }
        end0_ = b0;
        end1_ = b1;
        endDistance_ = db;
    }

    void flush() {
        if (!open_) return;
        open_ = false;
        between_.clear();
        const glm::vec2 uvA{start_, vInner_}, uvC{endDistance_, vOuter_};
        // Seen from above the quad's corners run counter-clockwise: with
        // outer to the right of inner, that is a0, b0, b1, a1.
        if (rightward_) {
            batch_.quad(material_, start0_, end0_, end1_, start1_, colour_, uvA, uvC);
        } else {
            batch_.quad(material_, start1_, end1_, end0_, start0_, colour_, {uvA.x, uvC.y}, {uvC.x, uvA.y});
        }
    }

private:
    static constexpr float kLongest = 48.0f;  // m
    static constexpr float kTolerance = 0.01f;  // m
    struct Corners {
        glm::vec3 inner, outer;
        float distance;
    };
    // Whether the quad from the start to (b0, b1) passes through every
    // corner pair on the way, the current end included.
    bool straight(glm::vec3 b0, glm::vec3 b1, float db) const {
        const float length = db - start_;
        if (length <= 1e-4f) return false;
        auto near = [&](const Corners& c) {
            const float t = (c.distance - start_) / length;
            return glm::length(c.inner - glm::mix(start0_, b0, t)) < kTolerance &&
                   glm::length(c.outer - glm::mix(start1_, b1, t)) < kTolerance;
        };
        if (!near({end0_, end1_, endDistance_})) return false;
        for (const Corners& c : between_) {
            if (!near(c)) return false;
        }
        return true;
    }

    StaticBatch& batch_;
    std::shared_ptr<Material> material_;
    glm::u8vec4 colour_;
    bool rightward_;
    bool open_ = false;
    glm::vec3 start0_{0.0f}, start1_{0.0f}, end0_{0.0f}, end1_{0.0f};
    float start_ = 0.0f, endDistance_ = 0.0f, vInner_ = 0.0f, vOuter_ = 0.0f;
    std::vector<Corners> between_;
};

class TrackBuild {
public:
    explicit TrackBuild(const TrackData& t) : t_(t), e_(Engine::current()), layout_(t) {}

    void run() {
        root_ = &e_.createObject("Track");
        for (auto& [name, friction] : t_.surfaces) {
            auto m = std::make_shared<PhysicsMaterial>();
            m->name = name;
            m->dynamicFriction = friction;
            m->staticFriction = friction;
            materials_[name] = m;
        }
        samples_ = &layout_.samples();
        terrain_ = layout_.terrain();
        looks_ = makeKitLooks(t_.sky.time);
        solids_ = &e_.createObject("Solids", &root_->transform());
        zones_ = &e_.createObject("WallTapZones");
        kit_ = std::make_unique<KitContext>(KitContext{batch_, *solids_, looks_, t_.sky.time, wallSurface(),
                                                       [this](float x, float z) { return layout_.groundAt(x, z); }});

        lightAndSky();
        buildTerrain();
        buildRoads();
        buildBarriers();
        buildWater();
        buildProps();
        buildBounds();
        SceneObject& batched = e_.createObject("Scenery", &root_->transform());
        batch_.build(batched);
        buildBlocks();
        buildOccluders();
        buildMastsAndSigns();
        buildZones();
        buildCamerasAndSpawn();
    }

private:
    std::shared_ptr<PhysicsMaterial> wallSurface() {
        auto it = materials_.find("Concrete");
        return it != materials_.end() ? it->second : nullptr;
    }
    std::shared_ptr<Material> look(const std::string& surface) {
        return looks_by_surface_.try_emplace(surface, surfaceLook(surface)).first->second;
    }

    void lightAndSky() {
        const Lighting l = lightingFor(t_.sky);
        SceneObject& sun = e_.createObject("Sun");
        sun.transform().setEulerAngles({l.sunPitch, t_.sky.sunYaw, 0.0f});
        Light& s = sun.addComponent<Light>();
        s.color = l.sunColor;
        s.intensity = l.sunIntensity;
        SceneObject& skyLight = e_.createObject("SkyLight");
        Light& a = skyLight.addComponent<Light>();
        a.type = LightType::Ambient;
        a.color = l.ambientSky;
        a.groundColor = l.ambientGround;
        a.intensity = l.ambientIntensity;
        skyLight.addComponent<TrackSkyLook>().sky = l.sky;
    }

    void buildTerrain() {
        if (!terrain_) return;
        const TerrainShape& s = *terrain_;
        SceneObject& o = e_.createObject("Terrain", &root_->transform());
        o.transform().localPosition = {s.origin().x, 0.0f, s.origin().y};
        HeightFieldCollider& field = o.addComponent<HeightFieldCollider>();
        field.setHeights(s.columns(), s.rows(), glm::vec2(s.cell()), s.heights());
        field.setMaterial(materials_.at(t_.terrain.surface));
        // Drawn in squares of 24 cells, each its own mesh so the renderer
        // culls what is out of view; steep ground shows as bare rock. A flat
        // square is one quad; any other has a coarser look for far off.
        auto material = look(t_.terrain.surface);
        constexpr int kSquare = 24;
        auto normalAt = [&](int x, int z) {
            const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, s.columns() - 1);
            const int z0 = std::max(z - 1, 0), z1 = std::min(z + 1, s.rows() - 1);
            const float dx = (s.sample(x1, z) - s.sample(x0, z)) / (s.cell() * static_cast<float>(x1 - x0));
            const float dz = (s.sample(x, z1) - s.sample(x, z0)) / (s.cell() * static_cast<float>(z1 - z0));
            return glm::normalize(glm::vec3(-dx, 1.0f, -dz));
        };
        auto vertex = [&](int gx, int gz, float y) {
            const glm::vec3 p{s.cell() * static_cast<float>(gx), y, s.cell() * static_cast<float>(gz)};
            const glm::vec3 n = normalAt(gx, gz);
            // Rock on slopes steeper than about 35 degrees.
            const float rock = glm::clamp((0.86f - n.y) / 0.12f, 0.0f, 1.0f);
            const glm::vec3 tint = glm::mix(glm::vec3(1.0f), glm::vec3(1.25f, 1.0f, 1.15f) * 0.8f, rock);
            Vertex v;
            v.position = p;
            v.normal = n;
            v.uv = {p.x + s.origin().x, p.z + s.origin().y};
            v.color = glm::u8vec4(glm::clamp(tint * 200.0f, 0.0f, 255.0f), 255);
            return v;
        };
        // The far look samples every third point, each no higher than the
        // ground round it (which covers the points between), so it never
        // rises over a road cut into a slope; a skirt hanging from its edges
        // hides the seam with a near square.
        auto lowest = [&](int gx, int gz) {
            float h = s.sample(gx, gz);
            for (int dz = -1; dz <= 1; ++dz) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = std::clamp(gx + dx, 0, s.columns() - 1), z = std::clamp(gz + dz, 0, s.rows() - 1);
                    h = std::min(h, s.sample(x, z));
                }
            }
            return h;
        };
        auto grid = [&](int cx, int cz, int nx, int nz, int stride, bool far) {
            auto mesh = std::make_shared<Mesh>();
            const int ex = (nx + stride - 1) / stride, ez = (nz + stride - 1) / stride;
            auto at = [&](int i, int n) { return std::min(i * stride, n); };
            for (int z = 0; z <= ez; ++z) {
                for (int x = 0; x <= ex; ++x) {
                    const int gx = cx + at(x, nx), gz = cz + at(z, nz);
                    mesh->vertices.push_back(vertex(gx, gz, far ? lowest(gx, gz) : s.sample(gx, gz)));
                }
            }
            const uint32_t row = static_cast<uint32_t>(ex + 1);
            for (int z = 0; z < ez; ++z) {
                for (int x = 0; x < ex; ++x) {
                    const uint32_t a = static_cast<uint32_t>(z) * row + static_cast<uint32_t>(x);
                    // Counter-clockwise seen from above (+y).
                    mesh->indices.insert(mesh->indices.end(), {a, a + row, a + 1, a + 1, a + row, a + row + 1});
                }
            }
            if (far) {
                // Round the edge counter-clockwise seen from above; each
                // skirt quad faces out of the square.
                std::vector<uint32_t> edge;
                for (int x = 0; x < ex; ++x) edge.push_back(static_cast<uint32_t>(x));
                for (int z = 0; z < ez; ++z) edge.push_back(static_cast<uint32_t>(z) * row + static_cast<uint32_t>(ex));
                for (int x = ex; x > 0; --x) edge.push_back(static_cast<uint32_t>(ez) * row + static_cast<uint32_t>(x));
                for (int z = ez; z > 0; --z) edge.push_back(static_cast<uint32_t>(z) * row);
                const uint32_t first = static_cast<uint32_t>(mesh->vertices.size());
                for (uint32_t i : edge) {
                    Vertex v = mesh->vertices[i];
                    v.position.y -= 6.0f;
                    mesh->vertices.push_back(v);
                }
                const uint32_t n = static_cast<uint32_t>(edge.size());
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t top0 = edge[k], top1 = edge[(k + 1) % n];
                    const uint32_t low0 = first + k, low1 = first + (k + 1) % n;
                    mesh->indices.insert(mesh->indices.end(), {top0, low1, low0, top0, top1, low1});
                }
            }
            mesh->changed();
            return mesh;
        };
        for (int cz = 0; cz < s.rows() - 1; cz += kSquare) {
            for (int cx = 0; cx < s.columns() - 1; cx += kSquare) {
                const int nx = std::min(kSquare, s.columns() - 1 - cx), nz = std::min(kSquare, s.rows() - 1 - cz);
                float lo = s.sample(cx, cz), hi = lo;
                for (int z = 0; z <= nz; ++z) {
                    for (int x = 0; x <= nx; ++x) {
                        lo = std::min(lo, s.sample(cx + x, cz + z));
                        hi = std::max(hi, s.sample(cx + x, cz + z));
                    }
                }
                auto square = [&](std::shared_ptr<Mesh> mesh, float range, float from) {
                    SceneObject& o2 = e_.createObject("Ground", &o.transform());
                    MeshRenderer& r = o2.addComponent<MeshRenderer>();
                    r.mesh = std::move(mesh);
                    r.material = material;
                    r.castShadows = false;
                    if (range <= 0.0f && from <= 0.0f) return;
                    DrawDistance& d = o2.addComponent<DrawDistance>();
                    d.range = range;
                    d.from = from;
                    const float half = 0.5f * s.cell() * static_cast<float>(kSquare);
                    d.centre = s.origin() + glm::vec2(s.cell() * static_cast<float>(cx), s.cell() * static_cast<float>(cz)) +
                               glm::vec2(half);
                    d.radius = half * 1.4143f;
                };
                if (hi - lo < 0.001f) {
                    square(grid(cx, cz, nx, nz, std::max(nx, nz), false), 0.0f, 0.0f);
                } else {
                    square(grid(cx, cz, nx, nz, 1, false), kTerrainDetailRange, 0.0f);
                    square(grid(cx, cz, nx, nz, 3, true), 0.0f, kTerrainDetailRange);
                }
            }
        }
    }

    // A strip of one road from `inner` to `outer` metres right of its centre
    // (negative: left), raised by lift, with a collider of its surface.
    // `where` picks the samples it covers; `keep`, asked of points along the
    // strip's middle (and their distance along the road), cuts it shorter
    // within a piece (where another road crosses it).
    void strip(const std::vector<RoadSample>& s, float inner, float outer, float lift, const std::string& surface,
               const std::function<bool(std::size_t)>& where, const char* name,
               const std::function<bool(glm::vec3, float)>& keep = {}) {
        std::vector<glm::vec3> verts;
        std::vector<int> idx;
        const bool rightward = outer > inner;
        StripQuads looks(batch_, look(surface), {255, 255, 255, 255}, rightward);
        auto quad = [&](const RoadSample& p, const RoadSample& q, float from, float to) {
            const glm::vec3 a0 = roadPoint(p, from) + kUp * lift, a1 = roadPoint(p, to) + kUp * lift;
            const glm::vec3 b0 = roadPoint(q, from) + kUp * lift, b1 = roadPoint(q, to) + kUp * lift;
            looks.add(a0, a1, p.distance, b0, b1, q.distance, from, to);
            // Physics: the quad of every piece, two triangles facing up.
            const int base = static_cast<int>(verts.size());
            verts.insert(verts.end(), {a0 - kUp * lift * 0.5f, b0 - kUp * lift * 0.5f, b1 - kUp * lift * 0.5f,
                                       a1 - kUp * lift * 0.5f});
            if (rightward) {
                idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            } else {
                idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
            }
        };
        // A piece is one quad across where its corners lie in a plane. On a
        // steep road turning tightly, or where the banking changes, they do
        // not: the quad's two triangles then stood up to decimetres off the
        // road's surface and over its lines, which follow the surface, so
        // the piece is cut across until no corner of a part is more than
        // kFlat off the plane of the other three (its triangles then stay
        // within about half that of the surface, under the lines' 2.5 cm).
        constexpr float kFlat = 0.04f;  // m
        auto bend = [&](const RoadSample& p, const RoadSample& q, float from, float to) {
            const glm::vec3 a0 = roadPoint(p, from), a1 = roadPoint(p, to), b0 = roadPoint(q, from), b1 = roadPoint(q, to);
            // Height of a1 off the plane through the other three corners.
            const glm::vec3 n = glm::cross(b0 - a0, b1 - a0);
            return std::fabs(n.y) > 1e-6f ? std::fabs(glm::dot(n, a1 - a0) / n.y) : 0.0f;
        };
        auto piece = [&](const RoadSample& p, const RoadSample& q) {
            int parts = 1;
            for (; parts < 16; parts *= 2) {
                float worst = 0.0f;
                for (int k = 0; k < parts; ++k) {
                    const float u0 = inner + (outer - inner) * static_cast<float>(k) / static_cast<float>(parts);
                    const float u1 = inner + (outer - inner) * static_cast<float>(k + 1) / static_cast<float>(parts);
                    worst = std::max(worst, bend(p, q, u0, u1));
                }
                if (worst <= kFlat) break;
            }
            for (int k = 0; k < parts; ++k) {
                quad(p, q, inner + (outer - inner) * static_cast<float>(k) / static_cast<float>(parts),
                     inner + (outer - inner) * static_cast<float>(k + 1) / static_cast<float>(parts));
            }
        };
        const float middle = (inner + outer) * 0.5f;
        constexpr int kCuts = 6;  // half-metre pieces where a strip is cut
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            if (!where(i)) continue;
            if (!keep) {
                piece(s[i], s[i + 1]);
                continue;
            }
            bool kept[kCuts];
            bool all = true;
            for (int k = 0; k < kCuts; ++k) {
                const RoadSample b = between(s[i], s[i + 1], (static_cast<float>(k) + 0.5f) / kCuts);
                kept[k] = keep(roadPoint(b, middle), b.distance);
                all = all && kept[k];
            }
            if (all) {
                piece(s[i], s[i + 1]);
                continue;
            }
            for (int k = 0; k < kCuts;) {
                if (!kept[k]) {
                    ++k;
                    continue;
                }
                int e = k;
                while (e < kCuts && kept[e]) ++e;
                piece(between(s[i], s[i + 1], static_cast<float>(k) / kCuts),
                      between(s[i], s[i + 1], static_cast<float>(e) / kCuts));
                k = e;
            }
        }
        if (idx.empty()) return;
        SceneObject& o = e_.createObject(name, &root_->transform());
        o.tag = kCourseTag;
        MeshCollider& collider = o.addComponent<MeshCollider>();
        collider.setMesh(std::move(verts), std::move(idx));
        collider.setMaterial(materials_.at(surface));
    }

    void buildRoads() {
        for (std::size_t r = 0; r < t_.roads.size(); ++r) {
            const TrackRoad& road = t_.roads[r];
            const auto& s = (*samples_)[r];
            const float half = road.width * 0.5f;
            // Crossing roads are drawn a hair apart so they do not flicker.
            const float lift = 0.02f + 0.006f * static_cast<float>(r);
            auto all = [](std::size_t) { return true; };
            // Kerbs stand where the road turns (or everywhere); elsewhere the
            // asphalt runs out to their outer edge.
            auto corner = [&](std::size_t i) {
                if (!road.kerbsInCorners) return true;
                for (long o = -3; o <= 3; ++o) {
                    const long k = std::clamp(static_cast<long>(i) + o, 0L, static_cast<long>(s.size()) - 1);
                    if (std::fabs(s[static_cast<std::size_t>(k)].turn) > 1.0f / 90.0f) return true;
                }
                return false;
            };
            const float kerb = road.kerbWidth;
            // Where another road crosses, its carriageway takes the place of
            // this one's kerbs and shoulders.
            auto open = [&, r](glm::vec3 p, float along) { return !layout_.onOtherRoad(p, r, 0.0f, true, along); };
            // Where the road loops back across itself, the later stretch is
            // drawn a hair above the earlier one, so the two do not flicker.
            const float overlap = half + kerb;
            auto under = [&, r](glm::vec3 p, float along) {
                return !layout_.overEarlierStretch(p, r, along, overlap);
            };
            auto over = [&, r](glm::vec3 p, float along) { return layout_.overEarlierStretch(p, r, along, overlap); };
            if (layout_.crossesItself(r)) {
                strip(s, -half - kerb, half + kerb, lift, road.surface, all, "Road", under);
                strip(s, -half - kerb, half + kerb, lift + 0.003f, road.surface, all, "Road", over);
            } else {
                strip(s, -half - kerb, half + kerb, lift, road.surface, all, "Road");
            }
            if (kerb > 0.0f) {
                strip(s, -half - kerb, -half, lift + 0.03f, road.kerbSurface, corner, "Kerb", open);
                strip(s, half, half + kerb, lift + 0.03f, road.kerbSurface, corner, "Kerb", open);
            }
            if (road.shoulderWidth > 0.0f) {
                const float a = half + kerb, b = a + road.shoulderWidth;
                strip(s, -b, -a, lift - 0.01f, road.shoulderSurface, all, "Shoulder", open);
                strip(s, a, b, lift - 0.01f, road.shoulderSurface, all, "Shoulder", open);
            }
            lines(r, s, lift + 0.025f);
        }
    }

    // Painted lines: a dashed centre line and solid edge lines, broken
    // where another road crosses.
    void lines(std::size_t r, const std::vector<RoadSample>& s, float lift) {
        const TrackRoad& road = t_.roads[r];
        if (road.lines == "none") return;
        const glm::u8vec4 white{235, 235, 225, 255};
        auto paint = [&](float at, float width, bool dashed) {
            StripQuads looks(batch_, looks_.matte, white, true);
            for (std::size_t i = 0; i + 1 < s.size(); ++i) {
                if (dashed && static_cast<int>(s[i].distance / 4.5f) % 2 == 1) continue;
                if (layout_.onOtherRoad(roadPoint(s[i], at), r, 0.3f, true, s[i].distance) ||
                    layout_.onOtherRoad(roadPoint(s[i + 1], at), r, 0.3f, true, s[i + 1].distance)) {
                    continue;
                }
                const glm::vec3 a0 = roadPoint(s[i], at - width * 0.5f) + kUp * lift;
                const glm::vec3 a1 = roadPoint(s[i], at + width * 0.5f) + kUp * lift;
                const glm::vec3 b0 = roadPoint(s[i + 1], at - width * 0.5f) + kUp * lift;
                const glm::vec3 b1 = roadPoint(s[i + 1], at + width * 0.5f) + kUp * lift;
                looks.add(a0, a1, s[i].distance, b0, b1, s[i + 1].distance, 0.0f, 1.0f);
            }
        };
        if (road.lines == "centre" || road.lines == "both") paint(0.0f, 0.15f, true);
        if (road.lines == "edges" || road.lines == "both") {
            paint(-road.width * 0.5f + 0.35f, 0.15f, false);
            paint(road.width * 0.5f - 0.35f, 0.15f, false);
        }
    }

    // The lines of a barrier along one side of a road: one run, or several
    // where other roads cross (a junction has no wall across it; the wall
    // ends at the crossing road's edge, where that road's own wall begins).
    std::vector<std::vector<glm::vec3>> roadEdge(const TrackBarrier& b, std::size_t road, float sign) const {
        const TrackRoad& r = t_.roads[road];
        const auto& s = (*samples_)[road];
        const float across = sign * (roadOuterHalfWidth(r) + b.offset);
        const float total = s.back().distance;
        auto at = [&](const RoadSample& q) {
            glm::vec3 p = roadPoint(q, across);
            // The barrier stands on the ground it meets; close to the road no
            // lower than a little under it, where a car hits it (a guard rail
            // at the drop beside Mountains' pass followed the falling ground
            // and stood up to 1.5 m under the road). Its posts and footing
            // reach down to the ground below.
            if (terrain_ && b.offset > 0.5f) {
                const float ground = std::min(p.y, terrain_->heightAt(p.x, p.z));
                p.y = b.offset > kBarrierAtRoad ? ground : std::max(ground, p.y - kBarrierSink);
            }
            p.y = std::max(p.y, q.centre.y - 3.0f);
            return p;
        };
        auto blocked = [&](const RoadSample& q) {
            glm::vec3 p = roadPoint(q, across);
            p.y = q.centre.y;
            return layout_.onOtherRoad(p, road, std::max(b.offset, 0.0f), false, q.distance);
        };
        std::vector<std::vector<glm::vec3>> runs(1);
        bool inRange = false, wasBlocked = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const float f = s[i].distance / std::max(total, 1e-3f);
            if (f < b.from - 1e-4f || f > b.to + 1e-4f) {
                inRange = false;
                continue;
            }
            const bool now = blocked(s[i]);
            if (inRange && now != wasBlocked) {
                // The crossing road's edge, found by halving the step.
                float lo = 0.0f, hi = 1.0f;
                for (int k = 0; k < 12; ++k) {
                    const float mid = (lo + hi) * 0.5f;
                    (blocked(between(s[i - 1], s[i], mid)) == wasBlocked ? lo : hi) = mid;
                }
                runs.back().push_back(at(between(s[i - 1], s[i], (lo + hi) * 0.5f)));
                if (now) runs.emplace_back();
            }
            if (!now) runs.back().push_back(at(s[i]));
            inRange = true;
            wasBlocked = now;
        }
        for (auto& line : runs) untangle(line);
        std::erase_if(runs, [](const std::vector<glm::vec3>& line) { return line.size() < 2; });
        return runs;
    }

    // Inside a corner tighter than a barrier's distance from the centre line,
    // the barrier's line runs back on itself in a little loop (walls folded
    // over each other at Ebisu's hairpin); the loop is cut out where the
    // line crosses itself, seen from above.
    static void untangle(std::vector<glm::vec3>& line) {
        constexpr std::size_t kReach = 24;  // segments looked ahead (3 m each)
        auto cross2 = [](glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; };
        for (std::size_t i = 0; i + 3 < line.size(); ++i) {
            const glm::vec2 p{line[i].x, line[i].z}, r = glm::vec2(line[i + 1].x, line[i + 1].z) - p;
            for (std::size_t j = std::min(line.size() - 2, i + kReach); j > i + 1; --j) {
                const glm::vec2 q{line[j].x, line[j].z}, s = glm::vec2(line[j + 1].x, line[j + 1].z) - q;
                const float d = cross2(r, s);
                if (std::fabs(d) < 1e-9f) continue;
                const float t = cross2(q - p, s) / d, u = cross2(q - p, r) / d;
                if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) continue;
                const glm::vec3 at = glm::mix(line[i], line[i + 1], t);
                line.erase(line.begin() + static_cast<std::ptrdiff_t>(i + 1), line.begin() + static_cast<std::ptrdiff_t>(j + 1));
                line.insert(line.begin() + static_cast<std::ptrdiff_t>(i + 1), at);
                break;
            }
        }
    }

    void buildBarriers() {
        for (const TrackBarrier& b : t_.barriers) {
            if (b.road.empty()) {
                std::vector<glm::vec3> line = b.points;
                if (b.closed) line.push_back(line.front());
                buildBarrier(*kit_, b.kind, line, b.height, b.tap, *zones_);
                continue;
            }
            std::size_t road = 0;
            while (t_.roads[road].name != b.road) ++road;
            // Left is against the road's right vector.
            for (float sign : {-1.0f, 1.0f}) {
                if ((sign < 0.0f && b.side == "right") || (sign > 0.0f && b.side == "left")) continue;
                for (const auto& line : roadEdge(b, road, sign)) {
                    buildBarrier(*kit_, b.kind, line, b.height, b.tap, *zones_);
                }
            }
        }
    }

    void buildWater() {
        for (const TrackWater& w : t_.water) {
            const glm::vec3 a{w.min.x, w.level, w.min.y}, b{w.max.x, w.level, w.min.y};
            const glm::vec3 c{w.max.x, w.level, w.max.y}, d{w.min.x, w.level, w.max.y};
            // Counter-clockwise seen from above: a, d, c, b.
            batch_.quad(looks_.water, a, d, c, b);
        }
    }

    void buildProps() {
        for (const PropPlacement& p : layout_.props()) {
            std::mt19937 random(p.seed);
            placeKit(*kit_, *p.prop, p.at, p.yaw, random);
        }
    }

    // Walls round the edge of the world, so nothing leaves it.
    void buildBounds() {
        if (!(t_.boundsMax.x > t_.boundsMin.x)) return;
        const glm::vec2 lo = t_.boundsMin, hi = t_.boundsMax;
        const glm::vec2 mid = (lo + hi) * 0.5f, size = hi - lo;
        const float h = 400.0f, y = 100.0f;
        SceneObject& edges = e_.createObject("Edge", &root_->transform());
        auto wall = [&](glm::vec3 centre, glm::vec3 box) {
            SceneObject& o = e_.createObject("EdgeWall", &edges.transform());
            o.transform().localPosition = centre;
            o.addComponent<BoxCollider>().setSize(box);
            o.tag = "Wall";
        };
        wall({lo.x - 1.0f, y, mid.y}, {2.0f, h, size.y + 4.0f});
        wall({hi.x + 1.0f, y, mid.y}, {2.0f, h, size.y + 4.0f});
        wall({mid.x, y, lo.y - 1.0f}, {size.x + 4.0f, h, 2.0f});
        wall({mid.x, y, hi.y + 1.0f}, {size.x + 4.0f, h, 2.0f});
        // A floor under everything catches a car that finds a gap.
        const float floor = (terrain_ ? t_.terrain.height : 0.0f) - 60.0f;
        wall({mid.x, floor, mid.y}, {size.x + 4.0f, 2.0f, size.y + 4.0f});
    }

    void buildBlocks() {
        auto cone = Material::create({1.0f, 0.42f, 0.05f, 1.0f}, Finish::Gloss);
        for (const TrackBlock& b : t_.blocks) {
            SceneObject& o = e_.createObject(b.name, &root_->transform());
            o.transform().localPosition = b.position;
            o.transform().setLocalEulerAngles(b.rotation);
            BoxCollider& box = o.addComponent<BoxCollider>();
            box.setSize(b.size);
            if (!b.surface.empty()) box.setMaterial(materials_.at(b.surface));
            if (b.wall) o.tag = "Wall";
            auto surface = look(b.surface);
            const bool flat = b.size.y <= 1.0f && b.size.x >= 2.0f && b.size.z >= 2.0f && !b.wall;
            if (flat) {
                o.tag = kCourseTag;
                // Ground: a textured plane on the top face.
                SceneObject& top = e_.createObject("Surface", &o.transform());
                top.transform().localPosition = {0.0f, b.size.y * 0.5f + 0.002f, 0.0f};
                auto& r = top.addComponent<MeshRenderer>();
                r.mesh = makePlaneMesh(b.size.x, b.size.z);
                r.material = surface;
                // Roads, lines and markings lie on it: drawn first, they hide it.
                r.underlay = true;
            } else if (b.size.x < 0.5f && b.size.z < 0.5f) {
                // Small blocks are traffic cones: a cone on a square foot.
                meshPart(o, "Cone", {0.0f, -b.size.y * 0.5f, 0.0f}, makeConeMesh(b.size.x * 0.5f, b.size.y), cone);
                meshPart(o, "Foot", {0.0f, -b.size.y * 0.5f + 0.02f, 0.0f},
                         makeBoxMesh({b.size.x * 1.3f, 0.04f, b.size.z * 1.3f}), cone);
            } else {
                auto& r = o.addComponent<MeshRenderer>();
                r.mesh = makeBoxMesh(b.size);
                r.material = surface;
                // Blocks drawn to any distance; a tall one hides what is behind it.
                if (b.size.y >= 2.0f) kit_->occluders.push_back({b.position, b.size * 0.5f, o.transform().localRotation});
            }
        }
    }

    // One set of every solid box that hides what is behind it.
    void buildOccluders() {
        if (kit_->occluders.empty()) return;
        SceneObject& o = e_.createObject("Occluders", &root_->transform());
        Occluders& set = o.addComponent<Occluders>();
        set.boxes = std::move(kit_->occluders);
        set.range = kOccluderRange;
    }

    void buildMastsAndSigns() {
        auto steel = Material::create({0.55f, 0.57f, 0.6f, 1.0f}, Finish::Metallic);
        auto lamp = Material::create({1.0f, 0.97f, 0.85f, 1.0f});
        lamp->unlit = true;
        SceneObject& lightsRoot = e_.createObject("Lights", &root_->transform());
        for (std::size_t i = 0; i < t_.masts.size(); ++i) {
            const TrackMast& m = t_.masts[i];
            SceneObject& mast = e_.createObject("Mast" + std::to_string(i), &lightsRoot.transform());
            mast.transform().localPosition = m.position;
            // The head faces the middle of the course.
            const glm::vec3 in = -glm::vec3(m.position.x, 0.0f, m.position.z);
            const float yaw = glm::length(in) > 0.01f ? glm::degrees(std::atan2(in.x, in.z)) : 0.0f;
            mast.transform().setLocalEulerAngles({0.0f, yaw, 0.0f});
            MeshRenderer& pole =
                meshPart(mast, "Pole", {0.0f, m.height * 0.5f, 0.0f}, makeCylinderMesh(0.18f, m.height, 12), steel);
            pole.object().addComponent<BoxCollider>().setSize({0.36f, m.height, 0.36f});
            MeshRenderer& head = meshPart(mast, "Head", {0.0f, m.height, 0.4f}, makeBoxMesh({2.4f, 0.9f, 0.3f}), steel);
            meshPart(head.object(), "Lamp", {0.0f, 0.0f, 0.16f}, makeBoxMesh({2.1f, 0.65f, 0.04f}), lamp).castShadows =
                false;
        }
        auto board = Material::create({0.08f, 0.09f, 0.11f, 1.0f}, Finish::Gloss);
        SceneObject& signsRoot = e_.createObject("Signs", &root_->transform());
        for (std::size_t i = 0; i < t_.signs.size(); ++i) {
            const TrackSign& g = t_.signs[i];
            SceneObject& o = e_.createObject("Sign" + std::to_string(i), &signsRoot.transform());
            o.transform().localPosition = g.position;
            o.transform().setLocalEulerAngles(g.rotation);
            auto& br = o.addComponent<MeshRenderer>();
            br.mesh = makeBoxMesh({g.board.x, g.board.y, 0.3f});
            br.material = board;
            const float ground = layout_.groundAt(g.position.x, g.position.z);
            const float postHeight = std::max(g.position.y - ground, 0.5f);
            for (float side : {-1.0f, 1.0f}) {
                meshPart(o, "Post", {side * g.board.x * 0.4f, -postHeight * 0.5f, 0.3f},
                         makeCylinderMesh(0.2f, postHeight, 10), steel);
            }
            // Lettered on both faces: a banner is read coming either way.
            for (const bool back : {false, true}) {
                SceneObject& text = e_.createObject(back ? "TextBack" : "Text", &o.transform());
                text.transform().localPosition = {0.0f, 0.0f, back ? 0.17f : -0.17f};
                if (back) text.transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
                TextMesh& mesh = text.addComponent<TextMesh>();
                mesh.characterSize = g.size;
                mesh.color = {1.0f, 0.85f, 0.2f, 1.0f};
                mesh.bold = true;
                mesh.setText(g.english);
                auto& language = text.addComponent<LanguageTextMeshComponent>();
                language.EnglishText = g.english;
                language.ChineseText = g.chinese;
            }
        }
    }

    void buildZones() {
        for (std::size_t i = 0; i < t_.zones.size(); ++i) {
            SceneObject& o = e_.createObject("WallTap" + std::to_string(i), &zones_->transform());
            o.transform().localPosition = t_.zones[i].position;
            o.transform().setLocalEulerAngles(t_.zones[i].rotation);
            BoxCollider& box = o.addComponent<BoxCollider>();
            box.setSize(t_.zones[i].size);
            box.setIsTrigger(true);
            o.tag = "WallTap";
        }
    }

    void buildCamerasAndSpawn() {
        // The chase camera rig: the rig follows the car, the pivot takes the
        // impact shake, the lens sits on the pivot. It starts behind the spawn.
        SceneObject& spawn = e_.createObject("SpawnPoint");
        spawn.transform().localPosition = t_.spawnPosition;
        spawn.transform().setLocalEulerAngles(t_.spawnRotation);
        SceneObject& rig = e_.createObject("ChaseCamera");
        rig.transform().localPosition = t_.spawnPosition + spawn.transform().rotation() * glm::vec3(0.0f, 2.0f, -6.0f);
        rig.transform().localRotation = spawn.transform().rotation();
        VHX_Camera& chase = rig.addComponent<VHX_Camera>();
        SceneObject& pivot = e_.createObject("Pivot", &rig.transform());
        chase.pivot = &pivot;
        SceneObject& lens = e_.createObject("Camera", &pivot.transform());
        lens.tag = "MainCamera";
        Camera& camera = lens.addComponent<Camera>();
        camera.isMain = true;
        // Far enough to see the course's far side, and no further: what lies
        // beyond is fog.
        const glm::vec2 extent = t_.boundsMax - t_.boundsMin;
        if (extent.x > 0.0f) camera.farClipPlane = std::clamp(glm::length(extent), 300.0f, 1000.0f);
        addSpeedEffect(lens);
        SceneObject& trackside = e_.createObject("TracksideCamera");
        VHX_FixedCamera& fixed = trackside.addComponent<VHX_FixedCamera>();
        for (const TrackCamera& c : t_.cameras) {
            fixed.stations.push_back({c.position, c.target, c.range, c.follow, c.fieldOfView});
        }
        if (!t_.cameras.empty()) trackside.transform().localPosition = t_.cameras.front().position;
        SpawnPoint& spawnPoint = spawn.addComponent<SpawnPoint>();
        spawnPoint.camera = &chase;
        // A car 20 m below the lowest ground of the track has left the world.
        float lowest = t_.spawnPosition.y;
        for (const TrackBlock& b : t_.blocks) lowest = std::min(lowest, b.position.y - 0.5f * b.size.y);
        for (const auto& road : *samples_) {
            for (const RoadSample& s : road) lowest = std::min(lowest, s.centre.y);
        }
        if (terrain_) {
            for (float h : terrain_->heights()) lowest = std::min(lowest, h);
        }
        CarReset& reset = spawn.addComponent<CarReset>();
        reset.fallLimitY = lowest - 20.0f;
        reset.courseTag = kCourseTag;
        buildRaceScreen(spawnPoint);
    }

    const TrackData& t_;
    Engine& e_;
    SceneObject* root_ = nullptr;
    SceneObject* solids_ = nullptr;
    SceneObject* zones_ = nullptr;
    std::map<std::string, std::shared_ptr<PhysicsMaterial>> materials_;
    std::map<std::string, std::shared_ptr<Material>> looks_by_surface_;
    TrackLayout layout_;
    const std::vector<std::vector<RoadSample>>* samples_ = nullptr;
    const TerrainShape* terrain_ = nullptr;
    KitLooks looks_;
    StaticBatch batch_;
    std::unique_ptr<KitContext> kit_;
};

}  // namespace

void buildTrackScene(const TrackData& track) { TrackBuild(track).run(); }

std::string registerTrack(Engine& engine, const std::filesystem::path& file) {
    auto track = std::make_shared<const TrackData>(readTrackFile(file));
    engine.scenes().registerScene(track->scene, [track](Scene&) { buildTrackScene(*track); });
    registerTrackPicture(engine, track);
    return track->scene;
}

}  // namespace cs

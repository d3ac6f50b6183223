#include "content/TrackGeometry.h"

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/MeshShapes.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace cs {

namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

// Centripetal Catmull-Rom between p1 and p2 (no loops or overshoot at
// uneven point spacing), t in 0..1.
glm::vec3 catmullRom(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, float t) {
    auto knot = [](float k, glm::vec3 a, glm::vec3 b) { return k + std::max(std::sqrt(glm::length(b - a)), 1e-3f); };
    const float t0 = 0.0f, t1 = knot(t0, p0, p1), t2 = knot(t1, p1, p2), t3 = knot(t2, p2, p3);
    const float u = t1 + (t2 - t1) * t;
    const glm::vec3 a1 = (t1 - u) / (t1 - t0) * p0 + (u - t0) / (t1 - t0) * p1;
    const glm::vec3 a2 = (t2 - u) / (t2 - t1) * p1 + (u - t1) / (t2 - t1) * p2;
    const glm::vec3 a3 = (t3 - u) / (t3 - t2) * p2 + (u - t2) / (t3 - t2) * p3;
    const glm::vec3 b1 = (t2 - u) / (t2 - t0) * a1 + (u - t0) / (t2 - t0) * a2;
    const glm::vec3 b2 = (t3 - u) / (t3 - t1) * a2 + (u - t1) / (t3 - t1) * a3;
    return (t2 - u) / (t2 - t1) * b1 + (u - t1) / (t2 - t1) * b2;
}

glm::vec3 level(glm::vec3 v) {
    v.y = 0.0f;
    const float l = glm::length(v);
    return l > 1e-6f ? v / l : glm::vec3(0.0f, 0.0f, 1.0f);
}

float smooth01(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

float hash2(int x, int z) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Smooth value noise, 0..1, features about `scale` metres across.
float valueNoise(float x, float z, float scale) {
    x /= scale;
    z /= scale;
    const int ix = static_cast<int>(std::floor(x)), iz = static_cast<int>(std::floor(z));
    const float fx = smooth01(x - static_cast<float>(ix)), fz = smooth01(z - static_cast<float>(iz));
    const float a = hash2(ix, iz), b = hash2(ix + 1, iz), c = hash2(ix, iz + 1), d = hash2(ix + 1, iz + 1);
    return (a + (b - a) * fx) * (1.0f - fz) + (c + (d - c) * fx) * fz;
}

}  // namespace

std::vector<RoadSample> sampleRoad(const TrackRoad& road, float step) {
    const auto& p = road.points;
    const int n = static_cast<int>(p.size());
    auto at = [&](int i) -> glm::vec3 {
        if (road.closed) return p[static_cast<std::size_t>(((i % n) + n) % n)];
        if (i < 0) return p[0] * 2.0f - p[1];
        if (i >= n) return p[static_cast<std::size_t>(n - 1)] * 2.0f - p[static_cast<std::size_t>(n - 2)];
        return p[static_cast<std::size_t>(i)];
    };
    // A dense polyline along the curve, then samples at even spacing on it.
    std::vector<glm::vec3> dense;
    const int segments = road.closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const float length = glm::length(at(i + 1) - at(i));
        const int pieces = std::max(2, static_cast<int>(std::ceil(length / 1.0f)));
        for (int k = 0; k < pieces; ++k) {
            dense.push_back(catmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), static_cast<float>(k) / pieces));
        }
    }
    dense.push_back(road.closed ? dense.front() : p.back());
    std::vector<float> along(dense.size(), 0.0f);
    for (std::size_t i = 1; i < dense.size(); ++i) along[i] = along[i - 1] + glm::length(dense[i] - dense[i - 1]);
    const float total = along.back();
    const int count = std::max(2, static_cast<int>(std::round(total / step)) + 1);
    std::vector<RoadSample> out(static_cast<std::size_t>(count));
    std::size_t j = 0;
    for (int i = 0; i < count; ++i) {
        const float d = total * static_cast<float>(i) / static_cast<float>(count - 1);
        while (j + 2 < dense.size() && along[j + 1] < d) ++j;
        const float span = std::max(along[j + 1] - along[j], 1e-6f);
        const float t = std::clamp((d - along[j]) / span, 0.0f, 1.0f);
        out[static_cast<std::size_t>(i)].centre = glm::mix(dense[j], dense[j + 1], t);
        out[static_cast<std::size_t>(i)].distance = d;
    }
    if (road.closed) out.back().centre = out.front().centre;
    const std::size_t m = out.size();
    for (std::size_t i = 0; i < m; ++i) {
        std::size_t a = i == 0 ? (road.closed ? m - 2 : 0) : i - 1;
        std::size_t b = i + 1 == m ? (road.closed ? 1 : m - 1) : i + 1;
        out[i].forward = level(out[b].centre - out[a].centre);
        out[i].right = glm::cross(kUp, out[i].forward);
    }
    // Turning: change of heading per metre (positive yaw turns right).
    for (std::size_t i = 0; i < m; ++i) {
        std::size_t a = i == 0 ? (road.closed ? m - 2 : 0) : i - 1;
        std::size_t b = i + 1 == m ? (road.closed ? 1 : m - 1) : i + 1;
        const float ha = std::atan2(out[a].forward.x, out[a].forward.z);
        const float hb = std::atan2(out[b].forward.x, out[b].forward.z);
        float dh = hb - ha;
        while (dh > glm::pi<float>()) dh -= glm::two_pi<float>();
        while (dh < -glm::pi<float>()) dh += glm::two_pi<float>();
        const float ds = std::max(glm::length(out[b].centre - out[a].centre), 1e-3f);
        out[i].turn = dh / ds;
    }
    // Banking: the outside edge rises in corners, eased in over a few samples.
    if (road.camber != 0.0f) {
        std::vector<float> raw(m);
        for (std::size_t i = 0; i < m; ++i) {
            raw[i] = glm::radians(road.camber) * std::clamp(out[i].turn * 40.0f, -1.0f, 1.0f);
        }
        for (std::size_t i = 0; i < m; ++i) {
            float sum = 0.0f;
            int k = 0;
            for (int o = -4; o <= 4; ++o) {
                long idx = static_cast<long>(i) + o;
                if (road.closed) idx = ((idx % static_cast<long>(m - 1)) + static_cast<long>(m - 1)) % static_cast<long>(m - 1);
                if (idx < 0 || idx >= static_cast<long>(m)) continue;
                sum += raw[static_cast<std::size_t>(idx)];
                ++k;
            }
            out[i].bank = sum / static_cast<float>(std::max(k, 1));
        }
        if (road.closed) out.back().bank = out.front().bank;
    }
    return out;
}

RoadSample between(const RoadSample& a, const RoadSample& b, float t) {
    RoadSample s = a;
    s.centre = glm::mix(a.centre, b.centre, t);
    s.forward = level(glm::mix(a.forward, b.forward, t));
    s.right = glm::cross(kUp, s.forward);
    s.distance = a.distance + (b.distance - a.distance) * t;
    s.turn = a.turn + (b.turn - a.turn) * t;
    s.bank = a.bank + (b.bank - a.bank) * t;
    return s;
}

glm::vec3 roadPoint(const RoadSample& s, float across) {
    return s.centre + s.right * (across * std::cos(s.bank)) - kUp * (across * std::sin(s.bank));
}

float roadOuterHalfWidth(const TrackRoad& road) { return road.width * 0.5f + road.kerbWidth + road.shoulderWidth; }

// Road index ---------------------------------------------------------------------------------

RoadIndex::RoadIndex(const std::vector<std::vector<RoadSample>>& roads, const std::vector<TrackRoad>& roadData) {
    for (std::size_t r = 0; r < roads.size(); ++r) {
        const float hw = roadOuterHalfWidth(roadData[r]), width = roadData[r].width;
        roads_.push_back({roads[r].empty() ? 0.0f : roads[r].back().distance, roadData[r].closed,
                          std::max(30.0f, 8.0f * hw)});
        for (std::size_t i = 0; i + 1 < roads[r].size(); ++i) {
            const glm::vec3 a = roads[r][i].centre, b = roads[r][i + 1].centre;
            const int id = static_cast<int>(segments_.size());
            segments_.push_back({{a.x, a.z}, {b.x, b.z}, a.y, b.y, hw, width, roads[r][i].bank, roads[r][i + 1].bank,
                                 static_cast<int>(r), roads[r][i].distance, roads[r][i + 1].distance});
            const int x0 = static_cast<int>(std::floor(std::min(a.x, b.x) / cell_));
            const int x1 = static_cast<int>(std::floor(std::max(a.x, b.x) / cell_));
            const int z0 = static_cast<int>(std::floor(std::min(a.z, b.z) / cell_));
            const int z1 = static_cast<int>(std::floor(std::max(a.z, b.z) / cell_));
            for (int x = x0; x <= x1; ++x) {
                for (int z = z0; z <= z1; ++z) cells_[{x, z}].push_back(id);
            }
        }
    }
}

NearestRoad RoadIndex::nearest(glm::vec2 p, float within, int except, float along) const {
    NearestRoad best;
    const int reach = static_cast<int>(std::ceil(within / cell_));
    const int cx = static_cast<int>(std::floor(p.x / cell_)), cz = static_cast<int>(std::floor(p.y / cell_));
    // Measured from the road's edge, so a wide road wins over a narrow one
    // whose centre is a little nearer.
    float bestEdge = 1e9f;
    for (int x = cx - reach; x <= cx + reach; ++x) {
        for (int z = cz - reach; z <= cz + reach; ++z) {
            auto it = cells_.find({x, z});
            if (it == cells_.end()) continue;
            for (int id : it->second) {
                const Segment& s = segments_[static_cast<std::size_t>(id)];
                if (s.road == except && along < 0.0f) continue;
                const glm::vec2 ab = s.b - s.a;
                const float t = std::clamp(glm::dot(p - s.a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
                const float at = s.da + (s.db - s.da) * t;
                if (s.road == except) {
                    // The road's own stretch round the point is not another.
                    const Road& r = roads_[static_cast<std::size_t>(s.road)];
                    float gap = std::fabs(at - along);
                    if (r.closed) gap = std::min(gap, r.length - gap);
                    if (gap < r.apart) continue;
                }
                const glm::vec2 off = p - (s.a + ab * t);
                const float d = glm::length(off);
                const float edge = d - s.halfWidth;
                if (edge < bestEdge) {
                    bestEdge = edge;
                    const float y = s.ya + (s.yb - s.ya) * t;
                    // Across the road, positive to its right (x right of z forward).
                    const glm::vec2 right = glm::normalize(glm::vec2(ab.y, -ab.x) + glm::vec2(1e-9f, 0.0f));
                    const float across = std::clamp(glm::dot(off, right), -s.halfWidth, s.halfWidth);
                    const float bank = s.banka + (s.bankb - s.banka) * t;
                    best = {d, s.halfWidth, y, s.width, s.road, at, y - across * std::sin(bank)};
                }
            }
        }
    }
    return best;
}

// Terrain ------------------------------------------------------------------------------------

TerrainShape::TerrainShape(const TrackTerrain& t, const RoadIndex& roads) {
    cell_ = t.cell;
    origin_ = t.min;
    columns_ = std::max(2, static_cast<int>(std::ceil((t.max.x - t.min.x) / t.cell)) + 1);
    rows_ = std::max(2, static_cast<int>(std::ceil((t.max.y - t.min.y) / t.cell)) + 1);
    heights_.resize(static_cast<std::size_t>(columns_ * rows_));
    for (int z = 0; z < rows_; ++z) {
        for (int x = 0; x < columns_; ++x) {
            const glm::vec2 p = origin_ + glm::vec2(static_cast<float>(x), static_cast<float>(z)) * cell_;
            float h = t.height;
            for (const TrackHill& hill : t.hills) {
                const float d = glm::length(p - hill.at) / hill.radius;
                if (d < 1.0f) h += hill.height * 0.5f * (1.0f + std::cos(glm::pi<float>() * d));
            }
            if (t.noise > 0.0f) {
                h += t.noise * (valueNoise(p.x, p.y, 40.0f) - 0.5f) * 2.0f +
                     t.noise * 0.35f * (valueNoise(p.x + 311.0f, p.y - 97.0f, 11.0f) - 0.5f);
            }
            // Under a road the ground sits a little below its surface (banked
            // with it); just beside it, nearly level with its edge, so a
            // wheel off the shoulder does not drop into a trench (it was
            // 0.25 m below on every flat track); it meets the natural ground
            // over roadBlend metres beyond. Ground rising beside the road
            // starts to rise only beyond `reach`, where none of the
            // triangles it is drawn in (or collides in) spans over the road:
            // within a cell's diagonal of the edge, a slope drawn from a high
            // sample to a pressed one stood over the kerbs and the inside of
            // banked corners. Where a triangle still stands over the road,
            // TrackLayout lowers it.
            const float reach = std::max(0.0f, t.cell * 1.45f - 1.5f);
            const float blend = std::max(t.roadBlend, 1e-3f);
            const NearestRoad r = roads.nearest(p, 60.0f + t.roadBlend + reach);
            const float edge = r.distance - r.halfWidth - 1.5f;
            if (edge < t.roadBlend + reach) {
                const float under = r.surface - (r.distance <= r.halfWidth ? 0.15f : 0.05f);
                if (edge <= 0.0f) {
                    h = under;
                } else if (h > under) {
                    h = glm::mix(under, h, smooth01(std::max(edge - reach, 0.0f) / blend));
                } else {
                    h = glm::mix(under, h, smooth01(edge / blend));
                }
            }
            heights_[static_cast<std::size_t>(z * columns_ + x)] = h;
        }
    }
}

void TerrainShape::pressBelow(glm::vec2 lo, glm::vec2 hi, float top, float margin) {
    for (int z = 0; z < rows_; ++z) {
        for (int x = 0; x < columns_; ++x) {
            const glm::vec2 p = origin_ + glm::vec2(static_cast<float>(x), static_cast<float>(z)) * cell_;
            const glm::vec2 outside = glm::max(glm::max(lo - p, p - hi), glm::vec2(0.0f));
            const float d = glm::length(outside);
            if (d > margin) continue;
            float& h = heights_[static_cast<std::size_t>(z * columns_ + x)];
            const float under = top - 0.3f;
            if (h > under) h = glm::mix(under, h, smooth01(d / std::max(margin, 1e-3f)));
        }
    }
}

float TerrainShape::heightAt(float x, float z) const {
    const float fx = std::clamp((x - origin_.x) / cell_, 0.0f, static_cast<float>(columns_ - 1) - 1e-3f);
    const float fz = std::clamp((z - origin_.y) / cell_, 0.0f, static_cast<float>(rows_ - 1) - 1e-3f);
    const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    const float tx = fx - static_cast<float>(ix), tz = fz - static_cast<float>(iz);
    const float a = sample(ix, iz), b = sample(ix + 1, iz), c = sample(ix, iz + 1), d = sample(ix + 1, iz + 1);
    if (tx + tz <= 1.0f) return a + (b - a) * tx + (c - a) * tz;
    return d + (c - d) * (1.0f - tx) + (b - d) * (1.0f - tz);
}

bool TerrainShape::keepUnder(glm::vec3 p, float clearance) {
    const float fx = (p.x - origin_.x) / cell_, fz = (p.z - origin_.y) / cell_;
    if (fx < 0.0f || fz < 0.0f || fx >= static_cast<float>(columns_ - 1) || fz >= static_cast<float>(rows_ - 1)) {
        return false;
    }
    const float over = heightAt(p.x, p.z) - (p.y - clearance);
    if (over <= 0.0f) return false;
    // The same drop at the triangle's three corners takes the ground at p
    // down by as much, and leaves no corner lower than p needs (a corner
    // alone would have to drop `over` divided by its share of p).
    const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    const bool first = (fx - static_cast<float>(ix)) + (fz - static_cast<float>(iz)) <= 1.0f;
    const int corners[3][2] = {{first ? ix : ix + 1, first ? iz : iz + 1}, {ix + 1, iz}, {ix, iz + 1}};
    for (const auto& c : corners) heights_[static_cast<std::size_t>(c[1] * columns_ + c[0])] -= over + 0.005f;
    return true;
}

// Layout -------------------------------------------------------------------------------------

TrackLayout::TrackLayout(const TrackData& t) : t_(t) {
    for (const TrackRoad& road : t_.roads) samples_.push_back(sampleRoad(road));
    index_ = std::make_unique<RoadIndex>(samples_, t_.roads);
    if (t_.terrain.present) {
        terrain_ = std::make_unique<TerrainShape>(t_.terrain, *index_);
        // Unturned blocks of ground (pads, plazas) keep their tops clear.
        for (const TrackBlock& b : t_.blocks) {
            if (b.wall || b.rotation != glm::vec3(0.0f) || b.size.x < 2.0f || b.size.z < 2.0f) continue;
            const glm::vec2 c{b.position.x, b.position.z}, h{b.size.x * 0.5f, b.size.z * 0.5f};
            terrain_->pressBelow(c - h, c + h, b.position.y + b.size.y * 0.5f, 6.0f);
        }
        keepGroundUnderRoads();
    }
    placeProps();
}

// The ground under a road is pressed by each terrain sample's nearest road
// point; on a steep road turning sharply a triangle's corners can take their
// height from road points higher than the road inside it (Ebisu's descending
// turn stood up to 0.48 m over the inner edge). Every road is walked a metre
// along and half a metre across, out to its shoulders' edges, and the ground
// lowered where it still stands over it, again until it stands under all of
// it (lowering for one point can only help another).
void TrackLayout::keepGroundUnderRoads() {
    constexpr float kClearance = 0.1f;  // m the ground stays under the road
    for (int pass = 0; pass < 50; ++pass) {
        bool lowered = false;
        for (std::size_t r = 0; r < samples_.size(); ++r) {
            const auto& s = samples_[r];
            const float half = roadOuterHalfWidth(t_.roads[r]);
            const int across = std::max(2, static_cast<int>(std::ceil(2.0f * half / 0.5f)));
            for (std::size_t i = 0; i + 1 < s.size(); ++i) {
                const int along = std::max(1, static_cast<int>(std::ceil((s[i + 1].distance - s[i].distance) / 1.0f)));
                for (int k = 0; k <= along; ++k) {
                    const RoadSample q = between(s[i], s[i + 1], static_cast<float>(k) / static_cast<float>(along));
                    for (int j = 0; j <= across; ++j) {
                        const float u = -half + 2.0f * half * static_cast<float>(j) / static_cast<float>(across);
                        lowered |= terrain_->keepUnder(roadPoint(q, u), kClearance);
                    }
                }
            }
        }
        if (!lowered) break;
    }
}

float TrackLayout::groundAt(float x, float z) const {
    const NearestRoad r = index_->nearest({x, z}, 8.0f);
    if (r.distance <= r.halfWidth) return r.height;
    return terrain_ ? terrain_->heightAt(x, z) : 0.0f;
}

bool TrackLayout::inWater(glm::vec2 q) const {
    for (const TrackWater& w : t_.water) {
        if (q.x > w.min.x && q.x < w.max.x && q.y > w.min.y && q.y < w.max.y) return true;
    }
    return false;
}

bool TrackLayout::onOtherRoad(glm::vec3 p, std::size_t road, float margin, bool carriageway, float along) const {
    const NearestRoad r = index_->nearest({p.x, p.z}, 60.0f + margin, static_cast<int>(road), along);
    if (r.road < 0 || std::fabs(r.height - p.y) > 1.5f) return false;
    return r.distance < (carriageway ? r.width * 0.5f : r.halfWidth) + margin;
}

bool TrackLayout::overEarlierStretch(glm::vec3 p, std::size_t road, float along, float margin) const {
    const NearestRoad r = index_->nearest({p.x, p.z}, 60.0f + margin, static_cast<int>(road), along);
    if (r.road != static_cast<int>(road) || r.along > along || std::fabs(r.height - p.y) > 1.5f) return false;
    return r.distance < r.width * 0.5f + margin;
}

bool TrackLayout::crossesItself(std::size_t road) const {
    const float half = t_.roads[road].width * 0.5f;
    for (const RoadSample& s : samples_[road]) {
        const NearestRoad r = index_->nearest({s.centre.x, s.centre.z}, half, static_cast<int>(road), s.distance);
        if (r.road == static_cast<int>(road) && r.distance < half && std::fabs(r.height - s.centre.y) <= 1.5f) {
            return true;
        }
    }
    return false;
}

namespace {

// Whether a prop set along a road or scattered would stand in a trackside
// camera's picture: for a still shot, within kClear metres (along the
// ground) of the line from the camera to the point it looks at (trees, palms
// and lamps at a corner filled the near half of the corner's picture); for
// a station that turns with the car, within kNear metres of its line to the
// road it covers over the first kNearOut metres, where a lamp or a tree
// stood in front of the lens (zoomed in on a far car, it filled the view).
bool inStillShot(const TrackData& t, glm::vec3 at) {
    constexpr float kClear = 5.0f, kNear = 3.0f, kNearOut = 15.0f;
    const glm::vec2 q{at.x, at.z};
    for (const TrackCamera& c : t.cameras) {
        const glm::vec2 a{c.position.x, c.position.z}, b{c.target.x, c.target.z};
        const glm::vec2 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        const float u = len2 > 1e-6f ? std::clamp(glm::dot(q - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        const float off = glm::length(q - (a + ab * u));
        if (!c.follow && off < kClear) return true;
        if (c.follow && off < kNear && u * std::sqrt(len2) < kNearOut) return true;
    }
    return false;
}

}  // namespace

void TrackLayout::placeProps() {
    for (std::size_t i = 0; i < t_.props.size(); ++i) {
        const TrackProp& p = t_.props[i];
        std::mt19937 where(static_cast<uint32_t>(p.seed) * 7919u + static_cast<uint32_t>(i));
        // What is set along a road or scattered keeps out of the still shots'
        // pictures; a prop placed by name stands where it was put.
        auto put = [&](glm::vec3 at, float yaw) {
            const uint32_t seed = static_cast<uint32_t>(where());
            if ((!p.road.empty() || p.scatter) && inStillShot(t_, at)) return;
            props_.push_back({&p, at, yaw, seed});
        };
        if (!p.road.empty()) {
            std::size_t road = 0;
            while (t_.roads[road].name != p.road) ++road;
            const auto& s = samples_[road];
            const float total = s.back().distance;
            const float across = roadOuterHalfWidth(t_.roads[road]) + p.offset;
            for (float d = total * p.from; d <= total * p.to + 1e-3f; d += p.every) {
                std::size_t k = 0;
                while (k + 1 < s.size() && s[k + 1].distance < d) ++k;
                const RoadSample& at = s[k];
                const float heading = glm::degrees(std::atan2(at.forward.x, at.forward.z));
                for (float sign : {-1.0f, 1.0f}) {
                    if ((sign < 0 && p.side == "right") || (sign > 0 && p.side == "left")) continue;
                    glm::vec3 pos = at.centre + at.right * (sign * across);
                    // Nothing stands in a junction, where another road crosses.
                    if (onOtherRoad(pos, road, 0.5f, false, at.distance)) continue;
                    pos.y = terrain_ ? std::max(terrain_->heightAt(pos.x, pos.z), at.centre.y - 4.0f) : at.centre.y;
                    // The prop's +x (a lamp's arm) points at the road.
                    put(pos, heading + (sign < 0 ? 0.0f : 180.0f));
                }
            }
        } else if (p.scatter) {
            std::uniform_real_distribution<float> ux(p.areaMin.x, p.areaMax.x), uz(p.areaMin.y, p.areaMax.y);
            int placed = 0;
            for (int tries = 0; placed < p.count && tries < p.count * 20; ++tries) {
                const glm::vec2 q{ux(where), uz(where)};
                const float yaw = std::uniform_real_distribution<float>(0.0f, 360.0f)(where);
                const NearestRoad r = index_->nearest(q, p.clearance + 60.0f);
                if (r.distance < r.halfWidth + p.clearance) continue;
                if (glm::length(q - glm::vec2(t_.spawnPosition.x, t_.spawnPosition.z)) < 30.0f) continue;
                if (inWater(q)) continue;
                put({q.x, terrain_ ? terrain_->heightAt(q.x, q.y) : 0.0f, q.y}, yaw);
                ++placed;
            }
        } else {
            put(p.position, p.yaw);
        }
    }
}

// Static batch -------------------------------------------------------------------------------

Mesh& StaticBatch::mesh(const std::shared_ptr<Material>& material, glm::vec3 at, bool castShadows) {
    if (anchor_) at = *anchor_;
    const float square = squareSize(range_, from_, castShadows);
    const int x = static_cast<int>(std::floor(at.x / square)), z = static_cast<int>(std::floor(at.z / square));
    auto& slot = meshes_[{material.get(), x, z, castShadows, range_, from_}];
    if (!slot.second) {
        slot.first = material;
        slot.second = std::make_shared<Mesh>();
    }
    return *slot.second;
}

void StaticBatch::add(const std::shared_ptr<Material>& material, const Mesh& shape, const glm::mat4& placement,
                      glm::u8vec4 color, bool castShadows) {
    Mesh& m = mesh(material, glm::vec3(placement[3]), castShadows);
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    const glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(placement)));
    for (const Vertex& v : shape.vertices) {
        Vertex w = v;
        w.position = glm::vec3(placement * glm::vec4(v.position, 1.0f));
        w.normal = glm::normalize(normals * v.normal);
        w.color = glm::u8vec4((glm::uvec4(v.color) * glm::uvec4(color)) / 255u);
        m.vertices.push_back(w);
    }
    for (uint32_t i : shape.indices) m.indices.push_back(base + i);
}

void StaticBatch::box(const std::shared_ptr<Material>& material, glm::vec3 centre, glm::vec3 size, float yaw,
                      glm::u8vec4 color, bool castShadows) {
    add(material, unitBox(), placement(centre, yaw, size), color, castShadows);
}

void StaticBatch::quad(const std::shared_ptr<Material>& material, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
                       glm::u8vec4 color, glm::vec2 uvA, glm::vec2 uvC, bool castShadows) {
    Mesh& m = mesh(material, a, castShadows);
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    // Front faces: cross(b - a, c - a) along the outward normal.
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    m.vertices.push_back({a, n, uvA, color});
    m.vertices.push_back({b, n, {uvC.x, uvA.y}, color});
    m.vertices.push_back({c, n, uvC, color});
    m.vertices.push_back({d, n, {uvA.x, uvC.y}, color});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void StaticBatch::shadowQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    const glm::vec3 at = anchor_ ? *anchor_ : a;
    auto& m = shadowMeshes_[{static_cast<int>(std::floor(at.x / chunk_)), static_cast<int>(std::floor(at.z / chunk_))}];
    if (!m) m = std::make_shared<Mesh>();
    const uint32_t base = static_cast<uint32_t>(m->vertices.size());
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    for (const glm::vec3& p : {a, b, c, d}) m->vertices.push_back({p, n, {0.0f, 0.0f}, {255, 255, 255, 255}});
    m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void StaticBatch::build(SceneObject& parent) {
    Engine& e = Engine::current();
    for (auto& [key, mesh] : shadowMeshes_) {
        mesh->changed();
        SceneObject& o = e.createObject("ShadowCaster", &parent.transform());
        MeshRenderer& r = o.addComponent<MeshRenderer>();
        r.mesh = mesh;
        r.shadowOnly = true;
    }
    for (auto& [key, slot] : meshes_) {
        if (slot.second->indices.empty()) continue;
        slot.second->changed();
        SceneObject& o = e.createObject("Batch", &parent.transform());
        MeshRenderer& r = o.addComponent<MeshRenderer>();
        r.mesh = slot.second;
        r.material = slot.first;
        r.castShadows = std::get<3>(key);
        const float range = std::get<4>(key), from = std::get<5>(key);
        r.shadowCastDistance = shadowCastDistance(range);
        if (range > 0.0f || from > 0.0f) {
            DrawDistance& d = o.addComponent<DrawDistance>();
            d.range = range;
            d.from = from;
            const float square = squareSize(range, from, r.castShadows);
            d.centre = (glm::vec2(static_cast<float>(std::get<1>(key)), static_cast<float>(std::get<2>(key))) + 0.5f) * square;
            d.radius = square * 0.7072f;
        }
    }
}

float drawDistanceScale(int qualityLevel) { return qualityLevel <= 0 ? 1.0f : qualityLevel == 1 ? 0.8f : 0.6f; }

void DrawDistance::onEnable() {
    renderer_ = object().getComponent<MeshRenderer>();
    DrawDistances& all = engine().system<DrawDistances>();
    slot_ = all.list_.size();
    all.list_.push_back(this);
    all.changed_ = true;
}

void DrawDistance::onDisable() {
    DrawDistances& all = engine().system<DrawDistances>();
    // Swapped out with the last one, which takes this one's slot.
    DrawDistance* last = all.list_.back();
    all.list_[slot_] = last;
    last->slot_ = slot_;
    all.list_.pop_back();
    all.changed_ = true;
}

void DrawDistances::beginFrame() {
    Camera* camera = list_.empty() ? nullptr : Camera::main();
    if (!camera) return;
    const glm::vec3 p = camera->transform().position();
    const glm::vec2 eye{p.x, p.z};
    const float scale = drawDistanceScale(engine_.platform().qualityLevel);
    // A look switching up to kDrawDistanceSlack late is not seen; at a
    // driving speed the pass runs every few frames instead of every one.
    if (!changed_ && scale == scale_ && glm::length(eye - eye_) < kDrawDistanceSlack) return;
    changed_ = false;
    eye_ = eye;
    scale_ = scale;
    for (DrawDistance* d : list_) {
        MeshRenderer* r = d->renderer_.get();
        if (!r && !(r = (d->renderer_ = d->object().getComponent<MeshRenderer>()).get())) continue;
        const float distance = std::max(glm::length(eye - d->centre) - d->radius, 0.0f);
        const bool shown = distance >= d->from * scale && (d->range <= 0.0f || distance < d->range * scale);
        if (r->enabled() != shown) r->setEnabled(shown);
    }
}

int64_t StaticBatch::triangleCount() const {
    int64_t n = 0;
    for (const auto& [key, slot] : meshes_) n += slot.second->triangleCount();
    for (const auto& [key, mesh] : shadowMeshes_) n += mesh->triangleCount();
    return n;
}

const Mesh& unitBox() {
    static const std::shared_ptr<Mesh> m = makeBoxMesh(glm::vec3(1.0f));
    return *m;
}

const Mesh& unitCylinder(int segments) {
    static std::map<int, std::shared_ptr<Mesh>> cache;
    auto& m = cache[segments];
    if (!m) m = makeCylinderMesh(0.5f, 1.0f, segments);
    return *m;
}

const Mesh& unitCone(int segments) {
    static std::map<int, std::shared_ptr<Mesh>> cache;
    auto& m = cache[segments];
    if (!m) m = makeConeMesh(0.5f, 1.0f, segments);
    return *m;
}

namespace {

// A copy of shape without the triangles facing the ways named (BoxFaces)
// and without triangles of no area.
std::shared_ptr<Mesh> withoutFaces(const Mesh& shape, unsigned faces) {
    auto m = std::make_shared<Mesh>();
    m->vertices = shape.vertices;
    for (std::size_t i = 0; i + 2 < shape.indices.size(); i += 3) {
        const glm::vec3 a = shape.vertices[shape.indices[i]].position, b = shape.vertices[shape.indices[i + 1]].position,
                        c = shape.vertices[shape.indices[i + 2]].position;
        if (glm::length(glm::cross(b - a, c - a)) < 1e-6f) continue;
        const glm::vec3 n = glm::normalize(shape.vertices[shape.indices[i]].normal + shape.vertices[shape.indices[i + 1]].normal +
                                           shape.vertices[shape.indices[i + 2]].normal);
        if (((faces & kBoxBottom) && n.y < -0.99f) || ((faces & kBoxTop) && n.y > 0.99f) ||
            ((faces & kBoxBack) && n.z < -0.99f) || ((faces & kBoxFront) && n.z > 0.99f)) {
            continue;
        }
        m->indices.insert(m->indices.end(), {shape.indices[i], shape.indices[i + 1], shape.indices[i + 2]});
    }
    m->changed();
    return m;
}

}  // namespace

const Mesh& unitBoxNoBottom() { return unitBoxWithout(kBoxBottom); }

const Mesh& unitBoxSides() { return unitBoxWithout(kBoxBottom | kBoxTop); }

const Mesh& unitBoxWithout(unsigned faces) {
    static std::map<unsigned, std::shared_ptr<Mesh>> cache;
    auto& m = cache[faces & 15u];
    if (!m) m = withoutFaces(unitBox(), faces & 15u);
    return *m;
}

const Mesh& unitCylinderNoBottom(int segments) {
    static std::map<int, std::shared_ptr<Mesh>> cache;
    auto& m = cache[segments];
    if (!m) m = withoutFaces(unitCylinder(segments), kBoxBottom);
    return *m;
}

glm::mat4 placement(glm::vec3 at, float yawDegrees, glm::vec3 scale) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), at);
    // A positive yaw turns right seen from above: +90 takes forward (+z) to right (+x).
    m = glm::rotate(m, glm::radians(yawDegrees), kUp);
    return glm::scale(m, scale);
}

}  // namespace cs

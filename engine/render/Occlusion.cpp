#include "engine/render/Occlusion.h"

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace cs {

void Occluders::onEnable() { engine().system<Renderer>().add(*this); }

namespace {

// A polygon of up to eight clip-space points (a quad cut by one plane has
// at most five).
struct Polygon {
    std::array<glm::vec4, 8> p;
    int n = 0;
};

// The part of the polygon at least `near` along the view (w >= near).
Polygon clipNear(const Polygon& in, float near) {
    Polygon out;
    for (int i = 0; i < in.n; ++i) {
        const glm::vec4& a = in.p[i];
        const glm::vec4& b = in.p[(i + 1) % in.n];
        const float da = a.w - near, db = b.w - near;
        if (da >= 0.0f) out.p[out.n++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) out.p[out.n++] = a + (b - a) * (da / (da - db));
    }
    return out;
}

// Depth is kept slightly farther than computed, so rounding never lets an
// occluder seem nearer than it is.
constexpr float kFarther = 1.0f - 1e-4f;

}  // namespace

void OcclusionBuffer::begin(const glm::mat4& viewProj, const glm::vec3& eye, float nearPlane) {
    viewProj_ = viewProj;
    eye_ = eye;
    near_ = std::max(nearPlane, 1e-3f);
    any_ = false;
    std::fill(depth_.begin(), depth_.end(), 0.0f);
}

glm::vec3 OcclusionBuffer::toBuffer(const glm::vec4& clip) const {
    const float inv = 1.0f / clip.w;
    return {(clip.x * inv * 0.5f + 0.5f) * kWidth, (clip.y * inv * 0.5f + 0.5f) * kHeight, inv};
}

void OcclusionBuffer::addBox(const OccluderBox& box) {
    const glm::mat3 axes = glm::mat3_cast(box.rotation);
    const glm::vec3 h = box.halfSize;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            const glm::vec3 normal = axes[axis] * static_cast<float>(sign);
            const glm::vec3 faceCentre = box.centre + normal * h[axis];
            // Only the faces turned to the camera: the others lie behind them.
            if (glm::dot(normal, eye_ - faceCentre) <= 0.0f) continue;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const glm::vec3 du = axes[u] * h[u], dv = axes[v] * h[v];
            Polygon quad;
            quad.n = 4;
            const glm::vec3 corners[4] = {faceCentre - du - dv, faceCentre + du - dv, faceCentre + du + dv,
                                          faceCentre - du + dv};
            for (int i = 0; i < 4; ++i) quad.p[i] = viewProj_ * glm::vec4(corners[i], 1.0f);
            const Polygon front = clipNear(quad, near_);
            for (int i = 1; i + 1 < front.n; ++i) addTriangle(front.p[0], front.p[i], front.p[i + 1]);
        }
    }
}

void OcclusionBuffer::addTriangle(const glm::vec4& ca, const glm::vec4& cb, const glm::vec4& cc) {
    glm::vec3 a = toBuffer(ca), b = toBuffer(cb), c = toBuffer(cc);
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 1e-6f || !std::isfinite(area)) return;
    if (area < 0.0f) {
        std::swap(b, c);
        area = -area;
    }
    // Pixels whose four corners all lie inside: the corners span
    // [x0, x1] x [y0, y1], the pixels [x0, x1) x [y0, y1).
    const int x0 = std::max(0, static_cast<int>(std::ceil(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(kWidth, static_cast<int>(std::floor(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::ceil(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(kHeight, static_cast<int>(std::floor(std::max({a.y, b.y, c.y}))));
    if (x1 <= x0 || y1 <= y0) return;
    // Depth (1/w) is a plane over the screen.
    const float dzdx = ((b.z - a.z) * (c.y - a.y) - (c.z - a.z) * (b.y - a.y)) / area;
    const float dzdy = ((c.z - a.z) * (b.x - a.x) - (b.z - a.z) * (c.x - a.x)) / area;
    auto edge = [](const glm::vec3& p, const glm::vec3& q, float x, float y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    const int cols = x1 - x0 + 1;
    std::vector<uint8_t>& inside = corners_;
    inside.assign(static_cast<std::size_t>(cols) * 2, 0);
    auto row = [&](int y, uint8_t* out) {
        const float fy = static_cast<float>(y);
        for (int x = x0; x <= x1; ++x) {
            const float fx = static_cast<float>(x);
            out[x - x0] = edge(a, b, fx, fy) >= 0.0f && edge(b, c, fx, fy) >= 0.0f && edge(c, a, fx, fy) >= 0.0f;
        }
    };
    uint8_t* below = inside.data();
    uint8_t* above = inside.data() + cols;
    row(y0, below);
    for (int y = y0; y < y1; ++y) {
        row(y + 1, above);
        float* line = depth_.data() + static_cast<std::size_t>(y) * kWidth;
        for (int x = x0; x < x1; ++x) {
            const int i = x - x0;
            if (!(below[i] && below[i + 1] && above[i] && above[i + 1])) continue;
            // The farthest of the pixel's corners.
            const float z = a.z + dzdx * (static_cast<float>(x) - a.x) + dzdy * (static_cast<float>(y) - a.y) +
                            std::min(dzdx, 0.0f) + std::min(dzdy, 0.0f);
            if (z <= 0.0f) continue;
            line[x] = std::max(line[x], z * kFarther);
            any_ = true;
        }
        std::swap(below, above);
    }
}

bool OcclusionBuffer::hidden(const glm::vec3& lo, const glm::vec3& hi) const {
    if (!any_) return false;
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f, nearest = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        const glm::vec4 clip = viewProj_ * glm::vec4(corner, 1.0f);
        // A box reaching the near plane is close enough to be seen.
        if (clip.w < near_) return false;
        const glm::vec3 p = toBuffer(clip);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        nearest = std::max(nearest, p.z);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int x1 = std::min(kWidth, static_cast<int>(std::ceil(maxX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(kHeight, static_cast<int>(std::ceil(maxY)));
    // Wholly off the picture: not this test's to say (the frustum's).
    if (x1 <= x0 || y1 <= y0) return false;
    for (int y = y0; y < y1; ++y) {
        const float* line = depth_.data() + static_cast<std::size_t>(y) * kWidth;
        for (int x = x0; x < x1; ++x) {
            if (line[x] <= nearest) return false;
        }
    }
    return true;
}

int OcclusionBuffer::coveredPixels() const {
    return static_cast<int>(std::count_if(depth_.begin(), depth_.end(), [](float z) { return z > 0.0f; }));
}

}  // namespace cs

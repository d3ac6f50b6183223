/*
 * Generates the vertices and triangles of boxes, cylinders, cones, planes, tyres and wheel rims on
 * the CPU. Each shape function fills a MeshBuilder and ends with build(), which copies the arrays
 * into a new Mesh. Round shapes are outlines turned around the x axis by lathe(); the upright ones
 * are then rotated onto y through append(). Faces go through quad() and triangle(), which take
 * their winding from the vertex normals, so normals have to be right before faces are added. Later
 * steps that mirror a shape must rewind its indices themselves.
 */
#include "engine/render/MeshShapes.h"

#include "engine/render/MeshBuilder_internal.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

// MeshBuilder ------------------------------------------------------------------

uint32_t MeshBuilder::vertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv, glm::u8vec4 color) {
    vertices.push_back({position, normal, uv, color});
    // The index stays valid as the builder grows, because vertices are added at the end and not
    // merged. Corners that need different normals are therefore separate vertices at one position.
    return static_cast<uint32_t>(vertices.size() - 1);
}

// Accepts corners in either order: the cross product gives the face's direction for the order
// passed in, and b and c are swapped if that opposes the summed vertex normals. Normals that point
// inward would turn the face inside out.
void MeshBuilder::triangle(uint32_t a, uint32_t b, uint32_t c) {
    const Vertex& va = vertices[a];
    const Vertex& vb = vertices[b];
    const Vertex& vc = vertices[c];
    glm::vec3 face = glm::cross(vb.position - va.position, vc.position - va.position);
    // The squared length of the cross product is compared, so triangles with an area below about
    // 5e-8 are dropped. lathe() and the rounded box rely on this to discard quads whose corners
    // coincide.
    if (glm::dot(face, face) < 1e-14f) return;
    if (glm::dot(face, va.normal + vb.normal + vc.normal) < 0.0f) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
}

// Corners must follow the outline, since the split runs from a to c. Each half is tested alone, so
// a quad with two equal corners still leaves one good triangle.
void MeshBuilder::quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
}

// Copies the other builder's geometry through a matrix, which must be invertible for the normals.
// The other builder must not be this one, as its vertices are read while this list grows.
void MeshBuilder::append(const MeshBuilder& other, const glm::mat4& transform) {
    // Taken before copying, to shift the incoming indices: with 24 vertices already here, index 3
    // becomes 27.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
    for (Vertex v : other.vertices) {
        v.position = glm::vec3(transform * glm::vec4(v.position, 1.0f));
        v.normal = glm::normalize(normalMatrix * v.normal);
        vertices.push_back(v);
    }
    // A mirroring matrix turns faces inside out; wind them back.
    bool flip = glm::determinant(glm::mat3(transform)) < 0.0f;
    for (std::size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        uint32_t a = base + other.indices[i], b = base + other.indices[i + 1], c = base + other.indices[i + 2];
        // These indices bypass triangle(), so nothing else would correct their winding.
        if (flip) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
}

// Turns an outline of (x, radius) points around the x axis, one ring per point, and joins
// neighbouring rings with quads. Repeating a point with another normal makes a hard edge: the
// quads between the two equal rings have no area and are dropped. A radius of 0 shrinks a ring to
// the centre, leaving one triangle per segment.
void MeshBuilder::lathe(const ProfilePoint* points, int count, int segments) {
    std::vector<uint32_t> previous, ring;
    for (int i = 0; i < count; ++i) {
        const ProfilePoint& p = points[i];
        ring.clear();
        // Runs to segments inclusive: the last vertex repeats the first one's place with u = 1, so
        // the texture does not run backwards across the seam.
        for (int s = 0; s <= segments; ++s) {
            float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
            float c = std::cos(a), sn = std::sin(a);
            ring.push_back(vertex({p.x, p.r * c, p.r * sn}, glm::normalize(glm::vec3(p.nx, p.nr * c, p.nr * sn)),
                                  {static_cast<float>(s) / static_cast<float>(segments), static_cast<float>(i)},
                                  p.color));
        }
        if (!previous.empty()) {
            for (int s = 0; s < segments; ++s) quad(previous[s], previous[s + 1], ring[s + 1], ring[s]);
        }
        previous = ring;
    }
}

void MeshBuilder::mirrorX() {
    for (Vertex& v : vertices) {
        v.position.x = -v.position.x;
        v.normal.x = -v.normal.x;
    }
    // Reflection reverses the winding, so two corners of each triangle trade places to agree with
    // the reflected normals.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
}

std::shared_ptr<Mesh> MeshBuilder::build(const std::string& name) const {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    mesh->vertices = vertices;
    mesh->indices = indices;
    // Called after the arrays are filled, so the new version covers the finished data.
    mesh->changed();
    return mesh;
}

namespace {

// A box into a builder (24 vertices, one normal per face).
void addBox(MeshBuilder& b, glm::vec3 center, glm::vec3 size, glm::u8vec4 color = glm::u8vec4(255)) {
    const glm::vec3 h = size * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            glm::vec3 n(0.0f);
            n[axis] = sign;
            // The other two axes in cyclic order, so for y they are z and x. The corner order
            // below suits the positive side; triangle() rewinds the negative one.
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            uint32_t idx[4];
            const float cu[4] = {-1, 1, 1, -1}, cv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                glm::vec3 p(0.0f);
                p[axis] = sign * h[axis];
                p[u] = cu[k] * h[u];
                p[v] = cv[k] * h[v];
                idx[k] = b.vertex(center + p, n, {(cu[k] + 1) * 0.5f, (cv[k] + 1) * 0.5f}, color);
            }
            b.quad(idx[0], idx[1], idx[2], idx[3]);
        }
    }
}

// Rotates the x axis onto y (for upright shapes made on the lathe).
glm::mat4 xToY() { return glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 0, 1)); }

}  // namespace

// Shapes -------------------------------------------------------------------------

std::shared_ptr<Mesh> makeBoxMesh(glm::vec3 size) {
    MeshBuilder b;
    addBox(b, glm::vec3(0.0f), size);
    return b.build("Box");
}

std::shared_ptr<Mesh> makeRoundedBoxMesh(const RoundedBoxShape& shape) {
    // The floor keeps the divisions by half.y in the taper and by half in the uv finite for a flat
    // box.
    const glm::vec3 half = glm::max(shape.size * 0.5f, glm::vec3(1e-4f));
    // A radius beyond the smallest half side would make the inner box negative; at that limit the
    // box has no flat part along that axis.
    const float r = std::clamp(shape.radius, 0.0f, std::min({half.x, half.y, half.z}));
    const glm::vec3 inner = half - glm::vec3(r);
    const int segs = std::max(1, shape.segments);

    // Sample positions along one axis of a face: the rounded strips get
    // x = e + r tan(θ) for θ up to 45° (the other 45° belong to the next
    // face), so the points land evenly on the arc; the flat middle is one span.
    auto samples = [&](int axis) {
        // Ascending from -half to +half. With half 0.5, radius 0.1 and 3 segments, e is 0.4 and
        // the positive side gives 0.4, 0.427, 0.458 and 0.5.
        std::vector<float> s;
        float e = inner[axis];
        for (int k = segs; k >= 1; --k) s.push_back(-(e + r * std::tan(glm::quarter_pi<float>() * k / segs)));
        s.push_back(-e);
        // With e at zero both ends of the flat span are the same point, so it is added once.
        if (e > 1e-6f) s.push_back(e);
        for (int k = 1; k <= segs; ++k) s.push_back(e + r * std::tan(glm::quarter_pi<float>() * k / segs));
        return s;
    };

    // The cabin's taper: x and z shrink linearly from the bottom to the top.
    // Normals go through the inverse transpose of that map's Jacobian.
    const glm::vec2 top = shape.topScale;
    auto taper = [&](glm::vec3 p, glm::vec3 n, glm::vec3& outP, glm::vec3& outN) {
        // Runs from 0 at the bottom to 1 at the top: a topScale.x of 0.8 gives sx = 0.9 halfway
        // up. Both scales must stay above 0, or the matrix below has no inverse at the top.
        float t = (p.y + half.y) / (2.0f * half.y);
        float sx = 1.0f + (top.x - 1.0f) * t, sz = 1.0f + (top.y - 1.0f) * t;
        float dsx = (top.x - 1.0f) / (2.0f * half.y), dsz = (top.y - 1.0f) / (2.0f * half.y);
        outP = {p.x * sx, p.y, p.z * sz};
        // J = [[sx, x dsx, 0], [0, 1, 0], [0, z dsz, sz]] (rows); n' = J^-T n.
        glm::mat3 j(1.0f);
        j[0][0] = sx;          // column 0 row 0
        j[1][0] = p.x * dsx;   // column 1 row 0
        j[1][2] = p.z * dsz;   // column 1 row 2
        j[2][2] = sz;
        outN = glm::normalize(glm::transpose(glm::inverse(j)) * n);
    };

    MeshBuilder b;
    for (int axis = 0; axis < 3; ++axis) {
        int u = (axis + 1) % 3, v = (axis + 2) % 3;
        std::vector<float> su = samples(u), sv = samples(v);
        for (float sign : {-1.0f, 1.0f}) {
            std::vector<uint32_t> grid(su.size() * sv.size());
            for (std::size_t iv = 0; iv < sv.size(); ++iv) {
                for (std::size_t iu = 0; iu < su.size(); ++iu) {
                    glm::vec3 p(0.0f);
                    p[axis] = sign * half[axis];
                    p[u] = su[iu];
                    p[v] = sv[iv];
                    // The nearest point of the inner box. The offset from it gives the normal, and
                    // a step of r along that lands on the rounded surface. Over the flat middle
                    // the offset is straight out; at 15 degrees into a strip it is (r, 0.268 r),
                    // so the normal is (0.966, 0.259).
                    glm::vec3 core = glm::clamp(p, -inner, inner);
                    glm::vec3 d = p - core;
                    glm::vec3 n(0.0f);
                    if (glm::dot(d, d) > 1e-12f) {
                        n = glm::normalize(d);
                    } else {
                        // Without a radius the point lies on the inner box itself and has no
                        // offset, so the face's own direction is used.
                        n[axis] = sign;
                    }
                    glm::vec3 pos = r > 0.0f ? core + n * r : p;
                    glm::vec3 tp, tn;
                    taper(pos, n, tp, tn);
                    glm::vec2 uv((su[iu] / half[u] + 1.0f) * 0.5f, (sv[iv] / half[v] + 1.0f) * 0.5f);
                    grid[iv * su.size() + iu] = b.vertex(tp, tn, uv);
                }
            }
            for (std::size_t iv = 0; iv + 1 < sv.size(); ++iv) {
                for (std::size_t iu = 0; iu + 1 < su.size(); ++iu) {
                    std::size_t i0 = iv * su.size() + iu;
                    // With a radius of 0 the strips' samples coincide, and their empty quads are
                    // dropped by triangle().
                    b.quad(grid[i0], grid[i0 + 1], grid[i0 + 1 + su.size()], grid[i0 + su.size()]);
                }
            }
        }
    }
    if (shape.unitSpace) {
        // Drawn through a scale equal to size: positions divide by it, and
        // normals multiply by it (the inverse transpose of the division).
        for (Vertex& vx : b.vertices) {
            // Every component of size must be nonzero here. For a size.x of 2, the side at x = 1
            // moves to 0.5 and the object's scale brings it back.
            vx.position /= shape.size;
            vx.normal = glm::normalize(vx.normal * shape.size);
        }
    }
    return b.build("RoundedBox");
}

std::shared_ptr<Mesh> makeCylinderMesh(float radius, float height, int segments) {
    const float h = height * 0.5f;
    // Points are x, radius, then the normal's x and radial parts. Both rims appear twice, once
    // with the cap's normal and once with the side's, to keep the edge sharp.
    const MeshBuilder::ProfilePoint profile[] = {
        {-h, 0.0f, -1, 0}, {-h, radius, -1, 0},  // bottom cap
        {-h, radius, 0, 1}, {h, radius, 0, 1},   // side
        {h, radius, 1, 0}, {h, 0.0f, 1, 0},      // top cap
    };
    MeshBuilder lathe, b;
    // The count must match the profile's length. Fewer than 3 segments would enclose no volume.
    lathe.lathe(profile, 6, std::max(3, segments));
    b.append(lathe, xToY());
    return b.build("Cylinder");
}

std::shared_ptr<Mesh> makeConeMesh(float radius, float height, int segments) {
    // The side's normal leans out of the slope: (r, h) rotated a quarter turn.
    glm::vec2 side = glm::normalize(glm::vec2(radius, height));
    const MeshBuilder::ProfilePoint profile[] = {
        {0.0f, 0.0f, -1, 0}, {0.0f, radius, -1, 0},
        {0.0f, radius, side.x, side.y}, {height, 0.0f, side.x, side.y},
    };
    MeshBuilder lathe, b;
    lathe.lathe(profile, 4, std::max(3, segments));
    b.append(lathe, xToY());
    return b.build("Cone");
}

std::shared_ptr<Mesh> makePlaneMesh(float sizeX, float sizeZ) {
    MeshBuilder b;
    const float hx = sizeX * 0.5f, hz = sizeZ * 0.5f;
    const glm::vec3 up(0, 1, 0);
    uint32_t a = b.vertex({-hx, 0, -hz}, up, {0.0f, 0.0f});
    uint32_t c = b.vertex({hx, 0, -hz}, up, {sizeX, 0.0f});
    uint32_t d = b.vertex({hx, 0, hz}, up, {sizeX, sizeZ});
    uint32_t e = b.vertex({-hx, 0, hz}, up, {0.0f, sizeZ});
    // In this order the corners wind downward; the up normals make triangle() turn them over.
    b.quad(a, c, d, e);
    return b.build("Plane");
}

// Shared by the tyre and the rim so that they meet: a tyre of radius 0.3 gives 0.204 for both.
float rimRadiusFor(float tyreRadius) { return tyreRadius * 0.68f; }

std::shared_ptr<Mesh> makeTyreMesh(float radius, float width, int segments) {
    const float w = width * 0.5f;
    const float inner = rimRadiusFor(radius);
    // The limits leave at least 40% of the width as flat tread and part of the sidewall straight.
    // Radius 0.3 and width 0.2 give min(0.06, 0.0432) = 0.0432.
    const float s = std::min(width * 0.3f, (radius - inner) * 0.45f);  // shoulder radius
    std::vector<MeshBuilder::ProfilePoint> p;
    p.push_back({-w, inner, -1, 0});
    // Inner shoulder: a quarter round from the sidewall to the tread.
    for (int k = 0; k <= 4; ++k) {
        // The angle falls from 180 to 90 degrees, from the sidewall's normal (-1, 0) to the
        // tread's (0, 1). The second arc continues from 90 to 0, and lathe() bridges the gap
        // between them as the tread.
        float a = glm::pi<float>() - glm::half_pi<float>() * static_cast<float>(k) / 4.0f;
        p.push_back({-w + s + s * std::cos(a), radius - s + s * std::sin(a), std::cos(a), std::sin(a)});
    }
    for (int k = 0; k <= 4; ++k) {
        float a = glm::half_pi<float>() - glm::half_pi<float>() * static_cast<float>(k) / 4.0f;
        p.push_back({w - s + s * std::cos(a), radius - s + s * std::sin(a), std::cos(a), std::sin(a)});
    }
    p.push_back({w, inner, 1, 0});
    MeshBuilder b;
    b.lathe(p.data(), static_cast<int>(p.size()), std::max(8, segments));
    return b.build("Tyre");
}

// Builds the wheel facing +x, and turns it to the other side at the end. The width must exceed
// 0.067 for the dish to lie in front of the back disc.
std::shared_ptr<Mesh> makeWheelRimMesh(float tyreRadius, float width, float outwardSign, int spokes) {
    const float rim = rimRadiusFor(tyreRadius);
    const float w = width * 0.5f;
    const float face = w - 0.012f;      // the lip sits just inside the sidewall
    const float dish = face - 0.045f;   // the dark dish behind the spokes
    const float lipIn = rim * 0.86f;
    const glm::u8vec4 metal(255), dark(46, 46, 50, 255);
    const MeshBuilder::ProfilePoint profile[] = {
        {face, rim, 0, 1, metal},        // lip edge
        {face, rim, 1, 0, metal},        // lip face
        {face, lipIn, 1, 0, metal},
        {face, lipIn, 0, -1, metal},     // inside of the lip, down into the dish
        {dish, lipIn, 0, -1, dark},
        {dish, lipIn, 1, 0, dark},       // the dish
        {dish, 0.0f, 1, 0, dark},
    };
    MeshBuilder b;
    b.lathe(profile, 7, 20);
    // The back of the wheel, so it is not see-through from under the car.
    const MeshBuilder::ProfilePoint back[] = {{-w + 0.01f, rim, -1, 0, dark}, {-w + 0.01f, 0.0f, -1, 0, dark}};
    b.lathe(back, 2, 16);

    // Hub and spokes.
    const float hub = rim * 0.2f;
    const MeshBuilder::ProfilePoint hubProfile[] = {
        {dish, hub, 0, 1, metal}, {face - 0.008f, hub, 0, 1, metal},
        {face - 0.008f, hub, 1, 0, metal}, {face - 0.008f, 0.0f, 1, 0, metal},
    };
    b.lathe(hubProfile, 4, 12);
    MeshBuilder spoke;
    // Spokes start inside the hub, at 60% of its radius, and end at the lip's inner edge, so no
    // gap shows at either end.
    const float length = lipIn - hub * 0.6f;
    // The centre and thickness make the spoke reach from the dish to 8 mm behind the lip's face,
    // level with the hub's front.
    addBox(spoke, {(face + dish) * 0.5f - 0.004f, hub * 0.6f + length * 0.5f, 0.0f},
           {face - dish - 0.008f, length, rim * 0.17f}, metal);
    for (int k = 0; k < std::max(1, spokes); ++k) {
        float a = glm::two_pi<float>() * static_cast<float>(k) / static_cast<float>(std::max(1, spokes));
        // Turned around the axle in equal steps, 72 degrees for five spokes.
        b.append(spoke, glm::rotate(glm::mat4(1.0f), a, glm::vec3(1, 0, 0)));
    }
    // Done last, so that lip, back, hub and spokes are reflected together.
    if (outwardSign < 0.0f) b.mirrorX();
    return b.build("WheelRim");
}

}  // namespace cs

#pragma once
// The shapes the game is built from, as meshes in metres. Axes as everywhere:
// x right, y up, z forward. Counts of triangles are kept low: the software
// renderer on these machines is bound by geometry.

#include "engine/render/Mesh.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>

namespace cs {

// A box of the given size centred on the origin; uv 0..1 on each face.
std::shared_ptr<Mesh> makeBoxMesh(glm::vec3 size);

struct RoundedBoxShape {
    glm::vec3 size{1.0f};
    float radius = 0.1f;        // of edges and corners, metres (at most half the smallest side)
    int segments = 3;           // per quarter round
    glm::vec2 topScale{1.0f};   // x and z size of the top relative to the bottom (a cabin narrows upward)
    // Positions divided by size (normals fitted), for an object whose scale
    // is the box size: drawn through that scale, the rounding stays round.
    bool unitSpace = false;
};
std::shared_ptr<Mesh> makeRoundedBoxMesh(const RoundedBoxShape& shape);

// Upright along y, centred on the origin, with caps.
std::shared_ptr<Mesh> makeCylinderMesh(float radius, float height, int segments = 24);
// Base disc at y = 0, tip at y = height.
std::shared_ptr<Mesh> makeConeMesh(float radius, float height, int segments = 20);
// Flat on y = 0, facing up, centred; uv are metres along x and z from the
// -x, -z corner, so a material's textureScale reads as metres per repeat (a
// strip as wide as one repeat shows one line or kerb across it).
std::shared_ptr<Mesh> makePlaneMesh(float sizeX, float sizeZ);

// A tyre around the x axis (the wheel's axle), centred on the origin:
// rounded shoulders; its inner radius leaves room for the rim.
std::shared_ptr<Mesh> makeTyreMesh(float radius, float width, int segments = 28);
// The rim that fills a tyre of that radius and width: a lip, a dark dish and
// spokes, facing outward along +x (outwardSign +1) or -x (-1, a left wheel).
std::shared_ptr<Mesh> makeWheelRimMesh(float tyreRadius, float width, float outwardSign, int spokes = 5);
// The rim's radius inside a tyre of that radius.
float rimRadiusFor(float tyreRadius);

}  // namespace cs

#pragma once
// Rim models, brake discs and calipers as meshes, in a wheel's frame: the
// axle along x, the rim's face outward along +x, centred on the wheel.
// A rim leaves the space behind its spokes open, so the disc and caliper
// show through; its barrel and the plate behind the disc are a separate,
// dark mesh (the inside of a wheel lies in shade), and a polished lip is
// one more, so that a rim's outline reads in any paint.

#include "engine/render/Mesh.h"

#include <memory>

namespace cs {

enum class SpokeLayout {
    Straight,  // n spokes from hub to lip
    Split,     // n pairs that part toward the lip
    Y,         // n spokes that fork halfway out
    Mesh,      // n spokes leaning each way, crossing as a lattice
    Dish,      // a closed face with n slots near the lip
    Turbine,   // n thin blades swept round
    Holes,     // a closed face with n windows halfway out
};

struct RimDesign {
    SpokeLayout layout = SpokeLayout::Straight;
    int spokes = 5;
    float spokeWidth = 0.18f;  // at the lip, share of the rim radius
    float hubWidth = 0.22f;    // at the hub, share of the rim radius
    float concave = 0.02f;     // m the hub sits behind the spokes' outer ends
    float twist = 0.0f;        // degrees the spokes sweep round from hub to lip
    float lip = 0.06f;         // width of the outer lip, share of the rim radius
    float lipDepth = 0.0f;     // m the spokes sit behind the lip (deep dish)
    int rivets = 0;            // bolts round the lip of a three-piece rim
    float hubCap = 0.22f;      // radius of the centre, share of the rim radius
    bool polishedLip = false;  // the lip is bare polished metal, not painted
};

// The painted part of a rim that fills a tyre of that radius and width (see
// rimRadiusFor): spokes, hub, nuts and, unless polished, the lip.
std::shared_ptr<Mesh> makeRimModelMesh(const RimDesign& design, float tyreRadius, float width);
// The rim's barrel and the plate behind the disc, seen between the spokes.
std::shared_ptr<Mesh> makeRimBarrelMesh(const RimDesign& design, float tyreRadius, float width);
// The polished lip with its bolts; null when the design's lip is painted.
std::shared_ptr<Mesh> makeRimLipMesh(const RimDesign& design, float tyreRadius, float width);
// A ventilated disc on its hat, centred on the wheel's plane.
std::shared_ptr<Mesh> makeBrakeDiscMesh(float tyreRadius);
// A caliper astride the disc's rear edge, symmetric about the wheel's plane.
std::shared_ptr<Mesh> makeCaliperMesh(float tyreRadius);

}  // namespace cs

#pragma once
// A car's body as smooth curved meshes made from its measures: cross
// sections along the car (tucked sills, rounded flanks, a shoulder line,
// side glass leaning in to the roof) lofted into one surface with smooth
// normals, its ends rounded in plan, arches cut round the wheels. Lamps,
// indicators, grille, intakes and plates are shaped patches laid on that
// surface. Units are metres in the car's frame: x right, y up from the
// ground, z forward, the axles at z = ±wheelbase / 2.

#include "engine/render/Mesh.h"

#include <memory>

namespace cs {

struct CarBodyMeasures {
    float length = 4.4f, width = 1.75f, height = 1.35f;
    float wheelbase = 2.55f, track = 1.5f, wheelRadius = 0.32f;
    float overhangFront = 0.9f, overhangRear = 0.95f;
    float hoodLength = 1.2f;     // nose to the windscreen's foot
    float bootLength = 0.8f;     // 0: the rear window comes down to the tail (hatch, wagon)
    float beltline = 0.8f;       // shoulder height under the side windows
    float roofLength = 1.2f;
    float windscreenRake = 30.0f, rearRake = 30.0f;  // degrees from the horizontal
    float cabinWidth = 0.78f;    // the roof's width, share of the car's
    float flares = 0.0f;         // extra width over the wheels
    float wedge = 0.02f;         // rise of the shoulder from the nose to the tail
    float shoulder = 0.015f;     // how far the shoulder line stands out of the flank
    enum class Spoiler { None, Lip, Ducktail, Wing, Roof } spoiler = Spoiler::None;
    enum class Lamps { Slim, Square, Round, Popup } lamps = Lamps::Slim;
    enum class Grille { Wide, Twin, Slot, Mouth } grille = Grille::Wide;
    enum class TailLamps { Wrap, Bar, Round, Square } tailLamps = TailLamps::Wrap;
};

struct CarBodyMeshes {
    std::shared_ptr<Mesh> paint;  // every painted panel, mirrors and spoiler included
    std::shared_ptr<Mesh> glass;  // windscreen, side and rear windows
    std::shared_ptr<Mesh> trim;   // lamps, grille, pillars, exhaust and the dark underbody (vertex colours)
    int triangles() const;
};

// Level of detail 0 is the full body; 1 has about half the sections and a
// simpler trim, for a car far from the camera (its outline and colours stay
// those of level 0 to well under a pixel at the distance it is used from).
CarBodyMeshes makeCarBodyMeshes(const CarBodyMeasures& m, int detail = 0);

}  // namespace cs

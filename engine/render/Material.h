#pragma once
// How a surface looks: a colour and a finish, optionally a ground texture
// made in code. Materials are shared: every mesh renderer holding the same
// material changes when it does (repainting a car changes one colour).

#include <glm/vec4.hpp>

#include <memory>

namespace cs {

// Matte: diffuse only. Gloss: paint under a clear coat (a sharp highlight and
// a faint sky reflection at grazing angles). Metallic: coloured reflections of
// the sky, softened. Chrome: a mirror of the sky.
enum class Finish { Matte, Gloss, Metallic, Chrome };

// Textures generated at start-up, tiled by the mesh's uv / textureScale.
// Kerb stripes and painted lines run along u.
enum class SurfaceTexture { None, Asphalt, Grass, Kerb, PaintedLines, Concrete };

struct Material {
    // Display (sRGB) colour, 0..1; alpha below 1 draws blended after the
    // opaque surfaces.
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    Finish finish = Finish::Matte;
    SurfaceTexture texture = SurfaceTexture::None;
    // Mesh uv units per repeat of the texture (for planes: metres), default 1.
    float textureScale = 1.0f;
    // Drawn at its colour, without light or shadow (lamps, markers).
    bool unlit = false;
    // Each quad (uv 0..1) shows a round spot that fades to nothing at its
    // rim instead of a square: particles (smoke, dust).
    bool softSpot = false;

    static std::shared_ptr<Material> create(glm::vec4 color, Finish finish = Finish::Matte) {
        auto m = std::make_shared<Material>();
        m->color = color;
        m->finish = finish;
        return m;
    }
};

}  // namespace cs

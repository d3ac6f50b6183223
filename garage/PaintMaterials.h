#pragma once
// The eight paint materials the garage and every car share: four finishes
// for bodies, four for rims, indexed by paint type (0 matte, 1 gloss,
// 2 metallic, 3 chrome). Colouring one recolours every part that uses it,
// which is how the paint panel's changes show on the car at once.

#include "engine/core/Resources.h"
#include "engine/render/Material.h"

#include <array>
#include <memory>

namespace cs {

class Engine;

class PaintMaterials : public Asset {
public:
    PaintMaterials();
    std::array<std::shared_ptr<Material>, 4> body;
    std::array<std::shared_ptr<Material>, 4> rims;
};

inline constexpr const char* kPaintMaterialsAsset = "Materials/Paint";

// The shared set of an engine (registered on first use, kept for the run).
PaintMaterials& paintMaterials(Engine& engine);

// The material of a paint type; throws std::out_of_range naming the value
// for a type outside 0..3.
const std::shared_ptr<Material>& paintOf(const std::array<std::shared_ptr<Material>, 4>& set, int32_t type);

}  // namespace cs

/*
 * Builds the body and rim materials once per engine and hands out that same set on every later
 * call, looked up through the engine's resources.
 */
#include "garage/PaintMaterials.h"

#include "engine/core/Engine.h"

#include <stdexcept>
#include <string>

namespace cs {

PaintMaterials::PaintMaterials() {
    // The position in this array is the paint type, so the order must match the numbers in saved
    // paint choices and callers.
    const Finish finishes[4] = {Finish::Matte, Finish::Gloss, Finish::Metallic, Finish::Chrome};
    for (int i = 0; i < 4; ++i) {
        body[static_cast<std::size_t>(i)] = Material::create({1.0f, 1.0f, 1.0f, 1.0f}, finishes[i]);
        rims[static_cast<std::size_t>(i)] = Material::create({0.95f, 0.95f, 0.95f, 1.0f}, finishes[i]);
    }
}

PaintMaterials& paintMaterials(Engine& engine) {
    std::shared_ptr<PaintMaterials> set = engine.resources().load<PaintMaterials>(kPaintMaterialsAsset);
    if (!set) {
        auto made = std::make_shared<PaintMaterials>();
        // The lambda holds the shared pointer, so each load through it yields this same set
        // instead of a fresh one.
        engine.resources().registerAsset(kPaintMaterialsAsset, [made] { return made; });
        set = engine.resources().load<PaintMaterials>(kPaintMaterialsAsset);
    }
    return *set;
}

const std::shared_ptr<Material>& paintOf(const std::array<std::shared_ptr<Material>, 4>& set, int32_t type) {
    if (type < 0 || type > 3) {
        throw std::out_of_range("paint type " + std::to_string(type) + " is not one of 0..3");
    }
    return set[static_cast<std::size_t>(type)];
}

}  // namespace cs

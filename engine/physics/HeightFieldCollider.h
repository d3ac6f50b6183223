#pragma once
// Static terrain from a regular grid of heights. Sample (x, z) sits at
// (x * cellSize.x, heights[z * columns + x], z * cellSize.y) in the object's
// axes, so the grid starts at the object's origin and grows along +x and +z.

#include "engine/physics/Collider.h"

#include <glm/vec2.hpp>

#include <vector>

namespace cs {

class HeightFieldCollider : public Collider {
public:
    // columns × rows samples (each at least 2), row after row along +z; cell
    // size in metres along x and z. Throws EngineUsageError on a size mismatch.
    void setHeights(int columns, int rows, const glm::vec2& cellSize, std::vector<float> heights);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    const glm::vec2& cellSize() const { return cellSize_; }
    const std::vector<float>& heights() const { return heights_; }
    // Height of sample (x, z); no interpolation.
    float heightAt(int x, int z) const { return heights_.at(static_cast<std::size_t>(z * columns_ + x)); }

private:
    void buildShape(detail::ShapeBuild& build) const override;
    int columns_ = 0;
    int rows_ = 0;
    glm::vec2 cellSize_{1.0f};
    std::vector<float> heights_;
};

}  // namespace cs

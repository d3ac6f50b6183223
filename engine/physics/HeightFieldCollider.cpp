/*
 * Checks a grid of heights, stores it and, when a shape is wanted, turns it into a Bullet terrain
 * shape for static use. setHeights stores nothing until all its checks have passed, then calls
 * shapeChanged. buildShape later reads the stored grid and fills a ShapeBuild; an empty grid is
 * reported there as an error text, not thrown.
 */
#include "engine/physics/HeightFieldCollider.h"

#include "engine/core/Errors.h"
#include "engine/physics/PhysicsWorld_internal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <string>

namespace cs {

void HeightFieldCollider::setHeights(int columns, int rows, const glm::vec2& cellSize, std::vector<float> heights) {
    if (columns < 2 || rows < 2) {
        throw EngineUsageError("HeightFieldCollider::setHeights: a grid needs at least 2 × 2 samples, got " +
                               std::to_string(columns) + " × " + std::to_string(rows));
    }
    // Both factors are widened before the product, so a large grid can't overflow int.
    if (heights.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
        throw EngineUsageError("HeightFieldCollider::setHeights: " + std::to_string(heights.size()) +
                               " heights for a grid of " + std::to_string(columns) + " × " + std::to_string(rows));
    }
    // Negated so that a NaN size, for which both comparisons are false, is refused too.
    if (!(cellSize.x > 0.0f && cellSize.y > 0.0f)) {
        throw EngineUsageError("HeightFieldCollider::setHeights: the cell size must be positive");
    }
    columns_ = columns;
    rows_ = rows;
    cellSize_ = cellSize;
    heights_ = std::move(heights);
    shapeChanged();
}

void HeightFieldCollider::buildShape(detail::ShapeBuild& build) const {
    build.staticOnly = true;
    if (heights_.empty()) {
        build.error = "no heights were set";
        return;
    }
    // Bullet keeps a pointer to the heights, not a copy, so the build has to own them.
    build.floats = heights_;
    const auto [lo, hi] = std::minmax_element(build.floats.begin(), build.floats.end());
    const float minHeight = *lo;
    const float maxHeight = *hi;
    auto shape = std::make_unique<btHeightfieldTerrainShape>(columns_, rows_, build.floats.data(), minHeight,
                                                             maxHeight, 1, false);
    const glm::vec3 scale(cellSize_.x * build.scale.x, build.scale.y, cellSize_.y * build.scale.z);
    shape->setLocalScaling(detail::toBt(scale));
    build.shape = std::move(shape);
    // Bullet centres the grid on its bounds; move it so sample (0, 0) sits at the origin.
    const glm::vec3 middle(0.5f * static_cast<float>(columns_ - 1) * scale.x, 0.5f * (minHeight + maxHeight) * scale.y,
                           0.5f * static_cast<float>(rows_ - 1) * scale.z);
    // Five columns of 2 m cells at scale 1 span 8 m, so middle.x is 4.
    build.offset.setOrigin(detail::toBt(center() * build.scale + middle));
}

}  // namespace cs

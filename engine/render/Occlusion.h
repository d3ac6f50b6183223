#pragma once
// Occlusion culling: solid boxes (buildings, container stacks) are drawn
// on the CPU into a coarse depth picture of the view, and a mesh whose box
// lies wholly behind them is not drawn. A city street hides most of the
// blocks beyond its own; drawing them costs a software renderer as much as
// the street itself.
//
//   auto& o = object.addComponent<cs::Occluders>();
//   o.boxes.push_back({centre, halfSize, rotation});
//
// The picture is conservative both ways it could go wrong: a pixel counts as
// covered only when the whole pixel lies inside an occluder's face, and it
// keeps the farthest depth of that face over the pixel; a mesh is hidden
// only when every pixel its box touches is covered nearer than the box's
// nearest corner. So what is hidden would not have shown a pixel.

#include "engine/core/Component.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace cs {

// A solid box in the world: nothing behind it shows through it.
struct OccluderBox {
    glm::vec3 centre{0.0f};
    glm::vec3 halfSize{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Boxes that hide what is behind them, in world space. Only those within
// `range` metres of the camera are drawn into the picture, so whatever the
// boxes stand for must be drawn at least that far at every quality level.
class Occluders : public Component {
public:
    std::vector<OccluderBox> boxes;
    float range = 200.0f;

    void onEnable() override;

private:
    friend class Renderer;
    bool registered_ = false;
};

// The coarse depth picture of one view. Depth is kept as 1 / (distance
// along the view), which is linear across the screen: larger is nearer,
// 0 is nothing.
class OcclusionBuffer {
public:
    static constexpr int kWidth = 160, kHeight = 90;

    // Starts a picture for the view-projection matrix (GL clip space, w the
    // distance along the view), seen from eye, with its near plane distance.
    void begin(const glm::mat4& viewProj, const glm::vec3& eye, float nearPlane);
    // Draws a box's faces that face the camera.
    void addBox(const OccluderBox& box);
    // True when the world-space box lo..hi is wholly behind the boxes drawn.
    bool hidden(const glm::vec3& lo, const glm::vec3& hi) const;
    // Pixels covered by some occluder (tests).
    int coveredPixels() const;
    bool empty() const { return !any_; }

private:
    void addTriangle(const glm::vec4& a, const glm::vec4& b, const glm::vec4& c);
    // A clip-space point on the buffer: x, y in pixels, z = 1 / w.
    glm::vec3 toBuffer(const glm::vec4& clip) const;

    glm::mat4 viewProj_{1.0f};
    glm::vec3 eye_{0.0f};
    float near_ = 0.1f;
    bool any_ = false;
    std::vector<float> depth_ = std::vector<float>(kWidth * kHeight, 0.0f);
    std::vector<uint8_t> corners_;  // scratch: which pixel corners a triangle holds
};

}  // namespace cs

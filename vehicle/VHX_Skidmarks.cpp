#include "vehicle/VHX_Skidmarks.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"

#include <glm/geometric.hpp>

namespace cs {

VHX_Skidmarks::VHX_Skidmarks() : sections_(static_cast<std::size_t>(kMaxMarks)) {}

int VHX_Skidmarks::AddSkidMark(const glm::vec3& pos, const glm::vec3& normal, float intensity, int lastIndex) {
    intensity = clamp01(intensity);
    if (!(intensity > 0.0f)) return -1;
    if (lastIndex >= count_) lastIndex = -1;

    glm::vec3 n = glm::dot(normal, normal) > 1e-12f ? glm::normalize(normal) : glm::vec3(0.0f, 1.0f, 0.0f);
    Section s;
    s.position = pos + n * groundOffset;
    s.normal = n;
    s.intensity = intensity;
    s.lastIndex = lastIndex;

    if (lastIndex >= 0) {
        Section& last = sections_[static_cast<std::size_t>(lastIndex)];
        glm::vec3 dir = s.position - last.position;
        float length = glm::length(dir);
        // Too close to say which way the strip runs: keep the older section.
        if (length < minDistance) return lastIndex;
        // The edges lie across the direction of travel, in the ground plane.
        glm::vec3 across = glm::cross(dir / length, n);
        float acrossLength = glm::length(across);
        glm::vec3 half = acrossLength > 1e-6f ? across / acrossLength * (markWidth * 0.5f) : glm::vec3(0.0f);
        s.positionLeft = s.position - half;
        s.positionRight = s.position + half;
        // A strip's first section learns its edges from the second.
        if (last.lastIndex < 0) {
            last.positionLeft = last.position - half;
            last.positionRight = last.position + half;
        }
    } else {
        s.positionLeft = s.position;
        s.positionRight = s.position;
    }

    int index = next_;
    // Once the ring is full the oldest section is overwritten; strips that
    // continued from it start afresh.
    if (count_ == kMaxMarks) {
        for (Section& other : sections_) {
            if (other.lastIndex == index) other.lastIndex = -1;
        }
    }
    sections_[static_cast<std::size_t>(index)] = s;
    next_ = (next_ + 1) % kMaxMarks;
    if (count_ < kMaxMarks) ++count_;
    ++totalAdded_;
    updated = true;
    return index;
}

void registerSkidmarksTemplate(Engine& engine, const std::string& name) {
    engine.resources().registerTemplate(name, "Skidmarks", [](SceneObject& root) { root.addComponent<VHX_Skidmarks>(); });
}

}  // namespace cs

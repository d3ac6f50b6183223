#include "vehicle/VHX_Skidmarks.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"

#include <glm/geometric.hpp>

namespace cs {

VHX_Skidmarks::VHX_Skidmarks()
    : sections_(static_cast<std::size_t>(kMaxMarks)), successor_(static_cast<std::size_t>(kMaxMarks), -1) {}

void VHX_Skidmarks::cutSuccessorsOf(int index) {
    if (branched_) {
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            if (sections_[i].lastIndex != index) continue;
            sections_[i].lastIndex = -1;
            changed_.set(i);
        }
    } else if (int next = successor_[static_cast<std::size_t>(index)]; next >= 0) {
        Section& other = sections_[static_cast<std::size_t>(next)];
        if (other.lastIndex == index) {
            other.lastIndex = -1;
            changed_.set(static_cast<std::size_t>(next));
        }
    }
    successor_[static_cast<std::size_t>(index)] = -1;
}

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
        // A second strip from the same section: the first one's quad used
        // the edges just changed, and single successors no longer tell.
        if (int other = successor_[static_cast<std::size_t>(lastIndex)];
            other >= 0 && other != next_ && sections_[static_cast<std::size_t>(other)].lastIndex == lastIndex) {
            branched_ = true;
            changed_.set(static_cast<std::size_t>(other));
        }
    } else {
        s.positionLeft = s.position;
        s.positionRight = s.position;
    }

    int index = next_;
    // Once the ring is full the oldest section is overwritten; strips that
    // continued from it start afresh.
    if (count_ == kMaxMarks) cutSuccessorsOf(index);
    sections_[static_cast<std::size_t>(index)] = s;
    if (s.lastIndex >= 0) successor_[static_cast<std::size_t>(s.lastIndex)] = index;
    changed_.set(static_cast<std::size_t>(index));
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

#pragma once
// The scene's skid marks: strips of sections laid down by sliding wheels.
// Each section holds where it lies, the ground normal, the strip's two edges
// and how dark it is, so a renderer can draw the strips as quads. Sections
// live in a ring of fixed size: the oldest marks fade out of it as new ones
// come, and adding a section never allocates.

#include "engine/core/Component.h"

#include <glm/vec3.hpp>

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace cs {

class Engine;

class VHX_Skidmarks : public Component {
public:
    struct Section {
        glm::vec3 position{0.0f};       // on the ground, lifted by groundOffset along the normal
        glm::vec3 normal{0.0f, 1.0f, 0.0f};
        glm::vec3 positionLeft{0.0f};   // the strip's edges, markWidth apart
        glm::vec3 positionRight{0.0f};
        float intensity = 0.0f;         // 0..1, opacity of the mark
        int lastIndex = -1;             // the section before it in the same strip; -1 starts a strip
    };

    static constexpr int kMaxMarks = 2048;

    float markWidth = 0.275f;    // m
    float groundOffset = 0.02f;  // m above the ground, so the mark does not flicker into it
    float minDistance = 0.1f;    // m; a section closer than this to the previous one is merged into it

    VHX_Skidmarks();

    // Adds a section at pos continuing the strip that ends at lastIndex (-1:
    // start a new strip) and returns its index, which the caller passes back
    // with its next section. Intensity is clamped to 0..1; at 0 nothing is
    // added and -1 comes back.
    int AddSkidMark(const glm::vec3& pos, const glm::vec3& normal, float intensity, int lastIndex);

    // Sections held now (at most kMaxMarks) and every section ever added.
    int sectionCount() const { return count_; }
    int64_t totalAdded() const { return totalAdded_; }
    const Section& section(int index) const { return sections_.at(static_cast<std::size_t>(index)); }
    // Set by every change; cleared by clearChanges().
    bool updated = false;

    // Sections written or cut from the section before them since the last
    // clearChanges(): a look that keeps its own copy of the strips rewrites
    // only these.
    const std::bitset<kMaxMarks>& changedSections() const { return changed_; }
    void clearChanges() {
        changed_.reset();
        updated = false;
    }

private:
    // Cuts the strips that continue from the section at index, which is
    // about to be overwritten.
    void cutSuccessorsOf(int index);

    std::vector<Section> sections_;
    // The latest section that continued from each section (-1: none), so
    // that overwriting a section cuts its successor without a search.
    std::vector<int> successor_;
    // Set once two sections continued from the same one; from then on a
    // cut searches every section, as a single successor no longer tells.
    bool branched_ = false;
    std::bitset<kMaxMarks> changed_;
    int next_ = 0;
    int count_ = 0;
    int64_t totalAdded_ = 0;
};

// Registers a template under name whose root carries a VHX_Skidmarks, for the
// settings' skid-mark manager.
void registerSkidmarksTemplate(Engine& engine, const std::string& name);

}  // namespace cs

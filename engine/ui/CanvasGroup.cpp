/*
 * Folds the enabled groups from an object up to its root into one answer: alphas multiply and
 * flags are anded.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/SceneObject.h"

namespace cs {

namespace {

template <typename Fn>
void forEachGroup(const SceneObject& object, Fn fn) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        for (CanvasGroup* g : t->object().getComponents<CanvasGroup>()) {
            // Skips a disabled group but not the groups above it; with none enabled, the callers
            // keep their start values, 1 and true.
            if (g->enabled()) fn(*g);
        }
    }
}

}  // namespace

float CanvasGroup::alphaFor(const SceneObject& object) {
    float a = 1.0f;
    // Nested alphas of 0.5 and 0.5 give 0.25.
    forEachGroup(object, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

bool CanvasGroup::interactableFor(const SceneObject& object) {
    bool yes = true;
    forEachGroup(object, [&](const CanvasGroup& g) { yes = yes && g.interactable; });
    return yes;
}

bool CanvasGroup::blocksRaycastsFor(const SceneObject& object) {
    bool yes = true;
    forEachGroup(object, [&](const CanvasGroup& g) { yes = yes && g.blocksRaycasts; });
    return yes;
}

}  // namespace cs

#pragma once
// Settings that apply to an object and all its descendants: fade the whole
// group, switch its controls off, or let the pointer pass through it.
// Groups nest: alphas multiply, and any group that says no wins.

#include "engine/core/Component.h"

namespace cs {

class SceneObject;

class CanvasGroup : public Component {
public:
    // 0..1, multiplies the colour alpha of every image and label in the group.
    float alpha = 1.0f;
    // False: the group's buttons, sliders, fields and dispatchers take no
    // presses, clicks or drags (they still cover what is below them).
    bool interactable = true;
    // False: the group's widgets are not raycast targets; the pointer reaches
    // whatever lies below them.
    bool blocksRaycasts = true;

    // The combined settings of the enabled groups on an object and its ancestors.
    static float alphaFor(const SceneObject& object);
    static bool interactableFor(const SceneObject& object);
    static bool blocksRaycastsFor(const SceneObject& object);
};

}  // namespace cs

#pragma once
// Components that take pointer events from the UI system (buttons, sliders,
// scroll bars, text fields, dispatchers). A press on a raycast target goes to
// the handlers of the first object up its parent chain that has any.
//
// Per pointer, the UI system sends:
//   enter / exit       when the pointer comes over or leaves the object;
//   down               on a press over it;
//   beginDrag, drag    while pressed, once the pointer has moved dragThreshold
//                      pixels from the press, then on every move;
//   up, click, endDrag on release: up and endDrag to those that got down and
//                      beginDrag; click only when released over the same object.
// A handler that is not interactable gets no down, click, beginDrag or drag;
// it still covers what lies below it.

#include "engine/core/Component.h"

#include <glm/vec2.hpp>

namespace cs {

struct PointerEventData {
    glm::vec2 position{0.0f};       // screen pixels, origin bottom-left
    glm::vec2 delta{0.0f};          // screen pixels moved by this step (from the pointer's previous position)
    int pointerId = 0;              // UiSystem::kMousePointerId, a touch's finger id, or a script's id
    glm::vec2 pressPosition{0.0f};  // where the current press began (the position when not pressed)
};

class PointerHandler : public Component {
public:
    // Takes presses, clicks and drags: true unless a CanvasGroup above says
    // otherwise; controls add their own flag.
    virtual bool isInteractable() const;

    virtual void handlePointerEnter(const PointerEventData&) {}
    virtual void handlePointerExit(const PointerEventData&) {}
    virtual void handlePointerDown(const PointerEventData&) {}
    virtual void handlePointerUp(const PointerEventData&) {}
    virtual void handlePointerClick(const PointerEventData&) {}
    virtual void handleBeginDrag(const PointerEventData&) {}
    virtual void handleDrag(const PointerEventData&) {}
    virtual void handleEndDrag(const PointerEventData&) {}
};

}  // namespace cs

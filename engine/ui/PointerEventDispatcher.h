#pragma once
// Raises the pointer events of its object as events game code listens to:
// on-screen pedals and steering wheels, drag areas. Put it on an object with
// a raycast target (an Image, or a Widget with raycastTarget on).

#include "engine/core/Event.h"
#include "engine/ui/PointerHandler.h"

namespace cs {

class PointerEventDispatcher : public PointerHandler {
public:
    Event<const PointerEventData&> onPointerDown;
    Event<const PointerEventData&> onPointerUp;
    Event<const PointerEventData&> onPointerClick;
    Event<const PointerEventData&> onPointerEnter;
    Event<const PointerEventData&> onPointerExit;
    Event<const PointerEventData&> onBeginDrag;
    Event<const PointerEventData&> onDrag;
    Event<const PointerEventData&> onEndDrag;

    void awake() override;

    void handlePointerEnter(const PointerEventData& e) override { onPointerEnter.invoke(e); }
    void handlePointerExit(const PointerEventData& e) override { onPointerExit.invoke(e); }
    void handlePointerDown(const PointerEventData& e) override { onPointerDown.invoke(e); }
    void handlePointerUp(const PointerEventData& e) override { onPointerUp.invoke(e); }
    void handlePointerClick(const PointerEventData& e) override { onPointerClick.invoke(e); }
    void handleBeginDrag(const PointerEventData& e) override { onBeginDrag.invoke(e); }
    void handleDrag(const PointerEventData& e) override { onDrag.invoke(e); }
    void handleEndDrag(const PointerEventData& e) override { onEndDrag.invoke(e); }
};

}  // namespace cs

#pragma once
// The horizontal strip of track entries, dragged sideways between two end
// points. The strip's x is its widget's anchored x (canvas units) when the
// object has a widget, else its transform's world x.
//
// Drag law: each late update with the strip pressed or a touch on the
// screen, the strip moves by that frame's scaled drag step and is then
// clamped to endPoint..startPoint. It follows the drag, stays within the
// ends, and leaves an end again as soon as the drag turns back.

#include "engine/ui/PointerHandler.h"

namespace cs {

class TrackSelectListView : public PointerHandler {
public:
    bool pressing = false;
    int startPoint = 50;  // upper bound of the strip's x
    int endPoint = 0;     // lower bound of the strip's x, set at scene start
    float screenScale = 1.0f;
    float xSpeed = 120.0f;
    float x = 0.0f;  // running sum of the scaled drag steps

    // The lower end for a screen: wider screens show more of the strip.
    static int endPointFor(int width, int height);

    void start() override;
    void lateUpdate() override;
    void handlePointerDown(const PointerEventData&) override { pressing = true; }
    void handlePointerUp(const PointerEventData&) override { pressing = false; }

    float stripX() const;

private:
    void placeStrip(float stripX, bool atEnd);
};

}  // namespace cs

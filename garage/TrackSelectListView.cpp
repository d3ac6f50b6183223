/*
 * Turns drag input into a clamped horizontal position. start derives the scale and lower end from
 * the screen size once, and lateUpdate then reads the position with stripX, adds the step and
 * writes it back through placeStrip.
 */
#include "garage/TrackSelectListView.h"

#include "engine/core/Engine.h"
#include "engine/ui/Widget.h"

#include <algorithm>
#include <cmath>

namespace cs {

int TrackSelectListView::endPointFor(int width, int height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // An aspect of 1.6 gives -4720; a 2000 by 1000 screen gives -0.4 * -595 - 4720 = -4482, a
    // shorter travel.
    const float end = (1.6f - aspect) * -595.0f - 4720.0f;
    return static_cast<int>(std::nearbyint(end));
}

void TrackSelectListView::start() {
    const Platform& screen = engine().platform();
    screenScale = 1366.0f / static_cast<float>(screen.screenWidth);
    endPoint = endPointFor(screen.screenWidth, screen.screenHeight);
    engine().log().info("Endpoint is " + std::to_string(endPoint));
}

float TrackSelectListView::stripX() const {
    if (const Widget* w = object().getComponent<Widget>()) return w->anchoredPosition.x;
    return transform().position().x;
}

void TrackSelectListView::placeStrip(float stripX, bool atEnd) {
    if (Widget* w = object().getComponent<Widget>()) {
        w->anchoredPosition = atEnd ? glm::vec2(stripX, 0.0f) : glm::vec2(stripX, w->anchoredPosition.y);
        return;
    }
    if (atEnd) {
        transform().setPosition({stripX, 0.0f, 0.0f});
    } else {
        // Along the strip's own horizontal axis, by the change of world x.
        const glm::vec3 right = transform().right();
        const glm::vec3 pos = transform().position();
        // Dividing by right.x makes the world x change by exactly the wanted amount on a tilted
        // strip; the test avoids dividing by nearly zero when the axis is almost perpendicular to
        // x.
        if (std::abs(right.x) > 1e-6f) transform().setPosition(pos + right * ((stripX - pos.x) / right.x));
    }
}

void TrackSelectListView::lateUpdate() {
    Input& input = engine().input();
    if (!pressing && input.touchCount() == 0) return;

    const float d = input.touchCount() > 0 ? input.touches()[0].deltaPosition.x / 20.0f
                                           : input.getAxis("Mouse X") / 3.0f;
    // On a screen 1366 wide, a 20-unit touch delta gives d = 1 and a step of 120 * 0.02 = 2.4.
    const float step = screenScale * (d * xSpeed * 0.02f);
    x += step;

    const float low = static_cast<float>(endPoint);
    const float high = static_cast<float>(startPoint);
    const float moved = std::clamp(stripX() + step, low, high);
    // Touching either bound counts as being at an end, where placeStrip also sets y to 0.
    placeStrip(moved, !(moved > low && moved < high));
}

}  // namespace cs

/*
 * Works out how many screen pixels one canvas unit covers and how large the canvas is in its own
 * units. Both are computed from the platform's current screen size at each call, so a resized
 * window needs no notification.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/Engine.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

namespace cs {

float Canvas::scaleFactorFor(glm::vec2 screen, glm::vec2 reference, CanvasScaleMode mode, float match) {
    if (mode == CanvasScaleMode::ConstantPixelSize) return 1.0f;
    if (reference.x <= 0.0f || reference.y <= 0.0f) return 1.0f;
    if (mode == CanvasScaleMode::Expand) return std::min(screen.x / reference.x, screen.y / reference.y);
    // Blend in log space: scale = 2^lerp(log2(w ratio), log2(h ratio), match).
    float logWidth = std::log2(screen.x / reference.x);
    float logHeight = std::log2(screen.y / reference.y);
    float t = std::clamp(match, 0.0f, 1.0f);
    return std::exp2(logWidth + (logHeight - logWidth) * t);
}

glm::vec2 Canvas::screenSize() const {
    // A minimised window may report zero; keep the layout finite.
    const Platform& p = engine().platform();
    return {static_cast<float>(std::max(p.screenWidth, 1)), static_cast<float>(std::max(p.screenHeight, 1))};
}

float Canvas::scaleFactor() const {
    return scaleFactorFor(screenSize(), referenceResolution, scaleMode, matchWidthOrHeight);
}

UiRect Canvas::rect() const {
    // A 1600 x 1200 screen at scale 2 is a canvas of 800 x 600 units.
    glm::vec2 size = screenSize() / scaleFactor();
    return {0.0f, 0.0f, size.x, size.y};
}

void Canvas::awake() {
    if (transform().parent()) {
        engine().log().warning("The Canvas on '" + object().path() +
                               "' is ignored: a canvas belongs on a root object");
    }
    engine().system<UiSystem>();
}

}  // namespace cs

/*
 * Computes a label's draw colour, fading only its alpha by the groups.
 */
#include "engine/ui/TextLabel.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/CanvasGroup.h"

namespace cs {

UiColor TextLabel::drawColor() const {
    UiColor c = color;
    c.a *= CanvasGroup::alphaFor(object());
    return c;
}

}  // namespace cs

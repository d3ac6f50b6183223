/*
 * Computes an image's draw colour afresh on each call, so tint and group fades need no cached
 * copy.
 */
#include "engine/ui/Image.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"

namespace cs {

UiColor Image::drawColor() const {
    UiColor c = color;
    if (const Button* b = object().getComponent<Button>()) c = c * b->tint();
    c.a *= CanvasGroup::alphaFor(object());
    return c;
}

}  // namespace cs

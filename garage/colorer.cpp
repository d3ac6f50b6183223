/*
 * Turns the picker's text into a colour, writes it to the material and logs it.
 */
#include "garage/colorer.h"

#include "engine/core/Engine.h"
#include "garage/ColorPicker.h"

namespace cs {

void colorer::UpdateColor() {
    const std::string text = picker->getRGB();
    const Color c = parseColorText(text);
    if (mat) mat->color = c;
    engine().log().info(text);
}

}  // namespace cs

#pragma once
// A live preview: colours one material from the picker on every change
// (bound to the picker's change event).

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"

#include <memory>

namespace cs {

class ColorPicker;

class colorer : public Component {
public:
    std::shared_ptr<Material> mat;
    Ref<ColorPicker> picker;

    void UpdateColor();
};

}  // namespace cs

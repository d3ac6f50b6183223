#pragma once
// The name of the car standing in the showroom, in the current language.
// CarName sits on a car template (its names from the catalogue);
// CarNameplate on a showroom label follows whichever car is on show.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string>

namespace cs {

class SceneObject;
class TextLabel;

class CarName : public Component {
public:
    std::string english;
    std::string chinese;
};

class CarNameplate : public Component {
public:
    Ref<TextLabel> label;

    void lateUpdate() override;

private:
    Ref<SceneObject> shown_;
    int language_ = -1;
};

}  // namespace cs

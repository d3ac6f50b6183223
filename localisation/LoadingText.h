#pragma once
// The animated loading caption: the word of the current language followed by
// one, two and three dots in turn, one step per interval.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/TextLabel.h"

#include <string>

namespace cs {

class LoadingText : public Component {
public:
    std::string text = "LOADING";
    std::string dots = ".";
    float intervals = 0.1f;  // seconds per step
    bool alive = false;
    Ref<TextLabel> text_obj;  // the label of its own object when not set
    float time = 0.0f;

    void onEnable() override;
    void start() override;
    void update() override;
};

}  // namespace cs

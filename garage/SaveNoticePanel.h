#pragma once
// The garage's save notice: a panel over the showroom that tells the player,
// in the current language, that the save was restored, started anew or
// repaired at this start. It shows itself once there is something to say and
// hides for good when the player presses OK.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string>

namespace cs {

class SceneObject;
class TextLabel;

class SaveNoticePanel : public Component {
public:
    Ref<SceneObject> panel;     // shown while there is a notice
    Ref<TextLabel> message;     // the notice's text

    void update() override;
    // Handler of the OK button.
    void dismiss();

    // Breaks text into lines of at most width columns (a CJK character takes two).
    static std::string wrap(const std::string& text, int width);

private:
    bool shown_ = false;
};

}  // namespace cs

#pragma once
// The garage's menu: which panel is open, one at a time, and the keyboard's
// way back out. Escape (or a gamepad's B or Start) closes the open panel, else
// starts the exit flow (the host's quit dialog takes its own keys).

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <functional>
#include <vector>

namespace cs {

class QuitDialog;
class SceneObject;

class GarageMenu : public Component {
public:
    struct Panel {
        Ref<SceneObject> object;      // active while the panel is open
        std::function<void()> show;   // the panel's own show and hide handlers
        std::function<void()> hide;
    };
    std::vector<Panel> panels;
    Ref<QuitDialog> quitDialog;

    // Opens panel `index` and closes the others.
    void open(std::size_t index);
    // Closes the open panels; false when none was open.
    bool closeOpenPanel();
    bool anyPanelOpen() const;
    // What Escape does.
    void back();

    void update() override;
};

}  // namespace cs

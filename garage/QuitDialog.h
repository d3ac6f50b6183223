#pragma once
// The way out of the game: a dialog that asks before the run ends. Escape in
// the garage (with no panel open), the garage's exit button and the window's
// close button all come to requestExit. Put the component on an object that
// stays active; `dialog` is the panel it shows and hides.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace cs {

class SceneObject;

class QuitDialog : public Component {
public:
    Ref<SceneObject> dialog;

    // The exit flow's one entry point: shows the dialog (a second close of
    // the window while it is shown quits).
    void requestExit();
    void Show();
    void Hide();
    bool isShowing() const;
    // The dialog's quit button: the run ends after this frame.
    void Quit();

    void awake() override;
    void onDestroy() override;

private:
    int closeListener_ = 0;
};

}  // namespace cs

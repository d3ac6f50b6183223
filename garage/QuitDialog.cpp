#include "garage/QuitDialog.h"

#include "engine/core/Engine.h"

namespace cs {

void QuitDialog::awake() {
    Ref<QuitDialog> self = this;
    closeListener_ = engine().closeRequested.addListener([self] {
        if (!self) return;
        // Closing the window again while it asks means it.
        if (self->isShowing()) {
            self->Quit();
        } else {
            self->requestExit();
        }
    });
}

void QuitDialog::onDestroy() {
    if (closeListener_ != 0) engine().closeRequested.removeListener(closeListener_);
    closeListener_ = 0;
}

void QuitDialog::requestExit() { Show(); }

void QuitDialog::Show() {
    if (dialog) dialog->setActive(true);
}

void QuitDialog::Hide() {
    if (dialog) dialog->setActive(false);
}

bool QuitDialog::isShowing() const { return dialog && dialog->activeSelf(); }

void QuitDialog::Quit() {
    engine().log().info("Quit from the dialog");
    engine().requestQuit();
}

}  // namespace cs

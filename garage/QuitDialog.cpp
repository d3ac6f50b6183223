/*
 * Ties the engine's close request to requestExit from awake until onDestroy.
 */
#include "garage/QuitDialog.h"

#include "bridge/AdShow.h"
#include "engine/core/Engine.h"

namespace cs {

void QuitDialog::awake() {
    Ref<QuitDialog> self = this;
    closeListener_ = engine().closeRequested.addListener([self] {
        if (self) self->requestExit();
    });
}

void QuitDialog::onDestroy() {
    // An id of 0 means no listener is registered, so nothing is removed then.
    if (closeListener_ != 0) engine().closeRequested.removeListener(closeListener_);
    closeListener_ = 0;
}

void QuitDialog::requestExit() { bridge::AdShow::AdQuit(); }

}  // namespace cs

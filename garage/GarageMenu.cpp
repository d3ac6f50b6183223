/*
 * Keeps at most one listed panel open by reading each object's active flag, so no separate record
 * of the open panel can go stale.
 */
#include "garage/GarageMenu.h"

#include "engine/core/Engine.h"
#include "garage/QuitDialog.h"

namespace cs {

void GarageMenu::open(std::size_t index) {
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (i != index && panels[i].object && panels[i].object->activeSelf()) panels[i].hide();
    }
    // A bad index throws std::out_of_range here, after the loop has already hidden the open
    // panels.
    panels.at(index).show();
}

bool GarageMenu::anyPanelOpen() const {
    for (const Panel& p : panels) {
        if (p.object && p.object->activeSelf()) return true;
    }
    return false;
}

bool GarageMenu::closeOpenPanel() {
    bool closed = false;
    for (Panel& p : panels) {
        if (p.object && p.object->activeSelf()) {
            p.hide();
            closed = true;
        }
    }
    return closed;
}

void GarageMenu::back() {
    if (closeOpenPanel()) return;
    if (quitDialog) quitDialog->requestExit();
}

void GarageMenu::update() {
    if (engine().input().getKeyDown(KeyCode::Escape)) back();
}

}  // namespace cs

#include "garage/Panels.h"

#include "engine/core/SceneObject.h"

namespace cs {

void MainPanel::ShowPanel() { object().setActive(true); }
void MainPanel::HidePanel() { object().setActive(false); }

void OtherPanel::ShowPanel() { object().setActive(true); }
void OtherPanel::HidePanel() { object().setActive(false); }

void RacePanel::ShowPanel() { object().setActive(true); }
void RacePanel::HidePanel() { object().setActive(false); }

}  // namespace cs

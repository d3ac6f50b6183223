#pragma once
// The host-dependent parts of the scenes: the receiver of the host's answers,
// and in the garage the money panel (opened from the money box), the privacy /
// more games / logout buttons with the e-mail line, the exit and logout
// confirmations and the advert icon.

namespace cs {

class Cars;
class Engine;
class SceneObject;

// The root object "ClientIdeObject" with the receiver; the first one of a run
// stays in charge, later ones remove themselves.
void buildHostReceiver(Engine& engine);

// Builds under the garage canvas, after the garage menu (which opens and
// closes these panels like its own). `showroomLayer` is the showroom's own group
// (money box, arrows, buy and select), hidden while the money panel is open.
//   "Showroom/MoneyBox" (a button) opens "MoneyPanel" with "Watch" and "Close";
//   "HostButtons" (bottom left): "Privacy", "MoreGames", "Logout", "Email";
//   "ExitPanel" and "LogoutPanel" (hidden) with "Confirm" and "Cancel";
//   "AdIcon", shown only on channels that allow it.
void buildGarageHostPanels(SceneObject& canvas, SceneObject& showroomLayer, Cars& showroom);

}  // namespace cs

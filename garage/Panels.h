#pragma once
// Menu panels that buttons show and hide. Each component shows or hides the
// scene object it sits on: show activates that object, hide deactivates it.

#include "engine/core/Component.h"

namespace cs {

// The garage's main menu.
class MainPanel : public Component {
public:
    void ShowPanel();
    void HidePanel();
};

// A panel opened from the main menu (upgrades, tuning, ...).
class OtherPanel : public Component {
public:
    void ShowPanel();
    void HidePanel();
};

// The track selection panel.
class RacePanel : public Component {
public:
    void ShowPanel();
    void HidePanel();
};

}  // namespace cs

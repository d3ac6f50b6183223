#pragma once
// Menu panels that buttons show and hide. Each component shows or hides the
// scene object it sits on: show activates that object, hide deactivates it.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace cs {

// The garage's main menu.
class MainPanel : public Component {
public:
    void ShowPanel();
    void HidePanel();
};

// A panel opened from the main menu (upgrades, tuning, ...). Opening and
// closing it are ad moments.
class OtherPanel : public Component {
public:
    void ShowPanel();
    void HidePanel();
};

// The track selection panel; its opening is the track-choice ad moment.
class RacePanel : public Component {
public:
    void ShowPanel();
    void HidePanel();
};

class TextLabel;

// The line of a garage panel that names the car the panel acts on: the
// current car, which may differ from the one on show. Written when the panel
// opens and kept up to date while it is open.
class CurrentCarLabel : public Component {
public:
    Ref<TextLabel> label;

    void onEnable() override { refresh(); }
    void update() override;
    void refresh();

private:
    float sinceRefresh_ = 0.0f;
};

}  // namespace cs

#pragma once
// The look shared by every screen: colours and the sizes that recur. Screens
// take their colours from here instead of defining their own.

#include "engine/ui/UiTypes.h"

namespace cs::theme {

// Colours.
inline constexpr UiColor kPanel{0.06f, 0.06f, 0.08f, 0.88f};     // panel backgrounds
inline constexpr UiColor kButton{0.12f, 0.12f, 0.14f, 0.92f};    // an ordinary button
inline constexpr UiColor kAccent{0.93f, 0.36f, 0.10f, 0.95f};    // titles, the chosen button, buy
inline constexpr UiColor kDim{0.35f, 0.08f, 0.08f, 0.92f};       // too expensive
inline constexpr UiColor kText{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr UiColor kMuted{0.70f, 0.70f, 0.74f, 1.0f};      // captions and hints
inline constexpr UiColor kGold{1.0f, 0.85f, 0.2f, 1.0f};         // the combo
inline constexpr UiColor kShade{0.0f, 0.0f, 0.0f, 0.55f};        // boxes behind readouts
inline constexpr UiColor kVeil{0.0f, 0.0f, 0.0f, 0.6f};          // behind a dialog
inline constexpr UiColor kSliderTrack{0.25f, 0.25f, 0.28f, 1.0f};
inline constexpr UiColor kSliderHandle{0.95f, 0.95f, 0.95f, 1.0f};
inline constexpr UiColor kCard{0.16f, 0.16f, 0.19f, 0.96f};      // a track card
inline constexpr UiColor kTouchPad{1.0f, 1.0f, 1.0f, 0.22f};     // on-screen controls

// Sizes, in reference pixels.
inline constexpr float kMargin = 24.0f;         // from the screen's edges
inline constexpr float kPanelTop = 104.0f;      // side panels start under the money box
inline constexpr float kPanelWidth = 420.0f;
inline constexpr float kPanelHeight = 528.0f;   // ends above the bottom row
inline constexpr float kMenuWidth = 220.0f;
inline constexpr float kMenuButtonHeight = 56.0f;
inline constexpr float kMenuGap = 12.0f;
inline constexpr float kTitleSize = 30.0f;
inline constexpr float kCaptionSize = 20.0f;

}  // namespace cs::theme

#pragma once
// The track launcher: each track button chooses a track scene, and the start
// button loads it.

#include "engine/core/Component.h"

#include <string>

namespace cs {

class ToTracks : public Component {
public:
    std::string currTrack;  // scene name of the chosen track; empty until one is pressed

    void Waterfront() { currTrack = "Waterfront"; }
    void Docks() { currTrack = "Docks_containers"; }
    void Mountains() { currTrack = "Mountains"; }
    void Vladi() { currTrack = "Vladi"; }
    void Green_Track() { currTrack = "Green_Track"; }
    void Green_Track2() { currTrack = "Green_Track2"; }
    void City() { currTrack = "City"; }
    void DriftTrack() { currTrack = "DriftTrack"; }
    void Duster() { currTrack = "Duster"; }
    void Ebisu() { currTrack = "Ebisu"; }

    // The start button: a fresh drift multiplier for the new car, then the
    // chosen scene (an empty or unknown name is refused and the garage stays).
    void runWithNoX();
};

}  // namespace cs

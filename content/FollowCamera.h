#pragma once
// A camera that follows the player's car from behind and above, turning
// with it smoothly, so a drive can be watched before the full chase camera
// with its modes exists.

#include "engine/core/Component.h"

namespace cs {

class FollowCamera : public Component {
public:
    float distance = 6.5f;  // m behind the car
    float height = 2.4f;    // m above it
    float stiffness = 4.0f; // how quickly the camera catches up, 1/s

    void lateUpdate() override;

private:
    bool placed_ = false;
};

}  // namespace cs

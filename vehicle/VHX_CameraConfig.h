#pragma once
// Sizes the chase camera's trailing distance and height to the car it sits
// on: measured from the car's renderers at start (when automatic), handed to
// the chase camera when it takes the car.

#include "engine/core/Component.h"

namespace cs {

class VHX_CameraConfig : public Component {
public:
    bool automatic = true;
    float distance = 10.0f;  // m
    float height = 5.0f;     // m

    void start() override;
    // Copies distance and height into the scene's chase camera, if any.
    void SetCameraSettings();
};

}  // namespace cs

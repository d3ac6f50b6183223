#pragma once
// Turns its object slowly about its own up axis, every frame.

#include "engine/core/Component.h"

namespace cs {

class CamRotator : public Component {
public:
    float speed = 1.0f;  // degrees per second

    void update() override;
};

}  // namespace cs

#pragma once
// The start panel of the opening scene: after 2 seconds of real time it opens
// the garage.

#include "engine/core/Component.h"

namespace cs {

class StartPanel : public Component {
public:
    void start() override;
    Coroutine StartGame();
};

}  // namespace cs

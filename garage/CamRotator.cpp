/*
 * Scales the turn by frame time, so speed holds at any frame rate.
 */
#include "garage/CamRotator.h"

#include "engine/core/Engine.h"

namespace cs {

void CamRotator::update() {
    transform().rotate({0.0f, speed * engine().time().deltaTime, 0.0f});
}

}  // namespace cs

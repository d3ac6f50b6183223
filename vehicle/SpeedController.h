#pragma once
// The player car's speed in km/h, shared with the track's speed-driven
// effects. It reads 1 until a car has written it; every car controller writes
// it once per frame.

namespace cs {

struct SpeedController {
    static float currentCarSpeed;
};

}  // namespace cs

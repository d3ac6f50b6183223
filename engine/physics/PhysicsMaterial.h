#pragma once
// Surface properties of a collider, shared between colliders by pointer so a
// track can give every kerb the same "Kerb" material and the car code can
// tell surfaces apart by name.

#include <string>

namespace cs {

struct PhysicsMaterial {
    std::string name;
    float dynamicFriction = 0.6f;  // sliding friction of body contacts, 0..1
    float staticFriction = 0.6f;   // kept for the game's data; body contacts use dynamicFriction
    float bounciness = 0.0f;       // 0 = no bounce, 1 = elastic
};

}  // namespace cs

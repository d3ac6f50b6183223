#pragma once
// Marks the root of a car model built from the catalogue and keeps the
// catalogue entry it was built from (body style and size for the renderer,
// the values the driving templates use).

#include "content/CarCatalogue.h"
#include "engine/core/Component.h"

namespace cs {

class CarModel : public Component {
public:
    CarEntry entry;
};

}  // namespace cs

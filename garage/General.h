#pragma once
// Garage start-up: frame rate, stored volume, save creation on the first
// start, migration of older saves, the gearbox choice, and the placement of
// the current car in the showroom.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace cs {

class Cars;

class General : public Component {
public:
    Ref<Cars> cars;

    void start() override;

    // Creates the per-car values of every car of the showroom list.
    void CreateSaveFile();
};

}  // namespace cs

#pragma once
// Builders of the start scene and the garage scene.

#include "content/CarCatalogue.h"
#include "content/GaragePanels.h"

#include <vector>

namespace cs {

class Engine;

void registerScenes(Engine& engine, const std::vector<CarEntry>& cars, const std::vector<RimModel>& rims = {},
                    const StoreLinks& links = {}, const std::vector<TrackCard>& tracks = {});

}  // namespace cs

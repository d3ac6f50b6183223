#pragma once
// The paint sample of the paint panel: a ball on a stand beside the car,
// shown while the panel is open. Its `colorer` colours the ball from the
// picker at every change; this component gives it the finish the panel is
// painting with (the body's or the rims' paint type), so the player sees
// the colour and the finish large, also while painting the small rims.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"

#include <memory>

namespace cs {

class SceneObject;
class Visuals;

class PaintSample : public Component {
public:
    Ref<SceneObject> sample;  // the ball and its stand
    Ref<Visuals> visuals;     // the panel whose material the finish follows
    std::shared_ptr<Material> mat;  // the ball's own material (its colorer's)

    // On the panel's object: the sample comes and goes with the panel.
    void onEnable() override;
    void onDisable() override;
    void update() override;
};

}  // namespace cs

#pragma once
// On a car template: builds the brake calipers and the rims on the car's
// wheels from the stored rims choices (model, paint type, colour of its own
// car code), recolours or rebuilds the rims when the paint panel asks, and
// keeps the calipers on the wheels every frame, the front ones turned with
// the steering (they follow the wheels but do not spin with them).
//
// Each wheel's rim instance is the wheel's first child; the rim's visible
// part, which takes the rims paint, is that instance's first child. On the
// left wheels that part is turned half round about the vertical, so every
// rim faces outward, as the same wheel fitted on the other side does.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"

#include <memory>
#include <string>
#include <vector>

namespace cs {

class SceneObject;
class VHX_CarControllerV3;

class CaliperRotator : public Component {
public:
    std::string thisCarName;
    // Its children are the four wheel objects "FL", "FR", "RR" and the rear left.
    Ref<SceneObject> wheels;
    // One template name per rim model, indexed by the stored CURRENTRIMS.
    std::vector<std::string> rims;
    std::string caliper;  // the brake caliper's template name
    std::shared_ptr<Material> rimsMATE, rimsGLOSS, rimsMETALLIC, rimsCHROME;
    std::shared_ptr<Material> currMaterial;
    Ref<SceneObject> fl, fr, rr, rl;      // the caliper holders
    Ref<SceneObject> flW, frW, rrW, rlW;  // their wheels
    Ref<VHX_CarControllerV3> car;

    void awake() override { CreateCalipers(); }
    void onEnable() override { buildRims(); }
    void update() override;

    void CreateCalipers();
    // Re-materials and recolours every rim from the store.
    void UpdateRimsColor();
    // Removes every wheel's rim (at the end of the frame) and builds the
    // stored model in its place.
    void UpdateRims();

private:
    void buildRims();
    std::shared_ptr<Material> rimsMaterial() const;
};

}  // namespace cs

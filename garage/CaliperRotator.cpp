/*
 * Builds two sets of parts for a car's wheels and keeps one of them in step. CreateCalipers makes
 * a separate branch beside the wheel models, with one holder per wheel, and records holder and
 * wheel in pairs for update() to match up. Rims instead hang under the wheels themselves, so they
 * need no work per frame. The stored choices are read again at each build or recolour, so they
 * must be saved before UpdateRims or UpdateRimsColor is called.
 */
#include "garage/CaliperRotator.h"

#include "engine/core/Engine.h"
#include "engine/core/Errors.h"
#include "engine/core/SceneObject.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SceneShown.h"
#include "garage/ColorPicker.h"
#include "garage/PaintMaterials.h"
#include "store/PlayerValues.h"
#include "vehicle/VHX_CarControllerV3.h"

#include <glm/gtc/quaternion.hpp>

#include <stdexcept>

namespace cs {

namespace {

// A left wheel sits on the car's left: its rim faces -x.
bool onTheLeft(const SceneObject& wheel) { return wheel.transform().localPosition.x < 0.0f; }

}  // namespace

std::shared_ptr<Material> CaliperRotator::rimsMaterial() const {
    const std::array<std::shared_ptr<Material>, 4> set{rimsMATE, rimsGLOSS, rimsMETALLIC, rimsCHROME};
    return paintOf(set, PlayerValues::elementInDataSet(thisCarName, "RIMSPAINTTYPE"));
}

void CaliperRotator::CreateCalipers() {
    // Both checks come before any object is created, so a wrongly set up template throws without
    // leaving half a caliper branch behind.
    car = object().getComponentInParent<VHX_CarControllerV3>();
    if (!car) {
        throw std::runtime_error("CaliperRotator on '" + object().path() +
                                 "' has no VHX_CarControllerV3 above it: the car template is set up wrongly");
    }
    if (!wheels) throw std::runtime_error("CaliperRotator on '" + object().path() + "' has no wheels object");
    Engine& e = engine();
    SceneObject& calipers = e.createObject("Calipers", &transform());
    calipers.transform().localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    calipers.transform().localPosition = wheels->transform().localPosition;
    calipers.transform().localScale = glm::vec3(1.0f);
    for (Transform* w : wheels->transform().children()) {
        SceneObject& holder = e.createObject(w->object().name + "_caliper", &calipers.transform());
        holder.transform().setLocalEulerAngles(glm::vec3(0.0f));
        holder.transform().localPosition = w->localPosition;
        holder.transform().localScale = w->localScale;
        // With no template name the holders stay empty but are still recorded and still follow
        // their wheels.
        if (!caliper.empty()) {
            Ref<SceneObject> part = e.instantiate(caliper, transform().position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            part->transform().setParent(&holder.transform(), false);
            part->transform().localPosition = glm::vec3(0.0f);
        }
        const std::string& name = w->object().name;
        if (name == "FL") {
            fl = &holder, flW = &w->object();
        } else if (name == "FR") {
            fr = &holder, frW = &w->object();
        } else if (name == "RR") {
            // Any other name counts as the rear left, so with several such children the last one
            // is kept.
            rr = &holder, rrW = &w->object();
        } else {
            rl = &holder, rlW = &w->object();
        }
    }
}

void CaliperRotator::buildRims() {
    if (!wheels) return;
    Engine& e = engine();
    // Loops over a copy of the child list, so creating and parenting objects inside the loop
    // cannot disturb the iteration.
    for (Transform* w : std::vector<Transform*>(wheels->transform().children())) {
        const int32_t model = PlayerValues::elementInDataSet(thisCarName, "CURRENTRIMS");
        currMaterial = rimsMaterial();
        // The negative test must come first, because the cast would turn -1 into a huge index.
        // With three rims, 0 to 2 pass and 3 throws. The signed cast in the message makes an empty
        // list read 0..-1.
        if (model < 0 || static_cast<std::size_t>(model) >= rims.size()) {
            throw std::out_of_range("rim model " + std::to_string(model) + " of " + thisCarName +
                                    " is not one of 0.." + std::to_string(static_cast<int>(rims.size()) - 1));
        }
        Ref<SceneObject> rim = e.instantiate(rims[static_cast<std::size_t>(model)], transform().position(),
                                             glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        rim->transform().setParent(w, false);
        if (rim->transform().childCount() > 0) {
            SceneObject& visible = rim->transform().child(0).object();
            if (MeshRenderer* r = visible.getComponent<MeshRenderer>()) r->material = currMaterial;
            currMaterial->color = parseColorText(PlayerValues::paintInDataSet(thisCarName, "RIMSCOLOR"));
            // A wheel at local x -0.8 gets 180 degrees and one at 0.8 gets none; exactly 0 counts
            // as right. The turn is on the visible child, so resetting the rim's own rotation
            // below does not undo it.
            visible.transform().setLocalEulerAngles(glm::vec3(0.0f, onTheLeft(w->object()) ? 180.0f : 0.0f, 0.0f));
        }
        rim->transform().setLocalEulerAngles(glm::vec3(0.0f));
        rim->transform().localPosition = glm::vec3(0.0f);
        rim->transform().localScale = glm::vec3(1.0f);
    }
}

void CaliperRotator::UpdateRims() {
    engine().log().info("Updating rims");
    if (!wheels) return;
    for (Transform* w : wheels->transform().children()) {
        // The old rim stays the first child until the frame ends, so the new one is added after
        // it. Until then, UpdateRimsColor still reaches the old rim.
        if (w->childCount() > 0) w->child(0).object().destroy();
    }
    buildRims();
}

void CaliperRotator::UpdateRimsColor() {
    if (!wheels) return;
    for (Transform* w : wheels->transform().children()) {
        // Skips a wheel without a rim, or a rim without a visible part, before child(0) is asked
        // for.
        if (w->childCount() == 0 || w->child(0).childCount() == 0) continue;
        currMaterial = rimsMaterial();
        if (MeshRenderer* r = w->child(0).child(0).object().getComponent<MeshRenderer>()) r->material = currMaterial;
        currMaterial->color = parseColorText(PlayerValues::paintInDataSet(thisCarName, "RIMSCOLOR"));
    }
}

void CaliperRotator::update() {
    // The calipers are only seen, and follow the wheel models' present pose.
    if (!car || !sceneShown(engine())) return;
    const float steer = car->caliperRotationAngle;
    auto follow = [](const Ref<SceneObject>& holder, const Ref<SceneObject>& wheel) {
        if (!holder || !wheel) return;
        Transform& h = holder->transform();
        const Transform& w = wheel->transform();
        // The calipers' frame is made as a copy of the wheels' frame beside
        // it: while the two stand alike, a wheel's local position is its
        // holder's (exact, and without two trips through the world pose).
        const Transform* hp = h.parent();
        const Transform* wp = w.parent();
        // Local positions can be copied only if both frames share a parent and have the same
        // position, rotation and scale. If the wheels' frame is moved, turned or scaled away from
        // the calipers' frame, the world position is used instead.
        if (hp && wp && hp->parent() == wp->parent() && hp->localPosition == wp->localPosition &&
            hp->localRotation == wp->localRotation && hp->localScale == wp->localScale) {
            h.localPosition = w.localPosition;
        } else {
            h.setPosition(w.position());
        }
    };
    follow(fl, flW);
    follow(fr, frW);
    follow(rr, rrW);
    follow(rl, rlW);
    // Only the front holders turn; the rear ones keep the zero rotation they were created with.
    if (fl) fl->transform().setLocalEulerAngles(glm::vec3(0.0f, steer, 0.0f));
    if (fr) fr->transform().setLocalEulerAngles(glm::vec3(0.0f, steer, 0.0f));
}

}  // namespace cs

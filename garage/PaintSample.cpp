/*
 * Ties the sample's visibility to this component and copies the finish of the panel's current
 * material on every update.
 */
#include "garage/PaintSample.h"

#include "engine/core/SceneObject.h"
#include "garage/Visuals.h"

namespace cs {

void PaintSample::onEnable() {
    if (sample) sample->setActive(true);
    update();
}

void PaintSample::onDisable() {
    if (sample) sample->setActive(false);
}

void PaintSample::update() {
    if (mat && visuals && visuals->currMaterial) mat->finish = visuals->currMaterial->finish;
}

}  // namespace cs

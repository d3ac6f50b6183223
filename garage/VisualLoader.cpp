/*
 * Picks one of four body materials by the stored paint type, gives it the stored colour and
 * assigns it to the mesh renderer of each listed part. Empty references and parts without a
 * renderer are skipped.
 */
#include "garage/VisualLoader.h"

#include "engine/core/SceneObject.h"
#include "engine/render/MeshRenderer.h"
#include "garage/ColorPicker.h"
#include "garage/PaintMaterials.h"
#include "store/PlayerValues.h"

namespace cs {

void VisualLoader::UpdateVisuals() {
    const std::array<std::shared_ptr<Material>, 4> body{bodyMATE, bodyGLOSS, bodyMETALLIC, bodyCHROME};
    currMaterial = paintOf(body, PlayerValues::elementInDataSet(thisCarName, "PAINTTYPE"));
    // With no material bound for this type, the parts keep the one they have.
    if (!currMaterial) return;
    currMaterial->color = parseColorText(PlayerValues::paintInDataSet(thisCarName, "BODYCOLOR"));
    for (const Ref<SceneObject>& part : bodyParts) {
        if (!part) continue;
        if (MeshRenderer* r = part->getComponent<MeshRenderer>()) r->material = currMaterial;
    }
}

}  // namespace cs

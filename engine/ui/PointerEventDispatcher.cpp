#include "engine/ui/PointerEventDispatcher.h"

#include "engine/core/SceneObject.h"

namespace cs {

void PointerEventDispatcher::awake() {
    // Names for the log line of a listener that fails.
    const std::string where = " of '" + object().path() + "'";
    onPointerDown.name = "onPointerDown" + where;
    onPointerUp.name = "onPointerUp" + where;
    onPointerClick.name = "onPointerClick" + where;
    onPointerEnter.name = "onPointerEnter" + where;
    onPointerExit.name = "onPointerExit" + where;
    onBeginDrag.name = "onBeginDrag" + where;
    onDrag.name = "onDrag" + where;
    onEndDrag.name = "onEndDrag" + where;
}

}  // namespace cs

/*
 * Gives pointer handlers their default interactable answer, taken from the groups.
 */
#include "engine/ui/PointerHandler.h"

#include "engine/ui/CanvasGroup.h"

namespace cs {

bool PointerHandler::isInteractable() const { return CanvasGroup::interactableFor(object()); }

}  // namespace cs

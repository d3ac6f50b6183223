/*
 * Gives the shared static speed its one definition and its nonzero starting value.
 */
#include "vehicle/SpeedController.h"

namespace cs {

float SpeedController::currentCarSpeed = 1.0f;

}  // namespace cs

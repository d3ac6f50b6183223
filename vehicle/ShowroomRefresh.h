#pragma once
// The showroom's refresh after a stage or tuning change: the model standing in
// the showroom reloads its upgrades and tuning from the store, so new ride
// heights and wheel offsets show at once. The gear curves are not rebuilt.
// The showroom component calls it from Cars::updateCar() with its currentCar.

namespace cs {

class SceneObject;

// Runs the TuningStageLoad of the VHX_CarControllerV3 on model's root; throws
// NullReferenceError when the model has none.
void updateCarModel(SceneObject& model);

}  // namespace cs

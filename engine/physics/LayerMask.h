#pragma once
// Layers: every scene object has a layer 0..31 (SceneObject::layer); queries
// take a mask with one bit per layer.

#include <cstdint>

namespace cs {

using LayerMask = uint32_t;

constexpr LayerMask kAllLayers = 0xFFFFFFFFu;

constexpr LayerMask layerBit(int layer) { return (layer >= 0 && layer < 32) ? (1u << layer) : 0u; }

constexpr bool layerInMask(int layer, LayerMask mask) { return (layerBit(layer) & mask) != 0; }

}  // namespace cs

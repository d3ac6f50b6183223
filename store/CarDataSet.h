#pragma once
// The per-car values of a save and the factory tables applied when a save is
// created or migrated.

#include "engine/core/Resources.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace cs {

struct CarElement {
    std::string_view name;
    std::string_view firstValue;
};

// Every car's elements, in the order a new save writes them.
inline constexpr std::array<CarElement, 25> kCarDataSet{{
    {"ISBOUGHT", "0"},
    {"ENGINE", "0"},
    {"ENGINEMAX", "0"},
    {"TURBO", "0"},
    {"TURBOMAX", "0"},
    {"TRANSMISSION", "0"},
    {"TRANSMISSIONMAX", "0"},
    {"WEIGHT", "0"},
    {"WEIGHTMAX", "0"},
    {"BRAKES", "0"},
    {"BRAKESMAX", "0"},
    {"TURBOPSI", "100"},
    {"BRAKEBIAS", "70"},
    {"FRONTSUSPENSION", "17"},
    {"REARSUSPENSION", "17"},
    {"FRONTCAMBER", "15"},
    {"REARCAMBER", "11"},
    {"BRAKEPRESSURE", "100"},
    {"FRONTOFFSET", "50"},
    {"REAROFFSET", "50"},
    {"PAINTTYPE", "1"},
    {"RIMSPAINTTYPE", "3"},
    {"BODYCOLOR", "1.1.1"},
    {"RIMSCOLOR", "95.95.95"},
    {"CURRENTRIMS", "2"},
}};

// The factory tables applied when a save is created or migrated: which cars
// come with a turbo (and its stage), and the paint and rims of every car not
// owned. They are rows of the car catalogue (data/cars.json), registered by
// the content as the asset kFactoryTablesAsset.
struct FactoryTurbo {
    std::string car;
    std::string stage;
};

struct FactoryLook {
    std::string car, paintType, rimsPaintType, bodyColor, rimsColor, currentRims;
};

class FactoryTables : public Asset {
public:
    std::vector<FactoryTurbo> turbos;
    std::vector<FactoryLook> looks;
};

inline constexpr const char* kFactoryTablesAsset = "CarCatalogue/FactoryTables";

// The save migration's own frozen list: the 26 car codes whose wheel offsets
// every migration sets to the neutral "10" (whatever the catalogue holds).
inline constexpr std::array<std::string_view, 26> kFactoryOffsetCars{{
    "AE86", "240SX", "FRLD", "E30", "E36", "E46", "EVO", "WRX", "S14", "S15", "S2000", "RX7", "GT86",
    "GT500", "SPR", "M1", "M4", "G35", "CLA45", "FRS", "Z370", "R34", "GS", "SXT", "R35", "RWB",
}};

}  // namespace cs

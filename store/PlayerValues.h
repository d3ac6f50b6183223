#pragma once
// The only way the game reaches the player's progress: every key and every
// value goes through a fixed character substitution before it is stored, and
// values are read back through the inverse table. There is no cache: each call
// reads or writes the preferences store at once.

#include "engine/core/Ref.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace cs {

class SceneObject;

// A character of a key or value that the substitution table does not hold.
class MissingEntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stored text that should be a decimal integer and is not (or is absent).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PlayerValues {
public:
    PlayerValues() = default;

    static void setValue(const std::string& key, const std::string& val);
    static std::string getValue(const std::string& key);

    static int32_t elementInDataSet(const std::string& carName, const std::string& elementName);
    static std::string paintInDataSet(const std::string& carName, const std::string& elementName);
    static void replaceElementInDataSet(const std::string& carName, const std::string& elementName,
                                        const std::string& val);

    static int32_t playerMoney();
    // Read-modify-write of "PLAYERMONEY" in one store transaction; 32-bit
    // arithmetic that wraps, no bounds.
    static void earnMoney(int32_t howMuch);
    static void spendMoney(int32_t howMuch);

    static bool isCarBought(const std::string& carName);
    static void addCar(const std::string& carName);
    void setCurrentCar(const std::string& carName);

    // Save creation and migration of the per-car values.
    static void addCarData(const std::string& carName);
    static void addTurbo();
    static void visualUpdate();
    static void AddOffset();

    // The car model standing in the showroom now.
    static Ref<SceneObject> currentCarObject;

    // Scrambling, exposed for tests and tools.
    static std::string scramble(const std::string& text);
    static std::string unscramble(const std::string& text);
};

// Decimal integer text: digits, a leading "-" when negative, nothing else.
std::string decimalText(int32_t value);
// Parses decimal integer text (surrounding white space and a leading sign
// allowed); throws FormatError for an empty, non-numeric or out-of-range text.
int32_t parseDecimal(const std::string& text);

}  // namespace cs

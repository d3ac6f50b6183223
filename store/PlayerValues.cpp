/*
 * Keeps the player's money, cars and per-car values as text in the preferences, with keys and
 * values both passed through a fixed character substitution. A car's value is stored under its
 * name, an underscore and the element, such as AE86_TURBO. Reads and writes go through getValue
 * and setValue, which use opposite directions of the same table. The migration steps at the end
 * test for the "0" that addCarData writes, so a car needs its data before they can apply to it.
 */
#include "store/PlayerValues.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "engine/core/SceneObject.h"
#include "store/CarDataSet.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace cs {

Ref<SceneObject> PlayerValues::currentCarObject;

namespace {

// The substitution: each of the 43 characters below maps to the character at
// the same place in kImages. One fixed table for every key and value; no
// character maps to itself.
constexpr std::string_view kSources = ",-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_{|}";
constexpr std::string_view kImages = "SGJY|CKON}E{FP92WVIM0,DAQ64B13TL78RZ-5H._UX";
// Characters are paired by position, so both strings need the same length. Changing any pair would
// make existing saves unreadable.
static_assert(kSources.size() == 43 && kImages.size() == 43);

struct Tables {
    std::array<int, 256> code{};
    std::array<int, 256> decode{};
    Tables() {
        // -1 marks a character without a partner; 0 would not do, as it is a valid character code.
        code.fill(-1);
        decode.fill(-1);
        for (std::size_t i = 0; i < kSources.size(); ++i) {
            code[static_cast<unsigned char>(kSources[i])] = static_cast<unsigned char>(kImages[i]);
            decode[static_cast<unsigned char>(kImages[i])] = static_cast<unsigned char>(kSources[i]);
        }
    }
};

const Tables& tables() {
    static const Tables t;  // built on first use, never changed
    return t;
}

// Maps the text character by character and throws at the first one the table lacks. Small letters
// and spaces are not in it, so car names and values must use capitals, digits and the few listed
// signs.
std::string walk(const std::string& text, const std::array<int, 256>& map, const char* which) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // A plain char may be signed, and a byte above 127 would then index before the start of
        // the array.
        int mapped = map[static_cast<unsigned char>(ch)];
        if (mapped < 0) {
            throw MissingEntryError(std::string("The character '") + ch + "' is not in the " + which +
                                    " table (text \"" + text + "\")");
        }
        out.push_back(static_cast<char>(mapped));
    }
    return out;
}

Preferences& store() { return Engine::current().prefs(); }

std::string carKey(const std::string& carName, const std::string& elementName) {
    return carName + "_" + elementName;
}

// Adds in unsigned arithmetic, where overflow is defined and wraps: 2147483647 plus 1 gives
// -2147483648. Adding the signed values directly would be undefined behaviour.
int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

std::string decimalText(int32_t value) { return std::to_string(value); }

// Accepts surrounding white space and one leading sign, then digits only: " +42 " gives 42, while
// "4.2" and an empty text throw FormatError.
int32_t parseDecimal(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string core = text.substr(begin, end - begin);
    std::size_t digitsFrom = (!core.empty() && (core[0] == '-' || core[0] == '+')) ? 1 : 0;
    // Catches a text with no digits, including a lone sign.
    if (core.size() <= digitsFrom) throw FormatError("\"" + text + "\" is not a number");
    for (std::size_t i = digitsFrom; i < core.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(core[i]))) throw FormatError("\"" + text + "\" is not a number");
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a new one.
    errno = 0;
    long long v = std::strtoll(core.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        throw FormatError("\"" + text + "\" is outside the 32-bit integer range");
    }
    return static_cast<int32_t>(v);
}

std::string PlayerValues::scramble(const std::string& text) { return walk(text, tables().code, "code"); }
std::string PlayerValues::unscramble(const std::string& text) { return walk(text, tables().decode, "decode"); }

void PlayerValues::setValue(const std::string& key, const std::string& val) {
    // Both are scrambled before anything is written, so a bad character writes nothing.
    std::string k = scramble(key);
    std::string v = scramble(val);
    store().setString(k, v);
}

std::string PlayerValues::getValue(const std::string& key) {
    return unscramble(store().getString(scramble(key), ""));
}

int32_t PlayerValues::elementInDataSet(const std::string& carName, const std::string& elementName) {
    return parseDecimal(getValue(carKey(carName, elementName)));
}

std::string PlayerValues::paintInDataSet(const std::string& carName, const std::string& elementName) {
    return getValue(carKey(carName, elementName));
}

void PlayerValues::replaceElementInDataSet(const std::string& carName, const std::string& elementName,
                                           const std::string& val) {
    setValue(carKey(carName, elementName), val);
}

int32_t PlayerValues::playerMoney() { return parseDecimal(getValue("PLAYERMONEY")); }

void PlayerValues::earnMoney(int32_t howMuch) {
    // The transaction covers both the read and the write of the balance. If the stored money does
    // not parse, the exception leaves before the commit.
    Preferences::Transaction tx(store());
    setValue("PLAYERMONEY", decimalText(wrapAdd(playerMoney(), howMuch)));
    tx.commit();
}

void PlayerValues::spendMoney(int32_t howMuch) {
    Preferences::Transaction tx(store());
    // Negating as unsigned keeps even the smallest 32-bit value defined. The balance is not tested
    // here: spending 500 from 300 stores -200.
    int32_t negated = static_cast<int32_t>(0u - static_cast<uint32_t>(howMuch));
    setValue("PLAYERMONEY", decimalText(wrapAdd(playerMoney(), negated)));
    tx.commit();
}

bool PlayerValues::isCarBought(const std::string& carName) { return getValue(carKey(carName, "ISBOUGHT")) == "1"; }

void PlayerValues::addCar(const std::string& carName) { setValue(carKey(carName, "ISBOUGHT"), "1"); }

void PlayerValues::setCurrentCar(const std::string& carName) { setValue("CURRENTCAR", carName); }

void PlayerValues::addCarData(const std::string& carName) {
    Logger& log = Engine::current().log();
    // The ISBOUGHT key serves as the mark that a car already has data. Its values are then left
    // alone, so calling this again does not reset a player's upgrades.
    if (store().hasKey(scramble(carKey(carName, "ISBOUGHT")))) {
        log.info("Its car from older version " + carName);
        return;
    }
    log.info("New car " + carName);
    for (const CarElement& e : kCarDataSet) {
        replaceElementInDataSet(carName, std::string(e.name), std::string(e.firstValue));
    }
}

namespace {

const FactoryTables& factoryTables() {
    std::shared_ptr<FactoryTables> tables = Engine::current().resources().load<FactoryTables>(kFactoryTablesAsset);
    if (!tables) {
        throw std::runtime_error(std::string("the factory tables (") + kFactoryTablesAsset +
                                 ") are not loaded: register the car catalogue first");
    }
    // The resources cache keeps the asset for the run.
    return *tables;
}

}  // namespace

// Gives the factory turbo only where TURBOMAX is still "0". It raises that value as well, so a
// second run skips the car and a turbo stage bought by the player is not overwritten.
void PlayerValues::addTurbo() {
    for (const FactoryTurbo& row : factoryTables().turbos) {
        std::string car(row.car);
        if (paintInDataSet(car, "TURBOMAX") == "0") {
            replaceElementInDataSet(car, "TURBO", std::string(row.stage));
            replaceElementInDataSet(car, "TURBOMAX", std::string(row.stage));
        }
    }
}

// Resets paint and rims only for cars not owned, so a player's own paint survives a migration.
void PlayerValues::visualUpdate() {
    for (const FactoryLook& row : factoryTables().looks) {
        std::string car(row.car);
        if (paintInDataSet(car, "ISBOUGHT") == "0") {
            replaceElementInDataSet(car, "PAINTTYPE", std::string(row.paintType));
            replaceElementInDataSet(car, "RIMSPAINTTYPE", std::string(row.rimsPaintType));
            replaceElementInDataSet(car, "BODYCOLOR", std::string(row.bodyColor));
            replaceElementInDataSet(car, "RIMSCOLOR", std::string(row.rimsColor));
            replaceElementInDataSet(car, "CURRENTRIMS", std::string(row.currentRims));
        }
    }
}

// Writes the offsets without any test, for owned cars too, so each run replaces what the player
// had tuned.
void PlayerValues::AddOffset() {
    for (std::string_view code : kFactoryOffsetCars) {
        std::string car(code);
        replaceElementInDataSet(car, "FRONTOFFSET", "10");
        replaceElementInDataSet(car, "REAROFFSET", "10");
    }
}

}  // namespace cs

/*
 * Checks each expected value of an existing save against the shape its readers need and rewrites
 * those that fail. readValue classifies one stored entry; mend, inside repairSave, replaces a bad
 * one from the first backup that passes the same check, or else from its first value. The current
 * car comes last, because judging it relies on ownership flags that have been mended by then. All
 * writes share one transaction, and the log is written only after its commit.
 */
#include "store/SaveRepair.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "store/CarDataSet.h"
#include "store/PlayerValues.h"

#include <algorithm>
#include <optional>

namespace cs {

namespace {

enum class Shape { Integer, Flag, Colour, CarCode };

bool isColourText(const std::string& text) {
    // Three decimal integers joined by ".".
    std::size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        const std::size_t end = part < 2 ? text.find('.', start) : text.size();
        if (end == std::string::npos) return false;
        try {
            parseDecimal(text.substr(start, end - start));
        } catch (const FormatError&) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

Shape shapeOf(std::string_view element) {
    if (element == "ISBOUGHT") return Shape::Flag;
    if (element == "BODYCOLOR" || element == "RIMSCOLOR") return Shape::Colour;
    return Shape::Integer;
}

// The value stored under a progress key when it can be read, or why not.
struct Read {
    std::optional<std::string> value;
    std::string problem;
};

Read readValue(Preferences& prefs, const std::string& key, Shape shape) {
    const std::string scrambled = PlayerValues::scramble(key);
    if (!prefs.hasKey(scrambled)) return {std::nullopt, "missing"};
    // The key is known to exist here, so getting the "\x01" default back is taken to mean that the
    // entry is not text.
    const std::string stored = prefs.getString(scrambled, "\x01");
    if (stored == "\x01") return {std::nullopt, "stored as a number, not as text"};
    std::string text;
    try {
        text = PlayerValues::unscramble(stored);
    } catch (const MissingEntryError&) {
        return {std::nullopt, "holds characters the save never writes"};
    }
    // Quotes at most 24 bytes of the bad text, which keeps a repair line short however long the
    // damaged value is.
    auto shown = [&] { return "\"" + (text.size() > 24 ? text.substr(0, 24) + "…" : text) + "\""; };
    switch (shape) {
        case Shape::Integer:
            try {
                parseDecimal(text);
            } catch (const FormatError&) {
                return {std::nullopt, shown() + " is not a 32-bit integer"};
            }
            break;
        case Shape::Flag:
            if (text != "0" && text != "1") return {std::nullopt, shown() + " is neither 0 nor 1"};
            break;
        case Shape::Colour:
            if (!isColourText(text)) return {std::nullopt, shown() + " is not a colour"};
            break;
        // Only emptiness is checked here; repairSave compares the code with the showroom's cars
        // itself.
        case Shape::CarCode:
            if (text.empty()) return {std::nullopt, "empty"};
            break;
    }
    return {text, {}};
}

}  // namespace

std::vector<std::string> repairSave(const std::vector<std::string>& carNames, const BackupViews& backupViews) {
    Engine& engine = Engine::current();
    Preferences& prefs = engine.prefs();
    std::vector<std::string> repairs;
    // Only a save that exists is repaired; a new one is made by the start-up.
    if (!prefs.hasKey("havefile")) return repairs;

    Preferences::Transaction tx(prefs);
    // An unset optional means the backups have not been asked for yet; an empty vector means there
    // are none. The views are thus fetched at most once, and not at all for a sound save.
    std::optional<std::vector<Preferences*>> backups;
    auto mend = [&](const std::string& key, Shape shape, const std::string& firstValue) {
        Read now = readValue(prefs, key, shape);
        if (now.value) return;
        std::string value = firstValue, from = "its first value";
        if (!backups) backups = backupViews ? backupViews() : std::vector<Preferences*>{};
        for (Preferences* backup : *backups) {
            // The backup's value must pass the same shape check, so one damaged entry there sends
            // the search on to the next backup.
            Read saved = readValue(*backup, key, shape);
            if (saved.value) {
                value = *saved.value;
                from = "the backup";
                break;
            }
        }
        PlayerValues::setValue(key, value);
        // SaveNotice::text takes everything before the first ":" as the key, so the key has to
        // come first.
        repairs.push_back(key + ": " + now.problem + "; now " + value + " from " + from);
    };

    mend("PLAYERMONEY", Shape::Integer, "25000");
    for (const std::string& car : carNames) {
        for (const CarElement& e : kCarDataSet) {
            mend(car + "_" + std::string(e.name), shapeOf(e.name), std::string(e.firstValue));
        }
    }

    // The current car: one of the showroom's cars, and owned.
    const Read current = readValue(prefs, "CURRENTCAR", Shape::CarCode);
    const bool known = current.value && std::find(carNames.begin(), carNames.end(), *current.value) != carNames.end();
    // The order of the tests matters: known is false when there is no value, so the value is
    // dereferenced only when it exists.
    if (!known || !PlayerValues::isCarBought(*current.value)) {
        std::string problem = !current.value ? current.problem
                              : !known       ? "\"" + *current.value + "\" is not in the showroom"
                                             : *current.value + " is not owned";
        std::string fallback;
        // The first owned car in showroom order is taken; the backups are not consulted for the
        // current car.
        for (const std::string& car : carNames) {
            if (PlayerValues::isCarBought(car)) {
                fallback = car;
                break;
            }
        }
        if (fallback.empty()) {
            // Not a single car owned: the car every save starts with.
            fallback = "AE86";
            PlayerValues::addCar(fallback);
            problem += "; no car was owned, AE86 is given";
        }
        PlayerValues::setValue("CURRENTCAR", fallback);
        repairs.push_back("CURRENTCAR: " + problem + "; now " + fallback);
    }
    tx.commit();
    for (const std::string& r : repairs) engine.log().warning("Save repaired: " + r);
    return repairs;
}

}  // namespace cs

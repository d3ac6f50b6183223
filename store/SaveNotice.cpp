/*
 * Turns the outcome of opening and repairing a save into text for the player, and weighs stores
 * against each other. SaveNotice::of hands out one shared notice per engine; its opening, path and
 * repair lines are filled elsewhere, and text() only reads them. The repair lines must keep their
 * "KEY: ..." form, because text() cuts the key out of them again. progressOf stands apart from the
 * notice and reads a given store directly.
 */
#include "store/SaveNotice.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "localisation/GameTexts.h"
#include "store/CarDataSet.h"
#include "store/PlayerValues.h"

#include <algorithm>

namespace cs {

namespace {

std::string tr(std::string_view key, bool chinese) {
    return localized(key, chinese ? Language::Chinese : Language::English);
}

}  // namespace

std::string SaveNotice::text(bool chinese) const {
    std::string out;
    switch (opening) {
        case Opening::Restored: out = tr("save.restored", chinese); break;
        case Opening::RestoredMissing: out = tr("save.restoredMissing", chinese); break;
        case Opening::StartedNew: out = tr("save.startedNew", chinese); break;
        case Opening::Fine: break;
    }
    if (!setAsidePath.empty()) out += std::string(out.empty() ? "" : "\n") + tr("save.keptAt", chinese) + setAsidePath;
    if (!repairs.empty()) {
        if (!out.empty()) out += "\n";
        out += tr("save.repaired", chinese);
        // What was repaired in the player's words; the log has the details.
        std::vector<std::string> names;
        for (const std::string& r : repairs) {
            // "AE86_ENGINEMAX: missing; now ..." gives the key AE86_ENGINEMAX and then the car
            // code AE86, so many broken values of one car become a single name.
            const std::string key = r.substr(0, r.find(':'));
            std::string name = key == "PLAYERMONEY" ? tr("save.money", chinese)
                               : key == "CURRENTCAR" ? tr("save.currentCar", chinese)
                                                     : key.substr(0, key.find('_')) + tr("save.carValues", chinese);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        for (std::size_t i = 0; i < names.size() && i < 6; ++i) out += (i ? ", " : "") + names[i];
        if (names.size() > 6) out += ", …";
    }
    return out;
}

std::shared_ptr<SaveNotice> SaveNotice::of(Engine& engine) {
    Resources& res = engine.resources();
    if (auto notice = res.load<SaveNotice>("SaveNotice")) return notice;
    auto notice = std::make_shared<SaveNotice>();
    // The factory captures the notice itself, so a later load yields this same object and whatever
    // was written into it.
    res.registerAsset("SaveNotice", [notice] { return notice; });
    return notice;
}

std::string saveUnavailableText(const std::string& reason, bool chinese) {
    return tr("save.unavailable", chinese) + "\n" + tr("save.unavailableHint", chinese) + reason;
}

int64_t progressOf(Preferences& prefs) {
    // An unreadable value counts as empty text, so a damaged store still gets a score instead of
    // an exception.
    auto read = [&](const std::string& key) -> std::string {
        try {
            return PlayerValues::unscramble(prefs.getString(PlayerValues::scramble(key), ""));
        } catch (const std::exception&) {
            return {};
        }
    };
    auto number = [&](const std::string& key, int64_t lo, int64_t hi) -> int64_t {
        try {
            return std::clamp<int64_t>(parseDecimal(read(key)), lo, hi);
        } catch (const std::exception&) {
            return 0;
        }
    };
    int64_t cars = 0, stages = 0;
    for (std::string_view code : kFactoryOffsetCars) {
        const std::string c(code);
        if (read(c + "_ISBOUGHT") == "1") ++cars;
        for (const char* part : {"_ENGINEMAX", "_TURBOMAX", "_TRANSMISSIONMAX", "_WEIGHTMAX", "_BRAKESMAX"})
            stages += number(c + part, 0, 3);
    }
    // Lexicographic: 26 cars fit in 5 bits, 390 stages in 9, money in 40.
    const int64_t money = number("PLAYERMONEY", 0, (int64_t{1} << 40) - 1);
    // Two cars, 5 stages and 900 money give 2·2^50 + 5·2^40 + 900, which beats one car with all
    // 390 stages, since 390 stays below the 1024 that would reach the car bits.
    return (cars << 50) | (stages << 40) | money;
}

}  // namespace cs

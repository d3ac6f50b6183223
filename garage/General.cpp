/*
 * Brings the stored preferences, the platform and the vehicle settings into line when the garage
 * starts, then places the car. The order matters: a save is created if there is none, migrated if
 * its "Version" is not "3", then repaired, and only then does carPlacer run. A save created in
 * this run has no "Version" yet, so it goes through the migration block as well.
 */
#include "garage/General.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "garage/Cars.h"
#include "engine/prefs/SqlitePreferences.h"
#include "store/PlayerValues.h"
#include "store/SaveNotice.h"
#include "store/SaveRepair.h"
#include "vehicle/VHX_Settings.h"

#include <stdexcept>

namespace cs {

void General::CreateSaveFile() {
    for (const std::string& code : cars->carNames) PlayerValues::addCarData(code);
}

void General::start() {
    Engine& e = engine();
    Preferences& prefs = e.prefs();
    e.log().info("3");
    e.time().targetFrameRate = 60;

    if (prefs.hasKey("Volume")) {
        // The volume is stored as a whole percentage: 36 becomes 0.36.
        e.platform().masterVolume = static_cast<float>(prefs.getInt("Volume", 0)) / 100.0f;
    } else {
        prefs.setInt("Volume", 100);
        e.platform().masterVolume = 1.0f;
    }

    prefs.setInt("Graphics", e.platform().qualityLevel);

    // First start: the whole block is one transaction, so a crash cannot leave
    // "havefile" without the money and the owned car.
    if (!prefs.hasKey("havefile")) {
        Preferences::Transaction firstStart(prefs);
        prefs.setString("havefile", "true");
        CreateSaveFile();
        PlayerValues::setValue("PLAYERMONEY", "25000");
        PlayerValues::addTurbo();
        PlayerValues::visualUpdate();
        PlayerValues::addCar("AE86");
        PlayerValues::setValue("CURRENTCAR", "AE86");
        firstStart.commit();
    }

    auto settings = VHX_Settings::Instance();
    // By now a first-start save is already committed, so this throw does not undo it.
    if (!settings) throw std::runtime_error("the vehicle settings asset VHXAssets/VHX_Settings is missing");
    if (prefs.hasKey("gearbox")) {
        // Zero means automatic and any other number means manual.
        settings->useAutomaticGear = prefs.getInt("gearbox", 0) == 0;
    } else {
        prefs.setInt("gearbox", 0);
        settings->useAutomaticGear = true;
    }

    // Migration to save version "3", also one transaction, so "Version" is
    // never "3" on a half-migrated save.
    bool haveVersion = prefs.hasKey("Version");
    if ((!haveVersion && prefs.hasKey("havefile")) || (haveVersion && prefs.getString("Version", "") != "3")) {
        Preferences::Transaction migration(prefs);
        prefs.setString("Version", "3");
        CreateSaveFile();
        PlayerValues::addTurbo();
        PlayerValues::visualUpdate();
        PlayerValues::AddOffset();
        migration.commit();
    }

    // Values that cannot be read are mended before anything reads them.
    auto notice = SaveNotice::of(e);
    // Owns the snapshots outside the lambda, so the raw pointers it returns stay valid during
    // repairSave. Growth of the vector moves the unique_ptrs, not the objects they point to.
    std::vector<std::unique_ptr<Preferences>> backups;
    auto loadBackups = [&] {
        std::vector<Preferences*> views;
        for (const std::string& file : notice->backupFiles) {
            // A backup that yields no snapshot is skipped.
            if (auto snapshot = readStoreSnapshot(file)) views.push_back(backups.emplace_back(std::move(snapshot)).get());
        }
        return views;
    };
    for (std::string& line : repairSave(cars->carNames, loadBackups)) notice->repairs.push_back(std::move(line));

    cars->carPlacer();
    prefs.setInt("MULT", 1);
}

}  // namespace cs

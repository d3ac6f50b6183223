#include "app/GameSession.h"

#include "app/TestDriveStore.h"
#include "app/WindowLoop.h"

#include "bridge/TestHost.h"
#include "bridge/desktop/DesktopHost.h"
#include "content/Content.h"
#include "engine/audio/AudioSystem.h"
#include "engine/platform/Host.h"
#include "engine/core/Engine.h"
#include "engine/platform/Window.h"
#include "engine/prefs/Preferences.h"
#include "engine/prefs/SqlitePreferences.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiSystem.h"
#include "localisation/Language.h"
#include "store/PlayerValues.h"
#include "store/SaveNotice.h"
#include "vehicle/SpawnPoint.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_CarControllerV3.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <iostream>

namespace cs {

std::string RunReport::toJson() const {
    nlohmann::json j;
    j["scene"] = scene;
    j["frames"] = frames;
    j["sim_seconds"] = simSeconds;
    j["wall_seconds"] = wallSeconds;
    j["money"] = money ? nlohmann::json(*money) : nlohmann::json(nullptr);
    j["current_car"] = currentCar;
    j["money_before"] = moneyBefore ? nlohmann::json(*moneyBefore) : nlohmann::json(nullptr);
    j["money_after"] = j["money"];
    j["drift_points_total"] = drive.driftPointsTotal;
    j["scenes_loaded"] = scenesLoaded;
    j["errors"] = errors;
    j["highest_combo"] = drift.highestCombo;
    nlohmann::json chains = nlohmann::json::array();
    for (const DriftChainFigures& c : drift.chains) {
        chains.push_back({{"points", c.points},
                          {"highest_combo", c.highestCombo},
                          {"wall_taps", c.wallTaps},
                          {"duration_s", c.durationS},
                          {"paid", c.paid}});
    }
    j["chains"] = chains;
    nlohmann::json calls = nlohmann::json::array();
    for (const HostCall& c : hostCalls) calls.push_back({{"method", c.method}, {"argument", c.argument}});
    j["host_calls"] = calls;
    if (drive.haveCar) {
        j["longest_drift_hold_s"] = drift.longestHoldS;
        j["max_slip_deg"] = drift.maxSlipDeg;
        j["spins"] = drift.spins;
        j["top_speed_kmh"] = drive.topSpeedKmh;
        j["distance_m"] = drive.distanceM;
        j["max_lateral_g"] = drive.maxLateralG;
        if (drive.time0to100S) j["time_0_100_s"] = *drive.time0to100S;
        if (drive.brakingDistanceM) j["braking_distance_m"] = *drive.brakingDistanceM;
    }
    return j.dump();
}

GameSession::GameSession(const LaunchOptions& options) : options_(options) {
#ifdef __GLIBC__
    // Memory freed after a scene is built goes back to the system. glibc
    // otherwise raises its thresholds after the first large frees, and the
    // heap a track's construction used stays resident for the whole run
    // (about 10 MiB on the drift track).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
    std::filesystem::path dir = options_.dataDir.empty() ? defaultDataDir() : options_.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw SessionError("The data directory " + dir.string() + " cannot be created: " + ec.message(), 1);
    try {
        lock_ = InstanceLock::tryAcquire(dir);
    } catch (const std::exception& e) {
        throw SessionError(e.what(), 1);
    }
    if (!lock_) {
        throw SessionError("Countersteer is already running with the data directory " + dir.string() +
                               " (another game holds " + (dir / "instance.lock").string() +
                               "). Close it first, or use --data-dir for another save.",
                           3);
    }

    if (options_.lang == "en") LanguageManager::forcedLanguage = Language::English;
    if (options_.lang == "zh") LanguageManager::forcedLanguage = Language::Chinese;
    engine_ = std::make_unique<Engine>();
    Engine& e = *engine_;
    e.log().minimumLevel = options_.verbose ? LogLevel::Debug : LogLevel::Info;
    // Linked shader programs and the ground textures are kept beside the
    // save, so that the next start need not make them again (only used once
    // a GL context is attached).
    e.system<Renderer>().cacheDir = dir / "render-cache";

    OpenReport openReport;
    try {
        prefs_ = openSqlitePreferences(dir, &openReport, progressOf);
    } catch (const PreferencesUnavailable& ex) {
        // Nothing was changed on disk; the player is told in both languages.
        throw SessionError(saveUnavailableText(ex.what(), false) + "\n\n" + saveUnavailableText(ex.what(), true), 1,
                           true);
    } catch (const std::exception& ex) {
        throw SessionError(std::string("The save cannot be opened: ") + ex.what(), 1, true);
    }
    e.setPreferences(prefs_.get());
    // The player's graphics choice is kept for the next run (the garage
    // start-up then stores the level in force, which is this one).
    try {
        if (prefs_->hasKey("Graphics")) e.platform().setQualityLevel(prefs_->getInt("Graphics", 0));
    } catch (const std::exception& ex) {
        e.log().warning(std::string("The graphics setting could not be read: ") + ex.what());
    }
    auto notice = SaveNotice::of(e);
    notice->setAsidePath = openReport.setAsidePath.string();
    for (const char* generation : {".bak", ".bak.1"}) {
        notice->backupFiles.push_back(prefs_->path().string() + generation);
    }
    switch (openReport.outcome) {
        case OpenOutcome::RestoredFromBackup:
            notice->opening = SaveNotice::Opening::Restored;
            e.log().warning("Save file damaged (" + openReport.detail + "); restored " +
                            openReport.restoredFrom.string() + ", the damaged file is kept at " +
                            openReport.setAsidePath.string());
            break;
        case OpenOutcome::StartedNew:
            notice->opening = SaveNotice::Opening::StartedNew;
            e.log().warning("Save file damaged (" + openReport.detail + "); a new save was started, the damaged file is kept at " +
                            openReport.setAsidePath.string());
            break;
        case OpenOutcome::RestoredMissing:
            notice->opening = SaveNotice::Opening::RestoredMissing;
            e.log().warning("Save file missing (" + openReport.detail + "); restored " + openReport.restoredFrom.string());
            break;
        case OpenOutcome::Created:
            if (!openReport.setAsidePath.empty()) {
                e.log().warning("Save journal files without their database were kept at " + openReport.setAsidePath.string());
            }
            break;
        case OpenOutcome::Opened: {
            // A clean start: keep a copy of the good store beside it. A store
            // of ours that holds no keys was emptied on purpose: the player
            // started over, and older backups may go.
            try {
                prefs_->writeBackup(progressOf, prefs_->keyCount() == 0);
            } catch (const std::exception& ex) {
                e.log().warning(std::string("The save backup could not be written: ") + ex.what());
            }
            break;
        }
    }

    const std::filesystem::path dataRoot = options_.dataRoot.empty() ? defaultDataRoot() : options_.dataRoot;
    e.log().info("Game data from " + dataRoot.string());
    try {
        registerContent(e, dataRoot);
    } catch (const std::exception& ex) {
        throw SessionError(std::string("The game's content is broken: ") + ex.what(), 1);
    }
    // The host answers the game's host calls: the desktop's own, or the
    // recorder that answers only when a script says so.
    try {
        if (options_.host == "test") {
            auto host = std::make_unique<bridge::TestHost>(e);
            testHost_ = host.get();
            e.system<HostSystem>().setHost(std::move(host));
        } else {
            auto host = std::make_unique<bridge::DesktopHost>(e, dataRoot / "channel.json");
            desktopHost_ = host.get();
            e.system<HostSystem>().setHost(std::move(host));
        }
    } catch (const std::exception& ex) {
        throw SessionError(std::string("The game's content is broken: ") + ex.what(), 1);
    }
    if (!options_.recordAudio.empty()) {
        std::string error;
        if (!e.system<AudioSystem>().startRecording(options_.recordAudio, &error)) {
            throw SessionError("The sound recording cannot be written: " + error, 1);
        }
    }
    if (options_.touch) {
        if (auto settings = VHX_Settings::Instance()) settings->controllerType = VHX_Settings::ControllerType::Mobile;
    }
    if (!options_.car.empty() && !e.resources().findTemplate("CARS/" + options_.car)) {
        throw SessionError("There is no car '" + options_.car + "' in the catalogue", 2);
    }
    if (!options_.autopilot.empty()) {
        autopilot_ = Autopilot::make(options_.autopilot);
        if (!autopilot_) throw SessionError("There is no autopilot named '" + options_.autopilot + "'", 2);
    }
    meter_ = std::make_unique<RunMeter>(e);
    recorder_ = &e.system<DriveRecorder>();
    if (!options_.telemetry.empty()) {
        std::string error;
        if (!recorder_->openTelemetry(options_.telemetry, &error)) throw SessionError(error, 1);
    }
    e.scenes().sceneLoaded.addListener([this](const std::string& name) {
        scenesLoaded_.push_back(name);
        meter_->sceneLoaded();
        // A test drive of another car reads the save but keeps its writes
        // (drift money above all) out of it, from its first track on; the
        // save itself is made (or migrated) by the garage start-up before.
        if (!options_.car.empty() && !testDriveStore_ && name != kGarageScene && name != kStartScene) {
            testDriveStore_ = makeTestDriveStore(*prefs_);
            engine_->setPreferences(testDriveStore_.get());
        }
        // The chosen car replaces the player's before the spawn point's start.
        if (!options_.car.empty()) {
            for (SpawnPoint* spawn : engine_->findObjectsOfType<SpawnPoint>(true)) spawn->carOverride = options_.car;
        }
    });

    if (!options_.script.empty()) {
        Script script;
        try {
            script = loadScript(options_.script);
        } catch (const std::exception& ex) {
            throw SessionError(ex.what(), 2);
        }
        script_ = std::make_unique<ScriptPlayer>(
            e, std::move(script), [this](const std::string& path, std::string* error) { return click(path, error); },
            [this](const std::string& method, const std::string& text, std::string* error) {
                if (!testHost_) {
                    if (error) *error = "answers come from the test host only (--host test)";
                    return false;
                }
                testHost_->answer(method, text);
                return true;
            });
    }
}

GameSession::~GameSession() {
    engine_.reset();  // objects go before the store they may write to
    prefs_.reset();
}

void GameSession::start() {
    Engine& e = *engine_;
    // A run that drives goes to the test track unless a scene is named or a
    // script leads the way there (the autopilot then takes over the car).
    if (options_.scene.empty() && options_.script.empty() && (!options_.car.empty() || autopilot_)) {
        options_.scene = "TestTrack";
    }
    if (options_.scene.empty()) {
        e.loadSceneNow(kStartScene);
        return;
    }
    if (!e.scenes().hasScene(options_.scene)) {
        throw SessionError("There is no scene named '" + options_.scene + "'", 2);
    }
    // The garage start-up makes sure a save exists; then the scene asked for.
    e.loadSceneNow(kGarageScene);
    frame();
    if (options_.scene != kGarageScene) e.loadSceneNow(options_.scene);
}

void GameSession::frame(float realDeltaSeconds) {
    auto begin = std::chrono::steady_clock::now();
    if (script_) script_->beforeFrame();
    if (autopilot_) {
        if (VHX_CarControllerV3* car = meter_->car()) autopilot_->beforeFrame(*engine_, *car, *meter_);
    }
    engine_->frame(realDeltaSeconds);
    meter_->afterFrame();
    recorder_->follow(meter_->car());
    // The money as the run found it: readable once a save exists.
    if (!moneyBefore_ && prefs_->hasKey(PlayerValues::scramble("PLAYERMONEY"))) {
        try {
            moneyBefore_ = PlayerValues::playerMoney();
        } catch (const std::exception&) {
        }
    }
    wallSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void GameSession::runFrames(int count) {
    for (int i = 0; i < count && !engine_->quitRequested(); ++i) frame();
}

void GameSession::runSeconds(double seconds) {
    double end = engine_->time().unscaledTime + seconds;
    while (engine_->time().unscaledTime + 1e-9 < end && !engine_->quitRequested()) frame();
}

void GameSession::runToEnd() {
    if (options_.seconds) {
        runSeconds(*options_.seconds);
        return;
    }
    if (script_) {
        while (!script_->finished() && !engine_->quitRequested()) frame();
        frame();  // let the last step take effect
        return;
    }
    // Nothing else asked for: long enough to pass the start panel into the garage.
    runSeconds(3.0);
}

bool GameSession::click(const std::string& path, std::string* error) {
    SceneObject* target = engine_->findObject(path, true);
    if (!target) {
        if (error) *error = "no object at that path";
        return false;
    }
    return engine_->system<UiSystem>().clickObject(*target, error);
}

RunReport GameSession::report() const {
    RunReport r;
    Engine& e = *engine_;
    r.scene = e.scenes().activeSceneName();
    r.frames = e.time().frameCount;
    r.simSeconds = e.time().unscaledTime;
    r.wallSeconds = wallSeconds_;
    // The money and car as the save holds them (a test drive's writes are not in it).
    if (testDriveStore_) e.setPreferences(prefs_.get());
    try {
        r.money = PlayerValues::playerMoney();
        r.currentCar = PlayerValues::getValue("CURRENTCAR");
    } catch (const std::exception&) {
        // No save yet (a run that ended before the garage): leave them empty.
    }
    if (testDriveStore_) e.setPreferences(testDriveStore_.get());
    r.scenesLoaded = scenesLoaded_;
    r.drive = meter_->measures();
    r.drift = recorder_->figures();
    r.moneyBefore = moneyBefore_;
    r.errors = errors_;
    if (HostSystem* hosts = e.findSystem<HostSystem>()) r.hostCalls = hosts->calls();
    if (script_) r.errors.insert(r.errors.end(), script_->errors().begin(), script_->errors().end());
    return r;
}

int runGame(const LaunchOptions& options) {
    try {
        GameSession session(options);
        Engine& e = session.engine();
        if (options.reportJson) e.log().consoleLevel = LogLevel::Warning;
        int windowCode = 0;
        if (!options.headless && displayAvailable()) {
            WindowOptions w;
            // The window the options panel chose last time, unless the command line says otherwise.
            Preferences& prefs = e.prefs();
            w.fullscreen = options.fullscreen || (!options.windowed && prefs.getInt("Fullscreen", 0) == 1);
            w.width = options.width;
            w.height = options.height;
            if (!options.sizeGiven && prefs.getInt("WindowWidth", 0) >= kMinWidth &&
                prefs.getInt("WindowHeight", 0) >= kMinHeight) {
                w.width = prefs.getInt("WindowWidth", 0);
                w.height = prefs.getInt("WindowHeight", 0);
            }
            Platform& platform = e.platform();
            platform.fullscreen = w.fullscreen;
            platform.windowWidth = w.width;
            platform.windowHeight = w.height;
            w.seconds = options.seconds;
            w.screenshot = options.screenshot;
            windowCode = runWindowLoop(session, w);
        } else {
            // Without a display the same game runs headless; a screenshot is
            // still drawn off-screen when one is asked for.
            std::unique_ptr<OffscreenFrames> offscreen;
            if (!options.screenshot.empty()) offscreen = std::make_unique<OffscreenFrames>(session);
            session.start();
            session.runToEnd();
            if (offscreen && !offscreen->saveScreenshot(options.screenshot)) {
                std::cerr << "countersteer: the screenshot " << options.screenshot << " was not written"
                          << (offscreen->ok() ? "" : " (" + offscreen->error() + ")") << "\n";
                windowCode = 1;
            }
        }
        if (AudioSystem* audio = e.findSystem<AudioSystem>(); audio && audio->recording()) {
            std::string error;
            if (!audio->finishRecording(&error)) {
                std::cerr << "countersteer: the sound recording is incomplete: " << error << "\n";
                windowCode = 1;
            }
        }
        RunReport r = session.report();
        if (options.reportJson) {
            std::cout << r.toJson() << std::endl;
        } else {
            std::cout << "Scenes loaded:";
            for (auto& s : r.scenesLoaded) std::cout << ' ' << s;
            std::cout << "\nScene: " << r.scene << "\nMoney: " << (r.money ? std::to_string(*r.money) : "-")
                      << "\nCurrent car: " << (r.currentCar.empty() ? "-" : r.currentCar) << "\nFrames: " << r.frames
                      << " (" << r.simSeconds << " s of game time; computing the frames took " << r.wallSeconds
                      << " s)\n";
        }
        return (r.errors.empty() && windowCode == 0) ? 0 : 1;
    } catch (const SessionError& e) {
        std::cerr << "countersteer: " << e.what() << "\n";
        if (e.showOnScreen && !options.headless && displayAvailable()) {
            Window::showMessage("Countersteer", e.what());
        }
        return e.exitCode;
    } catch (const std::exception& e) {
        std::cerr << "countersteer: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace cs

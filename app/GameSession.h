#pragma once
// One run of the game: the data directory and its lock, the preferences
// store, the engine with the game's content, the frame loop, scripts and the
// end-of-run report. main() and the end-to-end tests drive the same class.

#include "app/Autopilot.h"
#include "app/DriveRecorder.h"
#include "app/Options.h"
#include "app/Script.h"
#include "engine/platform/Host.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cs {

class Engine;
class InstanceLock;
class Preferences;
namespace bridge {
class DesktopHost;
class TestHost;
}  // namespace bridge
class SqlitePreferences;

// The run cannot start; exitCode says why (3: another instance, 1: other).
class SessionError : public std::runtime_error {
public:
    SessionError(const std::string& what, int code, bool onScreen = false)
        : std::runtime_error(what), exitCode(code), showOnScreen(onScreen) {}
    int exitCode;
    // The player must see it in a window, not only in a terminal.
    bool showOnScreen;
};

struct RunReport {
    std::string scene;
    int64_t frames = 0;
    double simSeconds = 0.0;   // game time run, unscaled
    double wallSeconds = 0.0;
    std::optional<int32_t> money;
    std::optional<int32_t> moneyBefore;  // the first money the run could read
    std::string currentCar;
    std::vector<std::string> scenesLoaded;
    std::vector<std::string> errors;  // script failures and refused options
    DriveMeasures drive;              // the player's car, when the run had one
    DriftFigures drift;               // its drift chains, holds and spins
    std::vector<HostCall> hostCalls;  // every call to the host, in order
    std::string toJson() const;
};

class GameSession {
public:
    // Headless frame step, seconds.
    static constexpr float kFrameStep = 1.0f / 60.0f;

    explicit GameSession(const LaunchOptions& options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    Engine& engine() { return *engine_; }
    // The host of the run (the other is null).
    bridge::DesktopHost* desktopHost() const { return desktopHost_; }
    bridge::TestHost* testHost() const { return testHost_; }

    // Loads the first scene (the start scene, or --scene after the garage
    // start-up has made sure a save exists).
    void start();
    // One frame of the given real duration (headless: the fixed step).
    void frame(float realDeltaSeconds = kFrameStep);
    void runFrames(int count);
    void runSeconds(double seconds);
    // Runs until the options' seconds pass, the script ends (and its
    // seconds, if given), or the game asks to quit.
    void runToEnd();
    // Clicks a widget by object path through the UI's pointer dispatch.
    bool click(const std::string& path, std::string* error = nullptr);

    RunReport report() const;

private:
    LaunchOptions options_;
    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<SqlitePreferences> prefs_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<ScriptPlayer> script_;
    std::unique_ptr<Autopilot> autopilot_;
    std::unique_ptr<RunMeter> meter_;
    DriveRecorder* recorder_ = nullptr;  // an engine system, owned by the engine
    std::unique_ptr<Preferences> testDriveStore_;  // --car: the run's writes stay here
    std::vector<std::string> scenesLoaded_;
    std::vector<std::string> errors_;
    double wallSeconds_ = 0.0;
    std::optional<int32_t> moneyBefore_;
    bridge::DesktopHost* desktopHost_ = nullptr;  // owned by the engine's host system
    bridge::TestHost* testHost_ = nullptr;
};

// The whole program: parses nothing, runs the options, prints the report.
int runGame(const LaunchOptions& options);

}  // namespace cs

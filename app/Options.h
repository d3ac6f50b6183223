#pragma once
// Command-line options of the game.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cs {

struct LaunchOptions {
    bool headless = false;
    std::filesystem::path dataDir;    // empty: the default save directory
    std::filesystem::path dataRoot;   // empty: the game's own data/ folder
    std::optional<double> seconds;    // run length in game seconds
    std::filesystem::path script;     // JSON timeline of inputs
    bool reportJson = false;
    std::string scene;                // start this scene directly
    std::string car;                  // drive this car without changing the player's progress
    std::string autopilot;            // launch, brake, circle, donut, eight or eight-keys
    std::filesystem::path telemetry;  // one JSON line per physics step of the player's car
    bool fullscreen = false;
    bool windowed = false;            // --windowed given (over a stored full-screen choice)
    int width = 1366, height = 768;   // window size (--size WxH)
    bool sizeGiven = false;           // --size given (over a stored window size)
    std::filesystem::path screenshot; // PNG of the last frame, written at the end
    std::filesystem::path recordAudio; // WAV of the run's sound, mixed in step with game time
    bool touch = false;               // on-screen controls instead of the keyboard
    std::string lang;                 // "en" or "zh" to override the system language
    std::string host = "desktop";     // the host the game talks to: desktop or test
    bool verbose = false;
    bool showHelp = false;
    bool showHelpMarkdown = false;
    bool showVersion = false;
};

struct LaunchOptionsResult {
    LaunchOptions options;
    std::string error;  // non-empty: the command line was wrong
};

// The smallest window (--size and the window itself).
inline constexpr int kMinWidth = 800;
inline constexpr int kMinHeight = 600;

// The parser, the help and the README's table come from one table of options.
LaunchOptionsResult parseOptions(const std::vector<std::string>& args);
std::string helpText();
std::string optionsMarkdownTable();

// $XDG_DATA_HOME/countersteer, or ~/.local/share/countersteer.
std::filesystem::path defaultDataDir();

}  // namespace cs

/*
 * Turns the command line into LaunchOptions and prints the same options as help text or as a
 * Markdown table. The three share one static table, whose rows hold an option's names, the label
 * of its argument, a description and a function that checks the argument and stores it.
 * parseOptions finds the row for a word, takes the next word as the value if the row wants one,
 * and lets the row's function write into the result; the first refusal ends the parsing. A check
 * across two options has to wait until that loop is done. The default save directory comes from
 * the environment alone.
 */
#include "app/Options.h"

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <stdexcept>

namespace cs {

namespace {

// One row per option: the parser, --help and the README's table all come
// from here. `value` names the option's argument (empty: a switch); `read`
// takes it and returns what is wrong with it, or nothing. `meaning` is
// Markdown (`code` marks are dropped in --help).
struct OptionRow {
    // parseOptions accepts every name, but the help and the table print just the first, so "-h"
    // works without being listed.
    std::vector<std::string> names;  // the first is the one shown
    // Also decides whether a word is consumed: parseOptions takes the next argument only when this
    // is non-empty, and quotes it in errors such as "--lang needs en|zh".
    std::string value;
    // Goes into a table cell as it stands, so a bar in it would split the row; only the value
    // label has its bars escaped.
    std::string meaning;
    // A returned text that starts with "--" is a whole message; any other gets the option's name
    // put in front by parseOptions. Switches are called with an empty string.
    std::function<std::string(LaunchOptions&, const std::string&)> read;
};

// An empty path would quietly mean the default (for --data-dir, the
// player's real save): refused.
std::string pathOption(std::filesystem::path LaunchOptions::*field, LaunchOptions& o, const std::string& v) {
    if (v.empty()) return "needs a path, not an empty text";
    // The member pointer picks the target: &L::script sets o.script, so one body serves the
    // options that take a path. The disk is not looked at, so a path that does not exist is
    // accepted here.
    o.*field = v;
    return "";
}

// A plain decimal number: digits with an optional point and exponent, no
// hexadecimal ("0x10"), no "inf" or "nan", nothing around it.
bool plainDecimal(const std::string& v) {
    if (v.empty()) return false;
    for (char c : v) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    }
    // Only the characters were checked, not their order: "1e5e" and "-" pass. The --seconds row
    // refuses those by also looking at how much of the text std::stod could use.
    return true;
}

// Seconds are game time; the limit keeps a mistyped run from going on for days.
constexpr double kMaxSeconds = 1e6;

// Built on the first call and kept until the program ends, so parseOptions can hold a pointer to a
// row. The order of the rows is the order of the help and of the table.
const std::vector<OptionRow>& optionRows() {
    using L = LaunchOptions;
    // --fullscreen and --windowed each set both flags, so the later of the two wins and the flags
    // can never both be true after parsing.
    static const std::vector<OptionRow> rows = {
        {{"--headless"}, "",
         "no window, a fixed frame step of 1/60 s, as fast as the CPU allows (also what happens without a display)",
         [](L& o, const std::string&) { o.headless = true; return std::string(); }},
        {{"--fullscreen"}, "", "open the window full screen (the options panel switches it too)",
         [](L& o, const std::string&) { o.fullscreen = true; o.windowed = false; return std::string(); }},
        {{"--windowed"}, "", "open a window (the default, unless the options panel chose full screen)",
         [](L& o, const std::string&) { o.fullscreen = false; o.windowed = true; return std::string(); }},
        {{"--size"}, "WxH",
         "the window's size, default 1366x768 (or the one chosen in the options panel); at least 800x600",
         [](L& o, const std::string& v) {
             // sscanf has to fill exactly three fields. "1280x720" gives 1280, 'x' and 720, a
             // count of 3; "1280x720p" also fills extra, counts 4 and is refused; "1280" stops at
             // a count of 1.
             int w = 0, h = 0;
             char x = 0, extra = 0;
             if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < kMinWidth ||
                 h < kMinHeight || w > 16384 || h > 16384) {
                 return "--size needs WIDTHxHEIGHT from " + std::to_string(kMinWidth) + "x" +
                        std::to_string(kMinHeight) + " to 16384x16384, not '" + v + "'";
             }
             // Reached only when the whole text has passed, so a refused size leaves the defaults
             // untouched. sizeGiven tells a typed 1366x768 from the default of the same value.
             o.width = w;
             o.height = h;
             o.sizeGiven = true;
             return std::string();
         }},
        {{"--screenshot"}, "FILE",
         "write a PNG of the last frame when the run ends (with `--seconds`); headless runs draw off-screen for it",
         [](L& o, const std::string& v) { return pathOption(&L::screenshot, o, v); }},
        {{"--record-audio"}, "FILE",
         "write the run's sound to FILE, a 16-bit stereo 48 kHz WAV, mixed in step with game time (headless runs "
         "too); see \"Sound\"",
         [](L& o, const std::string& v) { return pathOption(&L::recordAudio, o, v); }},
        {{"--lang"}, "en|zh",
         "English or Chinese for this run, instead of the language chosen in the options panel or, when none was "
         "chosen, the system language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)",
         [](L& o, const std::string& v) {
             if (v != "en" && v != "zh") return "--lang knows en and zh, not '" + v + "'";
             o.lang = v;
             return std::string();
         }},
        {{"--data-dir"}, "DIR",
         "keep the save in DIR instead of the default (`$XDG_DATA_HOME/countersteer`, or "
         "`~/.local/share/countersteer`)",
         [](L& o, const std::string& v) { return pathOption(&L::dataDir, o, v); }},
        {{"--seconds"}, "S",
         "end after S seconds of game time, at most 1000000 (default: a window stays open until the player quits, also after a script has ended, so that the player can take over; headless, the run ends when the script ends, or after 3 s)",
         [](L& o, const std::string& v) {
             // Two checks cover each other. std::stod alone would take "0x10", "inf" or a leading
             // blank, which plainDecimal refuses; plainDecimal alone would take "1.5.2", where
             // stod stops after three characters and used differs from the length.
             double s = 0.0;
             std::size_t used = 0;
             try {
                 s = std::stod(v, &used);
             } catch (const std::exception&) {
                 // stod throws when there is no number at all and when it is out of a double's
                 // range, as "1e400" is; zero sends both to the message below.
                 used = 0;
             }
             if (!plainDecimal(v) || used == 0 || used != v.size() || !(s > 0.0)) {
                 return "--seconds needs a positive decimal number, not '" + v + "'";
             }
             // The limit itself is allowed: "1e6" passes and "1e7" is refused.
             if (s > kMaxSeconds) return "--seconds allows at most 1000000 seconds, not '" + v + "'";
             o.seconds = s;
             return std::string();
         }},
        {{"--script"}, "FILE", "play a JSON timeline of inputs (see \"Scripts\")",
         [](L& o, const std::string& v) { return pathOption(&L::script, o, v); }},
        {{"--report"}, "json",
         "print one JSON object at the end: `scene`, `frames`, `sim_seconds`, `wall_seconds` (the time spent "
         "computing frames, without waits for the display), `money`, `current_car`, `scenes_loaded`, `errors`, "
         "`host_calls` (every call to the host, in order: `method`, `argument`); "
         "`highest_combo` and `chains` (each paid drift chain: `points`, `highest_combo`, `wall_taps`, "
         "`duration_s`, `paid`; a chain still open at the end is listed with `paid` false); with a car on a track "
         "also `top_speed_kmh` (along the ground, from when the car stands on its wheels), `distance_m`, "
         "`max_lateral_g`, `longest_drift_hold_s` (longest unbroken slide at 20–45° of body slip and 35 km/h or "
         "more), `max_slip_deg`, `spins` (slides past 100°), and where measured `time_0_100_s` (from the engine "
         "running) and `braking_distance_m`",
         [](L& o, const std::string& v) {
             if (v != "json") return "--report knows only 'json', not '" + v + "'";
             o.reportJson = true;
             return std::string();
         }},
        {{"--scene"}, "NAME", "start the scene NAME directly, after the garage start-up has made sure a save exists",
         [](L& o, const std::string& v) { o.scene = v; return std::string(); }},
        {{"--car"}, "CODE",
         "drive the car CODE (`AE86`, `S15`, `R35`, ...) on the track without changing the player's progress (its "
         "drift money is not paid into the save)",
         [](L& o, const std::string& v) { o.car = v; return std::string(); }},
        {{"--autopilot"}, "NAME",
         "drive the player's car: `launch` (full throttle from rest), `brake` (to 100 km/h, then full brake to a "
         "stop), `circle` (half lock at a steady speed), `donut` (full throttle, full lock, handbrake taps), "
         "`eight` (drifts a figure eight as a good player does: a run-up, a handbrake flick, each loop held "
         "sideways by steering on the body slip and throttle on the speed, a swing to the other side once \"Ready "
         "For Combo!\" shows), `eight-keys` (the same with the arrow keys and Space only, as at a keyboard); "
         "without `--scene` it drives on `TestTrack`",
         [](L& o, const std::string& v) { o.autopilot = v; return std::string(); }},
        {{"--telemetry"}, "FILE", "write one JSON line per physics step of the player's car (see \"Telemetry\")",
         [](L& o, const std::string& v) { return pathOption(&L::telemetry, o, v); }},
        {{"--touch"}, "", "on-screen pedals, steering and buttons instead of the keyboard, worked with the mouse",
         [](L& o, const std::string&) { o.touch = true; return std::string(); }},
        {{"--data-root"}, "DIR",
         "read the game's content (cars, tracks, settings) from DIR instead of the installed or the source tree's "
         "`data/`",
         [](L& o, const std::string& v) { return pathOption(&L::dataRoot, o, v); }},
        {{"--host"}, "desktop|test",
         "the host that answers the game's host calls: `desktop` (dialogs, privacy page, car showcase for "
         "rewards) or `test` (records calls and answers only on a script's \"answer\" step)",
         [](L& o, const std::string& v) {
             if (v != "desktop" && v != "test") return "--host knows desktop and test, not '" + v + "'";
             o.host = v;
             return std::string();
         }},
        {{"--verbose"}, "", "show debug lines in the log",
         [](L& o, const std::string&) { o.verbose = true; return std::string(); }},
        {{"--help", "-h"}, "", "show the options and exit",
         [](L& o, const std::string&) { o.showHelp = true; return std::string(); }},
        {{"--help-markdown"}, "", "print the options as the README's table and exit",
         [](L& o, const std::string&) { o.showHelpMarkdown = true; return std::string(); }},
        {{"--version"}, "", "show the version and exit",
         [](L& o, const std::string&) { o.showVersion = true; return std::string(); }},
    };
    return rows;
}

// For the terminal only; optionsMarkdownTable prints the meaning with its marks.
std::string withoutCodeMarks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '`') out += c;
    }
    return out;
}

// Words wrapped to width columns, each line after the first indented.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width) {
    // out collects finished lines and line the one being filled, without its indent. With indent
    // 22 and width 80, a line of 50 characters still takes a word of 7 (22 + 50 + 1 + 7 = 80) but
    // not one of 8. The first line gets no indent, because the caller has already filled those
    // columns.
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // Words are not split: one too long for the width gets a line to itself and runs over.
        // Without the test for an empty line, such a word at the very start would leave a blank
        // line before it.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The last line is still waiting in line, and it has no newline; helpText adds that.
    return out + line;
}

}  // namespace

std::string helpText() {
    std::string text =
        "Usage: countersteer [options]\n"
        "\n"
        "A car-tuning and drifting game. Without a display it runs headless.\n"
        "\n"
        "Options:\n";
    constexpr std::size_t kColumn = 22;
    for (const OptionRow& row : optionRows()) {
        std::string head = "  " + row.names[0] + (row.value.empty() ? "" : " " + row.value);
        // A head of up to 20 characters is padded to the column, which leaves at least two blanks:
        // "  --script FILE" has 15 and gets 7. A longer one, such as "  --record-audio FILE" with
        // 21, keeps its line to itself and the description starts on the next.
        head += head.size() + 1 < kColumn ? std::string(kColumn - head.size(), ' ') : "\n" + std::string(kColumn, ' ');
        text += head + wrapped(withoutCodeMarks(row.meaning), kColumn, 80) + "\n";
    }
    return text;
}

std::string optionsMarkdownTable() {
    std::string text = "| option | meaning |\n|---|---|\n";
    for (const OptionRow& row : optionRows()) {
        // A copy, because the rows are shared and the help must show the bar without a backslash.
        std::string value = row.value;
        // A bar inside a table cell would split it.
        for (std::size_t at = value.find('|'); at != std::string::npos; at = value.find('|', at + 2)) {
            // "en|zh" becomes "en\|zh": the bar moves from index 2 to 3 and the search goes on at
            // 4. Going on at 2 or 3 would find the same bar again and never end.
            value.replace(at, 1, "\\|");
        }
        text += "| `" + row.names[0] + (value.empty() ? "" : " " + value) + "` | " + row.meaning + " |\n";
    }
    return text;
}

// Reads from left to right, and a repeated option keeps its later value. After an error the result
// still holds the options read before it, so look at error before using them.
LaunchOptionsResult parseOptions(const std::vector<std::string>& args) {
    LaunchOptionsResult r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : optionRows()) {
            for (const std::string& name : candidate.names) {
                if (name == a) row = &candidate;
            }
        }
        // Words are compared whole, so "--lang=en" is unknown; the value has to be a separate
        // argument.
        if (!row) {
            r.error = "unknown option '" + a + "'";
            return r;
        }
        std::string value;
        if (!row->value.empty()) {
            // A next word starting with "--" counts as another option, so "--script --headless"
            // reports that --script needs FILE. A single dash passes as a value: "--seconds -5"
            // gets as far as the row's own check.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                r.error = a + " needs " + row->value;
                return r;
            }
            value = args[++i];
        }
        r.error = row->read(r.options, value);
        // An empty --data-dir returns "needs a path, not an empty text" and becomes "--data-dir
        // needs a path, not an empty text"; messages that already begin with the option stay as
        // they are.
        if (!r.error.empty() && r.error.rfind("--", 0) != 0) r.error = a + " " + r.error;
        if (!r.error.empty()) return r;
    }
    // Under on-screen controls the car reads its pedals and wheel from them,
    // not from the keyboard inputs an autopilot feeds.
    if (r.options.touch && !r.options.autopilot.empty()) {
        // Tested after the loop, so it does not matter which of the two came first.
        r.error = "--autopilot cannot be combined with --touch (the on-screen controls drive the car)";
    }
    return r;
}

// A variable that is set but empty counts as unset; otherwise an empty XDG_DATA_HOME would give a
// path relative to wherever the game was started. Without HOME as well, the current directory
// takes its place. The path is only put together here, no directory is created.
std::filesystem::path defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::filesystem::path(xdg) / "countersteer";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home && *home) ? std::filesystem::path(home) : std::filesystem::current_path();
    return base / ".local" / "share" / "countersteer";
}

}  // namespace cs

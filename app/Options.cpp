#include "app/Options.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace cs {

std::string helpText() {
    return
        "Usage: countersteer [options]\n"
        "\n"
        "A car-tuning and drifting game. Without a display it runs headless.\n"
        "\n"
        "Options:\n"
        "  --headless          run without a window, at a fixed frame step, as fast as possible\n"
        "                      (also what happens when there is no display)\n"
        "  --fullscreen        open the window full screen\n"
        "  --windowed          open a window (the default)\n"
        "  --size WxH          window size, default 1366x768\n"
        "  --screenshot FILE   write a PNG of the last frame when the run ends\n"
        "  --record-audio FILE write the run's sound to FILE as a 16-bit stereo WAV, mixed in\n"
        "                      step with game time (headless runs too)\n"
        "  --data-dir DIR      keep the save in DIR (default: $XDG_DATA_HOME/countersteer,\n"
        "                      or ~/.local/share/countersteer)\n"
        "  --seconds S         end the run after S seconds of game time\n"
        "  --script FILE       play a JSON timeline of clicks, keys and waits (see README)\n"
        "  --report json       print one JSON object with the run's results on standard output\n"
        "  --scene NAME        start the scene NAME directly (after the save is made sure of)\n"
        "  --car CODE          drive the car CODE (a catalogue code such as AE86) without\n"
        "                      changing the player's progress\n"
        "  --autopilot NAME    drive the player's car: launch (full throttle), brake (to 100 km/h,\n"
        "                      then a full stop), circle (steady circle), donut (full throttle and\n"
        "                      lock with handbrake taps), eight (drifts a figure eight, swinging\n"
        "                      from one side to the other); without --scene it drives on TestTrack\n"
        "  --telemetry FILE    write one JSON line per physics step of the player's car to FILE\n"
        "  --touch             on-screen pedals, steering and buttons instead of the keyboard\n"
        "  --lang en|zh        English or Chinese instead of the system language\n"
        "  --data-root DIR     read the game's content files (cars, tracks, settings) from DIR\n"
        "  --host desktop|test the host that answers the game's host calls: desktop (dialogs,\n"
        "                      privacy page, car showcase for rewards) or test (records calls and\n"
        "                      answers only on a script's \"answer\" step)\n"
        "  --verbose           show debug lines in the log\n"
        "  --help              show this text\n"
        "  --version           show the version\n";
}

LaunchOptionsResult parseOptions(const std::vector<std::string>& args) {
    LaunchOptionsResult r;
    LaunchOptions& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                r.error = a + " needs " + what;
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.showHelp = true;
        } else if (a == "--version") {
            o.showVersion = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--windowed") {
            o.fullscreen = false;
        } else if (a == "--size") {
            auto v = value("a size such as 1366x768");
            if (!v) return r;
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v->c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 320 || h < 240 ||
                w > 16384 || h > 16384) {
                r.error = "--size needs WIDTHxHEIGHT of at least 320x240, not '" + *v + "'";
                return r;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--screenshot") {
            auto v = value("a PNG file");
            if (!v) return r;
            o.screenshot = *v;
        } else if (a == "--record-audio") {
            auto v = value("a WAV file");
            if (!v) return r;
            o.recordAudio = *v;
        } else if (a == "--touch") {
            o.touch = true;
        } else if (a == "--lang") {
            auto v = value("en or zh");
            if (!v) return r;
            if (*v != "en" && *v != "zh") {
                r.error = "--lang knows en and zh, not '" + *v + "'";
                return r;
            }
            o.lang = *v;
        } else if (a == "--host") {
            auto v = value("desktop or test");
            if (!v) return r;
            if (*v != "desktop" && *v != "test") {
                r.error = "--host knows desktop and test, not '" + *v + "'";
                return r;
            }
            o.host = *v;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--data-dir") {
            auto v = value("a directory");
            if (!v) return r;
            o.dataDir = *v;
        } else if (a == "--data-root") {
            auto v = value("a directory");
            if (!v) return r;
            o.dataRoot = *v;
        } else if (a == "--seconds") {
            auto v = value("a number of seconds");
            if (!v) return r;
            try {
                std::size_t used = 0;
                double s = std::stod(*v, &used);
                if (used != v->size() || !(s > 0.0) || s > 1e6) throw std::invalid_argument("range");
                o.seconds = s;
            } catch (const std::exception&) {
                r.error = "--seconds needs a positive number, not '" + *v + "'";
                return r;
            }
        } else if (a == "--script") {
            auto v = value("a file");
            if (!v) return r;
            o.script = *v;
        } else if (a == "--report") {
            auto v = value("a format (json)");
            if (!v) return r;
            if (*v != "json") {
                r.error = "--report knows only 'json', not '" + *v + "'";
                return r;
            }
            o.reportJson = true;
        } else if (a == "--car") {
            auto v = value("a car code");
            if (!v) return r;
            o.car = *v;
        } else if (a == "--autopilot") {
            auto v = value("an autopilot name (launch, brake, circle, donut, eight)");
            if (!v) return r;
            o.autopilot = *v;
        } else if (a == "--telemetry") {
            auto v = value("a file");
            if (!v) return r;
            o.telemetry = *v;
        } else if (a == "--scene") {
            auto v = value("a scene name");
            if (!v) return r;
            o.scene = *v;
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
    }
    return r;
}

std::filesystem::path defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::filesystem::path(xdg) / "countersteer";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home && *home) ? std::filesystem::path(home) : std::filesystem::current_path();
    return base / ".local" / "share" / "countersteer";
}

}  // namespace cs

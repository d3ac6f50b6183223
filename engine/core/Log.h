#pragma once
// One logger for the whole engine context. Lines go to every sink; the default
// sink writes to standard error. Tests add a LogCapture to read lines back.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cs {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

const char* logLevelName(LogLevel level);

class Logger {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    Logger();
    void write(LogLevel level, const std::string& line);
    void debug(const std::string& line) { write(LogLevel::Debug, line); }
    void info(const std::string& line) { write(LogLevel::Info, line); }
    void warning(const std::string& line) { write(LogLevel::Warning, line); }
    void error(const std::string& line) { write(LogLevel::Error, line); }

    // Lines below this level are dropped (the default sink shows Info and up).
    LogLevel minimumLevel = LogLevel::Debug;
    // The standard-error sink's own threshold; headless reports raise it so
    // standard output and error stay readable.
    LogLevel consoleLevel = LogLevel::Info;
    bool consoleEnabled = true;

    int addSink(Sink sink);
    void removeSink(int id);

private:
    struct Entry { int id; Sink sink; };
    std::vector<Entry> sinks_;
    int nextId_ = 1;
};

// Collects the lines written while it lives.
class LogCapture {
public:
    explicit LogCapture(Logger& logger);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Line { LogLevel level; std::string text; };
    const std::vector<Line>& lines() const { return lines_; }
    // True when some line contains the fragment (at the given level or above).
    bool contains(std::string_view fragment, LogLevel atLeast = LogLevel::Debug) const;
    int count(std::string_view fragment) const;
    std::vector<std::string> texts() const;
    void clear() { lines_.clear(); }

private:
    Logger& logger_;
    int id_;
    std::vector<Line> lines_;
};

}  // namespace cs

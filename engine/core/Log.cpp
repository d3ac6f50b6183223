/*
 * Filters log lines by level, prints them to standard error and passes them to the registered
 * sinks. A LogCapture is such a sink for as long as it lives: its constructor registers it and its
 * destructor removes it, so the logger must outlive the capture.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace cs {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

Logger::Logger() = default;

void Logger::write(LogLevel level, const std::string& line) {
    // This threshold holds for console and sinks alike, while consoleLevel limits only the
    // console. With the defaults, a Debug line reaches the sinks but is not printed.
    if (level < minimumLevel) return;
    if (consoleEnabled && level >= consoleLevel) {
        std::fprintf(stderr, "[%s] %s\n", logLevelName(level), line.c_str());
    }
    // A sink may remove itself while we call it; walk a copy.
    auto sinks = sinks_;
    for (auto& entry : sinks) entry.sink(level, line);
}

int Logger::addSink(Sink sink) {
    sinks_.push_back({nextId_, std::move(sink)});
    return nextId_++;
}

void Logger::removeSink(int id) {
    std::erase_if(sinks_, [id](const Entry& e) { return e.id == id; });
}

LogCapture::LogCapture(Logger& logger) : logger_(logger) {
    // The sink holds this object's address, so a capture must stay where it was built; the deleted
    // copy operations ensure that.
    id_ = logger_.addSink([this](LogLevel level, const std::string& text) {
        lines_.push_back({level, text});
    });
}

LogCapture::~LogCapture() { logger_.removeSink(id_); }

bool LogCapture::contains(std::string_view fragment, LogLevel atLeast) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.level >= atLeast && l.text.find(fragment) != std::string::npos;
    });
}

int LogCapture::count(std::string_view fragment) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.text.find(fragment) != std::string::npos;
    }));
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    for (auto& l : lines_) out.push_back(l.text);
    return out;
}

}  // namespace cs

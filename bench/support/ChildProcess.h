#pragma once
// Runs a program as a child process and returns what a benchmark reads from
// it: its standard output, its exit code and its peak resident memory. The
// child gets CS_SPAWN_NS (and PA_T0_NS, which the reference programs read):
// the CLOCK_MONOTONIC time in nanoseconds just before it was spawned, so it
// can report how long after its own start something happened.

#include <string>
#include <vector>

namespace cs {

struct ChildResult {
    bool started = false;
    int exitCode = -1;
    std::string out;       // standard output
    long maxRssKb = -1;    // peak resident set, KiB (-1: not measured)
    double wallMs = 0.0;   // from spawn to exit
};

// extraEnv: "NAME=value" entries added to this process's environment. With
// measureMemory the child runs under /usr/bin/time (when installed), which
// reports its own peak: a child spawned straight from a large process
// starts its peak count at the parent's size.
ChildResult runChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                     bool measureMemory = false);

// Monotonic clock in nanoseconds, as CS_SPAWN_NS counts it.
long long monotonicNs();

// The number after `key` in text ("median 32.1" -> 32.1), or -1.
double numberAfter(const std::string& text, const std::string& key);

}  // namespace cs

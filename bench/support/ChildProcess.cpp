/*
 * Spawns a program with its standard output on a pipe, collects that output until the pipe closes,
 * then reaps the child and fills in the result. The start time is taken once, handed to the child
 * through its environment and reused for the wall time. A failure before or during the spawn
 * returns the result with started still false.
 */
#include "bench/support/ChildProcess.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace cs {

long long monotonicNs() {
    // On Linux steady_clock reads CLOCK_MONOTONIC, which is shared by all processes, so a child
    // can subtract the parent's stamp from its own reading.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ChildResult runChild(const std::vector<std::string>& childArgv, const std::vector<std::string>& extraEnv,
                     bool measureMemory) {
    ChildResult r;
    std::vector<std::string> argv = childArgv;
    std::string memoryFile;
    if (measureMemory && ::access("/usr/bin/time", X_OK) == 0) {
        char pattern[] = "/tmp/cs-child-rss-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd >= 0) {
            ::close(fd);
            memoryFile = pattern;
            // -q suppresses GNU time's line about a failing child, so the file holds just the %M
            // number that fscanf reads below.
            argv.insert(argv.begin(), {"/usr/bin/time", "-q", "-f", "%M", "-o", memoryFile});
        }
    }
    int pipeFds[2];
    if (argv.empty() || ::pipe(pipeFds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);

    const long long t0 = monotonicNs();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& e : extraEnv) env.push_back(e);
    env.push_back("CS_SPAWN_NS=" + std::to_string(t0));
    env.push_back("PA_T0_NS=" + std::to_string(t0));
    std::vector<char*> args, envp;
    // These pointers borrow from argv and env, so neither may change before the spawn.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return r;
    }
    r.started = true;
    // Output is drained before waiting, since a child that fills the pipe would block and never
    // exit. End of file arrives only because the parent has closed its own write end.
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    r.wallMs = static_cast<double>(monotonicNs() - t0) / 1e6;
    // Death by signal follows the shell convention: SIGKILL (9) gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (!memoryFile.empty()) {
        if (FILE* f = std::fopen(memoryFile.c_str(), "r")) {
            if (std::fscanf(f, "%ld", &r.maxRssKb) != 1) r.maxRssKb = -1;
            std::fclose(f);
        }
        ::unlink(memoryFile.c_str());
    }
    return r;
}

double numberAfter(const std::string& text, const std::string& key) {
    // The last occurrence counts, so a later summary wins over earlier lines. A key with no number
    // after it gives 0, not -1.
    auto at = text.rfind(key);
    if (at == std::string::npos) return -1.0;
    return std::strtod(text.c_str() + at + key.size(), nullptr);
}

}  // namespace cs

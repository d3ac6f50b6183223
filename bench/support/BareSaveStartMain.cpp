// bare_save_start PREFS_FILE: the bare SQLite start of bench_garage's
// process benchmark, as a program of its own that links SQLite only.

#include "bench/support/BareSaveStart.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_save_start PREFS_FILE\n");
        return 2;
    }
    const std::string problem = cs::bareSaveStart(argv[1]);
    if (!problem.empty()) std::printf("bare start: %s\n", problem.c_str());
    return problem.empty() ? 0 : 1;
}

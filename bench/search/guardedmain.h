#pragma once
// The search benchmarks' entry: a database or settings error on the way ends
// the program with its message and exit code 1, never with an uncaught throw.

#include <cstdio>
#include <exception>

namespace vellacor::bench {

inline int guardedMain(int (*run)(int, char **), int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "failed\n");
    }
    return 1;
}

} // namespace vellacor::bench

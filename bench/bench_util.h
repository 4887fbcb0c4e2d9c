#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace feltmark::bench {

// The fastest of several runs, in seconds; the first run also warms caches.
template <typename Work>
double fastestSeconds(int runs, Work&& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// The same with the calling thread's CPU time, which leaves out time the thread
// spent waiting for a core (the machine may be busy with other work).
template <typename Work>
double fastestCpuSeconds(int runs, Work&& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        timespec start{};
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        best = std::min(best, double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9);
    }
    return best;
}

inline void report(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

}  // namespace feltmark::bench

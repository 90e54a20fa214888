// What every benchmark shares: CPU time of the process, rounds that alternate
// our path with its limit so both see the same machine, medians, and the goal
// check that decides the exit status.
//
// The machine is shared and noisy: wall time counts other programs, a best-of
// favours lucky rounds, and figures taken one after another see different
// loads. So each piece of work is timed in CPU time of the whole process (GL
// drivers work on threads of their own), the pieces take turns inside every
// round (the order flips each round), and a figure is the median over rounds.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace corvale::bench {

// CPU time used by every thread of this process, in milliseconds.
inline double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Times of each piece of work per round (CPU ms), `rounds` rounds, the pieces
// taking turns in every round: times[piece][round].
inline std::vector<std::vector<double>> AlternatingRounds(
    int rounds, const std::vector<std::function<void()>>& pieces) {
    std::vector<std::vector<double>> times(pieces.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < pieces.size(); ++k) {
            const size_t piece = round % 2 ? pieces.size() - 1 - k : k;
            const double start = ProcessCpuMs();
            pieces[piece]();
            times[piece].push_back(ProcessCpuMs() - start);
        }
    }
    return times;
}

// The median over rounds of a[round] / b[round]: each ratio compares two
// pieces timed under the same conditions.
inline double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    }
    return Median(ratios);
}

// Collects the goals of one benchmark program; its exit status is Status().
class Goals {
public:
    explicit Goals(const char* program) : program_(program) {}

    // Prints the figure beside its goal; `value` must be at most `limit`.
    bool AtMost(const char* what, double value, double limit) {
        return Report(what, value, "<=", limit, value <= limit);
    }
    // `value` must be at least `limit`.
    bool AtLeast(const char* what, double value, double limit) {
        return Report(what, value, ">=", limit, value >= limit);
    }
    // A goal that could not be measured at all counts as missed.
    void Failed(const char* what) {
        std::printf("%s: %s could not be measured: NOT MET\n", program_, what);
        met_ = false;
    }

    int Status() const {
        std::printf("%s: %s\n", program_, met_ ? "every goal met" : "a goal was NOT MET");
        return met_ ? 0 : 1;
    }

private:
    bool Report(const char* what, double value, const char* relation, double limit, bool met) {
        std::printf("%s: %s %.3f (goal %s %.3g): %s\n", program_, what, value, relation, limit,
                    met ? "met" : "NOT MET");
        met_ = met_ && met;
        return met;
    }

    const char* program_;
    bool met_ = true;
};

// Keeps the compiler from dropping work whose result nobody reads.
inline void Consume(const void* data) {
    asm volatile("" : : "r"(data) : "memory");
}

}  // namespace corvale::bench

#include "BenchRatio.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace {

struct Pair {
    std::string name;
    double target;  // negative: a note without a target
    double ours = -1;
    double reference = -1;
    bool interleaved = false;
    std::vector<double> stepRatios = {};  // interleaved pairs: ours / reference per step
};

std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    return pairs;
}

bool s_failed = false;

// The names of the lines already printed as failed: a pair whose benchmark
// failed before its sides did any work prints no ratio of that nothing.
std::vector<std::string>& FailedNames() {
    static std::vector<std::string> names;
    return names;
}

bool FailedAlready(const std::string& name) {
    const std::vector<std::string>& names = FailedNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The runs of each side of a comparison, at the least.
constexpr int kDefaultRuns = 5;

// The folders ClientBenchTempFolder made. Never destroyed: the exit handler
// that removes them may run after other static objects are gone.
std::vector<std::string>& TempFolders() {
    static auto* folders = new std::vector<std::string>;
    return *folders;
}

void RemoveTempFolders() {
    for (const std::string& folder : TempFolders()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
}

// Seconds on the clock from a fixed start.
double Seconds(BenchClock clock) {
    if (clock != BenchClock::Wall) {
        timespec now{};
        const clockid_t id = clock == BenchClock::ProcessCpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_THREAD_CPUTIME_ID;
        if (clock_gettime(id, &now) == 0) {
            return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Keeps the time per iteration of every run, by benchmark name (without
// the repetition count, so that the runs of a repeated benchmark gather).
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = Name(run);
            if (run.error_occurred) {
                m_errors[name] = run.error_message;
            } else if (run.iterations > 0 && run.run_type == Run::RT_Iteration) {
                m_times[name].push_back(run.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median over the turns of ours / reference, the turn's runs of the
    // two in the order they ran; -1 when a side has no time.
    double TurnRatio(const std::string& ours, const std::string& reference) const {
        auto a = m_times.find(ours);
        auto b = m_times.find(reference);
        if (a == m_times.end() || b == m_times.end() || a->second.empty() || b->second.empty()) {
            return -1;
        }
        std::vector<double> ratios;
        for (size_t turn = 0; turn < a->second.size() && turn < b->second.size(); ++turn) {
            if (b->second[turn] > 0) {
                ratios.push_back(a->second[turn] / b->second[turn]);
            }
        }
        return ratios.empty() ? -1 : Median(ratios);
    }
    // Why a benchmark produced no time: its own error, or that it never ran.
    std::string Error(const std::string& name) const {
        auto it = m_errors.find(name);
        if (it != m_errors.end()) {
            return it->second;
        }
        return m_times.count(name) ? std::string() : "did not run";
    }
    // True when the benchmark ran (with a time or an error); a filter may
    // leave benchmarks out.
    bool Ran(const std::string& name) const { return m_times.count(name) || m_errors.count(name); }

private:
    // The name a pair registered, without what the library adds to it (a
    // repetition count, the clock it was timed on).
    static std::string Name(const Run& run) {
        std::string name = run.benchmark_name();
        for (const char* added : {"/repeats:", "/process_time"}) {
            const size_t at = name.find(added);
            if (at != std::string::npos) {
                name = name.substr(0, at);
            }
        }
        return name;
    }

    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, std::string> m_errors;
};

}  // namespace

int ClientBenchPair(const std::string& name, double target, std::function<void(benchmark::State&)> ours,
                    std::function<void(benchmark::State&)> reference, int repetitions) {
    Pairs().push_back({name, target});
    // The two sides take turns a run at a time, which goes first alternating,
    // each timed on the CPU time of the whole process (its other threads
    // too): a loaded machine's changes meet both sides of a turn alike, and
    // the time other processes hold the cores counts to neither.
    const int runs = repetitions > kDefaultRuns ? repetitions : kDefaultRuns;
    for (int run = 0; run < runs; ++run) {
        const bool oursFirst = run % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isOurs = (k == 0) == oursFirst;
            benchmark::RegisterBenchmark((name + (isOurs ? "/ours" : "/reference")).c_str(), isOurs ? ours : reference)
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}

int ClientBenchInterleavedPair(const std::string& name, double target, int steps, int passes,
                               std::function<void(int)> ours, std::function<void(int)> reference, BenchClock clock) {
    const size_t index = Pairs().size();
    Pairs().push_back({name, target});
    Pairs().back().interleaved = true;
    auto run = [=](benchmark::State& state) {
        // Untimed: lazy preparation, cold caches and pages.
        for (int step = 0; step < steps; ++step) {
            ours(step);
            reference(step);
        }
        std::vector<double>& ratios = Pairs()[index].stepRatios;
        ratios.clear();
        uint64_t turn = 0;
        for (auto _ : state) {
            for (int step = 0; step < steps; ++step, ++turn) {
                const double ratio = ClientBenchTurn(turn, clock, [&](int side) {
                    (side == 0 ? ours : reference)(step);
                    return true;
                });
                if (ratio > 0.0) {
                    ratios.push_back(ratio);
                }
            }
        }
    };
    benchmark::RegisterBenchmark((name + "/interleaved").c_str(), run)
        ->Iterations(passes > 0 ? passes : 1)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

int ClientBenchNotePair(const std::string& name, std::function<void(benchmark::State&)> ours,
                        std::function<void(benchmark::State&)> reference) {
    return ClientBenchPair(name, -1.0, std::move(ours), std::move(reference));
}

std::string ClientBenchTempFolder(const std::string& prefix) {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root != nullptr && root[0] != '\0' ? root : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        std::fprintf(stderr, "bench: cannot make a folder %s\n", pattern.c_str());
        std::exit(1);
    }
    if (TempFolders().empty()) {
        std::atexit(RemoveTempFolders);
    }
    TempFolders().push_back(buffer.data());
    return buffer.data();
}

double ClientBenchSeconds(BenchClock clock) { return Seconds(clock); }

double ClientBenchTurn(uint64_t turn, BenchClock clock, const std::function<bool(int side)>& side,
                       const std::function<void(int side)>& after) {
    double took[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        const int which = static_cast<int>((turn + static_cast<uint64_t>(k)) % 2);
        const double start = Seconds(clock);
        const bool ran = side(which);
        took[which] = Seconds(clock) - start;
        if (!ran) {
            return -1.0;
        }
        if (after) {
            after(which);
        }
    }
    return took[1] > 0.0 ? took[0] / took[1] : 0.0;
}

double ClientBenchMedian(std::vector<double> values) { return values.empty() ? 0.0 : Median(std::move(values)); }

void ClientBenchReport(const std::string& name, double ratio, double target) {
    char line[512];
    std::snprintf(line, sizeof line, "%s: ratio %.3f (target %g)", name.c_str(), ratio, target);
    Lines().push_back(line);
}

void ClientBenchFailed(const std::string& name, double target, const std::string& why) {
    char line[512];
    std::snprintf(line, sizeof line, "%s: ratio failed (target %g): %s", name.c_str(), target, why.c_str());
    Lines().push_back(line);
    s_failed = true;
    FailedNames().push_back(name);
}

void ClientBenchNote(const std::string& name, const std::string& text) { Notes().push_back(name + ": " + text); }

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    // The tables go to standard error; the ratio lines alone to standard output.
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    RemoveTempFolders();
    for (Pair& pair : Pairs()) {
        if (FailedAlready(pair.name)) {
            continue;
        }
        if (pair.interleaved) {
            const std::vector<double>& ratios = pair.stepRatios;
            if (ratios.empty()) {
                if (reporter.Ran(pair.name + "/interleaved")) {
                    std::string why = reporter.Error(pair.name + "/interleaved");
                    ClientBenchFailed(pair.name, pair.target, why.empty() ? "no step measured" : why);
                }
                continue;
            }
            ClientBenchReport(pair.name, Median(ratios), pair.target);
            continue;
        }
        const double ratio = reporter.TurnRatio(pair.name + "/ours", pair.name + "/reference");
        if (ratio >= 0 && pair.target < 0) {
            char line[512];
            std::snprintf(line, sizeof line, "%s: ratio %.3f (note, no target)", pair.name.c_str(), ratio);
            Lines().push_back(line);
        } else if (ratio >= 0) {
            ClientBenchReport(pair.name, ratio, pair.target);
        } else if (reporter.Ran(pair.name + "/ours") || reporter.Ran(pair.name + "/reference")) {
            // A comparison that could not run still prints its line, so a
            // missing peer or fixture shows in the results instead of vanishing.
            std::string why = reporter.Error(pair.name + "/ours");
            if (why.empty()) {
                why = reporter.Error(pair.name + "/reference");
            }
            if (why.empty()) {
                why = "no time measured";
            }
            ClientBenchFailed(pair.name, pair.target, why);
        }
    }
    for (const std::string& line : Lines()) {
        std::printf("%s\n", line.c_str());
    }
    for (const std::string& note : Notes()) {
        std::printf("%s\n", note.c_str());
    }
    benchmark::Shutdown();
    return s_failed ? 1 : 0;
}

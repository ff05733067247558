#include "BenchRatio.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

namespace {

struct Pair {
    std::string name;
    double target;
    double ours = -1;
    double reference = -1;
};

std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    return pairs;
}

bool s_failed = false;

std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
}

// Keeps the time per iteration of every run, by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                m_errors[run.benchmark_name()] = run.error_message;
            } else if (run.iterations > 0 && run.run_type == Run::RT_Iteration) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        auto it = m_times.find(name);
        return it == m_times.end() ? -1 : it->second;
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
    std::map<std::string, double> m_times;
    std::map<std::string, std::string> m_errors;
};

}  // namespace

int ClientBenchPair(const std::string& name, double target,
                    std::function<void(benchmark::State&)> ours,
                    std::function<void(benchmark::State&)> reference) {
    Pairs().push_back({name, target});
    benchmark::RegisterBenchmark((name + "/ours").c_str(), ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/reference").c_str(), reference)->Unit(benchmark::kMicrosecond);
    return 0;
}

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
}

void ClientBenchNote(const std::string& name, const std::string& text) {
    Notes().push_back(name + ": " + text);
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    // The tables go to standard error; the ratio lines alone to standard output.
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (Pair& pair : Pairs()) {
        double ours = reporter.Time(pair.name + "/ours");
        double reference = reporter.Time(pair.name + "/reference");
        if (ours >= 0 && reference > 0) {
            ClientBenchReport(pair.name, ours / reference, pair.target);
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

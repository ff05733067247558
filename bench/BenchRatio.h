#ifndef BENCH_BENCHRATIO_H
#define BENCH_BENCHRATIO_H

// Each comparison runs our code and a reference doing the same work in the
// same process, then prints one line "FOLDER/NAME: ratio R (target T)" with
// R = ours / reference (lower is better). Benchmarks that measure something
// other than time (allocation counts, memory) report their figure directly.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

//                      interface
// Registers "NAME/ours" and "NAME/reference"; the ratio of their time per
// iteration is printed after the run. Each side runs `repetitions` times
// (five unless more are asked for), the two sides taking turns a run at a
// time (which goes first alternates), each run timed on the CPU time of the
// whole process, every thread of it. The ratio is the median over the turns
// of ours / reference: a loaded machine moves single turns far more than
// their median, and process CPU leaves out the time other processes hold
// the cores.
int ClientBenchPair(const std::string& name, double target, std::function<void(benchmark::State&)> ours,
                    std::function<void(benchmark::State&)> reference, int repetitions = 0);
// Registers "NAME/interleaved": each iteration runs the steps 0..steps-1 of
// both sides, the two sides taking turns at every step (which goes first
// alternates) and each step timed on its own; `passes` iterations (at least
// one) run after one untimed warm-up pass. The ratio printed is the median
// over all steps of ours / reference. For work whose passes are long against
// the changes of a machine's load: both sides of a step meet the same load,
// and a step cut by another process is an outlier the median leaves out.
// The clock an interleaved pair times its steps on: the wall clock, or the
// CPU time of the whole process (every thread of it, the software
// renderer's too). CPU time leaves out the time other processes take the
// cores away, which the wall clock of a loaded machine counts to whichever
// side happens to run then.
// ThreadCpu is the calling thread's alone, for work whose peers (servers
// of the benchmark's own) run on other threads of the same process.
enum class BenchClock { Wall, ProcessCpu, ThreadCpu };
int ClientBenchInterleavedPair(const std::string& name, double target, int steps, int passes,
                               std::function<void(int)> ours, std::function<void(int)> reference,
                               BenchClock clock = BenchClock::Wall);
// Seconds on the clock from a fixed start, for benchmarks that take turns
// of their own.
double ClientBenchSeconds(BenchClock clock);
// One turn of both sides, for benchmarks that take turns of their own:
// side(0) runs ours and side(1) the reference, which goes first alternating
// with `turn`, each timed on `clock` and followed, untimed, by after(side)
// when it is given. Returns ours / reference; 0 when the reference took no
// time; -1 when a side returned false (its run failed).
double ClientBenchTurn(uint64_t turn, BenchClock clock, const std::function<bool(int side)>& side,
                       const std::function<void(int side)>& after = nullptr);
// The median of the values (0 for none).
double ClientBenchMedian(std::vector<double> values);
// Prints "NAME: ratio R (target T)" for a figure computed by the benchmark.
void ClientBenchReport(const std::string& name, double ratio, double target);
// Prints "NAME: ratio failed (target T): WHY" for a comparison that could not
// run; the program then exits non-zero.
void ClientBenchFailed(const std::string& name, double target, const std::string& why);
// Prints a free-form result line ("NAME: TEXT") after the ratio lines.
void ClientBenchNote(const std::string& name, const std::string& text);
// Registers a pair like ClientBenchPair whose ratio is printed as a note
// ("NAME: ratio R (note, no target)"): a limit that does less work than ours
// must, shown beside the judged comparison with a peer.
int ClientBenchNotePair(const std::string& name, std::function<void(benchmark::State&)> ours,
                        std::function<void(benchmark::State&)> reference);
// Makes a new empty folder "PREFIX-XXXXXX" in the temporary folder ($TMPDIR,
// else /tmp) and returns its path. The folder and everything in it are
// removed when the benchmarks end and again at exit, for files written late.
std::string ClientBenchTempFolder(const std::string& prefix);

#define CLIENT_BENCH_CONCAT2(a, b) a##b
#define CLIENT_BENCH_CONCAT(a, b)  CLIENT_BENCH_CONCAT2(a, b)
#define CLIENT_BENCH_PAIR(name, target, ours, reference) \
    static int CLIENT_BENCH_CONCAT(s_clientBenchPair, __LINE__) = ClientBenchPair(name, target, ours, reference)
#define CLIENT_BENCH_PAIR_MEDIAN(name, target, repetitions, ours, reference) \
    static int CLIENT_BENCH_CONCAT(s_clientBenchPair, __LINE__) =            \
        ClientBenchPair(name, target, ours, reference, repetitions)
// After `passes`: ours, the reference, and the clock if not the wall's.
#define CLIENT_BENCH_PAIR_INTERLEAVED(name, target, steps, passes, ...) \
    static int CLIENT_BENCH_CONCAT(s_clientBenchPair, __LINE__) =       \
        ClientBenchInterleavedPair(name, target, steps, passes, __VA_ARGS__)
#define CLIENT_BENCH_NOTE_PAIR(name, ours, reference) \
    static int CLIENT_BENCH_CONCAT(s_clientBenchPair, __LINE__) = ClientBenchNotePair(name, ours, reference)

#endif

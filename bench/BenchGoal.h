// Figures printed beside their goals. A bench that has a goal runs its cases
// through a GoalReporter, which keeps, per benchmark (name with arguments),
// the fastest real time per iteration and the highest value of each rate
// counter over its repetitions (on a shared machine one run may be slowed),
// and then prints each figure as one line:
//   "<figure>: <value> <unit> (goal >= <goal>): met"
// so that the whole `make bench` output can be searched for "not met".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

enum class Goal { AtLeast, AtMost };

// Prints the figure and returns whether the goal is met.
inline bool ReportGoal(const std::string& figure, double value, const std::string& unit, double goal,
                       Goal kind = Goal::AtLeast)
{
    const bool met = kind == Goal::AtLeast ? value >= goal : value <= goal;
    std::printf("%s: %.4g %s (goal %s %.4g): %s\n", figure.c_str(), value, unit.c_str(),
                kind == Goal::AtLeast ? ">=" : "<=", goal, met ? "met" : "not met");
    std::fflush(stdout);
    return met;
}

class GoalReporter : public benchmark::ConsoleReporter {
public:
    // Fastest real time per iteration in seconds, by benchmark name
    // ("BM_Quorix/10"); 0 when the benchmark did not run.
    double Seconds(const std::string& name) const
    {
        const auto known = seconds_.find(name);
        return known == seconds_.end() ? 0.0 : known->second;
    }

    // Highest value of a counter ("items_per_second", or a counter of the
    // bench's own), by benchmark name; 0 when it did not run.
    double Counter(const std::string& name, const std::string& counter) const
    {
        const auto known = counters_.find(name + "\n" + counter);
        return known == counters_.end() ? 0.0 : known->second;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            const double time = run.real_accumulated_time / double(run.iterations ? run.iterations : 1);
            const auto known = seconds_.find(name);
            if (known == seconds_.end() || time < known->second) seconds_[name] = time;
            for (const auto& [counter, value] : run.counters) {
                double& best = counters_[name + "\n" + counter];
                if (double(value) > best) best = double(value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> counters_;
};

// Runs the selected benchmarks through a GoalReporter and hands it to
// `report`, which prints the figures with ReportGoal.
template <typename Report>
int RunWithGoals(int argc, char** argv, Report report)
{
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench

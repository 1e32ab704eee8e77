#include "physics/PhysicsTest.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "physics/BenchmarkDemo.h"
#include "record/PerformanceTimer.h"

namespace {
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

// Every scene instance covers the first 100 steps of the falling stack.
constexpr int kStepsPerScene = 100;
constexpr float kStepLength = 1.0f / 60.0f;
constexpr int kBenchmarkScene = 1;

// start + seconds, on the clock's nanosecond scale, truncated toward zero;
// a run time past the clock's range never ends by the clock.
int64_t Deadline(int64_t start, double seconds) {
    const double deadline = static_cast<double>(start) + seconds * 1000000000.0;
    if (!(deadline < 9223372036854775807.0)) return INT64_MAX;
    return static_cast<int64_t>(deadline);
}

std::unique_ptr<CommonExampleInterface> BuildScene(CommonExampleCreateFunc create, CommonExampleOptions& options) {
    std::unique_ptr<CommonExampleInterface> example(create(options));
    example->initPhysics();
    return example;
}
}  // namespace

PhysicsRun RunPhysicsSteps(double seconds, CommonExampleCreateFunc create, int64_t (*clock)()) {
    CommonExampleOptions options;
    options.guiHelper = nullptr;
    options.sceneNumber = kBenchmarkScene;

    PhysicsRun run;
    std::unique_ptr<CommonExampleInterface> example = BuildScene(create, options);
    run.builds = 1;

    const int64_t deadline = Deadline(clock(), seconds);
    int rebuildAt = run.steps + kStepsPerScene;
    for (;;) {
        const int64_t t0 = clock();
        ++run.steps;
        example->stepSimulation(kStepLength);
        const int64_t t1 = clock();
        run.steppingNs += t1 - t0;
        // The deadline first: the step that ends the run builds nothing more.
        if (t1 > deadline) break;
        if (run.steps == rebuildAt) {
            example.reset();
            example = BuildScene(create, options);
            ++run.builds;
            rebuildAt = run.steps + kStepsPerScene;
        }
    }
    return run;
}

double RunCPUPhysicsTest(double seconds) {
    const PhysicsRun run = RunPhysicsSteps(seconds, BenchmarkCreateFunc, getTimeNSec);
    const double steppingSeconds = static_cast<double>(run.steppingNs) / 1000000000.0;
    const double result = static_cast<double>(run.steps) / steppingSeconds;
    // The counts of the stepping loop go to the sink, as the other kernels'
    // outputs do, so nothing of the loop is left without a reader.
    m_out << run.steps << run.steppingNs;
    if (DEBUG_MODE) {
        char rate[400];
        std::snprintf(rate, sizeof rate, "%f", result);
        Logger(std::string("Physics Test: Frames per second = ") + rate);
    }
    return result;
}

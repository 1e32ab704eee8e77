#include "physics/PhysicsTest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "TestDir.h"
#include "physics/BenchmarkDemo.h"
#include "record/PerformanceTimer.h"

namespace {

constexpr int64_t kMs = 1000000;

// A clock that moves 1 ms per reading, and further when a scene says so.
int64_t m_now = 0;
int64_t FakeClock() {
    const int64_t reading = m_now;
    m_now += kMs;
    return reading;
}

// A scene without physics that keeps count of how the driver uses it. Each
// step takes 2 ms on the fake clock and each build 500 ms, so a slow build
// would show in the rate if the driver timed it.
struct CountingScene : CommonExampleInterface {
    static inline int alive = 0;
    static inline int built = 0;
    static inline int mostStepsPerScene = 0;
    static inline bool steppedBeforeBuild = false;
    static inline bool stepLengthsRight = true;
    static inline bool optionsRight = true;

    explicit CountingScene(const CommonExampleOptions& options) {
        ++alive;
        optionsRight = optionsRight && options.guiHelper == nullptr && options.sceneNumber == 1 &&
                       options.option == 0 && options.fileName == nullptr && options.sharedMemory == nullptr &&
                       !options.skipGraphicsUpdate;
    }
    ~CountingScene() override { --alive; }
    static void Reset() {
        alive = built = mostStepsPerScene = 0;
        steppedBeforeBuild = false;
        stepLengthsRight = optionsRight = true;
    }

    void initPhysics() override {
        ++built;
        initialised = true;
        m_now += 500 * kMs;
    }
    void stepSimulation(float deltaTime) override {
        steppedBeforeBuild = steppedBeforeBuild || !initialised;
        stepLengthsRight = stepLengthsRight && deltaTime == 0.016666668f;
        if (++steps > mostStepsPerScene) mostStepsPerScene = steps;
        m_now += 2 * kMs;
    }
    void exitPhysics() override {}
    void renderScene() override {}
    void physicsDebugDraw(int) override {}
    bool mouseMoveCallback(float, float) override { return false; }
    bool mouseButtonCallback(int, int, float, float) override { return false; }
    bool keyboardCallback(int, int) override { return false; }

    bool initialised = false;
    int steps = 0;
};

CommonExampleInterface* CreateCountingScene(CommonExampleOptions& options) {
    return new CountingScene(options);
}

}  // namespace

// With the fake clock the step n of the first scene ends 4n ms after the
// start; every rebuild adds 500 ms between two steps, and each step counts
// 3 ms (its own 2 ms and the clock reading after t0).
TEST(PhysicsDriverTest, TimesOnlyTheStepsAndRebuildsEveryHundredSteps) {
    struct Case {
        const char* what;
        double seconds;
        int steps;
        int builds;
    };
    const Case cases[] = {
        {"no run time still makes one step", 0.0, 1, 1},
        {"the 100th step ends past the deadline: no rebuild", 0.398, 100, 1},
        {"the 100th step ends on the deadline: rebuilt, then one more step", 0.400, 101, 2},
        {"a slow rebuild costs steps, not rate", 1.0, 126, 2},
        {"rebuilt after steps 100 and 200, ended after 250", 1.998, 250, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingScene::Reset();
        m_now = 5000000 * kMs;
        const PhysicsRun run = RunPhysicsSteps(c.seconds, CreateCountingScene, FakeClock);
        EXPECT_EQ(run.steps, c.steps);
        EXPECT_EQ(run.builds, c.builds);
        EXPECT_EQ(run.steppingNs, c.steps * 3 * kMs);
        EXPECT_EQ(CountingScene::built, c.builds);
        EXPECT_EQ(CountingScene::alive, 0) << "every scene is destroyed";
        EXPECT_LE(CountingScene::mostStepsPerScene, 100);
        EXPECT_FALSE(CountingScene::steppedBeforeBuild);
        EXPECT_TRUE(CountingScene::stepLengthsRight);
        EXPECT_TRUE(CountingScene::optionsRight);
    }
}

// The real scene through one rebuild; the sanitizer build's leak check at
// exit covers both instances.
TEST(PhysicsDriverTest, RebuildsTheRealScene) {
    m_now = 0;
    // Two readings per step: step 100 ends at 200 ms, step 101 at 202 ms.
    const PhysicsRun run = RunPhysicsSteps(0.201, BenchmarkCreateFunc, FakeClock);
    EXPECT_EQ(run.steps, 101);
    EXPECT_EQ(run.builds, 2);
    EXPECT_EQ(run.steppingNs, 101 * kMs);
}

TEST(PhysicsDriverTest, ReportsARateAndOneDebugLineOnlyInDebugMode) {
    {
        ScopedWorkDir dir;
        DEBUG_MODE = false;
        EXPECT_GT(RunCPUPhysicsTest(0.0), 0.0);
        EXPECT_FALSE(std::ifstream("debug.log").good()) << "nothing is logged outside debug mode";
    }
    ScopedWorkDir dir;
    DEBUG_MODE = true;
    const double rate = RunCPUPhysicsTest(0.0);
    DEBUG_MODE = false;
    EXPECT_GT(rate, 0.0);

    std::ifstream log("debug.log");
    std::stringstream text;
    text << log.rdbuf();
    char rateText[400];
    std::snprintf(rateText, sizeof rateText, "%f", rate);
    const std::string line = text.str();
    const std::string message = std::string(": Physics Test: Frames per second = ") + rateText + "\n";

    // One line: the clock in seconds with six decimals, then the message.
    const std::size_t dot = line.find('.');
    ASSERT_NE(dot, std::string::npos) << line;
    ASSERT_GT(dot, 0u) << line;
    for (std::size_t i = 0; i < dot; ++i) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
    for (std::size_t i = dot + 1; i < dot + 7; ++i) {
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
    }
    EXPECT_EQ(line.substr(dot + 7), message);
    EXPECT_EQ(std::string(rateText).size() - std::string(rateText).find('.'), 7u) << "six decimals";
}

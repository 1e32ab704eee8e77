// The rigid-body physics benchmark of CPU test 7.
#pragma once

#include <cstdint>

#include "physics/CommonExampleInterface.h"

// Steps per second of stepping time over the given run time.
double RunCPUPhysicsTest(double seconds);

// What one run of the step loop did.
struct PhysicsRun {
    int steps = 0;             // every step of the run, across rebuilds
    int64_t steppingNs = 0;    // time inside the step calls only
    int builds = 0;            // scene instances made
};

// The step loop: builds a scene with the factory, steps it until the clock
// passes the run time, and replaces it every 100 steps outside the timing.
PhysicsRun RunPhysicsSteps(double seconds, CommonExampleCreateFunc create, int64_t (*clock)());

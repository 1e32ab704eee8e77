// The rigid-body physics benchmark of CPU test 7.
#pragma once

// Steps per second of stepping time over the given run time.
double RunCPUPhysicsTest(double seconds);

#include "physics/PhysicsTest.h"

// Placeholder until the scene is in: the test scores 0.
double RunCPUPhysicsTest(double) { return 0.0; }

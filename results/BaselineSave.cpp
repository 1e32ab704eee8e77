#include "record/Baseline.h"

// Placeholder until the results file is in.
bool Baseline::Save(std::string) { return false; }

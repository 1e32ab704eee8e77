#include "record/SystemInfo.h"

#include "record/Baseline.h"

// Placeholder until the probes are in: the record keeps its defaults.
void Baseline::GenerateBaseline() {}

#include "app/Main.h"

#include "record/Baseline.h"
#include "record/ib.h"

bool BACKGROUND_MODE = false;
int TestStatus[16] = {};
int TestIteration = 1;

// Placeholder until the shell is in: start and end cleanly.
bool SetParameters(int, char**, Baseline&, int&) { return true; }
void PrintHelp() {}
int RunMain(int, char**) {
    Baseline record;
    record.GenerateBaseline();
    return 0;
}

#include "memory/TestMemDatabase.h"

// Placeholders until the test is in.
double TestDatabaseOperations(int, int) { return 0.0; }
void test_mem_sqlite(int, int) {}
int sqlite_callback(void*, int, char**, char**) { return 0; }

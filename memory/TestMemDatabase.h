// The database-operations test: in-memory SQLite in forked workers.
#pragma once

// Sum of the P workers' results in thousand operations per second; 0 on failure.
double TestDatabaseOperations(int seconds, int P);
void test_mem_sqlite(int seconds, int i);
int sqlite_callback(void* counter, int columns, char** values, char** names);

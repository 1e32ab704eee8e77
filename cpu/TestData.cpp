#include "cpu/TestCPUNative.h"

// Placeholders until the data builders are in.
int32_t* SetUpRandomIntArray() { return nullptr; }
int64_t* SetUpRandomInt64Array() { return nullptr; }
float* SetUpRandomflArray() { return nullptr; }
double* SetUpRandomdArray() { return nullptr; }

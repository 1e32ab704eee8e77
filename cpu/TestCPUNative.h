// Kernels of CPU tests 0 to 6: each runs for the given time and returns its rate.
#pragma once

#include <cstdint>

// Test data builders: new buffers owned by the caller (release with free),
// or nullptr when memory is short.
int32_t* SetUpRandomIntArray();
int64_t* SetUpRandomInt64Array();
float* SetUpRandomflArray();
double* SetUpRandomdArray();

double NEWIntegerMathTest(int seconds);
double FloatingPointMathTest(int seconds);
double SieveOfAtkin(int seconds);
double SortStrings(int seconds);
int compare(const void* a, const void* b);
double NEWEncryptData(int seconds, int procIndex);
double NEWCompressData(int seconds);
void NEWFillRandomData(unsigned char* buffer, int length);
double SingleThread(int seconds);

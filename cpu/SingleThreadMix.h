// How the single-threaded mix weighs its three sub-kernels.
#pragma once

#include <string>

// Each sub-kernel runs for a third of the duration, in whole seconds.
int SubKernelSeconds(int seconds);

// The sub-kernels' results in their screen units, weighted.
struct MixTerms {
    double resF;  // floating point, million operations per second
    double resS;  // sorting, thousand strings per second
    double resC;  // compression, KB per second
};

// From the raw returns: million operations, strings and input bytes per second.
MixTerms WeighMix(double floatingPoint, double sortedStrings, double compressedBytes);

double MixScore(const MixTerms& terms);

// "Single Thread: ResF = ..., ResS = ..., ResC = ...".
std::string MixDebugLine(const MixTerms& terms);

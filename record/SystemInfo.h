// Probes of the machine's facts, read from /proc, /sys, /etc, sysinfo and lscpu.
#pragma once

#include <cstdint>
#include <string>

std::string GetModelName();
std::string GetCpuName();
std::string GetArchitecture();
std::string GetManufacturer();
std::string GetKernel();
std::string GetOS();
int GetMemoryTotal();
int GetCpuFrequency();
int GetNumSockets();
int GetNumCores();
uint64_t GetTimeStamp();
std::string removeSubstrs(std::string text, std::string pattern);

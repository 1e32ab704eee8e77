#include "results/ResultsFile.h"

#include <cryptopp/sha.h>
#include <yaml-cpp/yaml.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "record/Baseline.h"
#include "record/SystemInfo.h"
#include "record/ib.h"

namespace {
// The service holds the same key: whoever changes a byte of the text cannot
// produce the matching digest without it.
constexpr char kChecksumKey[] =
    "H4r!Vx8@Kq2#Tz6$Mn0%Pb5^Wd9&Yf3*Lc7(Sg1)Ej4-Ua8=Ro2+Ik6;Nv0:Qe5?Gx9/"
    "Bt3.Zm7,Dh1~Fw4_Cy8!Jl2@Ps6#Ak0$Ou5%Xi9&Vr3*Tn7^Eq1(Hb4)Wg8-";
static_assert(sizeof(kChecksumKey) - 1 == 128);

constexpr char kChecksumLabel[] = "\nChecksum: ";
// The file never carries the record's database id: the service assigns it.
constexpr int kFileWebDBID = -1;
constexpr char kArchitectureSuffix[] = "_linux";

// Results keys of the score slots in test-id order, CPU suite then memory.
constexpr const char* kCpuResultKeys[] = {
    "CPU_INTEGER_MATH", "CPU_FLOATINGPOINT_MATH", "CPU_PRIME", "CPU_SORTING", "CPU_ENCRYPTION",
    "CPU_COMPRESSION",  "CPU_SINGLETHREAD",       "CPU_PHYSICS", "CPU_MATRIX_MULT_SSE",
};
constexpr const char* kMemResultKeys[] = {
    "ME_ALLOC_S", "ME_READ_S", "ME_READ_L", "ME_WRITE", "ME_LARGE", "ME_LATENCY", "ME_THREADED",
};
static_assert(std::size(kCpuResultKeys) == kLastCpuTest - kFirstCpuTest + 1);
static_assert(std::size(kMemResultKeys) == kLastMemTest - kFirstMemTest + 1);

constexpr const char* kExtendedKeys[] = {"CPU_mm", "CPU_sse", "CPU_fma", "CPU_avx", "CPU_avx512"};

// The file lists SHA-256 before AES although the record holds AES first.
struct EncryptionKey {
    const char* key;
    int slot;
};
constexpr EncryptionKey kEncryptionKeys[] = {
    {"m_CPU_enc_SHA", 1},
    {"m_CPU_enc_AES", 0},
    {"m_CPU_enc_ECDSA", 2},
};

template <typename T>
void EmitEntry(YAML::Emitter& out, const char* key, const T& value) {
    out << YAML::Key << key << YAML::Value << value;
}

std::string ProcessorText(const Baseline& record) {
    return "ARM " + record.m_cpuName + " " + std::to_string(record.m_numCores) + " Core " +
           std::to_string(record.m_cpuFrequency) + " MHz";
}
}  // namespace

namespace YAML {

void EmitBaselineInfo(Emitter& out, const Baseline& record) {
    out << Key << "BaselineInfo" << Value << BeginMap;
    EmitEntry(out, "WebDBID", kFileWebDBID);
    EmitEntry(out, "TimeStamp", record.m_timeStamp);
    out << EndMap;
}

void EmitVersionInfo(Emitter& out, const Baseline& record) {
    out << Key << "Version" << Value << BeginMap;
    EmitEntry(out, "Major", record.m_versionMajor);
    EmitEntry(out, "Minor", record.m_versionMinor);
    EmitEntry(out, "Build", record.m_versionBuild);
    EmitEntry(out, "SpecialBuildName", std::string());
    EmitEntry(out, "ibArchitecture", record.m_architecture + kArchitectureSuffix);
    out << EndMap;
}

void EmitIBResults(Emitter& out, const Baseline& record) {
    out << Key << "Results" << Value << BeginMap;
    // Always true: the service reads the scores themselves to see what is in.
    EmitEntry(out, "Results Complete", true);
    EmitEntry(out, "NumTestProcesses", record.m_numTestProcesses);
    for (int id = kFirstCpuTest; id <= kLastCpuTest; ++id) {
        EmitEntry(out, kCpuResultKeys[id - kFirstCpuTest], record.m_results[id]);
    }
    for (int i = 0; i < 5; ++i) {
        EmitEntry(out, kExtendedKeys[i], record.m_extendedResults[i]);
    }
    for (const EncryptionKey& e : kEncryptionKeys) {
        EmitEntry(out, e.key, record.m_encryptionResults[e.slot]);
    }
    for (int id = kFirstMemTest; id <= kLastMemTest; ++id) {
        EmitEntry(out, kMemResultKeys[id - kFirstMemTest], record.m_results[id]);
    }
    EmitEntry(out, "SUMM_CPU", record.m_cpuMark);
    EmitEntry(out, "SUMM_ME", record.m_memMark);
    out << EndMap;
}

void EmitSystemInfo(Emitter& out, const Baseline& record) {
    out << Key << "SystemInformation" << Value << BeginMap;
    EmitEntry(out, "OSName", record.m_osName);
    EmitEntry(out, "Kernel", record.m_kernel);
    EmitEntry(out, "Device", record.m_device);
    EmitEntry(out, "Processor", ProcessorText(record));
    EmitEntry(out, "NumSockets", record.m_numSockets);
    EmitEntry(out, "Manufacturer", record.m_manufacturer);
    EmitEntry(out, "NumCores", record.m_numCores);
    EmitEntry(out, "NumLogicals", record.m_numLogicals);
    EmitEntry(out, "CPUFrequency", record.m_cpuFrequency);
    EmitEntry(out, "Memory", record.m_memory);
    out << EndMap;
}

Emitter& operator<<(Emitter& out, const Baseline& record) {
    out << BeginMap;
    EmitBaselineInfo(out, record);
    EmitVersionInfo(out, record);
    EmitIBResults(out, record);
    EmitSystemInfo(out, record);
    out << EndMap;
    return out;
}

}  // namespace YAML

std::string dxs54wt34asegsdf(const char*, unsigned int) { return std::string(kChecksumKey, 128); }

std::string ComposeResultsFile(const Baseline& record) {
    YAML::Emitter emitter;
    emitter << record;
    std::string file(emitter.c_str(), emitter.size());

    const std::string key =
        dxs54wt34asegsdf(record.m_device.c_str(), static_cast<unsigned int>(record.m_timeStamp % 999));
    CryptoPP::SHA1 sha;
    sha.Update(reinterpret_cast<const CryptoPP::byte*>(file.data()), file.size());
    sha.Update(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size());
    CryptoPP::byte digest[CryptoPP::SHA1::DIGESTSIZE];
    sha.Final(digest);

    file += kChecksumLabel;
    for (CryptoPP::byte b : digest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(b));
        file += hex;
    }
    return file;
}

void ReportBaselineOpenFailure() { std::fputs("Failed to open baseline file\n", stderr); }

namespace {
// A full disk shows only when the bytes are written; a truncated file
// reported as saved would end autorun with success and send a file the
// service rejects.
void ReportBaselineWriteFailure() { std::fputs("Failed to write baseline file\n", stderr); }
}  // namespace

bool WriteResultsFile(Baseline& record, int fd) {
    record.m_timeStamp = GetTimeStamp();
    const std::string content = ComposeResultsFile(record);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ReportBaselineWriteFailure();
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool Baseline::Save(std::string path) {
    std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        ReportBaselineOpenFailure();
        return false;
    }
    m_timeStamp = GetTimeStamp();
    const std::string content = ComposeResultsFile(*this);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    if (file.fail()) {
        ReportBaselineWriteFailure();
        return false;
    }
    return true;
}

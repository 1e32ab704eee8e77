#include "results/ResultsFile.h"

#include <cryptopp/sha.h>
#include <yaml-cpp/yaml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <random>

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

namespace {
// The one message of a results file that could not be opened.
void ReportBaselineOpenFailure() { std::fputs("Failed to open baseline file\n", stderr); }

// A full disk shows only when the bytes are written; a truncated file
// reported as saved would end autorun with success and send a file the
// service rejects.
void ReportBaselineWriteFailure() { std::fputs("Failed to write baseline file\n", stderr); }

// The new results file is written beside the old one under the results name,
// a dot, a number and this suffix, then renamed over the results name. The
// number is large so that no one can take every such name in advance.
constexpr char kReplacementSuffix[] = ".tmp";
constexpr std::uint32_t kLargestReplacementNumber = 0xFFFFFFFFu;
// What the results file gets, less the umask: a new file created for writing
// has always had it.
constexpr mode_t kResultsFileMode = 0666;
// Attempts at a name nobody holds before creating a file counts as failed.
constexpr int kFreshNameAttempts = 8;

// Whether a save may put its file under this name. A link is replaced, never
// followed, and so is a missing name. What could not be opened for writing
// still fails as a file that could not be opened: a folder, an existing file
// this user may not write, a name that cannot be reached. A device, a pipe
// or a socket is never replaced by a file.
bool MayReplace(const std::string& path) {
    if (path.empty()) return false;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (S_ISLNK(info.st_mode)) return true;
    return S_ISREG(info.st_mode) && access(path.c_str(), W_OK) == 0;
}

bool WriteAll(int fd, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a file that did not exist before, named prefix, a number drawn
// from 0 to largest in decimal, and suffix; another name is drawn while the
// one drawn is taken. Whatever stands under a name, a file or a link, is
// neither opened nor followed, so no one can steer the write elsewhere. The
// file gets mode less the umask. Returns its descriptor and sets path, or -1.
int CreateFreshFile(const std::string& prefix, std::uint32_t largest, const char* suffix, mode_t mode,
                    std::string& path) {
    std::random_device device("default");
    std::uniform_int_distribution<std::uint32_t> pick(0, largest);
    for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
        path = prefix + std::to_string(pick(device)) + suffix;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Renews the record's time stamp and writes the results file into fd, then
// flushes it to the disk and closes it.
bool WriteResultsFile(Baseline& record, int fd) {
    record.m_timeStamp = GetTimeStamp();
    const std::string content = ComposeResultsFile(record);
    // The file counts as written only once its bytes are on the disk: a file
    // renamed into place or sent on must not turn out empty after a crash.
    bool written = WriteAll(fd, content) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written) ReportBaselineWriteFailure();
    return written;
}
}  // namespace

bool WriteFreshResultsFile(Baseline& record, const std::string& prefix, std::uint32_t largest, const char* suffix,
                           mode_t mode, std::string& path) {
    const int fd = CreateFreshFile(prefix, largest, suffix, mode, path);
    if (fd < 0) {
        ReportBaselineOpenFailure();
        return false;
    }
    // A file cut short is no results file: it is not kept.
    if (!WriteResultsFile(record, fd)) {
        unlink(path.c_str());
        return false;
    }
    return true;
}

// The results file is never truncated in place: the whole new file is
// written first and then takes the name in one step, so a failed save leaves
// the previous file as it was, and a link under the name is replaced rather
// than written through.
bool Baseline::Save(std::string path) {
    if (!MayReplace(path)) {
        ReportBaselineOpenFailure();
        return false;
    }
    std::string fresh;
    if (!WriteFreshResultsFile(*this, path + ".", kLargestReplacementNumber, kReplacementSuffix, kResultsFileMode,
                               fresh)) {
        return false;
    }
    if (rename(fresh.c_str(), path.c_str()) != 0) {
        ReportBaselineWriteFailure();
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

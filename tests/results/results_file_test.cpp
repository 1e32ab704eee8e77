#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TestDir.h"
#include "record/Baseline.h"
#include "record/SystemInfo.h"
#include "results/LocalResultsServers.h"
#include "results/ResultsFile.h"
#include "results/ResultsFileVerifier.h"

namespace {

using local_servers::WriteTextFile;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A record with a value of its own in every field the file shows, including
// the awkward ones: not-a-number, infinities, one tenth and big numbers.
void FillRecord(Baseline& r) {
    const double results[16] = {812.25, 0.0,  0.1,  3791.0, kNaN,  kInf,  -kInf, 1e20,
                                2.5,    9.25, 1e-5, 20480,  -1.5,  7000,  95.5,  123456.789};
    for (int i = 0; i < 16; ++i) r.m_results[i] = results[i];
    const double extended[5] = {11.5, 22.5, 33.5, 0.0, 0.0};
    for (int i = 0; i < 5; ++i) r.m_extendedResults[i] = extended[i];
    r.m_encryptionResults[0] = 100.0;  // AES
    r.m_encryptionResults[1] = 200.0;  // SHA-256
    r.m_encryptionResults[2] = 300.0;  // ECDSA
    r.m_cpuMark = 1234.5;
    r.m_memMark = 0.0;
    r.m_numSockets = 1;
    r.m_numCores = 4;
    r.m_numLogicals = 8;
    r.m_numTestProcesses = 4;
    r.m_cpuFrequency = 1500;
    r.m_memory = 3791;
    r.m_device = "Example Board Rev 1.2";
    r.m_cpuName = "Cortex-A72";
    r.m_architecture = "armv7l";
    r.m_osName = "Debian GNU/Linux 12 (bookworm)";
    r.m_kernel = "6.1.21";
    r.m_manufacturer = "ARM";
    r.m_webDBID = 4711;  // an earlier upload's id never reaches the file
    r.m_filenameSalt = 42;
}

// The YAML text of FillRecord's record with the given time stamp.
std::string GoldenYaml(uint64_t stamp) {
    char head[128];
    std::snprintf(head, sizeof head, "BaselineInfo:\n  WebDBID: -1\n  TimeStamp: %" PRIu64 "\n", stamp);
    return std::string(head) +
           "Version:\n"
           "  Major: 11\n"
           "  Minor: 0\n"
           "  Build: 1002\n"
           "  SpecialBuildName: \"\"\n"
           "  ibArchitecture: armv7l_linux\n"
           "Results:\n"
           "  Results Complete: true\n"
           "  NumTestProcesses: 4\n"
           "  CPU_INTEGER_MATH: 812.25\n"
           "  CPU_FLOATINGPOINT_MATH: 0\n"
           "  CPU_PRIME: 0.10000000000000001\n"
           "  CPU_SORTING: 3791\n"
           "  CPU_ENCRYPTION: .nan\n"
           "  CPU_COMPRESSION: .inf\n"
           "  CPU_SINGLETHREAD: -.inf\n"
           "  CPU_PHYSICS: 1e+20\n"
           "  CPU_MATRIX_MULT_SSE: 2.5\n"
           "  CPU_mm: 11.5\n"
           "  CPU_sse: 22.5\n"
           "  CPU_fma: 33.5\n"
           "  CPU_avx: 0\n"
           "  CPU_avx512: 0\n"
           "  m_CPU_enc_SHA: 200\n"
           "  m_CPU_enc_AES: 100\n"
           "  m_CPU_enc_ECDSA: 300\n"
           "  ME_ALLOC_S: 9.25\n"
           "  ME_READ_S: 1.0000000000000001e-05\n"
           "  ME_READ_L: 20480\n"
           "  ME_WRITE: -1.5\n"
           "  ME_LARGE: 7000\n"
           "  ME_LATENCY: 95.5\n"
           "  ME_THREADED: 123456.789\n"
           "  SUMM_CPU: 1234.5\n"
           "  SUMM_ME: 0\n"
           "SystemInformation:\n"
           "  OSName: Debian GNU/Linux 12 (bookworm)\n"
           "  Kernel: 6.1.21\n"
           "  Device: Example Board Rev 1.2\n"
           "  Processor: ARM Cortex-A72 4 Core 1500 MHz\n"
           "  NumSockets: 1\n"
           "  Manufacturer: ARM\n"
           "  NumCores: 4\n"
           "  NumLogicals: 8\n"
           "  CPUFrequency: 1500\n"
           "  Memory: 3791";
}

bool FileExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The type bits of what stands under path, the link itself for a link.
mode_t FileType(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

struct ChildRun {
    int status = -1;  // the body's result; -1 when the child did not exit
    std::string err;  // what it wrote to standard error
};

// Runs body in a forked child, so that it may limit or give up what the test
// process keeps, with its standard error in errFile.
ChildRun RunInChild(const std::string& errFile, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
        _exit(body());
    }
    ChildRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.err = ReadWholeFile(errFile);
    return run;
}

// A folder that every user may write to, as /tmp is (sticky when asked).
std::string SharedFolder(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), 0700) != 0 || chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot make " << path;
    return path;
}

class ResultsFileTest : public ::testing::Test {
protected:
    ScopedTempDir dir_;
    Baseline record_;
    std::string Path(const char* name) const { return dir_.path() + "/" + name; }
};

TEST_F(ResultsFileTest, WritesTheDocumentAndChecksumLineByteForByte) {
    FillRecord(record_);
    const std::string path = Path("results_cpu.yml");
    ASSERT_TRUE(record_.Save(path));

    const std::string yaml = GoldenYaml(record_.m_timeStamp);
    const std::string want = yaml + "\nChecksum: " + Sha1Hex(yaml, kServiceKey);
    EXPECT_EQ(ReadWholeFile(path), want);
    // Saving leaves every field but the time stamp as it was.
    EXPECT_EQ(record_.m_webDBID, 4711);
}

TEST_F(ResultsFileTest, TheVerifierAcceptsTheFileAndNoticesAnyChange) {
    FillRecord(record_);
    const std::string path = Path("results_all.yml");
    ASSERT_TRUE(record_.Save(path));
    const std::string content = ReadWholeFile(path);

    const CheckedResultsFile checked = VerifyResultsFile(content);
    ASSERT_TRUE(checked.valid) << content;
    EXPECT_EQ(content.substr(content.size() - 51, 11), "\nChecksum: ");
    EXPECT_EQ(checked.checksum.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(content.back(), '\n');
    EXPECT_EQ(content.rfind("BaselineInfo:\n", 0), 0u) << "no document marker before the first key";
    EXPECT_NE(checked.yaml.find("\n  Memory: 3791", checked.yaml.size() - 15), std::string::npos);

    // One changed byte anywhere in the text, or a different key, breaks it.
    for (std::size_t at : {std::size_t{0}, checked.yaml.size() / 2, checked.yaml.size() - 1}) {
        std::string tampered = content;
        tampered[at] = tampered[at] == 'x' ? 'y' : 'x';
        EXPECT_FALSE(VerifyResultsFile(tampered).valid) << "byte " << at;
    }
    std::string otherKey = kServiceKey;
    otherKey[127] = '+';
    EXPECT_FALSE(VerifyResultsFile(content, otherKey).valid);
}

TEST_F(ResultsFileTest, TheKeyIsTheSameWhateverItIsAskedWith) {
    EXPECT_EQ(dxs54wt34asegsdf("", 0), kServiceKey);
    EXPECT_EQ(dxs54wt34asegsdf("Example Board Rev 1.2", 998), kServiceKey);
}

TEST_F(ResultsFileTest, AFreshRecordWritesZerosEmptyQuotesAndTheBareSuffixes) {
    const std::string path = Path("results_memory.yml");
    ASSERT_TRUE(record_.Save(path));
    const CheckedResultsFile checked = VerifyResultsFile(ReadWholeFile(path));
    ASSERT_TRUE(checked.valid);
    const std::string& yaml = checked.yaml;

    EXPECT_NE(yaml.find("  Results Complete: true\n"), std::string::npos);
    for (const char* key : {"CPU_INTEGER_MATH", "CPU_MATRIX_MULT_SSE", "CPU_mm", "CPU_avx512", "m_CPU_enc_ECDSA",
                            "ME_ALLOC_S", "ME_THREADED", "SUMM_CPU", "SUMM_ME"}) {
        EXPECT_NE(yaml.find(std::string("  ") + key + ": 0\n"), std::string::npos) << key;
    }
    EXPECT_NE(yaml.find("  ibArchitecture: _linux\n"), std::string::npos);
    EXPECT_NE(yaml.find("  Processor: ARM  1 Core 0 MHz\n"), std::string::npos);
    for (const char* key : {"SpecialBuildName", "OSName", "Kernel", "Device", "Manufacturer"}) {
        EXPECT_NE(yaml.find(std::string("  ") + key + ": \"\"\n"), std::string::npos) << key;
    }
    EXPECT_EQ(yaml.substr(yaml.size() - 12), "\n  Memory: 0");
}

TEST_F(ResultsFileTest, RenewsTheTimeStampOnlyWhenTheFileOpens) {
    record_.m_timeStamp = 19990101000000u;
    const uint64_t before = GetTimeStamp();
    ASSERT_TRUE(record_.Save(Path("stamp.yml")));
    const uint64_t after = GetTimeStamp();
    EXPECT_GE(record_.m_timeStamp, before);
    EXPECT_LE(record_.m_timeStamp, after);
    const std::string line = "\n  TimeStamp: " + std::to_string(record_.m_timeStamp) + "\n";
    EXPECT_NE(ReadWholeFile(Path("stamp.yml")).find(line), std::string::npos);
}

TEST_F(ResultsFileTest, AFileThatCannotBeOpenedChangesNothing) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing directory", Path("missing/results_cpu.yml")},
        {"path names a directory", dir_.path()},
        {"path names a pipe", Path("pipe")},
        {"empty path", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record_.m_timeStamp = 20240102030405u;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(record_.Save(c.path));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to open baseline file\n");
        EXPECT_EQ(record_.m_timeStamp, 20240102030405u);
    }
    EXPECT_EQ(FileType(Path("pipe")), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(FileNames(dir_.path()), std::vector<std::string>{"pipe"});
}

TEST_F(ResultsFileTest, SavingOverAnExistingFileReplacesAllOfIt) {
    const std::string path = Path("results_cpu.yml");
    WriteTextFile(path, std::string(20000, '#'));
    ASSERT_TRUE(record_.Save(path));
    const std::string content = ReadWholeFile(path);
    EXPECT_EQ(content.find('#'), std::string::npos);
    EXPECT_TRUE(VerifyResultsFile(content).valid);
    EXPECT_EQ(FileNames(dir_.path()), std::vector<std::string>{"results_cpu.yml"}) << "nothing else is left";
}

// Another user may plant a link under the results name in a folder all may
// write to: the results must not go where it points, nor create what it names.
TEST_F(ResultsFileTest, APlantedLinkIsReplacedNotWrittenThrough) {
    const std::string shared = SharedFolder(Path("shared"), 01777);
    const std::string path = shared + "/results_cpu.yml";
    const std::string victim = Path("victim");
    WriteTextFile(victim, "precious\n");
    struct Case {
        const char* what;
        std::string target;
    };
    const Case cases[] = {
        {"a file of the user's", victim},
        {"a name nobody has taken", Path("planted")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(symlink(c.target.c_str(), path.c_str()), 0);
        ASSERT_TRUE(record_.Save(path));
        EXPECT_EQ(FileType(path), static_cast<mode_t>(S_IFREG));
        EXPECT_TRUE(VerifyResultsFile(ReadWholeFile(path)).valid);
        EXPECT_EQ(FileNames(shared), std::vector<std::string>{"results_cpu.yml"});
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
    EXPECT_EQ(ReadWholeFile(victim), "precious\n");
    EXPECT_FALSE(FileExists(Path("planted")));
}

TEST_F(ResultsFileTest, TheFileMayBeReadAndWrittenByAllLessTheUmask) {
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    const Case cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        const std::string path = dir_.path() + "/results_" + std::to_string(c.umask) + ".yml";
        const mode_t before = umask(c.umask);
        const bool saved = record_.Save(path);
        umask(before);
        ASSERT_TRUE(saved);
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

// Writes that fail part-way (a full disk, a size limit) leave the previous
// file byte for byte and no new file: in a child whose files may not grow
// beyond a few hundred bytes, and which is told so by EFBIG, not a signal.
TEST_F(ResultsFileTest, AFailedWriteKeepsThePreviousFileAndLeavesNoOther) {
    const std::string folder = Path("results");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/results_cpu.yml";
    ASSERT_TRUE(record_.Save(path));
    const std::string previous = ReadWholeFile(path);
    // Were anything sent, nobody listens where the service should be.
    local_servers::ServiceOverride service(local_servers::ClosedPort(), local_servers::ClosedPort(), "", 5);
    struct Case {
        const char* what;
        std::function<bool(Baseline&)> save;
    };
    const Case cases[] = {
        {"a save over the previous file", [&](Baseline& r) { return r.Save(path); }},
        {"the upload's own file beside it", [&](Baseline& r) { return r.UploadBaseline(folder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRun run = RunInChild(Path("child.err"), [&] {
            const rlimit limit = {512, 512};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return 126;
            return c.save(record_) ? 1 : 0;
        });
        EXPECT_EQ(run.status, 0) << "the save must fail";
        EXPECT_EQ(run.err, "Failed to write baseline file\n");
        EXPECT_EQ(ReadWholeFile(path), previous);
        EXPECT_EQ(FileNames(folder), std::vector<std::string>{"results_cpu.yml"});
    }
}

// An existing results file this user may not write was never written over
// before; it is not replaced now either, even where the folder would allow it.
TEST_F(ResultsFileTest, AFileThisUserMayNotWriteIsKept) {
    const std::string shared = SharedFolder(Path("shared"), 0777);
    const std::string path = shared + "/results_cpu.yml";
    WriteTextFile(path, "theirs\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const ChildRun run = RunInChild(Path("child.err"), [&] {
        // Inside the folder before giving up the rights to reach it.
        constexpr uid_t kNobody = 65534;
        if (chdir(shared.c_str()) != 0) return 126;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 126;
        return record_.Save("results_cpu.yml") ? 1 : 0;
    });
    EXPECT_EQ(run.status, 0) << "the save must fail";
    EXPECT_EQ(run.err, "Failed to open baseline file\n");
    EXPECT_EQ(ReadWholeFile(path), "theirs\n");
    EXPECT_EQ(FileNames(shared), std::vector<std::string>{"results_cpu.yml"});
}

}  // namespace

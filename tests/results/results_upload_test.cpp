/*
 * Tests the baseline upload path. A Baseline record saves its results to a new file in a folder,
 * sends that file to an FTP server, then announces the bare file name over HTTPS and reads an id
 * and a salt from the answer. The pure helpers (path stripping, URL building, answer parsing and
 * the libcurl write callback) are checked against case tables. The UploadTest fixture starts a
 * local FTP server and a local HTTPS server, and a ServiceOverride, for its scope, points the
 * service's ports, certificate file and time limits at them. Failure tests compare the exact
 * stderr text and check that nothing reached the FTP root or the HTTPS request log.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "TestDir.h"
#include "record/Baseline.h"
#include "results/LocalResultsServers.h"
#include "results/ResultsFileVerifier.h"
#include "results/UploadService.h"

namespace {

using namespace local_servers;
namespace fs = std::filesystem;

// prefix, a number from 0 to 999 without leading zeros, ".ib".
bool IsUploadName(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix) || !name.ends_with(".ib")) return false;
    // The 3 is the length of ".ib", so the middle is whatever lies between prefix and suffix:
    // "BL_20240102030405" plus "17.ib" leaves "17".
    const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 3);
    // "0" and "7" pass, while "007", "" and "1000" fail, matching the counters 0 to 999 that
    // std::to_string writes without padding.
    return !number.empty() && number.size() <= 3 && number.find_first_not_of("0123456789") == std::string::npos &&
           (number == "0" || number[0] != '0');
}

TEST(StripPath, KeepsWhatFollowsTheLastSlash) {
    struct Case {
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"/tmp/BL_202401020304057.ib", "BL_202401020304057.ib"},
        {"BL_202401020304057.ib", "BL_202401020304057.ib"},
        {"a/b/c.ib", "c.ib"},
        {"/tmp/dir/", ""},
        {"/", ""},
        {"", ""},
    };
    Baseline record;
    // A trailing slash leaves nothing, and a name with no slash comes back whole.
    for (const Case& c : cases) EXPECT_EQ(record.StripPath(c.path), c.want) << c.path;
}

TEST(GetBaselineURL, PutsTheSaltAsFiveDigitsDirectlyAfterTheId) {
    struct Case {
        int id;
        int salt;
        const char* query;
    };
    // The salt is written at least five characters wide with zero padding and no separator from
    // the id: 1234 and 42 give "1234"+"00042". A minus sign takes one of the five characters
    // ("-0042"), and a salt longer than five digits is written whole.
    const Case cases[] = {
        {1234, 42, "123400042"}, {5, 42, "500042"},     {5, 0, "500000"},
        {5, 123456, "5123456"},  {5, -42, "5-0042"},    {0, 0, "000000"},
        {-1, 7, "-100007"},      {INT_MAX, INT_MIN, "2147483647-2147483648"},
    };
    Baseline record;
    for (const Case& c : cases) {
        record.m_webDBID = c.id;
        record.m_filenameSalt = c.salt;
        EXPECT_EQ(record.GetBaselineURL(),
                  std::string("https://results.orvantis.example/baselines/V11/display.php?id=") + c.query);
    }
}

TEST(AnnounceAnswer, ReadsTheIdAndTheSaltWordByWord) {
    struct Case {
        const char* answer;
        bool success;
        int id;
        int salt;
    };
    // The record holds id 77 and salt 88 before each answer.
    const Case cases[] = {
        {"Success: true\nDBId: 5\nfilenameSalt: 42\n", true, 5, 42},
        {"Success: false\nDBId: 5\nfilenameSalt: 42\n", false, 77, 88},
        {"success: TRUE DBId: 5 filenameSalt: 42", false, 77, 88},
        {"", false, 77, 88},
        {"Success: true DBId:5", true, 77, 88},
        {"Success: true DBId: abc filenameSalt: 7", true, 0, 88},
        {"Success: true filenameSalt: 9 DBId:", true, 77, 9},
        {"Success: true filenameSalt: 9 DBId: \n\t ", true, 77, 9},
        {"DBId: 12x filenameSalt: 3 Success: true", true, 12, 3},
        {"Success: true DBId: 1 filenameSalt: 2 DBId: 3", true, 3, 2},
        {"Success: true\tDBId:\n\n 31\r\nfilenameSalt:\t+4", true, 31, 4},
        {"Success: true DBId: -7 filenameSalt: -0", true, -7, 0},
        {"Success: true DBId: - 7 filenameSalt: 3", true, 0, 88},
        {"Success: true DBId: 2147483647 filenameSalt: -2147483648", true, INT_MAX, INT_MIN},
        {"Success: true DBId: 2147483648 filenameSalt: 3", true, INT_MAX, 88},
        {"Success: true DBId: -99999999999999999999999 filenameSalt: 3", true, INT_MIN, 88},
        {"Success: trueDBId: 5", true, 77, 88},
        {"xSuccess: truex DBId: 6", true, 6, 88},
    };
    // Seeding 77 and 88 before each call shows which fields the answer left untouched. A "false"
    // or missing success leaves both fields alone, whatever ids follow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        int id = 77;
        int salt = 88;
        // The table shows "Success: true" found anywhere, case-sensitive, even inside "xSuccess:
        // truex". A key counts only as the separate word "DBId:" or "filenameSalt:", and a later
        // key overrides an earlier one. A bad number ("abc", "- 7") gives 0, an out-of-range one
        // gives INT_MAX or INT_MIN, and after either the rest of the answer is not read: the salt
        // stays 88.
        EXPECT_EQ(ReadAnnounceAnswer(c.answer, id, salt), c.success);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(salt, c.salt);
    }
}

TEST(AnnounceAnswer, TheWriteCallbackCollectsEveryChunk) {
    std::string answer;
    char first[] = "Success: ";
    char second[] = "true";
    // The callback appends size*nmemb bytes and returns that count; libcurl treats any other count
    // as a write error.
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(first, 1, 9, &answer), 9u);
    // size 2 and nmemb 2 make four bytes, all of "true".
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(second, 2, 2, &answer), 4u);
    // An empty chunk returns 0, which equals its full size, so it is not a failure and adds
    // nothing.
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(second, 1, 0, &answer), 0u);
    EXPECT_EQ(answer, "Success: true");
}

// An answer that never ends must not grow without end: what fits is kept,
// and a chunk that does not fit whole ends the transfer.
TEST(AnnounceAnswer, TheWriteCallbackKeepsAtMost64KiB) {
    constexpr std::size_t kMax = 64 * 1024;
    struct Case {
        const char* what;
        std::size_t before;  // bytes already kept
        std::size_t chunk;
        std::size_t taken;  // what the callback answers
    };
    // A chunk that crosses the bound still has its fitting head stored, but the callback returns
    // 0, which ends the transfer.
    const Case cases[] = {
        {"fills it exactly", kMax - 16 * 1024, 16 * 1024, 16 * 1024},
        {"one byte too many", kMax - 16 * 1024, 16 * 1024 + 1, 0},
        {"a byte more once full", kMax, 1, 0},
        {"a large first chunk", 0, kMax + 36 * 1024, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answer(c.before, 'a');
        std::string chunk(c.chunk, 'b');
        EXPECT_EQ(CurlWrite_CallbackFunc_StdString(chunk.data(), 1, chunk.size(), &answer), c.taken);
        // For "one byte too many", before is 48 KiB and the chunk is 16 KiB+1, so min gives 16 KiB
        // of 'b'. For "a large first chunk", min(100 KiB, 64 KiB) keeps 64 KiB.
        const std::string kept = std::string(c.before, 'a') + std::string(std::min(c.chunk, kMax - c.before), 'b');
        // Every case ends with the answer exactly at the bound, never past it.
        EXPECT_EQ(answer.size(), kMax);
        EXPECT_TRUE(answer == kept) << "the first bytes are kept, in order";
    }
}

TEST(ServiceConstants, ReservedHostNamesAnAccountOfItsFormAndBoundedWaits) {
    const UploadSettings defaults;
    // By default nothing is redirected and no extra CA file is named, and each wait limit is
    // positive.
    EXPECT_TRUE(defaults.connectTo.empty());
    EXPECT_TRUE(defaults.caInfo.empty());
    EXPECT_GT(defaults.connectTimeoutSeconds, 0);
    EXPECT_GT(defaults.lowSpeedLimitBytes, 0);
    EXPECT_GT(defaults.lowSpeedTimeSeconds, 0);
    EXPECT_GT(defaults.transferTimeoutSeconds, 0);
    // A lower-case word, a year, an underscore and a short code.
    const std::string user = kFtpUser;
    // The first digit marks where the year starts. It must follow at least one letter, only
    // lower-case letters may precede it, exactly four digits must run before the underscore, and
    // only lower-case letters and digits may follow.
    const std::size_t year = user.find_first_of("0123456789");
    ASSERT_NE(year, std::string::npos);
    EXPECT_GT(year, 0u);
    EXPECT_EQ(user.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), year);
    EXPECT_EQ(user.find_first_not_of("0123456789", year), year + 4);
    EXPECT_EQ(user[year + 4], '_');
    EXPECT_EQ(user.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", year + 5), std::string::npos);
    // Both host names sit under the reserved ".example" name, so the tests reach the local servers
    // only through ServiceOverride.
    for (const char* host : {kFtpHost, kWebHost}) {
        EXPECT_TRUE(std::string(host).ends_with(".example")) << host;
    }
}

// Both local servers up, the service's host names pointed at them.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping comes before any directory is made or any server is started.
        if (!PyftpdlibAvailable()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
        fs::create_directories(ftpRoot_);
        fs::create_directories(uploadDir_);
        ASSERT_TRUE(ftp_.Start(dir_.path(), ftpRoot_)) << ftp_.ErrorLog();
        ASSERT_TRUE(https_.Start(dir_.path())) << https_.ErrorLog();
        // A fixed stamp and the seed id 77 and salt 88 let each test see whether an upload renewed
        // or replaced them.
        record_.m_timeStamp = kStamp;
        record_.m_webDBID = 77;
        record_.m_filenameSalt = 88;
    }

    std::string AnnounceRequest(const std::string& name) const {
        // The HTTPS server logs each request as host, a space, then path. The announcement path
        // ends in the bare file name.
        return std::string(kWebHost) + " " + kAnnouncePath + name;
    }

    // Upload names are "BL_", this stamp, a counter from 0 to 999, then ".ib".
    static constexpr uint64_t kStamp = 20240102030405u;
    ScopedTempDir dir_;
    // Members initialize in declaration order, so dir_ exists before its path is used here.
    const std::string ftpRoot_ = dir_.path() + "/ftp-root";
    const std::string uploadDir_ = dir_.path() + "/upload";
    LocalFtpServer ftp_;
    LocalHttpsServer https_;
    Baseline record_;
};

TEST_F(UploadTest, SavesSendsAndAnnouncesTheFile) {
    ServiceOverride service(ftp_.port(), https_.port(), https_.caFile());
    https_.SetAnswer("Success: true\nDBId: 5\nfilenameSalt: 42\n");

    // Saving, sending and announcing all succeed against the local servers.
    ASSERT_TRUE(record_.UploadBaseline(uploadDir_));

    const std::vector<std::string> saved = FileNames(uploadDir_);
    ASSERT_EQ(saved.size(), 1u);
    const std::string name = saved[0];
    // The name carries the stamp held before the save; the save renews m_timeStamp.
    ASSERT_TRUE(IsUploadName(name, "BL_20240102030405")) << name;

    // The name keeps the stamp from before the save; the file the renewed one.
    const std::string content = ReadWholeFile(uploadDir_ + "/" + name);
    const CheckedResultsFile checked = VerifyResultsFile(content);
    EXPECT_TRUE(checked.valid);
    EXPECT_NE(record_.m_timeStamp, kStamp);
    // The file holds the renewed stamp, so the name and the content disagree on purpose.
    EXPECT_NE(content.find("  TimeStamp: " + std::to_string(record_.m_timeStamp) + "\n"), std::string::npos);

    struct stat info;
    ASSERT_EQ(stat((uploadDir_ + "/" + name).c_str(), &info), 0);
    // Only the owner may read or write the saved file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The FTP root holds exactly the saved name, byte for byte.
    EXPECT_EQ(FileNames(ftpRoot_), saved);
    EXPECT_EQ(ReadWholeFile(ftpRoot_ + "/" + name), content);
    // There is exactly one announcement, carrying the name without its folder.
    EXPECT_EQ(https_.Requests(), std::vector<std::string>{AnnounceRequest(name)});
    EXPECT_EQ(record_.m_webDBID, 5);
    EXPECT_EQ(record_.m_filenameSalt, 42);
    // Id 5 and salt 42 make "5"+"00042", as in the URL table.
    EXPECT_TRUE(record_.GetBaselineURL().ends_with("display.php?id=500042"));

    // A second upload from the same stamp gets a file of its own.
    record_.m_timeStamp = kStamp;
    ASSERT_TRUE(record_.UploadBaseline(uploadDir_));
    const std::vector<std::string> both = FileNames(uploadDir_);
    ASSERT_EQ(both.size(), 2u);
    for (const std::string& n : both) EXPECT_TRUE(IsUploadName(n, "BL_20240102030405")) << n;
    EXPECT_EQ(FileNames(ftpRoot_), both);
}

TEST_F(UploadTest, ANameWithoutFolderIsSentAndAnnouncedWhole) {
    ServiceOverride service(ftp_.port(), https_.port(), https_.caFile());
    // The keys are out of order and "12x" is trailing junk, yet this still reads as id 12 and salt
    // 3, as in the answer table.
    https_.SetAnswer("DBId: 12x filenameSalt: 3 Success: true");
    ScopedWorkDir work;
    // The relative name is read and sent from the current working directory.
    WriteTextFile("BL_1.ib", "results\n");

    EXPECT_TRUE(record_.FTPPutBaseline("BL_1.ib"));
    EXPECT_EQ(ReadWholeFile(ftpRoot_ + "/BL_1.ib"), "results\n");
    EXPECT_TRUE(record_.IngetsIBFile("BL_1.ib"));
    EXPECT_EQ(https_.Requests(), std::vector<std::string>{AnnounceRequest("BL_1.ib")});
    EXPECT_EQ(record_.m_webDBID, 12);
    EXPECT_EQ(record_.m_filenameSalt, 3);
}

TEST_F(UploadTest, AMissingFileIsNotSent) {
    ServiceOverride service(ftp_.port(), https_.port(), https_.caFile());
    const std::string path = dir_.path() + "/nothing.ib";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(record_.FTPPutBaseline(path));
    // The message ends with the system's text for the failed open.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Couldn't open '" + path + "': No such file or directory\n");
    EXPECT_TRUE(FileNames(ftpRoot_).empty());
}

TEST_F(UploadTest, AnUnsuccessfulAnswerLeavesTheRecordAlone) {
    ServiceOverride service(ftp_.port(), https_.port(), https_.caFile());
    https_.SetAnswer("Success: false\nDBId: 5\nfilenameSalt: 42\n");
    // The folder is stripped before announcing, and a "false" answer returns false with the seed
    // values kept.
    EXPECT_FALSE(record_.IngetsIBFile("/tmp/BL_1.ib"));
    EXPECT_EQ(https_.Requests(), std::vector<std::string>{AnnounceRequest("BL_1.ib")});
    EXPECT_EQ(record_.m_webDBID, 77);
    EXPECT_EQ(record_.m_filenameSalt, 88);
}

// Without the test's certificate the local server is a stranger: the
// announcement must refuse it rather than talk to it.
TEST_F(UploadTest, TheAnnouncementVerifiesTheServerCertificate) {
    // With no CA file the test certificate is not trusted, so the handshake fails before any
    // request is logged.
    ServiceOverride service(ftp_.port(), https_.port(), "");
    https_.SetAnswer("Success: true\nDBId: 5\nfilenameSalt: 42\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(record_.IngetsIBFile("BL_1.ib"));
    // Only some message is required, since its text comes from the TLS library.
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
    EXPECT_TRUE(https_.Requests().empty());
    EXPECT_EQ(record_.m_webDBID, 77);
}

TEST_F(UploadTest, AFailedTransferIsNeverAnnounced) {
    const std::string otherDir = dir_.path() + "/other";
    fs::create_directories(otherDir);
    LocalFtpServer otherAccount;  // the service's account name with another password
    ASSERT_TRUE(otherAccount.Start(otherDir, ftpRoot_, "not-the-password-20c"));
    SilentServer silent;
    struct Case {
        const char* what;
        int port;
        const char* error;  // libcurl's text, as the program writes it
    };
    // Each failure happens at the FTP step, so nothing is sent and nothing is announced. Every
    // case saves a new local file first.
    const Case cases[] = {
        {"login refused", otherAccount.port(), "Login denied"},
        {"nobody listening", ClosedPort(), "Couldn't connect to server"},
        {"server never answers", silent.port(), "Timeout was reached"},
    };
    https_.SetAnswer("Success: true\nDBId: 5\nfilenameSalt: 42\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fourth argument bounds the wait on a silent server at 2 seconds, so the third case
        // ends quickly.
        ServiceOverride service(c.port, https_.port(), https_.caFile(), 2);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(record_.UploadBaseline(uploadDir_));
        // libcurl errors are written without a trailing newline, unlike the file-open messages.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error);
    }
    // These checks run only after all three cases have failed in turn.
    EXPECT_TRUE(FileNames(ftpRoot_).empty());
    EXPECT_TRUE(https_.Requests().empty());
    EXPECT_EQ(record_.m_webDBID, 77);
    EXPECT_EQ(record_.m_filenameSalt, 88);
}

TEST_F(UploadTest, SilentServersAreGivenUpOnAfterTheTimeOut) {
    SilentServer silent;
    // Both steps point at the same silent server, and the fourth argument sets the 2-second wait.
    ServiceOverride service(silent.port(), silent.port(), https_.caFile(), 2);
    WriteTextFile(dir_.path() + "/BL_1.ib", "results\n");
    for (bool ftp : {true, false}) {
        SCOPED_TRACE(ftp ? "FTP" : "HTTPS");
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = ftp ? record_.FTPPutBaseline(dir_.path() + "/BL_1.ib") : record_.IngetsIBFile("BL_1.ib");
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(ok);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Timeout was reached");
        // The 1.9 s floor leaves timing slack. It shows the wait is not cut short; it sets no
        // upper bound.
        EXPECT_GE(waited, std::chrono::milliseconds(1900));
    }
}

// Servers that keep a transfer going and never end it: only the limit on the
// whole transfer or the bound on the answer can stop them, for the waits for
// a silent server are made far longer here. What arrived is read all the same.
TEST_F(UploadTest, EndlessTransfersAreGivenUpOn) {
    using Ending = LocalHttpsServer::Ending;
    // A 600 s wait for a silent server means only the transfer limit or the 64 KiB answer bound
    // can end these cases.
    constexpr long kLongWait = 600;
    constexpr char kWriteFailed[] = "Failed writing received data to disk/application";
    SilentServer silent;
    WriteTextFile(dir_.path() + "/BL_1.ib", "results\n");
    struct Case {
        const char* what;
        bool ftp;
        const char* answer;
        Ending ending;
        long transferSeconds;
        const char* error;
        bool success;
        int id;
        int salt;
    };
    // The 2 s transfer limit ends the first two cases. A flood is ended by the write callback
    // refusing the chunk that crosses 64 KiB. In the last case the answer arrived first, so it
    // sits in the kept bytes and is read despite the write error.
    const Case cases[] = {
        {"FTP server that never answers", true, "", Ending::Whole, 2, "Timeout was reached", false, 77, 88},
        {"a blank at a time", false, "", Ending::Trickle, 2, "Timeout was reached", false, 77, 88},
        {"a flood", false, "", Ending::Flood, kLongWait, kWriteFailed, false, 77, 88},
        {"a flood after the answer", false, "Success: true\nDBId: 5\nfilenameSalt: 42\n", Ending::Flood, kLongWait,
         kWriteFailed, true, 5, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceOverride service(silent.port(), https_.port(), https_.caFile(), kLongWait, c.transferSeconds);
        https_.SetAnswer(c.answer, c.ending);
        ::testing::internal::CaptureStderr();
        const bool ok = c.ftp ? record_.FTPPutBaseline(dir_.path() + "/BL_1.ib") : record_.IngetsIBFile("BL_1.ib");
        EXPECT_EQ(ok, c.success);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error);
        EXPECT_EQ(record_.m_webDBID, c.id);
        EXPECT_EQ(record_.m_filenameSalt, c.salt);
    }
}

// Another user can guess the upload file's name: whatever already stands
// there, file or link, is neither written through nor sent.
TEST_F(UploadTest, NeverWritesThroughAnExistingNameOrLink) {
    ServiceOverride service(ftp_.port(), https_.port(), https_.caFile());
    https_.SetAnswer("Success: true\nDBId: 5\nfilenameSalt: 42\n");
    const std::string victim = dir_.path() + "/victim";
    WriteTextFile(victim, "precious\n");
    // Every counter from 0 to 999 is taken in advance: even numbers by a regular file, odd ones by
    // a link to the victim.
    for (int n = 0; n <= 999; ++n) {
        const std::string path = uploadDir_ + "/BL_" + std::to_string(kStamp) + std::to_string(n) + ".ib";
        if (n % 2 == 0) {
            WriteTextFile(path, "theirs\n");
        } else {
            ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
        }
    }

    ::testing::internal::CaptureStderr();
    // With no free name the save fails, so nothing is sent or announced.
    EXPECT_FALSE(record_.UploadBaseline(uploadDir_));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to open baseline file\n");

    EXPECT_EQ(ReadWholeFile(victim), "precious\n");
    // Both the first and the last even name keep their text, and 1000 entries mean no new file was
    // made.
    EXPECT_EQ(ReadWholeFile(uploadDir_ + "/BL_" + std::to_string(kStamp) + "0.ib"), "theirs\n");
    EXPECT_EQ(ReadWholeFile(uploadDir_ + "/BL_" + std::to_string(kStamp) + "998.ib"), "theirs\n");
    EXPECT_EQ(FileNames(uploadDir_).size(), 1000u);
    // The stamp is not renewed when the file could not be made.
    EXPECT_EQ(record_.m_timeStamp, kStamp);
    EXPECT_TRUE(FileNames(ftpRoot_).empty());
    EXPECT_TRUE(https_.Requests().empty());
}

TEST_F(UploadTest, AFolderThatCannotHoldTheFileSendsNothing) {
    ServiceOverride service(ftp_.port(), https_.port(), https_.caFile());
    ::testing::internal::CaptureStderr();
    // A folder that does not exist fails the same way as a full set of taken names, before any
    // transfer starts.
    EXPECT_FALSE(record_.UploadBaseline(dir_.path() + "/missing"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to open baseline file\n");
    EXPECT_EQ(record_.m_timeStamp, kStamp);
    EXPECT_TRUE(FileNames(ftpRoot_).empty());
    EXPECT_TRUE(https_.Requests().empty());
}

}  // namespace

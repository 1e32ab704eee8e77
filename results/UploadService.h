// The results service the upload talks to, and the few knobs that let tests
// reach local stand-ins for it. Internal to results/ and its tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The service's addresses and account. Reserved names (.example) can never
// reach a third party's server, whatever a resolver is told.
inline constexpr char kFtpHost[] = "ftp.orvantis.example";
inline constexpr char kWebHost[] = "results.orvantis.example";
inline constexpr char kFtpUser[] = "ironbench2024_arm";
inline constexpr char kFtpPassword[] = "Qx7#mV2!pL9$wR4&zT6@";
static_assert(sizeof(kFtpUser) - 1 == 17);
static_assert(sizeof(kFtpPassword) - 1 == 20);

inline constexpr char kAnnouncePath[] = "/baselines/V10/upload-linux.php?userFile=";
inline constexpr char kResultPagePath[] = "/baselines/V11/display.php?id=";

// Transfer settings. The defaults are the program's own; tests override them
// to point the fixed host names at local servers (connectTo, in libcurl's
// "host:port:address:port" form), to trust a certificate of their own (caInfo,
// verification stays on) and to give up on a silent server sooner.
struct UploadSettings {
    std::vector<std::string> connectTo;
    std::string caInfo;
    // A silent server must not hold the dialog for ever: no byte for a minute
    // ends the transfer.
    long connectTimeoutSeconds = 30;
    long serverResponseTimeoutSeconds = 60;
    long lowSpeedLimitBytes = 1;
    long lowSpeedTimeSeconds = 60;
    // Nor may one that sends a byte now and then: whatever the server does,
    // a transfer ends after this.
    long transferTimeoutSeconds = 120;
};

UploadSettings& GetUploadSettings();

// Reads the announcement's answer: false, id and salt untouched, unless it
// holds "Success: true"; then its words are read from the start, "DBId:" and
// "filenameSalt:" each followed by a decimal int that sets id or salt, every
// other word skipped, and the answer counts as a success whatever they held.
bool ReadAnnounceAnswer(const std::string& answer, int& id, int& salt);

// The most of the announcement's answer that is kept. Its few short lines fit
// many times over; a server that sends more would otherwise grow the answer
// until memory runs out.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// libcurl's write callback for the answer; defined with the upload.
// Appends the bytes to the std::string that answer points to, up to
// kMaxAnswerBytes in all; bytes beyond end the transfer as a failed write.
std::size_t CurlWrite_CallbackFunc_StdString(char* contents, std::size_t size, std::size_t nmemb, void* answer);

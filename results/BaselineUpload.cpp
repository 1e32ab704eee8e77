#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "record/Baseline.h"
#include "results/ResultsFile.h"
#include "results/UploadService.h"

UploadSettings& GetUploadSettings() {
    static UploadSettings settings;
    return settings;
}

namespace {
constexpr char kSuccessText[] = "Success: true";
constexpr char kIdWord[] = "DBId:";
constexpr char kSaltWord[] = "filenameSalt:";

// White space as the C locale knows it, the separator of the answer's words.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class NumberRead { Read, Failed, AtEnd };

// Reads a decimal int at pos the way a C++ input stream extracts one: blanks
// skipped, an optional sign, digits up to the first other character. The end
// of the text leaves value as it was; text that is no number stores 0; a
// number out of range stores the nearest limit and counts as a failure.
NumberRead ReadNumber(const std::string& text, std::size_t& pos, int& value) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    if (pos == text.size()) return NumberRead::AtEnd;
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size() || !IsDigit(text[pos])) {
        value = 0;
        return NumberRead::Failed;
    }
    // The magnitude saturates just above what an int can hold, so an endless
    // row of digits cannot overflow it.
    constexpr std::uint64_t kLimit = std::uint64_t{INT_MAX} + 1;
    std::uint64_t magnitude = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        if (magnitude <= kLimit) magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        ++pos;
    }
    if (negative) {
        if (magnitude > kLimit) {
            value = INT_MIN;
            return NumberRead::Failed;
        }
        value = static_cast<int>(-static_cast<std::int64_t>(magnitude));
    } else {
        if (magnitude > std::uint64_t{INT_MAX}) {
            value = INT_MAX;
            return NumberRead::Failed;
        }
        value = static_cast<int>(magnitude);
    }
    return NumberRead::Read;
}

// Points the fixed host names at other servers and bounds the wait for a
// silent or a dawdling one; without overrides only the time-outs apply.
struct TransferSettings {
    curl_slist* connectTo = nullptr;
    ~TransferSettings() { curl_slist_free_all(connectTo); }

    void Apply(CURL* curl, bool ftp) {
        const UploadSettings& settings = GetUploadSettings();
        for (const std::string& entry : settings.connectTo) {
            if (curl_slist* grown = curl_slist_append(connectTo, entry.c_str())) connectTo = grown;
        }
        if (connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
        if (!settings.caInfo.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caInfo.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.transferTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedLimitBytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedTimeSeconds);
        if (ftp) curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings.serverResponseTimeoutSeconds);
    }
};

// Upload file names carry a number up to this after the time stamp.
constexpr std::uint32_t kLargestUploadNumber = 999;
// Only this user reads the results waiting in a shared folder.
constexpr mode_t kUploadFileMode = 0600;
}  // namespace

bool ReadAnnounceAnswer(const std::string& answer, int& id, int& salt) {
    if (answer.find(kSuccessText) == std::string::npos) return false;
    std::size_t pos = 0;
    while (true) {
        while (pos < answer.size() && IsSpace(answer[pos])) ++pos;
        if (pos == answer.size()) return true;
        const std::size_t start = pos;
        while (pos < answer.size() && !IsSpace(answer[pos])) ++pos;
        const std::string word = answer.substr(start, pos - start);
        int* target = word == kIdWord ? &id : word == kSaltWord ? &salt : nullptr;
        if (target && ReadNumber(answer, pos, *target) != NumberRead::Read) return true;
    }
}

std::size_t CurlWrite_CallbackFunc_StdString(char* contents, std::size_t size, std::size_t nmemb, void* answer) {
    std::string& text = *static_cast<std::string*>(answer);
    const std::size_t bytes = size * nmemb;
    // What fits is kept and read; anything beyond ends the transfer.
    const std::size_t room = kMaxAnswerBytes - std::min(text.size(), kMaxAnswerBytes);
    try {
        text.append(contents, std::min(bytes, room));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes <= room ? bytes : 0;
}

bool Baseline::UploadBaseline(std::string directory) {
    // The name carries the stamp of the previous save (or of start-up); the
    // file inside carries the one this save renews. The file is created here,
    // never opened through an existing name: a guessable name in a shared
    // folder must not let another user point it at a file of ours through a
    // link, or hand us a file of theirs.
    std::string path;
    if (!WriteFreshResultsFile(*this, directory + "/BL_" + std::to_string(m_timeStamp), kLargestUploadNumber, ".ib",
                               kUploadFileMode, path)) {
        return false;
    }
    if (!FTPPutBaseline(path)) return false;
    return IngetsIBFile(path);
}

bool Baseline::FTPPutBaseline(std::string path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "Couldn't open '%s': %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const curl_off_t size = static_cast<curl_off_t>(info.st_size);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;

    curl_global_init(CURL_GLOBAL_ALL);
    const std::string url = std::string("ftp://") + kFtpHost + "/" + StripPath(path);
    bool sent = false;
    if (CURL* curl = curl_easy_init()) {
        TransferSettings transfer;
        curl_easy_setopt(curl, CURLOPT_USERNAME, kFtpUser);
        curl_easy_setopt(curl, CURLOPT_PASSWORD, kFtpPassword);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
        transfer.Apply(curl, true);
        const CURLcode rc = curl_easy_perform(curl);
        if (rc == CURLE_OK) {
            sent = true;
        } else {
            std::fputs(curl_easy_strerror(rc), stderr);
        }
        curl_easy_cleanup(curl);
    }
    std::fclose(file);
    curl_global_cleanup();
    return sent;
}

bool Baseline::IngetsIBFile(std::string path) {
    const std::string url = std::string("https://") + kWebHost + kAnnouncePath + StripPath(path);
    std::string answer;
    if (CURL* curl = curl_easy_init()) {
        TransferSettings transfer;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite_CallbackFunc_StdString);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        transfer.Apply(curl, false);
        // What arrived before a failure is still read: the service may have
        // recorded the file even when the connection broke afterwards.
        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) std::fputs(curl_easy_strerror(rc), stderr);
        curl_easy_cleanup(curl);
    }
    return ReadAnnounceAnswer(answer, m_webDBID, m_filenameSalt);
}

std::string Baseline::StripPath(std::string path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Baseline::GetBaselineURL() {
    char salt[16];
    std::snprintf(salt, sizeof salt, "%05d", m_filenameSalt);
    return std::string("https://") + kWebHost + kResultPagePath + std::to_string(m_webDBID) + salt;
}

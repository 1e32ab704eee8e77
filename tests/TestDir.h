// A fresh temporary directory for one test, made the working directory while
// the object lives and removed afterwards.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class ScopedTempDir {
public:
    ScopedTempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/ibtest.XXXXXX";
        char* made = mkdtemp(templ.data());
        path_ = made ? made : "";
    }
    ~ScopedTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs in a temporary working directory and goes back to the old one.
class ScopedWorkDir {
public:
    ScopedWorkDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    ~ScopedWorkDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    const std::string& path() const { return dir_.path(); }

private:
    ScopedTempDir dir_;
    std::filesystem::path old_;
};

// The names in a directory, sorted.
inline std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

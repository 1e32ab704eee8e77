#include "record/PerformanceTimer.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <ios>
#include <sstream>

bool DEBUG_MODE = false;

namespace {
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);
}  // namespace

int64_t getTimeNSec() {
    struct timespec ts = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + static_cast<int64_t>(ts.tv_nsec);
}

void Logger(std::string text) {
    const double seconds = static_cast<double>(getTimeNSec()) / 1000000000.0;
    std::ostringstream line;
    line.setf(std::ios::fixed, std::ios::floatfield);
    line.precision(6);
    line << seconds << ": " << text << '\n';
    const std::string bytes = line.str();

    // Worker processes log at the same time: each line goes to the end of the
    // file in a single append, so lines interleave but are never split.
    const int fd = ::open("./debug.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    (void)written;
    ::close(fd);
}

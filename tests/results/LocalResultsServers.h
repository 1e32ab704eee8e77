// Local stand-ins for the results service, started by the tests on the
// loopback interface: an FTP server (Debian's pyftpdlib), an HTTPS server with
// a certificate made for the occasion, a server that accepts connections and
// never answers, and a port nobody listens on.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "results/UploadService.h"

namespace local_servers {

// Debian's own interpreter: the one that sees python3-pyftpdlib.
inline constexpr char kPython[] = "/usr/bin/python3";
inline constexpr char kOpenssl[] = "/usr/bin/openssl";

inline void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts argv[0] with its standard output on a pipe (when wanted) and its
// standard error in errLog; returns the child's id or -1.
inline pid_t Spawn(const std::vector<std::string>& args, int* stdoutPipe, const std::string& errLog) {
    int fds[2] = {-1, -1};
    if (stdoutPipe && pipe(fds) != 0) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        const int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(devnull, 0);
        dup2(stdoutPipe ? fds[1] : devnull, 1);
        dup2(err >= 0 ? err : devnull, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (stdoutPipe) {
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
        } else {
            *stdoutPipe = fds[0];
        }
    }
    return pid;
}

// Runs a command to its end; true on status 0.
inline bool RunCommand(const std::vector<std::string>& args, const std::string& errLog) {
    const pid_t pid = Spawn(args, nullptr, errLog);
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool PyftpdlibAvailable() {
    return access(kPython, X_OK) == 0 && RunCommand({kPython, "-c", "import pyftpdlib"}, "/dev/null");
}

// A Python server run from a script; it prints its port on the first line of
// its output and runs until it is ended.
class ScriptServer {
public:
    ScriptServer() = default;
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;
    ~ScriptServer() { Stop(); }

    bool Start(const std::string& dir, const std::string& name, const std::string& script,
               const std::vector<std::string>& args) {
        const std::string scriptPath = dir + "/" + name + ".py";
        WriteTextFile(scriptPath, script);
        std::vector<std::string> argv = {kPython, scriptPath};
        argv.insert(argv.end(), args.begin(), args.end());
        errLog_ = dir + "/" + name + ".err";
        int out = -1;
        pid_ = Spawn(argv, &out, errLog_);
        if (pid_ < 0) return false;
        // The interpreter starts natively even in the emulated build; the
        // bound only stops a broken server from holding the test.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[64];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        close(out);
        port_ = std::atoi(line.c_str());
        return port_ > 0;
    }

    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
    }

    int port() const { return port_; }
    std::string ErrorLog() const { return ReadTextFile(errLog_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string errLog_;
};

inline constexpr char kFtpScript[] = R"PY(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
user, password, root = sys.argv[1:4]
logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)PY";

// Answers every GET with the text of a file the test may change between
// requests, and notes the Host header and the path of each request. When the
// mode file says so, the answer never ends: after the text come blanks, a
// flood of them or one at a time; either stops on its own after a while, so
// that a client without bounds fails its test instead of holding it.
inline constexpr char kHttpsScript[] = R"PY(
import http.server, ssl, sys, time
cert, key, answer, mode, log = sys.argv[1:6]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log, "a") as f:
            f.write(self.headers.get("Host", "") + " " + self.path + "\n")
        with open(answer, "rb") as f:
            body = f.read()
        with open(mode) as f:
            endless = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if not endless:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
            if endless == "flood":
                for _ in range(256):
                    self.wfile.write(b" " * 65536)
            elif endless == "trickle":
                for _ in range(240):
                    time.sleep(0.25)
                    self.wfile.write(b" ")
        except OSError:
            pass
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// The FTP account of the service, serving root.
class LocalFtpServer {
public:
    bool Start(const std::string& dir, const std::string& root, const std::string& password = kFtpPassword) {
        return server_.Start(dir, "ftp", kFtpScript, {kFtpUser, password, root});
    }
    int port() const { return server_.port(); }
    std::string ErrorLog() const { return server_.ErrorLog(); }

private:
    ScriptServer server_;
};

// The announcement's web server under the service's host name, with a
// self-signed certificate whose name is that host.
class LocalHttpsServer {
public:
    bool Start(const std::string& dir) {
        dir_ = dir;
        caFile_ = dir + "/cert.pem";
        const std::string key = dir + "/key.pem";
        const std::string subject = std::string("/CN=") + kWebHost;
        const std::string san = std::string("subjectAltName=DNS:") + kWebHost;
        if (!RunCommand({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", key, "-out", caFile_, "-days", "2", "-subj", subject, "-addext", san},
                        dir + "/openssl.err")) {
            return false;
        }
        SetAnswer("");
        WriteTextFile(LogPath(), "");
        return server_.Start(dir, "https", kHttpsScript, {caFile_, key, AnswerPath(), ModePath(), LogPath()});
    }
    // How an answer ends: with its text, or never (16 MiB of blanks sent as
    // fast as they go, or a blank every quarter of a second for a minute).
    enum class Ending { Whole, Flood, Trickle };
    void SetAnswer(const std::string& text, Ending ending = Ending::Whole) const {
        WriteTextFile(AnswerPath(), text);
        WriteTextFile(ModePath(), ending == Ending::Flood ? "flood" : ending == Ending::Trickle ? "trickle" : "");
    }
    // One line per request: the Host header, a blank and the path.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        std::istringstream log(ReadTextFile(LogPath()));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }
    int port() const { return server_.port(); }
    const std::string& caFile() const { return caFile_; }
    std::string ErrorLog() const { return server_.ErrorLog(); }

private:
    std::string AnswerPath() const { return dir_ + "/answer.txt"; }
    std::string ModePath() const { return dir_ + "/answer-mode.txt"; }
    std::string LogPath() const { return dir_ + "/requests.log"; }
    std::string dir_;
    std::string caFile_;
    ScriptServer server_;
};

// Accepts connections (the kernel completes them) and never says a word.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port that was free a moment ago and has no listener.
inline int ClosedPort() {
    SilentServer probe;
    return probe.port();
}

// Points the service's fixed host names at local ports, trusts the local
// certificate and sets the time-outs the test chooses, until the object goes:
// the waits for a silent server, and the limit on a whole transfer.
class ServiceOverride {
public:
    ServiceOverride(int ftpPort, int httpsPort, const std::string& caFile, long timeoutSeconds = 30,
                    long transferSeconds = UploadSettings().transferTimeoutSeconds) {
        UploadSettings& s = GetUploadSettings();
        s.connectTo = {std::string(kFtpHost) + ":21:127.0.0.1:" + std::to_string(ftpPort),
                       std::string(kWebHost) + ":443:127.0.0.1:" + std::to_string(httpsPort)};
        s.caInfo = caFile;
        s.connectTimeoutSeconds = timeoutSeconds;
        s.serverResponseTimeoutSeconds = timeoutSeconds;
        s.lowSpeedTimeSeconds = timeoutSeconds;
        s.transferTimeoutSeconds = transferSeconds;
    }
    ~ServiceOverride() { GetUploadSettings() = UploadSettings{}; }
    ServiceOverride(const ServiceOverride&) = delete;
    ServiceOverride& operator=(const ServiceOverride&) = delete;
};

}  // namespace local_servers

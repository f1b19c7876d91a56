#include "support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/VntStrUtils.h"

namespace fs = std::filesystem;

namespace soltra::test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "soltra-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string p = e.path().string();
        if (p.size() >= suffix.size() &&
            p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// fork + exec with stdout on a pipe; the child's stdin is /dev/null.
int Spawn(const std::string& program, const std::vector<std::string>& args,
          const std::string& workDir, int& outFd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    outFd = fds[0];
    return pid;
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    int fd = -1;
    pid_ = Spawn(SOLTRA_SIM_PATH, all, "", fd);
    // Read the first line byte by byte: the rest of the pipe is not ours to consume.
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    // Kept open until the end: a closed pipe would kill the simulator on its next write.
    outFd_ = fd;
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(fd);
        pid_ = -1;
        throw std::runtime_error("simulator did not start: '" + line + "'");
    }
    port_ = std::stoi(line.substr(prefix.size()));
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
}

std::string SimProcess::ApiBase() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/invoice";
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir) {
    pid_ = Spawn(program, args, workDir, outFd_);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
}

ProcessResult ChildProcess::Wait() {
    ProcessResult r;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(outFd_, buf, sizeof buf)) > 0) r.StdOut.append(buf, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir) {
    ChildProcess p(program, args, workDir);
    return p.Wait();
}

std::string ProgramCopy(const std::string& folder) {
    const std::string copy = folder + "/SincronizadorSoltra";
    if (!fs::exists(copy)) fs::copy_file(SOLTRA_BIN_PATH, copy);
    return copy;
}

int RunProgram(const std::string& folder) {
    return RunProcess(ProgramCopy(folder), {}, folder).ExitCode;
}

void WriteNortaIni(const std::string& folder, const std::string& apiBase, const std::string& extra,
                   bool withDatabase) {
    std::string database;
    if (withDatabase) {
        database = folder + "/norta.fdb";
        fs::copy_file(NORTA_TEMPLATE_DB, database, fs::copy_options::overwrite_existing);
    }
    WriteFile(folder + "/norta.ini", "[Dados]\r\nDataBase=" + database +
                                         "\r\n\r\n[Soltra]\r\nApiBase=" + apiBase + "\r\n" + extra);
}

std::vector<std::string> ReadLogLines(const std::string& folder) {
    const auto files = ListFiles(folder + "/LOG", ".log");
    if (files.size() != 1)
        throw std::runtime_error("expected one log file, found " + std::to_string(files.size()));
    const std::string text = vnt::Win1252ToUtf8(ReadFile(files[0]));
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t eol; (eol = text.find("\r\n", pos)) != std::string::npos; pos = eol + 2)
        lines.push_back(text.substr(pos, eol - pos));
    if (pos < text.size()) lines.push_back(text.substr(pos));
    return lines;
}

std::vector<std::string> WithoutTimestamps(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.size() > 13 && l[2] == ':' && l[12] == ' ' ? l.substr(13) : l);
    return out;
}

}  // namespace soltra::test

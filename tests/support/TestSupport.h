#pragma once

#include <string>
#include <vector>

namespace soltra::test {

// Temporary folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // Path of a file inside the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes Content to a file, replacing it.
void WriteFile(const std::string& path, const std::string& content);
// Paths of the files in a folder whose names end with Suffix, sorted.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& suffix);

// The platform simulator running as a child process on a loopback port.
class SimProcess {
public:
    // Starts the simulator with these arguments; waits for its "listening" line.
    explicit SimProcess(const std::vector<std::string>& args);
    // Serving HTTPS with this certificate and key: ApiBase() says https.
    SimProcess(const std::vector<std::string>& args, const std::string& tlsCert,
               const std::string& tlsKey);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/invoice" (https for a simulator serving HTTPS)
    std::string ApiBase() const;

private:
    void Start(const std::vector<std::string>& args);

    int pid_ = -1;
    int port_ = 0;
    int outFd_ = -1;
    bool tls_ = false;
};

// The forward proxy of tests/support on a loopback port, noting each request it relays.
class ForwardProxy {
public:
    // Starts it; waits for its "listening" line. Requests go to LogFile, one line each.
    explicit ForwardProxy(const std::string& logFile);
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;
    // "http://127.0.0.1:PORT"
    std::string Url() const;

private:
    int pid_ = -1;
    int port_ = 0;
    int outFd_ = -1;
};

// Result of running a program to its end.
struct ProcessResult {
    int ExitCode = -1;
    std::string StdOut;
    std::string StdErr;
};

// How a child is started besides its program, arguments and folder.
struct SpawnOptions {
    // "NAME=VALUE" added to the environment (the proxy variables of the tests' own
    // environment are never passed on).
    std::vector<std::string> Env;
    // JOURNAL_STREAM set to the child's standard error, as systemd does for a service.
    bool JournalStream = false;
    // Written to the child's standard input.
    std::string StdIn;
    // Standard error a pipe whose reader has gone (StdErr stays empty).
    bool StdErrClosed = false;
};

// Child process started in a folder; killed if still running when the object goes. Its
// standard error goes to a temporary file, read by Wait.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workDir, const SpawnOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Waits for the end; standard output as written.
    ProcessResult Wait();
    // Sends Signal to the process while it runs.
    void Signal(int signal);

private:
    int pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
};

// Runs a program in a folder to its end.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const SpawnOptions& options = {});

// A copy of the program inside Folder (made on the first call): the single-instance lock is
// per program folder, so runs in parallel must not share the build's binary.
std::string ProgramCopy(const std::string& folder);

// Runs the program's copy in Folder to its end; the exit code.
int RunProgram(const std::string& folder);

// Writes a norta.ini with the given API base (and optional extra lines after it) into Folder.
// With a database, a fresh copy of the template Norta database is put at Folder/norta.fdb and
// named by "DataBase"; without, "DataBase" is empty.
void WriteNortaIni(const std::string& folder, const std::string& apiBase,
                   const std::string& extra = "", bool withDatabase = true);

// The only log file written under Folder/LOG, converted from Windows-1252 to UTF-8;
// split into lines without their CR LF.
std::vector<std::string> ReadLogLines(const std::string& folder);

// Lines with their "HH:MM:SS.ZZZ " time stamp removed (empty lines stay empty).
std::vector<std::string> WithoutTimestamps(const std::vector<std::string>& lines);

}  // namespace soltra::test

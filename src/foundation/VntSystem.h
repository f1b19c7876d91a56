#pragma once

#include <string>

namespace vnt {

// Small layer over the operating system for what the program asks of it.

// Id of the running process.
int ProcessId();
// Full path of the running executable.
std::string ExecutablePath();
// File name of the running executable, without its folder.
std::string ProgramFileName();
// Folder of the running executable with its trailing "/".
std::string ProgramFolder();
// Host name of the machine; empty when unknown.
std::string HostName();
// Login name of the process's user; empty when unknown.
std::string UserName();
// errno of the last failed system call.
int LastErrorCode();

// Machine-wide named lock, released by the kernel when the process dies.
// Mirrors the create-or-open semantics of a named mutex.
class TNamedMutex {
public:
    // Creates or opens the lock named Name under LockFolder (created when missing).
    // Never throws: check Created() and AlreadyExists().
    explicit TNamedMutex(const std::string& name, const std::string& lockFolder = "/tmp");
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // True when a handle was obtained (the lock file could be created or opened).
    bool Created() const { return fd_ >= 0; }
    // True when another process holds the lock of the same name.
    bool AlreadyExists() const { return alreadyExists_; }
    // errno of a failed creation, 0 otherwise.
    int ErrorCode() const { return errorCode_; }
    // Releases the lock and closes the handle; safe to call twice.
    void Close();

private:
    int fd_ = -1;
    bool alreadyExists_ = false;
    int errorCode_ = 0;
};

}  // namespace vnt

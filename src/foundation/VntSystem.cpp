#include "foundation/VntSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

namespace vnt {

int ProcessId() {
    return static_cast<int>(::getpid());
}

std::string ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ProgramFileName() {
    return std::filesystem::path(ExecutablePath()).filename().string();
}

std::string ProgramFolder() {
    std::string path = ExecutablePath();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string HostName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string UserName() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
    return {};
}

int LastErrorCode() {
    return errno;
}

TNamedMutex::TNamedMutex(const std::string& name, const std::string& lockFolder) {
    // A name may hold "\" and "/"; the lock file takes a flat, safe form of it.
    std::string file;
    for (char c : name) file += (c == '/' || c == '\\') ? '_' : c;
    ::mkdir(lockFolder.c_str(), 01777);
    const std::string path = lockFolder + "/" + file + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        errorCode_ = errno;
        return;
    }
    // flock is tied to the open file: the kernel drops it when the process dies.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) alreadyExists_ = (errno == EWOULDBLOCK);
}

TNamedMutex::~TNamedMutex() {
    Close();
}

void TNamedMutex::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace vnt

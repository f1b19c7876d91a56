#include "foundation/VntSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <filesystem>
#include <system_error>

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

std::string UseUtf8CharacterType() {
    // Only the character type: file names with accents reach the database client as UTF-8
    // and it converts them by this locale; number formats must keep the "C" rules.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "pt_BR.UTF-8"}) {
        if (const char* set = std::setlocale(LC_CTYPE, name)) return set;
    }
    return {};
}

TNamedMutex::TNamedMutex(const std::string& lockFile) {
    // O_EXCL first, to know whether the file is ours to set up; neither open follows a
    // symbolic link, and O_NONBLOCK keeps a planted FIFO from stopping the run.
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool created = true;
    fd_ = ::open(lockFile.c_str(), kFlags | O_CREAT | O_EXCL, 0660);
    if (fd_ < 0 && errno == EEXIST) {
        created = false;
        fd_ = ::open(lockFile.c_str(), kFlags);
    }
    if (fd_ < 0) {
        Fail("não foi possível abrir " + lockFile, errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        Fail("não foi possível examinar " + lockFile, errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        Fail(lockFile + " não é um arquivo comum", EINVAL);
        return;
    }
    if (created) {
        // Every user of the program folder must be able to take the lock later: the folder's
        // group and read-write for it, whatever the umask of the first run.
        struct stat folder {};
        const std::string dir = std::filesystem::path(lockFile).parent_path().string();
        if (::stat(dir.empty() ? "." : dir.c_str(), &folder) == 0 && folder.st_gid != st.st_gid)
            (void)::fchown(fd_, static_cast<uid_t>(-1), folder.st_gid);
        (void)::fchmod(fd_, 0660);
    }
    // flock is tied to the open file: the kernel drops it when the process dies.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            alreadyExists_ = true;
            return;
        }
        Fail("não foi possível travar " + lockFile, errno);
    }
}

void TNamedMutex::Fail(const std::string& what, int code) {
    errorCode_ = code;
    errorText_ = what + ": " + std::generic_category().message(code);
    Close();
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

#include "foundation/VntJournalAppender.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/VntException.h"
#include "foundation/VntLoggingAppenders.h"

namespace vnt {

TJournalAppender::TJournalAppender(int fd)
    : TLogAppender("TJournalAppender"),
      fd_(fd),
      journal_(IsJournalStream(fd, std::getenv("JOURNAL_STREAM"))) {}

void TJournalAppender::Append(const TLogEvent& event) {
    if (event.Level > Threshold || event.Message == "\x04") return;
    TLogEvent line = event;
    line.Message = OneLogLine(event.Message);
    std::string text;
    if (journal_) {
        // The journal stamps the time itself.
        text = "<" + std::to_string(JournalPriority(event.Level)) + ">[" +
               LevelNames[static_cast<int>(event.Level)] + "] " + line.Message;
    } else {
        text = FormatEvent(line);
    }
    text += '\n';
    std::lock_guard<std::mutex> guard(lock_);
    if (falhou_) return;
    // One write per line, so lines of other writers to the same stream do not cut into it.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A stream that failed (a reader gone) does not come back: later lines are not
            // tried, the log file has them.
            falhou_ = true;
            throw EInOutError(std::string("Erro ao gravar na saída de erro: ") +
                              std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

bool IsJournalStream(int fd, const char* journalStream) noexcept {
    if (journalStream == nullptr) return false;
    unsigned long long device = 0, inode = 0;
    int used = 0;
    if (std::sscanf(journalStream, "%llu:%llu%n", &device, &inode, &used) != 2 ||
        journalStream[used] != '\0')
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return static_cast<unsigned long long>(st.st_dev) == device &&
           static_cast<unsigned long long>(st.st_ino) == inode;
}

int JournalPriority(TLogLevel level) noexcept {
    switch (level) {
        case TLogLevel::OFF:
        case TLogLevel::FATAL:
            return 2;
        case TLogLevel::ERROR:
            return 3;
        case TLogLevel::WARN:
            return 4;
        case TLogLevel::INFO:
            return 6;
        default:
            return 7;
    }
}

}  // namespace vnt

#pragma once

#include <mutex>
#include <string>

#include "foundation/VntLogging.h"

namespace vnt {

// Writes each event as one UTF-8 line, without CR, to a descriptor (standard error): with the
// journal's priority prefix ("<3>" error, "<4>" warning, "<6>" info) and no time when the
// descriptor is the journal's stream, else as the log file shows it, time first.
class TJournalAppender : public TLogAppender {
public:
    // Asks JOURNAL_STREAM now whether Fd is the journal's stream. Never throws beyond
    // allocation.
    explicit TJournalAppender(int fd = 2);

    // Writes the event's line; an empty line ("\x04") is not written. Throws EInOutError
    // when the write fails; after a failure writes nothing more.
    void Append(const TLogEvent& event) override;

    // True when the lines carry the journal's priority prefix.
    bool Journal() const { return journal_; }

private:
    int fd_;
    bool journal_;
    bool falhou_ = false;
    std::mutex lock_;
};

// True when JournalStream ("device:inode", as systemd sets JOURNAL_STREAM) names the file Fd
// is open on; false for a null or malformed text. Never throws.
bool IsJournalStream(int fd, const char* journalStream) noexcept;

// The journal's priority of a level: 2 fatal, 3 error, 4 warning, 6 info, 7 below.
int JournalPriority(TLogLevel level) noexcept;

}  // namespace vnt

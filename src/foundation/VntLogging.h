#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vnt {

// Log levels; lower values are more severe. A logger or appender at level L passes
// every event whose level is at most L.
enum class TLogLevel : std::uint8_t { OFF = 0, FATAL, ERROR, WARN, INFO, DEBUG, TRACE, ALL };

// Text written for each level.
extern const char* const LevelNames[8];

struct TLogEvent {
    std::string Message;
    TLogLevel Level;
    std::string LoggerName;
};

// Abstract destination of log events.
class TLogAppender {
public:
    // Name "TLogAppender", Threshold ALL, Pattern "%d [%p] %m".
    TLogAppender();
    virtual ~TLogAppender() = default;
    TLogAppender(const TLogAppender&) = delete;
    TLogAppender& operator=(const TLogAppender&) = delete;

    // Writes one event; may throw (the logger drops the error).
    virtual void Append(const TLogEvent& event) = 0;
    // Line text of an event through Pattern ("%d", "%p", "%m", "%c", first occurrence each).
    std::string FormatEvent(const TLogEvent& event) const;

    std::string Name;
    TLogLevel Threshold = TLogLevel::ALL;
    TLogLevel SecondLevel = TLogLevel::ALL;  // kept for compatibility; nothing reads it
    std::string Pattern = "%d [%p] %m";

protected:
    // For subclasses: the appender's Name starts as their class name.
    explicit TLogAppender(std::string className);
};

class TLogHold;

// Named logger with an owned list of appenders.
class TLogger {
public:
    TLogger(std::string name, TLogLevel level);
    virtual ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    // Hands the event to every appender whose threshold passes it; never throws.
    void Log(const std::string& message, TLogLevel level);
    void Error(const std::string& message) { Log(message, TLogLevel::ERROR); }
    void Warn(const std::string& message) { Log(message, TLogLevel::WARN); }
    void Info(const std::string& message) { Log(message, TLogLevel::INFO); }
    virtual void Debug(const std::string& message) { Log(message, TLogLevel::DEBUG); }

    // Attaches and owns the appender; one whose name (ignoring case) is attached is dropped.
    void AddAppender(std::unique_ptr<TLogAppender> appender);
    // First attached appender named Name ignoring case, or nullptr.
    TLogAppender* FindAppender(const std::string& name) const;
    // Detaches and destroys the first appender named exactly Name; no match, no effect.
    void RemoveAppender(const std::string& name);

    const std::string& Name() const { return name_; }
    TLogLevel Level;
    bool Enabled = true;

private:
    friend class TLogHold;
    std::string name_;
    std::vector<std::unique_ptr<TLogAppender>> appenders_;
    TLogHold* hold_ = nullptr;
};

// Keeps the events the calling thread logs through a logger while it holds them, to be
// written once they are true (a page's lines, once its transaction has committed); other
// threads' events pass. Release writes them in order; Drop writes only those at KeepUpTo or
// more severe and forgets the rest. Either ends the hold; one still holding at its end
// releases.
class TLogHold {
public:
    explicit TLogHold(TLogger& logger);
    ~TLogHold();
    TLogHold(const TLogHold&) = delete;
    TLogHold& operator=(const TLogHold&) = delete;

    void Release() { End(TLogLevel::ALL); }
    void Drop(TLogLevel keepUpTo) { End(keepUpTo); }

private:
    friend class TLogger;
    void End(TLogLevel keepUpTo);

    TLogger& logger_;
    TLogHold* previous_;
    std::thread::id thread_;
    std::vector<TLogEvent> held_;
    bool holding_ = true;
};

// Registry of loggers by name (case-insensitive); loggers live until the process ends.
class TLogManager {
public:
    // The logger of that name, created (level ALL, no appenders) on first request.
    static TLogger& GetLogger(const std::string& name);
};

// The job logger; nullptr until start-up sets it.
extern TLogger* ProcessLogger;

// ProcessLogger->Info(Message) when ProcessLogger is set.
void LogInfo(const std::string& message);
// Writes an empty line through LogInfo.
void LogBlankLine();

}  // namespace vnt

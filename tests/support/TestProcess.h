#pragma once

#include <string>

namespace soltra::test {

// A forked child that sleeps until the object goes (then killed and reaped). With a Name,
// the child renames itself (the kernel keeps 15 bytes) before the constructor returns.
class SleepingChild {
public:
    explicit SleepingChild(const std::string& name = "");
    ~SleepingChild();
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    int Pid() const { return pid_; }

private:
    int pid_ = -1;
};

// The id of a child that has just ended and been reaped.
int EndedProcessId();

// An id no process can have: the system's pid_max (ids stay below it).
int ImpossibleProcessId();

}  // namespace soltra::test

#pragma once

#include <string>

namespace vnt {
class TLogger;
}

namespace soltra::test {

// Makes a logger of its own the job logger (ProcessLogger), writing into a log file under
// Folder/LOG, while the object lives; Close writes the closing line so ReadLogLines can read it.
class JobLogCapture {
public:
    explicit JobLogCapture(const std::string& folder);
    ~JobLogCapture();
    JobLogCapture(const JobLogCapture&) = delete;
    JobLogCapture& operator=(const JobLogCapture&) = delete;
    void Close();

private:
    vnt::TLogger* logger_ = nullptr;
};

}  // namespace soltra::test

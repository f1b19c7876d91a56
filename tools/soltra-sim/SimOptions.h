#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/VntException.h"

namespace soltra::sim {

using vnt::VntException;

// A command line the simulator cannot run with.
VNT_DECLARE_EXCEPTION(ESimUsage, VntException);

// Knobs of the generated data set (used when no data folder is given).
struct SimGenParams {
    std::uint32_t Seed = 1;
    int Units = 10;
    int Plants = 2;
    int RulesPerUnit = 1;
    int BillsPerUnit = 3;
    double PaidShare = 0.25;
    double CancelledShare = 0.1;
    // Import cases; all off by default so that the plain data set stays as it was.
    int UnknownTypes = 0;
    int TrickyNames = 0;
    int RepeatUc = 0;
    double SeedCityShare = 0.0;
    double UnknownCityShare = 0.0;
    double TwoPlantShare = 0.0;
    double FutureEndShare = 0.0;
    double ExpiredShare = 0.0;
    int DateOnlyRules = 0;
    bool BillCases = false;
    // The platform as a later run sees it: some case bills changed since the first run
    // (a value, a due date, a payment, a unit number, cancelled).
    bool LaterRun = false;
};

// End of a --big-body answer; blanks come before it.
inline const std::string kBigBodyTail = "{\"total_pages\":0,\"registers\":[]}";

// A path that fails its first Times requests with Status, then answers normally; RetryAfter
// (seconds) is sent with the failures when not negative.
struct SimFailTimes {
    int Times = 0;
    int Status = 503;
    int RetryAfter = -1;
};

// Answers forced for some request paths ("*" matches every request, "PREFIX*" every path
// starting with PREFIX).
struct SimFaults {
    std::map<std::string, int> StatusByPath;
    std::map<std::string, int> DelayMsByPath;
    std::map<std::string, std::string> BodyByPath;
    std::map<std::string, std::uint64_t> BigBodyByPath;
    // Counted per request path: a prefix gives each path it matches its own failures.
    std::map<std::string, SimFailTimes> FailTimesByPath;
};

// Everything the command line sets.
struct SimOptions {
    bool Help = false;
    int Port = 0;
    std::string DataDir;
    SimGenParams Gen;
    int PageSize = 50;
    std::string ApiKey = "7f3c0e9b1d84f2a6c5b07e13";
    std::string ApiSecret = "e4d9a0c7b3f61e28d05c9a74";
    SimFaults Faults;
    std::string RequestLog;
    std::string TlsCert;  // HTTPS when set, with TlsKey
    std::string TlsKey;
};

// Reads the arguments after the program name; throws ESimUsage on anything unknown or
// out of range.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

// Text printed by --help.
std::string SimHelpText();

// Splits "PATH=VALUE" where PATH may carry its own "key=value" query: the separator is
// the first '=' that is not the one of a query parameter. Throws ESimUsage without one.
std::pair<std::string, std::string> SplitPathValue(const std::string& pathValue);

// Bytes of a hexadecimal text ("C328"); throws ESimUsage on odd length or a non-hex digit.
std::string HexToBytes(const std::string& hex);

}  // namespace soltra::sim

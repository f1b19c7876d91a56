/*
 * Turns the simulator's command-line arguments into a SimOptions value and supplies its usage
 * text. ParseSimOptions walks the arguments once, splits the "--name=value" form, checks each name
 * against a fixed list of options that take a value, and hands numeric text to ParseInteger or
 * ParseShare, which throw ESimUsage naming the option on any bad or out-of-range value. Fault
 * options go through SplitPathValue, and HexToBytes for hex bodies, into maps keyed by request
 * path. Checks that involve several options (TLS pairing, share sums, data files against generator
 * settings) run only after every argument has been read.
 */
#include "SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace soltra::sim {

namespace {

// Accepts only a whole decimal integer within [lo, hi] and throws ESimUsage otherwise. from_chars
// takes an optional leading '-' but no '+' or blanks, and ptr != end rejects trailing text, so
// "12" passes while "12ms", " 12" and "+12" fail. An out-of-range number makes from_chars report
// an error rather than wrap, so it is rejected with the same message.
long long ParseInteger(const std::string& option, const std::string& text, long long lo,
                       long long hi) {
    // Zero start value; on a parse error it is never returned because the checks below throw.
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The empty check comes first so that an empty value gets the same message as any other bad
    // text.
    if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi)
        throw ESimUsage(option + ": expected an integer from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", got '" + text + "'");
    return value;
}

// Parses a fraction for the share options and requires the whole text to be consumed and the value
// to lie in [0, 1]; "0.25" passes, "0.25x" and "1.5" throw.
double ParseShare(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The comparison is written as !(v >= 0 && v <= 1) so that a NaN, for which both comparisons
    // are false, is rejected as well.
    if (text.empty() || end != text.c_str() + text.size() || !(value >= 0.0 && value <= 1.0))
        throw ESimUsage(option + ": expected a number from 0 to 1, got '" + text + "'");
    return value;
}

// Maps one hex character of either case to 0..15 and returns -1 for anything else, which
// HexToBytes treats as an error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Splits "PATH=VALUE" at the first '=' that does not belong to a query parameter, so a path may
// carry a query. Before the '?' the first '=' splits at once; after it, each parameter's first '='
// is its own and only a second one splits. Example: "/x?a=1&b=2=3" sets the flag at "a=", clears
// it at '&', sets it at "b=", then splits at the next '=' into "/x?a=1&b=2" and "3". "*=404"
// splits at once.
std::pair<std::string, std::string> SplitPathValue(const std::string& pathValue) {
    const std::size_t query = pathValue.find('?');
    bool paramHasEquals = false;
    for (std::size_t i = 0; i < pathValue.size(); ++i) {
        const char c = pathValue[i];
        // Positions strictly after the '?' count as the query; the '?' itself and everything
        // before it do not.
        const bool inQuery = query != std::string::npos && i > query;
        if (c == '&' && inQuery) {
            // An '&' starts a new parameter, whose first '=' is again its own and cannot split.
            paramHasEquals = false;
        } else if (c == '=') {
            // Outside the query any '=' splits, so a path before the '?' can never contain '='.
            if (!inQuery || paramHasEquals)
                return {pathValue.substr(0, i), pathValue.substr(i + 1)};
            paramHasEquals = true;
        }
    }
    // Reached when no '=' qualifies, e.g. "/companies?page_number=1" with no value after it.
    throw ESimUsage("expected PATH=VALUE, got '" + pathValue + "'");
}

// Turns pairs of hex digits into raw bytes, high digit first, so "7F" gives the single byte 127.
// Odd lengths and non-hex characters throw ESimUsage; empty text gives an empty body.
std::string HexToBytes(const std::string& hex) {
    if (hex.size() % 2 != 0) throw ESimUsage("odd number of hex digits in '" + hex + "'");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) throw ESimUsage("not a hex digit in '" + hex + "'");
        // hi * 16 + lo is at most 255, so it fits one byte; the cast to char keeps the bit pattern
        // for values above 127.
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

// Reads arguments left to right. When an option repeats, the last occurrence wins, and for the
// fault options the last one for the same PATH wins. Unknown names, missing values and values
// given to flag options all throw ESimUsage. Cross-option rules are checked once the loop ends.
SimOptions ParseSimOptions(const std::vector<std::string>& args) {
    // Upper bound for the int-valued options, so that the static_cast<int> applied after
    // ParseInteger cannot overflow.
    constexpr long long kIntMax = std::numeric_limits<int>::max();
    SimOptions o;
    // Set by every generator setting, including one that repeats its default, so that such an
    // option combined with --data is refused at the end.
    bool generatorOptionGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Both "--opt value" and "--opt=value"; the first '=' ends the option name.
        if (const std::size_t eq = name.find('=');
            name.rfind("--", 0) == 0 && eq != std::string::npos) {
            // Only arguments starting with "--" are split at '='; "-h=x" stays one unknown name.
            // For "--raw=/p=a=b" the name is "--raw" and the value "/p=a=b", which SplitPathValue
            // then splits again.
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Help only sets a flag and parsing goes on, so a bad later argument still throws.
        if (name == "--help" || name == "-h") {
            o.Help = true;
            continue;
        }
        if (name == "--bill-cases") {
            if (hasValue) throw ESimUsage(name + ": takes no value");
            o.Gen.BillCases = true;
            generatorOptionGiven = true;
            continue;
        }
        if (name == "--later-run") {
            if (hasValue) throw ESimUsage(name + ": takes no value");
            o.Gen.LaterRun = true;
            generatorOptionGiven = true;
            continue;
        }
        static const char* const kValued[] = {"--port",
                                              "--data",
                                              "--seed",
                                              "--units",
                                              "--plants",
                                              "--rules-per-unit",
                                              "--bills-per-unit",
                                              "--paid-share",
                                              "--cancelled-share",
                                              "--page-size",
                                              "--api-key",
                                              "--api-secret",
                                              "--status",
                                              "--delay",
                                              "--raw",
                                              "--raw-hex",
                                              "--big-body",
                                              "--fail-times",
                                              "--request-log",
                                              "--tls-cert",
                                              "--tls-key",
                                              "--unknown-types",
                                              "--tricky-names",
                                              "--repeat-uc",
                                              "--seed-city-share",
                                              "--unknown-city-share",
                                              "--two-plant-share",
                                              "--future-end-share",
                                              "--expired-share",
                                              "--date-only-rules"};
        // This list decides which names take a value; every name in it also needs a branch in the
        // chain below, or its value would be read and then dropped without effect.
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
            throw ESimUsage("unknown option '" + name + "' (see --help)");
        if (!hasValue) {
            // The next argument is taken as the value even if it starts with "--": "--port --help"
            // tries to parse "--help" as a port and throws.
            if (i + 1 >= args.size()) throw ESimUsage(name + ": missing value");
            value = args[++i];
        }
        if (name == "--port") {
            // Port 0 is allowed and, as the help text says, means a free port is picked.
            o.Port = static_cast<int>(ParseInteger(name, value, 0, 65535));
        } else if (name == "--data") {
            if (value.empty()) throw ESimUsage("--data: empty folder name");
            o.DataDir = value;
        } else if (name == "--seed") {
            // The range is exactly that of a 32-bit unsigned integer, so the cast never truncates.
            o.Gen.Seed = static_cast<std::uint32_t>(ParseInteger(name, value, 0, 4294967295LL));
            generatorOptionGiven = true;
        } else if (name == "--units") {
            o.Gen.Units = static_cast<int>(ParseInteger(name, value, 0, kIntMax));
            generatorOptionGiven = true;
        } else if (name == "--plants") {
            o.Gen.Plants = static_cast<int>(ParseInteger(name, value, 0, kIntMax));
            generatorOptionGiven = true;
        } else if (name == "--rules-per-unit") {
            o.Gen.RulesPerUnit = static_cast<int>(ParseInteger(name, value, 0, 1000));
            generatorOptionGiven = true;
        } else if (name == "--bills-per-unit") {
            o.Gen.BillsPerUnit = static_cast<int>(ParseInteger(name, value, 0, 10000));
            generatorOptionGiven = true;
        } else if (name == "--paid-share") {
            o.Gen.PaidShare = ParseShare(name, value);
            generatorOptionGiven = true;
        } else if (name == "--cancelled-share") {
            o.Gen.CancelledShare = ParseShare(name, value);
            generatorOptionGiven = true;
        } else if (name == "--unknown-types") {
            o.Gen.UnknownTypes = static_cast<int>(ParseInteger(name, value, 0, kIntMax));
            generatorOptionGiven = true;
        } else if (name == "--tricky-names") {
            o.Gen.TrickyNames = static_cast<int>(ParseInteger(name, value, 0, kIntMax));
            generatorOptionGiven = true;
        } else if (name == "--repeat-uc") {
            o.Gen.RepeatUc = static_cast<int>(ParseInteger(name, value, 0, kIntMax));
            generatorOptionGiven = true;
        } else if (name == "--date-only-rules") {
            o.Gen.DateOnlyRules = static_cast<int>(ParseInteger(name, value, 0, kIntMax));
            generatorOptionGiven = true;
        } else if (name == "--seed-city-share") {
            o.Gen.SeedCityShare = ParseShare(name, value);
            generatorOptionGiven = true;
        } else if (name == "--unknown-city-share") {
            o.Gen.UnknownCityShare = ParseShare(name, value);
            generatorOptionGiven = true;
        } else if (name == "--two-plant-share") {
            o.Gen.TwoPlantShare = ParseShare(name, value);
            generatorOptionGiven = true;
        } else if (name == "--future-end-share") {
            o.Gen.FutureEndShare = ParseShare(name, value);
            generatorOptionGiven = true;
        } else if (name == "--expired-share") {
            o.Gen.ExpiredShare = ParseShare(name, value);
            generatorOptionGiven = true;
        } else if (name == "--page-size") {
            // The lower bound is 1, so the page count, computed from the page size, never divides
            // by zero.
            o.PageSize = static_cast<int>(ParseInteger(name, value, 1, kIntMax));
        } else if (name == "--api-key") {
            o.ApiKey = value;
        } else if (name == "--api-secret") {
            o.ApiSecret = value;
        } else if (name == "--status") {
            auto [path, code] = SplitPathValue(value);
            // A repeated --status for the same PATH replaces the earlier code.
            o.Faults.StatusByPath[path] = static_cast<int>(ParseInteger(name, code, 100, 599));
        } else if (name == "--delay") {
            auto [path, ms] = SplitPathValue(value);
            o.Faults.DelayMsByPath[path] = static_cast<int>(ParseInteger(name, ms, 0, 3600000));
        } else if (name == "--raw") {
            auto [path, text] = SplitPathValue(value);
            o.Faults.BodyByPath[path] = text;
        } else if (name == "--raw-hex") {
            auto [path, hex] = SplitPathValue(value);
            // --raw and --raw-hex write to the same map, so for one PATH whichever comes last
            // decides the body.
            o.Faults.BodyByPath[path] = HexToBytes(hex);
        } else if (name == "--big-body") {
            auto [path, bytes] = SplitPathValue(value);
            // The smallest size allowed is the length of kBigBodyTail, so the body can always hold
            // that tail; the upper bound is 2^40 bytes.
            o.Faults.BigBodyByPath[path] = static_cast<std::uint64_t>(
                ParseInteger(name, bytes, static_cast<long long>(kBigBodyTail.size()), 1LL << 40));
        } else if (name == "--fail-times") {
            // The part after PATH= is split at its first and second ':'. For "3:503:10": first = 1
            // and second = 5, so Times is "3", Status is substr(2, 3) = "503" and RetryAfter is
            // "10". "3:503" leaves RetryAfter unset; "3:503:" or "3:503:10:1" throw because the
            // last piece is not a whole integer.
            auto [path, falha] = SplitPathValue(value);
            // N:STATUS or N:STATUS:RETRY_AFTER
            const std::size_t first = falha.find(':');
            if (first == std::string::npos)
                throw ESimUsage(name + ": expected PATH=N:STATUS[:SECONDS], got '" + value + "'");
            const std::size_t second = falha.find(':', first + 1);
            SimFailTimes f;
            // At least one failing request, so a matching entry always has an effect.
            f.Times = static_cast<int>(ParseInteger(name, falha.substr(0, first), 1, 1000000));
            f.Status = static_cast<int>(ParseInteger(
                name,
                falha.substr(first + 1,
                             second == std::string::npos ? std::string::npos : second - first - 1),
                100, 599));
            if (second != std::string::npos)
                f.RetryAfter =
                    static_cast<int>(ParseInteger(name, falha.substr(second + 1), 0, 86400));
            // Replaces any earlier --fail-times entry for the same PATH.
            o.Faults.FailTimesByPath[path] = f;
        } else if (name == "--request-log") {
            if (value.empty()) throw ESimUsage("--request-log: empty file name");
            o.RequestLog = value;
        } else if (name == "--tls-cert") {
            if (value.empty()) throw ESimUsage("--tls-cert: empty file name");
            o.TlsCert = value;
        } else if (name == "--tls-key") {
            if (value.empty()) throw ESimUsage("--tls-key: empty file name");
            o.TlsKey = value;
        }
    }
    // A certificate without its key, or a key without its certificate, is refused; both or neither
    // pass.
    if (o.TlsCert.empty() != o.TlsKey.empty())
        throw ESimUsage("--tls-cert and --tls-key go together");
    // Each unit draws one number for its city and one for the end of its current rule, so
    // the shares of one draw must fit in 1 (with slack for sums such as 0.7 + 0.3).
    if (o.Gen.SeedCityShare + o.Gen.UnknownCityShare > 1.0 + 1e-9)
        throw ESimUsage("--seed-city-share and --unknown-city-share add up to more than 1");
    // The 1e-9 slack admits sums that should be exactly 1 but come out a little above it in
    // floating point.
    if (o.Gen.ExpiredShare + o.Gen.FutureEndShare > 1.0 + 1e-9)
        throw ESimUsage("--expired-share and --future-end-share add up to more than 1");
    // Checked after the loop so that the order of --data and the generator options does not
    // matter.
    if (!o.DataDir.empty() && generatorOptionGiven)
        throw ESimUsage("--data cannot be combined with the options of the generated data");
    // Options not given keep the defaults that SimOptions is built with.
    return o;
}

// Returns the usage text as one raw string literal. Its option list, defaults and ranges are
// written by hand, so adding an option or changing a range in ParseSimOptions also needs an edit
// here.
std::string SimHelpText() {
    return R"(soltra-sim: a stand-in for the Soltra billing platform, for tests and demos.
Plain HTTP on 127.0.0.1 only. The first line written to standard output is
  listening on 127.0.0.1:PORT
Stops on SIGTERM or SIGINT.

Resources, under the base path /invoice:
  GET /invoice/companies?page_number=N        {"total_pages": T, "registers": [...]}
  GET /invoice/invoice_bill?page_number=N     same envelope
  GET /invoice/invoice_share_rule?company_id=ID   {"registers": [rules of that unit]}
  T = ceil(records / page size); pages start at 0; a page past the last one answers
  "registers": [] with the same T. Any other path answers 404; a page number or company
  id that is missing answers 400.
Every request must carry the headers
  Accept: application/json, API_KEY: KEY, x-api-key: KEY, API_SECRET: SECRET
otherwise the answer is 401.

Options (a value may follow as the next argument or after '='):
  --help                 this text
  --port N               port to listen on; 0 or absent picks a free one
  --api-key KEY          expected API key (default 7f3c0e9b1d84f2a6c5b07e13)
  --api-secret SECRET    expected API secret (default e4d9a0c7b3f61e28d05c9a74)
  --page-size N          records per page of the paged resources (default 50)
  --request-log FILE     append one line per request: the path and query after the
                         base, e.g. /companies?page_number=0 (flushed per line)
  --tls-cert FILE        serve HTTPS with this PEM certificate (chain) ...
  --tls-key FILE         ... and this PEM private key; the line on standard output
                         stays "listening on 127.0.0.1:PORT"

Data from files (not combinable with the generator options):
  --data DIR             DIR/companies.json      array of company records
                         DIR/invoice_bills.json  array of bill records
                         DIR/share_rules.json    object: company id (text) -> array of
                                                 rules, or an object served as the whole
                                                 answer for that company
                         A missing file means no records.

Generated data (when no --data is given; the same seed gives the same answers):
  --seed S               random seed, 0..4294967295 (default 1)
  --units N              consumer units, company_type 1 (default 10)
  --plants N             generating plants, company_type 2 (default 2)
  --rules-per-unit N     share rules per unit (default 1); the last one is open-ended,
                         earlier ones have expired; none when there are no plants
  --bills-per-unit N     invoice bills per unit, one per month from January 2025
                         (default 3)
  --paid-share F         share of bills reported paid, 0..1 (default 0.25)
  --cancelled-share F    share of bills cancelled, 0..1 (default 0.1)

Import cases of the generated data (all off by default; each draws from its own random
stream, so turning one on leaves the records of the others as they were):
  --tricky-names N       the first N units take names with quotes, semicolons, accents,
                         over 100 characters, or characters outside Windows-1252 (L with
                         stroke, an emoji); the first plant's name gets blanks around it
  --repeat-uc N          N more units after the generated ones, the k-th repeating the
                         uc_number and documents of unit k under a new id and name
  --unknown-types N      N records of company_type 3 after the units
  --seed-city-share F    share of units whose city is spelt as the Norta city table has
                         it (upper case with accents, e.g. CUIABÁ / MT), 0..1
  --unknown-city-share F share of units whose city the Norta table does not have
                         (unknown city, full state name, trailing blank, wrong state,
                         lower-case accent, empty), 0..1; with the one above at most 1
  --expired-share F      share of units whose current rule ended on 2025-03-31, 0..1
  --future-end-share F   share of units whose current rule ends on 2099-12-31, 0..1;
                         with the one above at most 1
  --two-plant-share F    share of units with an active current rule that get a second
                         active rule on another plant (the same one with one plant), 0..1
  --date-only-rules N    the current rule of the first N units ends "2099-12-31" (a date
                         without time)
  --bill-cases           (no value) append fixed bills for the import's edge cases: value
                         with six decimals, zero value, cancelled false or absent, empty
                         emission date, generation status 2, payments just before and on
                         2025-05-01, paid without payment data, an unknown uc_number with
                         and without a known document, a unit with one active plant, one
                         with two, one with none, and a bill whose value a later run sees
                         changed; then paid bills with a negative or almost-zero value, ids
                         absent, null, blank, longer than 30, beyond 64 bits, 12.0 beside "12",
                         "5\"5" beside "5 5", with a trailing blank; payments without amount,
                         of 0, negative, short, with interest and fine, above what is owed,
                         1.0049999; and a bill whose unit number a later run cannot store;
                         then life-cycle cases, each on a unit of its own: one id on two
                         units, value 0 later paid at 100, paid 60 of 100 later paid 100,
                         value and due date changed later, cancelled later while unpaid and
                         after being paid, value and payment changed later, paid without amount
  --later-run            (no value) the data as a later run sees it: the changed-value case
                         bill is worth 74.00 instead of 64.00, the last money case is paid
                         under a unit number that cannot be stored, and the life-cycle cases
                         change as --bill-cases says (docs/soltra-sim.md)

Fault injection (repeatable). PATH is the path and query after the base exactly as the
request carries it, e.g. "/companies?page_number=1", or "*" for every request, or a
prefix followed by "*" ("/invoice_share_rule*") for every request that starts with it; an
exact PATH wins over the longest matching prefix, which wins over "*". PATH ends at the
first '=' that is not a query parameter's own.
  --status PATH=CODE     answer with status CODE (100..599); with --raw/--raw-hex for the
                         same PATH that body is sent, else a small JSON error
  --delay PATH=MS        wait MS milliseconds before answering
  --raw PATH=TEXT        answer 200 with exactly TEXT as the body
  --raw-hex PATH=HEX     answer 200 with the bytes of HEX as the body (e.g. C328, which
                         is not valid UTF-8)
  --big-body PATH=BYTES  answer 200 with a JSON body of exactly BYTES bytes, chunked (blanks, then
                         {"total_pages":0,"registers":[]}), streamed without holding it;
                         at least 32, at most 2^40
  --fail-times PATH=N:STATUS[:SECONDS]
                         answer the first N requests of each path matching PATH with status
                         STATUS (100..599, a small JSON error), with the header
                         "Retry-After: SECONDS" when given (0..86400); later requests of that
                         path are answered as if the option were absent. N from 1 to 1000000
Authentication is checked before any injected answer; every request is logged first;
--fail-times comes before the other injected answers.
)";
}

}  // namespace soltra::sim

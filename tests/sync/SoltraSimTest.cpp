// The platform simulator the other sync tests stand on: credentials, paging, share rules,
// generated data and the injected faults, seen through plain HTTP requests.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using nlohmann::json;
using soltra::test::ReadFile;
using soltra::test::SimProcess;
using soltra::test::TempDir;
using soltra::test::WriteFile;

const std::string kKey = "7f3c0e9b1d84f2a6c5b07e13";
const std::string kSecret = "e4d9a0c7b3f61e28d05c9a74";

struct HttpAnswer {
    long Status = 0;
    std::string Body;
};

std::vector<std::string> GoodHeaders() {
    return {"Accept: application/json", "API_KEY: " + kKey, "x-api-key: " + kKey,
            "API_SECRET: " + kSecret};
}

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// GET of Path below the simulator's base with exactly these extra headers.
HttpAnswer Get(const SimProcess& sim, const std::string& path,
               const std::vector<std::string>& headers = GoodHeaders()) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw std::runtime_error("curl_easy_init failed");
    curl_slist* list = nullptr;
    // An empty "Accept:" drops curl's own Accept, so a missing Accept is really missing.
    list = curl_slist_append(list, "Accept:");
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    const std::string url = sim.ApiBase() + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
        throw std::runtime_error(std::string("GET failed: ") + curl_easy_strerror(rc));
    return answer;
}

json GetJson(const SimProcess& sim, const std::string& path) {
    const HttpAnswer a = Get(sim, path);
    EXPECT_EQ(a.Status, 200) << path;
    return json::parse(a.Body);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t eol; (eol = text.find('\n', pos)) != std::string::npos; pos = eol + 1)
        lines.push_back(text.substr(pos, eol - pos));
    return lines;
}

// ---------------------------------------------------------------------------------------
// Credentials

TEST(SoltraSimAuth, EachOfTheFourHeadersIsRequiredWithItsExactValue) {
    SimProcess sim({"--units", "1"});
    struct Case {
        const char* Name;
        std::vector<std::string> Headers;
        long Status;
    };
    const std::vector<Case> cases = {
        {"all four right", GoodHeaders(), 200},
        {"Accept missing",
         {"API_KEY: " + kKey, "x-api-key: " + kKey, "API_SECRET: " + kSecret},
         401},
        {"Accept wrong",
         {"Accept: */*", "API_KEY: " + kKey, "x-api-key: " + kKey, "API_SECRET: " + kSecret},
         401},
        {"API_KEY missing",
         {"Accept: application/json", "x-api-key: " + kKey, "API_SECRET: " + kSecret},
         401},
        {"API_KEY wrong",
         {"Accept: application/json", "API_KEY: " + kSecret, "x-api-key: " + kKey,
          "API_SECRET: " + kSecret},
         401},
        {"x-api-key missing",
         {"Accept: application/json", "API_KEY: " + kKey, "API_SECRET: " + kSecret},
         401},
        {"x-api-key wrong",
         {"Accept: application/json", "API_KEY: " + kKey, "x-api-key: " + kKey + "0",
          "API_SECRET: " + kSecret},
         401},
        {"API_SECRET missing",
         {"Accept: application/json", "API_KEY: " + kKey, "x-api-key: " + kKey},
         401},
        {"API_SECRET wrong",
         {"Accept: application/json", "API_KEY: " + kKey, "x-api-key: " + kKey,
          "API_SECRET: " + kKey},
         401},
        {"header names in another case",
         {"accept: application/json", "api_key: " + kKey, "X-API-KEY: " + kKey,
          "api_secret: " + kSecret},
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const HttpAnswer a = Get(sim, "/companies?page_number=0", c.Headers);
        EXPECT_EQ(a.Status, c.Status);
        if (c.Status == 401) {
            EXPECT_EQ(json::parse(a.Body).value("error", ""), "unauthorized");
        }
    }
}

TEST(SoltraSimAuth, KeyAndSecretOptionsReplaceTheDefaults) {
    SimProcess sim({"--api-key", "k1", "--api-secret", "s1"});
    EXPECT_EQ(Get(sim, "/companies?page_number=0").Status, 401);
    EXPECT_EQ(Get(sim, "/companies?page_number=0",
                  {"Accept: application/json", "API_KEY: k1", "x-api-key: k1", "API_SECRET: s1"})
                  .Status,
              200);
}

// ---------------------------------------------------------------------------------------
// Paging

TEST(SoltraSimPaging, PagesSplitTheRecordsAndPagesPastTheLastAreEmpty) {
    // 2 plants + 5 units = 7 companies; 5 units x 2 bills = 10 bills; 3 per page.
    SimProcess sim({"--plants", "2", "--units", "5", "--bills-per-unit", "2", "--page-size", "3"});
    struct Case {
        const char* Resource;
        int TotalPages;
        std::vector<std::size_t> Sizes;  // pages 0..TotalPages inclusive
    };
    const Case cases[] = {{"/companies", 3, {3, 3, 1, 0}}, {"/invoice_bill", 4, {3, 3, 3, 1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Resource);
        std::set<long long> ids;
        for (std::size_t page = 0; page < c.Sizes.size(); ++page) {
            SCOPED_TRACE(page);
            const json doc =
                GetJson(sim, std::string(c.Resource) + "?page_number=" + std::to_string(page));
            EXPECT_EQ(doc.at("total_pages"), c.TotalPages);
            ASSERT_TRUE(doc.at("registers").is_array());
            EXPECT_EQ(doc.at("registers").size(), c.Sizes[page]);
            for (const auto& r : doc.at("registers")) ids.insert(r.at("id").get<long long>());
        }
        // Every record exactly once across the pages.
        std::size_t total = 0;
        for (auto s : c.Sizes) total += s;
        EXPECT_EQ(ids.size(), total);
        const json far = GetJson(sim, std::string(c.Resource) + "?page_number=99");
        EXPECT_EQ(far.at("total_pages"), c.TotalPages);
        EXPECT_EQ(far.at("registers"), json::array());
    }
}

TEST(SoltraSimPaging, NoRecordsGiveZeroPagesAndAnEmptyFirstPage) {
    SimProcess sim({"--units", "0", "--plants", "0"});
    for (const char* resource : {"/companies", "/invoice_bill"}) {
        SCOPED_TRACE(resource);
        const json doc = GetJson(sim, std::string(resource) + "?page_number=0");
        EXPECT_EQ(doc, json::parse(R"({"total_pages":0,"registers":[]})"));
    }
}

TEST(SoltraSimPaging, MalformedRequestsAndUnknownPathsAreRefused) {
    SimProcess sim({});
    const std::pair<const char*, long> cases[] = {
        {"/companies", 400},
        {"/companies?page_number=", 400},
        {"/companies?page_number=-1", 400},
        {"/invoice_bill?page_number=1x", 400},
        {"/invoice_share_rule", 400},
        {"/company?page_number=0", 404},
        {"", 404},
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(sim, path).Status, status);
    }
}

// ---------------------------------------------------------------------------------------
// Share rules

TEST(SoltraSimShareRules, GeneratedRulesBelongToTheAskedUnitAndPointAtPlants) {
    SimProcess sim({"--plants", "3", "--units", "4", "--rules-per-unit", "3"});
    const json companies = GetJson(sim, "/companies?page_number=0").at("registers");
    std::set<long long> plants;
    std::vector<long long> units;
    for (const auto& c : companies) {
        if (c.at("company_type") == 2)
            plants.insert(c.at("id").get<long long>());
        else
            units.push_back(c.at("id").get<long long>());
    }
    ASSERT_EQ(plants.size(), 3u);
    ASSERT_EQ(units.size(), 4u);
    for (long long unit : units) {
        SCOPED_TRACE(unit);
        const json rules =
            GetJson(sim, "/invoice_share_rule?company_id=" + std::to_string(unit)).at("registers");
        ASSERT_EQ(rules.size(), 3u);
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const json& r = rules[i];
            EXPECT_EQ(r.at("company_id"), unit);
            EXPECT_TRUE(plants.count(r.at("company_id_supplier").get<long long>()));
            EXPECT_EQ(r.at("vigency_from").get<std::string>().size(), 19u);
            const json& to = r.at("vigency_to");
            if (i + 1 < rules.size())
                EXPECT_LT(to.get<std::string>(), "2025");  // ended before the open one began
            else
                EXPECT_TRUE(to.is_null() || to == "") << to;
        }
    }
    EXPECT_EQ(GetJson(sim, "/invoice_share_rule?company_id=1001").at("registers"), json::array());
}

TEST(SoltraSimShareRules, DataFolderServesRulesPerCompanyIdText) {
    TempDir dir;
    WriteFile(dir.File("share_rules.json"), R"({
        "12": [{"id": 1, "company_id": 12, "company_id_supplier": 900,
                "vigency_from": "2025-01-01T00:00:00", "vigency_to": ""}],
        "13": {"registers": [], "note": "served as it is"}
    })");
    SimProcess sim({"--data", dir.Path()});
    const json twelve = GetJson(sim, "/invoice_share_rule?company_id=12");
    ASSERT_EQ(twelve.at("registers").size(), 1u);
    EXPECT_EQ(twelve.at("registers")[0].at("company_id_supplier"), 900);
    EXPECT_EQ(GetJson(sim, "/invoice_share_rule?company_id=13"),
              json::parse(R"({"registers": [], "note": "served as it is"})"));
    EXPECT_EQ(GetJson(sim, "/invoice_share_rule?company_id=012").at("registers"), json::array());
    // Files that are absent mean no records.
    EXPECT_EQ(GetJson(sim, "/companies?page_number=0").at("total_pages"), 0);
}

TEST(SoltraSimData, DataFolderRecordsKeepTheirTextAndOrder) {
    TempDir dir;
    WriteFile(dir.File("companies.json"), R"([
        {"company_type": 1, "id": 12.9, "subsidiary_name": "Padaria São João", "uc_number": "77"},
        {"company_type": 2, "id": "5", "subsidiary_name": "Mercearia D'Ávila"}
    ])");
    WriteFile(dir.File("invoice_bills.json"), R"([{"id": 1, "value": 123.456789}])");
    SimProcess sim({"--data", dir.Path()});
    const HttpAnswer a = Get(sim, "/companies?page_number=0");
    EXPECT_NE(a.Body.find("\"Padaria São João\""), std::string::npos) << a.Body;
    EXPECT_NE(a.Body.find("\"id\":12.9"), std::string::npos) << a.Body;
    const json doc = json::parse(a.Body);
    EXPECT_EQ(doc.at("registers")[1].at("subsidiary_name"), "Mercearia D'Ávila");
    EXPECT_EQ(doc.at("registers")[1].at("id"), "5");
    EXPECT_NE(Get(sim, "/invoice_bill?page_number=0").Body.find("123.456789"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Generated data

TEST(SoltraSimData, SameSeedSameAnswersOtherSeedOtherAnswers) {
    const std::vector<std::string> paths = {"/companies?page_number=0",
                                            "/invoice_bill?page_number=0",
                                            "/invoice_share_rule?company_id=1003"};
    const std::vector<std::string> args = {"--units", "6", "--plants", "2", "--paid-share", "0.5"};
    auto withSeed = [&](const char* seed) {
        auto a = args;
        a.insert(a.end(), {"--seed", seed});
        return a;
    };
    SimProcess first(withSeed("7")), second(withSeed("7")), other(withSeed("8"));
    for (const auto& p : paths) {
        SCOPED_TRACE(p);
        const std::string body = Get(first, p).Body;
        EXPECT_EQ(body, Get(second, p).Body);
        EXPECT_NE(body, Get(other, p).Body);
    }
}

TEST(SoltraSimData, GeneratedRecordsCarryTheMembersTheJobReads) {
    SimProcess sim({"--units", "30", "--plants", "2", "--bills-per-unit", "2"});
    const json companies = GetJson(sim, "/companies?page_number=0").at("registers");
    const char* unitTexts[] = {"subsidiary_name",
                               "uc_number",
                               "invoice_cpf",
                               "invoice_cnpj",
                               "state_inscription",
                               "client_number",
                               "invoice_email",
                               "address",
                               "number",
                               "complement",
                               "district",
                               "contact_phone",
                               "city_name",
                               "invoice_address_state_name"};
    std::set<std::string> ucNumbers;
    for (const auto& c : companies) {
        SCOPED_TRACE(c.dump());
        ASSERT_TRUE(c.at("id").is_number_integer());
        if (c.at("company_type") == 2) {
            EXPECT_TRUE(c.at("subsidiary_name").is_string());
            continue;
        }
        EXPECT_EQ(c.at("company_type"), 1);
        for (const char* m : unitTexts) EXPECT_TRUE(c.at(m).is_string()) << m;
        EXPECT_TRUE(c.at("active").is_boolean());
        EXPECT_EQ(c.at("invoice_address_state_name").get<std::string>().size(), 2u);
        const std::string cpf = c.at("invoice_cpf"), cnpj = c.at("invoice_cnpj");
        if (!cpf.empty()) {
            EXPECT_TRUE(cpf.size() == 11 || cpf.size() == 14) << cpf;
        }
        if (!cnpj.empty()) {
            EXPECT_EQ(cnpj.size(), 18u) << cnpj;
        }
        EXPECT_TRUE(ucNumbers.insert(c.at("uc_number")).second) << "uc_number repeated";
    }
    EXPECT_EQ(ucNumbers.size(), 30u);

    for (const auto& b : GetJson(sim, "/invoice_bill?page_number=0").at("registers")) {
        SCOPED_TRACE(b.dump());
        EXPECT_TRUE(b.at("id").is_number_integer());
        EXPECT_TRUE(ucNumbers.count(b.at("uc_number")));
        EXPECT_TRUE(b.at("cancelled").is_number_integer());
        for (const char* m : {"invoice_emission_date", "invoice_due_date"}) {
            const std::string d = b.at(m);
            ASSERT_GE(d.size(), 19u) << m;
            EXPECT_TRUE(d[10] == 'T' || d[10] == ' ') << m;
        }
        EXPECT_TRUE(b.at("value").is_number());
        EXPECT_TRUE(b.at("invoice_generation_status").is_number_integer());
        EXPECT_TRUE(b.at("invoice_json_response").is_object());
    }
}

TEST(SoltraSimData, PaidAndCancelledSharesAtTheirLimits) {
    struct Case {
        const char* Paid;
        const char* Cancelled;
        bool AllPaid;
        bool AllCancelled;
    };
    const Case cases[] = {{"1", "0", true, false}, {"0", "1", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("paid ") + c.Paid + ", cancelled " + c.Cancelled);
        SimProcess sim({"--units", "8", "--bills-per-unit", "3", "--paid-share", c.Paid,
                        "--cancelled-share", c.Cancelled});
        const json bills = GetJson(sim, "/invoice_bill?page_number=0").at("registers");
        ASSERT_EQ(bills.size(), 24u);
        for (const auto& b : bills) {
            SCOPED_TRACE(b.dump());
            EXPECT_EQ(b.at("invoice_status"), c.AllPaid ? 0 : 1);
            EXPECT_EQ(b.at("cancelled") != -1, c.AllCancelled);
            const json& response = b.at("invoice_json_response");
            EXPECT_EQ(response.contains("dadosLiquidacao"), c.AllPaid);
            if (c.AllPaid) {
                const json& pay = response.at("dadosLiquidacao");
                EXPECT_GE(pay.at("data").get<std::string>().size(), 19u);
                // What was paid is the value plus interest and fine, to the cent.
                const double expected = b.at("value").get<double>() +
                                        pay.at("juros").get<double>() +
                                        pay.at("multa").get<double>();
                EXPECT_NEAR(pay.at("valor").get<double>(), expected, 0.001);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Injected faults and the request log

TEST(SoltraSimFaults, StatusForAnExactPathOrForEveryPath) {
    SimProcess sim({"--page-size", "1", "--status", "/companies?page_number=1=404", "--status",
                    "*=503", "--status", "/invoice_bill?page_number=0=200"});
    const std::pair<const char*, long> cases[] = {
        {"/companies?page_number=1", 404},  // exact path
        {"/companies?page_number=0", 503},  // the "*" rule
        {"/invoice_share_rule?company_id=1", 503},
        {"/invoice_bill?page_number=0", 200},  // exact wins over "*"
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(sim, path).Status, status);
    }
    // Credentials are still checked first.
    EXPECT_EQ(Get(sim, "/companies?page_number=1", {"Accept: application/json"}).Status, 401);
}

TEST(SoltraSimFaults, RawBodiesAreSentByteForByte) {
    SimProcess sim({"--raw-hex", "/companies?page_number=0=C328", "--raw",
                    "/invoice_bill?page_number=0=a=b {", "--raw",
                    "/invoice_bill?page_number=1=", "--status", "/invoice_bill?page_number=0=500"});
    const HttpAnswer hex = Get(sim, "/companies?page_number=0");
    EXPECT_EQ(hex.Status, 200);
    EXPECT_EQ(hex.Body, std::string("\xC3\x28"));
    const HttpAnswer withStatus = Get(sim, "/invoice_bill?page_number=0");
    EXPECT_EQ(withStatus.Status, 500);
    EXPECT_EQ(withStatus.Body, "a=b {");
    const HttpAnswer empty = Get(sim, "/invoice_bill?page_number=1");
    EXPECT_EQ(empty.Status, 200);
    EXPECT_EQ(empty.Body, "");
    // Other pages are untouched.
    EXPECT_EQ(Get(sim, "/companies?page_number=1").Status, 200);
}

TEST(SoltraSimFaults, DelayedAnswerIsStillTheNormalAnswer) {
    SimProcess sim({"--units", "1", "--delay", "/companies?page_number=0=50"});
    EXPECT_EQ(GetJson(sim, "/companies?page_number=0").at("registers").size(), 3u);
}

TEST(SoltraSimFaults, RequestLogHasOneLinePerRequestInOrder) {
    TempDir dir;
    const std::string log = dir.File("requests.log");
    WriteFile(log, "earlier line\n");
    SimProcess sim({"--units", "2", "--plants", "0", "--request-log", log});
    Get(sim, "/companies?page_number=0");
    Get(sim, "/companies?page_number=1");
    Get(sim, "/invoice_share_rule?company_id=1001");
    Get(sim, "/invoice_bill?page_number=0", {});  // refused, still logged
    EXPECT_EQ(Lines(ReadFile(log)),
              (std::vector<std::string>{
                  "earlier line", "/companies?page_number=0", "/companies?page_number=1",
                  "/invoice_share_rule?company_id=1001", "/invoice_bill?page_number=0"}));
}

// ---------------------------------------------------------------------------------------
// Command line

TEST(SoltraSimCommandLine, BadArgumentsEndWithCode2BeforeListening) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--units"},
        {"--units", "-1"},
        {"--page-size", "0"},
        {"--paid-share", "1.5"},
        {"--port", "70000"},
        {"--status", "/companies"},
        {"--status", "/companies?page_number=0=99"},
        {"--raw-hex", "*=C3X"},
        {"--data", "/nonexistent-folder", "--units", "3"},
        {"--data", "/nonexistent-folder"},
    };
    for (const auto& args : cases) {
        std::string trace;
        for (const auto& a : args) trace += a + " ";
        SCOPED_TRACE(trace);
        const auto r = soltra::test::RunProcess(SOLTRA_SIM_PATH, args, "");
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.StdOut, "");
    }
}

TEST(SoltraSimCommandLine, HelpNamesEveryOption) {
    const auto r = soltra::test::RunProcess(SOLTRA_SIM_PATH, {"--help"}, "");
    EXPECT_EQ(r.ExitCode, 0);
    for (const char* option :
         {"--port", "--data", "--seed", "--units", "--plants", "--rules-per-unit",
          "--bills-per-unit", "--paid-share", "--cancelled-share", "--page-size", "--api-key",
          "--api-secret", "--status", "--delay", "--raw", "--raw-hex", "--request-log"}) {
        EXPECT_NE(r.StdOut.find(std::string(option) + " "), std::string::npos) << option;
    }
}

}  // namespace

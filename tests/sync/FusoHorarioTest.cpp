// The platform's date-times carry no zone for the job: they are read as local times and
// compared with the machine's local clock, so the machine's zone (TZ) decides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "backoffice/costcentre/UCentroCusto.h"
#include "foundation/VntDateUtils.h"
#include "support/TestDatabase.h"
#include "support/TestEmpresaAtual.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "sync/UProcessamento.h"

namespace soltra {
namespace {

// Sets TZ for the process while it lives, then puts back what was there.
class FusoDoProcesso {
public:
    FusoDoProcesso() {
        if (const char* atual = std::getenv("TZ")) anterior_ = atual;
    }
    ~FusoDoProcesso() {
        if (anterior_)
            ::setenv("TZ", anterior_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    FusoDoProcesso(const FusoDoProcesso&) = delete;
    FusoDoProcesso& operator=(const FusoDoProcesso&) = delete;
    void Usa(const std::string& fuso) {
        ::setenv("TZ", fuso.c_str(), 1);
        ::tzset();
    }

private:
    std::optional<std::string> anterior_;
};

// "yyyy-mm-ddT23:59:59" of today plus Dias in the zone in force.
std::string FimDoDia(int dias) {
    const auto d = vnt::DecodeDateTime(vnt::Date() + dias);
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT23:59:59", d.Year, d.Month, d.Day);
    return texto;
}

class FusoHorarioTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        test::DatabaseTest::SetUp();
        contexto_ = std::make_unique<test::TContextoTrabalho>(1, 1);
        norta::TCentroCusto c;
        c.Descricao = "USINA FUSO";
        c.IdExterno = 9101;
        c.Save();
    }
    void TearDown() override {
        contexto_.reset();
        test::DatabaseTest::TearDown();
    }
    std::unique_ptr<test::TContextoTrabalho> contexto_;
};

TEST_F(FusoHorarioTest, RegraQueTerminaAs235959ExpiraConformeOFusoDaMaquina) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/America/Cuiaba"))
        GTEST_SKIP() << "no time-zone data (package tzdata)";
    // Zones 26 hours apart never share a date: a rule ending on one's day has ended on the
    // other's. The business zone reads the rule's date as its own.
    const struct {
        const char* maquina;     // TZ of the run
        const char* referencia;  // zone whose today the rule's date is
        int dias;                // days after that today
        bool expirada;
    } casos[] = {
        {"Etc/GMT+12", "Etc/GMT+12", 0, false},
        {"Etc/GMT-14", "Etc/GMT+12", 0, true},
        {"Etc/GMT+12", "Etc/GMT-14", 0, false},
        {"America/Cuiaba", "America/Cuiaba", 0, false},
        {"America/Cuiaba", "America/Cuiaba", -1, true},
        {"UTC", "UTC", -1, true},
    };
    FusoDoProcesso fuso;
    for (const auto& c : casos) {
        fuso.Usa(c.referencia);
        const std::string fim = FimDoDia(c.dias);
        SCOPED_TRACE(std::string(c.maquina) + " " + fim);
        test::TempDir pasta;
        std::filesystem::create_directory(pasta.File("dados"));
        test::WriteFile(
            pasta.File("dados/share_rules.json"),
            R"({"701": [{"vigency_to": ")" + fim + R"(", "company_id_supplier": 9101}]})");
        test::SimProcess sim({"--data", pasta.File("dados")});
        fuso.Usa(c.maquina);
        test::JobLogCapture log(pasta.Path());
        TConfiguracaoPlataforma config;
        config.ApiBase = sim.ApiBase();
        TProcessamento job(config);
        job.MapaEmpresas.Define("UC1", "701");
        job.MontaCacheRateio();
        log.Close();

        EXPECT_EQ(job.MapaRateio.Count(), c.expirada ? 0u : 1u);
        const auto linhas = test::WithoutTimestamps(test::ReadLogLines(pasta.Path()));
        EXPECT_EQ(std::count(linhas.begin(), linhas.end(),
                             "[INFO] Rateio expirado, ignorando para company_id=701"),
                  c.expirada ? 1 : 0);
    }
}

}  // namespace
}  // namespace soltra

// The receivable import: invoice bills stored as accounts receivable, run after run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "backoffice/core/UDonoBloqueio.h"
#include "backoffice/core/UParametros.h"
#include "backoffice/core/USessaoAtiva.h"
#include "backoffice/core/UUsuario.h"
#include "backoffice/finance/UBaixaDeContaReceber.h"
#include "backoffice/finance/UContaReceber.h"
#include "backoffice/finance/UTransacaoFinanceira.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"
#include "foundation/VntSystem.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntRecordLocker.h"
#include "support/TestDatabase.h"
#include "support/TestEmpresaAtual.h"
#include "support/TestLog.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "sync/UProcessamento.h"
#include "sync/URelatorioConciliacao.h"

namespace soltra {
namespace {

// Two plants; units mapped to one plant (UC1), to two (UC2), to none (UC3), whose rules fail
// (UC4), and one known by its CPF (UC5).
constexpr const char* kEmpresas = R"([
    {"company_type": 2, "id": 9001, "subsidiary_name": "USINA A"},
    {"company_type": 2, "id": 9002, "subsidiary_name": "USINA B"},
    {"company_type": 1, "id": 501, "subsidiary_name": "CLIENTE UM", "uc_number": "UC1", "active": true},
    {"company_type": 1, "id": 502, "subsidiary_name": "CLIENTE DOIS", "uc_number": "UC2", "active": true},
    {"company_type": 1, "id": 503, "subsidiary_name": "CLIENTE TRES", "uc_number": "UC3", "active": true},
    {"company_type": 1, "id": 504, "subsidiary_name": "CLIENTE QUATRO", "uc_number": "UC4", "active": true},
    {"company_type": 1, "id": 505, "subsidiary_name": "CLIENTE CINCO", "uc_number": "UC5", "active": true,
     "invoice_cpf": "529.982.247-25"}
])";

// Share rules keyed by client company id, each naming a supplier plant. The tests treat a rule
// with an empty vigency_to as in force: 501 gets one plant (9001), 502 two, 503 an empty list and
// so no rule, and 504 and 505 one plant each (9002). 504's rules are readable in this file, so
// UC4's failure comes only from the simulator's status argument in the runs that pass it.
constexpr const char* kRegras = R"({
    "501": [{"vigency_to": "", "company_id_supplier": 9001}],
    "502": [{"vigency_to": "", "company_id_supplier": 9001},
            {"vigency_to": "", "company_id_supplier": 9002}],
    "503": [],
    "504": [{"vigency_to": "", "company_id_supplier": 9002}],
    "505": [{"vigency_to": "", "company_id_supplier": 9002}]
})";

// One bill; Extra is appended to its members (a member given twice takes the last value).
std::string Conta(const std::string& id, const std::string& uc, const std::string& valor,
                  const std::string& extra = {}) {
    // The parts are concatenated verbatim, without JSON escaping, so Extra must begin with ", "
    // and repeat a member to override it. Base bill: cancelled -1 (the value the tests treat as
    // not cancelled, while 0 and false cancel it), emission 10/04/2025 10:00 at -03:00, due
    // 25/04/2025, generation status 1 and invoice status 1 (issued, unpaid). Passing Extra ",
    // \"invoice_status\": 0" makes it a paid bill.
    return R"({"id": ")" + id + R"(", "uc_number": ")" + uc +
           R"(", "cancelled": -1, "invoice_emission_date": "2025-04-10T10:00:00.000-03:00",
              "invoice_due_date": "2025-04-25 00:00:00.000-03:00",
              "invoice_generation_status": 1, "invoice_status": 1, "value": )" +
           valor + extra + "}";
}

// Joins the bills with ",\n" between items and none before the first, so an empty list gives "[]"
// and one bill gives "[bill]".
std::string Contas(const std::vector<std::string>& contas) {
    std::string texto = "[";
    for (std::size_t i = 0; i < contas.size(); ++i) texto += (i ? ",\n" : "") + contas[i];
    return texto + "]";
}

// Each test works on its own database from DatabaseTest. SetUp installs the process-wide objects
// the job and the settlement classes read, and writes the companies and rules the simulator
// serves. Loop-driven tests call TearDown and then SetUp per case to get a fresh database and
// fresh globals for each case.
class ContasReceberTest : public test::DatabaseTest {
protected:
    // The base SetUp comes first, so the database exists before the parameters, the session and
    // the record locker are built over it.
    void SetUp() override {
        test::DatabaseTest::SetUp();
        contexto_ = std::make_unique<test::TContextoTrabalho>(1, 1);
        // Only the current user's name is set here. The lock message in the lock test shows the
        // name stored for user id 1 instead.
        norta::UsuarioAtual->Nome = "SUPERVISOR";
        norta::Parametros = std::make_unique<norta::TParametros>(1, 1);
        // The session of a run: lock rows name this station and this process.
        norta::SessaoAtiva =
            std::make_shared<norta::TAppSession>(1, 1, norta::TParametros::NomeEstacao(),
                                                 vnt::ProcessIdentification("SincronizadorSoltra"));
        // Built after the session, so the lock rows it writes carry this session's station and
        // process identification. The settlement tests check TGerBloqueio is empty after a run,
        // which means every lock taken is released.
        vnt::RecordLocker = norta::NovoRecordLocker();
        // The folder the simulator reads through "--data". invoice_bills.json is written per run
        // by Executa, while the two files below stay for the whole test unless a test rewrites
        // them.
        std::filesystem::create_directory(pasta_.File("dados"));
        test::WriteFile(pasta_.File("dados/companies.json"), kEmpresas);
        test::WriteFile(pasta_.File("dados/share_rules.json"), kRegras);
    }
    // Releases the globals in the reverse order SetUp created them, and only then the database, so
    // a following SetUp starts from nothing left by the previous case.
    void TearDown() override {
        vnt::RecordLocker.reset();
        norta::SessaoAtiva.reset();
        norta::Parametros.reset();
        contexto_.reset();
        test::DatabaseTest::TearDown();
    }

    // One run of the three phases over these bills; the log lines without time stamps. The
    // run's error goes into Erro (and fails the test without it). Comandos, when given,
    // receives the statements of the receivable phase.
    std::vector<std::string> Executa(const std::string& contas, std::vector<std::string> simArgs,
                                     std::string* erro = nullptr,
                                     std::vector<std::string>* comandos = nullptr) {
        // Overwritten on every call, so a run sees only the bills passed to it and none from an
        // earlier run of the same test.
        test::WriteFile(pasta_.File("dados/invoice_bills.json"), contas);
        // Prepended, so the caller's flags follow "--data" on the simulator's command line. For
        // example, {"--status", X} becomes {"--data", folder, "--status", X}.
        simArgs.insert(simArgs.begin(), {"--data", pasta_.File("dados")});
        return ExecutaSimulador(simArgs, erro, comandos);
    }
    // The same over the simulator started with these arguments.
    std::vector<std::string> ExecutaSimulador(const std::vector<std::string>& simArgs,
                                              std::string* erro = nullptr,
                                              std::vector<std::string>* comandos = nullptr) {
        // Each run logs to a fresh temporary folder, so the lines returned belong to this run
        // only.
        test::TempDir logs;
        test::SimProcess sim(simArgs);
        test::JobLogCapture log(logs.Path());
        TConfiguracaoPlataforma config;
        // The job talks to the simulator started just above, through its API base address.
        config.ApiBase = sim.ApiBase();
        TProcessamento job(config);
        // Runs over the reconciliation report when a test names one, as the entry does.
        std::optional<TRelatorioConciliacao> relatorio;
        // Only the reconciliation test sets relatorio_. Carrega must return an empty message even
        // on that test's first run, before the file exists. The job is given the report by
        // pointer, so the optional must outlive the three phases.
        if (!relatorio_.empty()) {
            relatorio.emplace(std::chrono::system_clock::now());
            EXPECT_EQ(relatorio->Carrega(relatorio_), "");
            job.UsaRelatorio(&*relatorio);
        }
        // The phases run in order: the registrations (clients, plants, cost centres), the
        // apportionment cache, and then the receivables, which find clients and cost centres
        // through what the first two left.
        try {
            job.ProcessaCadastros();
            job.MontaCacheRateio();
            // Only the statements of the receivable phase are captured, so the query counts in the
            // tests exclude the reads of the registrations and the apportionment.
            if (comandos != nullptr)
                *comandos = StatementsRunBy([&] { job.GravaContasReceber(); });
            else
                job.GravaContasReceber();
        } catch (const std::exception& e) {
            // The exception is caught so the log is still closed, the report saved and the lines
            // returned. With no Erro pointer the run's error fails the test; with one, the message
            // is handed back and the caller checks it.
            if (erro == nullptr) ADD_FAILURE() << e.what();
            if (erro != nullptr) *erro = e.what();
        }
        // Closed before the file is read back, even when the run threw.
        log.Close();
        // The report is written even after a failed run, so a later run loads what this one
        // recorded.
        if (relatorio) relatorio->Grava(relatorio_);
        // The lines are compared without their time stamps, which differ from run to run.
        return test::WithoutTimestamps(test::ReadLogLines(logs.Path()));
    }
    // The reconciliation report the runs read and write; none when empty.
    std::string relatorio_;

    // RowsOf joins the fields of each row with "/", so dates such as "10/04/2025" add slashes of
    // their own. The tests compare whole rows and never split them on "/", except where every
    // field is a number.
    static std::vector<std::string> Linhas(const std::string& sql) { return test::RowsOf(sql); }
    // Another program (the cashier) receives Valor of the principal of the instalment of
    // account Documento: its settlement with one movement, as that program writes it.
    static void RecebidoNoCaixa(const std::string& documento, double valor) {
        // Writes a settlement the way the cashier program would: the first instalment of the
        // account numbered Documento, receiving Valor. It needs the account to exist with at least
        // one instalment, because the lookup's result and Items(0) are used unchecked.
        auto conta = norta::TContaReceber::FindByDocumento(documento);
        norta::TBaixaDeContaReceber baixa(*conta);
        norta::TBaixaDeParcela& parcela = baixa.Parcelas().Items(0);
        parcela.ValorRecebido = vnt::Currency::FromDouble(valor);
        // Interest and fine are zeroed, so everything received is principal. For example, 30
        // received on an instalment of 80 leaves 50 open, the figures the refusal lines quote.
        parcela.JurosBaixa = vnt::Currency();
        parcela.MultaBaixa = vnt::Currency();
        parcela.Recalcular();
        // The settlement carries one financial movement of the same value, on 20/04/2025, a date
        // inside April and outside the March period that other tests close.
        auto movimento = std::make_unique<norta::TTransacaoFinanceira>();
        movimento->SetIdConta(3);
        movimento->SetIdPessoa(1);
        movimento->SetIdOperacao(2);
        movimento->Data = vnt::EncodeDateTime(2025, 4, 20);
        movimento->SetValor(valor);
        baixa.Recebimento().TransacoesFinanceiras().Add(std::move(movimento));
        // Save writes the settlement and its movement. Later runs then find the instalment partly
        // settled by someone else.
        baixa.Save();
    }
    // "documento/cliente/complemento/emissao/valor/qtde/origem/tipo" of every account.
    static std::vector<std::string> Documentos() {
        // For example, "1/B1/CLIENTE UM/UC1/10/04/2025 10:00:00/100.5/1/EXT/1": account id 1,
        // number B1, client name, complement (the unit's number), emission, value, instalment
        // count, origin EXT and type 1. The rows are ordered by account id, which is the order the
        // accounts were stored.
        return Linhas(
            "SELECT D.IdDocumento, D.Documento, P.Nome, D.Complemento, D.Emissao, D.Valor, "
            "D.QtdeParcela, D.Origem, D.IdTipo FROM TRecDocumento D JOIN TGerPessoa P ON "
            "P.IdPessoa = D.IdCliente ORDER BY D.IdDocumento");
    }
    // "documento/parcela/vencimento/valor" of every instalment.
    static std::vector<std::string> Parcelas() {
        // Besides the listed fields, the row carries the instalment id after the account's number.
        // For example, "B1/1/1/25/04/2025/100.5" is account B1, instalment id 1, number 1, due
        // 25/04/2025, value 100.5.
        return Linhas(
            "SELECT D.Documento, P.IdParcela, P.Parcela, P.Vencimento, P.Valor FROM TRecParcela "
            "P JOIN TRecDocumento D ON D.IdDocumento = P.IdDocumento ORDER BY P.IdParcela");
    }
    // "documento/centro de custo/valor/valor base" of every apportionment row.
    static std::vector<std::string> Rateios() {
        // The cost centre is joined on both company and id, and the rows are ordered by movement
        // id, so the last row is the newest apportionment.
        return Linhas(
            "SELECT D.Documento, C.DESCRICAO, M.VALOR, M.VALORBASE FROM TCCUMOVIMENTO M JOIN "
            "TRecDocumento D ON D.IdDocumento = M.IDRECDOCUMENTO JOIN TCCUCENTROCUSTO C ON "
            "C.EMPRESA = M.EMPRESA AND C.IDCENTROCUSTO = M.IDCENTROCUSTO ORDER BY M.IDMOVIMENTO");
    }
    // Exact whole-line match; a line that only begins with Linha does not count.
    static bool Tem(const std::vector<std::string>& linhas, const std::string& linha) {
        return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
    }
    // rfind(prefixo, 0) == 0 is a starts-with test, so this counts lines beginning with the
    // prefix, and an empty prefix counts every line.
    static int Quantas(const std::vector<std::string>& linhas, const std::string& prefixo) {
        return static_cast<int>(std::count_if(
            linhas.begin(), linhas.end(), [&](const auto& l) { return l.rfind(prefixo, 0) == 0; }));
    }

    // Holds the data folder and, in the reconciliation test, the report file.
    test::TempDir pasta_;
    // Created in SetUp and reset in TearDown, before the database.
    std::unique_ptr<test::TContextoTrabalho> contexto_;
};

// Thirteen bills covering each way a bill is stored, skipped, postponed or refused. A second run
// over the same ids then shows which changes reach a stored account.
TEST_F(ContasReceberTest, FirstRunStoresEachIssuedBillAndTheRerunOnlyRefreshesHeaders) {
    // As the checks below show: B1 goes to one plant; B2 is rounded and goes to the default
    // centre; B3, paid with value 0, gets an account without instalment; B4 is postponed; B5 has
    // an unknown unit and goes to the final consumer; B6 is found by the unformatted CPF; B7, B8,
    // B9 and B10 are skipped; B11, with generation status 2, is never processed; B12 is paid but
    // carries no settlement data; B13 is refused for its unit number.
    const std::vector<std::string> contas = {
        Conta("B1", "UC1", "100.50"),
        Conta("B2", "UC2", "123.456789"),
        Conta("B3", "UC3", "0", R"(, "invoice_status": 0)"),
        Conta("B4", "UC4", "40"),
        Conta("B5", "UCX", "45.67"),
        Conta("B6", "99999998", "76.54", R"(, "invoice_cpf": "52998224725")"),
        Conta("B7", "UC1", "80.10", R"(, "cancelled": 0)"),
        Conta("B8", "UC1", "80.20", R"(, "cancelled": false)"),
        R"({"id": "B9", "uc_number": "UC1", "invoice_emission_date": "2025-04-10T10:00:00",
            "invoice_due_date": "2025-04-25T00:00:00", "invoice_generation_status": 1,
            "value": 80.3})",
        Conta("B10", "UC1", "80.40", R"(, "invoice_emission_date": "")"),
        Conta("B11", "UC1", "80.50", R"(, "invoice_generation_status": 2)"),
        Conta("B12", "UC1", "50", R"(, "invoice_status": 0)"),
        Conta("B13", "UC\u2603", "60"),
    };
    // The rules of UC4 cannot be read in this run.
    const auto log =
        Executa(Contas(contas), {"--status", "/invoice_share_rule?company_id=504=500"});

    // B4 and the skipped bills are missing, and ids 1 to 6 follow the order of storing. B2's
    // 123.456789 is stored as 123.46. B5 keeps an empty complement. B6 is stored under CLIENTE
    // CINCO with UC5 although the bill's unit number is 99999998.
    EXPECT_EQ(Documentos(), (std::vector<std::string>{
                                "1/B1/CLIENTE UM/UC1/10/04/2025 10:00:00/100.5/1/EXT/1",
                                "2/B2/CLIENTE DOIS/UC2/10/04/2025 10:00:00/123.46/1/EXT/1",
                                "3/B3/CLIENTE TRES/UC3/10/04/2025 10:00:00/0/1/EXT/1",
                                "4/B5/CONSUMIDOR FINAL//10/04/2025 10:00:00/45.67/1/EXT/1",
                                "5/B6/CLIENTE CINCO/UC5/10/04/2025 10:00:00/76.54/1/EXT/1",
                                "6/B12/CLIENTE UM/UC1/10/04/2025 10:00:00/50/1/EXT/1",
                            }));
    // Five instalments for six accounts: B3, worth 0, has none, though its header shows an
    // instalment count of 1.
    EXPECT_EQ(Parcelas(), (std::vector<std::string>{
                              "B1/1/1/25/04/2025/100.5",
                              "B2/2/1/25/04/2025/123.46",
                              "B5/3/1/25/04/2025/45.67",
                              "B6/4/1/25/04/2025/76.54",
                              "B12/5/1/25/04/2025/50",
                          }));
    // B3 gets an apportionment row of 0 even without an instalment. B6 goes to the default centre
    // although its client's unit has a single plant in the rules. B12 follows UC1 to USINA A.
    EXPECT_EQ(Rateios(), (std::vector<std::string>{
                             "B1/USINA A/100.5/100.5",
                             "B2/FATURAMENTO GERAL/123.46/123.46",
                             "B3/FATURAMENTO GERAL/0/0",
                             "B5/FATURAMENTO GERAL/45.67/45.67",
                             "B6/FATURAMENTO GERAL/76.54/76.54",
                             "B12/USINA A/50/50",
                         }));

    // The log must hold each of these lines; the default cost centre is the one with id 66.
    for (const std::string& linha : std::vector<std::string>{
             "[INFO] Processando conta: B1", "[INFO] Criando nova conta: B1",
             "[INFO] Vinculando CentroCusto USINA A à conta B1",
             "[INFO] uc_number=UC2 tem 2 geradoras ativas, usando padrão",
             "[INFO] Usando CentroCusto padrão (ID=66) para uc_number=UC2",
             "[INFO] Sem rateio para uc_number=UC3",
             "[INFO] Usando CentroCusto padrão (ID=66) para uc_number=UC3",
             "[INFO] Baixando conta liquidada: B3", "[INFO] Conta sem parcelas, baixa ignorada: B3",
             "[INFO] Conta adiada, rateio indisponível: B4 uc_number=UC4",
             "[INFO] Conta ignorada (cancelada ou sem data): B7",
             "[INFO] Conta ignorada (cancelada ou sem data): B8",
             "[INFO] Conta ignorada (cancelada ou sem data): B9",
             "[INFO] Conta ignorada (cancelada ou sem data): B10",
             "[INFO] Baixando conta liquidada: B12",
             "[INFO] Baixa ignorada (sem dados de liquidação) para conta: B12",
             "[ERROR] Conta ignorada, uc_number não pode ser gravado exatamente como enviado: "
             "\"UC?\" (conta B13)",  // the log holds the code page
         }) {
        // The message names the missing line.
        EXPECT_TRUE(Tem(log, linha)) << linha;
    }
    // B11 is dropped before its "Processando" line, unlike the skipped bills, which are at least
    // processed.
    EXPECT_FALSE(Tem(log, "[INFO] Processando conta: B11"));
    // Postponed, B4 is not even created, so a later run can create it with its cost centre.
    EXPECT_FALSE(Tem(log, "[INFO] Criando nova conta: B4"));
    // B12 has its instalment, so it is skipped for missing settlement data rather than for having
    // no instalments.
    EXPECT_FALSE(Tem(log, "[INFO] Conta sem parcelas, baixa ignorada: B12"));
    // Only the two paid bills, B3 and B12, reach the settlement step.
    EXPECT_EQ(Quantas(log, "[INFO] Baixando conta liquidada: "), 2);

    // Second run: the rules of UC4 are read; B1's value and B2's emission changed.
    std::vector<std::string> segunda = contas;
    // B1's value changes to 999.99, but the check below expects its header unchanged at 100.5: a
    // value change of a known bill is not written.
    segunda[0] = Conta("B1", "UC1", "999.99");
    // B2's emission moves to 11/04 08:00, the one change the rerun writes to a header.
    segunda[1] = Conta("B2", "UC2", "123.456789",
                       R"(, "invoice_emission_date": "2025-04-11 08:00:00.000-03:00")");
    // The stored accounts before the second run, to compare row by row.
    const auto antes = Documentos();
    std::vector<std::string> comandos;
    // No simulator flags this time, so UC4's rules are answered and B4 can be stored.
    const auto log2 = Executa(Contas(segunda), {}, nullptr, &comandos);

    const auto depois = Documentos();
    // Six accounts from the first run plus B4.
    ASSERT_EQ(depois.size(), 7u) << "B4 is created now";
    // Index 1 is B2's row, whose emission changed; every other row, B1's included, is identical.
    for (std::size_t i = 0; i < antes.size(); ++i)
        if (i != 1) EXPECT_EQ(depois[i], antes[i]);
    // Only the emission differs from the first run's row for B2.
    EXPECT_EQ(depois[1], "2/B2/CLIENTE DOIS/UC2/11/04/2025 08:00:00/123.46/1/EXT/1");
    // B4 gets id 7, the next after the first run's six.
    EXPECT_EQ(depois[6], "7/B4/CLIENTE QUATRO/UC4/10/04/2025 10:00:00/40/1/EXT/1");
    // One instalment more, B4's.
    EXPECT_EQ(Parcelas().size(), 6u);
    // With its rule read, B4 goes to plant 9002's cost centre.
    EXPECT_EQ(Rateios().back(), "B4/USINA B/40/40");
    EXPECT_EQ(Rateios().size(), 7u);
    // Every account stored in the first run is found again instead of created twice.
    for (const char* id : {"B1", "B2", "B3", "B5", "B6", "B12"})
        EXPECT_TRUE(Tem(log2, std::string("[INFO] Conta existente encontrada: ") + id)) << id;
    // The postponed bill is created on the run that can read its rules.
    EXPECT_TRUE(Tem(log2, "[INFO] Criando nova conta: B4"));

    // Only B2's header is written, with the five columns; B4 is the one new account.
    EXPECT_EQ(Quantas(comandos, "UPDATE TRecDocumento "), 1) << ::testing::PrintToString(comandos);
    // The exact text, including the two spaces before WHERE, so any change in how the header
    // update is built shows up here. Only the five listed columns are written, never the value or
    // the client.
    EXPECT_TRUE(Tem(comandos,
                    "UPDATE TRecDocumento SET IDORIGEM=1, IDFILIAL=1, DOCUMENTO='B2', "
                    "COMPLEMENTO='UC2', EMISSAO='11.04.2025 08:00:00'  WHERE EMPRESA=1 AND "
                    "IDDOCUMENTO=2"));
    // B4's account, instalment and apportionment are the only rows added.
    EXPECT_EQ(Quantas(comandos, "INSERT INTO TRecDocumento "), 1);
    // The instalment is written with UPDATE OR INSERT, once, for B4.
    EXPECT_EQ(Quantas(comandos, "UPDATE OR INSERT INTO TRecParcela "), 1);
    EXPECT_EQ(Quantas(comandos, "INSERT INTO TCCUMOVIMENTO "), 1);
    // A rerun deletes nothing.
    EXPECT_EQ(Quantas(comandos, "DELETE "), 0);
    // The page's accounts and their settled state are read once for the page; a bill looks up
    // its own account only when its account does not reflect it yet (B2's emission, B12 paid
    // and not settled): a new one (B4, B13) is known to be new from the page's read; clients
    // are read once per run.
    EXPECT_EQ(Quantas(comandos,
                      "SELECT IdDocumento, Documento, IdCliente, Complemento, Emissao, Valido, Valor "
                      "FROM TRecDocumento WHERE "),
              1);
    // The page's read of the settled state, and B12's own before its settlement.
    EXPECT_EQ(Quantas(comandos, "SELECT P.IdDocumento, P.IdParcela, P.Valor, P.ValorPendente"), 2);
    EXPECT_EQ(Quantas(comandos, "SELECT * FROM TRecDocumento WHERE "), 2);
}

// Generated data under a fixed seed: 8 units, 2 plants, 3 bills per unit and the fixed bill cases,
// served in pages of 7. A later run over the same seed must create nothing and change no row.
TEST_F(ContasReceberTest, GeneratedBillsGiveOneWholeAccountEachAndARerunChangesNothing) {
    const std::vector<std::string> args = {
        "--seed",           "5", "--units",           "8",   "--plants",        "2",
        "--bills-per-unit", "3", "--two-plant-share", "0.4", "--expired-share", "0.3",
        "--page-size",      "7", "--bill-cases"};
    // ExecutaSimulador writes no bill file, so the bills come from the generator.
    const auto log = ExecutaSimulador(args);

    // The number of accounts created, used below as the expected account count.
    const int criadas = Quantas(log, "[INFO] Criando nova conta: ");
    ASSERT_GT(criadas, 20);
    // Each create line stores exactly one account. The check below lists the accounts with a value
    // above 0 that lack exactly one instalment numbered 1 of the full value; an empty list means
    // there is none.
    EXPECT_EQ(static_cast<int>(Documentos().size()), criadas);
    // Every account whole: one instalment of its value (none for 0) and one apportionment row
    // of its value.
    EXPECT_TRUE(Linhas("SELECT D.Documento FROM TRecDocumento D WHERE D.Valor > 0 AND (SELECT "
                       "COUNT(*) FROM TRecParcela P WHERE P.IdDocumento = D.IdDocumento AND "
                       "P.Valor = D.Valor AND P.Parcela = 1) <> 1")
                    .empty());
    // The same check for the apportionment: each account, including those worth 0, has exactly one
    // row of its value.
    EXPECT_TRUE(Linhas("SELECT D.Documento FROM TRecDocumento D WHERE (SELECT COUNT(*) FROM "
                       "TCCUMOVIMENTO M WHERE M.IDRECDOCUMENTO = D.IdDocumento AND M.VALOR = "
                       "D.Valor) <> 1")
                    .empty());
    // No instalment for an account worth 0 and no extra one elsewhere: one instalment per account
    // with a positive value.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRecParcela").front(),
              Linhas("SELECT COUNT(*) FROM TRecDocumento WHERE Valor > 0").front());
    // Cases 12 to 15 of the bills (700036..700039): one plant, two, none, a value changed.
    EXPECT_NE(Linhas("SELECT M.IDCENTROCUSTO FROM TCCUMOVIMENTO M JOIN TRecDocumento D ON "
                     "D.IdDocumento = M.IDRECDOCUMENTO WHERE D.Documento = '700036'"),
              std::vector<std::string>{"66"});
    // Two plants and no plant both fall back to the default centre, id 66.
    for (const char* id : {"700037", "700038"})
        EXPECT_EQ(Linhas("SELECT M.IDCENTROCUSTO FROM TCCUMOVIMENTO M JOIN TRecDocumento D ON "
                         "D.IdDocumento = M.IDRECDOCUMENTO WHERE D.Documento = '" +
                         std::string(id) + "'"),
                  std::vector<std::string>{"66"})
            << id;

    // The same seed and flags plus "--later-run", the later state of the same bills.
    std::vector<std::string> depois = args;
    depois.push_back("--later-run");
    // Rows saved before the later run, to prove it changes none of them.
    const auto antes = Documentos();
    const auto parcelas = Parcelas();
    const auto rateios = Rateios();
    std::vector<std::string> comandos;
    // The statements are captured so the reads of the receivable phase can be counted.
    const auto log2 = ExecutaSimulador(depois, nullptr, &comandos);
    // No bill of the later data is new.
    EXPECT_EQ(Quantas(log2, "[INFO] Criando nova conta: "), 0);
    // The later data cancels two stored bills (of the life-cycle cases): skipped there, their
    // accounts are not looked up.
    EXPECT_EQ(Quantas(log2, "[INFO] Conta existente encontrada: "), criadas - 2);
    // The two bills cancelled in the later data add two skip lines to those of the first run.
    EXPECT_EQ(Quantas(log2, "[INFO] Conta ignorada (cancelada ou sem data): "),
              Quantas(log, "[INFO] Conta ignorada (cancelada ou sem data): ") + 2);
    // One read of the accounts per page, one of their settled state at most; a bill reads its
    // own account only when there is something to do for it (a payment still to settle, a
    // new bill).
    const int paginas = Quantas(log2, "[INFO] Sucesso ao buscar: /invoice_bill");
    // At least four page fetches, so the per-page counts below are not met by chance with a single
    // page.
    ASSERT_GT(paginas, 3);
    // (The last page asked, total_pages itself, holds no bill here.)
    EXPECT_EQ(Quantas(comandos,
                      "SELECT IdDocumento, Documento, IdCliente, Complemento, Emissao, Valido, Valor "
                      "FROM TRecDocumento WHERE "),
              paginas - 1);
    // The settled state: once per page, and once more for each bill whose payment takes the
    // full path (the one that reads its own account).
    EXPECT_LE(Quantas(comandos, "SELECT P.IdDocumento, P.IdParcela, P.Valor, P.ValorPendente"),
              paginas + Quantas(comandos, "SELECT * FROM TRecDocumento WHERE "));
    // An own-account lookup happens only for bills that reach these four outcomes: settlement
    // skipped for no data, settlement refused, unit number refused, or settlement done. Other
    // known bills are handled from the page's read alone.
    EXPECT_EQ(Quantas(comandos, "SELECT * FROM TRecDocumento WHERE "),
              Quantas(log2, "[INFO] Baixa ignorada (sem dados de liquidação) para conta: ") +
                  Quantas(log2, "[ERROR] Baixa recusada para conta: ") +
                  Quantas(log2, "[ERROR] Conta ignorada, uc_number") +
                  Quantas(log2, "[INFO] Baixa concluída com sucesso para conta: "));
    // That one completed settlement is the bill whose account is known but whose unit number the
    // later data can no longer store.
    EXPECT_EQ(Quantas(log2, "[INFO] Baixa concluída com sucesso para conta: "), 1)
        << "the known account whose unit number is refused now";
    // Each page read reaches its rows through the key's index, whatever the statistics (these
    // are the empty database's): a list of numbers alone would walk the company.
    const std::map<std::string, std::vector<std::string>> indices = {
        {"SELECT IdDocumento, Documento, IdCliente, Complemento, Emissao, Valido, Valor FROM TRecDocumento",
         {"INDEX (IX_TRECDOCUMENTO_DOCUMENTO"}},
        {"SELECT P.IdDocumento, P.IdParcela, P.Valor, P.ValorPendente",
         {"P INDEX (FK_TRECPARCELA_DOCUMENTO", "BP INDEX (FK_TRECBAIXAPARCELA_PARCELA)",
          "B INDEX (PK_TRECBAIXA)"}},
    };
    // The test's connection is closed while the plan is taken from the database file, and opened
    // again before the rows are compared.
    Conn().Close();
    for (const auto& [inicio, esperados] : indices) {
        // The first captured statement of each kind is the one whose plan is checked.
        const auto sql = std::find_if(comandos.begin(), comandos.end(),
                                      [&](const auto& c) { return c.rfind(inicio, 0) == 0; });
        // Neither read may be missing, since each later-run page performs them.
        ASSERT_NE(sql, comandos.end()) << inicio;
        const std::string plano = test::PlanOf(Db().Path(), *sql);
        // The plan must name each expected index.
        for (const std::string& indice : esperados)
            EXPECT_NE(plano.find(indice), std::string::npos) << plano;
        // In the plan text NATURAL marks a table read without an index; none of the three tables
        // may be read that way.
        EXPECT_EQ(plano.find("NATURAL"), std::string::npos) << plano;
        // No sort step either: the statements use no ORDER BY.
        EXPECT_EQ(plano.find("ORDER"), std::string::npos) << plano;
    }
    Conn().Open();
    // The later run leaves every account, instalment and apportionment row as the first run stored
    // it.
    EXPECT_EQ(Documentos(), antes);
    EXPECT_EQ(Parcelas(), parcelas);
    EXPECT_EQ(Rateios(), rateios);
    // Bill 700039, whose value changes in the later data, keeps its stored value of 64.
    EXPECT_EQ(Linhas("SELECT Valor FROM TRecDocumento WHERE Documento = '700039'"),
              std::vector<std::string>{"64"});
}

// A failure in the last statement of one account's save. The accounts saved before it stay,
// nothing of the failing account stays, and the run stops there; a clean rerun then stores the
// rest.
TEST_F(ContasReceberTest, AFailedSaveLeavesNoPartOfItsAccountAndTheNextRunCompletesIt) {
    // F2's value, 22.22, is the only one the trigger below matches.
    const std::string contas = Contas({
        Conta("F1", "UC1", "10"),
        Conta("F2", "UC1", "22.22"),
        Conta("F3", "UC1", "30"),
    });
    // The apportionment row of F2, the last statement of its save, is refused.
    vnt::ExecSQL("CREATE EXCEPTION FALHA_TESTE 'falha provocada'");
    // The trigger raises the exception for an apportionment row worth 22.22, after F2's header and
    // instalment have been written in the same save.
    vnt::ExecSQL(
        "CREATE TRIGGER TCCUMOVIMENTO_FALHA FOR TCCUMOVIMENTO BEFORE INSERT AS BEGIN "
        "IF (NEW.VALOR = 22.22) THEN EXCEPTION FALHA_TESTE; END");
    std::string erro;
    // Erro is passed, so the run's exception is expected rather than a failure.
    const auto log = Executa(contas, {}, &erro);

    // The database exception's message reaches the run's error.
    EXPECT_NE(erro.find("falha provocada"), std::string::npos) << erro;
    // The failure is logged once, by the receivable phase.
    EXPECT_EQ(Quantas(log, "[ERROR] Erro em GravaContasReceber: "), 1);
    // F2's header is gone with its apportionment row, and F3 is never reached because the run
    // stopped at F2.
    EXPECT_EQ(Linhas("SELECT Documento FROM TRecDocumento"), std::vector<std::string>{"F1"});
    // F1's instalment and apportionment only; nothing of F2 is left.
    EXPECT_EQ(Parcelas().size(), 1u);
    EXPECT_EQ(Rateios().size(), 1u);

    // Without the trigger, the rerun meets F1 stored and F2 and F3 new.
    vnt::ExecSQL("DROP TRIGGER TCCUMOVIMENTO_FALHA");
    Executa(contas, {});
    // Each account has exactly one instalment, and F1 is not duplicated.
    EXPECT_EQ(Linhas("SELECT Documento, QtdeParcela FROM TRecDocumento ORDER BY IdDocumento"),
              (std::vector<std::string>{"F1/1", "F2/1", "F3/1"}));
    EXPECT_EQ(Parcelas().size(), 3u);
    // Every account is apportioned to USINA A, UC1's one plant, in the order of saving.
    EXPECT_EQ(Rateios(), (std::vector<std::string>{"F1/USINA A/10/10", "F2/USINA A/22.22/22.22",
                                                   "F3/USINA A/30/30"}));
}

// A paid bill: Extra holds its payment ("dadosLiquidacao" members).
std::string Paga(const std::string& id, const std::string& uc, const std::string& valor,
                 const std::string& liquidacao) {
    // The payment members go inside dadosLiquidacao of invoice_json_response, with invoice_status
    // 0 marking the bill paid.
    return Conta(id, uc, valor,
                 R"(, "invoice_status": 0, "invoice_json_response": {"dadosLiquidacao": {)" +
                     liquidacao + "}}");
}

// "documento/valor recebido/juros/multa/valor baixado/valido" of every settlement, with its
// settled instalment's figures.
std::vector<std::string> Baixas() {
    // Inner joins, so only settlements that reach an instalment and its account are listed. For
    // example, "P1/153.33/0.33/3/150/S/153.33/0.33/3/150/30/04/2025" gives the settlement's
    // received, interest, fine, settled amount and validity, then the same figures for its
    // instalment and the instalment settlement's date.
    std::vector<std::string> linhas;
    auto q = vnt::OpenQuery(
        "SELECT D.Documento, B.ValorRecebido, B.Juros, B.Multa, B.ValorBaixado, B.Valido, "
        "BP.ValorRecebido, BP.Juros, BP.Multa, BP.ValorBaixado, BP.Data FROM TRecBaixa B JOIN "
        "TRecBaixaParcela BP ON BP.Empresa = B.Empresa AND BP.IdBaixa = B.IdBaixa JOIN "
        "TRecParcela P ON P.Empresa = BP.Empresa AND P.IdParcela = BP.IdParcela JOIN "
        "TRecDocumento D ON D.IdDocumento = P.IdDocumento ORDER BY B.IdBaixa");
    // Each row's fields are joined with "/" in select order, as RowsOf does.
    for (; !q->Eof(); q->Next()) {
        std::string linha;
        for (std::size_t i = 0; i < q->FieldCount(); ++i)
            linha += (i ? "/" : "") + q->Fields(i).AsString();
        linhas.push_back(linha);
    }
    return linhas;
}

// Each case sends R1 broken in one way between two correct bills. Only R1 may suffer, with exactly
// one error line or none, and the corrected R1 of the next run must be stored and settled with no
// error.
TEST_F(ContasReceberTest, ABillThatCannotBeReadIsRefusedAloneAndStoredOnceSentRight) {
    // Three outcomes: the account itself refused (not stored); the account stored but its
    // settlement refused; or no settlement data, which is no error at all.
    enum Efeito { kContaRecusada, kBaixaRecusada, kSemLiquidacao };
    struct Caso {
        const char* nome;
        // A full bill, or a bare JSON item, as the last case shows.
        std::string conta;  // the bill R1 as the platform sends it first
        Efeito efeito;
        // Only the beginning of the ERROR line is compared, so the message may go on after it.
        std::string erro;  // the start of its ERROR line
    };
    // Marks R1 paid; the value of invoice_json_response is appended by the caller.
    const std::string pago = R"(, "invoice_status": 0, "invoice_json_response": )";
    // Wraps the given members in a dadosLiquidacao object, as the correct bill has.
    const auto liquidacao = [&](const std::string& membros) {
        return pago + R"({"dadosLiquidacao": {)" + membros + "}}";
    };
    // The prefix of an account refusal that names the bill by its id.
    const std::string conta = "[ERROR] Conta recusada: id \"R1\" - ";
    const std::string baixa = "[ERROR] Baixa recusada para conta: R1 - ";
    // The messages show how the values are read back: 1e15 appears as 1e+15. The day-first
    // emission is quoted with a T where the bill has a space, and the non-object item is named by
    // page and zero-based position (1, right after R0). A null dadosLiquidacao or a null response
    // counts as no data, while an array or a text is refused.
    const std::vector<Caso> casos = {
        {"value 1e15", Conta("R1", "UC1", "1e15"), kContaRecusada,
         conta + "Campo \"value\": 1e+15 está além do que uma coluna de dinheiro guarda"},
        {"value 1e300", Conta("R1", "UC1", "1e300"), kContaRecusada,
         conta + "Campo \"value\": 1e+300 está além do que uma coluna de dinheiro guarda"},
        {"value NaN", Conta("R1", "UC1", "\"NaN\""), kContaRecusada,
         conta + "Campo \"value\": 'NaN' não é um número válido"},
        {"value abc", Conta("R1", "UC1", "\"abc\""), kContaRecusada,
         conta + "Campo \"value\": 'abc' não é um número válido"},
        {"value [1]", Conta("R1", "UC1", "[1]"), kContaRecusada,
         conta + "Campo \"value\" não pode ser lido como número: é array"},
        {"emission 2025-02-30",
         Conta("R1", "UC1", "10", R"(, "invoice_emission_date": "2025-02-30T10:00:00")"),
         kContaRecusada, conta + "Campo \"invoice_emission_date\": Data inválida: dia 30, mês 2"},
        {"emission 2025-13-01",
         Conta("R1", "UC1", "10", R"(, "invoice_emission_date": "2025-13-01T10:00:00")"),
         kContaRecusada, conta + "Campo \"invoice_emission_date\": Data inválida: dia 1, mês 13"},
        {"emission year 0000",
         Conta("R1", "UC1", "10", R"(, "invoice_emission_date": "0000-04-10T10:00:00")"),
         kContaRecusada,
         conta + "Campo \"invoice_emission_date\": Data inválida: dia 10, mês 4, ano 0"},
        {"emission as an epoch number",
         Conta("R1", "UC1", "10", R"(, "invoice_emission_date": 1744290000)"), kContaRecusada,
         conta + "Campo \"invoice_emission_date\": '1744290000' não é uma data e hora válida"},
        {"emission day first",
         Conta("R1", "UC1", "10", R"(, "invoice_emission_date": "10/04/2025 10:00:00")"),
         kContaRecusada,
         conta + "Campo \"invoice_emission_date\": '10/04/2025T10:00:00' não é uma data e hora"},
        {"due date without time", Conta("R1", "UC1", "10", R"(, "invoice_due_date": "2025-04-25")"),
         kContaRecusada,
         conta + "Campo \"invoice_due_date\": '2025-04-25' não é uma data e hora válida"},
        {"payment on 2025-02-30",
         Conta("R1", "UC1", "10", liquidacao(R"("data": "2025-02-30T10:00:00", "valor": 10)")),
         kBaixaRecusada, baixa + "Campo \"data\": Data inválida: dia 30, mês 2"},
        {"payment without time",
         Conta("R1", "UC1", "10", liquidacao(R"("data": "2025-04-15", "valor": 10)")),
         kBaixaRecusada, baixa + "Campo \"data\": '2025-04-15' não é uma data e hora válida"},
        {"payment at 24:00:00",
         Conta("R1", "UC1", "10", liquidacao(R"("data": "2025-04-15T24:00:00", "valor": 10)")),
         kBaixaRecusada, baixa + "Campo \"data\": Hora inválida: 24 hora(s)"},
        {"payment amount 80,00",
         Conta("R1", "UC1", "10", liquidacao(R"("data": "2025-04-15T10:00:00", "valor": "80,00")")),
         kBaixaRecusada, baixa + "Campo \"valor\": '80,00' não é um número válido"},
        {"payment data null", Conta("R1", "UC1", "10", pago + R"({"dadosLiquidacao": null})"),
         kSemLiquidacao, ""},
        {"payment data an array", Conta("R1", "UC1", "10", pago + R"({"dadosLiquidacao": []})"),
         kBaixaRecusada,
         baixa + "Campo \"dadosLiquidacao\" não pode ser lido como objeto: é array"},
        {"response null", Conta("R1", "UC1", "10", pago + "null"), kSemLiquidacao, ""},
        {"response a text", Conta("R1", "UC1", "10", pago + "\"pago\""), kBaixaRecusada,
         baixa + "Campo \"invoice_json_response\" não pode ser lido como objeto: é texto"},
        {"item that is not an object", "7", kContaRecusada,
         "[ERROR] Conta recusada: registro que não é um objeto (página 0, posição 1) - Elemento "
         "1 do array não é um objeto: é número"},
    };
    // Sent right, R1 is paid; the bills around it are always right.
    const std::string certa =
        Paga("R1", "UC1", "10", R"("data": "2025-04-15T10:00:00", "valor": 10)");
    // R0 is paid with its data right, so its settlement shows that a broken R1 does not stop the
    // page.
    const std::string antes =
        Paga("R0", "UC1", "20", R"("data": "2025-04-15T10:00:00", "valor": 20)");
    // R2 is unpaid, so only its storing is checked.
    const std::string depois = Conta("R2", "UC1", "30");
    // Each case runs two passes on its own database.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TearDown();
        SetUp();
        // R1 between the two correct bills, as the platform sends it.
        const auto log = Executa(Contas({antes, c.conta, depois}), {});

        std::vector<std::string> erros;
        for (const auto& l : log)
            if (l.rfind("[ERROR] ", 0) == 0) erros.push_back(l);
        // A missing settlement is an info line, never an ERROR.
        if (c.efeito == kSemLiquidacao) {
            EXPECT_TRUE(erros.empty()) << ::testing::PrintToString(erros);
            EXPECT_TRUE(Tem(log, "[INFO] Baixa ignorada (sem dados de liquidação) para conta: R1"));
        } else {
            // Exactly one error, so a broken R1 neither adds a second error nor spills one onto R0
            // or R2.
            ASSERT_EQ(erros.size(), 1u) << ::testing::PrintToString(erros);
            // rfind(prefix, 0) == 0 checks the line begins with the case's message.
            EXPECT_EQ(erros[0].rfind(c.erro, 0), 0u) << erros[0];
        }
        // The bills around it whole, the one before settled; R1's account only when the
        // account itself could be read, never settled.
        const std::vector<std::string> contas = c.efeito == kContaRecusada
                                                    ? std::vector<std::string>{"R0", "R2"}
                                                    : std::vector<std::string>{"R0", "R1", "R2"};
        // Ordered by number: R1 is stored only when its account could be read.
        EXPECT_EQ(Linhas("SELECT Documento FROM TRecDocumento ORDER BY Documento"), contas);
        // R0 is the only settlement after the broken run, whatever the case: R1 is never settled
        // while broken.
        EXPECT_EQ(Linhas("SELECT D.Documento FROM TRecBaixa B JOIN TRecBaixaParcela BP ON "
                         "BP.IdBaixa = B.IdBaixa JOIN TRecParcela P ON P.IdParcela = "
                         "BP.IdParcela JOIN TRecDocumento D ON D.IdDocumento = P.IdDocumento"),
                  std::vector<std::string>{"R0"});

        // Sent right: stored and settled by the next run, with no error.
        const auto log2 = Executa(Contas({antes, certa, depois}), {});
        // With R1 right, no line of the second run is an error.
        EXPECT_EQ(Quantas(log2, "[ERROR] "), 0);
        // R1 is settled to nothing pending, R0 stays at 0 and R2 stays open at 30.
        EXPECT_EQ(Linhas("SELECT D.Documento, P.ValorPendente FROM TRecParcela P JOIN "
                         "TRecDocumento D ON D.IdDocumento = P.IdDocumento ORDER BY D.Documento"),
                  (std::vector<std::string>{"R0/0", "R1/0", "R2/30"}));
    }
}

// Two paid bills settled with their interest and fine, on the dates the platform gives, plus one
// paid bill without a payment date and one unpaid bill. A second run writes nothing new.
TEST_F(ContasReceberTest, PaidBillsAreSettledOnceOnTheAccountOfTheirPaymentDate) {
    // The client of UC1 gets person id 12.
    vnt::ExecSQL(
        "INSERT INTO TGerPessoa (IdPessoa, Pessoa, Nome, Ativo) VALUES (11, 'F', 'OUTRA', 'S')");
    // P1 receives 153.33, which is 150 of principal, 0.33 of interest and 3 of fine, at 23:59:59
    // at -03:00 on 30/04. P2 receives exactly 150 at midnight at -03:00 on 01/05. P3 has a value
    // but no date, and P4 is unpaid.
    const std::string contas = Contas({
        Paga("P1", "UC1", "150",
             R"("data": "2025-04-30T23:59:59.000-03:00", "valor": 153.33, "juros": 0.33,
                "multa": 3.0)"),
        Paga("P2", "UC1", "150",
             R"("data": "2025-05-01 00:00:00.000-03:00", "valor": 150.0, "juros": 0,
                "multa": 0)"),
        Paga("P3", "UC2", "80", R"("valor": 80)"),
        Conta("P4", "UC2", "70"),
    });
    // Only UC1 and UC2 are clients this time, and UC1's client has a mixed-case name, which shows
    // in upper case in the movement's complement.
    const std::string empresas = R"([
        {"company_type": 2, "id": 9001, "subsidiary_name": "USINA A"},
        {"company_type": 2, "id": 9002, "subsidiary_name": "USINA B"},
        {"company_type": 1, "id": 501, "subsidiary_name": "Padaria Central", "uc_number": "UC1", "active": true},
        {"company_type": 1, "id": 502, "subsidiary_name": "CLIENTE DOIS", "uc_number": "UC2", "active": true}
    ])";
    test::WriteFile(pasta_.File("dados/companies.json"), empresas);
    // The settled amount is the principal (150), while the received amount carries interest and
    // fine. P1's date stays 30/04 although 23:59:59 at -03:00 is already 01/05 in UTC, so the date
    // is taken in the bill's own offset.
    const auto log = Executa(contas, {});

    // Settled in the run that first stores them, with the platform's figures.
    EXPECT_EQ(Baixas(), (std::vector<std::string>{
                            "P1/153.33/0.33/3/150/S/153.33/0.33/3/150/30/04/2025",
                            "P2/150/0/0/150/S/150/0/0/150/01/05/2025",
                        }));
    // The two payments, a day apart across the month's end, go to financial accounts 20 and 3,
    // each as a credit of the received amount with origin BXR, client 12 and that client's name in
    // the complement.
    EXPECT_EQ(Linhas("SELECT L.IdConta, L.IdOperacao, L.Tipo, L.Valor, L.Origem, L.Data, "
                     "L.IdCliente, L.Complemento FROM TCtaLancamento L ORDER BY L.IdLancamento"),
              (std::vector<std::string>{
                  "20/2/C/153.33/BXR/30/04/2025/12/RECEBIMENTO SOLTRA: 12-PADARIA CENTRAL",
                  "3/2/C/150/BXR/01/05/2025/12/RECEBIMENTO SOLTRA: 12-PADARIA CENTRAL",
              }));
    // One register per settlement, with one form of the received amount.
    EXPECT_EQ(Linhas("SELECT R.TipoRegistro, R.Valido, R.Valor, F.TipoForma, F.TipoValor, "
                     "F.Descricao, F.Valor FROM TRegRegistro R JOIN TRegRegistroForma F ON "
                     "F.Empresa = R.Empresa AND F.IdRegistro = R.IdRegistro ORDER BY R.IdRegistro"),
              (std::vector<std::string>{
                  "3/1/153.33/12/18/Recebimento com Conta Financeira/153.33",
                  "3/1/150/12/18/Recebimento com Conta Financeira/150",
              }));
    // The settled instalments owe nothing and keep the payment date as their last receipt; P3 and
    // P4 stay open with no receipt date.
    EXPECT_EQ(Linhas("SELECT D.Documento, P.ValorPendente, P.UltimoRecebimento FROM TRecParcela "
                     "P JOIN TRecDocumento D ON D.IdDocumento = P.IdDocumento ORDER BY "
                     "D.Documento"),
              (std::vector<std::string>{"P1/0/30/04/2025", "P2/0/01/05/2025", "P3/80/", "P4/70/"}));
    // Every lock taken for the settlements is released.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TGerBloqueio"), std::vector<std::string>{"0"});
    // The steps a settlement logs, in the run that first stores the bills.
    for (const std::string& linha : std::vector<std::string>{
             "[INFO] Iniciando Gravacão da Baixa para conta: P1",
             "[INFO] Criando nova baixa para conta",
             "[INFO] Gravando os dados da baixa...",
             "[INFO] Baixando título (1/1)...",
             "[INFO] Gravando movimentacao financeira...",
             "[INFO] Baixa concluída com sucesso para conta: P1",
             "[INFO] Baixa concluída com sucesso para conta: P2",
             "[INFO] Baixa ignorada (sem dados de liquidação) para conta: P3",
         }) {
        // The message names the missing line.
        EXPECT_TRUE(Tem(log, linha)) << linha;
    }

    // A second run settles nothing again and says nothing of the settled accounts.
    const auto baixas = Baixas();
    // The same data again: the settled bills must not be settled a second time.
    const auto log2 = Executa(contas, {});
    // The settlements as the first run left them.
    EXPECT_EQ(Baixas(), baixas);
    // Still the first run's two movements.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TCtaLancamento"), std::vector<std::string>{"2"});
    // Not one settlement is started for the already settled bills.
    EXPECT_EQ(Quantas(log2, "[INFO] Iniciando Gravacão da Baixa para conta: "), 0);
    // P3 still has no payment date, so it is reported on every run.
    EXPECT_EQ(Quantas(log2, "[INFO] Baixa ignorada (sem dados de liquidação) para conta: P3"), 1);
}

// A bill with Id as the JSON text of its "id" (nullptr: none), paid on 15/04/2025 unless
// Liquidacao is empty.
std::string ContaDeId(const char* id, const std::string& valor, const std::string& liquidacao) {
    // Id is inserted as raw JSON, so a text id is passed with its quotes (for example "\"N1\"")
    // and a number, null or true as written. The payment's date, 15/04/2025, comes before
    // Liquidacao's members, so a "data" member given there replaces it, as V4 does. With an empty
    // Liquidacao the bill has no invoice_status.
    std::string conta = R"({"uc_number": "UC1", "cancelled": -1,
        "invoice_emission_date": "2025-04-10T10:00:00", "invoice_due_date": "2025-04-25T00:00:00",
        "invoice_generation_status": 1, "value": )" +
                        valor;
    // With nullptr the id member is left out, which the platform bill then lacks entirely.
    if (id != nullptr) conta += std::string(R"(, "id": )") + id;
    if (!liquidacao.empty())
        conta +=
            R"(, "invoice_status": 0, "invoice_json_response": {"dadosLiquidacao": {"data": "2025-04-15T10:00:00", )" +
            liquidacao + "}}";
    return conta + "}";
}

// The amounts of a settlement as its row and its settled instalment's row store them.
struct TValoresBaixa {
    // The default "0" lets a case name only the figures that are not zero.
    std::string Baixado;
    std::string Juros = "0";
    std::string Multa = "0";
    std::string Desconto = "0";
    std::string Recebido;
    // The default equality lets ElementsAreArray compare whole expectations.
    bool operator==(const TValoresBaixa&) const = default;
};

// A valid settlement as stored, with the rows it brought along.
struct TBaixaGravada {
    std::string Documento;        // the account's number
    TValoresBaixa Baixa;          // TRecBaixa
    TValoresBaixa Parcela;        // its TRecBaixaParcela
    // The register's value is expected to equal the amount received.
    std::string ValorRegistro;    // TRegRegistro.Valor of its register
    // A count of forms, as text: the number of the register's forms whose value equals the
    // settlement's received amount.
    std::string FormasDoValor;    // forms of that register worth the received amount
    // Also a count as text; exactly one movement is expected.
    std::string Movimentos;       // TCtaLancamento rows of the settlement
    std::string ValorMovimentos;  // their sum
    std::string Pendente;         // what the instalment still owes
    bool operator==(const TBaixaGravada&) const = default;
};

// Found by argument-dependent lookup in this namespace, so googletest prints a failed comparison
// field by field instead of as bytes.
void PrintTo(const TValoresBaixa& v, std::ostream* os) {
    *os << "{Baixado " << v.Baixado << ", Juros " << v.Juros << ", Multa " << v.Multa
        << ", Desconto " << v.Desconto << ", Recebido " << v.Recebido << "}";
}

// Prints the settlement and its instalment's figures with the same layout, through the overload
// above.
void PrintTo(const TBaixaGravada& b, std::ostream* os) {
    *os << "{Documento " << b.Documento << ", Baixa ";
    PrintTo(b.Baixa, os);
    *os << ", Parcela ";
    PrintTo(b.Parcela, os);
    *os << ", ValorRegistro " << b.ValorRegistro << ", FormasDoValor " << b.FormasDoValor
        << ", Movimentos " << b.Movimentos << ", ValorMovimentos " << b.ValorMovimentos
        << ", Pendente " << b.Pendente << "}";
}

// Every valid settlement, in the order of its account's number.
std::vector<TBaixaGravada> BaixasComMovimento() {
    // A tab separates the fields here because an account number may hold a "/", and RowsOf joins
    // with "/" when given no separator. Only valid settlements ('S') are listed, and the inner
    // join with TRegRegistro leaves out any settlement without a register.
    const std::vector<std::string> linhas = test::RowsOf(
        "SELECT D.Documento, B.ValorBaixado, B.Juros, B.Multa, B.Desconto, B.ValorRecebido, "
        "BP.ValorBaixado, BP.Juros, BP.Multa, BP.Desconto, BP.ValorRecebido, R.Valor, "
        "(SELECT COUNT(*) FROM TRegRegistroForma F WHERE F.Empresa = R.Empresa AND F.IdRegistro "
        "= R.IdRegistro AND F.Valor = B.ValorRecebido), (SELECT COUNT(*) FROM TCtaLancamento L "
        "WHERE L.Empresa = B.Empresa AND L.IdRecBaixa = B.IdBaixa), (SELECT SUM(L.Valor) FROM "
        "TCtaLancamento L WHERE L.Empresa = B.Empresa AND L.IdRecBaixa = B.IdBaixa), "
        "P.ValorPendente FROM TRecBaixa B JOIN TRecBaixaParcela BP ON BP.Empresa = B.Empresa AND "
        "BP.IdBaixa = B.IdBaixa JOIN TRecParcela P ON P.Empresa = BP.Empresa AND P.IdParcela = "
        "BP.IdParcela JOIN TRecDocumento D ON D.Empresa = P.Empresa AND D.IdDocumento = "
        "P.IdDocumento JOIN TRegRegistro R ON R.Empresa = B.Empresa AND R.IdRegistro = "
        "B.IdRegistro WHERE B.Valido = 'S' ORDER BY D.Documento",
        "\t");
    std::vector<TBaixaGravada> baixas;
    // Rows are split on the tab back into their sixteen fields.
    for (const std::string& linha : linhas) {
        std::vector<std::string> c;
        std::istringstream campos(linha);
        for (std::string campo; std::getline(campos, campo, '\t');) c.push_back(campo);
        // A row with another field count is reported with its text.
        EXPECT_EQ(c.size(), 16u) << linha;
        // resize pads a short row with empty fields, so the indexing below stays in range after
        // the failure above is reported.
        c.resize(16);
        baixas.push_back({.Documento = c[0],
                          .Baixa = {c[1], c[2], c[3], c[4], c[5]},
                          .Parcela = {c[6], c[7], c[8], c[9], c[10]},
                          .ValorRegistro = c[11],
                          .FormasDoValor = c[12],
                          .Movimentos = c[13],
                          .ValorMovimentos = c[14],
                          .Pendente = c[15]});
    }
    return baixas;
}

// Ids, payment values and a second account numbered like another application's. Each refusal has
// one line and stores nothing, each accepted bill is settled into rows that agree, and two reruns
// add nothing and repeat the same refusals.
TEST_F(ContasReceberTest, RealPlatformDataIsSettledOnceOnItsOwnAccountWithRowsThatAgree) {
    // Another application's account numbered like a bill, settled by nobody.
    {
        // Saved through TContaReceber directly, so this account's origin is REC, not EXT.
        auto outra = std::make_unique<norta::TContaReceber>();
        outra->IdCliente = 1;
        outra->Documento = "X1";
        outra->Complemento = "ORIGINAL";
        outra->Emissao = vnt::EncodeDateTime(2025, 1, 2);
        // One instalment of 100, due 02/02/2025.
        outra->AddParcela(std::make_unique<norta::TParcelaReceber>(vnt::EncodeDateTime(2025, 2, 2),
                                                                   vnt::Currency::FromDouble(100)));
        outra->Valor = vnt::Currency::FromDouble(100);
        outra->Save();
    }
    // The other application's account before the run, to compare at the end.
    const auto outraAntes = Linhas(
        "SELECT D.IdDocumento, D.Origem, D.Complemento, D.Emissao, P.ValorPendente FROM "
        "TRecDocumento D JOIN TRecParcela P ON P.IdDocumento = D.IdDocumento WHERE D.Documento "
        "= 'X1'");
    // The other account is id 1 with origin REC, its complement, emission 02/01/2025 and 100 open.
    ASSERT_EQ(outraAntes, std::vector<std::string>{"1/REC/ORIGINAL/02/01/2025/100"});
    // March 2025 is closed.
    vnt::ExecSQL(
        "INSERT INTO TRegPeriodo (Empresa, IdPeriodo, IdRegistradora, Status, AberturaData, "
        "FechamentoData) VALUES (1, 1, 1, 2, '2025-03-01', '2025-03-31')");

    // A run of thirty letters: with one character more the id is refused, while exactly thirty is
    // stored.
    const std::string trinta(30, 'L');
    // As checked below: N1's negative value is refused. Z1 is worth 0.004, stored as 0 and given
    // no instalment. Missing, null and blank ids are refused with their position. 21-digit ids,
    // too large for a 64-bit integer, are stored digit for digit. "12" is stored but 12.0 and true
    // are refused, and "5 5" is stored while a quote or a trailing space is refused. V1 and V5
    // carry no paid value, V2 to V4 pay nothing positive, S1 underpays, S3 overpays, and S4 pays
    // 1.0049999.
    const std::string contas = Contas({
        ContaDeId("\"N1\"", "-50", R"("valor": 80)"),
        ContaDeId("\"Z1\"", "0.004", R"("valor": 80)"),
        ContaDeId(nullptr, "10", R"("valor": 10)"),
        ContaDeId("null", "10", R"("valor": 10)"),
        ContaDeId("\"\"", "10", R"("valor": 10)"),
        ContaDeId("\"   \"", "10", R"("valor": 10)"),
        ContaDeId(("\"" + trinta + "1\"").c_str(), "10", R"("valor": 10)"),
        ContaDeId(("\"" + trinta + "2\"").c_str(), "10", R"("valor": 10)"),
        ContaDeId(("\"" + trinta + "\"").c_str(), "30", R"("valor": 30)"),
        ContaDeId("123456789012345678901", "11", R"("valor": 11)"),
        ContaDeId("123456789012345678902", "22", R"("valor": 22)"),
        ContaDeId("\"12\"", "12", R"("valor": 12)"),
        ContaDeId("12.0", "13", R"("valor": 13)"),
        ContaDeId("\"5 5\"", "55", R"("valor": 55)"),
        ContaDeId(R"("5\"5")", "56", R"("valor": 56)"),
        ContaDeId("\"7 \"", "7", R"("valor": 7)"),
        ContaDeId("true", "8", R"("valor": 8)"),
        ContaDeId("\"X1\"", "100", R"("valor": 100)"),
        ContaDeId("\"V1\"", "40", R"("juros": 0)"),
        ContaDeId("\"V2\"", "40", R"("valor": 0)"),
        ContaDeId("\"V3\"", "40", R"("valor": -10)"),
        ContaDeId("\"V4\"", "40", R"("valor": 0.004, "data": "2025-03-15T10:00:00")"),
        ContaDeId("\"V5\"", "40", R"("valor": null)"),
        ContaDeId("\"S1\"", "100", R"("valor": 60)"),
        ContaDeId("\"S2\"", "200", R"("valor": 205.50, "juros": 1.5, "multa": 4)"),
        ContaDeId("\"S3\"", "200", R"("valor": 210, "juros": 1.5, "multa": 4)"),
        ContaDeId("\"S4\"", "1.01", R"("valor": 1.0049999)"),
    });
    // The payment date is 15/04/2025 for all but V4, whose March date falls in the closed period;
    // V4 is still refused first for its value.
    const auto log = Executa(contas, {});

    // Refused, each with its line, nothing stored.
    for (const std::string& linha : std::vector<std::string>{
             "[ERROR] Conta recusada: id \"N1\" - Campo \"value\": -50 é negativo",
             "[ERROR] Conta recusada: sem id (página 0, posição 2) - Campo \"id\": ausente",
             "[ERROR] Conta recusada: id null (página 0, posição 3) - Campo \"id\": ausente",
             "[ERROR] Conta recusada: id \"\" (página 0, posição 4) - Campo \"id\": em branco",
             "[ERROR] Conta recusada: id \"   \" (página 0, posição 5) - Campo \"id\": em branco",
             "[ERROR] Conta recusada: id \"" + trinta +
                 "1\" - Campo \"id\": não pode ser gravado exatamente como enviado",
             "[ERROR] Conta recusada: id \"" + trinta +
                 "2\" - Campo \"id\": não pode ser gravado exatamente como enviado",
             "[ERROR] Conta recusada: id 12.0 (página 0, posição 12) - Campo \"id\": não é um "
             "número inteiro nem um texto",
             "[ERROR] Conta recusada: id \"5\\\"5\" - Campo \"id\": não pode ser gravado "
             "exatamente como enviado",
             "[ERROR] Conta recusada: id \"7 \" - Campo \"id\": não pode ser gravado exatamente "
             "como enviado",
             "[ERROR] Conta recusada: id true (página 0, posição 16) - Campo \"id\": não é um "
             "número inteiro nem um texto",
             "[ERROR] Baixa recusada para conta: V2 - valor pago não positivo (valor 0)",
             "[ERROR] Baixa recusada para conta: V3 - valor pago não positivo (valor -10)",
             "[ERROR] Baixa recusada para conta: V4 - valor pago não positivo (valor 0.004)",
             "[INFO] Conta sem parcelas, baixa ignorada: Z1",
             "[INFO] Baixa ignorada (sem dados de liquidação) para conta: V1",
             "[INFO] Baixa ignorada (sem dados de liquidação) para conta: V5",
             "[WARN] Valor pago acima do devido para conta: S3 (pago 210.0000, devido 205.5000); a "
             "diferença fica no valor recebido",
         }) {
        // Each line appears exactly once: a refusal is not repeated for the same bill within a
        // run. A position is shown only for ids that cannot name the bill: missing, null, blank or
        // neither an integer nor a text. V4's 0.004 is not positive, because it rounds to 0 just
        // as Z1's value does.
        EXPECT_EQ(std::count(log.begin(), log.end(), linha), 1) << linha;
    }
    // Fourteen errors: eleven account refusals and the settlement refusals of V2, V3 and V4.
    EXPECT_EQ(Quantas(log, "[ERROR] "), 14);
    // The only warning is S3's overpayment.
    EXPECT_EQ(Quantas(log, "[WARN] "), 1);
    // Every accepted bill, ordered by number as text, including the EXT account X1 beside the
    // other application's.
    EXPECT_EQ(Linhas("SELECT Documento, Valor, QtdeParcela, Origem FROM TRecDocumento WHERE "
                     "Origem = 'EXT' ORDER BY Documento"),
              (std::vector<std::string>{
                  "12/12/1/EXT",
                  "123456789012345678901/11/1/EXT",
                  "123456789012345678902/22/1/EXT",
                  "5 5/55/1/EXT",
                  trinta + "/30/1/EXT",
                  "S1/100/1/EXT",
                  "S2/200/1/EXT",
                  "S3/200/1/EXT",
                  "S4/1.01/1/EXT",
                  "V1/40/1/EXT",
                  "V2/40/1/EXT",
                  "V3/40/1/EXT",
                  "V4/40/1/EXT",
                  "V5/40/1/EXT",
                  "X1/100/1/EXT",
                  "Z1/0/1/EXT",
              }));
    // Z1, stored with value 0, has no instalment, which is why its settlement is skipped.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRecParcela P JOIN TRecDocumento D ON D.IdDocumento = "
                     "P.IdDocumento WHERE D.Documento = 'Z1'"),
              std::vector<std::string>{"0"});

    // Every settlement: closed for its principal, received = principal + interest + fine -
    // discount (S3 keeps its excess), the register and its form of the received amount, one
    // movement of that amount; the instalment left with nothing open.
    const auto quitada = [](const std::string& documento, const TValoresBaixa& valores) {
        // A settlement that closes its instalment: the same figures on the settlement and the
        // instalment settlement, one form and one movement of the amount received, and nothing
        // pending.
        return TBaixaGravada{.Documento = documento,
                             .Baixa = valores,
                             .Parcela = valores,
                             .ValorRegistro = valores.Recebido,
                             .FormasDoValor = "1",
                             .Movimentos = "1",
                             .ValorMovimentos = valores.Recebido,
                             .Pendente = "0"};
    };
    // S1's 60 on 100 leaves a discount of 40. S2's 205.50 is exactly 200 + 1.5 + 4. S3 keeps 210
    // received, 4.50 above that sum. S4's 1.0049999 on 1.01 is recorded as 1.01 received with no
    // discount.
    const std::vector<TBaixaGravada> baixas = {
        quitada("12", {.Baixado = "12", .Recebido = "12"}),
        quitada("123456789012345678901", {.Baixado = "11", .Recebido = "11"}),
        quitada("123456789012345678902", {.Baixado = "22", .Recebido = "22"}),
        quitada("5 5", {.Baixado = "55", .Recebido = "55"}),
        quitada(trinta, {.Baixado = "30", .Recebido = "30"}),
        quitada("S1", {.Baixado = "100", .Desconto = "40", .Recebido = "60"}),
        quitada("S2", {.Baixado = "200", .Juros = "1.5", .Multa = "4", .Recebido = "205.5"}),
        quitada("S3", {.Baixado = "200", .Juros = "1.5", .Multa = "4", .Recebido = "210"}),
        quitada("S4", {.Baixado = "1.01", .Recebido = "1.01"}),
        quitada("X1", {.Baixado = "100", .Recebido = "100"}),
    };
    // In the order of the account numbers, as BaixasComMovimento sorts them.
    EXPECT_THAT(BaixasComMovimento(), ::testing::ElementsAreArray(baixas));
    // The other application's account as it was.
    EXPECT_EQ(Linhas("SELECT D.IdDocumento, D.Origem, D.Complemento, D.Emissao, P.ValorPendente "
                     "FROM TRecDocumento D JOIN TRecParcela P ON P.IdDocumento = D.IdDocumento "
                     "WHERE D.Documento = 'X1' AND D.Origem <> 'EXT'"),
              outraAntes);

    // Again, twice: nothing new anywhere.
    const auto contagem = [] {
        // One "table count" text per table, comparable as a whole between runs.
        std::vector<std::string> n;
        for (const char* tabela : {"TRecDocumento", "TRecParcela", "TRecBaixa", "TRecBaixaParcela",
                                   "TRegRegistro", "TRegRegistroForma", "TCtaLancamento"})
            n.push_back(tabela + std::string(" ") +
                        test::RowsOf(std::string("SELECT COUNT(*) FROM ") + tabela).front());
        return n;
    };
    // The counts after the first run, which the reruns must keep.
    const auto antes = contagem();
    // Two more runs over the same bills.
    for (int execucao = 2; execucao <= 3; ++execucao) {
        SCOPED_TRACE(execucao);
        // Same bills as the first run.
        const auto logN = Executa(contas, {});
        // Not one row is added to any of the seven tables.
        EXPECT_EQ(contagem(), antes);
        EXPECT_THAT(BaixasComMovimento(), ::testing::ElementsAreArray(baixas));
        // No settlement is started for the accounts already settled.
        EXPECT_EQ(Quantas(logN, "[INFO] Iniciando Gravacão da Baixa para conta: "), 0);
        // Every refusal is repeated on each run, with the same count.
        EXPECT_EQ(Quantas(logN, "[ERROR] "), 14);
    }
    // No instalment carries more than one valid settlement.
    EXPECT_EQ(Linhas("SELECT BP.IdParcela FROM TRecBaixaParcela BP JOIN TRecBaixa B ON B.Empresa "
                     "= BP.Empresa AND B.IdBaixa = BP.IdBaixa WHERE B.Valido = 'S' GROUP BY "
                     "BP.IdParcela HAVING COUNT(*) > 1"),
              std::vector<std::string>{});
}

// Two ways an instalment can stand in the books that block a settlement: stored with value 0, or
// already partly settled by another program. Each is refused, with its reason, on three
// consecutive runs, with no settlement or movement written.
TEST_F(ContasReceberTest, AnInstalmentStoredWithoutValueOrSettledInPartIsRefusedOnEveryRun) {
    // One case per way the stored instalment can be left.
    struct Caso {
        const char* nome;
        // Run after the account is stored unpaid: what another program or an earlier version
        // left.
        const char* antes;
        // Each refusal line is matched by its beginning and its end only.
        const char* motivo;  // of the refusal line: its beginning
        const char* fim;     // and its end
    };
    // The reasons quote four-decimal figures: 30 settled of 80 leaves 50 open.
    const std::vector<Caso> casos = {
        // An earlier version stored a value the money column holds as 0.00: a settlement would
        // be cash that no instalment shows.
        {"stored as zero", "UPDATE TRecParcela SET Valor = 0",
         "parcela sem valor no Norta e a fatura vale 80.0000", ""},
        // Another program settled 30 of it: settling the bill's 80 would settle it twice; the
        // accountant books the difference.
        {"settled in part elsewhere", nullptr,
         "parcela baixada em parte no Norta (baixado 30.0000 de 80.0000, em aberto 50.0000)",
         "; a plataforma informa a fatura paga (pago 80.0000): lance a diferença no Norta"},
    };
    // Each case on a database of its own.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TearDown();
        SetUp();
        // Q1 stored unpaid, worth 80, with its one instalment.
        Executa(Contas({Conta("Q1", "UC1", "80")}), {});
        // Either a statement alters the stored rows, or the cashier settles part of the
        // instalment.
        if (c.antes != nullptr) {
            // Zeroes every instalment, of which Q1's is the only one.
            vnt::ExecSQL(c.antes);
        } else {
            RecebidoNoCaixa("Q1", 30);
        }
        // Counts taken after the cashier's movement, so that settlement belongs to the baseline.
        const auto movimentos = Linhas("SELECT COUNT(*) FROM TCtaLancamento").front();
        const auto baixas = Linhas("SELECT COUNT(*) FROM TRecBaixa");
        // The platform now says Q1 is fully paid, with 80.
        const std::string paga =
            Contas({Paga("Q1", "UC1", "80", R"("data": "2025-04-15T10:00:00", "valor": 80)")});
        // The refusal is not remembered between runs: each run refuses again.
        for (int execucao = 1; execucao <= 3; ++execucao) {
            SCOPED_TRACE(execucao);
            const auto log = Executa(paga, {});
            const std::string inicio = std::string("[ERROR] Baixa recusada para conta: Q1 - ") +
                                       c.motivo;
            // Exactly one refusal line per run, starting with the reason and ending as the case
            // says.
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [&](const std::string& l) {
                                        // ends_with of an empty text is true, so the zero case
                                        // checks only the beginning.
                                        return l.rfind(inicio, 0) == 0 && l.ends_with(c.fim);
                                    }),
                      1);
            // Refused before any settlement is started.
            EXPECT_EQ(Quantas(log, "[INFO] Iniciando Gravacão da Baixa para conta: "), 0);
        }
        // No settlement row is added by the three runs.
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRecBaixa"), baixas);
        // Nor a movement.
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TCtaLancamento").front(), movimentos);
    }
}

// A bill's id is the platform's text: a "%" or a ":" in it is no directive or parameter of the
// statements that look it up, in the bill's own path or in the page's read.
TEST_F(ContasReceberTest, IdsWithFormatOrParameterSignsAreLookedUpAsText) {
    // A paid id with "%d", one with ":", and one with "%s", the signs a format string or a named
    // parameter would take.
    const std::string contas = Contas({
        Paga("A%dB", "UC1", "10", R"("data": "2025-05-02T10:00:00", "valor": 10)"),
        Conta("C:D", "UC1", "20"),
        Conta("E%sF", "UC1", "30"),
    });
    // The first run stores, the second must find each account by its exact id.
    for (int execucao = 1; execucao <= 2; ++execucao) {
        SCOPED_TRACE(execucao);
        // The same three bills on both runs.
        const auto log = Executa(contas, {});
        // No id is misread into an error.
        EXPECT_EQ(Quantas(log, "[ERROR]"), 0);
        // Found on the second run, so the lookups match the ids as text.
        EXPECT_EQ(Quantas(log, "[INFO] Conta existente encontrada: "), execucao == 1 ? 0 : 3);
    }
    // The ids are stored exactly as sent.
    EXPECT_EQ(Linhas("SELECT Documento FROM TRecDocumento WHERE Origem = 'EXT' ORDER BY 1"),
              (std::vector<std::string>{"A%dB", "C:D", "E%sF"}));
    // A%dB is settled once over two runs.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRecBaixa WHERE Valido = 'S'"),
              std::vector<std::string>{"1"});
}

// Only the case where the platform does not answer for the rules postpones the unit's bills. Rules
// that are answered but cannot be used are logged as an error and the bill goes to the default
// cost centre.
TEST_F(ContasReceberTest, OnlyAPlatformFailureHoldsBackTheBillsOfAUnit) {
    struct Caso {
        const char* nome;
        // Each replaces UC4's list in the rules file.
        const char* regras;                // the rules of UC4 (company 504)
        std::vector<std::string> simArgs;  // faults of the platform
        // Whether the bill must be postponed rather than stored.
        bool adiada;
    };
    // A vigency_to holding a date without time, and a rule that is a number, are both answered yet
    // unusable.
    const std::vector<Caso> casos = {
        {"rules not answered",
         R"([{"vigency_to": "", "company_id_supplier": 9002}])",
         {"--status", "/invoice_share_rule?company_id=504=500"},
         true},
        {"a rule that ends on a date without time",
         R"([{"vigency_to": "2099-12-31", "company_id_supplier": 9002}])",
         {},
         false},
        {"a rule that is not an object", R"([7])", {}, false},
    };
    // Each case on a fresh database with its own rules file.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TearDown();
        SetUp();
        // Copied so the constant stays as the other tests need it.
        std::string regras = kRegras;
        // The search text ends with a comma, which only 504's list has (505's list is the last
        // member), and the length replaced leaves that comma in place.
        regras.replace(regras.find(R"([{"vigency_to": "", "company_id_supplier": 9002}],)"),
                       std::string(R"([{"vigency_to": "", "company_id_supplier": 9002}])").size(),
                       c.regras);
        test::WriteFile(pasta_.File("dados/share_rules.json"), regras);
        // One bill of UC4, worth 40.
        const auto log = Executa(Contas({Conta("A4", "UC4", "40")}), c.simArgs);
        // Every case logs one error for UC4's apportionment.
        EXPECT_EQ(Quantas(log, "[ERROR] Erro ao processar rateio do cliente uc_number=UC4"), 1);
        // Postponed only when the rules were not answered.
        EXPECT_EQ(Quantas(log, "[INFO] Conta adiada, rateio indisponível: A4 uc_number=UC4"),
                  c.adiada ? 1 : 0);
        // Answered but unusable: as a unit without a single plant, on the default cost centre.
        EXPECT_EQ(Rateios(), c.adiada ? std::vector<std::string>{}
                                      : std::vector<std::string>{"A4/FATURAMENTO GERAL/40/40"});
    }
}

// A known account is settled even when the platform now sends its unit's number with a character
// the column cannot hold. A new bill with that number is still refused.
TEST_F(ContasReceberTest, AKnownAccountIsSettledEvenWhenItsUnitNumberIsNowRefused) {
    // K1 is stored under UC1 while the unit number is still right.
    Executa(Contas({Conta("K1", "UC1", "80")}), {});
    // The platform now sends the unit's number with a character the column cannot hold.
    const auto log = Executa(
        Contas({Paga("K1", "UC\u2603", "80", R"("data": "2025-04-15T10:00:00", "valor": 80)")}),
        {});
    // Found by its id despite the new unit number.
    EXPECT_EQ(Quantas(log, "[INFO] Conta existente encontrada: K1"), 1);
    // The account is settled, without the number being written.
    EXPECT_EQ(Quantas(log, "[INFO] Baixa concluída com sucesso para conta: K1"), 1);
    // K1's single instalment is fully settled.
    EXPECT_EQ(Linhas("SELECT ValorPendente FROM TRecParcela"), std::vector<std::string>{"0"});
    // A new bill of that number is still refused.
    const auto log2 = Executa(Contas({Conta("K2", "UC\u2603", "80")}), {});
    // The log shows the character as "?", and K2 is refused.
    EXPECT_EQ(Quantas(log2,
                      "[ERROR] Conta ignorada, uc_number não pode ser gravado exatamente "
                      "como enviado: \"UC?\" (conta K2)"),
              1);
    // Only K1's account exists.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRecDocumento"), std::vector<std::string>{"1"});
}

// A settlement refused because its movement falls in a closed month is skipped alone, and the rest
// of the run goes on. Any other refusal of the movement stops the run. Reopening lets the next run
// settle what was left.
TEST_F(ContasReceberTest, ASettlementRefusedForAClosedPeriodIsSkippedAndSettledOnceReopened) {
    struct Caso {
        const char* nome;
        // The refusal the database raises for a movement of March 2025.
        const char* excecao;
        // Whether the refusal is tolerated as a closed period or ends the run.
        bool tolerada;
    };
    // An empty exception text selects a real closed March period in TRegPeriodo; the others raise
    // their text from a trigger. The mixed-case text is tolerated, so the closed-period name is
    // matched inside the message regardless of case.
    const std::vector<Caso> casos = {
        {"the closed-period exception", "", true},
        {"the name in mixed case", "erro movimentoFechado no caixa", true},
        {"another refusal", "erro sem relacao", false},
    };
    // Each case on a fresh database.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case on a database of its own.
        TearDown();
        SetUp();
        // Non-empty text: the trigger refuses any movement dated before April with that message.
        if (*c.excecao) {
            vnt::ExecSQL(std::string("CREATE EXCEPTION E_TESTE '") + c.excecao + "'");
            vnt::ExecSQL(
                "CREATE TRIGGER TCtaLancamento_TESTE FOR TCtaLancamento BEFORE INSERT AS BEGIN "
                "IF (NEW.Data < '2025-04-01') THEN EXCEPTION E_TESTE; END");
        } else {
            // Status 2 over March marks the period closed, as the other closed-period tests write
            // it.
            vnt::ExecSQL(
                "INSERT INTO TRegPeriodo (Empresa, IdPeriodo, IdRegistradora, Status, "
                "AberturaData, FechamentoData) VALUES (1, 1, 1, 2, '2025-03-01', '2025-03-31')");
        }
        // M1 is paid in March and M2 in April, in that order, so a refusal of M1 comes before M2.
        const std::string contas = Contas({
            Paga("M1", "UC1", "40", R"("data": "2025-03-15T10:00:00", "valor": 40)"),
            Paga("M2", "UC1", "50", R"("data": "2025-04-15T10:00:00", "valor": 50)"),
        });
        std::string erro;
        // The error is collected only where the run is expected to end; a tolerated case fails the
        // test if the run throws.
        const auto log = Executa(contas, {}, c.tolerada ? nullptr : &erro);

        // Nothing of M1's settlement anywhere; its account stays open.
        EXPECT_EQ(Linhas("SELECT D.Documento, P.ValorPendente FROM TRecParcela P JOIN "
                         "TRecDocumento D ON D.IdDocumento = P.IdDocumento ORDER BY D.Documento")
                      .front(),
                  "M1/40");
        // No settlement of any kind reaches M1's instalment.
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRecBaixa B JOIN TRecBaixaParcela BP ON "
                         "BP.IdBaixa = B.IdBaixa JOIN TRecParcela P ON P.IdParcela = "
                         "BP.IdParcela JOIN TRecDocumento D ON D.IdDocumento = P.IdDocumento "
                         "WHERE D.Documento = 'M1'"),
                  std::vector<std::string>{"0"});
        // No lock is left, whether the settlement was skipped or the run ended.
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TGerBloqueio"), std::vector<std::string>{"0"});
        // Tolerated: one info line naming M1 and the database's message.
        if (c.tolerada) {
            ASSERT_EQ(Quantas(log,
                              "[INFO] Baixa ignorada (movimento fechado) para conta: M1 - "
                              "Msg: "),
                      1);
            // The skipped settlement is not an error.
            EXPECT_EQ(Quantas(log, "[ERROR] "), 0);
            // The run went on: M2 is settled; each table holds its one settlement only.
            EXPECT_EQ(Baixas().size(), 1u);
            // Each settlement table holds exactly M2's row.
            for (const char* tabela : {"TRecBaixa", "TRecBaixaParcela", "TRegRegistro",
                                       "TRegRegistroForma", "TCtaLancamento"}) {
                EXPECT_EQ(Linhas(std::string("SELECT COUNT(*) FROM ") + tabela),
                          std::vector<std::string>{"1"})
                    << tabela;
            }
        } else {
            // The untolerated message reaches the run's error.
            EXPECT_NE(erro.find("erro sem relacao"), std::string::npos) << erro;
            // Logged once by the settlement and once by the receivable phase that it ends.
            EXPECT_EQ(Quantas(log, "[ERROR] Erro em GravaBaixa: "), 1);
            EXPECT_EQ(Quantas(log, "[ERROR] Erro em GravaContasReceber: "), 1);
            // M2, after M1 in the page, was never settled.
            EXPECT_TRUE(Baixas().empty());
            // No movement, not even M1's, which the database refused.
            EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TCtaLancamento"), std::vector<std::string>{"0"});
        }

        // Reopened: the next run settles what is left.
        if (*c.excecao)
            vnt::ExecSQL("DROP TRIGGER TCtaLancamento_TESTE");
        else
            vnt::ExecSQL("UPDATE TRegPeriodo SET Status = 1");
        // Both M1 and M2 are settled after reopening.
        const auto log2 = Executa(contas, {});
        EXPECT_EQ(Baixas().size(), 2u);
        // Only M1 is left when M2 was settled before; both remain after the run that stopped.
        EXPECT_EQ(Quantas(log2, "[INFO] Baixa concluída com sucesso para conta: "),
                  c.tolerada ? 1 : 2);
    }
}

// A lock row held by another station and process stops the run with the locker's message and
// leaves the row alone. The same row left by this program on this station, under a process that no
// longer exists, is taken over, logged, used and released.
TEST_F(ContasReceberTest, ALockOfAnotherApplicationEndsTheRunAndOneOfADeadRunIsTakenOver) {
    // Stored unpaid first, so the instalment exists to be locked.
    const std::string contas = Contas({Conta("L1", "UC1", "40")});
    Executa(contas, {});
    // The one instalment's id, part of the lock key.
    const std::string idParcela = Linhas("SELECT IdParcela FROM TRecParcela").front();
    // The key is "01" followed by the instalment id, the form in which the lock rows and the
    // message below name the instalment.
    vnt::ExecSQL(
        "INSERT INTO TGerBloqueio (Tabela, Chave, IdUsuario, Estacao, IdProcesso) VALUES "
        "('TRECPARCELA', '01" +
        idParcela + "', 1, 'CAIXA02', 'PDV')");
    // The run is expected to end with the lock's message.
    std::string erro;
    const auto log =
        Executa(Contas({Paga("L1", "UC1", "40", R"("data": "2025-04-15T10:00:00", "valor": 40)")}),
                {}, &erro);
    // The whole message, naming user 1's stored name, the other terminal, the table and the key.
    EXPECT_EQ(erro,
              "Registro em uso em outro terminal !!!\r\n\r\nUsuário: SUPERVISOR DO "
              "SISTEMA\r\nTerminal: CAIXA02\r\nTabela: TRECPARCELA\r\nChave: 01" +
                  idParcela);
    // Logged by the settlement that met the lock.
    EXPECT_EQ(Quantas(log, "[ERROR] Erro em GravaBaixa: Registro em uso em outro terminal !!!"), 1);
    // And by the receivable phase that the lock ended.
    EXPECT_EQ(Quantas(log,
                      "[ERROR] Erro em GravaContasReceber: Registro em uso em outro "
                      "terminal !!!"),
              1);
    // The bill is named at the end of the error lines.
    for (const auto& l : log)
        if (l.rfind("[ERROR] Erro em Grava", 0) == 0)
            EXPECT_EQ(l.substr(l.size() - 11), " (conta L1)") << l;
    // Nothing of the settlement was written.
    EXPECT_TRUE(Baixas().empty());
    // Not even its register.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRegRegistro"), std::vector<std::string>{"0"});
    // The other application's row is still there.
    EXPECT_EQ(Linhas("SELECT Estacao FROM TGerBloqueio"), std::vector<std::string>{"CAIXA02"});

    // The same row left by a run of this program on this station that was killed: taken over.
    const std::string morto = "SincronizadorSoltra:" + std::to_string(test::ImpossibleProcessId());
    // Both the station and the process now match this program, with a process id that cannot be
    // running.
    vnt::ExecSQL("UPDATE TGerBloqueio SET Estacao = '" + norta::TParametros::NomeEstacao() +
                 "', IdProcesso = '" + morto + "'");
    // The same paid bill again.
    const auto log2 = Executa(
        Contas({Paga("L1", "UC1", "40", R"("data": "2025-04-15T10:00:00", "valor": 40)")}), {});
    // The takeover names the table, the key and the dead process.
    EXPECT_EQ(Quantas(log2, "[INFO] Bloqueio abandonado assumido: tabela TRECPARCELA, chave 01" +
                                idParcela + ", deixado por " + morto),
              1);
    // Settled on the taken-over row.
    EXPECT_EQ(Baixas().size(), 1u);
    // Released afterwards, so no lock row remains.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TGerBloqueio"), std::vector<std::string>{"0"});
}

// Another connection holds T2's instalment row in an open transaction for the whole run. After a 2
// s wait, only T2's settlement is refused; T1 and T3 are settled, and the page commits with its
// summary after the last record's line.
TEST_F(ContasReceberTest, ARowAnotherProgramHoldsPastTheWaitRefusesOnlyItsSettlement) {
    // Every bill pays its whole 40 on 15/04/2025.
    const std::string liquidacao = R"("data": "2025-04-15T10:00:00", "valor": 40)";
    // Stored unpaid first, so the second run settles existing instalments.
    Executa(Contas({Conta("T1", "UC1", "40"), Conta("T2", "UC1", "40"), Conta("T3", "UC1", "40")}),
            {});
    const std::string pagas =
        Contas({Paga("T1", "UC1", "40", liquidacao), Paga("T2", "UC1", "40", liquidacao),
                Paga("T3", "UC1", "40", liquidacao)});
    // The run waits 2 s for a row, on a connection of its own.
    vnt::TConnectionParams params = Db().Params();
    // Two seconds of waiting for a locked row, instead of the test database's own setting.
    params.LockTimeout = 2;
    // Opened before the pool is swapped in, so every statement of the run uses it.
    vnt::TVntConnection curta(params);
    curta.Open();
    // exchange keeps the previous pool to put back once the run is over.
    auto pool = std::exchange(vnt::ConnectionPool,
                              std::make_unique<vnt::TThreadConnectionPool>(curta));
    std::vector<std::string> log;
    {
        // Another program keeps T2's instalment in an edit for the whole run.
        auto outra = Db().Connect();
        // The update touches T2's instalment without changing it, holding its row for as long as
        // the transaction stays open.
        try {
            vnt::TTransactionScope edicao(*outra);
            outra->Run("UPDATE TRecParcela P SET P.Valor = P.Valor WHERE EXISTS (SELECT 1 FROM "
                       "TRecDocumento D WHERE D.Empresa = P.Empresa AND D.IdDocumento = "
                       "P.IdDocumento AND D.Documento = 'T2')",
                       {}, false);
            // Runs while the other transaction still holds the row.
            log = Executa(pagas, {});
            // Leaving through the exception takes the transaction scope out by its error path, and
            // the throw is caught right away.
            throw std::runtime_error("a edição é abandonada");
        } catch (const std::runtime_error&) {
        }
    }
    // The test's own pool is back for the checks and the next run.
    vnt::ConnectionPool = std::move(pool);
    // The ERROR lines of the run with the held row.
    const auto recusas = [&] {
        std::vector<std::string> r;
        for (const auto& l : log)
            if (l.rfind("[ERROR]", 0) == 0) r.push_back(l);
        return r;
    }();
    // The wait ends in one refusal, for T2, and ends nothing else.
    ASSERT_EQ(recusas.size(), 1u) << "only the held settlement is refused";
    // The refusal names the 2 s wait and the table of the held row.
    EXPECT_EQ(recusas[0].rfind("[ERROR] Baixa recusada para conta: T2 - Tempo de espera por "
                               "bloqueio esgotado (2 s): registro da tabela TRECPARCELA",
                               0),
              0u)
        << recusas[0];
    // T1 and T3 were settled.
    EXPECT_EQ(Quantas(log, "[INFO] Baixa concluída com sucesso para conta: "), 2);
    // The rest of the page is committed, with its line after the records' lines.
    ASSERT_FALSE(log.empty());
    // The page's summary line.
    const auto pagina = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("[INFO] Página 0 de contas a receber gravada: ", 0) == 0;
    });
    ASSERT_NE(pagina, log.end());
    // A refused settlement does not make its record a refused one: 3 processed, 0 refused.
    EXPECT_EQ(*pagina, "[INFO] Página 0 de contas a receber gravada: 3 registros processados, 0 "
                       "recusados");
    // The summary comes after T3's line; if T3's line were missing, find would return the end and
    // the check would fail.
    EXPECT_GT(pagina - log.begin(),
              std::find(log.begin(), log.end(),
                        "[INFO] Baixa concluída com sucesso para conta: T3") -
                  log.begin());
    std::vector<std::string> documentos;
    // The account number is the first field of each settlement row.
    for (const auto& b : Baixas()) documentos.push_back(b.substr(0, b.find('/')));
    EXPECT_EQ(documentos, (std::vector<std::string>{"T1", "T3"}));
    // The run released its locks despite the refusal.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TGerBloqueio"), std::vector<std::string>{"0"});

    // The edit is over: the next run settles T2.
    Executa(pagas, {});
    // Once the row is free, T2 is settled and nothing is settled twice.
    EXPECT_EQ(Baixas().size(), 3u);
}

// A full job run that fails in the receivables still logs the four summaries, between the phase's
// error and the process's, with the counts of what was reached. The stored rows and the job's
// counters agree with those counts.
TEST_F(ContasReceberTest, ARunThatFailsInTheReceivablesWritesWhatItReachedBeforeTheError) {
    // Besides the five units: one whose number cannot be stored, one new and inactive.
    std::string empresas = kEmpresas;
    // Removes the closing bracket so two units can be appended.
    empresas.erase(empresas.rfind(']'));
    // A unit number holding a quote is refused, and an inactive unit is ignored.
    empresas += R"(,
    {"company_type": 1, "id": 506, "subsidiary_name": "CLIENTE ASPAS", "uc_number": "UC\"6", "active": true},
    {"company_type": 1, "id": 507, "subsidiary_name": "CLIENTE INATIVO", "uc_number": "UC7", "active": false}
])";
    // Overwrites the file SetUp wrote.
    test::WriteFile(pasta_.File("dados/companies.json"), empresas);
    // R1 is cancelled, R2 is postponed, R3 is paid with value 0, R4 is paid without a date, R5 is
    // settled, R6's apportionment is refused, and R7 is never reached.
    test::WriteFile(pasta_.File("dados/invoice_bills.json"),
                    Contas({
                        Conta("R1", "UC1", "5", R"(, "cancelled": 0)"),
                        Conta("R2", "UC4", "40"),
                        Paga("R3", "UC3", "0", R"("data": "2025-04-15T10:00:00", "valor": 0)"),
                        Paga("R4", "UC1", "20", R"("valor": 20)"),
                        Paga("R5", "UC1", "30", R"("data": "2025-04-15T10:00:00", "valor": 30)"),
                        Conta("R6", "UC1", "22.22"),
                        Conta("R7", "UC1", "70"),
                    }));
    // The apportionment row of R6 is refused.
    vnt::ExecSQL("CREATE EXCEPTION FALHA_TESTE 'falha provocada'");
    // Refuses the apportionment row of 22.22, R6's, after the earlier bills were saved.
    vnt::ExecSQL(
        "CREATE TRIGGER TCCUMOVIMENTO_FALHA FOR TCCUMOVIMENTO BEFORE INSERT AS BEGIN "
        "IF (NEW.VALOR = 22.22) THEN EXCEPTION FALHA_TESTE; END");

    // The full job, with UC4's rules answered with status 500.
    test::TempDir logs;
    test::SimProcess sim(
        {"--data", pasta_.File("dados"), "--status", "/invoice_share_rule?company_id=504=500"});
    test::JobLogCapture captura(logs.Path());
    TConfiguracaoPlataforma config;
    config.ApiBase = sim.ApiBase();
    TProcessamento job(config);
    // Executa runs every phase itself and rethrows R6's failure.
    EXPECT_THROW(job.Executa(), std::exception);
    captura.Close();
    // The whole run's lines without time stamps.
    const auto log = test::WithoutTimestamps(test::ReadLogLines(logs.Path()));

    // Rules read 4 counts the rules: 1 for 501, 2 for 502 and 1 for 505; 503 has none and 504
    // failed. Accounts read 6 stops at R6, since R7 is never reached. The five units of the base
    // data are created, 506 refused and 507 ignored.
    const std::vector<std::string> resumo = {
        "[INFO] Resumo cadastros: unidades lidas 7, clientes criados 5, atualizados 0, sem "
        "alteração 0, recusados 1, ignorados 1; geradoras lidas 2, centros de custo criados 2, "
        "vinculados 0, atualizados 0, sem alteração 0, recusadas 0",
        "[INFO] Resumo rateio: regras lidas 4, unidades mapeadas 2, no centro padrão 1, sem "
        "regras 1, com falha 1",
        "[INFO] Resumo contas a receber: contas lidas 6, ignoradas 1, criadas 3, atualizadas 0, "
        "sem alteração 0, adiadas 1, recusadas 0",
        "[INFO] Resumo baixas: gravadas 1, ignoradas por movimento fechado 0, sem dados de "
        "liquidação 1, conta sem parcelas 1, recusadas 0",
    };
    // The phase's error line, which the summaries follow.
    const auto erro = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("[ERROR] Erro em GravaContasReceber: ", 0) == 0;
    });
    // The error, four summaries and the process error.
    ASSERT_GE(log.end() - erro, 6);
    // The four summaries right after the error, in that order.
    EXPECT_EQ(std::vector<std::string>(erro + 1, erro + 5), resumo);
    // The process's own error follows the summaries.
    EXPECT_EQ((erro + 5)->rfind("[ERROR] Erro durante a execução do processo: ", 0), 0u)
        << *(erro + 5);
    // R6's save was undone; R3, R4 and R5 stay.
    EXPECT_EQ(Linhas("SELECT Documento FROM TRecDocumento ORDER BY IdDocumento"),
              (std::vector<std::string>{"R3", "R4", "R5"}));
    // The counters match the rows: three created.
    EXPECT_EQ(job.Resumo().ContasCriadas, 3);
    // The settlements the counter claims are the ones stored, R5's only.
    EXPECT_EQ(job.Resumo().BaixasGravadas, static_cast<int>(Baixas().size()));
}

// A page whose commit fails leaves no row, no success line and no count. The page before it is
// committed and reported.
TEST_F(ContasReceberTest, APageWhoseCommitFailsLeavesNothingAndNoLineClaimsIt) {
    // F3 is stored by an earlier run, unpaid then: the refused page settles it.
    Executa(Contas({Conta("F3", "UC1", "30")}), {});
    // Pages of two bills; the commit of the page that holds F4 is refused by the database.
    test::WriteFile(pasta_.File("dados/invoice_bills.json"),
                    Contas({Conta("F1", "UC1", "10"), Conta("F2", "UC1", "20"),
                            Paga("F3", "UC1", "30", R"("data": "2025-04-15T10:00:00", "valor": 30)"),
                            Conta("F4", "UC1", "40")}));
    // The commit trigger refuses any commit while an account numbered F4 exists.
    vnt::ExecSQL("CREATE EXCEPTION FALHA_TESTE 'falha provocada'");
    // Page 1 holds F3's settlement and F4's account, so its commit is refused and both are undone.
    vnt::ExecSQL(
        "CREATE TRIGGER FALHA_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN IF (EXISTS (SELECT 1 "
        "FROM TRecDocumento WHERE Documento = 'F4')) THEN EXCEPTION FALHA_TESTE; END");

    test::TempDir logs;
    // Two bills per page: F1 and F2 on page 0, F3 and F4 on page 1.
    test::SimProcess sim({"--data", pasta_.File("dados"), "--page-size", "2"});
    test::JobLogCapture captura(logs.Path());
    TConfiguracaoPlataforma config;
    config.ApiBase = sim.ApiBase();
    TProcessamento job(config);
    // The refused commit ends the run.
    EXPECT_THROW(job.Executa(), std::exception);
    captura.Close();
    const auto log = test::WithoutTimestamps(test::ReadLogLines(logs.Path()));

    // Page 0 committed both its bills.
    EXPECT_EQ(Quantas(log, "[INFO] Página 0 de contas a receber gravada: 2 registros "
                           "processados, 0 recusados"),
              1);
    // Page 1's undoing is logged as such.
    EXPECT_EQ(Quantas(log, "[ERROR] Página 1 de contas a receber desfeita, nada dela foi "
                           "gravado: "),
              1);
    // What the refused page did is said by no line: not its accounts, not its settlement.
    for (const char* linha : {"[INFO] Criando nova conta: F4", "[INFO] Processando conta: F3",
                              "[INFO] Baixa concluída com sucesso para conta: F3",
                              "[INFO] Página 1 de contas a receber gravada"})
        EXPECT_EQ(Quantas(log, linha), 0) << linha;
    // Page 0's lines are kept.
    EXPECT_EQ(Quantas(log, "[INFO] Criando nova conta: F1"), 1);
    vnt::ExecSQL("ALTER TRIGGER FALHA_NO_COMMIT INACTIVE");
    // F3 remains from the earlier run; F4 and F3's settlement were undone.
    EXPECT_EQ(Linhas("SELECT Documento FROM TRecDocumento ORDER BY Documento"),
              (std::vector<std::string>{"F1", "F2", "F3"}));
    // F3's settlement is gone with its page.
    EXPECT_TRUE(Baixas().empty());
    // The undone page left no lock row.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TGerBloqueio"), std::vector<std::string>{"0"});
    // The counts are what was committed: page 0's two accounts, nothing of page 1.
    EXPECT_EQ(job.Resumo().ContasCriadas, 2);
    EXPECT_EQ(job.Resumo().BaixasGravadas, 0);
    // Only page 0's two bills count as read.
    EXPECT_EQ(job.Resumo().ContasLidas, 2);
}

}  // namespace
}  // namespace soltra

namespace soltra {
namespace {

// What no run may ever leave: a valid settlement without its settled instalment, register,
// payment form and exactly one movement; a valid settlement on a cancelled instalment or
// account. Each offending settlement id with what is wrong.
std::vector<std::string> BaixasQueNaoFecham() {
    // One row per valid settlement: its id, then five counts joined by "/". A settlement is
    // flagged unless it has at least one settled instalment, exactly one register, at least one
    // form, exactly one movement, and nothing on a cancelled instalment or account.
    std::vector<std::string> erradas;
    for (const std::string& linha : test::RowsOf(
             "SELECT B.IdBaixa, "
             "(SELECT COUNT(*) FROM TRecBaixaParcela BP WHERE BP.Empresa = B.Empresa AND "
             "BP.IdBaixa = B.IdBaixa), "
             "(SELECT COUNT(*) FROM TRegRegistro R WHERE R.Empresa = B.Empresa AND R.IdRegistro "
             "= B.IdRegistro), "
             "(SELECT COUNT(*) FROM TRegRegistroForma F WHERE F.Empresa = B.Empresa AND "
             "F.IdRegistro = B.IdRegistro), "
             "(SELECT COUNT(*) FROM TCtaLancamento L WHERE L.Empresa = B.Empresa AND "
             "L.IdRecBaixa = B.IdBaixa), "
             "(SELECT COUNT(*) FROM TRecBaixaParcela BP JOIN TRecParcela P ON P.Empresa = "
             "BP.Empresa AND P.IdParcela = BP.IdParcela JOIN TRecDocumento D ON D.Empresa = "
             "P.Empresa AND D.IdDocumento = P.IdDocumento WHERE BP.Empresa = B.Empresa AND "
             "BP.IdBaixa = B.IdBaixa AND (P.Valido <> 'S' OR D.Valido = 'N')) "
             "FROM TRecBaixa B WHERE B.Valido = 'S' ORDER BY 1")) {
        // id / settled instalments / registers / forms / movements / on something cancelled
        std::vector<int> n;
        std::istringstream campos(linha);
        // Every field is a count or an id, so splitting on "/" is exact here.
        for (std::string campo; std::getline(campos, campo, '/');) n.push_back(std::stoi(campo));
        // The size check keeps a short row from being read out of range, and makes it an offender.
        const bool fecha = n.size() == 6 && n[1] > 0 && n[2] == 1 && n[3] > 0 && n[4] == 1 &&
                           n[5] == 0;
        // The offending row is kept whole, id and counts.
        if (!fecha) erradas.push_back(linha);
    }
    return erradas;
}

// A bill's life over three runs, each case on its own bill, while the back office edits the
// same accounts in between: a payment the stored rows do not allow is refused with its
// reason on every run, and nothing is written for it.
TEST_F(ContasReceberTest, APaymentTheBooksDoNotAllowIsRefusedOnEveryRunWithItsReason) {
    // A payment of Valor on 02/05/2025, for the bills of the later runs.
    const auto pago = [](const std::string& valor) {
        return R"("data": "2025-05-02T10:00:00", "valor": )" + valor;
    };
    // Run 1: every account stored, nothing paid yet (A2 is a bill of value 0).
    const std::string primeira = Contas({
        Conta("A1", "UC1", "100"), Conta("A2", "UC1", "0"), Conta("A3", "UC1", "100"),
        Conta("A4", "UC1", "100"), Conta("A5", "UC1", "100"), Conta("A6", "UC1", "100"),
        // Two bills of one id on two units in one run: the second is refused.
        Conta("A7", "UC1", "100"), Paga("A7", "UC2", "70", pago("70")),
    });
    // The first run stores the accounts unpaid, including A7 on UC1.
    const auto log1 = Executa(primeira, {});
    // A7's second bill, on UC2 in the same run, is refused, so the first one keeps the id.
    EXPECT_EQ(Quantas(log1, "[ERROR] Conta recusada: id \"A7\" - o id A7 já foi usado nesta "
                            "execução por uma fatura de outra unidade (uc_number UC2 agora)"),
              1);

    // The back office in between: 30 of A3 taken at the cashier, A4's instalment and A5's
    // account cancelled.
    RecebidoNoCaixa("A3", 30);
    // Cancels A4's instalment only.
    vnt::ExecSQL("UPDATE TRecParcela SET Valido = 'N' WHERE IdDocumento = (SELECT IdDocumento "
                 "FROM TRecDocumento WHERE Documento = 'A4')");
    // Cancels A5's account only.
    vnt::ExecSQL("UPDATE TRecDocumento SET Valido = 'N' WHERE Documento = 'A5'");
    // Counts after the cashier's settlement of A3, so it belongs to the baseline.
    const auto baixasAntes = Linhas("SELECT COUNT(*) FROM TRecBaixa");
    const auto movimentosAntes = Linhas("SELECT COUNT(*) FROM TCtaLancamento");

    // Runs 2 and 3: the platform reports every bill paid.
    const std::string seguintes = Contas({
        Paga("A1", "UC2", "70", pago("70")),    // the account is UC1's client's
        Paga("A2", "UC1", "100", pago("100")),  // no instalment, the bill worth 100 now
        Paga("A3", "UC1", "100", pago("100")),  // 30 settled at the cashier
        Paga("A4", "UC1", "100", pago("100")),  // instalment cancelled
        Paga("A5", "UC1", "100", pago("100")),  // account cancelled
        Paga("A6", "UC1", "100", pago("100")),  // open: settled once
    });
    // A1's reason is matched as a prefix only, since it goes on with the client's name. A2 has no
    // instalment and the platform now says 100. A3 has 30 of 100 settled elsewhere.
    const std::map<std::string, std::string> motivos = {
        {"A1", "a conta é do cliente "},
        {"A2", "conta sem parcelas no Norta e a fatura vale 100.0000"},
        {"A3", "parcela baixada em parte no Norta (baixado 30.0000 de 100.0000, em aberto "
               "70.0000); a plataforma informa a fatura paga (pago 100.0000): lance a diferença "
               "no Norta"},
        {"A4", "parcela cancelada no Norta"},
        {"A5", "conta cancelada no Norta"},
    };
    // The refusals are not remembered between runs, so each run repeats them.
    for (int execucao = 2; execucao <= 3; ++execucao) {
        SCOPED_TRACE(execucao);
        // The same bills on both runs.
        const auto log = Executa(seguintes, {});
        // Each refusal once per run.
        for (const auto& [conta, motivo] : motivos)
            EXPECT_EQ(Quantas(log, "[ERROR] Baixa recusada para conta: " + conta + " - " + motivo),
                      1)
                << conta;
        // No other error is logged.
        EXPECT_EQ(Quantas(log, "[ERROR]"), static_cast<int>(motivos.size()));
        // A6 is settled on the first of these runs only.
        EXPECT_EQ(Quantas(log, "[INFO] Baixa concluída com sucesso para conta: A6"),
                  execucao == 2 ? 1 : 0);
        // After each run, every valid settlement still closes.
        EXPECT_EQ(BaixasQueNaoFecham(), std::vector<std::string>{});
    }
    // Only A6's settlement and movement are new; nothing on the refused accounts.
    EXPECT_EQ(std::stoi(Linhas("SELECT COUNT(*) FROM TRecBaixa").front()),
              std::stoi(baixasAntes.front()) + 1);
    // Also one movement.
    EXPECT_EQ(std::stoi(Linhas("SELECT COUNT(*) FROM TCtaLancamento").front()),
              std::stoi(movimentosAntes.front()) + 1);
    // The valid settlements are the cashier's on A3 and the run's on A6.
    EXPECT_EQ(Linhas("SELECT D.Documento FROM TRecBaixa B JOIN TRecBaixaParcela BP ON "
                     "BP.Empresa = B.Empresa AND BP.IdBaixa = B.IdBaixa JOIN TRecParcela P ON "
                     "P.Empresa = BP.Empresa AND P.IdParcela = BP.IdParcela JOIN TRecDocumento D "
                     "ON D.Empresa = P.Empresa AND D.IdDocumento = P.IdDocumento WHERE B.Valido "
                     "= 'S' ORDER BY 1"),
              (std::vector<std::string>{"A3", "A6"}));
}

}  // namespace
}  // namespace soltra

namespace soltra {
namespace {

// "tipo;fatura" of each line of the report (the header left out).
std::vector<std::string> LinhasDoRelatorio(const std::string& arquivo) {
    // The header is skipped, and each line is cut before its second ";". For example,
    // "valor;D1;..." gives "valor;D1". A line with fewer separators is kept whole, because find
    // then returns npos.
    std::vector<std::string> linhas;
    std::istringstream texto(test::ReadFile(arquivo));
    std::string linha;
    // The first line is the header and is dropped.
    std::getline(texto, linha);
    while (std::getline(texto, linha)) {
        // The second ";" is searched from one past the first.
        const auto segundo = linha.find(';', linha.find(';') + 1);
        linhas.push_back(linha.substr(0, segundo));
    }
    return linhas;
}

// What the platform says of a known bill changes after it is stored: each difference is said
// the first run that sees it, stays in the report while it lasts, leaves once corrected, and
// is never applied to the books.
TEST_F(ContasReceberTest, WhatThePlatformChangesOfAKnownBillIsReportedNotApplied) {
    // Set before the runs, so each run loads the report and writes it back.
    relatorio_ = pasta_.File("conciliacao.csv");
    // A payment of Valor at 10:00 on the given day.
    const auto pago = [](const std::string& valor, const std::string& data) {
        return R"("data": ")" + data + R"(T10:00:00", "valor": )" + valor;
    };
    // cancelled 0, which the tests treat as cancelled.
    const std::string cancelada = R"(, "cancelled": 0)";
    // D1's due date moved to 20/07/2025.
    const std::string d1Mudada = R"(, "invoice_due_date": "2025-07-20 00:00:00.000-03:00")";
    // Bills of a given run. Run 1 stores every account. In run 2, D1 changes value and due date,
    // D2 and D4 are cancelled, D3's payment and D7's value and payment change, and D6 stays paid
    // without a value. Run 3 is run 2 with D1 back as run 1 sent it.
    const auto dados = [&](int execucao) {
        return Contas({
            execucao == 2 ? Conta("D1", "UC1", "120", d1Mudada) : Conta("D1", "UC1", "100"),
            execucao == 1 ? Conta("D2", "UC1", "100") : Conta("D2", "UC1", "100", cancelada),
            Paga("D3", "UC1", "100",
                 execucao == 1 ? pago("60", "2025-05-02") : pago("100", "2025-05-10")),
            // Cancelled on the platform from run 2 on, after it was settled.
            Conta("D4", "UC1", "100",
                  R"(, "invoice_status": 0, "invoice_json_response": {"dadosLiquidacao": {)" +
                      pago("100", "2025-05-02") + "}}" + (execucao == 1 ? "" : cancelada)),
            Conta("D5", "UC1", "100"),
            Paga("D6", "UC1", "100", R"("data": "2025-05-02T10:00:00")"),
            execucao == 1 ? Paga("D7", "UC1", "100", pago("100", "2025-05-02"))
                          : Paga("D7", "UC1", "130", pago("130", "2025-05-02")),
        });
    };
    // Value, validity, due date, pending amount and instalment validity of every account, to show
    // that nothing reported is applied.
    const auto livros = [] {
        return test::RowsOf(
            "SELECT D.Documento, D.Valor, D.Valido, P.Vencimento, P.ValorPendente, P.Valido FROM "
            "TRecDocumento D JOIN TRecParcela P ON P.Empresa = D.Empresa AND P.IdDocumento = "
            "D.IdDocumento ORDER BY 1");
    };

    // D3 is settled at 60, and D4 and D7 at 100, in this run.
    Executa(dados(1), {});
    const auto depoisDaPrimeira = livros();
    const auto baixas = Linhas("SELECT COUNT(*) FROM TRecBaixa");
    // Run 1 finds no difference: every account is new then. D6, the same in every run, is reported
    // only from run 2, once its account is known.
    EXPECT_EQ(LinhasDoRelatorio(relatorio_), std::vector<std::string>{});

    // In order of account number; D7 has two differences, its value and its payment.
    const std::vector<std::string> esperadas = {
        "valor;D1", "vencimento;D1", "cancelada;D2", "pagamento;D3",
        "cancelada;D4", "pagamento;D6", "valor;D7", "pagamento;D7"};
    // D5 is the same in every run and never reported.
    const auto log2 = Executa(dados(2), {});
    // One warning per difference.
    EXPECT_EQ(Quantas(log2, "[WARN] Divergência na conta "), 8);
    // Each warning gives the platform's figure beside the stored one, with four-decimal amounts
    // and the dates in day/month/year.
    for (const char* linha :
         {"[WARN] Divergência na conta D1 (unidade UC1): valor da fatura - plataforma: 120.0000; "
          "Norta: 100.0000",
          "[WARN] Divergência na conta D1 (unidade UC1): vencimento da parcela - plataforma: "
          "20/07/2025; Norta: 25/04/2025",
          "[WARN] Divergência na conta D2 (unidade UC1): fatura cancelada com a conta em aberto "
          "no Norta - plataforma: cancelada; Norta: em aberto",
          "[WARN] Divergência na conta D3 (unidade UC1): pagamento diferente do baixado - "
          "plataforma: pago 100.0000 em 10/05/2025; Norta: recebido 60.0000 em 02/05/2025",
          "[WARN] Divergência na conta D4 (unidade UC1): fatura cancelada depois de paga: "
          "estorno ou contestação - plataforma: cancelada; Norta: baixada (recebido 100.0000 em "
          "02/05/2025)",
          "[WARN] Divergência na conta D6 (unidade UC1): a plataforma informa a fatura paga sem "
          "os dados do pagamento - plataforma: paga, sem valor ou data de pagamento; Norta: em "
          "aberto"})
        EXPECT_EQ(Quantas(log2, linha), 1) << linha;
    // The report holds exactly those differences.
    EXPECT_EQ(LinhasDoRelatorio(relatorio_), esperadas);

    // Run 3: D1 corrected on the platform; the rest as in run 2.
    const auto log3 = Executa(dados(3), {});
    // Run 3 warns about nothing: the remaining differences were already reported in run 2.
    EXPECT_EQ(Quantas(log3, "[WARN] Divergência na conta "), 0) << "already said";
    // D1's two lines leave the report once corrected; the rest stay as long as they last.
    EXPECT_EQ(LinhasDoRelatorio(relatorio_),
              std::vector<std::string>(esperadas.begin() + 2, esperadas.end()));

    // Nothing of it applied: values, due dates, validity and settlements as run 1 left them.
    EXPECT_EQ(livros(), depoisDaPrimeira);
    // Nor a settlement added, for D3's new figure or any other.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRecBaixa"), baixas);
}

}  // namespace
}  // namespace soltra

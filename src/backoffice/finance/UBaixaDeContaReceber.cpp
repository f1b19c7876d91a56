/*
 * Settles the instalments of an account receivable and writes the settlement. TBaixaDeParcela is
 * one instalment being settled: selecting it takes a record lock on its TRecParcela id and fills
 * in default amounts, and Recalcular derives the settled value and balance, reporting each change
 * through OnAlterada. TBaixaDeContaReceber owns a TParcelasBaixadas of these, connects every
 * OnAlterada to CalculaTotais, and keeps the totals from which its row, its register and its
 * receipt are written. Save runs inside one atomic save in this order: checks, removal of what an
 * earlier save wrote, then register, settlement row, instalment rows, financial movement and
 * discount distribution; the event is posted only after the run returns. CancelarBaixa and
 * DocumentoTemBaixaValida work from stored ids alone.
 */
#include "backoffice/finance/UBaixaDeContaReceber.h"

#include <algorithm>
#include <cmath>

#include "backoffice/core/UContextoTrabalho.h"
#include "backoffice/core/UUsuario.h"
#include "backoffice/finance/USituacaoParcela.h"
#include "foundation/VntException.h"
#include "foundation/VntFormat.h"
#include "foundation/VntLogging.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntRecordLocker.h"

namespace norta {

namespace {

constexpr const char* kSource = "UBaixaDeContaReceber";
constexpr const char* kTabelaLock = "TRecParcela";
// A settlement whose Origem is exactly this text skips the discount distribution procedure at the
// end of Save.
constexpr const char* kOrigemConciliacaoCartao = "BAIXA CONCILIACAO CARTAO";

constexpr const char* kSelectBaixa = "SELECT * FROM TRecBaixa WHERE Empresa = %d AND IdBaixa = %d";
constexpr const char* kSelectParcelasDaBaixa =
    "SELECT IdParcela FROM TRecBaixaParcela WHERE Empresa = %d AND IdBaixa = %d";
// Driven from the document's instalments: a join could start from the settled instalments
// and walk every settlement of the company.
// The instalment's row, locked for the settlement's transaction.
constexpr const char* kTravaParcela =
    "SELECT ValorPendente, Valido FROM TRecParcela WHERE Empresa = %d AND IdParcela = %d WITH "
    "LOCK";
// The lookup uses the instalment alone, so LoadParcela takes its settlement data from whichever
// row the query returns first for that instalment.
constexpr const char* kSelectBaixaParcela =
    "SELECT * FROM TRecBaixaParcela WHERE Empresa = %d AND IdParcela = %d";

// What a previous save of the settlement wrote, removed before it is written again.
constexpr const char* kApagaComissoes =
    "DELETE FROM TVdaComissaoLiberada WHERE  Empresa    = :Empresa AND        IdBaixa    = "
    ":IdBaixa     ";
constexpr const char* kApagaLancamentos =
    "DELETE FROM TCtaLancamento       WHERE  Empresa    = :Empresa AND        IdRecBaixa = "
    ":IdBaixa     ";
constexpr const char* kApagaBaixaParcelas =
    "DELETE FROM TRecBaixaParcela  WHERE  Empresa = :Empresa AND        IdBaixa = :IdBaixa     ";
constexpr const char* kApagaBaixa =
    "DELETE FROM TRecBaixa         WHERE  Empresa = :Empresa AND        IdBaixa = :IdBaixa     ";
constexpr const char* kApagaRegistro =
    "DELETE FROM TRegRegistro         WHERE  Empresa    = :Empresa AND        IdRegistro = "
    ":IdRegistro  ";

// The cancellation of a settlement.
constexpr const char* kCancelaComissoes =
    "DELETE FROM TVdaComissaoLiberada WHERE  Empresa    = :Empresa       AND  IdBaixa    = "
    ":IdBaixa     ";
// Cheques hang on the register rather than on the settlement, so these two statements use
// :IdRegistro.
constexpr const char* kCancelaChequeMovimentos =
    "DELETE FROM TRecChequeMovimento WHERE  Empresa    = :Empresa      AND  IdRegistro = "
    ":IdRegistro ";
constexpr const char* kCancelaCheques =
    "DELETE FROM TRecCheque          WHERE  Empresa    = :Empresa      AND  IdRegistro = "
    ":IdRegistro ";
constexpr const char* kCancelaLancamentos =
    "DELETE FROM TCtaLancamento   WHERE  Empresa    = :Empresa   AND  IdRecBaixa = :IdBaixa ";
// The settlement row is kept and marked Valido 'N' with the cancelling user's name, while
// commissions, cheques and postings are deleted.
constexpr const char* kCancelaBaixa =
    "UPDATE TRecBaixa Set                         Valido = 'N',                       "
    "CancelamentoUsuario = :Usuario WHERE  Empresa   = :Empresa AND              IdBaixa   = "
    ":IdBaixa           ";
// The register row is also kept, marked with Valido 0.
constexpr const char* kCancelaRegistro =
    "UPDATE TRegRegistro Set                Valido = 0               WHERE  Empresa    = "
    ":Empresa      AND  IdRegistro = :IdRegistro ";

constexpr const char* kDistribuiDescontos =
    "EXECUTE PROCEDURE Distribui_Descontos_Por_Baixa01 (%d, %d)";

vnt::Currency Dinheiro(const vnt::IQuery& q, const char* campo) {
    return vnt::Currency::FromDouble(q.FieldByName(campo).AsFloat());
}

// The working user's name, written as the author of the rows.
std::string NomeUsuario() {
    // With no current user, the author column gets an empty string.
    return UsuarioAtual != nullptr ? UsuarioAtual->Nome : std::string();
}

// Example: -5.00 becomes 0.00, while 0.00 and 3.00 stay as they are, so a payment below the
// charges never gives a negative settled value.
vnt::Currency Maximo0(vnt::Currency valor) {
    return valor.Units() < 0 ? vnt::Currency() : valor;
}

// Runs one of the parameterised statements above with the ids it names.
void Executa(vnt::IQuery& q, const char* sql, std::int32_t empresa, std::int32_t idBaixa,
             std::int32_t idRegistro, const std::string& usuario = {}) {
    // One query object is reused for statement after statement, so it is closed first. Every
    // statement here has :Empresa; the other ids are bound only when their name appears in the
    // text, so kApagaRegistro, for example, binds only Empresa and IdRegistro.
    q.Close();
    q.SetSQL(sql);
    const std::string texto(sql);
    q.ParamByName("Empresa").SetAsInteger(empresa);
    if (texto.find(":IdBaixa") != std::string::npos) q.ParamByName("IdBaixa").SetAsInteger(idBaixa);
    if (texto.find(":IdRegistro") != std::string::npos)
        q.ParamByName("IdRegistro").SetAsInteger(idRegistro);
    if (texto.find(":Usuario") != std::string::npos) q.ParamByName("Usuario").SetAsString(usuario);
    q.ExecSQL();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TBaixaDeParcela

void TBaixaDeParcela::DescribeClass(vnt::TRecordClassBuilder<TBaixaDeParcela>& c) {
    c.Table("TRecBaixaParcela");
}

TBaixaDeParcela::TBaixaDeParcela() = default;

// The instalment's current Juros and Multa become the origin figures stored with the settlement,
// and the origin discount starts at zero. The instalment stays unselected and unlocked until
// Selecionar.
TBaixaDeParcela::TBaixaDeParcela(const TParcelaReceber& parcela) {
    parcela.AssignTo(*this);
    OrigemJuros = Juros;
    OrigemMulta = Multa;
    OrigemDesconto = vnt::Currency();
}

TBaixaDeParcela::~TBaixaDeParcela() {
    try {
        LiberaBloqueio();
    } catch (...) {
        // A lock row the database would not delete now stays behind; the next run of this
        // program takes over a row its dead predecessor left.
    }
}

// Returns nullptr when LoadParcela reports ERecordNotFound, either for the instalment or for its
// settlement row; any other error propagates.
std::unique_ptr<TBaixaDeParcela> TBaixaDeParcela::FindById(std::int32_t idParcela) {
    auto parcela = std::make_unique<TBaixaDeParcela>();
    try {
        parcela->LoadParcela(idParcela);
    } catch (const vnt::ERecordNotFound&) {
        return nullptr;
    }
    return parcela;
}

void TBaixaDeParcela::LoadParcela(std::int32_t idParcela) {
    TParcelaReceber::LoadParcela(idParcela);
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(vnt::FormatStr(kSelectBaixaParcela, Empresa, idParcela));
    // FreeQuery runs before the throw so the query is also released on the not-found path.
    if (!vnt::ReopenDataSet(q)) {
        FreeQuery();
        throw vnt::ERecordNotFound(vnt::FormatStr(
            "Dados para título baixado de código igual a %d não encontrado", idParcela));
    }
    IdBaixa = q.FieldByName("IdBaixa").AsInteger();
    Data = q.FieldByName("Data").AsDateTime();
    ValorBaixado = Dinheiro(q, "ValorBaixado");
    OrigemJuros = Dinheiro(q, "OrigemJuros");
    OrigemMulta = Dinheiro(q, "OrigemMulta");
    OrigemPendente = Dinheiro(q, "OrigemPendente");
    OrigemDesconto = Dinheiro(q, "OrigemDesconto");
    JurosBaixa = Dinheiro(q, "Juros");
    MultaBaixa = Dinheiro(q, "Multa");
    Desconto = Dinheiro(q, "Desconto");
    ValorRecebido = Dinheiro(q, "ValorRecebido");
    JurosAcumulado = Dinheiro(q, "JurosAcumulado");
    DespesaCobranca = Dinheiro(q, "DespesaCobranca");
    FreeQuery();
}

// valor -1 toggles, 1 selects and any other value deselects, so Selecionar(0) on a selected
// instalment releases it. Recalcular runs even when the selection does not change.
void TBaixaDeParcela::Selecionar(int valor) {
    const bool selecionar = valor == -1 ? !Selecionada : valor == 1;
    if (selecionar && !Selecionada) {
        vnt::Assert(vnt::RecordLocker != nullptr, "Não há controle de bloqueios ativo", kSource);
        // The lock is taken before any field changes, so a Lock that throws leaves the instalment
        // unselected and unchanged.
        vnt::RecordLocker->Lock(kTabelaLock, IdParcela);
        bloqueada_ = true;
        // These are the defaults for a full payment: the server's current time as the date,
        // interest and fine as due, no discount, and the whole amount due received.
        Data = vnt::ServerNow();
        JurosBaixa = Juros;
        MultaBaixa = Multa;
        Desconto = vnt::Currency();
        ValorRecebido = ValorDevido();
        Selecionada = true;
    } else if (!selecionar && Selecionada) {
        LiberaBloqueio();
        JurosBaixa = MultaBaixa = Desconto = ValorRecebido = vnt::Currency();
        Selecionada = false;
    }
    Recalcular();
}

void TBaixaDeParcela::LiberaBloqueio() {
    // bloqueada_ makes repeated calls harmless, and the flag is cleared even when no RecordLocker
    // is left to release through.
    if (!bloqueada_) return;
    if (vnt::RecordLocker != nullptr) vnt::RecordLocker->Unlock(kTabelaLock, IdParcela);
    bloqueada_ = false;
}

// Example, not indexed: ValorPendente 100, JurosBaixa 5, MultaBaixa 2, no discount. Receiving 107
// gives ValorBaixado 100, SaldoParcela 0 and JurosAcumulado 0. Receiving 4 gives ValorBaixado 0 (4
// minus 7, floored at zero), SaldoParcela 100 and JurosAcumulado 3. Indexed instalments take no
// interest or fine out of the amount received and carry no accumulated interest.
void TBaixaDeParcela::Recalcular() {
    if (Indexada()) {
        ValorBaixado = Maximo0(ValorRecebido - Desconto);
        SaldoParcela = ValorDevido() - ValorBaixado;
        JurosAcumulado = vnt::Currency();
    } else {
        ValorBaixado = Maximo0(ValorRecebido - (JurosBaixa + MultaBaixa + Desconto));
        SaldoParcela = ValorPendente - ValorBaixado;
        JurosAcumulado = Maximo0(JurosBaixa - (ValorRecebido - MultaBaixa));
    }
    if (OnAlterada) OnAlterada(*this);
}

// ---------------------------------------------------------------------------------------
// TParcelasBaixadas

void TParcelasBaixadas::Clear() {
    // Locks are released before the entries are destroyed, so a cleared collection leaves no lock
    // held.
    for (TBaixaDeParcela& parcela : *this) parcela.LiberaBloqueio();
    TActiveCollection::Clear();
}

// ---------------------------------------------------------------------------------------
// TBaixaDeContaReceber

void TBaixaDeContaReceber::DescribeClass(vnt::TRecordClassBuilder<TBaixaDeContaReceber>& c) {
    c.Table("TRecBaixa");
}

TBaixaDeContaReceber::TBaixaDeContaReceber()
    : Empresa(EmpresaDeTrabalho()),
      DataMovimento(vnt::Date()),
      cliente_(std::make_unique<TCliente>()),
      parcelas_(std::make_unique<TParcelasBaixadas>()),
      registro_(std::make_unique<TRegistroFinanceiro>()),
      recebimento_(std::make_unique<TRecebimentoBaixa>()) {
    // The register starts with TipoRegistro 3 and marked valid; Save sets TipoRegistro to 3 again
    // before writing.
    registro_->TipoRegistro = 3;
    registro_->Valido = 1;
    registro_->Empresa = Empresa;
}

TBaixaDeContaReceber::TBaixaDeContaReceber(TContaReceber& conta) : TBaixaDeContaReceber() {
    conta.Cliente().AssignTo(*cliente_);
    valorDocumento_ = conta.Valor;
    // Totals once at the end, not after each instalment.
    TotaisSuspensos = true;
    for (TParcelaReceber& parcela : conta.Parcelas()) {
        // Read again: what is open, and its interest and fine, as of now.
        const auto atual = TParcelaReceber::FindById(parcela.IdParcela);
        // Throwing here still runs the destructor, because the delegated constructor has already
        // finished, so the locks already taken are released.
        if (!atual)
            throw vnt::ERecordNotFound(
                vnt::FormatStr("Parcela não encontrada (IdParcela: %d)", parcela.IdParcela));
        auto baixada = std::make_unique<TBaixaDeParcela>(*atual);
        // The lambda captures this, so instalments must not outlive the settlement. It is attached
        // before Selecionar, and CalculaTotais returns at once while TotaisSuspensos is set.
        baixada->OnAlterada = [this](TBaixaDeParcela&) { CalculaTotais(); };
        baixada->Selecionar(1);
        parcelas_->Add(std::move(baixada));
    }
    TotaisSuspensos = false;
    CalculaTotais();
    PreparaRecebimento();
}

TBaixaDeContaReceber::~TBaixaDeContaReceber() {
    try {
        parcelas_->Clear();
    } catch (...) {
        // See ~TBaixaDeParcela: a row left behind is taken over by the next run.
    }
}

vnt::TPrimaryKey TBaixaDeContaReceber::GetPrimaryKey() const {
    return vnt::MakePrimaryKey({"Empresa", Empresa, "IdBaixa", IdBaixa});
}

// Only selected, uncancelled instalments with an id are counted; every other instalment adds its
// full amount due to SaldoCliente. Example: one counted instalment with SaldoParcela 10 and
// JurosAcumulado 3, plus one unselected owing 50, gives Quantidade 1 and SaldoCliente 63.
void TBaixaDeContaReceber::CalculaTotais() {
    if (TotaisSuspensos) return;
    totais_ = TTotaisDaBaixa{};
    SaldoCliente = vnt::Currency();
    for (const TBaixaDeParcela& p : *parcelas_) {
        if (p.Selecionada && !p.Cancelada() && p.IdParcela != 0) {
            ++totais_.Quantidade;
            totais_.Pendente += p.ValorPendente;
            totais_.ValorBaixado += p.ValorBaixado;
            totais_.Desconto += p.Desconto;
            totais_.ValorRecebido += p.ValorRecebido;
            totais_.JurosAcumulado += p.JurosAcumulado;
            totais_.OrigemJuros += p.OrigemJuros;
            totais_.OrigemMulta += p.OrigemMulta;
            totais_.OrigemDesconto += p.OrigemDesconto;
            totais_.Juros += p.JurosBaixa;
            totais_.Multa += p.MultaBaixa;
            totais_.Saldo += p.SaldoParcela;
            if (p.AVencer())
                totais_.PendenteAVencer += p.ValorPendente;
            else
                totais_.PendenteVencido += p.ValorPendente;
            SaldoCliente += p.SaldoParcela + p.JurosAcumulado;
        } else {
            SaldoCliente += p.ValorDevido();
        }
    }
    if (OnAlterada) OnAlterada(*this);
}

// Save calls this again so the receipt is refreshed with the client and document value just before
// it is written.
void TBaixaDeContaReceber::PreparaRecebimento() {
    TRecebimentoBaixa& r = *recebimento_;
    r.Cliente = cliente_->ToClienteRec();
    r.Valor = valorDocumento_;
    r.CreditoSaldo = vnt::Currency::FromDouble(cliente_->CreditoSaldo);
}

void TBaixaDeContaReceber::Load(std::int32_t idBaixa) {
    // Returns without reading for id 0 or for the id already held; State becomes rsPersisted only
    // after the row and its instalments have been read.
    if (idBaixa == 0 || idBaixa == IdBaixa) return;
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(vnt::FormatStr(kSelectBaixa, Empresa, idBaixa));
    if (!vnt::ReopenDataSet(q)) {
        FreeQuery();
        throw vnt::ERecordNotFound(
            vnt::FormatStr("Baixa de contas a receber não encontrada !!! (IdBaixa: %d)", idBaixa));
    }
    LoadFromDataSet(q);
    FreeQuery();
    State = rsPersisted;
}

void TBaixaDeContaReceber::LoadFromDataSet(const vnt::IQuery& q) {
    IdBaixa = q.FieldByName("IdBaixa").AsInteger();
    IdRegistro = q.FieldByName("IdRegistro").AsInteger();
    DataMovimento = q.FieldByName("DataMovimento").AsDateTime();
    Origem = q.FieldByName("Origem").AsString();
    Valido = q.FieldByName("Valido").AsString() == "S";
    LoadedFromDataSet = true;
    try {
        registro_->Load(IdRegistro);
    } catch (const std::exception&) {
        // A settlement whose register is gone still reads.
    }
    // The instalment ids are collected first and their query released at the end of the block,
    // before FindById reads each one; instalments no longer found are dropped.
    std::vector<std::int32_t> ids;
    {
        const vnt::IQueryPtr parcelas = vnt::OpenQuery(kSelectParcelasDaBaixa, Empresa, IdBaixa);
        for (; !parcelas->Eof(); parcelas->Next())
            ids.push_back(parcelas->FieldByName("IdParcela").AsInteger());
    }
    TotaisSuspensos = true;
    parcelas_->Clear();
    for (const std::int32_t id : ids) {
        auto parcela = TBaixaDeParcela::FindById(id);
        if (!parcela) continue;
        parcela->OnAlterada = [this](TBaixaDeParcela&) { CalculaTotais(); };
        // Read back, not being settled now: selected without a lock.
        parcela->MarcaSelecionada();
        parcelas_->Add(std::move(parcela));
    }
    TotaisSuspensos = false;
    CalculaTotais();
}

void TBaixaDeContaReceber::Save() {
    vnt::TAtomicSave::Run(Connection(), [this] {
        // The checks come first inside the run, so a refused settlement throws before any delete
        // or write.
        CheckValid();
        ExigeConteudo();
        ConfereParcelasTravadas();
        vnt::TAtomicSave::RememberValue(this, IdBaixa);
        vnt::TAtomicSave::RememberValue(this, IdRegistro);
        vnt::TAtomicSave::RememberValue(this, State);

        // A first save has nothing of its own to remove: its ids are still 0.
        vnt::IQuery& q = Query();
        if (IdBaixa != 0) {
            // Rows that refer to the settlement are deleted before the TRecBaixa row itself; the
            // old register row is deleted only when IdRegistro is set.
            Executa(q, kApagaComissoes, Empresa, IdBaixa, IdRegistro);
            Executa(q, kApagaLancamentos, Empresa, IdBaixa, IdRegistro);
            Executa(q, kApagaBaixaParcelas, Empresa, IdBaixa, IdRegistro);
            Executa(q, kApagaBaixa, Empresa, IdBaixa, IdRegistro);
        }
        if (IdRegistro != 0) Executa(q, kApagaRegistro, Empresa, IdBaixa, IdRegistro);
        FreeQuery();

        registro_->IdPeriodo = 0;
        registro_->Valor = totais_.ValorRecebido;
        registro_->TipoRegistro = 3;
        registro_->Descricao = Observacao;
        // The register is saved before the settlement row because GravaLinha writes the IdRegistro
        // taken from it.
        registro_->Save();
        IdRegistro = registro_->IdRegistro;

        GravaLinha();
        GravaParcelas();

        vnt::LogInfo("Gravando movimentacao financeira...");
        // The receipt is written after GravaLinha, which gives a new settlement its IdBaixa.
        recebimento_->IdRecBaixa = IdBaixa;
        recebimento_->IdPeriodo = registro_->IdPeriodo;
        recebimento_->IdRegistro = registro_->IdRegistro;
        PreparaRecebimento();
        recebimento_->Data = DataMovimento;
        recebimento_->Save();

        if (Origem != kOrigemConciliacaoCartao)
            vnt::ExecSQLFmt(kDistribuiDescontos, Empresa, IdBaixa);
    });
    // This line is reached only when the atomic run returns, so a failed save posts no event.
    vnt::EventBus().Post(std::make_unique<TEventoBaixaRecebimento>(*this));
}

void TBaixaDeContaReceber::ExigeConteudo() const {
    // Rows that stand for cash: a settlement of no instalment, or without the movement that
    // puts the cash in an account, would be money that no instalment or account shows.
    if (totais_.Quantidade == 0)
        throw EBaixaRecusada("Baixa sem parcela em aberto a baixar: nada foi gravado");
    // Example: a receipt whose movements total 0 or less is refused even when instalments are
    // selected.
    if (recebimento_->TransacoesFinanceiras().Count() == 0 ||
        recebimento_->TransacoesFinanceiras().Total() <= 0)
        throw EBaixaRecusada("Baixa sem movimento financeiro: nada foi gravado");
}

void TBaixaDeContaReceber::ConfereParcelasTravadas() {
    for (const TBaixaDeParcela& p : *parcelas_) {
        if (!p.Selecionada || p.Cancelada() || p.IdParcela == 0) continue;
        // Another program may have settled the instalment between its read and now (its own
        // transaction, without a lock row). The lock waits for that program; the engine then
        // reports the conflict, and the second try reads and locks what it committed.
        vnt::IQueryPtr q;
        for (int tentativa = 1;; ++tentativa) {
            try {
                // A deadlock on the first try is swallowed and the read is repeated once; a second
                // deadlock propagates.
                q = vnt::OpenQuery(kTravaParcela, Empresa, p.IdParcela);
                break;
            } catch (const vnt::EFirebirdDeadlock&) {
                if (tentativa == 2) throw;
            }
        }
        if (q->Eof())
            throw EBaixaRecusada(vnt::FormatStr(
                "Parcela %d apagada por outro programa antes da baixa: nada foi gravado",
                p.IdParcela));
        const vnt::Currency pendente =
            vnt::Currency::FromDouble(q->FieldByName("ValorPendente").AsFloat());
        const bool valida = q->FieldByName("Valido").AsString() == "S";
        // The check uses the pending value captured when the instalment was read: one selected at
        // 100.00 but now 60.00 in the database, or no longer valid, refuses the whole save.
        if (!valida || pendente != p.ValorPendente)
            throw EBaixaRecusada(vnt::FormatStr(
                "Parcela %d alterada por outro programa antes da baixa (%s, em aberto %s; "
                "ao ser selecionada, em aberto %s): nada foi gravado",
                p.IdParcela, valida ? "válida" : "cancelada", pendente.ToString(),
                p.ValorPendente.ToString()));
    }
}

void TBaixaDeContaReceber::GravaLinha() {
    vnt::LogInfo("Gravando os dados da baixa...");
    // A new row is inserted: on a MAX + 1 id another program has just committed, the insert
    // fails and the save is redone with a fresh id, where an UPDATE OR INSERT would replace
    // that program's settlement. A settlement saved again rewrites its own row.
    const bool nova = IdBaixa == 0;
    if (nova) IdBaixa = GetProximoIdMax("TRecBaixa", "IdBaixa", Empresa);
    FreeQuery();
    vnt::TQueryBuilder& b = QueryBuilder();
    b.NewStatement(nova ? vnt::qkInsert : vnt::qkUpdateOrInsert, "TRecBaixa");
    b.AddValue("IdBaixa", IdBaixa);
    b.AddValue("Empresa", Empresa);
    b.AddValue("IdRegistro", IdRegistro);
    b.AddValue("IdCliente", cliente_->IdCliente);
    b.AddValue("IdTipoDocumento", IdTipoDocumento);
    b.AddValue("IdRenegociacao", IdRenegociacao);
    b.AddValue("ValorBaixado", totais_.ValorBaixado);
    b.AddValue("Juros", totais_.Juros);
    b.AddValue("Multa", totais_.Multa);
    b.AddValue("Desconto", totais_.Desconto);
    b.AddValue("ValorRecebido", totais_.ValorRecebido);
    b.AddValue("JurosAcumulado", totais_.JurosAcumulado);
    b.AddValue("Observacao", Observacao);
    b.AddValue("SaldoCliente", SaldoCliente);
    b.AddValue("Usuario", NomeUsuario());
    b.AddValue("Origem", Origem);
    b.AddValue("DataMovimento", vnt::TVariant::FromDateTime(DataMovimento));
    b.Execute();
}

void TBaixaDeContaReceber::GravaParcelas() {
    // Only a new or persisted settlement writes instalment rows; in any other State none are
    // written, even though the settlement row already was.
    if (State != rsNew && State != rsPersisted) return;
    const int quantidade = parcelas_->Count();
    for (int i = 0; i < quantidade; ++i) {
        TBaixaDeParcela& p = parcelas_->Items(i);
        if (!p.Selecionada || p.Cancelada() || p.IdParcela == 0) continue;
        vnt::LogInfo(vnt::FormatStr("Baixando título (%d/%d)...", i + 1, quantidade));
        vnt::TQueryBuilder& b = QueryBuilder();
        b.NewStatement(vnt::qkInsert, "TRecBaixaParcela");
        b.AddValue("Empresa", Empresa);
        b.AddValue("IdBaixa", IdBaixa);
        b.AddValue("IdParcela", p.IdParcela);
        b.AddValue("OrigemPendente", p.ValorPendente);
        b.AddValue("OrigemJuros", p.OrigemJuros);
        b.AddValue("OrigemMulta", p.OrigemMulta);
        b.AddValue("OrigemDesconto", p.OrigemDesconto);
        b.AddValue("Data", vnt::TVariant::FromDateTime(p.Data));
        // When CotacaoAtual is 0 or less, the plain ValorBaixado is written and the rate is never
        // divided by.
        if (p.Indexada() && p.CotacaoAtual > 0) {
            const double quantidadeIndice = p.ValorBaixado.ToDouble() / p.CotacaoAtual;
            // Example: ValorBaixado 200.00 at CotacaoAtual 2 gives 100 index units; at
            // PrecoReferencia 2.003 that is 200.30, which is 0.30 over a ValorPendente of 200.00,
            // so 200.00 is written and SaldoParcela goes to 0. A difference of 0.60 would keep
            // 200.30.
            double baixado = std::round(quantidadeIndice * p.PrecoReferencia * 100.0) / 100.0;
            const double diferenca =
                std::round((baixado - p.ValorPendente.ToDouble()) * 100.0) / 100.0;
            // A rounding rest under 50 cents settles the instalment whole.
            if (diferenca != 0 && std::fabs(diferenca) < 0.5) {
                baixado = p.ValorPendente.ToDouble();
                vnt::TAtomicSave::RememberValue(&p, p.SaldoParcela);
                p.SaldoParcela = vnt::Currency();
            }
            b.AddValue("IdIndice", p.IdIndice);
            b.AddValue("QtdIndice", quantidadeIndice);
            b.AddValue("PrecoCotacao", p.CotacaoAtual);
            b.AddValue("ValorBaixado", vnt::Currency::FromDouble(baixado));
        } else {
            b.AddValue("ValorBaixado", p.ValorBaixado);
        }
        b.AddValue("Juros", p.JurosBaixa);
        b.AddValue("Multa", p.MultaBaixa);
        b.AddValue("Desconto", p.Desconto);
        b.AddValue("ValorRecebido", p.ValorRecebido);
        b.AddValue("JurosAcumulado", p.JurosAcumulado);
        b.AddValue("DespesaCobranca", p.DespesaCobranca);
        b.AddValue("IdRenegociacao", IdRenegociacao);
        b.Execute();
        // With a renegotiation, the instalment row itself gets the renegotiation id and its whole
        // pending value recorded as settled by renegotiation.
        if (IdRenegociacao > 0) {
            b.NewStatement(vnt::qkUpdate, "TRecParcela");
            b.AddValue("IdRenegociacao", IdRenegociacao);
            b.AddValue("BaixadoPorRenegociacao", p.ValorPendente);
            b.AddWhereValue("Empresa", Empresa);
            b.AddWhereValue("IdParcela", p.IdParcela);
            b.Execute();
        }
    }
}

// Works on its own borrowed connection and only the ids given, so no settlement needs to be
// loaded; all six statements run in one atomic save.
void TBaixaDeContaReceber::CancelarBaixa(std::int32_t idBaixa, std::int32_t idRegistro) {
    const std::int32_t empresa = EmpresaDeTrabalho();
    vnt::TBorrowedConnection conexao;
    vnt::TAtomicSave::Run(*conexao, [&] {
        const vnt::IQueryPtr q = vnt::NewQuery(&*conexao);
        Executa(*q, kCancelaComissoes, empresa, idBaixa, idRegistro);
        Executa(*q, kCancelaChequeMovimentos, empresa, idBaixa, idRegistro);
        Executa(*q, kCancelaCheques, empresa, idBaixa, idRegistro);
        Executa(*q, kCancelaLancamentos, empresa, idBaixa, idRegistro);
        Executa(*q, kCancelaBaixa, empresa, idBaixa, idRegistro, NomeUsuario());
        Executa(*q, kCancelaRegistro, empresa, idBaixa, idRegistro);
    });
}

// Returns true at the first instalment found in a valid settlement; a document with no instalments
// gives false.
bool TBaixaDeContaReceber::DocumentoTemBaixaValida(std::int32_t idDocumento) {
    for (const TEstadoParcela& parcela : EstadoDasParcelas(idDocumento))
        if (parcela.EmBaixaValida) return true;
    return false;
}

}  // namespace norta

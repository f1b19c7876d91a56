/*
 * Reads and writes receivable documents (TRecDocumento) and their instalments (TRecParcela), with
 * a month/year competence helper. TContaReceber loads one document through CarregaPor and reads
 * its instalments on first use into two lists: the working list the caller edits, and copies of
 * what is stored. Save runs inside one TAtomicSave transaction. It writes the header first,
 * because that step assigns IdDocumento, then the down payment, then the instalments, matched
 * position by position against the stored rows, then the cost-centre apportionment.
 * TParcelaReceber reads a single instalment together with its current interest, fine and index
 * correction. Cancela marks the document invalid, removes its down-payment settlement and posts an
 * event.
 */
#include "backoffice/finance/UContaReceber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "backoffice/core/UContextoTrabalho.h"
#include "backoffice/core/UUsuario.h"
#include "backoffice/finance/UBaixaDeContaReceber.h"
#include "foundation/VntException.h"
#include "foundation/VntFormat.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntErrorList.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"

namespace norta {

namespace {

// Source name passed to vnt::Assert by both AssignTo methods.
constexpr const char* kSource = "Financeiro/UContaReceber";
constexpr const char* kTabelaDocumento = "TRecDocumento";
constexpr const char* kTabelaParcela = "TRecParcela";

constexpr const char* kSelectPorDocumento =
    "SELECT * FROM TRecDocumento WHERE Empresa=:Empresa AND Documento=:Documento";
constexpr const char* kSelectPorDocumentoEOrigem =
    "SELECT * FROM TRecDocumento WHERE Empresa=:Empresa AND Documento=:Documento AND "
    "Origem=:Origem ORDER BY IdDocumento";
constexpr const char* kSelectPorId =
    "SELECT * FROM TRecDocumento      WHERE Empresa     = :Empresa       AND IdDocumento = "
    ":IdDocumento ";
// Instalments whose value differs from their pending value; ParcelasBloqueadas counts any such row
// as blocking. Both %d take integers: company, then document id.
constexpr const char* kSelectBaixadas =
    "SELECT *                    FROM   TRecParcela          WHERE  Empresa     = %d       AND  "
    "IdDocumento = %d       AND  Valor<>ValorPendente ";
// From the document's instalments to their tickets: with statistics computed on few rows the
// engine would start from every ticket of the company. An outer join fixes that order without
// naming indexes, whose names are the customer database's own.
constexpr const char* kSelectBoletos =
    "SELECT * FROM TRecParcela P LEFT JOIN TCOBBOLETO B ON (B.EMPRESA = P.EMPRESA AND "
    "B.IDPARCELA = P.IDPARCELA) WHERE P.Empresa = %d AND P.IdDocumento = %d AND B.IDPARCELA IS "
    "NOT NULL";
// The document's own instalments, then those it took over from another document, each by an
// index of its own: written with OR, the engine walks every instalment of the company. Ties of
// Parcela (an own and a taken-over instalment) come in id order.
constexpr const char* kSelectParcelas =
    "SELECT IdParcela, Valido FROM (SELECT IdParcela, Valido, Parcela FROM TRecParcela WHERE "
    "Empresa = %d AND IdDocumento = %d AND Parcela > 0 UNION ALL SELECT IdParcela, Valido, "
    "Parcela FROM TRecParcela WHERE Empresa = %d AND IdDocumentoOrigem = %d AND IdDocumento <> "
    "%d AND Parcela > 0) P ORDER BY Parcela, IdParcela";
// Only the document's own instalments, without those taken over from another document;
// LeParcelasGravadas uses it to learn what Save must compare with or delete.
constexpr const char* kSelectParcelasGravadas =
    "SELECT IdParcela, Valido FROM TRecParcela WHERE Empresa = %d AND IdDocumento = %d AND "
    "Parcela > 0 ORDER BY Parcela ";
// A full instalment row with its document's emission, number and count, the client's names, and
// the current interest, fine and value from RetornaJurosMultaReceber; COALESCE turns a missing
// result into 0. kWhereParcela completes it.
constexpr const char* kSelectParcela =
    "SELECT                                       Par.Empresa,\n"
    "  Par.IdParcela, Dct.Emissao, Par.Vencimento, Par.Competencia, Par.Valor,\n"
    "  COALESCE(Jur.ValorAtual, 0) AS ValorAtual, Par.ValorBaixado, Par.ValorPendente,\n"
    "  Par.ValorAjuste, Par.ValorOriginal, Par.BaixadoPorRenegociacao AS ValorRenegociado,\n"
    "  Par.Parcela AS NumParcela, Dct.QtdeParcela, Par.JurosAcumulado,\n"
    "  COALESCE(Jur.Juros, 0) AS Juros, COALESCE(Jur.Multa, 0) AS Multa,\n"
    "  Par.Ultimorecebimento, Par.Valido, Par.Impresso, Par.IdTipoDocumento, Par.NossoNumero,\n"
    "  Par.IdIndice, Par.PrecoReferencia, Par.DataReferencia, Dct.Documento, Dct.IdDocumento,\n"
    "  Dct.IdPedido, Dct.IdImovelVenda, Par.IdPortador, Cli.IdPessoa AS IdCliente,\n"
    "  Cli.Nome AS Cliente, Cli.Fantasia, Par.SPC\n"
    "FROM TRecParcela Par\n"
    "JOIN TRecDocumento Dct ON (Dct.Empresa = Par.Empresa AND Dct.IdDocumento = "
    "Par.IdDocumento)\n"
    "LEFT JOIN TGerPessoa Cli ON (Cli.IdPessoa = Dct.IdCliente)\n"
    "LEFT JOIN TVdaPedido Ped ON (Ped.Empresa = Dct.Empresa AND Ped.IdPedido = Dct.IdPedido)\n"
    "LEFT JOIN RetornaJurosMultaReceber(          Par.Empresa,                              "
    "Par.IdTipoDocumento,                      Par.IdParcela,                            "
    "Par.ValorPendente,                        Par.JurosAcumulado,                       "
    "Par.UltimoRecebimento,                    Par.Vencimento, Null) Jur                ON "
    "(Jur.Empresa = Par.Empresa             AND Jur.IdParcela = Par.IdParcela)      ";
// The valid settlement with the lowest IdBaixa that contains the document's down payment (Parcela
// 0); Cancela cancels it with its register.
constexpr const char* kSelectBaixaEntrada =
    "SELECT FIRST 1 B.IdBaixa, B.IdRegistro FROM TRecBaixa B JOIN TRecBaixaParcela BP ON "
    "(BP.Empresa = B.Empresa AND BP.IdBaixa = B.IdBaixa) JOIN TRecParcela P ON (P.Empresa = "
    "BP.Empresa AND P.IdParcela = BP.IdParcela) WHERE B.Empresa = %d AND P.IdDocumento = %d AND "
    "P.Parcela = 0 AND B.Valido = 'S' ORDER BY B.IdBaixa";
constexpr const char* kWhereParcela = " WHERE Par.Empresa = %d AND Par.IdParcela = %d ";
// The index's latest quotation on or before the given day. Both %d take IdIndice, and %s takes the
// day as quoted YYYY-MM-DD text from DataIso.
constexpr const char* kSelectCotacao =
    "SELECT VALOR, DATA FROM TFinIndiceCotacao WHERE IDINDICE=%d AND DATA=(SELECT MAX(DATA) "
    "FROM TFinIndiceCotacao           WHERE IDINDICE=%d AND DATA<='%s')";

// Money read as a floating number and kept to four decimals.
vnt::Currency Dinheiro(const vnt::IQuery& q, const char* campo) {
    return vnt::Currency::FromDouble(q.FieldByName(campo).AsFloat());
}

vnt::TDateTime Data(const vnt::IQuery& q, const char* campo) {
    return q.FieldByName(campo).AsDateTime();
}

// Reads trimmed decimal digits only. It returns 0 for empty text, for any other character (a sign
// included), and once the value passes 99999, which also keeps valor * 10 from overflowing.
// Examples: " 07 " gives 7, "1a" gives 0, and "123456" gives 0 at the sixth digit.
int NumeroOuZero(std::string_view texto) {
    const std::string t = vnt::Trim(std::string(texto));
    if (t.empty()) return 0;
    int valor = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 0;
        valor = valor * 10 + (c - '0');
        if (valor > 99999) return 0;
    }
    return valor;
}

// Keeps only the calendar day, so the time part of the value never reaches the quotation query.
// Ten characters plus the terminator fit in the buffer.
std::string DataIso(vnt::TDateTime valor) {
    const vnt::TDateTimeParts p = vnt::DecodeDateTime(valor);
    char texto[16];
    std::snprintf(texto, sizeof texto, "%.4d-%.2d-%.2d", p.Year, p.Month, p.Day);
    return texto;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TCompetencia

std::string TCompetencia::Texto() const {
    // An empty competence is written as an empty string. Otherwise the text is the month in two
    // digits, a slash, and the year in four digits: Mes 7 with Ano 12 gives "07/0012".
    if (Vazia()) return {};
    char texto[16];
    std::snprintf(texto, sizeof texto, "%.2d/%.4d", static_cast<int>(Mes), static_cast<int>(Ano));
    return texto;
}

// With a slash, the month is the text before it and the year is at most four characters after it.
// Without one, the first two characters are the month and the year is the current one. An
// unreadable part becomes 0, so "7/12" gives Mes 7, Ano 12 and "ab/12" gives Mes 0.
TCompetencia TCompetencia::Le(std::string_view texto) {
    TCompetencia c;
    const auto barra = texto.find('/');
    int mes = 0;
    int ano = 0;
    if (barra != std::string_view::npos) {
        mes = NumeroOuZero(texto.substr(0, barra));
        ano = NumeroOuZero(texto.substr(barra + 1, 4));
    } else {
        mes = NumeroOuZero(texto.substr(0, 2));
        ano = vnt::DecodeDateTime(vnt::Date()).Year;
    }
    // The clamp keeps the narrowing casts from wrapping. A month above 255 is stored as 255 and a
    // year above 65535 as 65535.
    c.Mes = static_cast<std::uint8_t>(std::clamp(mes, 0, 255));
    c.Ano = static_cast<std::uint16_t>(std::clamp(ano, 0, 65535));
    return c;
}

TCompetencia TCompetencia::Avanca(int meses) const {
    if (Vazia()) return *this;
    // Counts months from year 0 and splits the result back. Mes 11, Ano A advanced by 3 gives 12A
    // + 10 + 3 = 12(A+1) + 1, so Ano A+1, Mes 2. An empty competence is returned as it is, so
    // instalments of a document without one stay empty.
    const int total = Ano * 12 + (Mes - 1) + meses;
    TCompetencia c;
    c.Ano = static_cast<std::uint16_t>(total / 12);
    c.Mes = static_cast<std::uint8_t>(total % 12 + 1);
    return c;
}

// ---------------------------------------------------------------------------------------
// TParcelaReceber

void TParcelaReceber::DescribeClass(vnt::TRecordClassBuilder<TParcelaReceber>& c) {
    c.Table(kTabelaParcela);
}

// Every other constructor delegates here, so each instalment starts with the working company,
// IdPortador 1 and no last receipt.
TParcelaReceber::TParcelaReceber() {
    Initialize();
}

TParcelaReceber::TParcelaReceber(vnt::Currency valor) : TParcelaReceber() {
    Valor = valor;
}

TParcelaReceber::TParcelaReceber(vnt::TDateTime vencimento, vnt::Currency valor)
    : TParcelaReceber() {
    Vencimento = vencimento;
    Valor = valor;
}

// The link does not own the document; ContaReceber returns it instead of reading the document
// again.
TParcelaReceber::TParcelaReceber(TContaReceber& conta) : TParcelaReceber() {
    conta_ = &conta;
}

TParcelaReceber::~TParcelaReceber() = default;

void TParcelaReceber::Initialize() {
    Empresa = EmpresaDeTrabalho();
    IdPortador = 1;
    UltimoRecebimento = 0;
}

// Only ERecordNotFound becomes nullptr; any other database error still propagates to the caller.
std::unique_ptr<TParcelaReceber> TParcelaReceber::FindById(std::int32_t idParcela) {
    auto parcela = std::make_unique<TParcelaReceber>();
    try {
        parcela->LoadParcela(idParcela);
    } catch (const vnt::ERecordNotFound&) {
        return nullptr;
    }
    return parcela;
}

void TParcelaReceber::LoadParcela(std::int32_t idParcela) {
    // Asking for the id already held reads nothing. Refresh sets IdParcela to -1 first to force
    // the read.
    if (idParcela == IdParcela) return;
    vnt::IQuery& q = Query();
    q.Close();
    // The company filter comes from this object's Empresa, which the constructor sets to the
    // working company.
    q.SetSQL(std::string(kSelectParcela) + vnt::FormatStr(kWhereParcela, Empresa, idParcela));
    // No row after reopening is reported as not found, and the query is freed before the throw.
    if (!vnt::ReopenDataSet(q)) {
        FreeQuery();
        throw vnt::ERecordNotFound(
            vnt::FormatStr("Parcela não encontrada (IdParcela: %d)", idParcela));
    }
    LoadFromDataSet(q);
    State = rsPersisted;
    FreeQuery();
}

void TParcelaReceber::LoadFromDataSet(const vnt::IQuery& q) {
    Empresa = q.FieldByName("Empresa").AsInteger();
    IdParcela = q.FieldByName("IdParcela").AsInteger();
    Emissao = Data(q, "Emissao");
    Vencimento = Data(q, "Vencimento");
    Competencia = TCompetencia::Le(q.FieldByName("Competencia").AsString());
    Valor = Dinheiro(q, "Valor");
    ValorAtual = Dinheiro(q, "ValorAtual");
    ValorBaixado = Dinheiro(q, "ValorBaixado");
    ValorPendente = Dinheiro(q, "ValorPendente");
    ValorAjuste = Dinheiro(q, "ValorAjuste");
    // ValorOriginal is taken from its column only when a positive adjustment exists; otherwise it
    // equals Valor.
    ValorOriginal = ValorAjuste.Units() > 0 ? Dinheiro(q, "ValorOriginal") : Valor;
    BaixadoPorRenegociacao = Dinheiro(q, "ValorRenegociado");
    Parcela = q.FieldByName("NumParcela").AsInteger();
    QtdeParcela = q.FieldByName("QtdeParcela").AsInteger();
    JurosAcumulado = Dinheiro(q, "JurosAcumulado");
    Juros = Dinheiro(q, "Juros");
    Multa = Dinheiro(q, "Multa");
    UltimoRecebimento = Data(q, "UltimoRecebimento");
    // Kept as the column's raw text, unlike TContaReceber::Valido, which maps only "N" to false.
    Valido = q.FieldByName("Valido").AsString();
    Impresso = q.FieldByName("Impresso").AsString() == "S";
    IdTipoDocumento = q.FieldByName("IdTipoDocumento").AsInteger();
    NossoNumero = q.FieldByName("NossoNumero").AsString();
    IdIndice = q.FieldByName("IdIndice").AsInteger();
    PrecoReferencia = q.FieldByName("PrecoReferencia").AsFloat();
    DataReferencia = Data(q, "DataReferencia");
    Documento = q.FieldByName("Documento").AsString();
    IdDocumento = q.FieldByName("IdDocumento").AsInteger();
    IdPedido = q.FieldByName("IdPedido").AsInteger();
    IdImovelVenda = q.FieldByName("IdImovelVenda").AsInteger();
    IdPortador = q.FieldByName("IdPortador").AsInteger();
    IdCliente = q.FieldByName("IdCliente").AsInteger();
    Cliente = q.FieldByName("Cliente").AsString();
    Fantasia = q.FieldByName("Fantasia").AsString();
    // SPC comes only from queries that select it; when the column is absent, the field keeps its
    // value.
    if (q.FieldExists("SPC")) SPC = q.FieldByName("SPC").AsString();
    // Reset on every read, so a reload that finds no usable quotation does not keep an earlier
    // one.
    CotacaoAtual = 0;
    if (Indexada()) {
        // The correction replaces interest and fine on an indexed instalment.
        Juros = Multa = JurosAcumulado = vnt::Currency();
        // The cutoff is today's server date. A missing or non-positive quotation leaves
        // CotacaoAtual at 0, which makes CorrecaoIndice return 0.
        const std::string hoje = DataIso(vnt::ServerNow());
        vnt::IQueryPtr cotacao = vnt::OpenQuery(kSelectCotacao, IdIndice, IdIndice, hoje);
        if (!cotacao->IsEmpty()) {
            const double valor = cotacao->Fields(0).AsFloat();
            if (valor > 0) CotacaoAtual = valor;
        }
    }
    LoadedFromDataSet = true;
}

vnt::Currency TParcelaReceber::CorrecaoIndice() const {
    if (!Indexada() || CotacaoAtual <= 0) return {};
    // Converts the original and settled values into index units, prices the remaining units at
    // today's quotation rounded to cents, and returns the difference from ValorPendente. Example:
    // ValorOriginal 1000 and PrecoReferencia 2 give 500 units; ValorBaixado 400 gives 200; the
    // remaining 300 at quotation 2.5 is 750; with ValorPendente 600 the correction is 150.
    const double cheia = ValorOriginal.ToDouble() / PrecoReferencia;
    const double baixada = ValorBaixado.ToDouble() / PrecoReferencia;
    const double corrigido = std::round((cheia - baixada) * CotacaoAtual * 100.0) / 100.0;
    return vnt::Currency::FromDouble(corrigido) - ValorPendente;
}

vnt::Currency TParcelaReceber::ValorDevido() const {
    // For an indexed instalment, LoadFromDataSet has already zeroed interest and fine, so only the
    // pending value and the correction usually count.
    return JurosMulta() + ValorPendente + CorrecaoIndice();
}

int TParcelaReceber::DiasAtraso() const {
    // Whole days from the due day to now. Due on day D and now at D+2 15:00 gives 2. Now at D-1
    // noon gives -0.5, which floors to -1, so an instalment not yet due has a negative count.
    return static_cast<int>(std::floor(vnt::ServerNow() - std::floor(Vencimento)));
}

bool TParcelaReceber::AVencer() const {
    // Compares days only, so an instalment due today is not counted as still to fall due.
    return std::floor(vnt::ServerNow()) < std::floor(Vencimento);
}

void TParcelaReceber::Refresh() {
    const std::int32_t id = IdParcela;
    // -1 makes LoadParcela's same-id shortcut miss, so the row is read again before the base
    // Refresh runs.
    IdParcela = -1;
    LoadParcela(id);
    TActiveRecord::Refresh();
}

std::string TParcelaReceber::ToString() const {
    char texto[48];
    // The document id padded to seven digits, the instalment number and the count to three each:
    // IdDocumento 42, Parcela 2, QtdeParcela 5 give "0000042-002/005".
    std::snprintf(texto, sizeof texto, "%.7d-%.3d/%.3d", IdDocumento, Parcela, QtdeParcela);
    return texto;
}

vnt::TPrimaryKey TParcelaReceber::GetPrimaryKey() const {
    return vnt::MakePrimaryKey({"Empresa", Empresa, "IdParcela", IdParcela});
}

void TParcelaReceber::Save() {
    // Only new or persisted instalments are written; any other state returns without touching the
    // database.
    if (State != rsNew && State != rsPersisted) return;
    vnt::TAtomicSave::Run(Connection(), [this] {
        CheckValid();
        // When the transaction fails, IdParcela goes back to its earlier value, so a new
        // instalment returns to 0 and takes a fresh generator id on the next Save.
        vnt::TAtomicSave::RememberValue(this, IdParcela);
        if (IdParcela == 0)
            IdParcela = static_cast<std::int32_t>(vnt::GenNextId("TRecParcela_Gen"));
        vnt::TQueryBuilder& b = QueryBuilder();
        // Update-or-insert keyed by the primary key, so the same statement writes new rows and
        // stored ones.
        b.NewStatement(vnt::qkUpdateOrInsert, kTabelaParcela);
        b.AddValue("Empresa", Empresa);
        b.AddValue("IdParcela", IdParcela);
        b.AddValue("IdTipoDocumento", IdTipoDocumento);
        b.AddValue("IdDocumento", IdDocumento);
        b.AddValue("IdCliente", IdCliente);
        b.AddValue("IdConveniado", IdConveniado);
        b.AddValue("Parcela", Parcela);
        b.AddValue("Vencimento", vnt::TVariant::FromDateTime(Vencimento));
        b.AddValue("Competencia", Competencia.Texto());
        b.AddValue("Valor", Valor);
        b.AddValue("ValorBaixado", ValorBaixado);
        b.AddValue("IdRegistro", IdRegistro);
        b.AddValue("IdPortador", IdPortador);
        b.AddValue("Impresso", Impresso);
        b.AddValue("UltimoRecebimento", vnt::TVariant::FromDateTime(UltimoRecebimento));
        b.AddValue("NossoNumero", NossoNumero);
        // The index columns are written only for an indexed instalment.
        if (IdIndice > 0) {
            b.AddValue("IdIndice", IdIndice);
            b.AddValue("DataReferencia", vnt::TVariant::FromDateTime(DataReferencia));
            b.AddValue("PrecoReferencia", PrecoReferencia);
        }
        b.Execute();
    });
}

void TParcelaReceber::AssignTo(vnt::TPersistentObject& dest) const {
    // The destination must be an instalment. Its document link is not copied, so a copy keeps the
    // document it was constructed with.
    auto* d = dynamic_cast<TParcelaReceber*>(&dest);
    vnt::Assert(d != nullptr, "Assertion failure", kSource);
    if (d == this) return;
    d->Empresa = Empresa;
    d->IdParcela = IdParcela;
    d->Parcela = Parcela;
    d->IdDocumento = IdDocumento;
    d->IdTipoDocumento = IdTipoDocumento;
    d->IdCliente = IdCliente;
    d->IdConveniado = IdConveniado;
    d->IdRegistro = IdRegistro;
    d->IdPedido = IdPedido;
    d->IdImovelVenda = IdImovelVenda;
    d->IdPortador = IdPortador;
    d->Vencimento = Vencimento;
    d->Competencia = Competencia;
    d->Valor = Valor;
    d->ValorAtual = ValorAtual;
    d->ValorBaixado = ValorBaixado;
    d->ValorPendente = ValorPendente;
    d->ValorAjuste = ValorAjuste;
    d->ValorOriginal = ValorOriginal;
    d->BaixadoPorRenegociacao = BaixadoPorRenegociacao;
    d->JurosAcumulado = JurosAcumulado;
    d->Juros = Juros;
    d->Multa = Multa;
    d->UltimoRecebimento = UltimoRecebimento;
    d->Impresso = Impresso;
    d->NossoNumero = NossoNumero;
    d->IdIndice = IdIndice;
    d->PrecoReferencia = PrecoReferencia;
    d->DataReferencia = DataReferencia;
    d->CotacaoAtual = CotacaoAtual;
    d->Valido = Valido;
    d->SPC = SPC;
    d->Documento = Documento;
    d->QtdeParcela = QtdeParcela;
    d->Emissao = Emissao;
    d->Cliente = Cliente;
    d->Fantasia = Fantasia;
    d->State = State;
}

TContaReceber* TParcelaReceber::ContaReceber() {
    // Without a link, the document is read by id and owned here. If it is not found, conta_ stays
    // null, and the next call tries again.
    if (conta_ == nullptr && IdDocumento != 0) {
        contaPropria_ = TContaReceber::FindById(IdDocumento);
        conta_ = contaPropria_.get();
    }
    return conta_;
}

void TParcelaReceber::SetContaReceber(TContaReceber* conta) {
    // Setting another document drops the owned copy. Setting the same pointer changes nothing, so
    // an owned document is not freed by relinking to it.
    if (conta == conta_) return;
    conta_ = conta;
    contaPropria_.reset();
}

// ---------------------------------------------------------------------------------------
// TParcelasReceber

int TParcelasReceber::Add(std::unique_ptr<TParcelaReceber>& parcela) {
    // Takes the pointer by reference. On -1, nothing is moved and the caller still owns the
    // instalment. An instalment of another document is refused. One whose document is a different
    // object with the same IdDocumento is accepted and relinked to the owner. ContaReceber may
    // read the database here.
    vnt::Assert(parcela != nullptr, "Assertion failure", kSource);
    if (dono_ != nullptr) {
        // A new instalment (no document id yet) has no document to read.
        TContaReceber* outra = parcela->IdDocumento != 0 ? parcela->ContaReceber() : nullptr;
        if (outra != nullptr && outra != dono_ && outra->IdDocumento != dono_->IdDocumento)
            return -1;
        parcela->SetContaReceber(dono_);
    }
    return TActiveCollection::Add(std::move(parcela));
}

// ---------------------------------------------------------------------------------------
// TContaReceber

void TContaReceber::DescribeClass(vnt::TRecordClassBuilder<TContaReceber>& c) {
    c.Table(kTabelaDocumento);
}

// The branch defaults to the company and the emission to now. The origin object always exists,
// which AssignTo and OrigemDocumento rely on.
TContaReceber::TContaReceber()
    : Empresa(EmpresaDeTrabalho()),
      IdFilial(Empresa),
      Emissao(vnt::Now()),
      origem_(std::make_unique<TOrigemDocumento>()) {}

TContaReceber::~TContaReceber() = default;

// Each Find returns nullptr when no row matches; database errors propagate.
std::unique_ptr<TContaReceber> TContaReceber::FindByDocumento(const std::string& documento) {
    auto conta = std::make_unique<TContaReceber>();
    if (!conta->LoadByDocumento(documento)) return nullptr;
    return conta;
}

std::unique_ptr<TContaReceber> TContaReceber::FindByDocumento(const std::string& documento,
                                                              const std::string& origem) {
    auto conta = std::make_unique<TContaReceber>();
    if (!conta->LoadByDocumento(documento, origem)) return nullptr;
    // The query orders by IdDocumento and only the first row is read, so among documents with the
    // same number and origin the lowest id wins.
    return conta;
}

std::unique_ptr<TContaReceber> TContaReceber::FindById(std::int32_t idDocumento) {
    auto conta = std::make_unique<TContaReceber>();
    if (!conta->LoadByIdDocumento(idDocumento)) return nullptr;
    return conta;
}

// Runs before every lookup, so a failed lookup leaves the object with no id and no instalments
// instead of the previous document's. bloqueadas_ becomes 0 (not blocked), not -1 (unknown).
void TContaReceber::Reinicia() {
    IdDocumento = 0;
    if (parcelas_) parcelas_->Clear();
    if (gravadas_) gravadas_->Clear();
    parcelasLidas_ = false;
    IdImovelVenda = 0;
    Valido = true;
    bloqueadas_ = 0;
    Competencia = {};
}

bool TContaReceber::CarregaPor(const std::string& sql,
                               const std::function<void(vnt::IQuery&)>& params) {
    Reinicia();
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(sql);
    // Every lookup is limited to this object's Empresa; the caller's lambda then sets the
    // remaining parameters.
    q.ParamByName("Empresa").SetAsInteger(Empresa);
    params(q);
    q.Open();
    if (q.IsEmpty()) {
        FreeQuery();
        return false;
    }
    LoadFromDataSet(q);
    State = rsPersisted;
    FreeQuery();
    return true;
}

bool TContaReceber::LoadByDocumento(const std::string& documento) {
    // Compared as Save stores it: a longer number is cut to the column.
    const std::string chave =
        vnt::StoredTextOf(Connection(), kTabelaDocumento, "Documento", documento);
    return CarregaPor(kSelectPorDocumento,
                      [&](vnt::IQuery& q) { q.ParamByName("Documento").SetAsString(chave); });
}

bool TContaReceber::LoadByDocumento(const std::string& documento, const std::string& origem) {
    const std::string chave =
        vnt::StoredTextOf(Connection(), kTabelaDocumento, "Documento", documento);
    return CarregaPor(kSelectPorDocumentoEOrigem, [&](vnt::IQuery& q) {
        q.ParamByName("Documento").SetAsString(chave);
        q.ParamByName("Origem").SetAsString(origem);
    });
}

bool TContaReceber::LoadByIdDocumento(std::int32_t idDocumento) {
    return CarregaPor(kSelectPorId, [&](vnt::IQuery& q) {
        q.ParamByName("IdDocumento").SetAsInteger(idDocumento);
    });
}

void TContaReceber::Refresh() {
    const std::int32_t id = IdDocumento;
    // The result is ignored. When the row is gone, the object stays reset with IdDocumento 0, and
    // the base Refresh still runs.
    LoadByIdDocumento(id);
    TActiveRecord::Refresh();
}

void TContaReceber::LoadFromDataSet(const vnt::IQuery& q) {
    Empresa = q.FieldByName("Empresa").AsInteger();
    IdDocumento = q.FieldByName("IdDocumento").AsInteger();
    IdCliente = q.FieldByName("IdCliente").AsInteger();
    IdTipo = q.FieldByName("IdTipo").AsInteger();
    // The origin row is read when asked for: the import never needs it.
    IdOrigem = q.FieldByName("IdOrigem").AsInteger();
    IdFilial = q.FieldByName("IdFilial").AsInteger();
    IdImovelVenda = q.FieldByName("IdImovelVenda").AsInteger();
    Documento = q.FieldByName("Documento").AsString();
    Complemento = q.FieldByName("Complemento").AsString();
    Detalhe = q.FieldByName("Detalhe").AsString();
    Emissao = Data(q, "Emissao");
    Valor = Dinheiro(q, "Valor");
    Valor_entrada = Dinheiro(q, "Valor_entrada");
    QtdeParcela = q.FieldByName("QtdeParcela").AsInteger();
    Origem = q.FieldByName("Origem").AsString();
    IdRegistro = q.FieldByName("IdRegistro").AsInteger();
    IdPedido = q.FieldByName("IdPedido").AsInteger();
    // Any value other than "N", an empty one included, counts as valid.
    Valido = q.FieldByName("Valido").AsString() != "N";
    IdIndice = q.FieldByName("IdIndice").AsInteger();
    DataReferencia = Data(q, "DataReferencia");
    PrecoReferencia = q.FieldByName("PrecoReferencia").AsFloat();
    // Computed when first asked for (the import sets it without asking).
    bloqueadas_ = -1;
    LoadedFromDataSet = true;
}

bool TContaReceber::ParcelasBloqueadas() {
    // Computed once per read. The document is blocked when any instalment's value differs from its
    // pending value; otherwise it is blocked when any instalment has a ticket. The cache holds
    // until a reload, Reinicia or SetParcelasBloqueadas. The queries use the working company, not
    // Empresa.
    if (bloqueadas_ < 0) {
        bloqueadas_ = 0;
        if (IdDocumento != 0) {
            const std::int32_t empresa = EmpresaDeTrabalho();
            vnt::IQueryPtr q = vnt::OpenQuery(kSelectBaixadas, empresa, IdDocumento);
            bool achou = !q->IsEmpty();
            if (!achou) {
                q = vnt::OpenQuery(kSelectBoletos, empresa, IdDocumento);
                achou = !q->IsEmpty();
            }
            bloqueadas_ = achou ? 1 : 0;
        }
    }
    return bloqueadas_ == 1;
}

void TContaReceber::SetParcelasBloqueadas(bool valor) {
    // Overrides the cached answer, so Save takes the header-only path (or not) without querying.
    bloqueadas_ = valor ? 1 : 0;
}

vnt::TPrimaryKey TContaReceber::GetPrimaryKey() const {
    return vnt::MakePrimaryKey({"Empresa", Empresa, "IdDocumento", IdDocumento});
}

void TContaReceber::SetIdTipo(std::int32_t id) {
    IdTipo = id;
    // The type is reloaded only when it was created before; otherwise TipoDocumento reads it when
    // first asked.
    if (tipo_) tipo_->Load(id);
}

void TContaReceber::SetIdOrigem(std::int32_t id) {
    IdOrigem = id;
    // Reads the new origin at once through OrigemDocumento.
    OrigemDocumento();
}

TTipoDocumento& TContaReceber::TipoDocumento() {
    if (!tipo_) tipo_ = std::make_unique<TTipoDocumento>();
    // Reloaded when the id changed or the object is not persisted, for example after a failed
    // read.
    if (tipo_->IdTipo != IdTipo || tipo_->State != rsPersisted) tipo_->Load(IdTipo);
    return *tipo_;
}

TOrigemDocumento& TContaReceber::OrigemDocumento() {
    // Reloaded when the id changed. A zero id is read only when it differs from the one held.
    if (origem_->IdOrigem != IdOrigem || (IdOrigem != 0 && origem_->State != rsPersisted))
        origem_->Load(IdOrigem);
    return *origem_;
}

TCliente& TContaReceber::Cliente() {
    if (!cliente_) cliente_ = std::make_unique<TCliente>();
    if (cliente_->IdCliente != IdCliente) {
        // Client 0 replaces the object with an empty one instead of loading id 0.
        if (IdCliente == 0)
            cliente_ = std::make_unique<TCliente>();
        else
            cliente_->Load(IdCliente);
    }
    return *cliente_;
}

void TContaReceber::AtribuiCliente(const TCliente& source) {
    if (!cliente_) cliente_ = std::make_unique<TCliente>();
    // Copies the given client without reading the database; IdCliente follows the copied client.
    source.AssignTo(*cliente_);
    IdCliente = source.IdCliente;
}

TParcelasReceber& TContaReceber::Parcelas() {
    if (!parcelas_) parcelas_ = std::make_unique<TParcelasReceber>(this);
    if (!gravadas_) gravadas_ = std::make_unique<TParcelasReceber>(this);
    // The instalments are read once, and only for a stored document. parcelasLidas_ keeps a
    // document with no instalments from being queried on every call.
    if (IdDocumento > 0 && parcelas_->Count() == 0 && !parcelasLidas_) LeParcelas();
    return *parcelas_;
}

TParcelasReceber& TContaReceber::ParcelasGravadas() {
    // Creates both lists and performs the first read, so gravadas_ is never dereferenced before it
    // exists.
    Parcelas();
    return *gravadas_;
}

void TContaReceber::LeParcelas() {
    parcelasLidas_ = true;
    const std::int32_t empresa = EmpresaDeTrabalho();
    vnt::IQueryPtr q =
        vnt::OpenQuery(kSelectParcelas, empresa, IdDocumento, empresa, IdDocumento, IdDocumento);
    for (; !q->Eof(); q->Next()) {
        // Each instalment is read by its own query. A copy goes to gravadas_, so Save and AssignTo
        // have the state as first read alongside the edited one.
        auto parcela = std::make_unique<TParcelaReceber>(*this);
        parcela->LoadParcela(q->FieldByName("IdParcela").AsInteger());
        auto copia = std::make_unique<TParcelaReceber>(*this);
        parcela->AssignTo(*copia);
        parcelas_->Add(parcela);
        gravadas_->Add(copia);
    }
    // The document's competence is taken from its first instalment in Parcela order.
    if (parcelas_->Count() > 0) Competencia = parcelas_->Items(0).Competencia;
}

void TContaReceber::LeParcelasGravadas() {
    // Replaces the stored list with the rows in the database now, own instalments only; the
    // working list is left untouched.
    gravadas_->Clear();
    const std::int32_t empresa = EmpresaDeTrabalho();
    vnt::IQueryPtr q = vnt::OpenQuery(kSelectParcelasGravadas, empresa, IdDocumento);
    for (; !q->Eof(); q->Next()) {
        auto parcela = std::make_unique<TParcelaReceber>(*this);
        parcela->LoadParcela(q->FieldByName("IdParcela").AsInteger());
        gravadas_->Add(parcela);
    }
}

TLancamentosCentroCusto& TContaReceber::CentrosCusto() {
    if (!centros_) {
        centros_ = std::make_unique<TLancamentosCentroCusto>(tlCentroCusto);
        // The base value is taken from Valor when the list is first made; a later change of Valor
        // does not update it.
        centros_->ValorBase = Valor.ToDouble();
    }
    return *centros_;
}

TLancamentosCentroCusto& TContaReceber::Patrimonios() {
    if (!patrimonios_) {
        patrimonios_ = std::make_unique<TLancamentosCentroCusto>(tlPatrimonio);
        patrimonios_->ValorBase = Valor.ToDouble();
    }
    return *patrimonios_;
}

void TContaReceber::AddParcela(std::unique_ptr<TParcelaReceber> parcela) {
    // A null or zero-valued instalment is ignored.
    if (parcela == nullptr || parcela->Valor.Units() == 0) return;
    TParcelasReceber& lista = Parcelas();
    parcela->Emissao = Emissao;
    parcela->IdTipoDocumento = IdTipo;
    parcela->IdCliente = IdCliente;
    // Uses the count before adding: the first instalment gets the document's competence, the
    // second the next month, and so on.
    parcela->Competencia = Competencia.Avanca(lista.Count());
    // A refused instalment leaves the number and QtdeParcela unchanged.
    if (lista.Add(parcela) < 0) return;
    // The number is the 1-based position in the list, and QtdeParcela follows the count.
    lista.Items(lista.Count() - 1).Parcela = lista.Count();
    QtdeParcela = lista.Count();
}

void TContaReceber::AddParcelas(
    const std::vector<std::pair<vnt::TDateTime, vnt::Currency>>& parcelas) {
    for (const auto& [vencimento, valor] : parcelas)
        AddParcela(std::make_unique<TParcelaReceber>(vencimento, valor));
}

void TContaReceber::Save() {
    // A deleted document is saved by cancelling it.
    if (State == rsDeleted) {
        Cancela();
        return;
    }
    if (State != rsNew && State != rsPersisted) return;
    vnt::TAtomicSave::Run(Connection(), [this] {
        CheckValid();
        // Once an instalment is settled, adjusted or has a ticket, only the header's origin,
        // branch, number, complement and emission are updated. Values, client and instalments stay
        // as stored.
        if (State == rsPersisted && IdDocumento != 0 && ParcelasBloqueadas()) {
            vnt::TQueryBuilder& b = QueryBuilder();
            b.NewStatement(vnt::qkUpdate, kTabelaDocumento);
            b.AddValue("IdOrigem", IdOrigem);
            b.AddValue("IdFilial", IdFilial);
            b.AddValue("Documento", Documento);
            b.AddValue("Complemento", Complemento);
            b.AddValue("Emissao", vnt::TVariant::FromDateTime(Emissao));
            b.AddWhereValue("Empresa", Empresa);
            b.AddWhereValue("IdDocumento", IdDocumento);
            b.Execute();
            return;
        }
        // New when there is no id yet or the state says new; GravaCabecalho then takes a generator
        // id and inserts.
        const bool novo = IdDocumento == 0 || State == rsNew;
        // A failed transaction puts back the id and count, so a new document is inserted again on
        // the next Save.
        vnt::TAtomicSave::RememberValue(this, IdDocumento);
        vnt::TAtomicSave::RememberValue(this, QtdeParcela);
        // The apportionments and TPlcMovimento rows of a stored document are removed before the
        // rewrite; GravaRateio writes the cost-centre apportionment back.
        if (IdDocumento != 0) {
            const TOrigemLancamento origem{olRecDocumento, IdDocumento};
            TLancamentosCentroCusto::DeleteByOrigem(tlPatrimonio, origem);
            TLancamentosCentroCusto::DeleteByOrigem(tlCentroCusto, origem);
            vnt::DeleteFrom("TPlcMovimento", "Empresa=%d AND IdRecDocumento=%d", Empresa,
                            IdDocumento);
        }
        // The header goes first because it assigns IdDocumento, which the down payment and
        // instalments write.
        GravaCabecalho(novo);
        GravaEntrada(novo);
        GravaParcelas(novo);
        GravaRateio();
    });
    // Called only after the transaction completed, never for the header-only or failed paths'
    // rollback.
    if (AposGravar) AposGravar(*this);
}

void TContaReceber::Cancela() {
    vnt::TAtomicSave::Run(Connection(), [this] {
        CheckValid();
        // What is stored now decides, not what an earlier read left in memory.
        ParcelasGravadas();
        LeParcelasGravadas();
        for (const TParcelaReceber& parcela : *gravadas_) {
            // Any stored instalment with a renegotiated or settled value refuses the cancellation
            // before anything is written.
            if (parcela.BaixadoPorRenegociacao.Units() > 0)
                throw vnt::EValidationError(
                    "Não é possível cancelar! Existem parcelas renegociadas");
            if (parcela.ValorBaixado.Units() > 0)
                throw vnt::EValidationError("Não é possível cancelar! Existem baixas em parcelas");
        }
        vnt::TQueryBuilder& b = QueryBuilder();
        b.NewStatement(vnt::qkUpdate, kTabelaDocumento);
        b.AddValue("Valido", std::string("N"));
        b.AddWhereValue("Empresa", Empresa);
        b.AddWhereValue("IdDocumento", IdDocumento);
        b.Execute();
        // The down payment is settled when the document is made: that settlement goes too.
        {
            const vnt::IQueryPtr q = vnt::OpenQuery(kSelectBaixaEntrada, Empresa, IdDocumento);
            if (!q->Eof())
                TBaixaDeContaReceber::CancelarBaixa(q->FieldByName("IdBaixa").AsInteger(),
                                                    q->FieldByName("IdRegistro").AsInteger());
        }
        const TOrigemLancamento origem{olRecDocumento, IdDocumento};
        TLancamentosCentroCusto::DeleteByOrigem(tlPatrimonio, origem);
        TLancamentosCentroCusto::DeleteByOrigem(tlCentroCusto, origem);
        vnt::DeleteFrom("TPlcMovimento", "Empresa=%d AND IdRecDocumento=%d", Empresa, IdDocumento);
        // Valido returns to its earlier value if the transaction fails.
        vnt::TAtomicSave::RememberValue(this, Valido);
        Valido = false;
    });
    // Posted only after the transaction succeeded; an exception above skips it.
    vnt::EventBus().Post(std::make_unique<TEventoCancelamentoContaReceber>(*this));
}

void TContaReceber::GravaCabecalho(bool novo) {
    vnt::TQueryBuilder& b = QueryBuilder();
    if (novo) {
        // The generator id is put back by Save's RememberValue when the transaction fails.
        IdDocumento = static_cast<std::int32_t>(vnt::GenNextId("TRecDocumento_Gen"));
        b.NewStatement(vnt::qkInsert, kTabelaDocumento);
        b.AddValue("Empresa", Empresa);
        b.AddValue("IdDocumento", IdDocumento);
        b.AddValue("IdRegistro", IdRegistro);
        // The payment-form register is written only when positive. The user name is empty without
        // a current user. These columns are set on insert only.
        if (IdRegistroForma > 0) b.AddValue("IdRegistroForma", IdRegistroForma);
        b.AddValue("IdPedido", IdPedido);
        b.AddValue("IdImovelVenda", IdImovelVenda);
        b.AddValue("Usuario", UsuarioAtual != nullptr ? UsuarioAtual->Nome : std::string());
    } else {
        b.NewStatement(vnt::qkUpdate, kTabelaDocumento);
    }
    b.AddValue("IdCliente", IdCliente);
    b.AddValue("IdConveniado", IdConveniado);
    b.AddValue("IdOrigem", IdOrigem);
    b.AddValue("Origem", Origem);
    b.AddValue("IdFilial", IdFilial);
    b.AddValue("IdTipo", IdTipo);
    b.AddValue("Documento", Documento);
    b.AddValue("Complemento", Complemento);
    b.AddValue("Emissao", vnt::TVariant::FromDateTime(Emissao));
    b.AddValue("Valor", Valor);
    b.AddValue("valor_entrada", Valor_entrada);
    b.AddValue("QtdeParcela", QtdeParcela);
    b.AddValue("Valido", Valido);
    // An update is keyed by company and document id; an insert carries them as values.
    if (!novo) {
        b.AddWhereValue("Empresa", Empresa);
        b.AddWhereValue("IdDocumento", IdDocumento);
    }
    b.Execute();
}

void TContaReceber::GravaEntrada(bool novo) {
    // A new document has no stored down payment to replace.
    if (!novo)
        QueryBuilder().DeleteRowsFmt(kTabelaParcela, "Empresa=%d AND IdDocumento=%d AND Parcela=0",
                                     Empresa, IdDocumento);
    // Zero or negative means no down payment row.
    if (Valor_entrada.Units() <= 0) return;
    TParcelaReceber entrada;
    entrada.Empresa = Empresa;
    entrada.IdDocumento = IdDocumento;
    entrada.IdTipoDocumento = IdTipo;
    entrada.Parcela = 0;
    entrada.Valor = Valor_entrada;
    // The down payment is stored fully settled on the emission day, with a new id from its own
    // Save.
    entrada.ValorBaixado = Valor_entrada;
    entrada.IdRegistro = IdRegistro;
    entrada.Vencimento = Emissao;
    entrada.UltimoRecebimento = Emissao;
    entrada.IdCliente = IdCliente;
    entrada.Save();
}

// Matches working and stored instalments by position. A stored row beyond the working list is
// deleted unless it has settlements. A working instalment beyond the stored list is inserted with
// number i+1. A pair updates the stored row. Example: 2 working and 3 stored instalments update
// rows one and two and delete the third if nothing of it was settled.
void TContaReceber::GravaParcelas(bool novo) {
    TParcelasReceber& atuais = Parcelas();
    const int antes = atuais.Count();
    // Instalments added by a save that fails go again: the next save adds them anew.
    vnt::TAtomicSave::Remember(this, [this, antes] {
        while (parcelas_->Count() > antes) parcelas_->Remove(parcelas_->Items(antes));
        gravadas_->Clear();
    });
    // A document without instalments gets one for its whole value, due on the emission day.
    if (atuais.Count() == 0) AddParcela(std::make_unique<TParcelaReceber>(Emissao, Valor));
    TParcelasReceber& gravadas = *gravadas_;
    // A new document has no stored instalments to compare with.
    if (novo)
        gravadas.Clear();
    else
        LeParcelasGravadas();

    const int total = std::max(atuais.Count(), gravadas.Count());
    for (int i = 0; i < total; ++i) {
        if (i >= atuais.Count()) {
            TParcelaReceber& gravada = gravadas.Items(i);
            if (gravada.ValorBaixado.Units() > 0)
                throw vnt::VntException(
                    "Não é possível excluir parcela !!!\r\nMotivo..: Existe baixas na(s) "
                    "parcela(s) que foram eliminada(s)...");
            vnt::DeleteFrom(kTabelaParcela, "Empresa=%d AND IdParcela=%d", Empresa,
                            gravada.IdParcela);
        } else if (i >= gravadas.Count()) {
            TParcelaReceber& parcela = atuais.Items(i);
            // Number and document id are put back on failure, so a retry numbers and links the
            // instalment again.
            vnt::TAtomicSave::RememberValue(&parcela, parcela.Parcela);
            vnt::TAtomicSave::RememberValue(&parcela, parcela.IdDocumento);
            parcela.Parcela = i + 1;
            parcela.IdDocumento = IdDocumento;
            parcela.IdCliente = IdCliente;
            parcela.IdConveniado = IdConveniado;
            parcela.IdRegistro = IdRegistro;
            parcela.Save();
        } else {
            TParcelaReceber& parcela = atuais.Items(i);
            const TParcelaReceber& gravada = gravadas.Items(i);
            if (parcela.Valor < gravada.ValorBaixado) {
                // When both sides have a single instalment, the message speaks of the document's
                // value rather than an instalment number.
                if (atuais.Count() == 1 && gravadas.Count() == 1)
                    throw vnt::EValidationError(
                        "O novo valor do documento é menor que o valor já baixado.");
                char numero[16];
                // The stored instalment number padded to three digits: 2 gives "002".
                std::snprintf(numero, sizeof numero, "%.3d", gravada.Parcela);
                throw vnt::EValidationError(std::string("O valor da parcela ") + numero +
                                            " é menor que o valor ja baixado.");
            }
            // The i-th working instalment's values are written to the i-th stored row's id;
            // settled values and the instalment number are not touched.
            vnt::TQueryBuilder& b = QueryBuilder();
            b.NewStatement(vnt::qkUpdate, kTabelaParcela);
            b.AddValue("IdCliente", IdCliente);
            b.AddValue("IdConveniado", IdConveniado);
            b.AddValue("IdTipoDocumento", IdTipo);
            b.AddValue("Vencimento", vnt::TVariant::FromDateTime(parcela.Vencimento));
            b.AddValue("Competencia", parcela.Competencia.Texto());
            b.AddValue("Valor", parcela.Valor);
            b.AddValue("NossoNumero", parcela.NossoNumero);
            b.AddWhereValue("Empresa", Empresa);
            b.AddWhereValue("IdParcela", gravada.IdParcela);
            b.Execute();
        }
    }
}

void TContaReceber::GravaRateio() {
    // Without cost-centre entries nothing is written; the origin set below is put back on failure.
    if (!centros_ || centros_->Count() == 0) return;
    vnt::TAtomicSave::RememberValue(this, centros_->Origem);
    centros_->Origem = {olRecDocumento, IdDocumento};
    // The client's display name is read only when the document has a client; otherwise it is
    // empty.
    centros_->ClienteFornecedor = IdCliente != 0 ? Cliente().NomeExibicao() : std::string();
    centros_->Observacao = Complemento;
    centros_->Data = Emissao;
    centros_->Save();
}

void TContaReceber::AssignTo(vnt::TPersistentObject& dest) const {
    // A deep copy: the type field by field, the origin's fields, the client, both instalment lists
    // and both apportionment lists. d's own instalment lists are replaced.
    auto* d = dynamic_cast<TContaReceber*>(&dest);
    vnt::Assert(d != nullptr, "Assertion failure", kSource);
    if (d == this) return;
    d->Empresa = Empresa;
    d->IdDocumento = IdDocumento;
    d->IdCliente = IdCliente;
    d->IdTipo = IdTipo;
    d->IdOrigem = IdOrigem;
    d->IdFilial = IdFilial;
    d->IdImovelVenda = IdImovelVenda;
    d->IdPedido = IdPedido;
    d->IdRegistro = IdRegistro;
    d->IdConveniado = IdConveniado;
    d->IdRegistroForma = IdRegistroForma;
    d->Documento = Documento;
    d->Complemento = Complemento;
    d->Detalhe = Detalhe;
    d->Emissao = Emissao;
    d->Valor = Valor;
    d->Valor_entrada = Valor_entrada;
    d->QtdeParcela = QtdeParcela;
    d->Origem = Origem;
    d->Valido = Valido;
    d->IdIndice = IdIndice;
    d->DataReferencia = DataReferencia;
    d->PrecoReferencia = PrecoReferencia;
    d->Competencia = Competencia;
    d->bloqueadas_ = bloqueadas_;
    d->State = State;
    d->tipo_.reset();
    if (tipo_) {
        d->tipo_ = std::make_unique<TTipoDocumento>();
        d->tipo_->Empresa = tipo_->Empresa;
        d->tipo_->IdTipo = tipo_->IdTipo;
        d->tipo_->Descricao = tipo_->Descricao;
        d->tipo_->Sigla = tipo_->Sigla;
        d->tipo_->CobraJuros = tipo_->CobraJuros;
        d->tipo_->Ativo = tipo_->Ativo;
        d->tipo_->State = tipo_->State;
    }
    d->origem_->IdOrigem = origem_->IdOrigem;
    d->origem_->Descricao = origem_->Descricao;
    d->origem_->State = origem_->State;
    d->cliente_.reset();
    // AtribuiCliente sets d->IdCliente from the client object; the second assignment restores this
    // document's IdCliente.
    if (cliente_) d->AtribuiCliente(*cliente_), d->IdCliente = IdCliente;
    d->parcelas_ = std::make_unique<TParcelasReceber>(d);
    d->gravadas_ = std::make_unique<TParcelasReceber>(d);
    d->parcelasLidas_ = parcelasLidas_;
    // Each copy is built with d as its document and AssignTo does not copy the link, so Add finds
    // d as the owner and accepts it.
    const auto copia = [d](const TParcelasReceber* origem, TParcelasReceber& destino) {
        if (origem == nullptr) return;
        for (const TParcelaReceber& p : *origem) {
            auto nova = std::make_unique<TParcelaReceber>(*d);
            p.AssignTo(*nova);
            destino.Add(nova);
        }
    };
    copia(parcelas_.get(), *d->parcelas_);
    copia(gravadas_.get(), *d->gravadas_);
    d->centros_.reset();
    d->patrimonios_.reset();
    if (centros_) {
        d->centros_ = std::make_unique<TLancamentosCentroCusto>(tlCentroCusto);
        centros_->AssignTo(*d->centros_);
    }
    if (patrimonios_) {
        d->patrimonios_ = std::make_unique<TLancamentosCentroCusto>(tlPatrimonio);
        patrimonios_->AssignTo(*d->patrimonios_);
    }
}

}  // namespace norta

/*
 * Records how a document's value is split among cost centres or patrimony items, as rows of
 * TCCUMovimento. A TLancamentosCentroCusto holds the values that all of one owner document's rows
 * share, along with its entries. Add links each entry back to its collection, and an entry's Save
 * reads the shared values through that link, so an entry can be written only after it is added.
 * The collection's Save sets date, type and kind on every entry and runs their inserts in one
 * transaction. LoadByOrigem reads the rows back and rebuilds each entry around its cost centre or,
 * through BuscaPatrimonio, its patrimony item; DeleteByOrigem removes an owner's rows without a
 * collection.
 */
#include "backoffice/costcentre/ULancamentoCentroCusto.h"

#include <string>

#include "backoffice/core/UContextoTrabalho.h"
#include "foundation/VntException.h"
#include "foundation/VntFormat.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntErrorList.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"

namespace norta {

namespace {

constexpr const char* kSource = "CentroCusto/ULancamentoCentroCusto";
constexpr const char* kTabela = "TCCUMOVIMENTO";
// FormatStr fills in the company, kind, origin column name and origin id; only rows of type "R"
// are read back.
constexpr const char* kSelectPorOrigem =
    "SELECT * FROM TCCUMovimento WHERE Empresa = %d AND Tipo = 'R' AND TipoLancamento = %d AND "
    "%s = %d ";
// vnt::DeleteFrom completes this WHERE clause with the same four values as the select; it has no
// TIPO condition, so rows of every type for that owner match.
constexpr const char* kDeletePorOrigem = "Empresa=%d AND TipoLancamento = %d AND %s=%d";
// Utf8Left cuts Observacao to this many characters before the insert.
constexpr std::size_t kTamanhoObservacao = 255;

}  // namespace

std::function<std::unique_ptr<IPatrimonio>(std::int32_t id)> BuscaPatrimonio;

// olRegistro maps to IdRegistro, the same column that holds the collection's own IdRegistro, which
// is why Save treats that kind separately.
std::string ColunaOrigem(std::uint8_t tipo) {
    switch (tipo) {
        case olPagDocumento:
            return "IdPagDocumento";
        case olRecDocumento:
            return "IdRecDocumento";
        case olRegistro:
            return "IdRegistro";
        case olCtaLancamento:
            return "IdCtaLancamento";
        case olCustoCredito:
            return "IdCustoCredito";
        case olColLancamento:
            return "IdColLancamento";
        default:
            return {};
    }
}

// Example: a stored 4 gives olCtaLancamento, while 7 or -1 give olNenhuma, so an out-of-range
// ORIGEM loads as an entry set with no owner.
std::uint8_t TipoOrigemLido(std::int32_t valor) {
    if (valor < olNenhuma || valor > olColLancamento) return olNenhuma;
    return static_cast<std::uint8_t>(valor);
}

std::string LetraTipo(std::uint8_t tipo) {
    switch (tipo) {
        case ttP:
            return "P";
        case ttL:
            return "L";
        default:
            return "R";
    }
}

// The comparison is exact, so "l" or an empty string reads as ttR.
std::uint8_t TipoDaLetra(const std::string& letra) {
    if (letra == "L") return ttL;
    if (letra == "P") return ttP;
    return ttR;
}

// ---------------------------------------------------------------------------------------
// TLancamentoCentroCusto

void TLancamentoCentroCusto::DescribeClass(vnt::TRecordClassBuilder<TLancamentoCentroCusto>& c) {
    c.Table(kTabela);
}

// The id is read at 157 before the move at 158, because centroCusto is empty afterwards.
TLancamentoCentroCusto::TLancamentoCentroCusto(std::unique_ptr<TCentroCusto> centroCusto,
                                               double valor, double auxiliar)
    : Valor(valor), Auxiliar(auxiliar) {
    if (centroCusto == nullptr) throw vnt::VntException("Centro de Custo não definido!");
    TipoLancamento = tlCentroCusto;
    IdCentroCusto = centroCusto->IdCentroCusto;
    centroCusto_ = std::move(centroCusto);
}

TLancamentoCentroCusto::TLancamentoCentroCusto(std::unique_ptr<IPatrimonio> patrimonio,
                                               double valor, double auxiliar)
    : Valor(valor), Auxiliar(auxiliar) {
    if (patrimonio == nullptr) throw vnt::VntException("Patrimônio não definido!");
    TipoLancamento = tlPatrimonio;
    IdPatrimonio = patrimonio->IdPatrimonio();
    patrimonio_ = std::move(patrimonio);
}

// AssignTo does not copy owner_, so the copy belongs to no collection until it is passed to Add.
TLancamentoCentroCusto::TLancamentoCentroCusto(const TLancamentoCentroCusto& source)
    : vnt::TActiveRecord() {
    source.AssignTo(*this);
}

void TLancamentoCentroCusto::Save() {
    // The inserted row takes the collection's shared values and origin, so an entry that was never
    // added has nowhere to read them from.
    if (owner_ == nullptr) throw vnt::VntException("Lançamento de centro de custo sem coleção!");
    const TLancamentosCentroCusto& dono = *owner_;
    const std::uint8_t origem = dono.Origem.Tipo;
    const std::string coluna = ColunaOrigem(origem);
    // olNenhuma passes with an empty column and writes ORIGEM 0 with no origin column; any other
    // kind without a column is refused before the transaction opens.
    if (origem != olNenhuma && coluna.empty())
        throw vnt::VntException("Origem de lançamento inválida: " + std::to_string(origem));

    vnt::TTransactionScope transacao(Connection());
    const std::int32_t empresa = EmpresaDeTrabalho();
    vnt::TQueryBuilder& b = QueryBuilder();
    b.NewStatement(vnt::qkInsert, kTabela);
    b.AddValue("EMPRESA", empresa);
    b.AddValue("IDUSUARIO", UsuarioDeTrabalho());
    // The next IDMOVIMENTO of this company, read inside the same transaction as the insert.
    b.AddValue("IDMOVIMENTO", GetProximoIdMax(kTabela, "IDMOVIMENTO", empresa));
    b.AddValue("TIPO", LetraTipo(Tipo));
    b.AddValue("TIPOLANCAMENTO", TipoLancamento);
    b.AddValue("IDCENTROCUSTO", IdCentroCusto);
    b.AddValue("IDPATRIMONIO", IdPatrimonio);
    b.AddValue("DATA", vnt::TVariant::FromDateTime(Data));
    b.AddValue("VALOR", Valor);
    b.AddValue("VALORBASE", dono.ValorBase);
    b.AddValue("CLIENTEFORNECEDOR", dono.ClienteFornecedor);
    b.AddValue("OBSERVACAO", vnt::Utf8Left(dono.Observacao, kTamanhoObservacao));
    // A financial register as origin is held in IdRegistro itself: one column, one value.
    b.AddValue("IDREGISTRO", origem == olRegistro ? dono.Origem.Id : dono.IdRegistro);
    b.AddValue("IDPERIODO", dono.IdPeriodo);
    b.AddValue("ORIGEM", origem);
    // olRegistro is skipped here because its id already went into IDREGISTRO above, and adding it
    // again would name that column twice. Example: origin {olPagDocumento, 42} writes
    // IdPagDocumento = 42 and IDREGISTRO = dono.IdRegistro.
    if (origem != olNenhuma && origem != olRegistro) b.AddValue(coluna, dono.Origem.Id);
    b.Execute();
}

// AUXILIAR is not read, so Auxiliar keeps the value given to the constructor.
void TLancamentoCentroCusto::LoadFromDataSet(const vnt::IQuery& dataSet) {
    IdMovimento = dataSet.FieldByName("IDMOVIMENTO").AsInteger();
    IdCentroCusto = dataSet.FieldByName("IDCENTROCUSTO").AsInteger();
    IdPatrimonio = dataSet.FieldByName("IDPATRIMONIO").AsInteger();
    Tipo = TipoDaLetra(dataSet.FieldByName("TIPO").AsString());
    TipoLancamento = static_cast<std::uint8_t>(dataSet.FieldByName("TIPOLANCAMENTO").AsInteger());
    Data = dataSet.FieldByName("DATA").AsDateTime();
    Valor = dataSet.FieldByName("VALOR").AsFloat();
    Indice = dataSet.FieldByName("INDICE").AsFloat();
    LoadedFromDataSet = true;
}

void TLancamentoCentroCusto::AssignTo(vnt::TPersistentObject& dest) const {
    auto* destino = dynamic_cast<TLancamentoCentroCusto*>(&dest);
    vnt::Assert(destino != nullptr, "Assertion failure", kSource);
    if (destino == this) return;
    destino->IdMovimento = IdMovimento;
    destino->IdCentroCusto = IdCentroCusto;
    destino->IdPatrimonio = IdPatrimonio;
    destino->Tipo = Tipo;
    destino->TipoLancamento = TipoLancamento;
    destino->Data = Data;
    destino->Valor = Valor;
    destino->Auxiliar = Auxiliar;
    destino->Indice = Indice;
    // The reset comes first so that a source with no cost centre leaves the destination with none,
    // not with its old one.
    destino->centroCusto_.reset();
    if (centroCusto_ != nullptr) {
        // Building a TCentroCusto throws when there is no working company. Empresa and IdExterno
        // are set by hand because TCentroCusto::AssignTo does not copy them.
        destino->centroCusto_ = std::make_unique<TCentroCusto>();
        destino->centroCusto_->Empresa = centroCusto_->Empresa;
        destino->centroCusto_->IdExterno = centroCusto_->IdExterno;
        centroCusto_->AssignTo(*destino->centroCusto_);
    }
    destino->patrimonio_ = patrimonio_ != nullptr ? patrimonio_->Clone() : nullptr;
}

// ---------------------------------------------------------------------------------------
// TLancamentosCentroCusto

void TLancamentosCentroCusto::DescribeClass(vnt::TRecordClassBuilder<TLancamentosCentroCusto>& c) {
    c.Table(kTabela);
}

TLancamentosCentroCusto::TLancamentosCentroCusto(std::uint8_t tipoLancamento)
    : tipoLancamento_(tipoLancamento) {}

// Example: adding to a collection of 2 entries returns 2. owner_ is set before the entry is
// stored, so its Save can reach the shared values.
int TLancamentosCentroCusto::Add(std::unique_ptr<TLancamentoCentroCusto> entry) {
    vnt::Assert(entry != nullptr, "Assertion failure", kSource);
    entry->owner_ = this;
    items_.push_back(std::move(entry));
    return Count() - 1;
}

TLancamentoCentroCusto& TLancamentosCentroCusto::Items(int index) const {
    if (index < 0 || index >= Count())
        throw vnt::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<std::size_t>(index)];
}

// Each entry's own Data, Tipo and TipoLancamento are overwritten here: an entry built on a
// patrimony item but added to a tlCentroCusto collection is saved as tlCentroCusto.
void TLancamentosCentroCusto::Save() {
    if (items_.empty()) return;
    vnt::TTransactionScope transacao(Connection());
    for (const auto& item : items_) {
        item->Data = Data;
        item->Tipo = ttR;
        item->TipoLancamento = tipoLancamento_;
        item->Save();
    }
}

// The old entries are freed even when the kind has no column and nothing is read.
void TLancamentosCentroCusto::LoadByOrigem(const TOrigemLancamento& origem) {
    Clear();
    const std::string coluna = ColunaOrigem(origem.Tipo);
    if (coluna.empty()) return;
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(
        vnt::FormatStr(kSelectPorOrigem, EmpresaDeTrabalho(), tipoLancamento_, coluna, origem.Id));
    // When there are no rows, the collection stays empty and its shared values keep what they held
    // before.
    if (vnt::ReopenDataSet(q)) LoadFromDataSet(q);
    FreeQuery();
}

void TLancamentosCentroCusto::LoadFromDataSet(const vnt::IQuery& dataSet) {
    ClienteFornecedor = dataSet.FieldByName("CLIENTEFORNECEDOR").AsString();
    Observacao = dataSet.FieldByName("OBSERVACAO").AsString();
    IdRegistro = dataSet.FieldByName("IDREGISTRO").AsInteger();
    IdPeriodo = dataSet.FieldByName("IDPERIODO").AsInteger();
    IdCustoCredito = dataSet.FieldByName("IDCUSTOCREDITO").AsInteger();
    Origem.Tipo = TipoOrigemLido(dataSet.FieldByName("ORIGEM").AsInteger());
    // Example: ORIGEM 2 reads Origem.Id from IdRecDocumento; ORIGEM 0 or an unknown value gives Id
    // 0 without reading any origin column.
    Origem.Id =
        Origem.Tipo != olNenhuma ? dataSet.FieldByName(ColunaOrigem(Origem.Tipo)).AsInteger() : 0;
    LoadedFromDataSet = true;
}

// The shared values come from the first row only; each later row only adds an entry.
void TLancamentosCentroCusto::LoadFromDataSet(vnt::IQuery& dataSet) {
    LoadFromDataSet(static_cast<const vnt::IQuery&>(dataSet));
    for (; !dataSet.Eof(); dataSet.Next()) {
        std::unique_ptr<TLancamentoCentroCusto> entry;
        if (tipoLancamento_ == tlCentroCusto) {
            auto centro = TCentroCusto::FindById(dataSet.FieldByName("IDCENTROCUSTO").AsInteger());
            // A row whose cost centre or item cannot be found is skipped, so Count can be lower
            // than the number of rows read.
            if (centro == nullptr) continue;
            // The entry starts with value 0; LoadFromDataSet then sets Valor from the row.
            entry = std::make_unique<TLancamentoCentroCusto>(std::move(centro), 0.0, 0.0);
        } else {
            std::unique_ptr<IPatrimonio> item;
            if (BuscaPatrimonio)
                item = BuscaPatrimonio(dataSet.FieldByName("IDPATRIMONIO").AsInteger());
            if (item == nullptr) continue;
            entry = std::make_unique<TLancamentoCentroCusto>(std::move(item), 0.0, 0.0);
        }
        entry->LoadFromDataSet(static_cast<const vnt::IQuery&>(dataSet));
        Add(std::move(entry));
    }
}

void TLancamentosCentroCusto::AssignTo(vnt::TPersistentObject& dest) const {
    auto* destino = dynamic_cast<TLancamentosCentroCusto*>(&dest);
    vnt::Assert(destino != nullptr, "Assertion failure", kSource);
    if (destino == this) return;
    destino->tipoLancamento_ = tipoLancamento_;
    destino->Origem = Origem;
    destino->Data = Data;
    destino->ValorBase = ValorBase;
    destino->ClienteFornecedor = ClienteFornecedor;
    destino->Observacao = Observacao;
    destino->IdRegistro = IdRegistro;
    destino->IdPeriodo = IdPeriodo;
    destino->IdCustoCredito = IdCustoCredito;
    // Each entry is copied through the copy constructor and then bound to the destination by Add,
    // so no entry is ever shared between two collections.
    destino->Clear();
    for (const auto& item : items_) destino->Add(std::make_unique<TLancamentoCentroCusto>(*item));
}

int TLancamentosCentroCusto::DeleteByOrigem(std::uint8_t tipoLancamento,
                                            const TOrigemLancamento& origem) {
    const std::string coluna = ColunaOrigem(origem.Tipo);
    // When the kind has no column, no statement runs and 0 is returned.
    if (coluna.empty()) return 0;
    return vnt::DeleteFrom("TCCUMovimento", kDeletePorOrigem, EmpresaDeTrabalho(), tipoLancamento,
                           coluna, origem.Id);
}

}  // namespace norta

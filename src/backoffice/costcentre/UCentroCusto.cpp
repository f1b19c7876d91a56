/*
 * Reads and writes the cost centres of TCCUCENTROCUSTO, keyed by company and id. The company comes
 * from the working context when the object is built. The finders build a fresh object, prepare a
 * query on it and either load the first row or return nullptr. Save runs the delete or the write
 * and then the AJUSTACENTROCUSTO procedure inside one atomic save, which rolls the state, id and
 * Ativo back if it fails. WriteRecord inserts with the next free id or updates by key, and
 * AdicionaValores supplies the same column list to writes and to Retrato.
 */
#include "backoffice/costcentre/UCentroCusto.h"

#include "backoffice/core/UContextoTrabalho.h"
#include "backoffice/core/UEmpresa.h"
#include "backoffice/core/USessaoAtiva.h"
#include "backoffice/core/UUsuario.h"
#include "foundation/VntException.h"
#include "foundation/VntFormat.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntTableMetadata.h"

namespace norta {

namespace {

constexpr const char* kSource = "CentroCusto/UCentroCusto";
constexpr const char* kTabela = "TCCUCENTROCUSTO";
constexpr const char* kNaoEncontrado = "Centro de custo não encontrado !!!";
constexpr const char* kSelectPorId =
    "Select * From TCCUCENTROCUSTO Where Empresa = %d AND IDCENTROCUSTO = %d ";
constexpr const char* kSelectPorIdExterno =
    "SELECT * FROM TCCUCENTROCUSTO\n"
    "WHERE EMPRESA = :EMPRESA AND ID_EXTERNO = :ID_EXTERNO";
constexpr const char* kSelectPorDescricao =
    "SELECT * FROM TCCUCENTROCUSTO\n"
    "WHERE EMPRESA = :EMPRESA AND UPPER(DESCRICAO) = UPPER(:DESCRICAO)";
constexpr const char* kAjusta = "EXECUTE PROCEDURE AJUSTACENTROCUSTO";

// Opens the query already prepared on the cost centre's own query; the cost centre loaded from
// the first row, or nullptr when there is none.
std::unique_ptr<TCentroCusto> AbreBusca(std::unique_ptr<TCentroCusto> centro) {
    // The query must already have its SQL and parameters set by the caller.
    vnt::IQuery& q = centro->Query();
    q.Open();
    if (q.IsEmpty()) return nullptr;
    centro->LoadFromDataSet(q);
    // A found cost centre counts as stored, so its next Save updates it.
    centro->State = vnt::TActiveRecord::rsPersisted;
    centro->FreeQuery();
    return centro;
}

}  // namespace

void TCentroCusto::DescribeClass(vnt::TRecordClassBuilder<TCentroCusto>& c) {
    c.Table(kTabela)
        .Key("EMPRESA", &TCentroCusto::Empresa)
        .Id("IDCENTROCUSTO", &TCentroCusto::IdCentroCusto, vnt::TIdStrategy::MaxPlusOne)
        .Field("IDCENTROCUSTOPAI", &TCentroCusto::IdCentroCustoPai)
        .Field("TIPO", &TCentroCusto::Tipo)
        .Field("DESCRICAO", &TCentroCusto::Descricao)
        .Field("ID_EXTERNO", &TCentroCusto::IdExterno)
        .Field("ABREVIATURA", &TCentroCusto::Abreviatura)
        .Field("ATIVO", &TCentroCusto::Ativo);
}

// The company is fixed when the object is built; every lookup and write uses it.
TCentroCusto::TCentroCusto() : Empresa(EmpresaDeTrabalho()) {}

std::unique_ptr<TCentroCusto> TCentroCusto::FindById(std::int32_t id) {
    auto centro = std::make_unique<TCentroCusto>();
    try {
        centro->Load(id);
    } catch (const vnt::ERecordNotFound&) {
        return nullptr;
    }
    return centro;
}

std::unique_ptr<TCentroCusto> TCentroCusto::FindByIdExterno(std::int64_t idExterno) {
    auto centro = std::make_unique<TCentroCusto>();
    vnt::IQuery& q = centro->Query();
    q.SetSQL(kSelectPorIdExterno);
    q.ParamByName("EMPRESA").SetAsInteger(centro->Empresa);
    // Looked up through the low 32 bits, as the link has always been read.
    q.ParamByName("ID_EXTERNO")
        .SetAsInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(idExterno)));
    return AbreBusca(std::move(centro));
}

std::unique_ptr<TCentroCusto> TCentroCusto::FindByDescricao(const std::string& descricao) {
    auto centro = std::make_unique<TCentroCusto>();
    vnt::IQuery& q = centro->Query();
    q.SetSQL(kSelectPorDescricao);
    q.ParamByName("EMPRESA").SetAsInteger(centro->Empresa);
    // Looked up as Save stores it: cut to the column (a longer parameter is refused).
    std::string chave = vnt::Trim(descricao);
    // A length of 0 or less leaves the text uncut.
    const int tamanho =
        vnt::TableList.Get(kTabela, q.Connection())->FindColumn("DESCRICAO").CharacterLength;
    if (tamanho > 0 && vnt::Utf8Length(chave) > static_cast<std::size_t>(tamanho))
        chave = vnt::Utf8Left(chave, static_cast<std::size_t>(tamanho));
    q.ParamByName("DESCRICAO").SetAsString(chave);
    return AbreBusca(std::move(centro));
}

void TCentroCusto::Load(std::int32_t id) {
    // Id 0, or the id already held, returns without reading, so the same id is never refreshed
    // from the table.
    if (id == 0 || id == IdCentroCusto) return;
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(vnt::FormatStr(kSelectPorId, Empresa, id));
    if (!vnt::ReopenDataSet(q)) {
        FreeQuery();
        throw vnt::ERecordNotFound(kNaoEncontrado);
    }
    LoadFromDataSet(q);
    FreeQuery();
}

void TCentroCusto::LoadFromDataSet(const vnt::IQuery& dataSet) {
    IdCentroCusto = dataSet.FieldByName("IDCENTROCUSTO").AsInteger();
    IdCentroCustoPai = dataSet.FieldByName("IDCENTROCUSTOPAI").AsInteger();
    Descricao = dataSet.FieldByName("DESCRICAO").AsString();
    Abreviatura = dataSet.FieldByName("ABREVIATURA").AsString();
    Tipo = static_cast<std::uint8_t>(dataSet.FieldByName("TIPO").AsInteger());
    // Only "S" is active.
    Ativo = dataSet.FieldByName("ATIVO").AsString() == "S";
    // The whole value: cutting it to 32 bits here would corrupt the link on the next Save.
    IdExterno = dataSet.FieldByName("ID_EXTERNO").AsLargeInt();
    LoadedFromDataSet = true;
}

void TCentroCusto::Save() {
    // Records in any other state are not written.
    if (State != rsNew && State != rsPersisted && State != rsDeleted) return;
    vnt::TAtomicSave::Run(Connection(), [this] {
        // Rolled back: the object must not keep an id that was never stored.
        vnt::TAtomicSave::RememberValue(this, State);
        vnt::TAtomicSave::RememberValue(this, IdCentroCusto);
        vnt::TAtomicSave::RememberValue(this, Ativo);
        if (State == rsDeleted) {
            vnt::TQueryBuilder& b = QueryBuilder();
            b.NewStatement(vnt::qkDelete, kTabela);
            b.AddWhereValue("EMPRESA", Empresa);
            b.AddWhereValue("IDCENTROCUSTO", IdCentroCusto);
            b.Execute();
        } else {
            WriteRecord();
        }
        // The procedure runs after the write, inside the same atomic save.
        vnt::IQuery& q = Query();
        q.Close();
        q.SetSQL(kAjusta);
        q.ExecSQL();
    });
    FreeQuery();
    // Once inserted, a second Save must update the row, not insert a copy.
    if (State == rsNew) State = rsPersisted;
}

std::string TCentroCusto::Retrato() {
    // Built by the builder that writes them, so texts compare as they would be stored.
    vnt::TQueryBuilder& b = QueryBuilder();
    b.NewStatement(vnt::qkUpdate, kTabela);
    // Without the user column, so the snapshot does not depend on who is working.
    AdicionaValores(b, false);
    return b.GetSQL();
}

void TCentroCusto::AdicionaValores(vnt::TQueryBuilder& b, bool comUsuario) {
    b.AddValue("IDCENTROCUSTOPAI", IdCentroCustoPai);
    b.AddValue("DESCRICAO", Descricao);
    b.AddValue("ABREVIATURA", Abreviatura);
    if (comUsuario) b.AddValue("IDUSUARIO", UsuarioDeTrabalho());
    b.AddValue("TIPO", Tipo);
    b.AddValue("ATIVO", Ativo);
    b.AddValue("ID_EXTERNO", IdExterno);
}

void TCentroCusto::WriteRecord() {
    vnt::TQueryBuilder& b = QueryBuilder();
    if (State == rsPersisted) {
        b.NewStatement(vnt::qkUpdate, kTabela);
        b.AddWhereValue("EMPRESA", Empresa);
        b.AddWhereValue("IDCENTROCUSTO", IdCentroCusto);
    } else {
        // The next free id for this company; a new record is always written as active.
        IdCentroCusto = GetProximoIdMax(kTabela, "IDCENTROCUSTO", Empresa);
        Ativo = true;
        b.NewStatement(vnt::qkInsert, kTabela);
        b.AddValue("IDCENTROCUSTO", IdCentroCusto);
        b.AddValue("EMPRESA", Empresa);
    }
    AdicionaValores(b, true);
    b.Execute();
    // An update that reaches no row would drop the changes without a word.
    if (State == rsPersisted && b.RowsAffected() == 0) throw vnt::ERecordNotFound(kNaoEncontrado);
}

void TCentroCusto::AssignTo(vnt::TPersistentObject& dest) const {
    auto* destino = dynamic_cast<TCentroCusto*>(&dest);
    // Only cost centres can receive a copy. Empresa and IdExterno are not copied.
    vnt::Assert(destino != nullptr, "Assertion failure", kSource);
    destino->IdCentroCusto = IdCentroCusto;
    destino->IdCentroCustoPai = IdCentroCustoPai;
    destino->Descricao = Descricao;
    destino->Abreviatura = Abreviatura;
    destino->Ativo = Ativo;
    destino->Tipo = Tipo;
}

}  // namespace norta

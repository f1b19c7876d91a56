/*
 * Reads the shared city registry into TCidade objects with their state and country. One joined
 * query per city fills TCidade's columns, and TCidade::LoadFromDataSet passes the same row on to
 * TUnidadeFederativa and then TPais, which pick out the aliased state and country columns. Load
 * reads by id and LoadByNome by name and state, and both release the query with FreeQuery on every
 * path.
 */
#include "backoffice/core/UCidade.h"

#include "foundation/VntFormat.h"
#include "foundation/VntMascara.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntSqlFormat.h"
#include "foundation/database/VntTableMetadata.h"

namespace norta {

namespace {

// A column that the row may lack: empty text when absent or NULL.
std::string TextoOpcional(const vnt::IQuery& dataSet, std::string_view campo) {
    return dataSet.FieldExists(campo) ? dataSet.FieldByName(campo).AsString() : std::string();
}

// Integer counterpart of TextoOpcional: 0 when the row has no such column.
std::int32_t InteiroOpcional(const vnt::IQuery& dataSet, std::string_view campo) {
    return dataSet.FieldExists(campo) ? dataSet.FieldByName(campo).AsInteger() : 0;
}

}  // namespace

std::string NormalizaDDD(std::string_view texto) {
    // Only the first three characters are trimmed, then two are kept: " 11" gives "11" and "011"
    // gives "01". "5" is one character long, so the next line returns the empty text.
    std::string ddd = vnt::Utf8Left(vnt::Trim(vnt::Utf8Left(texto, 3)), 2);
    if (vnt::Utf8Length(ddd) < 2) return {};
    return ddd;
}

// ---------------------------------------------------------------------------------------
// TPais

void TPais::DescribeClass(vnt::TRecordClassBuilder<TPais>& c) {
    c.Table("TGerPaises").Key("Sigla", &TPais::Sigla);
}

void TPais::LoadFromDataSet(const vnt::IQuery& dataSet) {
    Sigla = vnt::Utf8Left(TextoOpcional(dataSet, "SiglaPais"), 3);
    Nome = TextoOpcional(dataSet, "NomePais");
    Codigo = InteiroOpcional(dataSet, "CodPais");
    // DDI starts at "55" on each load, so a value from an earlier row does not survive a row whose
    // DDI is absent or NULL.
    DDI = "55";
    if (dataSet.FieldExists("DDI") && !dataSet.FieldByName("DDI").IsNull())
        DDI = vnt::Utf8Left(dataSet.FieldByName("DDI").AsString(), 3);
    LoadedFromDataSet = true;
}

void TPais::AssignTo(vnt::TPersistentObject& dest) const {
    auto* pais = dynamic_cast<TPais*>(&dest);
    if (pais == nullptr) return TActiveRecord::AssignTo(dest);
    pais->Sigla = Sigla;
    pais->Nome = Nome;
    pais->Codigo = Codigo;
    pais->DDI = DDI;
}

// ---------------------------------------------------------------------------------------
// TUnidadeFederativa

void TUnidadeFederativa::DescribeClass(vnt::TRecordClassBuilder<TUnidadeFederativa>& c) {
    c.Table("TGerEstados").Key("UF", &TUnidadeFederativa::UF);
}

void TUnidadeFederativa::LoadFromDataSet(const vnt::IQuery& dataSet) {
    CodigoIBGE = InteiroOpcional(dataSet, "CodIBGEEstado");
    Nome = TextoOpcional(dataSet, "NomeEstado");
    UF = vnt::Utf8Left(TextoOpcional(dataSet, "UF"), 3);
    SiglaPais = vnt::Utf8Left(TextoOpcional(dataSet, "SiglaPais"), 3);
    // The country reads SiglaPais, NomePais and CodPais from this same row, which the city queries
    // supply as aliases of the country join.
    Pais.LoadFromDataSet(dataSet);
    LoadedFromDataSet = true;
}

void TUnidadeFederativa::AssignTo(vnt::TPersistentObject& dest) const {
    auto* estado = dynamic_cast<TUnidadeFederativa*>(&dest);
    if (estado == nullptr) return TActiveRecord::AssignTo(dest);
    estado->CodigoIBGE = CodigoIBGE;
    estado->Nome = Nome;
    estado->UF = UF;
    estado->SiglaPais = SiglaPais;
    Pais.AssignTo(estado->Pais);
}

// ---------------------------------------------------------------------------------------
// TCidade

void TCidade::DescribeClass(vnt::TRecordClassBuilder<TCidade>& c) {
    c.Table("TGerCidade").Key("IdCidade", &TCidade::IdCidade);
}

void TCidade::Clear() {
    IdCidade = 0;
    Nome.clear();
    CEP.clear();
    DDD.clear();
    CodigoIBGE = 0;
    Tipo = "M";
    IssQn = 0;
    Usuario.clear();
}

void TCidade::Load(std::int32_t idCidade) {
    // Returning when the id is already held lets Cidade() call Load on every access without
    // querying again; id 0 leaves the object as it is.
    if (idCidade == 0 || idCidade == IdCidade) return;
    // Cleared before the query, so when the read fails the exception leaves an emptied city behind
    // rather than the previous one.
    Clear();
    if (!LeCidade(vnt::FormatStr(SqlPorId, idCidade)))
        throw vnt::ERecordNotFound(vnt::FormatStr("Cidade não localizada !!! (Id: %d)", idCidade));
}

bool TCidade::LoadByNome(const std::string& nome, const std::string& uf) {
    // Upper-cased for ASCII letters only, so accented lower-case letters stay as given, and the
    // loop below accepts only rows equal to these texts.
    const std::string nomeMaiusculo = vnt::UpperAscii(vnt::StorableText(nome));
    const std::string ufMaiuscula = vnt::UpperAscii(vnt::StorableText(uf));
    vnt::IQuery& query = Query();
    // No stored city has a name longer than its column, and the index refuses such a key.
    const auto tabela = vnt::TableList.Get("TGerCidade", query.Connection());
    const auto cabe = [&tabela](const std::string& texto, const char* coluna) {
        const int tamanho = tabela->FindColumn(coluna).CharacterLength;
        // A column length of 0 or less lets any text through; otherwise characters are counted,
        // not bytes, so with length 40 a 41-character name fails.
        return tamanho <= 0 || vnt::Utf8Length(texto) <= static_cast<std::size_t>(tamanho);
    };
    if (!cabe(nomeMaiusculo, "Nome") || !cabe(ufMaiuscula, "UF")) {
        // Query() was already taken above, so it is released on this early return too.
        FreeQuery();
        return false;
    }
    query.SetSQL(
        vnt::FormatStr(SqlPorNome, vnt::SqlQuoted(nomeMaiusculo), vnt::SqlQuoted(ufMaiuscula)));
    vnt::ReopenDataSet(query);
    // The database ignores trailing blanks when it compares texts; the name must match as
    // given, so rows that differ only by them are passed over.
    for (; !query.Eof(); query.Next()) {
        if (query.FieldByName("Nome").AsString() == nomeMaiusculo &&
            query.FieldByName("UF").AsString() == ufMaiuscula) {
            // Read before FreeQuery because LoadFromDataSet takes the current row of this query.
            LoadFromDataSet(query);
            FreeQuery();
            return true;
        }
    }
    FreeQuery();
    return false;
}

bool TCidade::LeCidade(std::string sql) {
    vnt::IQuery& query = Query();
    query.SetSQL(std::move(sql));
    // When the query yields no row, the query is released and false is returned; TCidade::Load
    // turns that into ERecordNotFound.
    if (!vnt::ReopenDataSet(query)) {
        FreeQuery();
        return false;
    }
    LoadFromDataSet(query);
    FreeQuery();
    return true;
}

void TCidade::LoadFromDataSet(const vnt::IQuery& dataSet) {
    Clear();
    IdCidade = dataSet.FieldByName("IdCidade").AsInteger();
    Nome = dataSet.FieldByName("Nome").AsString();
    Tipo = dataSet.FieldByName("Tipo").AsString();
    // Stored formatted as 99.999-999, the form TEndereco::CEP returns when an address has no CEP
    // of its own.
    CEP = vnt::FormataCep(dataSet.FieldByName("Cep").AsString());
    CodigoIBGE = dataSet.FieldByName("CodigoIBGE").AsInteger();
    DDD = NormalizaDDD(dataSet.FieldByName("DDD").AsString());
    IssQn = dataSet.FieldByName("IssQn").AsFloat();
    UF = dataSet.FieldByName("UF").AsString();
    Usuario = dataSet.FieldByName("Usuario").AsString();
    // The state, and through it the country, come from the joined columns of this same row.
    Estado.LoadFromDataSet(dataSet);
    LoadedFromDataSet = true;
}

std::string TCidade::ToString() const {
    return Nome + " - " + Estado.UF;
}

void TCidade::AssignTo(vnt::TPersistentObject& dest) const {
    auto* cidade = dynamic_cast<TCidade*>(&dest);
    if (cidade == nullptr) return TActiveRecord::AssignTo(dest);
    cidade->IdCidade = IdCidade;
    cidade->Nome = Nome;
    cidade->Tipo = Tipo;
    cidade->CEP = CEP;
    cidade->CodigoIBGE = CodigoIBGE;
    cidade->DDD = DDD;
    cidade->IssQn = IssQn;
    cidade->UF = UF;
    cidade->Usuario = Usuario;
    Estado.AssignTo(cidade->Estado);
}

}  // namespace norta

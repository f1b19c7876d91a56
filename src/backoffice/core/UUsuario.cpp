/*
 * Reads users from TGerUsuario: by id through Load, or by login or name through LoadByUsuario,
 * with each path filling the fields through LoadFromDataSet. Id 0 is answered without the database
 * as the built-in administrator. FindById turns a missing user into nullptr.
 */
#include "backoffice/core/UUsuario.h"

#include "foundation/VntConfig.h"
#include "foundation/VntFormat.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"

namespace norta {

std::unique_ptr<TUsuario> UsuarioAtual;

namespace {

// True only for an exact "S"; lowercase, blank or null give false.
bool Sim(const vnt::IQuery& dataSet, std::string_view campo) {
    return dataSet.FieldByName(campo).AsString() == "S";
}

}  // namespace

void TUsuario::DescribeClass(vnt::TRecordClassBuilder<TUsuario>& c) {
    c.Table("TGerUsuario").Key("IdUsuario", &TUsuario::IdUsuario);
}

std::unique_ptr<TUsuario> TUsuario::FindById(std::int32_t idUsuario) {
    auto usuario = std::make_unique<TUsuario>();
    try {
        usuario->Load(idUsuario);
    } catch (const vnt::ERecordNotFound&) {
        return nullptr;
    }
    return usuario;
}

void TUsuario::Clear() {
    IdUsuario = 0;
    IdGrupo = 0;
    IdConta = 0;
    Tipo = 0;
    Ativo = true;
    OperadorCaixa = false;
    ADM = false;
    Usuario.clear();
    Senha.clear();
    Nome.clear();
    NomeCompleto.clear();
    Email.clear();
}

void TUsuario::Load(std::int32_t idUsuario) {
    Clear();
    // The administrator is not read, so no query is opened.
    if (idUsuario == 0) {
        Usuario = Administrador;
        Nome = Administrador;
        return;
    }
    vnt::IQuery& query = Query();
    query.SetSQL(vnt::FormatStr("SELECT * FROM TGerUsuario WHERE IdUsuario=%d", idUsuario));
    // The query is released before throwing, so a failed lookup does not keep it.
    if (!vnt::ReopenDataSet(query)) {
        FreeQuery();
        throw vnt::ERecordNotFound(vnt::FormatStr("Usuário %d não encontrado!", idUsuario));
    }
    LoadFromDataSet(query);
    // The base Load runs only after the row has been read.
    TActiveRecord::Load(idUsuario);
}

void TUsuario::LoadByUsuario(const std::string& texto) {
    if (texto.empty()) return;
    vnt::IQuery& query = Query();
    query.SetSQL("SELECT * FROM TGerUsuario WHERE Ativo='S' AND (Usuario=:Usuario OR Nome=:Nome)");
    query.ParamByName("Usuario").SetAsString(texto);
    query.ParamByName("Nome").SetAsString(texto);
    if (!vnt::ReopenDataSet(query)) {
        FreeQuery();
        throw vnt::ERecordNotFound("Usuário \"" + texto + "\" não encontrado");
    }
    LoadFromDataSet(query);
    // The query is freed here, but no base Load runs, so the record's state stays as it was.
    FreeQuery();
}

void TUsuario::LoadFromDataSet(const vnt::IQuery& dataSet) {
    Nome = dataSet.FieldByName("Nome").AsString();
    Usuario = vnt::Trim(dataSet.FieldByName("Usuario").AsString());
    // A blank login falls back to the name.
    if (Usuario.empty()) Usuario = Nome;
    Senha = vnt::DecodeStoredPassword(dataSet.FieldByName("Senha").AsString());
    NomeCompleto = dataSet.FieldByName("NomeCompleto").AsString();
    Ativo = Sim(dataSet, "Ativo");
    OperadorCaixa = Sim(dataSet, "OperadorCaixa");
    ADM = Sim(dataSet, "ADM");
    // Only "U" is a user; any other text, empty included, gives 1.
    Tipo = dataSet.FieldByName("Tipo").AsString() == "U" ? 0 : 1;
    IdGrupo = dataSet.FieldByName("IdGrupo").AsInteger();
    IdConta = dataSet.FieldByName("IdConta").AsInteger();
    Email = dataSet.FieldByName("Email").AsString();
    IdUsuario = dataSet.FieldByName("IdUsuario").AsInteger();
    LoadedFromDataSet = true;
}

}  // namespace norta

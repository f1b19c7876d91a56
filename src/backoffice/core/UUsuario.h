#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/database/VntActiveRecord.h"

namespace norta {

// A user (or group) of TGerUsuario: whose name goes into the Usuario columns. Read only.
class TUsuario : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TUsuario, vnt::TActiveRecord);

    // The built-in user of id 0.
    static constexpr const char* Administrador = "ADMINISTRADOR";

    std::string Usuario;  // login, trimmed; the name when the login is blank
    std::string Senha;    // the stored password decoded
    std::string Nome;
    std::string NomeCompleto;
    bool Ativo = true;
    bool OperadorCaixa = false;
    bool ADM = false;
    std::uint8_t Tipo = 0;  // 0 user, 1 group
    std::int32_t IdGrupo = 0;
    std::int32_t IdConta = 0;
    std::string Email;
    std::int32_t IdUsuario = 0;

    // A new user loaded with Id; nullptr when there is no such user. Throws other errors.
    static std::unique_ptr<TUsuario> FindById(std::int32_t idUsuario);

    // Back to a new user: ids and Tipo 0, active, neither cashier nor administrator, texts
    // empty.
    void Clear();
    // Clear; id 0 is the administrator ("ADMINISTRADOR", nothing read, still new); any other
    // id is read and the record counts as loaded. Throws vnt::ERecordNotFound
    // "Usuário <id> não encontrado!".
    void Load(std::int32_t idUsuario) override;
    // Reads the active user whose login or name is Texto; nothing for an empty text. The
    // record's state is not changed. Throws vnt::ERecordNotFound
    // "Usuário \"<texto>\" não encontrado".
    void LoadByUsuario(const std::string& texto);
    // The columns of TGerUsuario.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // True when Usuario is "ADMINISTRADOR" exactly.
    bool IsAdministrador() const { return Usuario == Administrador; }
};

// The user the program works as; empty until the start-up context loads it, and empty when
// that user does not exist.
extern std::unique_ptr<TUsuario> UsuarioAtual;

}  // namespace norta

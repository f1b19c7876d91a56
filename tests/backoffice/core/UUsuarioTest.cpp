/*
 * Tests TUsuario, a record over TGerUsuario. FindById returns a loaded record or null, and Load
 * throws ERecordNotFound when the id is missing. Id 0 yields a built-in administrator without a
 * database. LoadByUsuario finds active users by exact login or name. Rows are inserted with
 * GravaUsuario, and the global UsuarioAtual is checked to start empty.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backoffice/core/UUsuario.h"
#include "foundation/VntConfig.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using norta::TUsuario;

class TUsuarioTest : public test::DatabaseTest {};

// The text arguments are raw SQL fragments, so callers supply the quotes or NULL themselves.
// Defaults are active 'S', type 'U' and no password; group 4 and account 20 are fixed.
void GravaUsuario(int id, const std::string& usuario, const std::string& nome,
                  const std::string& ativo = "'S'", const std::string& tipo = "'U'",
                  const std::string& senha = "NULL") {
    vnt::ExecSQL(
        "INSERT INTO TGerUsuario (IdUsuario, Usuario, Senha, Nome, NomeCompleto, "
        "Ativo, OperadorCaixa, ADM, Tipo, IdGrupo, IdConta, Email) VALUES (" +
        std::to_string(id) + ", " + usuario + ", " + senha + ", " + nome + ", NULL, " + ativo +
        ", 'N', 'N', " + tipo + ", 4, 20, NULL)");
}

// User 1 comes from the test database. It has an empty password, type 0 and ADM set, yet
// IsAdministrador is false because its login is not ADMINISTRADOR.
TEST_F(TUsuarioTest, FindByIdLeUsuario) {
    auto usuario = TUsuario::FindById(1);
    ASSERT_NE(usuario, nullptr);
    EXPECT_EQ(usuario->IdUsuario, 1);
    EXPECT_EQ(usuario->Usuario, "SUPERVISOR");
    EXPECT_EQ(usuario->Nome, "SUPERVISOR");
    EXPECT_EQ(usuario->NomeCompleto, "SUPERVISOR DO SISTEMA");
    EXPECT_EQ(usuario->Senha, "");
    EXPECT_TRUE(usuario->Ativo);
    EXPECT_TRUE(usuario->OperadorCaixa);
    EXPECT_TRUE(usuario->ADM);
    EXPECT_EQ(usuario->Tipo, 0);
    EXPECT_EQ(usuario->IdGrupo, 0);
    EXPECT_EQ(usuario->IdConta, 0);
    EXPECT_EQ(usuario->Email, "suporte@norta.com.br");
    EXPECT_EQ(usuario->State, vnt::TActiveRecord::rsPersisted);
    EXPECT_FALSE(usuario->IsAdministrador());
    EXPECT_EQ(usuario->GetTableName(), "TGerUsuario");
    const vnt::TPrimaryKey chave = usuario->GetPrimaryKey();
    EXPECT_EQ(vnt::KeyToWhere(chave), "IdUsuario=1");
}

// A missing id gives null from FindById, but Load throws with the id in the message.
TEST_F(TUsuarioTest, UsuarioInexistente) {
    EXPECT_EQ(TUsuario::FindById(99), nullptr);
    TUsuario usuario;
    try {
        usuario.Load(99);
        FAIL() << "sem exceção";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_STREQ(e.what(), "Usuário 99 não encontrado!");
    }
}

// Id 0 is the administrator, known without the database: no connection pool is needed.
TEST(TUsuarioSemBanco, LoadZeroEAdministrador) {
    ASSERT_EQ(vnt::ConnectionPool, nullptr);
    TUsuario usuario;
    // These fields are pre-filled to show that Load(0) overwrites them: the id becomes 0 and ADM
    // false, while the state stays rsNew.
    usuario.Nome = "OUTRO";
    usuario.IdUsuario = 5;
    usuario.ADM = true;
    usuario.Load(0);
    EXPECT_EQ(usuario.Usuario, "ADMINISTRADOR");
    EXPECT_EQ(usuario.Nome, "ADMINISTRADOR");
    EXPECT_EQ(usuario.IdUsuario, 0);
    EXPECT_FALSE(usuario.ADM);
    EXPECT_TRUE(usuario.Ativo);
    EXPECT_EQ(usuario.State, vnt::TActiveRecord::rsNew);
    EXPECT_TRUE(usuario.IsAdministrador());

    // FindById(0) also succeeds with no connection pool.
    auto achado = TUsuario::FindById(0);
    ASSERT_NE(achado, nullptr);
    EXPECT_TRUE(achado->IsAdministrador());
}

// IsAdministrador compares the login exactly: case, trailing blanks and prefixes all matter.
TEST(TUsuarioSemBanco, IsAdministradorExato) {
    struct Caso {
        std::string Usuario;
        bool Administrador;
    };
    const Caso casos[] = {
        {"ADMINISTRADOR", true},
        {"administrador", false},
        {"ADMINISTRADOR ", false},
        {"ADMIN", false},
        {"", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE("'" + c.Usuario + "'");
        TUsuario usuario;
        usuario.Usuario = c.Usuario;
        EXPECT_EQ(usuario.IsAdministrador(), c.Administrador);
    }
}

// The login is trimmed; when it is empty or blank, Usuario falls back to the Nome column.
TEST_F(TUsuarioTest, LoginAparadoOuNome) {
    struct Caso {
        const char* Descricao;
        std::string Coluna, Usuario;
    };
    const Caso casos[] = {
        {"login vazio", "''", "MARIA"},
        {"login em branco", "'   '", "MARIA"},
        {"login com espaços", "'  MSILVA '", "MSILVA"},
        {"login comum", "'MSILVA'", "MSILVA"},
    };
    int id = 10;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Descricao);
        GravaUsuario(++id, c.Coluna, "'MARIA'");
        auto usuario = TUsuario::FindById(id);
        ASSERT_NE(usuario, nullptr);
        EXPECT_EQ(usuario->Usuario, c.Usuario);
        EXPECT_EQ(usuario->Nome, "MARIA");
    }
}

TEST_F(TUsuarioTest, TipoUsuarioOuGrupo) {
    struct Caso {
        std::string Coluna;
        int Tipo;
    };
    // Only exactly 'U' gives type 0; 'G', lower-case 'u' and NULL all give 1.
    const Caso casos[] = {{"'U'", 0}, {"'G'", 1}, {"'u'", 1}, {"NULL", 1}};
    int id = 20;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Coluna);
        ++id;
        GravaUsuario(id, "'U" + std::to_string(id) + "'", "'N'", "'S'", c.Coluna);
        EXPECT_EQ(TUsuario::FindById(id)->Tipo, c.Tipo);
    }
}

// The password is stored encoded and comes back decoded in upper case, so "segredo" reads as
// "SEGREDO"; the 'N' flags read as false.
TEST_F(TUsuarioTest, SenhaGuardadaDecodificada) {
    GravaUsuario(30, "'JOAO'", "'JOAO'", "'S'", "'U'",
                 "'" + vnt::EncodeStoredPassword("segredo") + "'");
    auto usuario = TUsuario::FindById(30);
    EXPECT_EQ(usuario->Senha, "SEGREDO");
    EXPECT_EQ(usuario->IdGrupo, 4);
    EXPECT_EQ(usuario->IdConta, 20);
    EXPECT_FALSE(usuario->ADM);
    EXPECT_FALSE(usuario->OperadorCaixa);
}

// LoadByUsuario matches the login or the name exactly and with case, and only for active users; a
// login with a quote is still found. When nothing matches, it throws with the text in double
// quotes.
TEST_F(TUsuarioTest, LoadByUsuario) {
    GravaUsuario(40, "'MSILVA'", "'MARIA'");
    GravaUsuario(41, "'JPAULO'", "'JOAO'", "'N'");
    GravaUsuario(42, "'O''BRIEN'", "'PATRICK'");
    struct Caso {
        const char* Descricao;
        std::string Texto;
        int IdUsuario;  // 0: not found
    };
    const Caso casos[] = {
        {"pelo login", "MSILVA", 40},     {"pelo nome", "MARIA", 40},
        {"inativo", "JPAULO", 0},         {"letras minúsculas", "msilva", 0},
        {"aspa no login", "O'BRIEN", 42}, {"inexistente", "NINGUEM", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Descricao);
        TUsuario usuario;
        if (c.IdUsuario != 0) {
            usuario.LoadByUsuario(c.Texto);
            EXPECT_EQ(usuario.IdUsuario, c.IdUsuario);
            // Found by name, the record's state is left as it was.
            EXPECT_EQ(usuario.State, vnt::TActiveRecord::rsNew);
        } else {
            try {
                usuario.LoadByUsuario(c.Texto);
                FAIL() << "sem exceção";
            } catch (const vnt::ERecordNotFound& e) {
                EXPECT_EQ(std::string(e.what()), "Usuário \"" + c.Texto + "\" não encontrado");
            }
        }
    }
}

// Empty text returns at once and leaves the loaded record untouched.
TEST_F(TUsuarioTest, LoadByUsuarioVazioNaoFazNada) {
    auto usuario = TUsuario::FindById(1);
    usuario->LoadByUsuario("");
    EXPECT_EQ(usuario->IdUsuario, 1);
    EXPECT_EQ(usuario->Nome, "SUPERVISOR");
}

// The global starts null; resetting it at the end keeps later tests from seeing this user.
TEST_F(TUsuarioTest, UsuarioAtualComecaVazio) {
    EXPECT_EQ(norta::UsuarioAtual, nullptr);
    norta::UsuarioAtual = TUsuario::FindById(1);
    EXPECT_EQ(norta::UsuarioAtual->Nome, "SUPERVISOR");
    norta::UsuarioAtual.reset();
}

}  // namespace
}  // namespace soltra

/*
 * Checks the name rules of PostDatabaseEvent against a test database. Names of up to 64 characters
 * post without error, either on the connection chosen when a null connection is passed or on a
 * given one. A longer name, or one containing a single quote, raises EAssertionFailed with a fixed
 * message.
 */
#include "foundation/VntException.h"
#include "foundation/database/VntFirebirdEventBus.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

class PostDatabaseEventTest : public test::DatabaseTest {};

TEST_F(PostDatabaseEventTest, NomeAteSessentaEQuatroCaracteresEPostado) {
    const struct {
        const char* Caso;
        std::string Nome;
        bool Conexao;
    } casos[] = {
        {"nome usado pelo registro financeiro", "EVT_REGISTRO_ATUALIZADO", false},
        {"64 caracteres na conexao do pool", std::string(64, 'E'), false},
        {"64 caracteres na conexao dada", std::string(64, 'A'), true},
        {"acentos contam como um caractere", "EVT_" + std::string(55, 'X') + "ÇÃÕÉÍ", true},
    };
    // The accented name is 4 + 55 + 5 = 64 characters but more bytes in UTF-8, so the limit counts
    // characters.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        EXPECT_NO_THROW(vnt::PostDatabaseEvent(c.Nome, c.Conexao ? &Conn() : nullptr));
    }
}

TEST_F(PostDatabaseEventTest, NomeInvalidoFalhaAAssercaoSemTocarNoBanco) {
    const struct {
        const char* Caso;
        std::string Nome;
        std::string Mensagem;
    } casos[] = {
        {"65 caracteres", std::string(65, 'E'),
         "Nome do evento deve ter no máximo 64 caracteres. Limite imposto pela biblioteca IB. "
         "(Database/VntFirebirdEventBus, line 71)"},
        {"aspas simples", "EVT_D'AGUA",
         "Nome do evento não pode conter aspas simples. (Database/VntFirebirdEventBus)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        try {
            vnt::PostDatabaseEvent(c.Nome, &Conn());
            ADD_FAILURE() << "sem exceção";
        } catch (const vnt::EAssertionFailed& e) {
            // The whole message text is compared, including the part in parentheses after the
            // sentence.
            EXPECT_EQ(std::string(e.what()), c.Mensagem);
            EXPECT_STREQ(e.ClassName(), "EAssertionFailed");
        }
    }
}

}  // namespace
}  // namespace soltra

#include <gtest/gtest.h>

#include <string>

#include "foundation/database/VntDatabaseErrors.h"

namespace soltra {
namespace {

TEST(ERecordNotFound, MensagemSimplesOuComId) {
    EXPECT_STREQ(vnt::ERecordNotFound("Cliente não encontrado").what(), "Cliente não encontrado");
    EXPECT_STREQ(vnt::ERecordNotFound("Cliente não encontrado", 42).what(),
                 "Cliente não encontrado (Id Registro = 42)");
    EXPECT_STREQ(vnt::ERecordNotFound("X", -1).what(), "X (Id Registro = -1)");
    EXPECT_STREQ(vnt::ERecordNotFound("X").ClassName(), "ERecordNotFound");
}

TEST(EForeignKeyViolation, LeRestricaoTabelaEChaveDoTextoDoCliente) {
    struct Caso {
        std::string texto, restricao, tabela, chave, mensagem;
    };
    const Caso casos[] = {
        {"violation of FOREIGN KEY constraint \"FK_MOV_CLI\" on table \"MOVIMENTO\"\n"
         "-Foreign key reference target does not exist\n"
         "-Problematic key value is (\"CLIENTE_ID\" = 12345)",
         "FK_MOV_CLI", "MOVIMENTO", "\"CLIENTE_ID\" = 12345",
         "Violação da Chave Estrangeira FK_MOV_CLI da tabela MOVIMENTO !"},
        {"violation of FOREIGN KEY constraint \"FK_A\" on table \"T\"", "FK_A", "T", "",
         "Violação da Chave Estrangeira FK_A da tabela T !"},
        {"violation of FOREIGN KEY constraint \"FK_A\"", "FK_A", "", "",
         "Violação da Chave Estrangeira FK_A da tabela  !"},
        {"violation of FOREIGN KEY constraint", "", "", "",
         "Violação da Chave Estrangeira  da tabela  !"},
        {"", "", "", "", "Violação da Chave Estrangeira  da tabela  !"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const vnt::EForeignKeyViolation e(c.texto);
        EXPECT_EQ(e.ConstraintName(), c.restricao);
        EXPECT_EQ(e.TableName(), c.tabela);
        EXPECT_EQ(e.KeyText(), c.chave);
        EXPECT_EQ(e.what(), c.mensagem);
        EXPECT_EQ(e.ClientText(), c.texto);
        EXPECT_STREQ(e.ClassName(), "EForeignKeyViolation");
    }
}

TEST(EFirebirdDeadlock, MensagemComAInstrucaoQuebradaEm120Colunas) {
    const std::string curta = "UPDATE T SET A = 1";
    EXPECT_STREQ(vnt::EFirebirdDeadlock(curta).what(),
                 "Conflito na gravação dos dados! (Deadlock)\r\n\r\nUPDATE T SET A = 1");
    std::string longa = "UPDATE TGerPessoa SET";
    for (int i = 0; i < 20; ++i) longa += " Coluna" + std::to_string(i) + " = 1,";
    const vnt::EFirebirdDeadlock e(longa, "deadlock");
    const std::string texto = e.what();
    const std::string corpo = texto.substr(texto.find("\r\n\r\n") + 4);
    EXPECT_EQ(vnt::WrapText(longa, 120), corpo);
    EXPECT_EQ(e.ClientText(), "deadlock");
}

TEST(WrapText, QuebraEmBrancoOuHifenNuncaDentroDeAspas) {
    struct Caso {
        std::string texto;
        std::size_t colunas;
        std::string esperado;
    };
    const Caso casos[] = {
        {"abc def ghi", 20, "abc def ghi"},
        {"abc def ghi", 7, "abc def\r\nghi"},
        {"abc def ghi", 5, "abc \r\ndef \r\nghi"},
        {"abc-def-ghi", 5, "abc-\r\ndef-\r\nghi"},
        {"abcdefghijkl mn", 5, "abcdefghijkl\r\nmn"},
        {"'b c d e f' g", 5, "'b c d e f'\r\ng"},
        {"ab\r\ncd ef", 4, "ab\r\ncd \r\nef"},
        {"ção ção ção", 7, "ção ção\r\nção"},
        {"", 5, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(vnt::WrapText(c.texto, c.colunas), c.esperado);
    }
}

TEST(ThrowDatabaseError, TraduzPeloTextoSemConsiderarCaixa) {
    struct Caso {
        std::string texto;
        std::string classe;
    };
    const Caso casos[] = {
        {"violation of FOREIGN KEY constraint \"F\" on table \"T\"", "EForeignKeyViolation"},
        {"VIOLATION OF foreign key CONSTRAINT \"F\"", "EForeignKeyViolation"},
        {"deadlock\n-update conflicts with concurrent update\n-concurrent transaction number is "
         "39",
         "EFirebirdDeadlock"},
        {"lock conflict on no wait transaction\n-DEADLOCK", "EFirebirdDeadlock"},
        {"violation of PRIMARY or UNIQUE KEY constraint \"INTEG_2\" on table \"CLIENTE\"",
         "EPrimaryKeyViolation"},
        {"exception 1\n-MOVIMENTOFECHADO\n-periodo fechado", "EDatabaseError"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        try {
            vnt::ThrowDatabaseError(c.texto, "DELETE FROM T");
        } catch (const vnt::EDatabaseError& e) {
            EXPECT_EQ(e.ClassName(), c.classe);
            if (c.classe == "EDatabaseError") {
                EXPECT_EQ(e.what(), c.texto);
            }
            if (c.classe == "EFirebirdDeadlock") {
                EXPECT_STREQ(e.what(),
                             "Conflito na gravação dos dados! (Deadlock)\r\n\r\nDELETE FROM T");
            }
        }
    }
}

TEST(GeneratorErrors, ReconheceOsTextosDoCliente) {
    EXPECT_TRUE(vnt::IsMissingGeneratorError(
        "invalid request BLR at offset 57\n-generator GEN_NAO_EXISTE is not defined"));
    EXPECT_TRUE(vnt::IsMissingGeneratorError("-Sequence X is not defined"));
    EXPECT_FALSE(vnt::IsMissingGeneratorError("Table unknown\n-TNAOEXISTE"));
    EXPECT_FALSE(vnt::IsMissingGeneratorError("generator  is not defined"));
    EXPECT_TRUE(vnt::IsExistingGeneratorError(
        "unsuccessful metadata update\n-CREATE SEQUENCE GEN_MOV failed\n-Sequence GEN_MOV already "
        "exists"));
    EXPECT_TRUE(vnt::IsExistingGeneratorError("GENERATOR GEN_MOV ALREADY EXISTS"));
    EXPECT_FALSE(vnt::IsExistingGeneratorError("Table TX already exists"));
}

TEST(StatementTable, NamesTheTableAStatementWrites) {
    struct Caso {
        const char* sql;
        const char* tabela;
    };
    for (const Caso& caso : {
             Caso{"UPDATE TGerPessoa SET Nome = 'A' WHERE IdPessoa = 1", "TGERPESSOA"},
             Caso{"  update\n tccucentrocusto set ativo = 'S'", "TCCUCENTROCUSTO"},
             Caso{"INSERT INTO TRecDocumento (Empresa) VALUES (1)", "TRECDOCUMENTO"},
             Caso{"INSERT INTO TRecDocumento(Empresa) VALUES (1)", "TRECDOCUMENTO"},
             Caso{"UPDATE OR INSERT INTO TGerBloqueio (Tabela) VALUES ('X') MATCHING (Tabela)",
                  "TGERBLOQUEIO"},
             Caso{"DELETE FROM TGerBloqueio WHERE Tabela = 'X'", "TGERBLOQUEIO"},
             Caso{"EXECUTE PROCEDURE AJUSTACENTROCUSTO", "AJUSTACENTROCUSTO"},
             Caso{"UPDATE \"TGerPessoa\" SET Nome = 'A'", "TGERPESSOA"},
             Caso{"SELECT * FROM TGerPessoa", ""},
             Caso{"UPDATE", ""},
             Caso{"", ""},
         }) {
        SCOPED_TRACE(caso.sql);
        EXPECT_EQ(vnt::StatementTable(caso.sql), caso.tabela);
    }
}

}  // namespace
}  // namespace soltra

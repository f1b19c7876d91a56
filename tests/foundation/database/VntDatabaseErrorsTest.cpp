/*
 * Checks how database errors become exceptions: the message each exception class builds, the parts
 * a foreign-key violation reads from the client's text or from its codes, the line wrapping of
 * deadlock messages, and the class and kind that ThrowDatabaseError and ClassifyDatabaseError
 * choose. Where a code names a condition, the code decides over the text, and the text decides
 * only when no code does. Erro builds a client error, and Levanta raises it through
 * ThrowDatabaseError and catches what comes out, so the code-based tables are checked along the
 * same path the library takes. The lock-wait cases show a TLockWait turning a conflict or a key
 * clash into a time-out that names a table.
 */
#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/database/VntDatabaseErrors.h"

namespace soltra {
namespace {

// The id, when one is given, is appended as " (Id Registro = n)". A negative id such as -1 is
// printed as it stands, so no id value means "no id".
TEST(ERecordNotFound, MensagemSimplesOuComId) {
    EXPECT_STREQ(vnt::ERecordNotFound("Cliente não encontrado").what(), "Cliente não encontrado");
    EXPECT_STREQ(vnt::ERecordNotFound("Cliente não encontrado", 42).what(),
                 "Cliente não encontrado (Id Registro = 42)");
    EXPECT_STREQ(vnt::ERecordNotFound("X", -1).what(), "X (Id Registro = -1)");
    // ClassName returns a C string, so STREQ compares its characters rather than the pointer.
    EXPECT_STREQ(vnt::ERecordNotFound("X").ClassName(), "ERecordNotFound");
}

// Each case drops one more piece of the client text, from the full three-line message down to an
// empty string. A missing piece leaves its field empty, and the built message still forms around
// the blanks, for example "Chave Estrangeira  da tabela  !" with two spaces. The key value loses
// its surrounding parentheses: (\"CLIENTE_ID\" = 12345) becomes \"CLIENTE_ID\" = 12345.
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
        // All cases share one loop, so the trace attaches the input text to any failure and shows
        // which case broke.
        SCOPED_TRACE(c.texto);
        const vnt::EForeignKeyViolation e(c.texto);
        EXPECT_EQ(e.ConstraintName(), c.restricao);
        EXPECT_EQ(e.TableName(), c.tabela);
        EXPECT_EQ(e.KeyText(), c.chave);
        EXPECT_EQ(e.what(), c.mensagem);
        // ClientText keeps the raw text unchanged, while what() holds the message the class builds
        // from it.
        EXPECT_EQ(e.ClientText(), c.texto);
        EXPECT_STREQ(e.ClassName(), "EForeignKeyViolation");
    }
}

// A deadlock message is a fixed heading, a blank line (two CRLFs) and then the statement. A short
// statement stays whole, and a long one is wrapped at 120 columns by WrapText.
TEST(EFirebirdDeadlock, MensagemComAInstrucaoQuebradaEm120Colunas) {
    const std::string curta = "UPDATE T SET A = 1";
    EXPECT_STREQ(vnt::EFirebirdDeadlock(curta).what(),
                 "Conflito na gravação dos dados! (Deadlock)\r\n\r\nUPDATE T SET A = 1");
    std::string longa = "UPDATE TGerPessoa SET";
    // Twenty " ColunaN = 1," pieces push the statement far past 120 characters, so at least one
    // break must occur.
    for (int i = 0; i < 20; ++i) longa += " Coluna" + std::to_string(i) + " = 1,";
    // The second argument is the client text. ClientText returns it, while the message shows the
    // statement instead.
    const vnt::EFirebirdDeadlock e(longa, "deadlock");
    const std::string texto = e.what();
    // The body is everything after the first two-CRLF pair; the +4 skips the four characters of
    // that pair.
    const std::string corpo = texto.substr(texto.find("\r\n\r\n") + 4);
    EXPECT_EQ(vnt::WrapText(longa, 120), corpo);
    EXPECT_EQ(e.ClientText(), "deadlock");
}

// A line breaks after a space or a hyphen. A space is kept at the line's end when it fits, as with
// width 5 giving "abc \r\n", and it is dropped when it would pass the width, as with width 7
// giving "abc def\r\nghi". A word longer than the width stays whole, quoted text is never split,
// and an existing CRLF starts the count again. "ção ção" counts as 7 columns although it takes
// more bytes in UTF-8, so the width counts characters.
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

// The text overload matches phrases in any case, so upper-case and mixed-case forms of the
// foreign-key phrase both give EForeignKeyViolation. Texts containing "deadlock" in either case
// give EFirebirdDeadlock. A text that matches nothing stays a plain EDatabaseError, and its
// message is the text itself.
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
            // The statement appears only in the deadlock message, as the expected
            // "...\r\n\r\nDELETE FROM T" shows; the other classes ignore it.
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

// The codes of a provoked error as the client sends them, with a text of another language.
vnt::TClientError Erro(std::vector<vnt::TClientError::TCode> codigos, std::string texto) {
    // The codes come first and the text second, following the aggregate order of TClientError's
    // fields.
    return vnt::TClientError{std::move(codigos), std::move(texto)};
}

// Where it was raised: the class and the kind.
struct TLevantado {
    std::string classe;
    vnt::TDatabaseErrorKind tipo = vnt::TDatabaseErrorKind::Other;
    // This field holds what() of the caught exception and is compared only by the lock-wait cases.
    std::string mensagem;
};

// Every raise uses the same UPDATE on TGerPessoa, so a lock time-out with no better source names
// TGERPESSOA. If nothing is raised, the default TLevantado is returned, with an empty class and
// kind Other, and it fails any class comparison.
TLevantado Levanta(const vnt::TClientError& erro, const vnt::TLockWait& espera = {}) {
    try {
        vnt::ThrowDatabaseError(erro, "UPDATE TGerPessoa SET Nome = 'A'", espera);
    } catch (const vnt::EDatabaseError& e) {
        return {e.ClassName(), e.Kind(), e.what()};
    }
    return {};
}

TEST(ClassifyDatabaseError, PeloCodigoQualquerQueSejaOTexto) {
    // The codes of each condition as Firebird 3 sends them, under texts a server with
    // another message file would give: the codes alone decide.
    using K = vnt::TDatabaseErrorKind;
    struct Caso {
        vnt::TClientError erro;
        K tipo;
        std::string classe;
    };
    // Several code sets can lead to one kind: isc_att_shutdown, isc_network_error followed by
    // isc_net_read_err, and isc_net_write_err each give ConnectionLost. Only isc_lock_timeout
    // alone gives LockTimeout and ELockTimeout, while isc_deadlock with isc_update_conflict gives
    // UpdateConflict and EFirebirdDeadlock.
    const Caso casos[] = {
        {Erro({{isc_foreign_key, {"FK_MOV_CLI", "MOVIMENTO"}},
               {isc_foreign_key_target_doesnt_exist, {}},
               {isc_idx_key_value, {"(\"CLIENTE_ID\" = 12345)"}}},
              "violação da restrição de chave"),
         K::ForeignKey, "EForeignKeyViolation"},
        {Erro({{isc_unique_key_violation, {"INTEG_2", "CLIENTE"}},
               {isc_idx_key_value, {"(\"ID\" = 1)"}}},
              "chave duplicada"),
         K::PrimaryKey, "EPrimaryKeyViolation"},
        {Erro({{isc_deadlock, {}}, {isc_update_conflict, {}}, {isc_concurrent_transaction, {"39"}}},
              "conflito de atualização"),
         K::UpdateConflict, "EFirebirdDeadlock"},
        {Erro({{isc_lock_timeout, {}}}, "tempo esgotado"), K::LockTimeout, "ELockTimeout"},
        {Erro({{isc_att_shutdown, {}}}, "conexão encerrada"), K::ConnectionLost, "EConnectionLost"},
        {Erro({{isc_network_error, {"servidor"}}, {isc_net_read_err, {}}}, "erro de leitura"),
         K::ConnectionLost, "EConnectionLost"},
        {Erro({{isc_net_write_err, {}}}, "erro de escrita"), K::ConnectionLost, "EConnectionLost"},
        {Erro({{isc_except, {}}, {isc_random, {"MOVIMENTOFECHADO"}}, {isc_random, {"fechado"}}},
              "exceção 1"),
         K::UserException, "EDatabaseError"},
        {Erro({{isc_invalid_blr, {}}, {isc_gennotdef, {"GEN_X"}}}, "gerador não definido"),
         K::MissingGenerator, "EDatabaseError"},
        {Erro({{isc_no_meta_update, {}},
               {isc_dsql_create_sequence_failed, {"GEN_X"}},
               {336068862, {"GEN_X"}}},
              "a sequência já existe"),
         K::ExistingGenerator, "EDatabaseError"},
        // The codes over the text: a user exception whose message mentions a deadlock, a
        // foreign key whose text reads like one.
        {Erro({{isc_except, {}}, {isc_random, {"ERRO_X"}}, {isc_random, {"deadlock"}}},
              "exception 1\n-ERRO_X\n-deadlock"),
         K::UserException, "EDatabaseError"},
        {Erro({{isc_foreign_key, {"FK_A", "T"}}, {isc_stack_trace, {"At trigger 'X'"}}},
              "deadlock"),
         K::ForeignKey, "EForeignKeyViolation"},
        // A duplicate in a unique index (no key constraint) stays a plain error.
        {Erro({{isc_no_dup, {"UX"}}}, "attempt to store duplicate value"), K::Other,
         "EDatabaseError"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.erro.Text);
        // The same TClientError goes through both the classifier and the throw path, so the kind
        // each one reports must agree, along with the class raised.
        EXPECT_EQ(vnt::ClassifyDatabaseError(c.erro), c.tipo);
        const TLevantado levantado = Levanta(c.erro);
        EXPECT_EQ(levantado.classe, c.classe);
        EXPECT_EQ(levantado.tipo, c.tipo);
    }
}

TEST(ClassifyDatabaseError, SemCodigoQueDigaOTextoDecide) {
    // Codes that name no condition (or none at all): the client's texts still tell the
    // conditions the library has always known by them.
    using K = vnt::TDatabaseErrorKind;
    struct Caso {
        std::string texto;
        K tipo;
    };
    // By text, a user exception gives Other, whereas its codes give UserException. Only the named
    // conditions have phrases, and the generator phrases are matched in any case ("GENERATOR ...
    // already exists").
    const Caso casos[] = {
        {"violation of FOREIGN KEY constraint \"F\" on table \"T\"", K::ForeignKey},
        {"violation of PRIMARY or UNIQUE KEY constraint \"P\" on table \"T\"", K::PrimaryKey},
        {"DEADLOCK\n-update conflicts with concurrent update", K::UpdateConflict},
        {"invalid request BLR at offset 57\n-generator GEN_X is not defined", K::MissingGenerator},
        {"unsuccessful metadata update\n-GENERATOR GEN_X already exists", K::ExistingGenerator},
        {"exception 1\n-MOVIMENTOFECHADO\n-periodo fechado", K::Other},
        {"conversion error from string \"x\"", K::Other},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        // Each text is tried twice, once with a single code that names no condition and once with
        // no codes at all, and both tries must give the same kind.
        EXPECT_EQ(vnt::ClassifyDatabaseError(Erro({{isc_random, {"x"}}}, c.texto)), c.tipo);
        EXPECT_EQ(vnt::ClassifyDatabaseError(Erro({}, c.texto)), c.tipo);
    }
}

// The name is the argument of the first isc_random after isc_except, or the argument of
// isc_except2 itself, or that of the isc_random following isc_except2. Without such a code the
// name is empty, even when the text spells the exception out.
TEST(UserExceptionName, ONomeVemDosCodigos) {
    struct Caso {
        const char* nome;
        vnt::TClientError erro;
        std::string esperado;
    };
    const Caso casos[] = {
        {"isc_except",
         Erro({{isc_except, {}},
               {isc_random, {"MOVIMENTOFECHADO"}},
               {isc_random, {"periodo 77"}},
               {isc_stack_trace, {"At trigger"}}},
              "exceção 1"),
         "MOVIMENTOFECHADO"},
        {"isc_except2 seguido do nome", Erro({{isc_except2, {}}, {isc_random, {"OUTRA"}}}, ""),
         "OUTRA"},
        {"isc_except2 com o nome", Erro({{isc_except2, {"OUTRA"}}}, ""), "OUTRA"},
        {"sem exceção", Erro({{isc_random, {"MOVIMENTOFECHADO"}}}, ""), ""},
        {"só o texto", Erro({}, "exception 1\n-MOVIMENTOFECHADO\n-periodo"), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(vnt::UserExceptionName(c.erro), c.esperado);
    }
    // The three-argument constructor takes a message, a cause and a kind, and ExceptionName reads
    // from that cause. The single-string form has an empty name and kind Other.
    const vnt::EDatabaseError e("exceção", casos[0].erro, vnt::TDatabaseErrorKind::UserException);
    EXPECT_EQ(e.ExceptionName(), "MOVIMENTOFECHADO");
    EXPECT_EQ(vnt::EDatabaseError("sem causa").ExceptionName(), "");
    EXPECT_EQ(vnt::EDatabaseError("sem causa").Kind(), vnt::TDatabaseErrorKind::Other);
}

// The codes supply the constraint, the table and the key even when the text is in another
// language. The key loses its parentheses just as it does when read from the text.
TEST(EForeignKeyViolation, PartesDosCodigosMesmoComOutroTexto) {
    const vnt::EForeignKeyViolation e(Erro({{isc_foreign_key, {"FK_MOV_CLI", "MOVIMENTO"}},
                                            {isc_foreign_key_target_doesnt_exist, {}},
                                            {isc_idx_key_value, {"(\"CLIENTE_ID\" = 12345)"}}},
                                           "violação da chave estrangeira"));
    EXPECT_EQ(e.ConstraintName(), "FK_MOV_CLI");
    EXPECT_EQ(e.TableName(), "MOVIMENTO");
    EXPECT_EQ(e.KeyText(), "\"CLIENTE_ID\" = 12345");
    EXPECT_STREQ(e.what(), "Violação da Chave Estrangeira FK_MOV_CLI da tabela MOVIMENTO !");
    EXPECT_EQ(e.ClientText(), "violação da chave estrangeira");
    EXPECT_EQ(e.Kind(), vnt::TDatabaseErrorKind::ForeignKey);
    // Parts the codes lack come from the text.
    const vnt::EForeignKeyViolation semChave(
        Erro({{isc_foreign_key, {"FK_A", "T"}}},
             "violation of FOREIGN KEY constraint \"FK_A\" on table \"T\"\n"
             "-Problematic key value is (\"ID\" = 2)"));
    // The key comes from the text's "Problematic key value" line, since the codes carry only
    // isc_foreign_key.
    EXPECT_EQ(semChave.KeyText(), "\"ID\" = 2");
}

// The first field of TLockWait (5) is the figure the message reports: even the 4 s wait prints "(5
// s)". A 100 ms wait keeps the immediate class, while a 4 s or 5 s wait turns a conflict or a
// unique-key clash into ELockTimeout, and isc_lock_timeout gives ELockTimeout even after 100 ms.
// The table comes from the function when one is given (TPELOGATILHO), from the key's codes in a
// key clash (TESPERA), and otherwise from the statement (TGERPESSOA). The client text follows " -
// ".
TEST(ThrowDatabaseError, EsperaDeBloqueioEsgotadaPeloCodigo) {
    using namespace std::chrono_literals;
    const auto conflito = Erro({{isc_deadlock, {}}, {isc_update_conflict, {}}}, "conflito");
    const auto chave = Erro({{isc_unique_key_violation, {"PK_T", "TESPERA"}}}, "chave duplicada");
    const auto tempo = Erro({{isc_lock_timeout, {}}}, "tempo esgotado");
    vnt::TLockWait curta{5, 100ms, {}};
    vnt::TLockWait inteira{5, 4s, [] { return std::string("TPELOGATILHO"); }};
    vnt::TLockWait semGatilho{5, 5s, {}};
    struct Caso {
        const char* nome;
        vnt::TClientError erro;
        vnt::TLockWait espera;
        std::string classe, mensagem;
    };
    const Caso casos[] = {
        {"conflito logo", conflito, curta, "EFirebirdDeadlock",
         "Conflito na gravação dos dados! (Deadlock)\r\n\r\nUPDATE TGerPessoa SET Nome = 'A'"},
        {"conflito depois da espera", conflito, inteira, "ELockTimeout",
         "Tempo de espera por bloqueio esgotado (5 s): registro da tabela TPELOGATILHO em uso "
         "por outra transação - conflito"},
        {"conflito depois da espera, tabela da instrução", conflito, semGatilho, "ELockTimeout",
         "Tempo de espera por bloqueio esgotado (5 s): registro da tabela TGERPESSOA em uso por "
         "outra transação - conflito"},
        {"chave logo", chave, curta, "EPrimaryKeyViolation", "chave duplicada"},
        {"chave depois da espera", chave, semGatilho, "ELockTimeout",
         "Tempo de espera por bloqueio esgotado (5 s): registro da tabela TESPERA em uso por "
         "outra transação - chave duplicada"},
        {"tempo esgotado", tempo, curta, "ELockTimeout",
         "Tempo de espera por bloqueio esgotado (5 s): registro da tabela TGERPESSOA em uso por "
         "outra transação - tempo esgotado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const TLevantado levantado = Levanta(c.erro, c.espera);
        EXPECT_EQ(levantado.classe, c.classe);
        EXPECT_EQ(levantado.mensagem, c.mensagem);
    }
}

// A missing-generator text needs a non-empty name before "is not defined", so the empty name
// between the two spaces is rejected. The existing-generator check ignores case but requires a
// generator or a sequence, so a table that already exists does not match.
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

// The result is the upper-cased target of UPDATE, INSERT INTO, UPDATE OR INSERT INTO, DELETE FROM
// or EXECUTE PROCEDURE, with quotes removed and a directly following "(" cut off. A plain SELECT
// gives an empty name, but a SELECT ending in WITH LOCK names its FROM table, with a trailing ";"
// allowed. "WITH LOCKS", a SELECT with no FROM, a bare UPDATE and an empty string all give an
// empty name.
TEST(StatementTable, NomeiaATabelaQueAInstrucaoGrava) {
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
             Caso{"SELECT ValorPendente, Valido FROM TRecParcela WHERE Empresa = 1 WITH LOCK",
                  "TRECPARCELA"},
             Caso{"select valido\nfrom trecparcela\nwhere idparcela = 2\nwith lock;", "TRECPARCELA"},
             Caso{"SELECT 1 FROM RDB$DATABASE WITH LOCKS", ""},
             Caso{"SELECT WITH LOCK", ""},
             Caso{"UPDATE", ""},
             Caso{"", ""},
         }) {
        SCOPED_TRACE(caso.sql);
        EXPECT_EQ(vnt::StatementTable(caso.sql), caso.tabela);
    }
}

}  // namespace
}  // namespace soltra

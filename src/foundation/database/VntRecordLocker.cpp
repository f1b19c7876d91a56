#include "foundation/database/VntRecordLocker.h"

#include <optional>

#include "foundation/VntStrUtils.h"
#include "foundation/database/VntActiveRecord.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntQueryBuilder.h"
#include "foundation/database/VntSqlFormat.h"

namespace vnt {

std::unique_ptr<TAbstractRecordLocker> RecordLocker;

namespace {

constexpr const char* kSource = "Database/VntRecordLocker";
constexpr std::size_t kMaxKeyText = 30;  // characters of the record's key kept in a lock key

constexpr const char* kSelectLock =
    "SELECT b.IdUsuario, b.Estacao, b.IdProcesso, u.NomeCompleto AS Usuario FROM TGerBloqueio "
    "b JOIN TGerUsuario u USING (IdUsuario) WHERE b.Tabela='%s' AND b.Chave='%s'";
constexpr const char* kDeleteLock =
    "DELETE FROM TGerBloqueio WHERE Tabela='%s' AND Chave='%s' AND IdUsuario=%d AND "
    "Estacao='%s' AND IdProcesso='%s'";

// Inner quotes doubled: the values go between single quotes of the statements.
std::string Escaped(std::string_view text) {
    return ReplaceAll(text, "'", "''");
}

// The lock row of Key in Table (both already in their stored form): IdUsuario, Estacao,
// IdProcesso and Usuario, or nothing. Inside a scope it is read in a transaction of its own:
// the scope's snapshot misses the lock rows committed since it began, this session's too.
std::optional<TRowValues> ReadLockRow(TVntConnection& connection, const std::string& table,
                                      const std::string& lockKey) {
    const std::string sql = FormatStr(kSelectLock, Escaped(table), Escaped(lockKey));
    TStatementResult result = connection.InTransaction() ? connection.RunAutonomous(sql, true)
                                                         : connection.Run(sql, {}, true);
    if (result.Rows.empty()) return std::nullopt;
    return std::move(result.Rows.front());
}

// Lock rows must be seen by the other applications at once: outside a scope every
// statement commits by itself; inside one it runs in a transaction of its own.
void RunCommitted(TVntConnection& connection, const std::string& sql) {
    if (connection.InTransaction())
        connection.RunAutonomous(sql);
    else
        connection.Run(sql, {}, false);
}

// The form a text takes in a lock row: double quotes and control characters become blanks,
// as the statement builder writes them. Insert, search and delete all use it, or a row
// written in one form would never be found in the other.
std::string LockStoredText(std::string_view text) {
    std::string stored(text);
    for (char& c : stored) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || u < 0x20 || u == 0x7F) c = ' ';
    }
    return stored;
}

}  // namespace

std::string LockKeyText(const TPrimaryKey& key) {
    std::string text;
    for (std::size_t i = 1; i < key.size(); i += 2) text += key[i].AsString();
    return Utf8Left(text, kMaxKeyText);
}

std::string LockKey(std::int32_t empresa, std::string_view keyText) {
    return LockStoredText(FormatStr("%.2d%s", empresa, Utf8Left(keyText, kMaxKeyText)));
}

TRecordLocker::TRecordLocker(ILockOwnerPtr owner, TVntConnection* connection)
    : owner_(std::move(owner)), connection_(connection) {
    Assert(owner_ != nullptr, "É necessário que haja uma sessão ativa", kSource, 111);
}

void TRecordLocker::Lock(const TActiveRecord& record) {
    const TPrimaryKey key = record.GetPrimaryKey();
    if (IsKeyEmpty(key)) return;
    Lock(record.GetTableName(), LockKeyText(key));
}

void TRecordLocker::Lock(const std::string& table, const std::string& key) {
    if (table.empty()) return;
    const std::string tabela = UpperAscii(table);
    const std::string chave = LockKey(owner_->GetIdEmpresa(), key);
    const std::string estacao = LockStoredText(owner_->GetEstacao());
    TBorrowedConnection use(connection_);
    TVntConnection& connection = *use;

    // Refuses with the holder of the row found, whoever it is (this session included).
    const auto refuseIfLocked = [&] {
        const std::optional<TRowValues> row = ReadLockRow(connection, tabela, chave);
        if (!row) return;
        // Blank padding of a stored empty station means no station.
        const std::string usuario = (*row)[3].AsString();
        const std::string estacaoRow = TrimRight((*row)[1].AsString());
        std::string motivo;
        // The holder is told by id: the row shows the full name, the session knows the id.
        if ((*row)[0].AsInteger() != owner_->GetIdUsuario())
            motivo = "Registro em uso por outro usuário !!!";
        else if (estacaoRow != TrimRight(estacao))
            motivo = "Registro em uso em outro terminal !!!";
        else
            motivo = "Registro em uso em outro módulo do sistema !!!";
        throw ERegistroEmUso(motivo + "\r\n\r\nUsuário: " + usuario +
                                 "\r\nTerminal: " + estacaoRow + "\r\nTabela: " + tabela,
                             tabela, estacaoRow, usuario);
    };
    refuseIfLocked();

    IQueryBuilderPtr builder = NewQueryBuilder(&connection);
    builder->NewStatement(qkInsert, "TGerBloqueio");
    builder->AddValue("Tabela", tabela);
    builder->AddValue("Chave", chave);
    builder->AddValue("IdUsuario", owner_->GetIdUsuario());
    builder->AddValue("Estacao", estacao);
    builder->AddValue("IdProcesso", LockStoredText(owner_->GetIdProcesso()));
    try {
        if (connection.InTransaction())
            connection.RunAutonomous(builder->GetSQL());
        else
            builder->Execute();
    } catch (const EPrimaryKeyViolation&) {
        // Another application locked it between the test and the insert.
        refuseIfLocked();
        throw;
    }
}

void TRecordLocker::Lock(const std::string& table, std::int32_t id) {
    Lock(table, std::to_string(id));
}

void TRecordLocker::Unlock(const TActiveRecord* record) {
    if (record == nullptr) return;
    const TPrimaryKey key = record->GetPrimaryKey();
    if (IsKeyEmpty(key)) return;
    Unlock(record->GetTableName(), LockKeyText(key));
}

void TRecordLocker::Unlock(const std::string& table, const std::string& key) {
    if (table.empty()) return;
    const std::string tabela = UpperAscii(table);
    const std::string chave = LockKey(owner_->GetIdEmpresa(), key);
    const std::string estacao = LockStoredText(owner_->GetEstacao());
    const std::string idProcesso = LockStoredText(owner_->GetIdProcesso());
    TBorrowedConnection use(connection_);
    if (connection_ == nullptr && !use->InTransaction()) {
        ExecSQLFmt(kDeleteLock, Escaped(tabela), Escaped(chave), owner_->GetIdUsuario(),
                   Escaped(estacao), Escaped(idProcesso));
        return;
    }
    RunCommitted(*use, FormatStr(kDeleteLock, Escaped(tabela), Escaped(chave),
                                 owner_->GetIdUsuario(), Escaped(estacao), Escaped(idProcesso)));
}

void TRecordLocker::Unlock(const std::string& table, std::int32_t id) {
    Unlock(table, std::to_string(id));
}

bool TRecordLocker::IsLocked(const std::string& table, const TVariant& key) {
    if (table.empty()) return false;
    TBorrowedConnection use(connection_);
    // Cut like the keys Lock writes, or a long key would never be found.
    return ReadLockRow(*use, UpperAscii(table), LockKey(owner_->GetIdEmpresa(), key.AsString()))
        .has_value();
}

}  // namespace vnt

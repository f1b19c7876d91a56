#include "foundation/database/VntRecordLocker.h"

#include <optional>

#include "foundation/VntFormat.h"
#include "foundation/VntLogging.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntSystem.h"
#include "foundation/database/VntActiveRecord.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntQueryBuilder.h"

namespace vnt {

std::unique_ptr<TAbstractRecordLocker> RecordLocker;

namespace {

constexpr const char* kSource = "Database/VntRecordLocker";
constexpr std::size_t kMaxKeyText = 30;  // characters of the record's key kept in a lock key

constexpr const char* kSelectLock =
    "SELECT b.IdUsuario, b.Estacao, b.IdProcesso, u.NomeCompleto AS Usuario FROM TGerBloqueio "
    "b JOIN TGerUsuario u USING (IdUsuario) WHERE b.Tabela='%s' AND b.Chave='%s'";
constexpr const char* kSelectLocksOfStation =
    "SELECT b.IdUsuario, b.Estacao, b.IdProcesso, b.Tabela, b.Chave FROM TGerBloqueio b WHERE "
    "b.Estacao='%s' AND b.IdUsuario=%d";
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
TStatementResult RunCommitted(TVntConnection& connection, const std::string& sql) {
    if (connection.InTransaction()) return connection.RunAutonomous(sql);
    return connection.Run(sql, {}, false);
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

// True when Row (IdUsuario, Estacao, IdProcesso, Usuario) was left by a dead run of the
// program Owner belongs to, on its station; Estacao and IdProcesso are Owner's, stored form.
bool IsAbandoned(const ILockOwner& owner, const TRowValues& row, const std::string& estacao,
                 const std::string& idProcesso) {
    // Only a run of this very program can be judged: other applications' identifications
    // say nothing this process can check.
    std::string programa, programaRow;
    int pid = 0, pidRow = 0;
    if (!ParseProcessIdentification(idProcesso, programa, pid)) return false;
    if (!ParseProcessIdentification(TrimRight(row[2].AsString()), programaRow, pidRow))
        return false;
    // A process can only be looked at on its own machine, and the station says which.
    const std::string estacaoAqui = TrimRight(estacao);
    if (estacaoAqui.empty() || TrimRight(row[1].AsString()) != estacaoAqui) return false;
    if (row[0].AsInteger() != owner.GetIdUsuario() || programaRow != programa) return false;
    // Our own row is in use by ourselves; a live process of the program still holds its own.
    return pidRow != pid && !IsProgramRunning(pidRow, programaRow);
}

// Deletes that very lock row a dead run left (IdUsuario, Estacao, IdProcesso of Row, as read)
// and logs Texto ("assumido", "removido") with its holder; false when another process took
// it over first and nothing was deleted.
bool RemoveDeadRunRow(TVntConnection& connection, const std::string& tabela,
                      const std::string& chave, const TRowValues& row, const char* texto) {
    const TStatementResult removed = RunCommitted(
        connection, FormatStr(kDeleteLock, Escaped(tabela), Escaped(chave), row[0].AsInteger(),
                              Escaped(row[1].AsString()), Escaped(row[2].AsString())));
    if (removed.RowsAffected == 0) return false;
    LogInfo(std::string("Bloqueio abandonado ") + texto + ": tabela " + TrimRight(tabela) +
            ", chave " + TrimRight(chave) + ", deixado por " + TrimRight(row[2].AsString()) +
            " em " + TrimRight(row[1].AsString()));
    return true;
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

int TRecordLocker::RemoveAbandoned() {
    TBorrowedConnection use(connection_);
    TVntConnection& connection = *use;
    const std::string estacao = LockStoredText(owner_->GetEstacao());
    const std::string idProcesso = LockStoredText(owner_->GetIdProcesso());
    if (TrimRight(estacao).empty()) return 0;
    const TStatementResult rows = connection.Run(
        FormatStr(kSelectLocksOfStation, Escaped(estacao), owner_->GetIdUsuario()), {}, true);
    int removed = 0;
    for (const TRowValues& row : rows.Rows)
        if (IsAbandoned(*owner_, row, estacao, idProcesso) &&
            RemoveDeadRunRow(connection, row[3].AsString(), row[4].AsString(), row, "removido"))
            ++removed;
    return removed;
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
    const std::string idProcesso = LockStoredText(owner_->GetIdProcesso());
    TBorrowedConnection use(connection_);
    TVntConnection& connection = *use;
    // Ours still, its release waiting for the batch's end: it simply stays.
    if (deferred_->erase(tabela + '\n' + chave) > 0) return;

    // Refuses with the holder of the row found, whoever it is (this session included).
    const auto refuse = [&](const TRowValues& row) {
        // Blank padding of a stored empty station means no station.
        const std::string usuario = row[3].AsString();
        const std::string estacaoRow = TrimRight(row[1].AsString());
        std::string motivo;
        // The holder is told by id: the row shows the full name, the session knows the id.
        if (row[0].AsInteger() != owner_->GetIdUsuario())
            motivo = "Registro em uso por outro usuário !!!";
        else if (estacaoRow != TrimRight(estacao))
            motivo = "Registro em uso em outro terminal !!!";
        else
            motivo = "Registro em uso em outro módulo do sistema !!!";
        throw ERegistroEmUso(motivo + "\r\n\r\nUsuário: " + usuario + "\r\nTerminal: " +
                                 estacaoRow + "\r\nTabela: " + tabela + "\r\nChave: " + chave,
                             tabela, estacaoRow, usuario);
    };

    if (std::optional<TRowValues> row = ReadLockRow(connection, tabela, chave)) {
        if (!IsAbandoned(*owner_, *row, estacao, idProcesso)) refuse(*row);
        // Only that very row goes: when another process took it over first, nothing is
        // deleted and the insert below meets that process's row.
        RemoveDeadRunRow(connection, tabela, chave, *row, "assumido");
    }

    IQueryBuilderPtr builder = NewQueryBuilder(&connection);
    builder->NewStatement(qkInsert, "TGerBloqueio");
    builder->AddValue("Tabela", tabela);
    builder->AddValue("Chave", chave);
    builder->AddValue("IdUsuario", owner_->GetIdUsuario());
    builder->AddValue("Estacao", estacao);
    builder->AddValue("IdProcesso", idProcesso);
    try {
        if (connection.InTransaction())
            connection.RunAutonomous(builder->GetSQL());
        else
            builder->Execute();
    } catch (const EPrimaryKeyViolation&) {
        // Another application locked it between the test and the insert.
        if (std::optional<TRowValues> row = ReadLockRow(connection, tabela, chave)) refuse(*row);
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
    const std::string sql = FormatStr(kDeleteLock, Escaped(tabela), Escaped(chave),
                                      owner_->GetIdUsuario(), Escaped(estacao), Escaped(idProcesso));
    const std::string pendente = tabela + '\n' + chave;
    TVntConnection* connection = &*use;
    if (use->DeferToBatchEnd([connection, sql, pendente, deferred = deferred_](bool) {
            // Taken again meanwhile: the row stays.
            if (deferred->erase(pendente) > 0) RunCommitted(*connection, sql);
        })) {
        deferred_->insert(pendente);
        return;
    }
    if (connection_ == nullptr && !use->InTransaction()) {
        ExecSQL(sql);
        return;
    }
    RunCommitted(*use, sql);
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

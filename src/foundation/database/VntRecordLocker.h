#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "foundation/VntException.h"
#include "foundation/VntVariant.h"
#include "foundation/database/VntPrimaryKey.h"

namespace vnt {

class TActiveRecord;
class TVntConnection;

// In whose name lock rows are written: the application's session, seen from the library.
class ILockOwner {
public:
    virtual ~ILockOwner() = default;
    // The company number that prefixes every lock key.
    virtual std::int32_t GetIdEmpresa() const = 0;
    virtual std::int32_t GetIdUsuario() const = 0;
    // The terminal's name (may be empty).
    virtual std::string GetEstacao() const = 0;
    // The process identification (may be empty). One of the form "Program:pid"
    // (ProcessIdentification) lets the locker take over the rows of the program's dead runs.
    virtual std::string GetIdProcesso() const = 0;
};

using ILockOwnerPtr = std::shared_ptr<ILockOwner>;

// The record is locked by someone (another user, terminal or module, or this very session).
class ERegistroEmUso : public VntException {
public:
    ERegistroEmUso(const std::string& message, std::string tabela, std::string estacao,
                   std::string usuario)
        : VntException(message),
          tabela_(std::move(tabela)),
          estacao_(std::move(estacao)),
          usuario_(std::move(usuario)) {}
    const char* ClassName() const noexcept override { return "ERegistroEmUso"; }

    // The locked table, upper case.
    const std::string& Tabela() const { return tabela_; }
    // The holder's station and full user name, as in its lock row.
    const std::string& Estacao() const { return estacao_; }
    const std::string& Usuario() const { return usuario_; }

private:
    std::string tabela_;
    std::string estacao_;
    std::string usuario_;
};

// Pessimistic locks shared by every application of the database, kept as rows of
// TGerBloqueio.
class TAbstractRecordLocker {
public:
    virtual ~TAbstractRecordLocker() = default;

    // Locks the record's row by its primary key; nothing when the key is empty.
    virtual void Lock(const TActiveRecord& record) = 0;
    // Locks Key of Table; nothing when Table is empty. Throws ERegistroEmUso when a lock row
    // exists (see TRecordLocker for the rows of dead runs), and the database errors.
    virtual void Lock(const std::string& table, const std::string& key) = 0;
    virtual void Lock(const std::string& table, std::int32_t id) = 0;
    // Releases this owner's lock of the record; nothing for nullptr or an empty key.
    virtual void Unlock(const TActiveRecord* record) = 0;
    // Removes this owner's lock row of Key; another holder's row stays, no row is no error.
    virtual void Unlock(const std::string& table, const std::string& key) = 0;
    virtual void Unlock(const std::string& table, std::int32_t id) = 0;
    // True when anybody holds a lock of Key (its text) in Table.
    virtual bool IsLocked(const std::string& table, const TVariant& key) = 0;
};

// The locker over TGerBloqueio. Lock rows are committed at once and read as committed now,
// also while a transaction scope is open on the connection, so that other applications see
// them immediately and the locker sees theirs.
// Inside a batch scope (a page of saves) a row is released only once the batch has ended:
// another program must not take an instalment whose changes are not committed yet; locking it
// again meanwhile keeps the row.
// A row left by a run of the same program (same "Program:" identification), user and
// non-empty station whose process no longer runs that program is taken over by Lock: that
// exact row is deleted, an information line logged, and the lock taken as usual.
class TRecordLocker : public TAbstractRecordLocker {
public:
    // Owner names the holder of the rows written; Connection nullptr: the calling thread's
    // connection from the pool at each operation. Throws EAssertionFailed "É necessário que
    // haja uma sessão ativa (Database/VntRecordLocker, line 111)" without an owner.
    explicit TRecordLocker(ILockOwnerPtr owner, TVntConnection* connection = nullptr);

    void Lock(const TActiveRecord& record) override;
    void Lock(const std::string& table, const std::string& key) override;
    void Lock(const std::string& table, std::int32_t id) override;
    void Unlock(const TActiveRecord* record) override;
    void Unlock(const std::string& table, const std::string& key) override;
    void Unlock(const std::string& table, std::int32_t id) override;
    bool IsLocked(const std::string& table, const TVariant& key) override;

    const ILockOwner& Owner() const { return *owner_; }
    // Removes every lock row this owner's program left on this station whose process no
    // longer runs it (the rows Lock would take over), one information line per row; the
    // number removed. Meant for the start of a run, while no other run of the program uses
    // the database. Throws the database errors.
    int RemoveAbandoned();

private:
    ILockOwnerPtr owner_;
    TVntConnection* connection_;
    // Keys (table and key) whose release waits for the batch's end.
    std::shared_ptr<std::set<std::string>> deferred_ = std::make_shared<std::set<std::string>>();
};

// The values of Key concatenated without separator (integers as digits, texts as they are,
// Booleans as True/False, numbers as text), cut to the first 30 characters.
std::string LockKeyText(const TPrimaryKey& key);

// The key of a lock row as it is stored and compared: the company as at least two digits
// followed by KeyText cut to its first 30 characters (company 1, key 123: "01123"), double
// quotes and control characters as blanks.
std::string LockKey(std::int32_t empresa, std::string_view keyText);

// The process's locker: set by the start-up context once the session exists.
extern std::unique_ptr<TAbstractRecordLocker> RecordLocker;

}  // namespace vnt

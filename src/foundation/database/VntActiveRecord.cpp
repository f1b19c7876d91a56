/*
 * Maps records to table rows and saves them atomically. Records obtain their connection, query and
 * query builder lazily through TPooledDataAccess. A save runs inside TAtomicSave::Run, which opens
 * a thread-local journal of in-memory undo actions; a failed save replays that journal, so the
 * object's state and id match the rolled-back rows, and a primary-key clash is retried once. A
 * record's dependent rows in other tables are TActiveRecordDetail objects, held by
 * TActiveRecordDetails and written or deleted after the main row using its key. TActiveCollection
 * owns a list of records, with callbacks on add and remove, and saves the whole list in one atomic
 * save.
 */
#include "foundation/database/VntActiveRecord.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "foundation/VntStrUtils.h"
#include "foundation/database/VntConnectionPool.h"

namespace vnt {

namespace {

// The integer a text holds, 0 when empty or not a number.
std::int64_t TextToInt(const std::string& text) {
    const std::string t = Trim(text);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Trailing characters or overflow also give 0. An empty text gives 0 too, which lets a MAX
    // over no rows yield 1 as the next id.
    if (ec != std::errc() || end != t.data() + t.size()) return 0;
    return value;
}

// What the saves of the current outermost save changed in memory, to be undone when its
// transaction is rolled back: a record saved inside another save (a savepoint) that
// succeeded is still undone when the outer save fails.
struct TSaveUndo {
    // Lets Forget drop the entries of a record that is being destroyed.
    const void* Owner;
    std::function<void()> Undo;
};
// Points into the outermost scope's own_ vector, so nested scopes on the same thread append to a
// single journal.
thread_local std::vector<TSaveUndo>* saveJournal = nullptr;

// One save's part of the journal: opens the journal when it is the outermost one.
class TSaveJournalScope {
public:
    TSaveJournalScope() : outermost_(saveJournal == nullptr) {
        if (outermost_) saveJournal = &own_;
        // start_ marks where this scope's entries begin, so Failed undoes only the entries of this
        // scope and of the scopes nested in it.
        start_ = saveJournal->size();
    }
    ~TSaveJournalScope() {
        // On success the entries are discarded with own_ and nothing is undone. A nested scope's
        // entries stay in the outer journal, to be undone if the outer save fails.
        if (outermost_) saveJournal = nullptr;
    }
    TSaveJournalScope(const TSaveJournalScope&) = delete;
    TSaveJournalScope& operator=(const TSaveJournalScope&) = delete;

    bool Outermost() const { return outermost_; }
    // Undoes, newest first, what was remembered since this scope began.
    void Failed() {
        while (saveJournal->size() > start_) {
            // The entry is popped before it runs, so an Undo that calls Remember or Forget sees a
            // consistent journal. Running the newest first leaves each value at its oldest saved
            // state.
            const TSaveUndo undo = std::move(saveJournal->back());
            saveJournal->pop_back();
            undo.Undo();
        }
    }

private:
    bool outermost_;
    std::size_t start_ = 0;
    std::vector<TSaveUndo> own_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TAtomicSave

void TAtomicSave::Run(TVntConnection& connection, const std::function<void()>& work) {
    for (int attempt = 1;; ++attempt) {
        // A fresh scope for each attempt, so a retry starts with an empty journal share.
        TSaveJournalScope journal;
        try {
            TTransactionScope scope(connection);
            work();
            return;
        } catch (const EPrimaryKeyViolation&) {
            journal.Failed();
            // A MAX + 1 id taken while a concurrent writer inserted the same one: once more
            // from the start, with the id drawn again. Inside another save the whole outer
            // one is redone instead.
            if (!journal.Outermost() || attempt > 1) throw;
        } catch (...) {
            journal.Failed();
            throw;
        }
    }
}

void TAtomicSave::Remember(const void* owner, std::function<void()> undo) {
    // Outside any save there is nothing to undo, so the call is a no-op.
    if (saveJournal != nullptr) saveJournal->push_back(TSaveUndo{owner, std::move(undo)});
}

void TAtomicSave::Forget(const void* owner) {
    if (saveJournal == nullptr) return;
    // Called from the record's destructor, so no pending undo runs on a destroyed object.
    std::erase_if(*saveJournal, [owner](const TSaveUndo& u) { return u.Owner == owner; });
}

// ---------------------------------------------------------------------------------------
// TPooledDataAccess

TPooledDataAccess::TPooledDataAccess() {
    // Taken now when there is a pool: the object belongs to the thread that creates it.
    if (ConnectionPool) connection_.emplace();
}

TPooledDataAccess::~TPooledDataAccess() {
    // The query and builder were created over this connection, so they are released before it.
    query_.reset();
    builder_.reset();
}

TVntConnection& TPooledDataAccess::Connection() {
    if (!connection_) connection_.emplace();
    // connection_ holds a handle to the connection, which is dereferenced again to reach the
    // connection itself.
    return **connection_;
}

IQuery& TPooledDataAccess::Query() {
    if (!query_) query_ = NewQuery(&Connection());
    return *query_;
}

TQueryBuilder& TPooledDataAccess::QueryBuilder() {
    if (!builder_) builder_ = std::make_unique<TQueryBuilder>(&Connection());
    return *builder_;
}

// ---------------------------------------------------------------------------------------
// TActiveRecord

TActiveRecord::TActiveRecord() = default;

TActiveRecord::~TActiveRecord() {
    // Drops journal entries that point at this record before it is destroyed.
    TAtomicSave::Forget(this);
    details_.reset();
}

const TRecordClass& TActiveRecord::StaticClass() {
    static const TRecordClass c("TActiveRecord", &TPersistentObject::StaticClass());
    return c;
}

TVntConnection& TActiveRecord::Connection() {
    return data_.Connection();
}

IQuery& TActiveRecord::Query() {
    return data_.Query();
}

void TActiveRecord::FreeQuery() {
    data_.FreeQuery();
}

TQueryBuilder& TActiveRecord::QueryBuilder() {
    return data_.QueryBuilder();
}

TActiveRecordDetails& TActiveRecord::Details() {
    if (!details_) details_ = std::make_unique<TActiveRecordDetails>();
    return *details_;
}

void TActiveRecord::Save() {
    Validate();
}

void TActiveRecord::Load(std::int32_t) {
    State = rsPersisted;
    FreeQuery();
}

TPrimaryKey TActiveRecord::GetPrimaryKey() const {
    const auto keys = Class().KeyProperties();
    if (keys.empty())
        throw EActiveRecordError("Method " + ClassName() + "::GetPrimaryKey not implemented!");
    TPrimaryKey key;
    for (const TPropertyInfo* p : keys) {
        // The key is a flat list of alternating names and values, such as [Empresa, 3, Id, 5];
        // LoadRecord and TActiveRecordDetail::Save step through it two entries at a time.
        key.emplace_back(p->Name);
        key.push_back(p->Get(*this));
    }
    return key;
}

std::int32_t TActiveRecord::GetProximoId() {
    const std::string sql = GetQueryProximoId();
    IQuery& q = Query();
    q.Close();
    q.OpenSQL(sql);
    // A result with no rows gives 0.
    if (q.IsEmpty()) return 0;
    return q.FieldByName("ID").AsInteger() + 1;
}

std::int32_t TActiveRecord::GetProximoIdMax(const std::string& tabela, const std::string& campo,
                                            std::int32_t empresa) {
    const std::string sql = GetQueryProximoIdMax(tabela, campo, empresa);
    IQuery& q = Query();
    q.Close();
    q.OpenSQL(sql);
    // For example, a MAX of 41 gives 42, and an empty table, read as an empty text, gives 1.
    return static_cast<std::int32_t>(TextToInt(q.FieldByName("Id").AsString()) + 1);
}

std::string TActiveRecord::GetQueryProximoIdMax(const std::string& tabela, const std::string& campo,
                                                std::int32_t empresa) const {
    // With campo "Codigo", tabela "T" and empresa 3 this reads "SELECT MAX(Codigo) Id FROM T WHERE
    // Empresa = 3". With empresa 0 or below there is no WHERE clause.
    std::string sql = "SELECT MAX(" + campo + ") Id FROM " + tabela + " ";
    if (empresa > 0) sql += "WHERE Empresa = " + std::to_string(empresa);
    return sql;
}

std::string TActiveRecord::GetQueryProximoId() const {
    // The base class has no query, so GetProximoId works only where a subclass overrides this.
    throw EActiveRecordError("GetQueryProximoId não implementado na classe " + ClassName() + " !");
}

void TActiveRecord::LoadFromDataSet(const IQuery& dataSet) {
    ReadProperties(dataSet);
    LoadedFromDataSet = true;
}

void TActiveRecord::SaveToDataSet(TDataSetRows& dataSet) const {
    WriteProperties(dataSet);
}

void TActiveRecord::DoSave() {
    throw EActiveRecordError("TActiveRecord.Save is not implemented!");
}

void TActiveRecord::Delete() {
    const TPrimaryKey key = GetPrimaryKey();
    // A record with an empty key has no row to delete.
    if (IsKeyEmpty(key)) return;
    TVntConnection& connection = Connection();
    TTransactionScope scope(connection);
    // Dependent rows are removed before the main row, within the same transaction scope.
    DeleteDependents(key);
    connection.Run("DELETE FROM " + GetTableName() + " WHERE " + KeyToWhere(key), {}, false);
}

void TActiveRecord::Refresh() {
    Changed = false;
}

bool TActiveRecord::Validate() {
    return true;
}

std::string TActiveRecord::ToString() const {
    char address[32];
    std::snprintf(address, sizeof address, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    return "<" + ClassName() + " instance at $" + address + ">";
}

int TActiveRecord::DeleteWhere(const std::string& condition) {
    // The condition goes through a format without arguments: keep its "%" literal.
    return DeleteFromArgs(GetTableName(), ReplaceAll(condition, "%", "%%"), {});
}

void TActiveRecord::CheckValid() {
    if (!Validate()) throw EValidationError(errors_);
}

void TActiveRecord::SaveRecord() {
    CheckValid();
    // Records in any other state are skipped without a save.
    if (State != rsNew && State != rsPersisted && State != rsDeleted) return;
    TAtomicSave::Run(Connection(), [this] {
        // A rolled-back transaction must not leave the object claiming what was undone.
        RememberStateAndId();
        if (State == rsDeleted) {
            const TPrimaryKey key = GetPrimaryKey();
            if (!IsKeyEmpty(key)) {
                DeleteDependents(key);
                DeleteRow();
            }
        } else {
            if (State == rsNew)
                InsertRow();
            else
                UpdateRow();
            // This runs after the insert, so a newly drawn or returned id is part of the key the
            // details are written with.
            SaveDependents(GetPrimaryKey());
            State = rsPersisted;
        }
    });
}

void TActiveRecord::RememberStateAndId() {
    TAtomicSave::RememberValue(this, State);
    const TPropertyInfo* idProperty = Class().IdProperty();
    if (idProperty == nullptr) return;
    // The id is read now and captured by value, which is the value restored on rollback.
    TAtomicSave::Remember(this, [this, idProperty, oldId = idProperty->Get(*this)] {
        idProperty->Set(*this, oldId);
    });
}

std::int64_t TActiveRecord::NewId() {
    const TRecordClass& cls = Class();
    const TPropertyInfo* idProperty = cls.IdProperty();
    if (idProperty == nullptr) return 0;
    switch (cls.IdStrategy()) {
        case TIdStrategy::MaxPlusOne: {
            std::int32_t empresa = 0;
            // A key property named Empresa, in any case, limits the MAX to that company's rows.
            for (const TPropertyInfo* p : cls.KeyProperties())
                if (p != idProperty && SameText(p->Name, "Empresa"))
                    empresa = p->Get(*this).AsInteger();
            return GetProximoIdMax(GetTableName(), idProperty->Name, empresa);
        }
        case TIdStrategy::Generator: {
            std::int64_t id = GenNextId(cls.GeneratorName());
            // A generator created on the spot answers 0 first, which is no id.
            if (id == 0) id = GenNextId(cls.GeneratorName());
            return id;
        }
        default:
            // Other strategies draw no id, and InsertRow leaves the id unchanged when it receives
            // 0.
            return 0;
    }
}

void TActiveRecord::InsertRow() {
    const TRecordClass& cls = Class();
    const TPropertyInfo* idProperty = cls.IdProperty();
    const bool idIsZero = idProperty != nullptr && idProperty->Get(*this).AsInt64() == 0;
    const bool returning = idIsZero && cls.IdStrategy() == TIdStrategy::Returning;
    // An id that is already set is kept. With the Returning strategy the database assigns the id
    // instead.
    if (idIsZero && !returning) {
        const std::int64_t id = NewId();
        if (id != 0) idProperty->Set(*this, TVariant(id));
    }
    TQueryBuilder& builder = QueryBuilder();
    if (returning)
        builder.NewStatement(qkInsertReturning, GetTableName(), idProperty->Name);
    else
        builder.NewStatement(qkInsert, GetTableName());
    for (const TPropertyInfo& p : cls.Properties()) {
        // With Returning, the id column is left out of the insert and filled from the returned
        // value afterwards.
        if (p.IsReadOnly() || (returning && &p == idProperty)) continue;
        builder.AddValue(p.Name, p.Get(*this));
    }
    builder.Execute();
    if (returning) idProperty->Set(*this, TVariant(builder.GetReturningValue()));
}

void TActiveRecord::UpdateRow() {
    const TPrimaryKey key = GetPrimaryKey();
    const TRecordClass& cls = Class();
    TQueryBuilder& builder = QueryBuilder();
    builder.NewStatement(qkUpdate, GetTableName());
    bool anyValue = false;
    for (const TPropertyInfo& p : cls.Properties()) {
        // Keys go only into the WHERE clause, never into the SET list.
        if (p.IsKey() || p.IsReadOnly()) continue;
        builder.AddValue(p.Name, p.Get(*this));
        anyValue = true;
    }
    // With nothing to set, no statement is sent and no row check is made.
    if (!anyValue) return;
    for (const TPropertyInfo* p : cls.KeyProperties())
        builder.AddWhereValue(p->Name, p->Get(*this));
    builder.Execute();
    // An update that reaches no row would lose the record's data without a word.
    if (builder.RowsAffected() == 0)
        throw ERecordNotFound("Registro não encontrado para atualização: " + GetTableName() + " (" +
                              KeyToWhere(key) + ")");
}

void TActiveRecord::DeleteRow() {
    const TPrimaryKey key = GetPrimaryKey();
    if (IsKeyEmpty(key)) return;
    TQueryBuilder& builder = QueryBuilder();
    builder.NewStatement(qkDelete, GetTableName());
    for (const TPropertyInfo* p : Class().KeyProperties())
        builder.AddWhereValue(p->Name, p->Get(*this));
    builder.Execute();
}

bool TActiveRecord::LoadByKey(const TPrimaryKey& key) {
    IQuery& q = Query();
    q.Close();
    q.OpenSQL("SELECT * FROM " + GetTableName() + " WHERE " + KeyToWhere(key));
    if (q.IsEmpty()) {
        // The query is released whether or not a row was found.
        FreeQuery();
        return false;
    }
    LoadFromDataSet(q);
    State = rsPersisted;
    FreeQuery();
    return true;
}

bool TActiveRecord::LoadRecord(std::int64_t id) {
    const TPropertyInfo* idProperty = Class().IdProperty();
    if (idProperty == nullptr)
        throw EActiveRecordError("A classe " + ClassName() + " não tem campo de identificação");
    // An id of 0, or the id already held, returns true without reading the database.
    if (id == 0 || idProperty->Get(*this).AsInt64() == id) return true;
    TPrimaryKey key = GetPrimaryKey();
    for (std::size_t i = 0; i + 1 < key.size(); i += 2)
        if (SameText(key[i].AsString(), idProperty->Name))
            key[i + 1] = ConvertToKind(TVariant(id), idProperty->Kind);
    return LoadByKey(key);
}

void TActiveRecord::SaveDependents(const TPrimaryKey& key) {
    // Only the details loaded or created through GetDetail are written.
    if (details_) details_->SaveAll(key);
}

void TActiveRecord::DeleteDependents(const TPrimaryKey& key) {
    // Runs when details are held or the class declares detail classes, so undeclared rows that
    // were never loaded are also removed.
    if (details_ || !Class().Details().empty()) Details().DeleteAll(key, Class().Details());
}

void TActiveRecord::Notify(std::int32_t code) {
    if (OnNotify) OnNotify(*this, code);
}

// ---------------------------------------------------------------------------------------
// TActiveRecordDetail

const TRecordClass& TActiveRecordDetail::StaticClass() {
    static const TRecordClass c("TActiveRecordDetail", &TPersistentObject::StaticClass());
    return c;
}

IQuery& TActiveRecordDetail::Query() const {
    // A detail reaches the database only through its owning list.
    if (owner_ == nullptr) throw EActiveRecordError(ClassName() + " sem lista de detalhes");
    return owner_->Query();
}

TQueryBuilder& TActiveRecordDetail::QueryBuilder() const {
    if (owner_ == nullptr) throw EActiveRecordError(ClassName() + " sem lista de detalhes");
    return owner_->QueryBuilder();
}

void TActiveRecordDetail::Load(const TPrimaryKey& key) {
    // Cleared first, so an empty key or a missing row leaves the detail marked as not existing.
    exists_ = false;
    if (IsKeyEmpty(key)) return;
    IQuery& q = Query();
    q.Close();
    q.OpenSQL("SELECT * FROM " + Class().TableName() + " WHERE " + KeyToWhere(key));
    if (q.IsEmpty()) return;
    ReadProperties(q);
    exists_ = true;
}

void TActiveRecordDetail::Save(const TPrimaryKey& key) {
    if (IsKeyEmpty(key))
        throw EActiveRecordError("Chave do registro principal vazia ao gravar " + ClassName());
    TQueryBuilder& builder = QueryBuilder();
    // An update-or-insert matched on the key columns, so saving twice writes one row.
    builder.NewStatement(qkUpdateOrInsert, Class().TableName(), KeyColumnList(key));
    ApplyPrimaryKey(key, [&builder](const std::string& name, const TVariant& value) {
        builder.AddValue(name, value);
    });
    for (const TPropertyInfo& p : Class().Properties()) {
        if (p.IsReadOnly()) continue;
        bool inKey = false;
        // Key names are matched in any case, so a property that is also a key column is written
        // only once, with the master's value.
        for (std::size_t i = 0; i < key.size() && !inKey; i += 2)
            inKey = SameText(key[i].AsString(), p.Name);
        if (!inKey) builder.AddValue(p.Name, p.Get(*this));
    }
    builder.Execute();
    exists_ = true;
}

void TActiveRecordDetail::Delete(const TPrimaryKey& key) {
    if (IsKeyEmpty(key)) return;
    QueryBuilder().NewStatement(qkDelete, Class().TableName(), "WHERE " + KeyToWhere(key));
    QueryBuilder().Execute();
    exists_ = false;
}

// ---------------------------------------------------------------------------------------
// TActiveRecordDetails

TActiveRecordDetails::TActiveRecordDetails() = default;

TActiveRecordDetails::~TActiveRecordDetails() {
    items_.clear();
}

TVntConnection& TActiveRecordDetails::Connection() {
    return data_.Connection();
}

IQuery& TActiveRecordDetails::Query() {
    return data_.Query();
}

TQueryBuilder& TActiveRecordDetails::QueryBuilder() {
    return data_.QueryBuilder();
}

std::unique_ptr<TActiveRecordDetail> TActiveRecordDetails::NewDetail(
    const TRecordClass& detailClass) {
    if (!detailClass.InheritsFrom(TActiveRecordDetail::StaticClass()))
        throw EActiveRecordError("A classe " + detailClass.Name() + " não é um detalhe");
    std::unique_ptr<TPersistentObject> object = detailClass.Create();
    std::unique_ptr<TActiveRecordDetail> detail(
        static_cast<TActiveRecordDetail*>(object.release()));
    detail->SetOwner(this);
    return detail;
}

TActiveRecordDetail& TActiveRecordDetails::GetDetail(const TPrimaryKey& key,
                                                     const TRecordClass& detailClass) {
    for (const auto& d : items_)
        if (&d->Class() == &detailClass) return *d;
    auto detail = NewDetail(detailClass);
    detail->Load(key);
    items_.push_back(std::move(detail));
    return *items_.back();
}

void TActiveRecordDetails::SaveAll(const TPrimaryKey& key) {
    for (const auto& d : items_) d->Save(key);
}

void TActiveRecordDetails::DeleteAll(const TPrimaryKey& key,
                                     const std::vector<const TRecordClass*>& classes) {
    for (const auto& d : items_) d->Delete(key);
    for (const TRecordClass* cls : classes) {
        bool held = false;
        for (const auto& d : items_) held = held || &d->Class() == cls;
        // A temporary detail is created just to delete rows of a declared class that was never
        // loaded.
        if (!held) NewDetail(*cls)->Delete(key);
    }
}

void TActiveRecordDetails::AssignTo(TActiveRecordDetails& target) const {
    if (&target == this) return;
    std::vector<std::unique_ptr<TActiveRecordDetail>> copies;
    for (const auto& d : items_) {
        // The copies are made by the target, so the target owns them, and they replace its old
        // items only after every copy succeeds.
        auto copy = target.NewDetail(d->Class());
        copy->Assign(*d);
        copies.push_back(std::move(copy));
    }
    target.items_ = std::move(copies);
}

TActiveRecordDetail& TActiveRecordDetails::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------------------
// TActiveCollection

TActiveCollection::TActiveCollection(const TRecordClass* itemClass) : ItemClass(itemClass) {}

TActiveCollection::~TActiveCollection() {
    // Cleared first, so destroying the items fires no remove callbacks.
    OnRemove = nullptr;
    items_.clear();
}

TVntConnection& TActiveCollection::Connection() {
    return data_.Connection();
}

IQuery& TActiveCollection::Query() {
    return data_.Query();
}

TQueryBuilder& TActiveCollection::QueryBuilder() {
    return data_.QueryBuilder();
}

TActiveRecord& TActiveCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<std::size_t>(index)];
}

int TActiveCollection::IndexOf(const TActiveRecord& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return static_cast<int>(i);
    return -1;
}

void TActiveCollection::SaveItemToDataSet(TDataSetRows& dataSet, const TActiveRecord& item) const {
    item.SaveToDataSet(dataSet);
}

int TActiveCollection::Add(std::unique_ptr<TActiveRecord> item) {
    if (!item) throw EActiveRecordError("Item nulo adicionado a " + ClassName());
    items_.push_back(std::move(item));
    if (OnAdd) OnAdd(*items_.back());
    // The new item's index, since it is appended at the end.
    return Count() - 1;
}

int TActiveCollection::Remove(TActiveRecord& item) {
    const int index = IndexOf(item);
    if (index < 0) return -1;
    // The item is taken out before it is erased, so OnRemove still sees a live object, which is
    // destroyed on return.
    std::unique_ptr<TActiveRecord> taken = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    if (OnRemove) OnRemove(*taken);
    return index;
}

bool TActiveCollection::Validate() {
    errors_.Clear();
    for (const auto& item : items_)
        if (!item->Validate()) errors_.AddList(item->Errors());
    return errors_.IsEmpty();
}

std::unique_ptr<TActiveRecord> TActiveCollection::NewItem() const {
    if (ItemClass == nullptr)
        throw EActiveRecordError("Falta definir o atributo \"ItemClass\" da classe " + ClassName());
    if (!ItemClass->InheritsFrom(TActiveRecord::StaticClass()))
        throw EActiveRecordError("A classe " + ItemClass->Name() + " não é um TActiveRecord");
    std::unique_ptr<TPersistentObject> object = ItemClass->Create();
    return std::unique_ptr<TActiveRecord>(static_cast<TActiveRecord*>(object.release()));
}

void TActiveCollection::LoadFromDataSet(IQuery& dataSet) {
    // Existing items are cleared first, firing OnRemove for each, and rows are read from the
    // current position to the end.
    Clear();
    while (!dataSet.Eof()) {
        auto item = NewItem();
        item->LoadFromDataSet(dataSet);
        Add(std::move(item));
        dataSet.Next();
    }
}

void TActiveCollection::SaveToDataSet(TDataSetRows& dataSet) const {
    for (const auto& item : items_) {
        // Each item gets a new row sized to the column count, and Current points at it while the
        // item writes.
        dataSet.Rows.emplace_back(dataSet.Columns.size());
        dataSet.Current = dataSet.Rows.size() - 1;
        SaveItemToDataSet(dataSet, *item);
    }
    dataSet.Current = 0;
}

void TActiveCollection::Assign(const TActiveCollection& source) {
    if (ItemClass == nullptr)
        throw EActiveRecordError("Falta definir o atributo \"ItemClass\" da classe " + ClassName());
    // Assigning from itself would clear the source before copying it.
    vnt::Assert(&source != this, "Source não deve ser a mesma instância que Self!",
                "Database/VntActiveRecord", 772);
    Clear();
    for (const auto& sourceItem : source.items_) {
        auto item = NewItem();
        item->Assign(*sourceItem);
        Add(std::move(item));
    }
}

void TActiveCollection::Clear() {
    if (OnRemove)
        for (const auto& item : items_) OnRemove(*item);
    items_.clear();
}

void TActiveCollection::Save() {
    if (items_.empty()) return;
    // All items save inside one atomic save, so any failure undoes the whole list.
    TAtomicSave::Run(Connection(), [this] {
        for (const auto& item : items_) item->Save();
    });
}

}  // namespace vnt

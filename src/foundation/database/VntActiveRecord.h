#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntErrorList.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntPrimaryKey.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntQueryBuilder.h"
#include "foundation/database/VntRecordClass.h"

namespace vnt {

class TActiveRecordDetails;

// One entity save as a unit: one transaction scope, and a journal of what the save changed in
// memory, undone newest first when the transaction is rolled back (what saves nested in it
// remembered included, even when they succeeded). Every save of an entity goes through it.
class TAtomicSave {
public:
    // Runs Work in a transaction scope on Connection. When Work throws, the remembered
    // changes are undone and the error propagates; when it broke a primary key (an insert
    // whose MAX + 1 id a concurrent writer took first) the outermost save is redone once from
    // the start.
    static void Run(TVntConnection& connection, const std::function<void()>& work);
    // Remembers how to undo one in-memory change of the running save (nothing outside one).
    static void Remember(const void* owner, std::function<void()> undo);
    // Remembers Field's current value, put back when the save fails.
    template <class T>
    static void RememberValue(const void* owner, T& field) {
        Remember(owner, [&field, old = field] { field = old; });
    }
    // Drops what Owner remembered (it is going away).
    static void Forget(const void* owner);
};

// The connection of a record, detail list or collection, taken from the pool (on first use
// when there is no pool yet), with its query and builder, both created on first use. The
// query and builder go first, then the connection is given back.
class TPooledDataAccess {
public:
    TPooledDataAccess();
    ~TPooledDataAccess();
    TPooledDataAccess(const TPooledDataAccess&) = delete;
    TPooledDataAccess& operator=(const TPooledDataAccess&) = delete;

    // Throws EDatabaseError when there is no pool.
    TVntConnection& Connection();
    IQuery& Query();
    // Drops the query (the next Query is a new one).
    void FreeQuery() { query_.reset(); }
    TQueryBuilder& QueryBuilder();

private:
    std::optional<TBorrowedConnection> connection_;
    IQueryPtr query_;
    std::unique_ptr<TQueryBuilder> builder_;
};

// One row of a table (with its dependent rows) as an object: it loads itself, validates
// itself into Errors, writes itself through the query builder and deletes itself by key.
//
// An entity derives from it, declares its class and registers its columns:
//
//   class TCentroCusto : public vnt::TActiveRecord {
//   public:
//       VNT_DECLARE_RECORD_CLASS(TCentroCusto, vnt::TActiveRecord);
//       void Save() override { SaveRecord(); }
//       std::int32_t Empresa = 1, IdCentroCusto = 0;
//       std::string Descricao;
//   };
//   void TCentroCusto::DescribeClass(vnt::TRecordClassBuilder<TCentroCusto>& c) {
//       c.Table("TCCUCENTROCUSTO")
//           .Key("EMPRESA", &TCentroCusto::Empresa)
//           .Id("IDCENTROCUSTO", &TCentroCusto::IdCentroCusto, vnt::TIdStrategy::MaxPlusOne)
//           .Field("DESCRICAO", &TCentroCusto::Descricao);
//   }
//
// Defaults go in the entity's constructor: collections create their items through the
// class's factory, which runs the whole constructor. An object belongs to the thread that
// created it and uses that thread's connection.
class TActiveRecord : public TPersistentObject {
public:
    // Values of State.
    enum : std::uint8_t {
        rsNew = 0,        // never written: Save inserts
        rsPersisted = 1,  // loaded or saved: Save updates
        rsDeleted = 3,    // marked for deletion: Save deletes the row
    };

    // Takes the calling thread's connection from the pool (when there is one; otherwise on
    // first use).
    TActiveRecord();
    // Frees the query, the builder and the details, then gives the connection back.
    ~TActiveRecord() override;

    static const TRecordClass& StaticClass();
    const TRecordClass& Class() const override { return StaticClass(); }

    // The record's connection. Throws EDatabaseError when there is no pool.
    TVntConnection& Connection();
    // The record's own query on Connection, created on first use.
    IQuery& Query();
    // Drops the query (the next Query is a new one).
    void FreeQuery();
    // The record's builder on Connection, created on first use.
    TQueryBuilder& QueryBuilder();
    // The problems found by the last Validate.
    TErrorList& Errors() { return errors_; }
    const TErrorList& Errors() const { return errors_; }
    // The dependent records (created on first use); saved and deleted with this one.
    TActiveRecordDetails& Details();
    bool HasDetails() const { return details_ != nullptr; }

    // rsNew, rsPersisted or rsDeleted; other values make SaveRecord write nothing.
    std::uint8_t State = rsNew;
    // Cleared by Refresh.
    bool Changed = false;
    // Set by the base LoadFromDataSet.
    bool LoadedFromDataSet = false;
    // Raised by entities through Notify (nothing by default).
    std::function<void(TActiveRecord& record, std::int32_t code)> OnNotify;

    // Base: runs Validate and ignores the result. Entities override it, usually with
    // SaveRecord.
    virtual void Save();
    // Base: State := rsPersisted and the query is dropped. Entities read their row, usually
    // with LoadRecord.
    virtual void Load(std::int32_t id);
    // The registered key properties as name/value pairs. Throws EActiveRecordError
    // "Method <class>::GetPrimaryKey not implemented!" for a class without key.
    virtual TPrimaryKey GetPrimaryKey() const;
    // Runs GetQueryProximoId on Query and returns column ID + 1 (0 when no row).
    virtual std::int32_t GetProximoId();
    // Runs GetQueryProximoIdMax on Query and returns column Id + 1, Id counting as 0 when
    // empty or not a number (an empty table gives 1).
    virtual std::int32_t GetProximoIdMax(const std::string& tabela, const std::string& campo,
                                         std::int32_t empresa);
    // "SELECT MAX(<campo>) Id FROM <tabela> ", followed by "WHERE Empresa = <n>" when
    // Empresa is above 0.
    virtual std::string GetQueryProximoIdMax(const std::string& tabela, const std::string& campo,
                                             std::int32_t empresa) const;
    // Throws EActiveRecordError "GetQueryProximoId não implementado na classe <class> !".
    virtual std::string GetQueryProximoId() const;
    // Sets every registered property that has a field of the same name in the current row,
    // then LoadedFromDataSet. Entities override it to read their columns one by one.
    virtual void LoadFromDataSet(const IQuery& dataSet);
    // Writes the registered properties into the columns of the same name of the current row
    // (and the object's address into a column "InstanceRef").
    virtual void SaveToDataSet(TDataSetRows& dataSet) const;
    // Throws EActiveRecordError "TActiveRecord.Save is not implemented!".
    virtual void DoSave();
    // Deletes the row of GetPrimaryKey ("DELETE FROM <table> WHERE <key>") and the rows of
    // the registered details, in one transaction; nothing when the key is empty. State is
    // not changed. Throws EForeignKeyViolation when another row refers to it.
    virtual void Delete();
    // Base: clears Changed. Entities read their row again.
    virtual void Refresh();
    // Base: true. Entities clear Errors, add one entry per problem and return
    // Errors().IsEmpty().
    virtual bool Validate();
    // True when Other is this very object.
    virtual bool IsSame(const TActiveRecord& other) const { return &other == this; }
    // "<ClassName instance at $ADDRESS>", the address in upper-case hexadecimal, at least 8
    // digits.
    virtual std::string ToString() const;
    // DeleteFrom(GetTableName, Condition); the rows deleted. The condition is taken literally
    // (a "%" in it is no format directive); an empty one deletes every row.
    virtual int DeleteWhere(const std::string& condition);
    // The registered table (the class name when none).
    virtual std::string GetTableName() const { return Class().TableName(); }

protected:
    // The whole save of a registered record in one transaction, nothing written on failure:
    // Validate (EValidationError with Errors' text when false); then by State: rsNew inserts
    // (the id drawn by the class's strategy when it is 0), rsPersisted updates by key
    // (ERecordNotFound when no row has the key), both followed by SaveDependents and
    // State := rsPersisted; rsDeleted runs DeleteDependents and deletes the row. On failure
    // State and the id are restored (also those of the records saved inside it, e.g. by
    // SaveDependents) and the error propagates.
    void SaveRecord();
    // Validate; throws EValidationError with Errors' text when it fails.
    void CheckValid();
    // Inside a save: State and the registered id are put back when the save fails.
    void RememberStateAndId();
    // The single statements of SaveRecord, without transaction or validation.
    void InsertRow();
    void UpdateRow();
    void DeleteRow();
    // A new id by the class's strategy (MaxPlusOne or Generator); 0 for the others.
    std::int64_t NewId();
    // Reads the row of Key ("SELECT * FROM <table> WHERE <key>") with LoadFromDataSet and
    // sets State := rsPersisted; false when there is no such row.
    bool LoadByKey(const TPrimaryKey& key);
    // The entity's Load by id: nothing (true) when Id is 0 or the id held; otherwise
    // LoadByKey of the current key with Id as its id; false when there is no row.
    bool LoadRecord(std::int64_t id);
    // Called by SaveRecord after the row, inside its transaction: saves the details.
    // Entities extend it to save their collections.
    virtual void SaveDependents(const TPrimaryKey& key);
    // Called before the row is deleted, inside the transaction: deletes the rows of the
    // registered detail classes and of the details held.
    virtual void DeleteDependents(const TPrimaryKey& key);
    // Calls OnNotify when set.
    void Notify(std::int32_t code);

private:
    TPooledDataAccess data_;
    std::unique_ptr<TActiveRecordDetails> details_;
    TErrorList errors_;
};

// A dependent one-to-one record loaded and saved with its owner record, keyed by the
// owner's key. Uses its list's query and builder. The registered properties of a detail
// class are its columns besides the key:
//
//   class TDadosExtra : public vnt::TActiveRecordDetail {
//   public:
//       VNT_DECLARE_RECORD_CLASS(TDadosExtra, vnt::TActiveRecordDetail);
//       std::string Observacao;
//   };
//   void TDadosExtra::DescribeClass(vnt::TRecordClassBuilder<TDadosExtra>& c) {
//       c.Table("TGerDadosExtra").Field("OBSERVACAO", &TDadosExtra::Observacao);
//   }
class TActiveRecordDetail : public TPersistentObject {
public:
    TActiveRecordDetail() = default;

    static const TRecordClass& StaticClass();
    const TRecordClass& Class() const override { return StaticClass(); }

    TActiveRecordDetails* Owner() const { return owner_; }
    void SetOwner(TActiveRecordDetails* owner) { owner_ = owner; }
    // The owner's query and builder. Throw EActiveRecordError without an owner.
    IQuery& Query() const;
    TQueryBuilder& QueryBuilder() const;
    // True when the last Load found a row or Save wrote one.
    bool Exists() const { return exists_; }

    // Reads the row of Key ("SELECT * FROM <table> WHERE <key>") into the registered
    // properties; nothing when the key is empty or there is no row.
    virtual void Load(const TPrimaryKey& key);
    // UPDATE OR INSERT of the key pairs and the registered properties, MATCHING the key
    // columns. Throws EActiveRecordError for an empty key.
    virtual void Save(const TPrimaryKey& key);
    // Deletes the row of Key; nothing when the key is empty.
    virtual void Delete(const TPrimaryKey& key);

protected:
    bool exists_ = false;

private:
    TActiveRecordDetails* owner_ = nullptr;
};

// The details of one record, at most one per class, with a query and a builder they share.
class TActiveRecordDetails {
public:
    TActiveRecordDetails();
    ~TActiveRecordDetails();
    TActiveRecordDetails(const TActiveRecordDetails&) = delete;
    TActiveRecordDetails& operator=(const TActiveRecordDetails&) = delete;

    TVntConnection& Connection();
    IQuery& Query();
    TQueryBuilder& QueryBuilder();

    // The detail of that class, created and loaded with Key on first request. Throws
    // EActiveRecordError when the class is no detail class, and what Load throws.
    TActiveRecordDetail& GetDetail(const TPrimaryKey& key, const TRecordClass& detailClass);
    template <class T>
    T& GetDetail(const TPrimaryKey& key) {
        return static_cast<T&>(GetDetail(key, T::StaticClass()));
    }
    // Save(Key) on every detail in list order.
    void SaveAll(const TPrimaryKey& key);
    // Delete(Key) on every detail held and on a new object of each of Classes not held.
    void DeleteAll(const TPrimaryKey& key, const std::vector<const TRecordClass*>& classes = {});
    // Replaces Target's details by copies of these.
    void AssignTo(TActiveRecordDetails& target) const;
    int Count() const { return static_cast<int>(items_.size()); }
    TActiveRecordDetail& Items(int index) const;
    void Clear() { items_.clear(); }

private:
    std::unique_ptr<TActiveRecordDetail> NewDetail(const TRecordClass& detailClass);

    TPooledDataAccess data_;
    std::vector<std::unique_ptr<TActiveRecordDetail>> items_;
};

// Iterates the items of a collection as T.
template <class T>
class TActiveCollectionIterator {
public:
    using Base = std::vector<std::unique_ptr<TActiveRecord>>::const_iterator;
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    TActiveCollectionIterator() = default;
    explicit TActiveCollectionIterator(Base it) : it_(it) {}
    T& operator*() const { return static_cast<T&>(**it_); }
    T* operator->() const { return &**this; }
    TActiveCollectionIterator& operator++() {
        ++it_;
        return *this;
    }
    TActiveCollectionIterator operator++(int) {
        auto copy = *this;
        ++it_;
        return copy;
    }
    bool operator==(const TActiveCollectionIterator& other) const = default;

private:
    Base it_{};
};

// An owning list of records of one class (ItemClass).
class TActiveCollection {
public:
    // Takes the calling thread's connection from the pool (when there is one).
    explicit TActiveCollection(const TRecordClass* itemClass = nullptr);
    // Frees the items (without the remove notification) and gives the connection back.
    virtual ~TActiveCollection();
    TActiveCollection(const TActiveCollection&) = delete;
    TActiveCollection& operator=(const TActiveCollection&) = delete;

    // The name used in messages; collections override it.
    virtual std::string ClassName() const { return "TActiveCollection"; }

    // The class of the items created by LoadFromDataSet and Assign.
    const TRecordClass* ItemClass = nullptr;
    // Called with each item added, and with each item before it is removed or cleared.
    std::function<void(TActiveRecord& item)> OnAdd;
    std::function<void(TActiveRecord& item)> OnRemove;

    TVntConnection& Connection();
    IQuery& Query();
    TQueryBuilder& QueryBuilder();
    TErrorList& Errors() { return errors_; }

    int Count() const { return static_cast<int>(items_.size()); }
    // Throws EListError "List index out of bounds (<index>)".
    TActiveRecord& Items(int index) const;
    // The item's position, -1 when it is not in the list.
    int IndexOf(const TActiveRecord& item) const;
    TActiveCollectionIterator<TActiveRecord> begin() const {
        return TActiveCollectionIterator<TActiveRecord>(items_.begin());
    }
    TActiveCollectionIterator<TActiveRecord> end() const {
        return TActiveCollectionIterator<TActiveRecord>(items_.end());
    }

    // The item's properties into the dataset's current row (the item's SaveToDataSet).
    virtual void SaveItemToDataSet(TDataSetRows& dataSet, const TActiveRecord& item) const;
    // Appends Item (taking it), calls OnAdd; returns its index.
    virtual int Add(std::unique_ptr<TActiveRecord> item);
    // Takes Item out, calls OnRemove, frees it; returns its former index (-1 when it is not
    // in the list, and then nothing happens).
    virtual int Remove(TActiveRecord& item);
    // Clears Errors and collects the errors of every item whose Validate fails; true when
    // none failed.
    virtual bool Validate();
    // Clear, then one new ItemClass item per row from the current one to the end, each read
    // with its LoadFromDataSet. Throws EActiveRecordError without ItemClass.
    virtual void LoadFromDataSet(IQuery& dataSet);
    // Appends one row per item (SaveItemToDataSet), then goes back to the first row.
    virtual void SaveToDataSet(TDataSetRows& dataSet) const;
    // Replaces the items by copies of Source's (each a new ItemClass item assigned from the
    // source item). Throws EActiveRecordError "Falta definir o atributo \"ItemClass\" da
    // classe <name>" without ItemClass, EAssertionFailed when Source is this collection.
    virtual void Assign(const TActiveCollection& source);
    // Calls OnRemove for every item, then frees them all.
    virtual void Clear();
    // Saves every item in order, all in one save (TAtomicSave); on failure the items' State
    // and ids are restored.
    virtual void Save();

protected:
    // A new item of ItemClass. Throws EActiveRecordError without ItemClass.
    std::unique_ptr<TActiveRecord> NewItem() const;
    const std::vector<std::unique_ptr<TActiveRecord>>& ItemList() const { return items_; }

private:
    TPooledDataAccess data_;
    TErrorList errors_;
    std::vector<std::unique_ptr<TActiveRecord>> items_;
};

// A collection whose items are T.
template <class T>
class TActiveCollectionOf : public TActiveCollection {
public:
    TActiveCollectionOf() : TActiveCollection(&T::StaticClass()) {}

    T& Items(int index) const { return static_cast<T&>(TActiveCollection::Items(index)); }
    // Adds Item and returns it.
    T& Add(std::unique_ptr<T> item) {
        T& added = *item;
        TActiveCollection::Add(std::move(item));
        return added;
    }
    using TActiveCollection::Add;
    TActiveCollectionIterator<T> begin() const {
        return TActiveCollectionIterator<T>(ItemList().begin());
    }
    TActiveCollectionIterator<T> end() const {
        return TActiveCollectionIterator<T>(ItemList().end());
    }
};

}  // namespace vnt

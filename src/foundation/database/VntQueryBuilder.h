#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VntFormat.h"
#include "foundation/VntVariant.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntTableMetadata.h"

namespace vnt {

// The kind of statement a builder assembles.
enum TQueryKind : std::uint8_t {
    qkInsert = 0,           // INSERT INTO t (cols) VALUES (vals)
    qkInsertReturning = 1,  // ... RETURNING <extra>; read back with GetReturningValue
    qkUpdate = 2,           // UPDATE t SET c=v, ... <extra or conditions>
    qkDelete = 3,           // DELETE FROM t <extra or conditions>; values are ignored
    qkUpdateOrInsert = 4,   // UPDATE OR INSERT INTO t (cols) VALUES (vals) MATCHING (<extra>)
    qkWhere = 5,            // not a statement: the context of AddWhereValue
    qkSQL = 6,              // a whole statement given to SetSQL, with ":name" markers
};

// Text as the builder writes it into Field: StorableText, cut to the column's length, double
// quotes as blanks. A lookup by a stored text compares with this form.
std::string StoredText(const TFieldDefinition& field, std::string_view text);

// StoredText for Column of Table, read from the process's table metadata cache. Throws
// EFieldNotFound when the column does not exist.
std::string StoredTextOf(TVntConnection& connection, const std::string& table,
                         const std::string& column, std::string_view text);

// A blob already written as a hexadecimal literal: x'4142'.
struct TFirebirdHexBLOB {
    std::string Text;
    // The literal for these bytes (x followed by the quoted upper-case hex digits).
    static TFirebirdHexBLOB FromBytes(std::string_view bytes);
};

// Assembles one SQL statement from column values written as literals chosen by each column's
// metadata. Reused for many statements: NewStatement clears the previous one.
class TAbstractQueryBuilder {
public:
    TAbstractQueryBuilder() = default;
    virtual ~TAbstractQueryBuilder() = default;
    TAbstractQueryBuilder(const TAbstractQueryBuilder&) = delete;
    TAbstractQueryBuilder& operator=(const TAbstractQueryBuilder&) = delete;

    // Runs the built statement. Throws the translated database errors.
    virtual void ExecuteSQL(const std::string& statement) = 0;
    // Adds a column value (Name trimmed, case ignored). The base only marks that a value was
    // added; for qkSQL it replaces the marker ":Name" in the statement text.
    virtual void AddValue(std::string_view name, const TVariant& value);
    // Adds a blob column whose content is read from Stream, sent as a parameter (the base
    // does nothing).
    virtual void AddStream(std::string_view name, std::istream& stream);
    // Adds a column whose literal is the given hexadecimal blob.
    virtual void AddHexBlob(std::string_view name, const TFirebirdHexBLOB& blob) = 0;
    // Appends raw Text to the value list (", " between items) and marks a value added.
    virtual void AddValueText(std::string_view text);

    // Starts a statement of Kind on Table (trimmed) with Extra as described by TQueryKind;
    // clears the parts of the previous one. Throws VntException "Nome da tabela não
    // informado!" when Table is empty or blank.
    void NewStatement(TQueryKind kind, std::string_view table, std::string_view extra = {});
    // Changes the kind and clears the has-values flag, keeping the parts.
    void SetKind(TQueryKind kind);
    TQueryKind Kind() const { return kind_; }
    // NewStatement(qkInsert, Table).
    void NewInsert(std::string_view table, std::string_view extra = {});
    // NewStatement(qkDelete, Table, Where), then Execute.
    void DeleteRows(std::string_view table, std::string_view where);
    // DeleteRows with "WHERE " followed by Format filled with Args (FormatStr).
    template <class... A>
    void DeleteRowsFmt(std::string_view table, std::string_view format, const A&... args) {
        DeleteRows(table, "WHERE " + FormatStr(format, args...));
    }
    // Appends a raw condition: " WHERE " before the first, " AND " before the others.
    void AddWhere(std::string_view condition);
    // Calls OnBeforeExecute, builds the statement, keeps it as the statement text and runs it
    // through ExecuteSQL. Throws what ExecuteSQL throws.
    void Execute();

    // The statement as Execute would build it; with hex blobs on, each pending blob marker
    // ":NAME" replaced by the value's hexadecimal literal.
    std::string GetSQL() const;
    // The table name (trimmed; for SetSQL read from the text, upper case).
    std::string GetTableName() const { return tableName_; }
    // True when a value was added since the statement started.
    bool HasValues() const { return hasValues_; }
    // Blob values are written as hexadecimal literals (off at creation).
    bool GetHexBlobs() const { return hexBlobs_; }
    void SetHexBlobs(bool value) { hexBlobs_ = value; }
    // Takes a whole statement (leading blanks removed) of kind qkSQL; AddValue then fills
    // its ":name" markers. The table name is read from INSERT INTO / UPDATE OR INSERT INTO /
    // UPDATE / DELETE FROM / DELETE * FROM statements (empty for others).
    void SetSQL(std::string_view text);
    // The statement last built by Execute or given to SetSQL.
    const std::string& StatementText() const { return statement_; }

    // Called by Execute before building (nothing by default).
    std::function<void(TAbstractQueryBuilder&)> OnBeforeExecute;

protected:
    // Blob values waiting to be sent as parameters of the next statement.
    struct TBlobParam {
        std::string Name;
        std::string Value;  // UTF-8 text, or the bytes read from a stream
        bool FromStream = false;
        bool TextBlob = true;  // a text blob: its hex literal holds the database's code page
    };

    // Formats Value for Field by its category and appends it in the context of Kind
    // (qkWhere: as a condition). Throws VntException "tipo de campo desconhecido" for a
    // category above 10, EConvertError for a value that cannot be a number of that column.
    void AddFieldValue(const TFieldDefinition& field, const TVariant& value, TQueryKind context);
    // Appends a ready literal for Field in the context of Kind, without any formatting.
    void AppendLiteral(const std::string& column, const std::string& literal, TQueryKind context);
    // Holds a blob value as the parameter ":Column" (replacing one of the same name) and
    // returns the marker.
    std::string AddBlobParam(const std::string& column, std::string value, bool fromStream,
                             bool textBlob);

    // For qkSQL: every marker ":Name" of the statement text replaced by Literal.
    void FillMarker(std::string_view name, const std::string& literal);

    const std::vector<TBlobParam>& BlobParams() const { return blobParams_; }
    void ClearBlobParams() { blobParams_.clear(); }
    void MarkHasValues() { hasValues_ = true; }

private:
    std::string BuildSQL() const;

    bool hexBlobs_ = false;
    bool hasValues_ = false;
    std::string tableName_;
    std::string head_;
    std::string columns_;
    std::string values_;
    std::string condition_;
    std::string tail_;
    std::string statement_;
    TQueryKind kind_ = qkInsert;
    std::vector<TBlobParam> blobParams_;
};

// The query builder on a connection: looks columns up in the process's table metadata cache
// and runs its statements on its own query.
class TQueryBuilder : public TAbstractQueryBuilder {
public:
    // Connection nullptr: the pool's connection, given back on destruction. Throws
    // EDatabaseError when there is no pool.
    explicit TQueryBuilder(TVntConnection* connection = nullptr);
    ~TQueryBuilder() override;

    // Binds pending blob parameters and runs Statement (INSERT RETURNING: opened, its row
    // kept). Throws EForeignKeyViolation, EFirebirdDeadlock (with the statement) or
    // EDatabaseError.
    void ExecuteSQL(const std::string& statement) override;
    // Looks the column up (EFieldNotFound when missing; the table's metadata is loaded on
    // first use) and appends its literal; ignored for qkDelete; fills markers for qkSQL.
    void AddValue(std::string_view name, const TVariant& value) override;
    // The column's marker ":COLUMN" is appended and the stream's bytes sent as its blob.
    void AddStream(std::string_view name, std::istream& stream) override;
    // The column with Blob's literal (must be x'<hex digits>'; VntInvalidArgument otherwise).
    void AddHexBlob(std::string_view name, const TFirebirdHexBLOB& blob) override;
    // Adds the condition COLUMN=literal (COLUMN=NULL when the value formats as NULL).
    // Throws as AddValue.
    void AddWhereValue(std::string_view name, const TVariant& value);
    // The first field of the row returned by the last Execute, which must have been of kind
    // qkInsertReturning (EAssertionFailed "A última instrução executada deve ser do tipo
    // \"INSERT RETURNING\" (Database/VntQueryBuilder)" otherwise); 0 when it is null.
    std::int32_t GetReturningValue() const;
    // Rows changed by the last statement run.
    int RowsAffected() const;

    TVntConnection& Connection() const { return *connection_; }
    // The builder's own query (holds the row of the last INSERT RETURNING).
    IQuery& Query() const { return *query_; }

private:
    const TFieldDefinition& FindField(std::string_view name);

    TBorrowedConnection connection_;
    std::unique_ptr<TVntQuery> query_;
    TFieldDefinition lastField_;
    TQueryKind lastExecutedKind_ = qkSQL;
    bool lastExecuted_ = false;
};

// A reference-counted builder for code that holds builders by interface.
class IQueryBuilder {
public:
    virtual ~IQueryBuilder() = default;
    virtual void SetSQL(std::string_view text) = 0;
    virtual std::string GetSQL() const = 0;
    virtual std::string GetTableName() const = 0;
    virtual bool HasValues() const = 0;
    virtual bool GetHexBlobs() const = 0;
    virtual void SetHexBlobs(bool value) = 0;
    virtual void NewStatement(TQueryKind kind, std::string_view table,
                              std::string_view extra = {}) = 0;
    virtual void SetKind(TQueryKind kind) = 0;
    virtual void AddValue(std::string_view name, const TVariant& value) = 0;
    virtual void AddStream(std::string_view name, std::istream& stream) = 0;
    virtual void AddHexBlob(std::string_view name, const TFirebirdHexBLOB& blob) = 0;
    virtual void AddValueText(std::string_view text) = 0;
    virtual void AddWhereValue(std::string_view name, const TVariant& value) = 0;
    virtual void AddWhere(std::string_view condition) = 0;
    virtual void Execute() = 0;
    // The builder behind the interface (GetReturningValue, RowsAffected, ...).
    virtual TQueryBuilder& Builder() = 0;
};

using IQueryBuilderPtr = std::shared_ptr<IQueryBuilder>;

// A new IQueryBuilder over a TQueryBuilder on Connection (the pool's when nullptr).
// Throws as TQueryBuilder's constructor.
IQueryBuilderPtr NewQueryBuilder(TVntConnection* connection = nullptr);

}  // namespace vnt

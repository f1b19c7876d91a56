#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VntFormat.h"
#include "foundation/VntVariant.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntFirebird.h"

namespace vnt {

// Rows of an open query and the current position; read through TField.
struct TDataSetRows {
    std::vector<TColumnInfo> Columns;
    std::vector<TRowValues> Rows;
    std::size_t Current = 0;
};

// A column of an open query, read at the query's current row. A query with no row reads as
// Null. Valid while the query lives; after a reopen it reads the same position.
class TField {
public:
    TField(const TDataSetRows& rows, std::size_t index) : rows_(&rows), index_(index) {}

    const std::string& FieldName() const;
    TFieldType DataType() const;
    // Characters for texts, bytes otherwise.
    int Size() const;
    int Scale() const;

    bool IsNull() const;
    // Value() converted as TVariant does ("" for Null, CHAR padding already removed).
    std::string AsString() const;
    // Throws EConvertError when the value does not read as the wanted kind.
    std::int32_t AsInteger() const;
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // The value itself (Null when null).
    TVariant Value() const;

private:
    const TDataSetRows* rows_;
    std::size_t index_;
};

// A named statement parameter. Unassigned parameters make the statement fail.
class TParam {
public:
    explicit TParam(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

    void SetAsString(std::string value) { value_ = TVariant(std::move(value)); }
    // A long text; goes into a BLOB column as a blob.
    void SetAsMemo(std::string value) { value_ = TVariant(std::move(value)); }
    void SetAsInteger(std::int32_t value) { value_ = TVariant(value); }
    void SetAsLargeInt(std::int64_t value) { value_ = TVariant(value); }
    void SetAsFloat(double value) { value_ = TVariant(value); }
    void SetAsCurrency(Currency value) { value_ = TVariant(value); }
    void SetAsDateTime(TDateTime value) { value_ = TVariant::FromDateTime(value); }
    void SetAsBoolean(bool value) { value_ = TVariant(value); }
    void SetValue(TVariant value) { value_ = std::move(value); }
    // Null.
    void Clear() { value_ = TVariant::Null(); }

    const TVariant& Value() const { return value_; }
    bool IsNull() const { return value_.IsNull(); }

private:
    std::string name_;
    TVariant value_;
};

// A statement text with its ":name" and "?" markers replaced by "?", and the marker names in
// order of appearance ("" for "?"). Quoted texts, quoted names and comments are left alone;
// "::" stands for one ":".
struct TParsedSql {
    std::string Text;
    std::vector<std::string> Names;
};
TParsedSql ParseSqlParams(std::string_view sql);

// A dataset query, held through shared references (IQueryPtr).
class IQuery {
public:
    virtual ~IQuery() = default;

    // Moves to the next row (Eof past the last one); the row number grows by 1.
    virtual void Next() = 0;
    // Moves to the first row (Bof); the row number is kept.
    virtual void First() = 0;
    // Whether the query is open.
    virtual bool Active() const = 0;
    virtual std::size_t FieldCount() const = 0;
    // Field by position; throws EDatabaseError when out of range.
    virtual TField Fields(std::size_t index) const = 0;
    // Field by name (case ignored); throws EDatabaseError "Campo '<n>' não encontrado".
    virtual TField FieldByName(std::string_view name) const = 0;
    virtual bool Bof() const = 0;
    virtual bool Eof() const = 0;
    // The row number: 1 after Open, plus 1 for each Next.
    virtual int RecNo() const = 0;
    virtual bool IsEmpty() const = 0;
    // Rows of the current text counted by "WITH vtable AS (<text>) SELECT COUNT(*) FROM
    // vtable" on the query's connection, with the query's parameter values.
    virtual int RecordCount() = 0;
    virtual bool FieldExists(std::string_view name) const = 0;
    // FieldByName(Name).Value().
    virtual TVariant GetFieldValue(std::string_view name) const = 0;
    // Runs the text and reads its rows; row number := 1. Throws the translated errors.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Runs the text as a statement without rows; RowsAffected tells how many it changed.
    // Throws the translated errors (EFirebirdDeadlock carries the text).
    virtual void ExecSQL() = 0;
    virtual const std::string& SQL() const = 0;
    // Replaces the text (closes the query); parameters of the same name keep their values.
    virtual void SetSQL(std::string text) = 0;
    virtual int RowsAffected() const = 0;
    virtual bool GetParamCheck() const = 0;
    // Whether ":name" markers are read from the text (on by default).
    virtual void SetParamCheck(bool value) = 0;
    // Throws EDatabaseError "Parâmetro '<n>' não encontrado".
    virtual TParam& ParamByName(std::string_view name) = 0;
    // The distinct parameters in order of first appearance.
    virtual std::vector<TParam>& Params() = 0;
    // SetSQL(Text), then Open.
    virtual void OpenSQL(std::string text) = 0;
    virtual TVntConnection& Connection() const = 0;

    // FormatStr(Format, Args), then OpenSQL.
    template <class... A>
    void OpenFmt(std::string_view format, const A&... args) {
        OpenSQL(FormatStr(format, args...));
    }
};

using IQueryPtr = std::shared_ptr<IQuery>;

// The query over a connection; one made without a connection takes the thread's connection
// from the pool and gives it back when it goes.
class TVntQuery : public IQuery {
public:
    // Connection nullptr: the pool's connection (throws EDatabaseError without one).
    explicit TVntQuery(TVntConnection* connection = nullptr);
    ~TVntQuery() override;
    TVntQuery(const TVntQuery&) = delete;
    TVntQuery& operator=(const TVntQuery&) = delete;

    void Next() override;
    void First() override;
    bool Active() const override { return active_; }
    std::size_t FieldCount() const override { return data_.Columns.size(); }
    TField Fields(std::size_t index) const override;
    TField FieldByName(std::string_view name) const override;
    bool Bof() const override { return bof_; }
    bool Eof() const override { return eof_; }
    int RecNo() const override { return recNo_; }
    bool IsEmpty() const override { return data_.Rows.empty(); }
    int RecordCount() override;
    bool FieldExists(std::string_view name) const override;
    TVariant GetFieldValue(std::string_view name) const override;
    void Open() override;
    void Close() override;
    void ExecSQL() override;
    const std::string& SQL() const override { return sql_; }
    void SetSQL(std::string text) override;
    int RowsAffected() const override { return rowsAffected_; }
    bool GetParamCheck() const override { return paramCheck_; }
    void SetParamCheck(bool value) override;
    TParam& ParamByName(std::string_view name) override;
    std::vector<TParam>& Params() override { return params_; }
    void OpenSQL(std::string text) override;
    TVntConnection& Connection() const override { return *connection_; }

private:
    void ParseText();
    // The executable text and the parameter values in marker order.
    TStatementResult Run(bool fetchRows);
    const TColumnInfo* FindColumn(std::string_view name, std::size_t& index) const;

    TBorrowedConnection connection_;
    std::string sql_;
    bool paramCheck_ = true;
    TParsedSql parsed_;
    std::vector<TParam> params_;
    std::vector<std::size_t> markers_;  // parameter index of each marker
    TDataSetRows data_;
    bool active_ = false;
    bool bof_ = true;
    bool eof_ = true;
    int recNo_ = 1;
    int rowsAffected_ = 0;
};

// A new query on Connection, or on the pool's connection when it is nullptr.
// Throws EDatabaseError when there is no pool.
IQueryPtr NewQuery(TVntConnection* connection = nullptr);

// A new query on the pool's connection, opened with Format filled with Args (parameter
// parsing off when the format holds "EXECUTE BLOCK", case ignored).
IQueryPtr OpenQueryArgs(std::string_view format, std::span<const TVariant> args);
template <class... A>
IQueryPtr OpenQuery(std::string_view format, const A&... args) {
    const std::array<TVariant, sizeof...(A)> values{TVariant(args)...};
    return OpenQueryArgs(format, values);
}

// Runs Statement on the pool's connection; returns the rows affected.
int ExecSQL(const std::string& statement);

// ExecSQL of Format filled with Args (decimal ".", thousands ",").
template <class... A>
int ExecSQLFmt(std::string_view format, const A&... args) {
    return ExecSQL(FormatStr(format, args...));
}

// The first column of the first row of Statement, the i-th parameter getting the i-th value:
// a String for texts, an Integer for SMALLINT and INTEGER, a Double for floating-point and
// NUMERIC, a DateTime for dates and times, Empty for other types. With no row: "", 0, 0.0
// or the empty date by the column's type.
TVariant QueryValue(const std::string& statement);
TVariant QueryValue(const std::string& statement, const std::vector<TVariant>& params);

// "DELETE FROM <table>", with " WHERE <condition>" when Condition filled with Args and
// trimmed is not empty, on the pool's connection; returns the rows deleted.
int DeleteFromArgs(const std::string& table, std::string_view condition,
                   std::span<const TVariant> args);
template <class... A>
int DeleteFrom(const std::string& table, std::string_view condition, const A&... args) {
    const std::array<TVariant, sizeof...(A)> values{TVariant(args)...};
    return DeleteFromArgs(table, condition, values);
}

// GenId(Generator, 1).
std::int64_t GenNextId(const std::string& generator);
// The generator advanced by Increment ("SELECT CAST(GEN_ID(<g>, <i>) AS INTEGER) FROM
// RDB$DATABASE"); a missing generator is created on the spot and 0 returned.
std::int64_t GenId(const std::string& generator, int increment);
// "CREATE SEQUENCE <name>" on Connection (the pool's when nullptr), committed at once; an
// existing sequence is not an error.
void CreateSequence(const std::string& name, TVntConnection* connection = nullptr);

// The server's date-time: read once per process, then local now minus the offset measured.
TDateTime ServerNow();
// Forgets the measured offset; the next ServerNow reads the server again.
void ResetServerNow();

// Closes and opens the query; true when it has a row.
bool ReopenDataSet(IQuery& query);
bool ReopenQuery(const IQueryPtr& query);

}  // namespace vnt

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VntException.h"
#include "foundation/database/VntFirebird.h"

namespace vnt {

// A value outside what an operation accepts (e.g. an unknown Firebird type number).
VNT_DECLARE_EXCEPTION(VntInvalidArgument, VntException);

// A column looked up by name does not exist in the table's metadata.
class EFieldNotFound : public VntException {
public:
    // Message "Campo não econtrado !!!" CR LF "Campo: <column>" CR LF "Tabela: <table> ".
    EFieldNotFound(const std::string& table, const std::string& column);
    const char* ClassName() const noexcept override { return "EFieldNotFound"; }

    const std::string& TableName() const { return table_; }
    const std::string& ColumnName() const { return column_; }

private:
    std::string table_;
    std::string column_;
};

// How the query builder writes a column's values, from the column's Firebird type.
// A plain byte so that an out-of-range value can be reported rather than assumed away.
enum TFieldCategory : std::uint8_t {
    fcFixedText = 0,  // CHAR
    fcVarText = 1,    // VARCHAR, CSTRING
    fcSmallInt = 2,   // SMALLINT (NUMERIC/DECIMAL when SubType > 0)
    fcInteger = 3,    // INTEGER, QUAD (NUMERIC/DECIMAL when SubType > 0)
    fcBigInt = 4,     // BIGINT without scale or precision
    fcFloat = 5,      // FLOAT, D_FLOAT
    fcDouble = 6,     // DOUBLE PRECISION, or BIGINT with scale/precision (NUMERIC(15,2) etc.)
    fcDate = 7,
    fcTime = 8,
    fcTimestamp = 9,
    fcBlob = 10,
};

// The category of a Firebird type number (RDB$FIELD_TYPE); a BIGINT (16) with a scale or a
// precision other than 0 is fcDouble. Throws VntInvalidArgument
// "Unknown Firebird field type number: \"<n>\"" for any number not in the table.
TFieldCategory CategoryFromFirebirdType(int typeNumber, int scale = 0, int precision = 0);

// One column of a table, as the system tables describe it.
struct TFieldDefinition {
    std::string Name;  // trimmed, as the database spells it (upper case for key columns)
    std::int32_t Position = 0;
    TFieldCategory Category = fcVarText;
    std::int32_t SubType = 0;          // > 0: NUMERIC/DECIMAL stored in an integer type
    std::int32_t CharacterLength = 0;  // characters (texts); 0 when not a text
    std::int32_t Scale = 0;            // 0 or negative: -decimals
    std::int32_t Precision = 0;
    std::int32_t SegmentLength = 0;
    bool NotNull = false;
};

// The columns and primary key of one table. Not changed once loaded, so one loaded table may
// be read by several threads.
class TTable {
public:
    // An empty table named Name in upper case.
    explicit TTable(std::string_view name);
    // Name upper-cased, then LoadColumns and LoadPrimaryKey on Connection. Throws as they do.
    TTable(TVntConnection& connection, std::string_view name);

    // Reads the columns from the system tables (in position order). Throws VntException
    // "Tabela \"<name>\" não possui campos" when there is none (no such table),
    // VntInvalidArgument for an unknown type number, and the database errors.
    void LoadColumns(TVntConnection& connection);
    // Reads the primary-key columns (name upper-cased, position, category); a table without
    // a primary key has none. Throws the database errors.
    void LoadPrimaryKey(TVntConnection& connection);

    // Upper case.
    const std::string& Name() const { return name_; }
    const std::vector<TFieldDefinition>& Columns() const { return columns_; }
    const std::vector<TFieldDefinition>& PrimaryKey() const { return primaryKey_; }

    // The first column whose name equals Name ignoring case; throws EFieldNotFound.
    const TFieldDefinition& FindColumn(std::string_view name) const;
    // As FindColumn, nullptr when there is none.
    const TFieldDefinition* FindColumnOrNull(std::string_view name) const;

private:
    std::string name_;
    std::vector<TFieldDefinition> columns_;
    std::vector<TFieldDefinition> primaryKey_;
};

using TTablePtr = std::shared_ptr<const TTable>;

// The process's cache of table metadata, shared by all threads. Tables are read once and
// served from memory afterwards; a returned table stays valid while the caller holds it.
class TTableList {
public:
    // The cached table of that name (case ignored), or nullptr.
    TTablePtr Find(std::string_view name) const;
    // The cached table, loading it through Connection on a miss (outside the lock, so a slow
    // load blocks no other table). A failed load caches nothing. Throws as TTable does.
    TTablePtr Get(std::string_view name, TVntConnection& connection);
    // Forgets every table; the next Get reads them again (after schema changes, in tests).
    void Clear();
    std::size_t Count() const;

private:
    mutable std::mutex lock_;
    std::vector<TTablePtr> tables_;
};

// The process-wide cache.
extern TTableList TableList;

}  // namespace vnt

#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/VntException.h"
#include "foundation/VntVariant.h"

namespace vnt {

// A misuse of the active-record layer: a bad key, an operation a class does not provide.
VNT_DECLARE_EXCEPTION(EActiveRecordError, VntException);

// A primary key read in pairs: column name (text), value (integer or text), name, value...
// The key of a receivable: Empresa, 1, IdDocumento, 57.
using TPrimaryKey = std::vector<TVariant>;

// The key of these name/value pairs. Throws EActiveRecordError "Invalid PrimaryKey
// definition" for an odd number of elements or a name that is not a plain column name.
TPrimaryKey MakePrimaryKey(std::initializer_list<TVariant> values);

// True unless the last value is an integer above 0 or a non-empty text.
bool IsKeyEmpty(const TPrimaryKey& key);

// "name=value" for each pair joined by " AND ": integers as digits, texts between single
// quotes with inner quotes doubled, names never quoted (Empresa=1 AND Chave='O''Neil').
// Throws EActiveRecordError "Invalid PrimaryKey definition" for a malformed key.
std::string KeyToWhere(const TPrimaryKey& key);

// Calls Adder(name, value) for each pair, the value as text (an integer as its digits);
// details hand it the builder's AddValue. Throws as KeyToWhere for a malformed key.
void ApplyPrimaryKey(
    const TPrimaryKey& key,
    const std::function<void(const std::string& name, const TVariant& value)>& adder);

// True when the key has more than one pair.
bool IsCompositeKey(const TPrimaryKey& key);

// The column names of the key, in order, joined by ", " (for a MATCHING clause).
std::string KeyColumnList(const TPrimaryKey& key);

}  // namespace vnt

#pragma once

#include <span>
#include <string>
#include <string_view>

#include "foundation/VntVariant.h"

namespace vnt {

// A text literal for a statement: the text as the database can store it (StorableText:
// control characters as blanks, limited to Windows-1252) between single quotes, inner quotes
// doubled. Every literal the program builds from outside text goes through it.
std::string SqlQuoted(std::string_view text);

// Fills the "?" placeholders of Text, one per argument in order, with a directive chosen by
// the argument's kind (integer "%d", floating-point and money "%f", text as SqlQuoted, Boolean as
// 'S' or 'N', other kinds nothing), then formats the result with the same arguments; a "%" of Text
// stays as it is. Throws EConvertError as FormatArgs.
std::string FormatSQL(std::string_view text, std::span<const TVariant> args);

}  // namespace vnt

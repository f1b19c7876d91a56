#pragma once

#include <string>
#include <string_view>

namespace vnt {

// Program texts are UTF-8; the log file, the database and the platform text conversion
// work in Windows-1252. These routines convert at those edges.

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view text);

// UTF-8 to Windows-1252 bytes; characters outside the code page become "?".
// Invalid UTF-8 gives the empty text.
std::string Utf8ToWin1252(std::string_view utf8);

// Windows-1252 bytes to UTF-8; never fails.
std::string Win1252ToUtf8(std::string_view cp1252);

// UTF-8 kept as UTF-8 but limited to what Windows-1252 can hold ("?" for the rest);
// invalid UTF-8 gives the empty text. Same result as Win1252ToUtf8(Utf8ToWin1252(t)).
std::string LimitToWin1252(std::string_view utf8);

// A text as the database can store it: valid UTF-8 limited to Windows-1252 ("?" for the
// characters it lacks), bytes that are not UTF-8 read as Windows-1252, control characters
// other than tab, CR and LF as blanks. Never throws.
std::string StorableText(std::string_view text);

// Number of characters (code points) of a UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

// The first Count characters of a UTF-8 text, never splitting a character.
std::string Utf8Left(std::string_view utf8, std::size_t count);

// ASCII-only case mapping; other bytes stay as they are.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

// Upper case of a UTF-8 text for the letters Windows-1252 holds: ASCII, the accented Latin
// letters (à..þ, ÿ) and š, œ, ž; ß and every other character or byte stay as they are.
std::string UpperWin1252(std::string_view utf8);

// Equal ignoring ASCII letter case.
bool SameText(std::string_view a, std::string_view b);

// Blanks and control characters (<= ' ') removed at the ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Every occurrence of From replaced by To (plain, case-sensitive).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace vnt

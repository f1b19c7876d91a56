#pragma once

#include <string>
#include <string_view>

namespace vnt {

// Days since 30 December 1899, the fraction being the local time of day; 0 is the empty date.
using TDateTime = double;

// Current local date and time.
TDateTime Now();
// Current local date, time 00:00.
TDateTime Date();

// Composes a date-time; throws EConvertError when the values make no valid date or time.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

// Broken-down parts of a date-time (milliseconds rounded to the nearest).
struct TDateTimeParts {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
TDateTimeParts DecodeDateTime(TDateTime value);

// "dd.mm.yyyy", the SQL date literal body.
std::string FormatDataPonto(TDateTime value);
// "dd.mm.yyyy hh:mm:ss", the SQL timestamp literal body.
std::string FormatDataHoraPonto(TDateTime value);
// "dd/mm/yyyy", the short date of the log and of the cut-over constants.
std::string FormatDataBarra(TDateTime value);
// "HH:MM:SS.ZZZ", the time stamp of each log line.
std::string FormatHoraLog(TDateTime value);
// "YYYYMMDD", the date in log file names.
std::string FormatDataCompacta(TDateTime value);

// Reads "yyyy-mm-ddThh:mm:ss" from fixed positions (separators not looked at, the rest
// ignored); empty text gives 0. Throws EConvertError naming the text when it cannot.
TDateTime IsoParaDataHora(std::string_view text);

// Quoted SQL date literal: '05.03.2025'; 'Null' inside the quotes when it cannot be formatted.
std::string DataParaSql(TDateTime value);

// "dd/mm/yyyy", or empty when it cannot be formatted.
std::string DataTexto(TDateTime value);

// Reads "dd/mm/yyyy" (the short date format); throws EConvertError when it cannot.
TDateTime StrToDate(std::string_view text);

}  // namespace vnt

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"

namespace vnt {
namespace {

struct DateCase {
    const char* name;
    int year, month, day, hour, minute, second, ms;
    double serial;
};

// Serials cross-checked with an independent calendar; the time part of a date before
// day 0 counts away from zero.
const std::vector<DateCase> kDates = {
    {"origin", 1899, 12, 30, 0, 0, 0, 0, 0.0},
    {"day before origin", 1899, 12, 29, 0, 0, 0, 0, -1.0},
    {"day before origin at 06:00", 1899, 12, 29, 6, 0, 0, 0, -1.25},
    {"origin at 06:00", 1899, 12, 30, 6, 0, 0, 0, 0.25},
    {"origin at 18:00", 1899, 12, 30, 18, 0, 0, 0, 0.75},
    {"1900-03-01", 1900, 3, 1, 0, 0, 0, 0, 61.0},
    {"day before unix epoch", 1969, 12, 31, 0, 0, 0, 0, 25568.0},
    {"unix epoch", 1970, 1, 1, 0, 0, 0, 0, 25569.0},
    {"leap day 2024", 2024, 2, 29, 0, 0, 0, 0, 45351.0},
    {"2025-01-31 noon", 2025, 1, 31, 12, 0, 0, 0, 45688.5},
    {"after 32-bit time_t", 2038, 1, 19, 0, 0, 0, 0, 50424.0},
    {"2100-03-01", 2100, 3, 1, 0, 0, 0, 0, 73110.0},
    {"first day", 1, 1, 1, 0, 0, 0, 0, -693593.0},
    {"last day", 9999, 12, 31, 0, 0, 0, 0, 2958465.0},
};

TEST(VntDateUtilsEncode, KnownSerials) {
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms),
                         c.serial);
    }
}

TEST(VntDateUtilsDecode, KnownSerials) {
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(c.name);
        const TDateTimeParts p = DecodeDateTime(c.serial);
        EXPECT_EQ(p.Year, c.year);
        EXPECT_EQ(p.Month, c.month);
        EXPECT_EQ(p.Day, c.day);
        EXPECT_EQ(p.Hour, c.hour);
        EXPECT_EQ(p.Minute, c.minute);
        EXPECT_EQ(p.Second, c.second);
        EXPECT_EQ(p.Millisecond, c.ms);
    }
}

TEST(VntDateUtilsEncode, RejectsInvalidValuesNamingThem) {
    struct Bad {
        const char* name;
        int y, mo, d, h, mi, s, ms;
        const char* message;
    };
    const Bad cases[] = {
        {"29 Feb of a common year", 2023, 2, 29, 0, 0, 0, 0,
         "Data inválida: dia 29, mês 2, ano 2023"},
        {"1900 is not leap", 1900, 2, 29, 0, 0, 0, 0, "Data inválida: dia 29, mês 2, ano 1900"},
        {"31 April", 2025, 4, 31, 0, 0, 0, 0, "Data inválida: dia 31, mês 4, ano 2025"},
        {"month 0", 2025, 0, 1, 0, 0, 0, 0, "Data inválida: dia 1, mês 0, ano 2025"},
        {"month 13", 2025, 13, 1, 0, 0, 0, 0, "Data inválida: dia 1, mês 13, ano 2025"},
        {"day 0", 2025, 1, 0, 0, 0, 0, 0, "Data inválida: dia 0, mês 1, ano 2025"},
        {"year 0", 0, 1, 1, 0, 0, 0, 0, "Data inválida: dia 1, mês 1, ano 0"},
        {"year 10000", 10000, 1, 1, 0, 0, 0, 0, "Data inválida: dia 1, mês 1, ano 10000"},
        {"hour 24", 2025, 1, 1, 24, 0, 0, 0,
         "Hora inválida: 24 hora(s), 0 minuto(s), 0 segundo(s), 0 milissegundo(s)"},
        {"minute 60", 2025, 1, 1, 0, 60, 0, 0,
         "Hora inválida: 0 hora(s), 60 minuto(s), 0 segundo(s), 0 milissegundo(s)"},
        {"second 60", 2025, 1, 1, 0, 0, 60, 0,
         "Hora inválida: 0 hora(s), 0 minuto(s), 60 segundo(s), 0 milissegundo(s)"},
        {"ms 1000", 2025, 1, 1, 0, 0, 0, 1000,
         "Hora inválida: 0 hora(s), 0 minuto(s), 0 segundo(s), 1000 milissegundo(s)"},
        {"negative ms", 2025, 1, 1, 0, 0, 0, -1,
         "Hora inválida: 0 hora(s), 0 minuto(s), 0 segundo(s), -1 milissegundo(s)"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_STREQ(e.ClassName(), "EConvertError");
        }
    }
}

TEST(VntDateUtilsEncode, AcceptsEveryLeapDayRule) {
    EXPECT_NO_THROW(EncodeDateTime(2000, 2, 29));  // divisible by 400
    EXPECT_NO_THROW(EncodeDateTime(2024, 2, 29));
    EXPECT_NO_THROW(EncodeDateTime(1600, 2, 29));
    EXPECT_THROW(EncodeDateTime(2100, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDateTime(2025, 12, 31, 23, 59, 59, 999));
}

// Every millisecond of the edges of a day, on dates on both sides of day 0 and far out.
TEST(VntDateUtilsDecode, RoundTripsEveryMillisecondAtDayEdges) {
    const int dates[][3] = {{1899, 12, 30}, {1899, 12, 29}, {1850, 6, 15}, {1, 1, 1},
                            {2024, 2, 29},  {2025, 1, 31},  {2050, 7, 4},  {9999, 12, 31}};
    const int times[][3] = {{0, 0, 0}, {0, 0, 1}, {11, 59, 59}, {12, 0, 0}, {23, 59, 59}};
    for (const auto& d : dates) {
        for (const auto& t : times) {
            for (int ms = 0; ms < 1000; ++ms) {
                const TDateTimeParts p =
                    DecodeDateTime(EncodeDateTime(d[0], d[1], d[2], t[0], t[1], t[2], ms));
                const bool same = p.Year == d[0] && p.Month == d[1] && p.Day == d[2] &&
                                  p.Hour == t[0] && p.Minute == t[1] && p.Second == t[2] &&
                                  p.Millisecond == ms;
                if (!same) {
                    ADD_FAILURE() << d[0] << "-" << d[1] << "-" << d[2] << " " << t[0] << ":"
                                  << t[1] << ":" << t[2] << "." << ms << " decoded as " << p.Year
                                  << "-" << p.Month << "-" << p.Day << " " << p.Hour << ":"
                                  << p.Minute << ":" << p.Second << "." << p.Millisecond;
                    return;
                }
            }
        }
    }
}

TEST(VntDateUtilsDecode, EveryDayOfFourCenturiesRoundTrips) {
    int expectedYear = 1800, expectedMonth = 1, expectedDay = 1;
    const double first = EncodeDateTime(1800, 1, 1);
    for (int i = 0; i < 146097; ++i) {
        const TDateTimeParts p = DecodeDateTime(first + i);
        ASSERT_EQ(p.Year * 10000 + p.Month * 100 + p.Day,
                  expectedYear * 10000 + expectedMonth * 100 + expectedDay)
            << "day " << i;
        ASSERT_DOUBLE_EQ(EncodeDateTime(p.Year, p.Month, p.Day), first + i);
        const bool leap =
            expectedYear % 4 == 0 && (expectedYear % 100 != 0 || expectedYear % 400 == 0);
        const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (++expectedDay > lengths[expectedMonth - 1]) {
            expectedDay = 1;
            if (++expectedMonth > 12) {
                expectedMonth = 1;
                ++expectedYear;
            }
        }
    }
}

TEST(VntDateUtilsDecode, RoundsIntoTheNextDay) {
    struct Case {
        const char* name;
        double value;
        int year, month, day;
    };
    // Half a millisecond before midnight rounds up and carries into the calendar's next day.
    const double halfMs = 0.4 / 86400000.0;
    const Case cases[] = {
        {"end of day 0", 1.0 - halfMs, 1899, 12, 31},
        {"end of 29 Dec 1899", -2.0 + halfMs, 1899, 12, 30},
        {"end of 31 Jan 2025", 45689.0 - halfMs, 2025, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDateTimeParts p = DecodeDateTime(c.value);
        EXPECT_EQ(p.Year, c.year);
        EXPECT_EQ(p.Month, c.month);
        EXPECT_EQ(p.Day, c.day);
        EXPECT_EQ(p.Hour * 3600000 + p.Minute * 60000 + p.Second * 1000 + p.Millisecond, 0);
    }
}

TEST(VntDateUtilsDecode, RejectsValuesOutsideTheCalendar) {
    for (double v : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 2958466.0, -693594.0, 1e12}) {
        SCOPED_TRACE(v);
        EXPECT_THROW(DecodeDateTime(v), EConvertError);
    }
}

TEST(VntDateUtilsFormat, Formats) {
    const TDateTime t = EncodeDateTime(2025, 3, 5, 14, 3, 27, 45);
    EXPECT_EQ(FormatDataPonto(t), "05.03.2025");
    EXPECT_EQ(FormatDataHoraPonto(t), "05.03.2025 14:03:27");
    EXPECT_EQ(FormatDataBarra(t), "05/03/2025");
    EXPECT_EQ(FormatHoraLog(t), "14:03:27.045");
    EXPECT_EQ(FormatDataCompacta(t), "20250305");
    EXPECT_EQ(FormatHoraLog(EncodeDateTime(2025, 1, 1, 23, 59, 59, 999)), "23:59:59.999");
    EXPECT_EQ(FormatDataPonto(EncodeDateTime(1, 1, 1)), "01.01.0001");
    EXPECT_EQ(FormatDataBarra(-1.25), "29/12/1899");
    EXPECT_EQ(FormatHoraLog(-1.25), "06:00:00.000");
}

TEST(VntDateUtilsFormat, DataParaSql) {
    EXPECT_EQ(DataParaSql(EncodeDateTime(2025, 3, 5)), "'05.03.2025'");
    EXPECT_EQ(DataParaSql(EncodeDateTime(2025, 1, 31, 23, 59, 59)), "'31.01.2025'");
    EXPECT_EQ(DataParaSql(0), "'30.12.1899'");
    EXPECT_EQ(DataParaSql(std::numeric_limits<double>::quiet_NaN()), "'Null'");
    EXPECT_EQ(DataParaSql(1e12), "'Null'");
}

TEST(VntDateUtilsFormat, DataTexto) {
    EXPECT_EQ(DataTexto(EncodeDateTime(2025, 1, 31, 18, 22, 5)), "31/01/2025");
    EXPECT_EQ(DataTexto(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(DataTexto(-1e9), "");
}

TEST(VntDateUtilsIso, EquivalentSpellingsGiveTheSameValue) {
    const TDateTime expected = EncodeDateTime(2025, 3, 10, 14, 5, 9);
    const char* texts[] = {
        "2025-03-10T14:05:09",       "2025-03-10 14:05:09",     "2025-03-10T14:05:09.123-03:00",
        "2025-03-10T14:05:09Z",      "2025-03-10T14:05:09.999", "2025/03/10x14h05m09",
        "2025-03-10T14:05:09+05:30",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(IsoParaDataHora(text), expected);
    }
}

TEST(VntDateUtilsIso, EmptyTextIsZero) {
    EXPECT_EQ(IsoParaDataHora(""), 0.0);
}

TEST(VntDateUtilsIso, MidnightAndEndOfDay) {
    EXPECT_DOUBLE_EQ(IsoParaDataHora("2024-02-29T00:00:00"), 45351.0);
    EXPECT_DOUBLE_EQ(IsoParaDataHora("2024-02-29T23:59:59"),
                     EncodeDateTime(2024, 2, 29, 23, 59, 59));
}

TEST(VntDateUtilsIso, TextThatIsNotADateTimeNamesTheText) {
    const char* texts[] = {"2025-03-10",          "2025-03-10T14:05", "2025-03-10T",        "x",
                           "2025-0a-10T14:05:09", "20250310T140509",  "2025-03-10T14:05:  "};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        try {
            IsoParaDataHora(text);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(text) + "' não é uma data e hora válida");
        }
    }
}

TEST(VntDateUtilsIso, ValuesThatMakeNoDateOrTimeNameTheValues) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"2025-13-10T14:05:09", "Data inválida: dia 10, mês 13, ano 2025"},
        {"2023-02-29T00:00:00", "Data inválida: dia 29, mês 2, ano 2023"},
        {"2025-03-10T25:05:09",
         "Hora inválida: 25 hora(s), 5 minuto(s), 9 segundo(s), 0 milissegundo(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            IsoParaDataHora(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(VntDateUtilsStrToDate, ReadsDayMonthYear) {
    struct Case {
        const char* text;
        int y, m, d;
    };
    const Case cases[] = {{"31/01/2025", 2025, 1, 31},
                          {"1/2/2025", 2025, 2, 1},
                          {" 05/03/2025 ", 2025, 3, 5},
                          {"29/02/2024", 2024, 2, 29},
                          {"30/12/1899", 1899, 12, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(StrToDate(c.text), EncodeDateTime(c.y, c.m, c.d));
    }
}

TEST(VntDateUtilsStrToDate, RejectsWhatIsNotADate) {
    for (const char* text : {"", "29/02/2023", "31/04/2025", "2025-01-31", "31/01/25", "31/01",
                             "aa/01/2025", "31/13/2025", "31/01/2025 10:00"}) {
        SCOPED_TRACE(text);
        try {
            StrToDate(text);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(text) + "' não é uma data válida");
        }
    }
}

TEST(VntDateUtilsClock, DateIsTodayAtMidnight) {
    const TDateTime today = Date();
    EXPECT_EQ(today, std::floor(today));
    const TDateTimeParts p = DecodeDateTime(today);
    EXPECT_EQ(p.Hour + p.Minute + p.Second + p.Millisecond, 0);
    EXPECT_GE(p.Year, 2024);
}

}  // namespace
}  // namespace vnt

// DBF header: the bytes of a new table's header, the field definitions that
// cannot be created, damaged headers reported with their reason, and memo
// pointers in both forms.
#include "platform/db/dbf_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/db/record.h"
#include "platform/runtime/format.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"

namespace db {
namespace {

uint8_t At(const std::string& b, size_t i) { return uint8_t(b[i]); }

TEST(DbfHeader, NewHeaderBytesParseBackToTheFields) {
  DbfHeader h;
  ASSERT_TRUE(
      BuildDbfHeader({{"name", 'C', 200}, {"N", 'N', 10, 2}, {"D", 'D', 0}, {"OK", 'L', 0}, {"NOTE", 'M', 0}},
                     "T.DBF", h)
          .ok());
  std::string bytes = EncodeDbfHeader(h);
  ASSERT_EQ(size_t(32 + 5 * 32 + 2), bytes.size());
  EXPECT_EQ(kDbfWithFpt, At(bytes, 0));
  EXPECT_EQ(h.headerLen, At(bytes, 8) | At(bytes, 9) << 8);
  EXPECT_EQ(1 + 200 + 10 + 8 + 1 + 10, At(bytes, 10) | At(bytes, 11) << 8);
  EXPECT_EQ(kCodePage1250, At(bytes, 29));
  EXPECT_EQ(0x0D, At(bytes, 32 + 5 * 32));
  EXPECT_EQ("NAME", bytes.substr(32, 4));
  EXPECT_EQ(200, At(bytes, 32 + 16));
  EXPECT_EQ(0, At(bytes, 32 + 17));

  DbfHeader back;
  ASSERT_TRUE(ParseDbfHeader(bytes, bytes.size(), "T.DBF", back).ok());
  ASSERT_EQ(h.fields.size(), back.fields.size());
  for (size_t i = 0; i < h.fields.size(); ++i) {
    EXPECT_EQ(h.fields[i].name, back.fields[i].name);
    EXPECT_EQ(h.fields[i].type, back.fields[i].type);
    EXPECT_EQ(h.fields[i].length, back.fields[i].length);
    EXPECT_EQ(h.fields[i].decimals, back.fields[i].decimals);
    EXPECT_EQ(h.fields[i].offset, back.fields[i].offset);
  }
  EXPECT_EQ(MemoKind::Fpt, back.Memo());
  EXPECT_EQ(2, back.FieldIndex(" d "));
  EXPECT_EQ(-1, back.FieldIndex("NONE"));
  EXPECT_EQ(std::string(h.recordLen, ' '), BlankRecord(back));

  // Other tools' character fields of more than 255 bytes keep the high byte
  // of the length in the decimals byte.
  bytes[32 + 16] = char(300 & 0xFF);
  bytes[32 + 17] = 1;
  bytes[10] = char((h.recordLen + 100) & 0xFF);
  bytes[11] = char((h.recordLen + 100) >> 8);
  ASSERT_TRUE(ParseDbfHeader(bytes, bytes.size(), "T.DBF", back).ok());
  EXPECT_EQ(300, back.fields[0].length);
  EXPECT_EQ(0, back.fields[0].decimals);
  EXPECT_EQ(301, back.fields[1].offset);
}

TEST(DbfHeader, ImpossibleFieldsAreNotCreated) {
  const std::vector<std::vector<FieldSpec>> cases = {
      {},
      {{"1ST", 'C', 5}},
      {{"ELEVENCHARS", 'C', 5}},
      {{"A", 'C', 5}, {"a", 'N', 5}},
      {{"A", 'C', 0}},
      {{"A", 'C', 255}},
      {{"A", 'N', 21}},
      {{"A", 'N', 5, 4}},
      {{"A", 'X', 5}},
  };
  for (const auto& fields : cases) {
    DbfHeader h;
    Status s = BuildDbfHeader(fields, "T.DBF", h);
    EXPECT_EQ(uint32_t(rt::EG_CREATE), s.genCode) << (fields.empty() ? "no fields" : fields.back().name);
  }
}

TEST(DbfHeader, DamagedHeadersGiveTheirReason) {
  DbfHeader h;
  ASSERT_TRUE(BuildDbfHeader({{"NAME", 'C', 10}, {"D", 'D', 8}}, "T.DBF", h).ok());
  h.recCount = 2;
  const std::string good = EncodeDbfHeader(h) + std::string(2 * h.recordLen, ' ');
  struct Case {
    const char* what;
    size_t at;
    int byte;
    uint64_t size;
    const char* says;
  } cases[] = {
      {"unknown version", 0, 0x02, 0, "version"},
      {"header length too small", 8, 0x20, 0, "header length"},
      {"record length not the fields'", 10, 5, 0, "does not match"},
      {"unknown field type", 32 + 32 + 11, 'X', 0, "unknown type"},
      {"date of 9 bytes", 32 + 32 + 16, 9, 0, "impossible length"},
      {"records missing", 0, -1, good.size() - 1, "truncated"},
      {"shorter than a header", 0, -1, 20, "shorter"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    if (c.byte >= 0) bytes[c.at] = char(c.byte);
    uint64_t size = c.size ? c.size : bytes.size();
    if (size < bytes.size()) bytes.resize(size_t(size));
    DbfHeader out;
    Status s = ParseDbfHeader(bytes, size, "T.DBF", out);
    EXPECT_EQ(uint32_t(rt::EG_CORRUPTION), s.genCode) << c.what;
    EXPECT_NE(std::string::npos, s.description.find(c.says)) << c.what << ": " << s.description;
    EXPECT_EQ(0u, s.description.rfind("T.DBF: ", 0)) << s.description;
  }
}

TEST(DbfHeader, MemoPointersInTextAndBinaryForm) {
  FieldDesc text{"NOTE", 'M', 10, 0, 1, false};
  FieldDesc binary{"NOTE", 'M', 4, 0, 1, true, true};
  struct Case {
    const FieldDesc* f;
    std::string bytes;
    int64_t block;
  } cases[] = {
      {&text, "         8", 8},           {&text, "0000001234", 1234},
      {&text, "          ", 0},           {&text, std::string(10, '\0'), 0},
      {&text, "   12 3   ", -1},          {&text, "     8x   ", -1},
      {&text, "9999999999", -1},          {&binary, std::string("\x08\x01\0\0", 4), 264},
      {&binary, std::string(4, '\0'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.block, ParseMemoPointer(*c.f, c.bytes)) << c.bytes;
  for (uint32_t block : {0u, 8u, 4000000000u}) {
    EXPECT_EQ(block, ParseMemoPointer(text, EncodeMemoPointer(text, block)));
    EXPECT_EQ(block, ParseMemoPointer(binary, EncodeMemoPointer(binary, block)));
  }
  EXPECT_EQ("         8", EncodeMemoPointer(text, 8));
  EXPECT_EQ(std::string(4, '\0'), EncodeMemoPointer(binary, 0));
}

// A number stored as it is shown is shown as stored, without reading it:
// the shortcut must answer exactly what formatting the value would.
TEST(FieldFormat, NumbersStoredAsShownAreShownAsStored) {
  struct Case {
    const char* raw;
    int decimals;
    bool asStored;
  } cases[] = {
      {"    123.45", 2, true},  {"   -123.45", 2, true},        {"      0.50", 2, true},
      {"        42", 0, true},  {"-999999.99", 2, true},        {"123456789012.345", 3, true},
      {"     -0.00", 2, false},  // zero loses its sign
      {"    0012.5", 1, false},  // leading zeros
      {"     12.5 ", 1, false}, {"      12.5", 2, false},       {"     12.50", 1, false},
      {"       .50", 2, false}, {"        1e3", 0, false},      {"          ", 0, false},
      {"**********", 0, false}, {"1234567890123456", 0, false},  // more digits than a double keeps
      {"    12,50", 2, false},  {"    +12.50", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const std::string raw = c.raw;
    DbfHeader h;
    ASSERT_TRUE(BuildDbfHeader({{"N", 'N', int(raw.size()), c.decimals}}, "T.DBF", h).ok());
    EXPECT_EQ(NumberShownAsStored(raw, c.decimals), c.asStored);
    const rt::Value value = RecordView(h, " " + raw, rt::CodePage::Ansi1250).FieldGet(0);
    if (!c.asStored) continue;
    EXPECT_EQ(FormatField(h.fields[0], value, raw), raw);
  }
}

// A numeric field reads as the C library reads its text, to the last bit,
// whether its text is a plain decimal or anything else a field may hold.
TEST(FieldFormat, NumbersReadAsTheCLibraryReadsThem) {
  std::mt19937_64 random(1213);
  std::vector<std::string> texts = {"1.",
                                    ".5",
                                    "-.5",
                                    "+1",
                                    "1e5",
                                    "--1",
                                    "1 2",
                                    "-0",
                                    "-0.00",
                                    "0.1",
                                    "0.30",
                                    "2.675",
                                    "-",
                                    ".",
                                    "1.2.3",
                                    "999999999999999",
                                    "9999999999999999",
                                    "0.000000000000001",
                                    "123456789.123456"};
  for (int i = 0; i < 5000; ++i) {
    std::string digits = std::to_string(random() % 10000000000000000ull);
    const size_t point = random() % (digits.size() + 2);
    if (point <= digits.size()) digits.insert(point, ".");
    texts.push_back((random() % 3 == 0 ? "-" : "") + digits);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string raw = std::string(20 - std::min<size_t>(text.size(), 20), ' ') + text.substr(0, 20);
    DbfHeader h;
    ASSERT_TRUE(BuildDbfHeader({{"N", 'N', 20, 0}}, "T.DBF", h).ok());
    const double read = RecordView(h, " " + raw, rt::CodePage::Ansi1250).FieldGet(0).AsNumber();
    const std::string trimmed = rt::Trim(raw);
    const double expected =
        trimmed.empty() || trimmed[0] == '*' ? 0.0 : std::strtod(trimmed.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " against " << expected;
  }
}

// A date field holds the day it names, or the empty date when its text is
// no day of the calendar: a damaged 30 February is not shown as 1 March.
TEST(FieldFormat, DatesThatAreNoCalendarDayReadAsTheEmptyDate) {
  DbfHeader h;
  ASSERT_TRUE(BuildDbfHeader({{"D", 'D', 8, 0}}, "T.DBF", h).ok());
  const std::pair<const char*, const char*> cases[] = {
      {"20240229", "20240229"}, {"19991231", "19991231"}, {"00010101", "00010101"}, {"20240230", "        "},
      {"20230229", "        "}, {"20240431", "        "}, {"20241301", "        "}, {"00000101", "        "},
      {"20000229", "20000229"}, {"19000229", "        "},  // centuries leap only every 400 years
      {"2024 1 5", "20240105"},                            // digits padded with blanks
      {"garbage!", "        "}, {"        ", "        "},
  };
  for (const auto& [raw, day] : cases) {
    SCOPED_TRACE(raw);
    const rt::Value value = RecordView(h, std::string(" ") + raw, rt::CodePage::Ansi1250).FieldGet(0);
    EXPECT_EQ(rt::DToS(value.AsDate()), day);
  }
}

// Dates and logicals shown straight from their stored bytes read exactly as
// their values are shown; what the shortcut leaves (a date that is not
// eight digits) goes through the value.
TEST(FieldFormat, DatesAndLogicalsShownFromTheirBytesAsFromTheirValues) {
  DbfHeader h;
  ASSERT_TRUE(BuildDbfHeader({{"D", 'D', 8, 0}, {"L", 'L', 1, 0}}, "T.DBF", h).ok());
  for (const char* raw :
       {"20240229", "20240230", "00000000", "99991231", "00010101", "2024 1 5", "        "}) {
    SCOPED_TRACE(raw);
    const rt::Value value = RecordView(h, std::string(" ") + raw + "T", rt::CodePage::Ansi1250).FieldGet(0);
    std::string shown = "left over";
    if (FormatStoredDateOrLogic(h.fields[0], raw, shown))
      EXPECT_EQ(shown, FormatField(h.fields[0], value, raw));
    else
      EXPECT_FALSE(std::string_view(raw).find_first_not_of("0123456789") == std::string_view::npos);
  }
  for (const char* raw : {"T", "t", "Y", "y", "F", "f", "N", "?", " "}) {
    SCOPED_TRACE(raw);
    const rt::Value value = RecordView(h, std::string(" 20240101") + raw, rt::CodePage::Ansi1250).FieldGet(1);
    std::string shown;
    ASSERT_TRUE(FormatStoredDateOrLogic(h.fields[1], raw, shown));
    EXPECT_EQ(shown, FormatField(h.fields[1], value, raw));
  }
}

// A date-time of a Visual FoxPro table (day number, milliseconds of the
// day) outside the calendar or outside a day is shown as the empty date,
// never as a day before year 1 or an hour past 23.
TEST(FieldFormat, DateTimesOutsideTheCalendarOrADayShowEmpty) {
  DbfHeader h;
  h.version = 0x30;
  h.recordLen = 9;
  h.fields.push_back(FieldDesc{"T", 'T', 8, 0, 1, false, true});
  auto bytes = [](int32_t day, int32_t ms) {
    std::string b(8, '\0');
    for (int i = 0; i < 4; ++i) {
      b[size_t(i)] = char(uint32_t(day) >> (8 * i));
      b[size_t(4 + i)] = char(uint32_t(ms) >> (8 * i));
    }
    return b;
  };
  const int32_t day = rt::Date::FromYmd(2023, 2, 24).julian;
  const std::string empty = rt::DToC(rt::Date{});
  struct Case {
    int32_t day, ms;
    std::string shown;
  } cases[] = {
      {day, 3600000, rt::DToC(rt::Date{day}) + " 01:00:00"},
      {day, 86399000, rt::DToC(rt::Date{day}) + " 23:59:59"},
      {day, 86400000, empty},
      {day, -5, empty},
      {-5, 0, empty},
      {5, 0, empty},  // a day number before year 1
      {0, 0, empty},
      {rt::Date::FromYmd(10000, 1, 1).julian, 0, empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + " " + std::to_string(c.ms));
    const std::string raw = bytes(c.day, c.ms);
    const rt::Value value = RecordView(h, " " + raw, rt::CodePage::Ansi1250).FieldGet(0);
    EXPECT_EQ(FormatField(h.fields[0], value, raw), c.shown);
    EXPECT_EQ(value.AsDate().empty(), c.shown == empty);
  }
}

}  // namespace
}  // namespace db

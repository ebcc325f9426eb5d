// Column types to field types, size rules and value conversions, from column descriptions and
// values made by hand (the same paths run against a real server in QueryServerTest.cpp).
#include "db/MemDataSet.h"
#include "db/MyFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds a column description with charset 8, table "t" and scale 0 by default. An empty `table`
// makes the column look like an expression, which changes the size rules below.
TMYSQL_FIELD Col(int type, std::int64_t length, int flags = 0, int charset = 8, std::string name = "c",
                 std::string table = "t", int scale = 0) {
    return MakeMySqlField(std::move(name), "", std::move(table), "t", flags, type, length, charset, scale, false, true);
}

// One mapping expectation: a column and options in, the expected field type and size out.
struct MapCase {
    const char* name;
    TMYSQL_FIELD column;
    TMySqlFieldOptions options;
    TFieldType type;
    int size;
};

TEST(RecordsetMapping, TypeTable) {
    // Each options set below differs from the defaults in one setting only, so each case isolates
    // one rule.
    TMySqlFieldOptions def;
    TMySqlFieldOptions noBool = def;
    noBool.EnableBoolean = false;
    TMySqlFieldOptions bin = def;
    bin.BinaryAsString = false;
    TMySqlFieldOptions fmt = def;
    fmt.EnableFMTBCD = true;
    TMySqlFieldOptions bcdChecked = def;
    bcdChecked.EnableBCD = true;
    bcdChecked.CheckPrecision = true;
    TMySqlFieldOptions opt = def;
    opt.OptimizedBigInt = true;
    TMySqlFieldOptions uni = def;
    uni.UseUnicode = true;
    TMySqlFieldOptions asString = def;
    asString.FieldsAsString = true;
    TMySqlFieldOptions shortStrings = def;
    shortStrings.LongStrings = false;
    // Short names for the unsigned and binary column flags used in the table.
    const int U = MYSQL_UNSIGNED_FLAG, B = MYSQL_BINARY_FLAG;
    // Worked cases: unicode charset 33 counts three bytes per character, so 120 gives 40 and 65535
    // gives 21845. CheckPrecision lets BCD take a decimal of length 16 but not 17. With
    // LongStrings off, a 300-character VARCHAR becomes a memo.
    const std::vector<MapCase> cases = {
        {"decimal as float", Col(MYSQL_TYPE_NEWDECIMAL, 12, 0, 63, "c", "t", 2), def, ftFloat, 0},
        {"decimal as fmtbcd", Col(MYSQL_TYPE_NEWDECIMAL, 12, 0, 63, "c", "t", 2), fmt, ftFMTBcd, 12},
        {"decimal fits bcd", Col(MYSQL_TYPE_NEWDECIMAL, 16, 0, 63, "c", "t", 4), bcdChecked, ftBCD, 0},
        {"decimal too wide for bcd", Col(MYSQL_TYPE_NEWDECIMAL, 17, 0, 63, "c", "t", 4), bcdChecked, ftFloat, 0},
        {"tinyint(1)", Col(MYSQL_TYPE_TINY, 1), def, ftBoolean, 0},
        {"tinyint(1) no boolean", Col(MYSQL_TYPE_TINY, 1), noBool, ftSmallint, 0},
        {"tinyint(4)", Col(MYSQL_TYPE_TINY, 4), def, ftSmallint, 0},
        {"tinyint unsigned", Col(MYSQL_TYPE_TINY, 3, U), def, ftWord, 0},
        {"smallint unsigned", Col(MYSQL_TYPE_SHORT, 5, U), def, ftWord, 0},
        {"int", Col(MYSQL_TYPE_LONG, 11), def, ftInteger, 0},
        {"int unsigned", Col(MYSQL_TYPE_LONG, 10, U), def, ftLargeint, 0},
        {"double", Col(MYSQL_TYPE_DOUBLE, 22), def, ftFloat, 0},
        {"null column", Col(MYSQL_TYPE_NULL, 0), def, ftString, 0},
        {"timestamp", Col(MYSQL_TYPE_TIMESTAMP, 19), def, ftDateTime, 0},
        {"bigint", Col(MYSQL_TYPE_LONGLONG, 20), def, ftLargeint, 0},
        {"bigint optimized short", Col(MYSQL_TYPE_LONGLONG, 11), opt, ftInteger, 0},
        {"bit", Col(MYSQL_TYPE_BIT, 8, U), def, ftLargeint, 0},
        {"mediumint", Col(MYSQL_TYPE_INT24, 9), def, ftInteger, 0},
        {"date", Col(MYSQL_TYPE_DATE, 10), def, ftDate, 0},
        {"time", Col(MYSQL_TYPE_TIME, 10), def, ftTime, 0},
        {"year", Col(MYSQL_TYPE_YEAR, 4, U), def, ftWord, 0},
        {"varchar", Col(MYSQL_TYPE_VAR_STRING, 40), def, ftString, 40},
        {"varbinary", Col(MYSQL_TYPE_VAR_STRING, 8, B, 63), bin, ftVarBytes, 8},
        {"varbinary as string", Col(MYSQL_TYPE_VAR_STRING, 8, B, 63), def, ftString, 8},
        {"char", Col(MYSQL_TYPE_STRING, 10), def, ftString, 10},
        {"binary", Col(MYSQL_TYPE_STRING, 4, B, 63), bin, ftBytes, 4},
        {"text", Col(MYSQL_TYPE_BLOB, 65535), def, ftMemo, 65535},
        {"blob", Col(MYSQL_TYPE_BLOB, 65535, B, 63), def, ftBlob, 65535},
        {"longtext capped", Col(MYSQL_TYPE_BLOB, 4294967295LL), def, ftMemo, 65535},
        {"unicode varchar", Col(MYSQL_TYPE_VAR_STRING, 120, 0, 33), uni, ftWideString, 40},
        {"unicode text", Col(MYSQL_TYPE_BLOB, 65535, 0, 33), uni, ftWideMemo, 21845},
        {"fields as string", Col(MYSQL_TYPE_LONG, 11), asString, ftString, 11},
        {"fields as string keeps blobs", Col(MYSQL_TYPE_BLOB, 65535), asString, ftMemo, 65535},
        {"expression reaching the cap", Col(MYSQL_TYPE_VAR_STRING, 70000, 0, 8, "c", ""), def, ftMemo, 65535},
        {"binary expression reaching the cap", Col(MYSQL_TYPE_VAR_STRING, 70000, B, 63, "c", ""), def, ftBlob, 65535},
        {"long string without LongStrings", Col(MYSQL_TYPE_VAR_STRING, 300), shortStrings, ftMemo, 300},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A neutral statement on a current server, so none of the statement-based size corrections
        // apply.
        auto out = MapMySqlFields({tc.column}, "SELECT 1", TMySqlServerVersion{10, 11, 6}, tc.options);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(FieldTypeName(out[0].DataType), std::string(FieldTypeName(tc.type)));
        EXPECT_EQ(out[0].Size, tc.size);
    }
    // CHAR maps to a fixed-width field, which is what the trimming of trailing blanks relies on.
    EXPECT_TRUE(MapMySqlField(Col(MYSQL_TYPE_STRING, 10), def).Fixed);
    try {
        // A type code the mapper has no entry for raises EAssertionFailed naming the code.
        MapMySqlField(Col(17, 1), def);
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Unknown MySQL datatype (17)");
    }
}

TEST(RecordsetMapping, SizeCorrectionsFollowTheStatementAndServer) {
    TMySqlFieldOptions o;
    auto size = [&](const char* column, int length, const char* sql, TMySqlServerVersion v) {
        // Maps one VARCHAR column with the given name and length and returns only its mapped size.
        return MapMySqlFields({Col(MYSQL_TYPE_VAR_STRING, length, 0, 8, column)}, sql, v, o)[0].Size;
    };
    const TMySqlServerVersion maria{10, 11, 6}, my50{5, 0, 45}, my51{5, 1, 73}, my41{4, 1, 22};
    // Corrections depend on the column name, the statement's leading keywords (not text inside a
    // string literal) and the server version. For example, SHOW PRIVILEGES widens Privilege from
    // 10 to 40.
    EXPECT_EQ(size("Privilege", 10, "SHOW PRIVILEGES", maria), 40);
    EXPECT_EQ(size("Privilege", 10, "SELECT 'SHOW PRIVILEGES'", maria), 10);  // inside a string
    EXPECT_EQ(size("State", 10, "show full processlist", maria), 30);
    EXPECT_EQ(size("Slave_IO_State", 20, "SHOW SLAVE STATUS", maria), 80);
    EXPECT_EQ(size("Slave_IO_Running", 2, "SHOW SLAVE STATUS", maria), 6);
    EXPECT_EQ(size("Last_Error", 20, "SHOW SLAVE STATUS", maria), 2048);
    EXPECT_EQ(size("Last_Error", 20, "SHOW STATUS", maria), 20);
    // The SHOW CREATE widening to 0xFFFF applies on the 5.1 server only; MariaDB keeps the
    // reported 1024.
    EXPECT_EQ(size("Create Table", 1024, "SHOW CREATE TABLE t", my51), 0xFFFF);
    EXPECT_EQ(size("Create Table", 1024, "SHOW CREATE TABLE t", maria), 1024);
    EXPECT_EQ(size("Create Procedure", 1024, "SHOW CREATE PROCEDURE p", my51), 0xFFFF);
    EXPECT_EQ(size("Engine", 10, "SHOW ENGINES", my50), 31);
    // On 5.1.73 SHOW GRANTS resizes User to 16 and Host to 60; on 5.0.45 it does not.
    EXPECT_EQ(size("User", 80, "SHOW GRANTS", my51), 16);
    EXPECT_EQ(size("Host", 80, "SHOW GRANTS", my51), 60);
    EXPECT_EQ(size("User", 80, "SHOW GRANTS", my50), 80);  // release 45
    // The EXPLAIN correction applies on 4.1 only.
    EXPECT_EQ(size("type", 10, "EXPLAIN SELECT 1", my41), 0xFFFE);
    EXPECT_EQ(size("type", 10, "EXPLAIN SELECT 1", maria), 10);
    // The program's trigger query: none of its columns is in the list.
    const char* trig = "show triggers in KDF0102 where `Trigger`='tri_DODURI00';";
    // Each column of the program's trigger query keeps its reported length of 20.
    for (const char* c : {"Trigger", "Event", "Table", "Statement", "Timing", "Created", "sql_mode", "Definer"})
        EXPECT_EQ(size(c, 20, trig, my51), 20) << c;
}

// One row through ConvertMySqlRow; the result read back through a field of each column's type.
struct RowResult {
    std::vector<bool> isNull;
    std::vector<double> number;  // AsFloat of numeric / date columns
    std::vector<std::string> text;
};

// An in-memory dataset whose Open builds fields from Descs and stores one record converted from
// Values by ConvertMySqlRow.
class TRowHarness : public TMemDataSet {
public:
    std::vector<TMySqlFieldDesc> Descs;
    std::vector<std::optional<std::string>> Values;
    TMySqlFieldOptions Options;

protected:
    void InternalOpen() override {
        // Fields are added in Descs order, so Values[i] must belong to Descs[i].
        for (auto& f : Descs) Data().AddField(f.Column.Name, f.DataType, f.Size, false, f.Fixed);
        Data().InitFields();
        std::vector<TMySqlValue> vals;
        // An empty optional becomes a default TMySqlValue, which is read as NULL. Each value
        // points into the strings held in Values.
        for (auto& v : Values) vals.push_back(v ? TMySqlValue{v->data(), v->size()} : TMySqlValue{});
        std::uint8_t* rec = Data().AllocRecBuf();
        // On a conversion failure the buffer is freed before rethrowing, so the dataset opens no
        // row and the buffer does not leak.
        try {
            ConvertMySqlRow(Descs, vals.data(), Data(), rec, Options);
        } catch (...) {
            Data().FreeRecBuf(rec);
            throw;
        }
        Data().AppendRecord(rec);
        Data().FreeRecBuf(rec);
    }
};

// One conversion case: a column, the raw server text (nullopt for NULL) and the expected AsString.
struct ValueCase {
    const char* name;
    TMYSQL_FIELD column;
    std::optional<std::string> value;
    std::string asString;  // "<null>" for NULL
};

TEST(RecordsetConvert, ValuesByType) {
    TDateTime y100;
    TryEncodeDate(100, 1, 1, y100);
    // Notes on the cases: the unsigned BIGINT maximum keeps its 64 bits in a signed field and
    // reads -1. Bytes 0x01 0x02 are big-endian, giving 1*256 + 2 = 258. Old TIMESTAMP widths take
    // two-digit years, 69 becoming 2069 and 70 becoming 1970. Fractions of a second are dropped.
    const std::vector<ValueCase> cases = {
        {"null", Col(MYSQL_TYPE_LONG, 11), std::nullopt, "<null>"},
        {"int", Col(MYSQL_TYPE_LONG, 11), "-2147483648", "-2147483648"},
        {"int unsigned", Col(MYSQL_TYPE_LONG, 10, MYSQL_UNSIGNED_FLAG), "4294967295", "4294967295"},
        {"bigint unsigned keeps bits", Col(MYSQL_TYPE_LONGLONG, 20, MYSQL_UNSIGNED_FLAG), "18446744073709551615", "-1"},
        {"tinyint(1) true", Col(MYSQL_TYPE_TINY, 1), "5", "True"},
        {"tinyint(1) false", Col(MYSQL_TYPE_TINY, 1), "0", "False"},
        {"bit big-endian", Col(MYSQL_TYPE_BIT, 16, MYSQL_UNSIGNED_FLAG), std::string("\x01\x02", 2), "258"},
        {"bit(1) boolean", Col(MYSQL_TYPE_BIT, 1, MYSQL_UNSIGNED_FLAG), std::string("\x01", 1), "1"},
        {"double", Col(MYSQL_TYPE_DOUBLE, 22), "-1.25e-3", "-0.00125"},
        {"decimal", Col(MYSQL_TYPE_NEWDECIMAL, 12, 0, 63, "c", "t", 2), "12345.67", "12345.67"},
        {"date", Col(MYSQL_TYPE_DATE, 10), "2009-12-31", "2009-12-31"},
        {"zero date", Col(MYSQL_TYPE_DATE, 10), "0000-00-00", "<null>"},
        {"datetime", Col(MYSQL_TYPE_DATETIME, 19), "2009-12-31 23:59:58", "2009-12-31 23:59:58"},
        {"datetime with fraction", Col(MYSQL_TYPE_DATETIME, 26), "2009-12-31 23:59:58.123456", "2009-12-31 23:59:58"},
        {"zero datetime", Col(MYSQL_TYPE_DATETIME, 19), "0000-00-00 00:00:00", "<null>"},
        {"timestamp 14", Col(MYSQL_TYPE_TIMESTAMP, 14), "20091231235959", "2009-12-31 23:59:59"},
        {"timestamp 12", Col(MYSQL_TYPE_TIMESTAMP, 12), "091231235959", "2009-12-31 23:59:59"},
        {"timestamp 10", Col(MYSQL_TYPE_TIMESTAMP, 10), "7012312359", "1970-12-31 23:59:00"},
        {"timestamp 8", Col(MYSQL_TYPE_TIMESTAMP, 8), "20091231", "2009-12-31"},
        {"timestamp 6", Col(MYSQL_TYPE_TIMESTAMP, 6), "991231", "1999-12-31"},
        {"timestamp 4", Col(MYSQL_TYPE_TIMESTAMP, 4), "0912", "2009-12-01"},
        {"timestamp 2, 69", Col(MYSQL_TYPE_TIMESTAMP, 2), "69", "2069-01-01"},
        {"timestamp 2, 70", Col(MYSQL_TYPE_TIMESTAMP, 2), "70", "1970-01-01"},
        {"timestamp 19", Col(MYSQL_TYPE_TIMESTAMP, 19), "2009-12-31 23:59:59", "2009-12-31 23:59:59"},
        {"timestamp(3)", Col(MYSQL_TYPE_TIMESTAMP, 23), "2009-12-31 23:59:59.250", "2009-12-31 23:59:59"},
        {"time negative", Col(MYSQL_TYPE_TIME, 10), "-838:59:59", "-838:59:59"},
        {"time over a day", Col(MYSQL_TYPE_TIME, 10), "25:00:01", "25:00:01"},
        {"char trimmed", Col(MYSQL_TYPE_STRING, 10), "ab  \t ", "ab"},
        {"varchar kept", Col(MYSQL_TYPE_VAR_STRING, 10), "ab  ", "ab  "},
        {"varchar cut to length", Col(MYSQL_TYPE_VAR_STRING, 3), "abcdef", "abc"},
        {"latin1 accented", Col(MYSQL_TYPE_VAR_STRING, 10), "citt\xE0 \xE8", "citt\xC3\xA0 \xC3\xA8"},
        {"text", Col(MYSQL_TYPE_BLOB, 65535), std::string(70000, 'x'), std::string(70000, 'x')},
        {"empty string is a value", Col(MYSQL_TYPE_VAR_STRING, 10), "", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TRowHarness h;
        // Each case gets a fresh harness with default options and a neutral statement.
        h.Descs = MapMySqlFields({tc.column}, "SELECT 1", {10, 11, 6}, h.Options);
        h.Values = {tc.value};
        h.Open();
        TField* f = h.Fields()[0];
        EXPECT_EQ(f->IsNull() ? "<null>" : f->AsString(), tc.asString);
    }
}

TEST(RecordsetConvert, ZeroDatesAndBadValues) {
    TRowHarness h;
    // With NullForZeroDate off, a date that cannot be encoded becomes 0100-01-01 instead of NULL.
    h.Options.NullForZeroDate = false;
    h.Descs = MapMySqlFields({Col(MYSQL_TYPE_DATE, 10, 0, 8, "d"), Col(MYSQL_TYPE_DATETIME, 19, 0, 8, "dt")},
                              "SELECT 1", {10, 11, 6}, h.Options);
    // "2009-02-30" is not a real day and is treated like the zero date, as the next line expects.
    h.Values = {std::string("0000-00-00"), std::string("2009-02-30 10:00:00")};
    h.Open();
    EXPECT_EQ(h.FieldByName("d")->AsString(), "0100-01-01");
    EXPECT_EQ(h.FieldByName("dt")->AsString(), "0100-01-01");

    // Returns the exception's class name and message, so the tests below check which exception
    // type each bad value raises.
    auto fails = [](TMYSQL_FIELD column, std::string value) {
        TRowHarness t;
        t.Descs = MapMySqlFields({column}, "SELECT 1", {10, 11, 6}, t.Options);
        t.Values = {value};
        try {
            t.Open();
        } catch (const Exception& e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return std::string("no exception");
    };
    // 10000 hours does not fit the time format, and "1200" has no separators; both are reported
    // with the field name and value.
    EXPECT_EQ(fails(Col(MYSQL_TYPE_TIME, 10, 0, 8, "tm"), "10000:00:00"),
              "EConvertError: Wrong time format. Field tm, value 10000:00:00");
    EXPECT_EQ(fails(Col(MYSQL_TYPE_TIME, 10, 0, 8, "tm"), "1200"), "EConvertError: Wrong time format. Field tm, value 1200");
    // 16 is not one of the TIMESTAMP widths the converter knows, so it raises an assertion rather
    // than a conversion error.
    EXPECT_EQ(fails(Col(MYSQL_TYPE_TIMESTAMP, 16), "2009123123595900"),
              "EAssertionFailed: Invalid FIELD_TYPE_TIMESTAMP Field.Length (16)");
}

// Values are parsed by position; whatever bytes a server sends, only our own exceptions come out
// (run under the sanitizer build this also guards every read against the value's length).
TEST(RecordsetConvert, ArbitraryBytesForEveryType) {
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 246, 247, 248, 249, 252, 253, 254, 255};
    const int lengths[] = {0, 1, 2, 4, 6, 8, 10, 12, 14, 19, 23, 40};
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run draws the same inputs. Each call
    // returns 15 bits.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    int converted = 0;
    for (int type : types)
        for (int length : lengths)
            for (int round = 0; round < 20; ++round) {
                // Values are 0 to 29 bytes long. Odd rounds use only digits and date or time
                // separators to reach the deeper parsing paths; even rounds use any byte.
                std::string value(next() % 30, '\0');
                for (char& c : value) c = static_cast<char>(round % 2 ? "0123456789-: ."[next() % 14] : next() % 256);
                TRowHarness h;
                // The binary flag is drawn at random, which also exercises the byte-field
                // mappings.
                h.Descs = MapMySqlFields({Col(type, length, next() % 2 ? MYSQL_BINARY_FLAG : 0)}, "SELECT 1", {10, 11, 6}, h.Options);
                h.Values = {value};
                // Only EConvertError and EAssertionFailed are tolerated; any other exception
                // escapes and fails the test.
                try {
                    h.Open();
                    (void)h.Fields()[0]->AsString();
                    ++converted;
                } catch (const EConvertError&) {
                } catch (const EAssertionFailed&) {
                }
            }
    // Proves that some inputs convert, so the loop is not made up only of rejections.
    EXPECT_GT(converted, 0);
}

// Rows made by hand, counting how many the record source asked for.
class TFakeRows : public TMySqlRowSource {
public:
    std::vector<TMYSQL_FIELD> Cols;
    std::vector<std::string> Texts;
    // Counts the rows handed out, so the test can see how many each Fetch asked for.
    std::size_t Next = 0;
    const std::vector<TMYSQL_FIELD>& Columns() const override { return Cols; }
    bool FetchRow(std::vector<TMySqlValue>& values) override {
        if (Next >= Texts.size()) return false;
        values.assign(1, TMySqlValue{Texts[Next].data(), Texts[Next].size()});
        ++Next;
        return true;
    }
};

TEST(RecordsetFetch, TwentyFiveRowsPerFetchIntoBlocksOfFetchRows) {
    TFakeRows rows;
    rows.Cols = {Col(MYSQL_TYPE_LONG, 11, 0, 63, "n")};
    // 60 rows, so the third fetch gets a partial batch of 10.
    for (int i = 1; i <= 60; ++i) rows.Texts.push_back(std::to_string(i));
    TVirtualData store;
    TMySQLRecordset rs;
    // Open reads no rows itself: the first Fetch brings the count from 0 to 25.
    rs.Open(rows, "SELECT n FROM t", {10, 11, 6}, store);
    std::vector<std::size_t> asked;
    while (rs.Fetch()) asked.push_back(rows.Next);
    // Each Fetch asks for 25 rows; the third gets the last 10 and the fourth returns false.
    EXPECT_EQ(asked, (std::vector<std::size_t>{25, 50, 60}));
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(store.RecordCount(), 60);
    // One block per fetch, so three blocks hold the 60 rows.
    EXPECT_EQ(store.BlockCount(), 3);
    std::int32_t last;
    // The INT column is stored as a 4-byte int32 in the record's first slot.
    std::memcpy(&last, store.Slot(TVirtualData::RecordOf(store.LastItem()), 0), 4);
    EXPECT_EQ(last, 60);

    // With no columns, the source stands in for a statement with no result set, which Open
    // refuses.
    TFakeRows none;  // a statement without result columns
    try {
        rs.Open(none, "UPDATE t SET n = 1", {10, 11, 6}, store);
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Query must return exactly result set - use Execute");
    }
}

}  // namespace

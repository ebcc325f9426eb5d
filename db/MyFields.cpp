/*
 * Maps MySQL column descriptions to dataset field types and sizes, and converts the server's text
 * row values into binary record buffers. TMySQLRecordset::Open hands the row source's columns to
 * MapMySqlFields, which maps each column with MapMySqlField and then widens sizes by the keywords
 * of the SQL text; the resulting descriptions define the store's fields. Fetch then pulls rows
 * from the source in blocks of FFetchRows, and ConvertMySqlRow writes each row into one reused
 * record buffer before it is appended. Open must come before Fetch, and Close only detaches the
 * source and the store.
 */
#include "db/MyFields.h"

#include "base/CodePage.h"
#include "base/Format.h"
#include "base/Text.h"
#include "db/MyParser.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstring>

TMYSQL_FIELD MakeMySqlField(std::string name, std::string orgName, std::string table, std::string orgTable,
                            int flags, int type, std::int64_t length, int charsetNr, int scale, bool useUnicode,
                            bool protocol41) {
    TMYSQL_FIELD f;
    // OrgName is set before Name is moved; in the other order an empty orgName would copy a
    // moved-from string.
    f.OrgName = orgName.empty() ? name : std::move(orgName);
    f.Name = std::move(name);
    f.Table = std::move(table);
    f.OrgTable = std::move(orgTable);
    f.Flags = flags;
    f._type = type;
    // The length is clamped to 0..65535, so a reported 4294967295 becomes 65535; the Unicode
    // tripling below runs after the clamp and can exceed that cap, e.g. 30000 becomes 90000.
    f.LengthInBytes = static_cast<int>(std::clamp<std::int64_t>(length, 0, 0xFFFF));
    // Pre-4.1 servers report character columns in characters; in Unicode they take up to 3 bytes.
    if (useUnicode && !f.Table.empty() && !protocol41 &&
        (type == MYSQL_TYPE_VARCHAR || type == MYSQL_TYPE_ENUM || type == MYSQL_TYPE_SET ||
         type == MYSQL_TYPE_VAR_STRING || type == MYSQL_TYPE_STRING))
        f.LengthInBytes *= 3;
    f.CharsetNr = charsetNr;
    f.Decimals = scale;
    return f;
}

// Reads up to three dot-separated numbers of at most 6 digits each, stopping at a part with no
// digits or one not followed by a dot: "5.7.44-log" gives 5, 7, 44, and "8.0" sets only Major and
// Minor, leaving Release at its default.
TMySqlServerVersion TMySqlServerVersion::Parse(std::string_view text) {
    TMySqlServerVersion v;
    int* parts[] = {&v.Major, &v.Minor, &v.Release};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        int n = 0;
        std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 6) n = n * 10 + (text[pos++] - '0');
        if (pos == start) break;
        *parts[i] = n;
        if (pos >= text.size() || text[pos] != '.') break;
        ++pos;
    }
    return v;
}

namespace {

// Lets FieldsAsString leave blob and geometry columns as blobs or memos.
bool IsBlobType(int t) {
    return t == MYSQL_TYPE_TINY_BLOB || t == MYSQL_TYPE_MEDIUM_BLOB || t == MYSQL_TYPE_LONG_BLOB ||
           t == MYSQL_TYPE_BLOB || t == MYSQL_TYPE_GEOMETRY;
}

// A column counts as binary only with both the binary flag and the binary charset number; the flag
// alone is not enough.
bool IsBinaryColumn(const TMYSQL_FIELD& c) {
    return (c.Flags & MYSQL_BINARY_FLAG) != 0 && c.CharsetNr == MYSQL_BINARY_CHARSET;
}

std::string Lower(std::string_view s) { return AsciiLowerCase(s); }

// Which MySQL keywords occur as tokens in the text (not inside strings, quoted names or comments).
std::bitset<kwMyLast - lcKeywordFirst + 1> KeywordsOf(std::string_view sql) {
    std::bitset<kwMyLast - lcKeywordFirst + 1> found;
    try {
        // Keywords already seen before a lexer error stay set in the returned bitset.
        TMyParser p{std::string(sql)};
        p.OmitComment = true;
        for (int k = p.Next(); k != lcEnd; k = p.Next())
            if (IsKeywordKind(k) && k <= kwMyLast) found.set(static_cast<std::size_t>(k - lcKeywordFirst));
    } catch (const EParserError&) {
        // A character the lexer does not know: the server will judge the text; no corrections.
    }
    return found;
}

}  // namespace

// Chooses the field type from the server type, the unsigned flag and the options; then applies
// Unicode widening, then sets Size, then turns capped table-less expressions into memos.
TMySqlFieldDesc MapMySqlField(const TMYSQL_FIELD& c, const TMySqlFieldOptions& o) {
    TMySqlFieldDesc d;
    d.Column = c;
    const bool isUnsigned = (c.Flags & MYSQL_UNSIGNED_FLAG) != 0;
    TFieldType t = ftUnknown;
    // FieldsAsString makes every non-blob column a string, and these become wide strings below
    // under UseUnicode.
    if (o.FieldsAsString && !IsBlobType(c._type)) {
        t = ftString;
    } else {
        switch (c._type) {
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            // Without CheckPrecision the order of preference is FMTBcd, then BCD, then Float. With
            // it, BCD is used only if length minus 1 for the point (when the scale is above 0)
            // minus 1 is at most 14 and the scale is at most 4: length 14 with 2 decimals gives 12
            // and BCD, length 17 gives 15 and is not BCD.
            if (!o.CheckPrecision)
                t = o.EnableFMTBCD ? ftFMTBcd : o.EnableBCD ? ftBCD : ftFloat;
            else if (o.EnableBCD && c.LengthInBytes - (c.Decimals > 0 ? 1 : 0) - 1 <= 14 && c.Decimals <= 4)
                t = ftBCD;
            else
                t = o.EnableFMTBCD ? ftFMTBcd : ftFloat;
            break;
        case MYSQL_TYPE_TINY:
            // TINYINT of display width 1 becomes Boolean when EnableBoolean is set.
            t = c.LengthInBytes == 1 && o.EnableBoolean ? ftBoolean : isUnsigned ? ftWord : ftSmallint;
            break;
        case MYSQL_TYPE_SHORT: t = isUnsigned ? ftWord : ftSmallint; break;
        // Unsigned 32-bit values can exceed the int32 range, so they go to Largeint.
        case MYSQL_TYPE_LONG: t = isUnsigned ? ftLargeint : ftInteger; break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE: t = ftFloat; break;
        case MYSQL_TYPE_NULL: t = ftString; break;
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_DATETIME: t = ftDateTime; break;
        case MYSQL_TYPE_LONGLONG:
        // With OptimizedBigInt, a BIGINT or BIT whose length is below 12 fits Integer; BIT(8) with
        // length 8 becomes ftInteger.
        case MYSQL_TYPE_BIT: t = c.LengthInBytes < 12 && o.OptimizedBigInt ? ftInteger : ftLargeint; break;
        case MYSQL_TYPE_INT24: t = ftInteger; break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE: t = ftDate; break;
        case MYSQL_TYPE_TIME: t = ftTime; break;
        case MYSQL_TYPE_YEAR: t = ftWord; break;
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_VAR_STRING: t = IsBinaryColumn(c) && !o.BinaryAsString ? ftVarBytes : ftString; break;
        case MYSQL_TYPE_ENUM:
        case MYSQL_TYPE_SET: t = ftString; break;
        case MYSQL_TYPE_STRING:
            if (IsBinaryColumn(c) && !o.BinaryAsString)
                t = ftBytes;
            else {
                t = ftString;
                d.Fixed = true;
            }
            break;
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_GEOMETRY: t = (c.Flags & MYSQL_BINARY_FLAG) ? ftBlob : ftMemo; break;
        // Any server type not listed stops the mapping with EAssertionFailed.
        default: throw EAssertionFailed(Format("Unknown MySQL datatype (%d)", c._type));
        }
    }
    // Widening runs after the type choice, so it also covers columns forced to string by
    // FieldsAsString.
    if (o.UseUnicode) {
        if (t == ftString) t = ftWideString;
        else if (t == ftMemo) t = ftWideMemo;
    }
    d.DataType = t;
    // Only text, byte, blob and FMTBcd types carry a size. Unicode text sizes are turned from
    // bytes into characters unless the charset is binary: a reported 150 becomes 50.
    switch (t) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftFMTBcd:
        d.Size = c.LengthInBytes;
        if (o.UseUnicode && (t == ftMemo || t == ftWideString || t == ftWideMemo) && c.CharsetNr != MYSQL_BINARY_CHARSET)
            d.Size /= 3;
        break;
    default: d.Size = 0;
    }
    // An expression of unknown width (no table) that reached the cap holds long text.
    if (c._type == MYSQL_TYPE_VAR_STRING && c.Table.empty() && c.LengthInBytes >= 0xFFFF &&
        (d.DataType == ftString || d.DataType == ftWideString || d.DataType == ftVarBytes)) {
        d.DataType = (c.Flags & MYSQL_BINARY_FLAG) ? ftBlob : o.UseUnicode ? ftWideMemo : ftMemo;
        d.Fixed = false;
    }
    return d;
}

// Maps every column, then corrects the sizes for server statements whose reported widths are too
// small, based on the keywords found in the text.
std::vector<TMySqlFieldDesc> MapMySqlFields(const std::vector<TMYSQL_FIELD>& columns, std::string_view sql,
                                            const TMySqlServerVersion& server, const TMySqlFieldOptions& o) {
    std::vector<TMySqlFieldDesc> out;
    out.reserve(columns.size());
    for (const auto& c : columns) out.push_back(MapMySqlField(c, o));

    // Every trigger keyword (SHOW, EXPLAIN, DESCRIBE) contains one of these letters, so a text
    // without any of them cannot match and skips lexing.
    const bool needScan = sql.find_first_of("sSeEdD") != std::string_view::npos;
    // An empty bitset makes has() false for every keyword.
    const auto kw = needScan ? KeywordsOf(sql) : decltype(KeywordsOf(sql))();
    auto has = [&](int kind) { return kw.test(static_cast<std::size_t>(kind - lcKeywordFirst)); };
    const bool v5 = server.Major == 5;
    if (has(kwSHOW)) {
        for (auto& d : out) {
            const std::string n = Lower(d.Column.Name);
            // For SHOW PRIVILEGES, the privilege and context columns under 30 are raised to 40.
            if (has(kwPRIVILEGES) && (n == "privilege" || n == "context") && d.Size < 30) d.Size = 40;
            if (has(kwPROCESSLIST) && (n == "state" || n == "command")) d.Size *= 3;
            if (has(kwSLAVE) && has(kwSTATUS)) {
                if (n == "slave_io_state" && d.Size < 80) d.Size = 80;
                if ((n == "slave_io_running" || n == "slave_sql_running") && d.Size < 3) d.Size *= 3;
                // Error-text columns of SHOW SLAVE STATUS under 80 are raised to 2048.
                if ((n == "last_error" || n == "last_io_error" || n == "last_sql_error") && d.Size < 80) d.Size = 2048;
            }
            // SHOW CREATE TABLE text on 5.x or 4.0 servers gets the full 65535 width.
            if ((v5 || (server.Major == 4 && server.Minor == 0)) && has(kwCREATE) && n == "create table") d.Size = 0xFFFF;
            if (v5) {
                if (has(kwCREATE) && n == "create procedure") d.Size = 0xFFFF;
                // On 5.0, every column of SHOW ENGINES gets size*3+1, so 10 becomes 31.
                if (server.Minor == 0 && has(kwENGINES)) d.Size = d.Size * 3 + 1;
                if (server.Release > 51) {
                    if (n == "user") d.Size = 16;
                    if (n == "host") d.Size = 60;
                }
            }
        }
    }
    // The Major > 0 test skips servers whose version did not parse; on older servers the
    // EXPLAIN/DESCRIBE type column gets 65534.
    if (server.Major > 0 && server.Major < 5 && (has(kwEXPLAIN) || has(kwDESCRIBE)))
        for (auto& d : out)
            if (Lower(d.Column.Name) == "type") d.Size = 0xFFFE;
    // Without LongStrings, strings longer than 256 become memos: size 300 becomes a memo, while
    // 256 stays a string.
    if (!o.LongStrings)
        for (auto& d : out)
            if ((d.DataType == ftString || d.DataType == ftWideString) && d.Size > 256) {
                d.DataType = d.DataType == ftString ? ftMemo : ftWideMemo;
                d.Fixed = false;
            }
    return out;
}

// ---- values ----

namespace {

// Digits of value[pos, pos+n) as a number; a position past the end or a non-digit counts as 0.
int DigitsAt(std::string_view v, std::size_t pos, std::size_t n) {
    // Positions past the end count as '0', so the value is padded on the right: DigitsAt("12:3",
    // 3, 2) reads '3' then '0' and gives 30.
    int r = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        const char c = i < v.size() ? v[i] : '0';
        r = r * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    return r;
}

// Two-digit years pivot at 70: 69 gives 2069 and 70 gives 1970.
int TwoDigitYear(int yy) { return yy < 70 ? 2000 + yy : 1900 + yy; }

struct TDateParts {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// The layout is chosen by the TIMESTAMP column's display length. Month and day default to 1, so
// short forms such as length 2 (year only) still encode. Lengths 2, 4, 6, 10 and 12 use two-digit
// years, while 8 and 14 use four.
TDateParts TimestampParts(std::string_view v, int length) {
    TDateParts p;
    p.Month = p.Day = 1;
    switch (length) {
    case 2: p.Year = TwoDigitYear(DigitsAt(v, 0, 2)); break;
    case 4: p.Year = TwoDigitYear(DigitsAt(v, 0, 2)); p.Month = DigitsAt(v, 2, 2); break;
    case 6:
        p.Year = TwoDigitYear(DigitsAt(v, 0, 2)); p.Month = DigitsAt(v, 2, 2); p.Day = DigitsAt(v, 4, 2);
        break;
    case 8: p.Year = DigitsAt(v, 0, 4); p.Month = DigitsAt(v, 4, 2); p.Day = DigitsAt(v, 6, 2); break;
    case 10:
    case 12:
        p.Year = TwoDigitYear(DigitsAt(v, 0, 2)); p.Month = DigitsAt(v, 2, 2); p.Day = DigitsAt(v, 4, 2);
        p.Hour = DigitsAt(v, 6, 2); p.Minute = DigitsAt(v, 8, 2);
        if (length == 12) p.Second = DigitsAt(v, 10, 2);
        break;
    case 14:
        p.Year = DigitsAt(v, 0, 4); p.Month = DigitsAt(v, 4, 2); p.Day = DigitsAt(v, 6, 2);
        p.Hour = DigitsAt(v, 8, 2); p.Minute = DigitsAt(v, 10, 2); p.Second = DigitsAt(v, 12, 2);
        break;
    default:
        // 19: "YYYY-MM-DD HH:MM:SS"; 20..26: the same with a fraction of a second, which current
        // servers report for TIMESTAMP(1..6) columns. Anything else is a layout we do not know.
        if (length < 19 || length > 26)
            throw EAssertionFailed(Format("Invalid FIELD_TYPE_TIMESTAMP Field.Length (%d)", length));
        // Reads fixed positions of the separated layout; any fraction after position 19 is
        // ignored.
        p.Year = DigitsAt(v, 0, 4); p.Month = DigitsAt(v, 5, 2); p.Day = DigitsAt(v, 8, 2);
        p.Hour = DigitsAt(v, 11, 2); p.Minute = DigitsAt(v, 14, 2); p.Second = DigitsAt(v, 17, 2);
        break;
    }
    return p;
}

// Stores a date-time, or applies the zero-date rule when it cannot be encoded.
void PutDateTime(TVirtualData& data, std::uint8_t* rec, int col, const TDateParts& p, bool withTime,
                 const TMySqlFieldOptions& o) {
    // An invalid date or time (e.g. month 0 of a zero date) either stays NULL under
    // NullForZeroDate or is stored as year 100-01-01. Under ZeroDateAsNull, an encoded value of 0
    // also stays NULL.
    TDateTime date = 0, time = 0;
    bool ok = TryEncodeDate(p.Year, p.Month, p.Day, date);
    if (ok && withTime) ok = TryEncodeTime(p.Hour, p.Minute, p.Second, 0, time);
    TDateTime value;
    if (ok) {
        value = CombineDateTime(date, time);
    } else {
        // The record buffer starts with every value NULL, so returning here leaves the column
        // NULL.
        if (o.NullForZeroDate) return;  // stays NULL
        TryEncodeDate(100, 1, 1, value);
    }
    if (o.ZeroDateAsNull && value == 0) return;
    std::memcpy(data.Slot(rec, col), &value, 8);
    data.SetNull(rec, col, false);
}

// Non-negative text is parsed as unsigned and cast, so 18446744073709551615 keeps its bits and
// reads as -1. Empty text takes the signed branch, and a failed parse leaves 0.
std::int64_t ParseInteger(std::string_view v) {
    // Unsigned BIGINT values above the int64 range keep their bits.
    if (!v.empty() && v.front() != '-') {
        std::uint64_t u = 0;
        std::from_chars(v.data(), v.data() + v.size(), u);
        return static_cast<std::int64_t>(u);
    }
    std::int64_t s = 0;
    std::from_chars(v.data(), v.data() + v.size(), s);
    return s;
}

std::uint64_t BigEndian(std::string_view v) {
    std::uint64_t r = 0;
    // BIT values arrive as raw bytes with the most significant first: 0x01 0x02 gives 258; beyond
    // 8 bytes the high bytes shift out.
    for (unsigned char c : v) r = (r << 8) | c;
    return r;
}

void PutInteger(TVirtualData& data, std::uint8_t* rec, int col, std::int64_t v) {
    std::uint8_t* slot = data.Slot(rec, col);
    // The stored width follows the field's DataSize: 2 or 4 truncate the value, and any other size
    // stores all 8 bytes.
    switch (data.Fields()[col].DataSize) {
    case 2: { auto x = static_cast<std::int16_t>(v); std::memcpy(slot, &x, 2); break; }
    case 4: { auto x = static_cast<std::int32_t>(v); std::memcpy(slot, &x, 4); break; }
    default: std::memcpy(slot, &v, 8); break;
    }
    data.SetNull(rec, col, false);
}

void PutDouble(TVirtualData& data, std::uint8_t* rec, int col, double v) {
    std::memcpy(data.Slot(rec, col), &v, 8);
    data.SetNull(rec, col, false);
}


// Parses "[-]H:MM:SS" into a fraction of a day, and the colon must lie within the first 5
// characters: "-838:59:59" has its colon at 4 and gives -(838*3600+59*60+59)/86400, about -34.99.
// Seconds are read at colon+4, which assumes two-digit minutes.
void PutTime(TVirtualData& data, std::uint8_t* rec, int col, std::string_view v, const std::string& fieldName) {
    const std::size_t colon = v.find(':');
    if (colon == std::string_view::npos || colon >= 5)
        throw EConvertError(Format("Wrong time format. Field %s, value %.*s", fieldName.c_str(),
                                   static_cast<int>(v.size()), v.data()));
    std::size_t pos = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (negative) pos = 1;
    const int hours = DigitsAt(v, pos, colon - pos);
    const int minutes = DigitsAt(v, colon + 1, 2);
    const int seconds = DigitsAt(v, colon + 4, 2);
    const double value = (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
    PutDouble(data, rec, col, negative ? -value : value);
}

}  // namespace

void ConvertMySqlRow(const std::vector<TMySqlFieldDesc>& fields, const TMySqlValue* values, TVirtualData& data,
                     std::uint8_t* rec, const TMySqlFieldOptions& o) {
    // The fields and values are parallel; a NULL value (no Data) is skipped, and every other value
    // is written by the field's DataType.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TMySqlValue& val = values[i];
        if (!val.Data) continue;  // NULL: the record's null flag stays set
        const int col = static_cast<int>(i);
        const TMySqlFieldDesc& f = fields[i];
        const std::string_view v(val.Data, val.Length);
        const int type = f.Column._type;
        switch (f.DataType) {
        case ftString:
        case ftGuid: {
            std::string_view s = v;
            // Trailing blanks are trimmed for fixed CHAR columns under TrimFixedChar and for
            // variable ones under TrimVarChar.
            if ((f.Fixed && o.TrimFixedChar) || (!f.Fixed && o.TrimVarChar)) s = TrimBlanksRight(s);
            const TFieldDesc& d = data.Fields()[col];
            // The text is truncated to the field's Size and zero-terminated after the copied
            // bytes.
            const std::size_t n = std::min(s.size(), static_cast<std::size_t>(d.Size));
            std::uint8_t* slot = data.Slot(rec, col);
            std::memcpy(slot, s.data(), n);
            slot[n] = 0;
            data.SetNull(rec, col, false);
            break;
        }
        case ftWideString: {
            std::string_view s = v;
            if ((f.Fixed && o.TrimFixedChar) || (!f.Fixed && o.TrimVarChar)) s = TrimBlanksRight(s);
            // UTF-8 is converted to UTF-16, cut to Size code units, and followed by a two-byte
            // zero.
            std::u16string u = Utf8ToUtf16(s);
            const TFieldDesc& d = data.Fields()[col];
            if (u.size() > static_cast<std::size_t>(d.Size)) u.resize(static_cast<std::size_t>(d.Size));
            std::uint8_t* slot = data.Slot(rec, col);
            std::memcpy(slot, u.data(), u.size() * 2);
            std::memset(slot + u.size() * 2, 0, 2);
            data.SetNull(rec, col, false);
            break;
        }
        case ftBytes: {
            const TFieldDesc& d = data.Fields()[col];
            std::uint8_t* slot = data.Slot(rec, col);
            // The slot is zero-filled first, so shorter binary values are padded with zeros.
            std::memset(slot, 0, static_cast<std::size_t>(d.Size));
            std::memcpy(slot, v.data(), std::min(v.size(), static_cast<std::size_t>(d.Size)));
            data.SetNull(rec, col, false);
            break;
        }
        case ftVarBytes: {
            const TFieldDesc& d = data.Fields()[col];
            // Stored as a 2-byte length followed by at most Size bytes.
            const auto n = static_cast<std::uint16_t>(std::min(v.size(), static_cast<std::size_t>(d.Size)));
            std::uint8_t* slot = data.Slot(rec, col);
            std::memcpy(slot, &n, 2);
            std::memcpy(slot + 2, v.data(), n);
            data.SetNull(rec, col, false);
            break;
        }
        case ftMemo:
        case ftWideMemo:
        case ftBlob:
        // Memo, blob and variant values are handed to SetBlob as the whole byte text.
        case ftVariant: data.SetBlob(rec, col, std::string(v)); break;
        case ftBoolean:
            PutInteger(data, rec, col,
                       type == MYSQL_TYPE_BIT ? (v.empty() ? 0 : static_cast<unsigned char>(v.back()) != 0)
                                              : ParseInteger(v) != 0);
            break;
        case ftSmallint:
        case ftWord:
        case ftInteger:
        case ftAutoInc:
        case ftLargeint:
            PutInteger(data, rec, col, type == MYSQL_TYPE_BIT ? static_cast<std::int64_t>(BigEndian(v)) : ParseInteger(v));
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD: {
            double d = 0;
            // A failed parse leaves 0.
            std::from_chars(v.data(), v.data() + v.size(), d);
            PutDouble(data, rec, col, d);
            break;
        }
        case ftFMTBcd: {
            const TFieldDesc& d = data.Fields()[col];
            // FMTBcd keeps the decimal text, at most DataSize-1 characters plus a terminator.
            const std::size_t n = std::min(v.size(), static_cast<std::size_t>(d.DataSize - 1));
            std::uint8_t* slot = data.Slot(rec, col);
            std::memcpy(slot, v.data(), n);
            slot[n] = 0;
            data.SetNull(rec, col, false);
            break;
        }
        case ftDate: {
            TDateParts p;
            // DATE text is read at the fixed positions of "YYYY-MM-DD".
            p.Year = DigitsAt(v, 0, 4); p.Month = DigitsAt(v, 5, 2); p.Day = DigitsAt(v, 8, 2);
            PutDateTime(data, rec, col, p, false, o);
            break;
        }
        case ftDateTime: {
            TDateParts p;
            // TIMESTAMP layouts depend on the column length, while DATETIME always uses the
            // separated 19-character layout.
            if (type == MYSQL_TYPE_TIMESTAMP) {
                p = TimestampParts(v, f.Column.LengthInBytes);
            } else {
                p.Year = DigitsAt(v, 0, 4); p.Month = DigitsAt(v, 5, 2); p.Day = DigitsAt(v, 8, 2);
                p.Hour = DigitsAt(v, 11, 2); p.Minute = DigitsAt(v, 14, 2); p.Second = DigitsAt(v, 17, 2);
            }
            PutDateTime(data, rec, col, p, true, o);
            break;
        }
        case ftTime: PutTime(data, rec, col, v, f.Column.Name); break;
        case ftUnknown: break;
        }
    }
}

// ---- TMySQLRecordset ----

void TMySQLRecordset::Open(TMySqlRowSource& source, std::string_view sql, const TMySqlServerVersion& server,
                           TVirtualData& store) {
    // A statement with no columns is rejected. The recordset's own NullForZeroDate, EnableBoolean
    // and BinaryAsString override the copied Options. The source and the store are only pointed to
    // and must live until Close.
    if (source.Columns().empty()) throw EDatabaseError("Query must return exactly result set - use Execute");
    FOptions = Options;
    FOptions.NullForZeroDate = FNullForZeroDate;
    FOptions.EnableBoolean = FEnableBoolean;
    FOptions.BinaryAsString = FBinaryAsString;
    FDescs = MapMySqlFields(source.Columns(), sql, server, FOptions);
    store.ClearFields();
    for (const auto& d : FDescs) store.AddField(d.Column.Name, d.DataType, d.Size, false, d.Fixed);
    store.InitFields();
    store.SetBlockItems(FFetchRows);
    FSource = &source;
    FStore = &store;
    FEof = false;
}

// Appends up to FFetchRows rows per call through one reused buffer and returns true when it
// appended any. Once the source reports the end, FEof stops later calls before they reach the
// source again. The buffer is freed on both the normal and the exception path.
bool TMySQLRecordset::Fetch() {
    if (!FSource || FEof) return false;
    int fetched = 0;
    std::uint8_t* rec = FStore->AllocRecBuf();
    try {
        while (fetched < FFetchRows) {
            if (!FSource->FetchRow(FValues)) {
                FEof = true;
                break;
            }
            // Pads a short row so ConvertMySqlRow never reads past the vector.
            if (FValues.size() < FDescs.size()) FValues.resize(FDescs.size());
            ConvertMySqlRow(FDescs, FValues.data(), *FStore, rec, FOptions);
            FStore->AppendRecord(rec);  // leaves rec with every value NULL again
            FStore->InitRecord(rec);
            ++fetched;
        }
    } catch (...) {
        FStore->FreeRecBuf(rec);
        throw;
    }
    FStore->FreeRecBuf(rec);
    return fetched > 0;
}

void TMySQLRecordset::FetchAll() {
    // Stops at the first Fetch that appends nothing.
    while (Fetch()) {
    }
}

void TMySQLRecordset::Close() {
    // Only detaches the source and the store without freeing them; with FEof set, Fetch returns
    // false until the next Open.
    FSource = nullptr;
    FStore = nullptr;
    FEof = true;
}

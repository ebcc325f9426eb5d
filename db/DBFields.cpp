/*
 * Implements date arithmetic, locale-independent number text, field definitions and typed access
 * to one column of a record. Dates become day counts through a proleptic calendar conversion
 * offset by DateDelta, and the parse and format helpers are built on those counts. A TField reads
 * through ReadSlot from the dataset's active record and writes through WriteSlot into the edit
 * buffer. After writing, Written sets the column's null flag and reports to the dataset through
 * FieldWritten. Each typed getter and setter dispatches on FDataType and, when no direct
 * conversion applies, falls back to text through AsString or SetAsString.
 */
#include "db/DBFields.h"

#include "base/CodePage.h"
#include "base/Format.h"
#include "base/Text.h"
#include "db/MemDataSet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// ---- dates ----

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (any year, month 1..12).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Moves January and February to the end of the previous year, so a leap day is the last day of
    // its year and the day-of-year formula needs no leap test. The era division rounds toward
    // minus infinity for negative years.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same March-based year. The year is computed before the month
// is known and is moved forward by one for January and February.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

constexpr std::int64_t DateDelta = 25569;  // days from 1899-12-30 to 1970-01-01

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1..12. TryEncodeDate checks the month before calling, so the table is never
    // indexed outside its range.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Reads at most maxDigits ASCII digits starting at pos and leaves pos just past them. Returns
// false when no digit is found. With maxDigits up to 9 the value always fits in an int.
bool ReadDigits(std::string_view s, std::size_t& pos, int maxDigits, int& value) {
    std::size_t start = pos;
    value = 0;
    while (pos < s.size() && pos - start < static_cast<std::size_t>(maxDigits) && s[pos] >= '0' && s[pos] <= '9')
        value = value * 10 + (s[pos++] - '0');
    return pos > start;
}

}  // namespace

// Example: (1970, 1, 1) gives 0 days from DaysFromCivil plus DateDelta, so 25569. Years outside
// 1..9999 and days past the month's end, such as 29 February in a non-leap year, are rejected.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = static_cast<double>(DaysFromCivil(year, month, day) + DateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    // Builds the fraction from whole milliseconds. For example, 6:00:00.000 gives 21600000 /
    // 86400000 = 0.25.
    result = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    // The time is added away from zero, so the fraction always counts forward from midnight. For
    // example, date -1 with time 0.25 gives -1.25.
    return date < 0 ? date - std::fabs(time) : date + std::fabs(time);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    // Truncation, not floor, picks the day. For -1.25 that gives -1, which is 29 Dec 1899,
    // matching the signed-day convention.
    CivilFromDays(static_cast<std::int64_t>(std::trunc(value)) - DateDelta, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    // The absolute fraction makes -1.25 decode as 06:00, the same as +1.25.
    double frac = std::fabs(value - std::trunc(value));
    auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
    // Rounding a fraction just below 1.0 can give a full day. The clamp keeps the result at
    // 23:59:59.999 instead of hour 24.
    if (ms >= 86400000) ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

std::string FormatDate(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return Format("%04d-%02d-%02d", y, m, d);
}

std::string FormatDateTime(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    // Milliseconds are not checked, so a time of 00:00:00.500 still prints the date alone.
    if (h == 0 && n == 0 && s == 0) return FormatDate(value);
    return FormatDate(value) + Format(" %02d:%02d:%02d", h, n, s);
}

// Rounds to whole seconds and leaves hours unbounded. For example, 1.5 days gives "36:00:00" and
// -0.25 gives "-06:00:00".
std::string FormatDuration(TDateTime value) {
    const std::int64_t total = std::llround(std::fabs(value) * 86400.0);
    // The sign is dropped when the value rounds to zero seconds, so a tiny negative value prints
    // "00:00:00".
    return Format("%s%02lld:%02lld:%02lld", value < 0 && total != 0 ? "-" : "", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
}

bool TryParseDateTime(std::string_view text, TDateTime& result) {
    std::string_view s = TrimBlanks(text);
    std::size_t pos = 0;
    int a = 0;
    bool negative = false;
    // A leading '-' can only start a duration. The date branch below requires the sign to be
    // absent.
    if (pos < s.size() && s[pos] == '-') {
        negative = true;
        ++pos;
    }
    // The first number is either the year or the hours. Nine digits are allowed so that long
    // durations parse. The year range is enforced later by TryEncodeDate.
    if (!ReadDigits(s, pos, 9, a)) return false;
    // A '-' right after the first number selects the date form "yyyy-mm-dd". A ':' selects the
    // duration form.
    if (!negative && pos < s.size() && s[pos] == '-') {
        // date
        int m = 0, d = 0;
        ++pos;
        if (!ReadDigits(s, pos, 2, m) || pos >= s.size() || s[pos] != '-') return false;
        ++pos;
        if (!ReadDigits(s, pos, 2, d)) return false;
        TDateTime date;
        if (!TryEncodeDate(a, m, d, date)) return false;
        // A date with nothing after it is midnight of that day.
        if (pos == s.size()) {
            result = date;
            return true;
        }
        // Either a space or 'T' may separate the date from the time. Any other character fails.
        if (s[pos] != ' ' && s[pos] != 'T') return false;
        ++pos;
        int h = 0, n = 0, sec = 0;
        if (!ReadDigits(s, pos, 2, h) || pos >= s.size() || s[pos] != ':') return false;
        ++pos;
        if (!ReadDigits(s, pos, 2, n)) return false;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!ReadDigits(s, pos, 2, sec)) return false;
        }
        // Trailing text after the time fails the whole parse. Hour and minute limits are checked
        // by TryEncodeTime, and milliseconds are always 0.
        if (pos != s.size()) return false;
        TDateTime time;
        if (!TryEncodeTime(h, n, sec, 0, time)) return false;
        result = CombineDateTime(date, time);
        return true;
    }
    // duration h:nn[:ss]
    if (pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    int n = 0, sec = 0;
    if (!ReadDigits(s, pos, 2, n) || n > 59) return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!ReadDigits(s, pos, 2, sec) || sec > 59) return false;
    }
    if (pos != s.size()) return false;
    // For example, "-1:30" gives a = 1 and n = 30, so (3600 + 1800) / 86400 = 0.0625, stored as
    // -0.0625.
    double v = (a * 3600.0 + n * 60.0 + sec) / 86400.0;
    result = negative ? -v : v;
    return true;
}

std::string FloatToText(double value) {
    char buf[64];
    // std::to_chars with no format argument writes the shortest text that reads back to the same
    // double, always with '.' as the separator.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

bool TextToFloat(std::string_view text, double& value) {
    std::string_view s = TrimBlanks(text);
    // A leading '+' is removed because std::from_chars does not accept it.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // Accepts only when the whole trimmed text was consumed and no range error occurred. For
    // example, "1.5x" and "1e999" both return false.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool TextToInt64(std::string_view text, std::int64_t& value) {
    std::string_view s = TrimBlanks(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // Same rules as TextToFloat: trailing text or a value outside int64 returns false.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Shared by TFieldDefs::IndexOf so that every name lookup uses the same case rule.
bool SameFieldName(std::string_view a, std::string_view b) { return SameTextIgnoreCase(a, b); }

// ---- field definitions ----

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
    TFieldDef d;
    d.Name = std::move(name);
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    // An untyped definition becomes String of size 20, and any size passed in is replaced.
    if (d.DataType == ftUnknown) {
        d.DataType = ftString;
        d.Size = 20;
    }
    FItems.push_back(std::move(d));
    // Any change to the list marks it as no longer up to date and no longer derived from the
    // columns.
    FUpdated = false;
    FDerived = false;
    // The returned reference belongs to the vector and becomes invalid after a later Add
    // reallocates it.
    return FItems.back();
}

// Resets both flags together with the items, like Add.
void TFieldDefs::Clear() {
    FItems.clear();
    FUpdated = false;
    FDerived = false;
}

// Linear search. When names repeat, the first match wins.
int TFieldDefs::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (SameFieldName(FItems[i].Name, name)) return static_cast<int>(i);
    return -1;
}

// ---- fields ----

std::unique_ptr<TField> CreateFieldOfType(TFieldType type, int size) {
    // Only the string, byte, blob, memo, FMTBcd and Guid classes receive `size`. Fixed-width types
    // take their class default.
    switch (type) {
    case ftString: return std::make_unique<TStringField>(size);
    case ftWideString: return std::make_unique<TWideStringField>(size);
    case ftSmallint: return std::make_unique<TSmallintField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftInteger: return std::make_unique<TIntegerField>();
    case ftAutoInc: return std::make_unique<TAutoIncField>();
    case ftLargeint: return std::make_unique<TLargeintField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftFloat: return std::make_unique<TFloatField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftBCD: return std::make_unique<TBCDField>();
    case ftFMTBcd: return std::make_unique<TFMTBCDField>(size);
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftBytes: return std::make_unique<TBytesField>(size);
    case ftVarBytes: return std::make_unique<TVarBytesField>(size);
    case ftBlob: return std::make_unique<TBlobField>(size);
    case ftMemo: return std::make_unique<TMemoField>(size);
    case ftWideMemo: return std::make_unique<TWideMemoField>(size);
    case ftGuid: return std::make_unique<TGuidField>(size);
    case ftVariant: return std::make_unique<TVariantField>();
    case ftUnknown: break;
    }
    // ftUnknown, and any type not listed above, falls back to a plain TField carrying the given
    // type.
    return std::make_unique<TField>(type, size);
}

TField::TField(TFieldType type, int size) : FDataType(type), FSize(size) {}

TField::~TField() = default;

// Returns null in four cases: no dataset, unbound column, no active record, or a NULL value. Every
// typed getter treats null as its zero value.
const std::uint8_t* TField::ReadSlot() const {
    if (!FDataSet || FColumn < 0) return nullptr;
    const std::uint8_t* rec = FDataSet->ActiveBuffer();
    if (!rec || FDataSet->Data().GetNull(rec, FColumn)) return nullptr;
    return FDataSet->Data().Slot(rec, FColumn);
}

std::uint8_t* TField::WriteSlot() {
    if (!FDataSet) throw EDatabaseError(Format("Field '%s' has no dataset", FFieldName.c_str()));
    // EditBuffer is fetched before the column is checked, so the dataset's own checks on it come
    // first.
    std::uint8_t* rec = FDataSet->EditBuffer();
    if (FColumn < 0) FDataSet->DatabaseError(Format("Field '%s' not found", FFieldName.c_str()));
    return FDataSet->Data().Slot(rec, FColumn);
}

// Every fixed-slot setter ends here. This keeps the null flag and the dataset's change handling
// (FieldWritten) in step with the bytes just written.
void TField::Written(bool isNull) {
    std::uint8_t* rec = FDataSet->EditBuffer();
    FDataSet->Data().SetNull(rec, FColumn, isNull);
    FDataSet->FieldWritten(*this);
}

bool TField::IsNull() const {
    if (!FDataSet || FColumn < 0) return true;
    const std::uint8_t* rec = FDataSet->ActiveBuffer();
    return !rec || FDataSet->Data().GetNull(rec, FColumn);
}

void TField::Clear() {
    // WriteSlot is called only for its checks, and its pointer is discarded. Clearing changes only
    // the null flag, not the slot bytes.
    WriteSlot();
    Written(true);
}

std::int64_t TField::ReadInt(const std::uint8_t* slot) const {
    // The width comes from the store's column description, not from the field, because a Largeint
    // column may be stored in 4 bytes.
    const int size = FDataSet->Data().Fields()[FColumn].DataSize;
    switch (FDataType) {
    case ftSmallint: { std::int16_t v; std::memcpy(&v, slot, 2); return v; }
    case ftWord:
    // Word and Boolean are read as unsigned 16-bit values, so a Word holding 65535 does not come
    // back negative.
    case ftBoolean: { std::uint16_t v; std::memcpy(&v, slot, 2); return v; }
    case ftInteger:
    case ftAutoInc: { std::int32_t v; std::memcpy(&v, slot, 4); return v; }
    case ftLargeint:
        if (size == 4) { std::int32_t v; std::memcpy(&v, slot, 4); return v; }
        else { std::int64_t v; std::memcpy(&v, slot, 8); return v; }
    // Types that are not integers read as 0.
    default: return 0;
    }
}

// The range depends on the type. For example, a Smallint given 40000 fails with the message
// "allowed range is -32768 to 32767".
void TField::WriteInt(std::int64_t v) {
    std::int64_t lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    switch (FDataType) {
    case ftSmallint: lo = -32768; hi = 32767; break;
    case ftWord: lo = 0; hi = 65535; break;
    case ftInteger:
    case ftAutoInc: lo = std::numeric_limits<std::int32_t>::min(); hi = std::numeric_limits<std::int32_t>::max(); break;
    default: break;
    }
    std::uint8_t* slot = WriteSlot();
    const int size = FDataSet->Data().Fields()[FColumn].DataSize;
    // This adjustment comes after WriteSlot because only the bound column knows that a Largeint is
    // stored in 4 bytes.
    if (FDataType == ftLargeint && size == 4) {
        lo = std::numeric_limits<std::int32_t>::min();
        hi = std::numeric_limits<std::int32_t>::max();
    }
    if (v < lo || v > hi)
        FDataSet->DatabaseError(Format("%lld is not a valid value for field '%s'. The allowed range is %lld to %lld",
                                       static_cast<long long>(v), FFieldName.c_str(), static_cast<long long>(lo),
                                       static_cast<long long>(hi)));
    // The store width decides how many bytes are written (2, 4 or 8), and the range check above
    // ensures the narrowing cast loses nothing.
    if (size == 2) { auto x = static_cast<std::int16_t>(v); std::memcpy(slot, &x, 2); }
    else if (size == 4) { auto x = static_cast<std::int32_t>(v); std::memcpy(slot, &x, 4); }
    else { std::memcpy(slot, &v, 8); }
    Written(false);
}

// Float, Currency, BCD and every date type share this 8-byte double slot. memcpy avoids assuming
// the slot is aligned.
double TField::ReadDouble(const std::uint8_t* slot) const {
    double v;
    std::memcpy(&v, slot, 8);
    return v;
}

void TField::WriteDouble(double v) {
    std::uint8_t* slot = WriteSlot();
    std::memcpy(slot, &v, 8);
    Written(false);
}

// Copies at most the column's Size bytes, further capped by the field's own positive FSize. For
// example, Size 20, FSize 10 and 15 bytes store 10 bytes and a zero at slot[10]. The slot
// therefore needs room for cap + 1 bytes.
void TField::SetText1252(std::string_view bytes) {
    std::uint8_t* slot = WriteSlot();
    const TFieldDesc& d = FDataSet->Data().Fields()[FColumn];
    // Only String and Guid columns have a character capacity. For any other column type the cap is
    // 0 and an empty string is stored.
    std::size_t cap = static_cast<std::size_t>(d.DataType == ftString || d.DataType == ftGuid ? d.Size : 0);
    if (FSize > 0 && static_cast<std::size_t>(FSize) < cap) cap = static_cast<std::size_t>(FSize);
    const std::size_t n = bytes.size() < cap ? bytes.size() : cap;
    std::memcpy(slot, bytes.data(), n);
    slot[n] = 0;
    Written(false);
}

namespace {

// Boolean is not counted as an integer here, so each conversion handles it separately.
bool IsIntegerType(TFieldType t) {
    return t == ftSmallint || t == ftWord || t == ftInteger || t == ftAutoInc || t == ftLargeint;
}
bool IsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// Accepts the listed words without regard to case, then any integer text where nonzero means true.
// For example, " yes " and "-3" are both true.
bool TextToBool(std::string_view text, bool& value) {
    std::string_view s = TrimBlanks(text);
    const std::string u = AsciiUpperCase(s);
    if (u == "TRUE" || u == "T" || u == "Y" || u == "YES" || u == "1") { value = true; return true; }
    if (u == "FALSE" || u == "F" || u == "N" || u == "NO" || u == "0") { value = false; return true; }
    std::int64_t n;
    if (TextToInt64(s, n)) { value = n != 0; return true; }
    return false;
}

}  // namespace

// Returns the stored bytes without conversion. NULL returns an empty string.
std::string TField::AsBytes() const {
    const std::uint8_t* slot = ReadSlot();
    if (!slot) return {};
    const TFieldDesc& d = FDataSet->Data().Fields()[FColumn];
    switch (FDataType) {
    case ftString:
    case ftGuid:
    case ftFMTBcd: {
        const char* p = reinterpret_cast<const char*>(slot);
        // strnlen is bounded by DataSize, so a slot filled to capacity without a terminator is
        // still read within its bounds.
        return std::string(p, strnlen(p, static_cast<std::size_t>(d.DataSize)));
    }
    // Fixed bytes always return the full Size, including any zero padding written by SetAsBytes.
    case ftBytes: return std::string(reinterpret_cast<const char*>(slot), static_cast<std::size_t>(d.Size));
    case ftVarBytes: {
        std::uint16_t n;
        std::memcpy(&n, slot, 2);
        // The stored 2-byte length is clamped to the column Size before the data after the prefix
        // is copied.
        if (n > d.Size) n = static_cast<std::uint16_t>(d.Size);
        return std::string(reinterpret_cast<const char*>(slot + 2), n);
    }
    case ftBlob:
    case ftMemo:
    case ftWideMemo:
    // These types keep their value outside the slot and fetch it from the store's blob for the
    // active record. A missing blob reads as empty.
    case ftVariant: {
        const std::string* b = FDataSet->Data().GetBlob(FDataSet->ActiveBuffer(), FColumn);
        return b ? *b : std::string();
    }
    // Number and date types return their AsString text.
    default: return AsString();
    }
}

void TField::SetAsBytes(std::string_view value) {
    std::uint8_t* slot = WriteSlot();
    const TFieldDesc& d = FDataSet->Data().Fields()[FColumn];
    switch (FDataType) {
    case ftString:
    case ftGuid:
    case ftFMTBcd:
        // With EmptyStringIsNull, empty text becomes NULL instead of an empty value.
        if (value.empty() && FDataSet->EmptyStringIsNull()) return Clear();
        if (FDataType == ftFMTBcd) {
            // FMTBcd holds its text within DataSize, keeps one byte for the terminator, and
            // ignores the field's FSize.
            const std::size_t n = std::min(value.size(), static_cast<std::size_t>(d.DataSize - 1));
            std::memcpy(slot, value.data(), n);
            slot[n] = 0;
            return Written(false);
        }
        return SetText1252(value);
    case ftBytes: {
        // The whole Size is zeroed first, so shorter input is padded with zeros.
        const std::size_t n = std::min(value.size(), static_cast<std::size_t>(d.Size));
        std::memset(slot, 0, static_cast<std::size_t>(d.Size));
        std::memcpy(slot, value.data(), n);
        return Written(false);
    }
    case ftVarBytes: {
        // Longer input is cut to Size. The 2-byte prefix records the length actually kept.
        const auto n = static_cast<std::uint16_t>(std::min(value.size(), static_cast<std::size_t>(d.Size)));
        std::memcpy(slot, &n, 2);
        std::memcpy(slot + 2, value.data(), n);
        return Written(false);
    }
    case ftBlob:
    case ftMemo:
    case ftWideMemo:
    case ftVariant:
        // An empty Blob stays an empty value. Memo, WideMemo and Variant become NULL under
        // EmptyStringIsNull.
        if (value.empty() && FDataSet->EmptyStringIsNull() && FDataType != ftBlob) return Clear();
        // The blob path bypasses Written and reports through FieldWritten directly. WriteSlot
        // above ran only for its checks.
        FDataSet->Data().SetBlob(FDataSet->EditBuffer(), FColumn, std::string(value));
        return FDataSet->FieldWritten(*this);
    // Number, date, boolean and wide-string types parse the bytes as text through SetAsString.
    default: return SetAsString(value);
    }
}

std::string TField::AsString() const {
    const std::uint8_t* slot = ReadSlot();
    // NULL and an empty value both read as "", so callers that must tell them apart use IsNull.
    if (!slot) return {};
    if (IsIntegerType(FDataType)) return std::to_string(ReadInt(slot));
    if (IsFloatType(FDataType)) return FloatToText(ReadDouble(slot));
    switch (FDataType) {
    case ftString:
    case ftGuid:
    case ftMemo: return Win1252ToUtf8(AsBytes());
    case ftWideString: {
        const TFieldDesc& d = FDataSet->Data().Fields()[FColumn];
        std::u16string units;
        // Reads UTF-16 units up to the column Size, stopping at the first zero unit.
        for (int i = 0; i < d.Size; ++i) {
            char16_t u;
            std::memcpy(&u, slot + 2 * i, 2);
            if (u == 0) break;
            units.push_back(u);
        }
        return Utf16ToUtf8(units);
    }
    // The stored Boolean reads back as "True" or "False", not as a digit.
    case ftBoolean: return ReadInt(slot) != 0 ? "True" : "False";
    case ftDate: return FormatDate(ReadDouble(slot));
    case ftDateTime: return FormatDateTime(ReadDouble(slot));
    // TIME values are printed as durations, so values over 24 hours or negative keep their sign
    // and full hours.
    case ftTime: return FormatDuration(ReadDouble(slot));
    default: return AsBytes();  // FmtBcd text, bytes, blob, wide memo and variant (UTF-8)
    }
}

// Throws EConvertError on text that cannot be converted. The error message quotes the text as
// given, not as trimmed.
void TField::SetAsString(std::string_view value) {
    if (IsIntegerType(FDataType) || IsFloatType(FDataType) || IsDateType(FDataType) || FDataType == ftBoolean) {
        // Blank or all-space text on a number, date or boolean field stores NULL instead of
        // failing.
        if (TrimBlanks(value).empty()) return Clear();
        if (IsIntegerType(FDataType)) {
            std::int64_t v;
            if (!TextToInt64(value, v))
                throw EConvertError(Format("'%.*s' is not a valid integer value", static_cast<int>(value.size()), value.data()));
            return WriteInt(v);
        }
        if (IsFloatType(FDataType)) {
            double v;
            if (!TextToFloat(value, v))
                throw EConvertError(Format("'%.*s' is not a valid floating point value", static_cast<int>(value.size()), value.data()));
            return WriteDouble(v);
        }
        if (FDataType == ftBoolean) {
            bool b;
            if (!TextToBool(value, b))
                throw EConvertError(Format("'%.*s' is not a valid boolean value", static_cast<int>(value.size()), value.data()));
            return SetAsBoolean(b);
        }
        // Date, Time and DateTime fields all accept any of the three parsed forms. For example,
        // "12:00" on a Date field stores 0.5.
        TDateTime dt;
        if (!TryParseDateTime(value, dt))
            throw EConvertError(Format("'%.*s' is not a valid date and time", static_cast<int>(value.size()), value.data()));
        return WriteDouble(dt);
    }
    switch (FDataType) {
    case ftString:
    case ftGuid:
    case ftMemo:
        // String, Guid and Memo text is converted from UTF-8 to Windows-1252, then stored by
        // SetAsBytes. That call sends Memo to the blob and the others to SetText1252.
        if (value.empty() && FDataSet && FDataSet->EmptyStringIsNull()) return Clear();
        return SetAsBytes(Utf8ToWin1252(value));
    case ftWideString: {
        if (value.empty() && FDataSet && FDataSet->EmptyStringIsNull()) return Clear();
        std::uint8_t* slot = WriteSlot();
        const TFieldDesc& d = FDataSet->Data().Fields()[FColumn];
        std::u16string units = Utf8ToUtf16(value);
        // The capacity is counted in UTF-16 units, capped by the column Size and a positive field
        // FSize.
        int cap = d.Size;
        if (FSize > 0 && FSize < cap) cap = FSize;
        if (static_cast<int>(units.size()) > cap) units.resize(static_cast<std::size_t>(cap));
        std::memcpy(slot, units.data(), units.size() * 2);
        // A zero unit always follows the text, so the slot needs room for cap + 1 units.
        std::memset(slot + units.size() * 2, 0, 2);
        return Written(false);
    }
    default: return SetAsBytes(value);
    }
}

// NULL reads as 0.
std::int64_t TField::AsLargeInt() const {
    const std::uint8_t* slot = ReadSlot();
    if (!slot) return 0;
    if (IsIntegerType(FDataType) || FDataType == ftBoolean) return ReadInt(slot);
    // Floats and dates round to the nearest integer, halves away from zero. For example, 2.5 gives
    // 3 and -2.5 gives -3.
    if (IsFloatType(FDataType) || IsDateType(FDataType)) return std::llround(ReadDouble(slot));
    // Any other type goes through its text, and non-integer text throws EConvertError.
    std::string s = AsString();
    std::int64_t v;
    if (!TextToInt64(s, v)) throw EConvertError(Format("'%s' is not a valid integer value", s.c_str()));
    return v;
}

// The 64-bit result is narrowed with static_cast, without a range check.
std::int32_t TField::AsInteger() const { return static_cast<std::int32_t>(AsLargeInt()); }

void TField::SetAsLargeInt(std::int64_t value) {
    if (IsIntegerType(FDataType)) return WriteInt(value);
    if (FDataType == ftBoolean) return SetAsBoolean(value != 0);
    // Values beyond 2^53 lose precision as doubles. String-like types receive decimal text.
    if (IsFloatType(FDataType) || IsDateType(FDataType)) return WriteDouble(static_cast<double>(value));
    SetAsString(std::to_string(value));
}

void TField::SetAsInteger(std::int32_t value) { SetAsLargeInt(value); }

// Same dispatch as AsLargeInt. NULL reads as 0.0.
double TField::AsFloat() const {
    const std::uint8_t* slot = ReadSlot();
    if (!slot) return 0;
    if (IsIntegerType(FDataType) || FDataType == ftBoolean) return static_cast<double>(ReadInt(slot));
    if (IsFloatType(FDataType) || IsDateType(FDataType)) return ReadDouble(slot);
    std::string s = AsString();
    double v;
    if (!TextToFloat(s, v)) throw EConvertError(Format("'%s' is not a valid floating point value", s.c_str()));
    return v;
}

void TField::SetAsFloat(double value) {
    if (IsFloatType(FDataType) || IsDateType(FDataType)) return WriteDouble(value);
    // The value is rounded first, then checked against the type's range by WriteInt. For example,
    // 2.5 stores 3 and 40000.0 on a Smallint fails.
    if (IsIntegerType(FDataType)) return WriteInt(std::llround(value));
    if (FDataType == ftBoolean) return SetAsBoolean(value != 0);
    SetAsString(FloatToText(value));
}

// NULL reads as false.
bool TField::AsBoolean() const {
    const std::uint8_t* slot = ReadSlot();
    if (!slot) return false;
    if (IsIntegerType(FDataType) || FDataType == ftBoolean) return ReadInt(slot) != 0;
    // Any nonzero double, including NaN, is true.
    if (IsFloatType(FDataType)) return ReadDouble(slot) != 0;
    std::string s = AsString();
    bool b;
    if (!TextToBool(s, b)) throw EConvertError(Format("'%s' is not a valid boolean value", s.c_str()));
    return b;
}

void TField::SetAsBoolean(bool value) {
    if (FDataType == ftBoolean) {
        std::uint8_t* slot = WriteSlot();
        // Stored as the 16-bit 1 or 0 that ReadInt reads back as unsigned.
        const std::uint16_t v = value ? 1 : 0;
        std::memcpy(slot, &v, 2);
        return Written(false);
    }
    if (IsIntegerType(FDataType)) return WriteInt(value ? 1 : 0);
    if (IsFloatType(FDataType)) return WriteDouble(value ? 1 : 0);
    // Text targets receive "True" or "False", the same words AsString produces for a Boolean.
    SetAsString(value ? "True" : "False");
}

// NULL reads as 0, which is 30 December 1899 at midnight.
TDateTime TField::AsDateTime() const {
    const std::uint8_t* slot = ReadSlot();
    if (!slot) return 0;
    if (IsDateType(FDataType) || IsFloatType(FDataType)) return ReadDouble(slot);
    // An integer column is taken as a day count with no time of day.
    if (IsIntegerType(FDataType)) return static_cast<double>(ReadInt(slot));
    std::string s = AsString();
    TDateTime v;
    if (!TryParseDateTime(s, v)) throw EConvertError(Format("'%s' is not a valid date and time", s.c_str()));
    return v;
}

// Date-typed and float-typed fields store the double unchanged.
void TField::SetAsDateTime(TDateTime value) {
    if (IsDateType(FDataType) || IsFloatType(FDataType)) return WriteDouble(value);
    // Other types receive the text form "yyyy-mm-dd[ hh:nn:ss]", so milliseconds are dropped.
    SetAsString(FormatDateTime(value));
}

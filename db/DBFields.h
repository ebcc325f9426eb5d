#pragma once
// Fields of a dataset (typed access to one column of the current record), field definitions,
// and the date/time value type the fields use.
//
// A field is bound by name to a column of its dataset's record store when the dataset opens.
// Reads come from the dataset's active record (the row being appended or edited, else the
// current row); writes need the insert or edit state. Text is UTF-8 here; String, Memo and Guid
// values are stored as Windows-1252 bytes and converted on the way in and out.
#include "base/Exception.h"
#include "db/MemData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Failures of datasets and fields. The database error of the connection derives from it.
TAV_DECLARE_EXCEPTION(EDatabaseError, Exception);
// A text that cannot be read as a number or date.
TAV_DECLARE_EXCEPTION(EConvertError, Exception);

// Days since 30 December 1899, midnight; the fraction is the time of day. Before that day the
// number is negative and the fraction still counts forward from midnight (-1.25 = 29 Dec 1899 06:00).
using TDateTime = double;

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);  // hour < 24
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// Date and time of day combined as above.
TDateTime CombineDateTime(TDateTime date, TDateTime time);
// "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss" (time left out when it is midnight).
std::string FormatDate(TDateTime value);
std::string FormatDateTime(TDateTime value);
// Durations (TIME columns may exceed 24 hours or be negative): "[-]h:nn:ss", hours at least two digits.
std::string FormatDuration(TDateTime value);
// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss]", "hh:nn[:ss]" (hours may be negative or > 23).
bool TryParseDateTime(std::string_view text, TDateTime& result);

// Decimal text of a double with "." as separator and the shortest form that reads back exactly.
std::string FloatToText(double value);
// Decimal text with "." as separator, whatever the locale. False on junk or overflow.
bool TextToFloat(std::string_view text, double& value);
bool TextToInt64(std::string_view text, std::int64_t& value);

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

class TMemDataSet;

class TField {
public:
    explicit TField(TFieldType type, int size = 0);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(std::string name) { FFieldName = std::move(name); }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int size) { FSize = size; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind) { FFieldKind = kind; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    // Fixed-length character column (CHAR); string fields only.
    bool FixedChar() const { return FFixedChar; }
    void SetFixedChar(bool value) { FFixedChar = value; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }

    TMemDataSet* DataSet() const { return FDataSet; }
    // 1-based column of the bound store; 0 while the dataset is closed.
    int FieldNo() const { return FColumn + 1; }

    bool IsNull() const;
    void Clear();  // sets NULL

    std::string AsString() const;
    void SetAsString(std::string_view value);
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value);
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    // Raw bytes of the value as stored (Windows-1252 for String and Memo).
    std::string AsBytes() const;
    void SetAsBytes(std::string_view value);

private:
    friend class TMemDataSet;
    const std::uint8_t* ReadSlot() const;  // nullptr when NULL or no active record
    std::uint8_t* WriteSlot();             // throws when not in edit/insert state
    void Written(bool isNull);
    void SetText1252(std::string_view bytes);
    std::int64_t ReadInt(const std::uint8_t* slot) const;
    void WriteInt(std::int64_t v);
    double ReadDouble(const std::uint8_t* slot) const;
    void WriteDouble(double v);

    std::string FFieldName;
    TFieldType FDataType;
    int FSize;
    int FPrecision = 0;
    TFieldKind FFieldKind = TFieldKind::fkData;
    bool FRequired = false;
    bool FFixedChar = false;
    TMemDataSet* FDataSet = nullptr;
    int FColumn = -1;  // index in the store's columns, -1 while unbound
};

// Typed field classes: they fix the data type (and the default size).
#define TAV_FIELD_CLASS(Name, Type, DefSize)                                  \
    class Name : public TField {                                             \
    public:                                                                   \
        explicit Name(int size = DefSize) : TField(Type, size) {}            \
    }
TAV_FIELD_CLASS(TStringField, ftString, 20);
TAV_FIELD_CLASS(TWideStringField, ftWideString, 20);
TAV_FIELD_CLASS(TSmallintField, ftSmallint, 0);
TAV_FIELD_CLASS(TWordField, ftWord, 0);
TAV_FIELD_CLASS(TIntegerField, ftInteger, 0);
TAV_FIELD_CLASS(TAutoIncField, ftAutoInc, 0);
TAV_FIELD_CLASS(TLargeintField, ftLargeint, 0);
TAV_FIELD_CLASS(TBooleanField, ftBoolean, 0);
TAV_FIELD_CLASS(TFloatField, ftFloat, 0);
TAV_FIELD_CLASS(TCurrencyField, ftCurrency, 0);
TAV_FIELD_CLASS(TBCDField, ftBCD, 0);
TAV_FIELD_CLASS(TFMTBCDField, ftFMTBcd, 0);
TAV_FIELD_CLASS(TDateField, ftDate, 0);
TAV_FIELD_CLASS(TTimeField, ftTime, 0);
TAV_FIELD_CLASS(TDateTimeField, ftDateTime, 0);
TAV_FIELD_CLASS(TBytesField, ftBytes, 16);
TAV_FIELD_CLASS(TVarBytesField, ftVarBytes, 16);
TAV_FIELD_CLASS(TBlobField, ftBlob, 0);
TAV_FIELD_CLASS(TMemoField, ftMemo, 0);
TAV_FIELD_CLASS(TWideMemoField, ftWideMemo, 0);
TAV_FIELD_CLASS(TGuidField, ftGuid, 38);
TAV_FIELD_CLASS(TVariantField, ftVariant, 0);
#undef TAV_FIELD_CLASS

// A field object of the class that fits `type`.
std::unique_ptr<TField> CreateFieldOfType(TFieldType type, int size);

// Column definition given by a dataset's owner (or rebuilt from the columns at Open).
struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    bool FixedChar = false;
};

class TFieldDefs {
public:
    // A definition whose type is left unset becomes String of size 20.
    TFieldDef& Add(std::string name, TFieldType type = ftUnknown, int size = 0, bool required = false);
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    const TFieldDef& operator[](int i) const { return FItems[i]; }
    TFieldDef& operator[](int i) { return FItems[i]; }
    int IndexOf(std::string_view name) const;  // case-insensitive; -1 when absent

    // Not yet brought up to date with the table, or changed since.
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }
    // Rebuilt from the columns at an earlier Open (rather than given by the owner).
    bool DerivedFromFields() const { return FDerived; }
    void SetDerivedFromFields(bool value) { FDerived = value; }

private:
    std::vector<TFieldDef> FItems;
    bool FUpdated = false;
    bool FDerived = false;
};

// Equality of names without regard to case (SameTextIgnoreCase).
bool SameFieldName(std::string_view a, std::string_view b);

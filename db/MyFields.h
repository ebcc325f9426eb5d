#pragma once
// MySQL result columns as dataset fields: the column description the record source works with,
// the mapping of MySQL column types to field types and sizes, and the conversion of a row's text
// values into a record of the dataset's store. No I/O here: the record source (MyClasses.h)
// feeds it the column descriptions and row values of a result set.
#include "base/Exception.h"
#include "db/DBFields.h"
#include "db/MemData.h"
#include "db/MySqlSession.h"  // column type codes and flag bits

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An internal consistency check failed (an unknown column type, an odd TIMESTAMP length).
TAV_DECLARE_EXCEPTION(EAssertionFailed, Exception);

// The column description handed to the record source.
struct TMYSQL_FIELD {
    std::string Name;
    std::string OrgName;   // the column's OrgName, or Name when that is empty
    std::string Table;
    std::string OrgTable;
    int Flags = 0;
    int _type = 0;
    int LengthInBytes = 0;  // column Length capped at 0xFFFF (x3, see MakeMySqlField)
    int CharsetNr = 0;
    int Decimals = 0;       // column Scale
};

// Builds the description from a result column. `length` is the column's Length.
TMYSQL_FIELD MakeMySqlField(std::string name, std::string orgName, std::string table, std::string orgTable,
                            int flags, int type, std::int64_t length, int charsetNr, int scale, bool useUnicode,
                            bool protocol41);

// Settings the mapping and the conversions read (the program's values are the defaults).
struct TMySqlFieldOptions {
    bool FieldsAsString = false;
    bool EnableBoolean = true;
    bool BinaryAsString = true;
    bool LongStrings = true;
    bool EnableBCD = false;
    bool EnableFMTBCD = false;
    bool NullForZeroDate = true;
    bool TrimFixedChar = true;   // CHAR values lose trailing characters up to U+0020
    bool TrimVarChar = false;    // VARCHAR values likewise
    // from the connection
    bool UseUnicode = false;
    bool OptimizedBigInt = false;
    bool CheckPrecision = false;
    bool ZeroDateAsNull = false;  // the connection's zero-date option: 30 Dec 1899 00:00 is NULL
};

struct TMySqlServerVersion {
    int Major = 0, Minor = 0, Release = 0;
    // "10.11.6-MariaDB-0+deb12u1" -> 10, 11, 6
    static TMySqlServerVersion Parse(std::string_view text);
};

// A result column as a field of the dataset's store.
struct TMySqlFieldDesc {
    TMYSQL_FIELD Column;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Fixed = false;  // fixed-length character column (CHAR)
};

// Field type and size of one column, before the corrections that depend on the statement.
// Throws EAssertionFailed "Unknown MySQL datatype (N)" for a code outside the mapping.
TMySqlFieldDesc MapMySqlField(const TMYSQL_FIELD& column, const TMySqlFieldOptions& options);

// The whole mapping: MapMySqlField per column, then the size rules that depend on the statement
// text (SHOW / EXPLAIN / DESCRIBE corrections, keywords found with the MySQL lexer) and on the
// server version, then LongStrings.
std::vector<TMySqlFieldDesc> MapMySqlFields(const std::vector<TMYSQL_FIELD>& columns, std::string_view sql,
                                            const TMySqlServerVersion& server, const TMySqlFieldOptions& options);

// One value of a row: nullptr for NULL.
struct TMySqlValue {
    const char* Data = nullptr;
    std::size_t Length = 0;
};

// Converts a row's values (one per column, in column order) into `rec`, a record of `data` whose
// columns were made from `fields` in the same order. `rec` must start with every value NULL.
// Throws EAssertionFailed for a TIMESTAMP column of an odd length and EConvertError
// "Wrong time format. Field %s, value %s" for a malformed TIME value.
void ConvertMySqlRow(const std::vector<TMySqlFieldDesc>& fields, const TMySqlValue* values, TVirtualData& data,
                     std::uint8_t* rec, const TMySqlFieldOptions& options);

// ---- the record source over a result set ----

// What the record source reads: the columns and rows of one result. Implemented over the
// statement and result-set layer (MyClasses.h) and by test doubles.
class TMySqlRowSource {
public:
    virtual ~TMySqlRowSource() = default;
    virtual const std::vector<TMYSQL_FIELD>& Columns() const = 0;
    // The next row's values, one per column (Data nullptr for NULL), valid until the next call.
    // False at the end: the source then frees its result and drains any further results.
    virtual bool FetchRow(std::vector<TMySqlValue>& values) = 0;
};

// The record source of one dataset: field descriptions from the result columns, rows converted
// into the dataset's store, FFetchRows rows per Fetch.
class TMySQLRecordset {
public:
    int FFetchRows = 25;
    bool FNullForZeroDate = true;
    bool FEnableBoolean = true;
    bool FBinaryAsString = true;
    bool FCreateConnection = true;
    bool FUseHandler = false;
    // The remaining settings (dataset options and the connection's); the F* members above
    // override their counterparts at Open.
    TMySqlFieldOptions Options;

    // Maps the source's columns (statement text for the SHOW corrections, server version) and
    // defines the store's columns; the store must hold no rows. Throws "Query must return
    // exactly result set - use Execute" when the source has no columns.
    void Open(TMySqlRowSource& source, std::string_view sql, const TMySqlServerVersion& server, TVirtualData& store);
    const std::vector<TMySqlFieldDesc>& FieldDescs() const { return FDescs; }
    // Appends up to FFetchRows rows to the store; false when none was left.
    bool Fetch();
    void FetchAll();
    bool Eof() const { return FEof; }
    void Close();  // forgets the source (the store keeps the rows)

private:
    TMySqlRowSource* FSource = nullptr;
    TVirtualData* FStore = nullptr;
    std::vector<TMySqlFieldDesc> FDescs;
    std::vector<TMySqlValue> FValues;
    TMySqlFieldOptions FOptions;
    bool FEof = true;
};

#pragma once
// Record store shared by the in-memory table and the query datasets: fixed-size records kept in
// a doubly linked list of items, items allocated in blocks.
//
// Record layout (one per row), RecordSize rounded up to an even number of bytes:
//   [value slot of column 0][value slot of column 1]...[null byte 0][null byte 1]...[pad]
// Null byte: 1 = the value is NULL, 0 = it is set.
//
// Value slot per type:
//   String, Guid       size + 1   8-bit (Windows-1252) characters, zero-terminated
//   WideString         2*size + 2 UTF-16 units, zero-terminated
//   Smallint, Word     2          int16 / uint16
//   Integer, AutoInc   4          int32
//   Boolean            2          uint16 0 or 1
//   Largeint           8          int64 (4, int32, when its precision is 1..10)
//   Float, Currency, Bcd, Date, Time, DateTime   8   double (dates as TDateTime)
//   FmtBcd             max(precision + 2, 34)   decimal text, zero-terminated
//   Bytes              size       raw bytes
//   VarBytes           size + 2   uint16 length, then the bytes
//   Blob, Memo, WideMemo, Variant   8   pointer to a std::string owned by the record
//
// Item in memory: [TItemHeader][record]. A block holds a fixed number of items; a block whose
// items are all free again is released.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftWideString,
    ftLargeint,
    ftVariant,
    ftGuid,
    ftFMTBcd,
    ftWideMemo,
};

// "String", "Integer", "Boolean", "Largeint", "Float", "Date", "DateTime", "Time", "Memo", ...
const char* FieldTypeName(TFieldType type);

// Types whose value lives outside the record (the slot holds a reference).
bool IsBlobFieldType(TFieldType type);

// Equality of two names (UTF-8) without regard to case, for every letter that has a case, as
// the system's case-insensitive text comparison does: "Quantità" and "QUANTITÀ" are one name.
// Field, field definition and macro names are all compared with it.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

// One column of the store.
struct TFieldDesc {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;          // characters for strings, bytes for Bytes/VarBytes
    int Precision = 0;     // Largeint, FmtBcd
    bool Required = false;
    bool Fixed = false;    // fixed-length character column (CHAR)
    int Offset = 0;        // of the value slot in the record
    int DataSize = 0;      // bytes of the value slot
};

struct TBlock;

enum class TItemStatus : std::uint8_t { isUnmodified, isUpdated, isAppended, isDeleted };
enum class TUpdateRecAction : std::uint8_t { urNone, urFail, urAbort, urSkip, urRetry, urApplied };
enum class TItemFlag : std::uint8_t { flFree, flUsed };
enum class TItemFilterResult : std::uint8_t { fsNotChecked, fsOmitted, fsPassed };

struct TItemHeader {
    TBlock* Block = nullptr;         // block that holds this item
    TItemHeader* Prev = nullptr;     // neighbours in row order (or in the free list)
    TItemHeader* Next = nullptr;
    std::uint8_t* Rollback = nullptr;  // saved record for cached updates (unused by the program)
    TItemStatus Status = TItemStatus::isUnmodified;
    TUpdateRecAction UpdateResult = TUpdateRecAction::urNone;
    int Order = 0;                   // 1-based row number
    TItemFlag Flag = TItemFlag::flFree;
    TItemFilterResult FilterResult = TItemFilterResult::fsNotChecked;
};

struct TBlock {
    TBlock* Prev = nullptr;
    TBlock* Next = nullptr;
    int UsedItems = 0;
    int ItemCount = 0;
    // followed by ItemCount items of ItemSize bytes each
};

class TVirtualData {
public:
    explicit TVirtualData(void* owner = nullptr);
    ~TVirtualData();
    TVirtualData(const TVirtualData&) = delete;
    TVirtualData& operator=(const TVirtualData&) = delete;

    void* Owner() const { return FOwner; }

    // ---- columns ----
    // Removes all rows and columns.
    void ClearFields();
    // Adds a column; the layout is fixed by InitFields. Returns the column index.
    int AddField(const std::string& name, TFieldType type, int size, bool required = false,
                 bool fixed = false, int precision = 0);
    // Computes slot offsets and the record size. Rows must be empty.
    void InitFields();
    const std::vector<TFieldDesc>& Fields() const { return FFields; }
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    int FindField(std::string_view name) const;  // case-insensitive (ASCII); -1 when absent
    int RecordSize() const { return FRecordSize; }
    static int SlotSize(TFieldType type, int size, int precision);

    // Items per block (default 25; the query datasets use FetchRows).
    void SetBlockItems(int count) { FBlockItems = count > 0 ? count : 1; }
    int BlockItems() const { return FBlockItems; }

    // ---- record buffers (scratch records outside the list) ----
    std::uint8_t* AllocRecBuf();            // zeroed and every value NULL
    void FreeRecBuf(std::uint8_t* rec);     // frees its blob values too
    void InitRecord(std::uint8_t* rec);     // every value NULL, blob values freed
    void FreeComplexFields(std::uint8_t* rec);  // frees blob values, leaves the slots NULL
    // Copies a record; blob values are duplicated, so both records own their own.
    void CopyRecord(const std::uint8_t* src, std::uint8_t* dst);

    // ---- values in a record ----
    bool GetNull(const std::uint8_t* rec, int col) const;
    void SetNull(std::uint8_t* rec, int col, bool isNull);
    std::uint8_t* Slot(std::uint8_t* rec, int col) const { return rec + FFields[col].Offset; }
    const std::uint8_t* Slot(const std::uint8_t* rec, int col) const { return rec + FFields[col].Offset; }
    // Blob values: nullptr when NULL.
    const std::string* GetBlob(const std::uint8_t* rec, int col) const;
    void SetBlob(std::uint8_t* rec, int col, std::string value);

    // ---- rows ----
    // Takes the record's content (blob values move into the new item; rec is left NULL).
    TItemHeader* AppendRecord(std::uint8_t* rec);
    // Inserts before `before` (at the end when it is nullptr).
    TItemHeader* InsertRecord(std::uint8_t* rec, TItemHeader* before);
    // Replaces an item's record by rec's content (blob values move, rec is left NULL).
    void UpdateRecord(TItemHeader* item, std::uint8_t* rec);
    void DeleteRecord(TItemHeader* item);
    void ClearRecords();  // frees every row and block

    int RecordCount() const { return FRecordCount; }
    TItemHeader* FirstItem() const { return FFirstItem; }
    TItemHeader* LastItem() const { return FLastItem; }
    TItemHeader* ItemByOrder(int order) const;  // 1-based; nullptr when out of range
    static std::uint8_t* RecordOf(TItemHeader* item) {
        return reinterpret_cast<std::uint8_t*>(item) + ItemHeaderSize;
    }
    static const std::uint8_t* RecordOf(const TItemHeader* item) {
        return reinterpret_cast<const std::uint8_t*>(item) + ItemHeaderSize;
    }

    // Cursor of the store: the current item, nullptr before the first row or after the last.
    TItemHeader* CurrentItem() const { return FCurrentItem; }
    void SetCurrentItem(TItemHeader* item) { FCurrentItem = item; }

    int BlockCount() const { return FBlockCount; }

    static constexpr int ItemHeaderSize = static_cast<int>((sizeof(TItemHeader) + 15) & ~std::size_t(15));

private:
    TItemHeader* NewItem();
    void FreeItem(TItemHeader* item);
    void Renumber(TItemHeader* from);
    void MoveRecordInto(std::uint8_t* rec, std::uint8_t* dst);
    int ItemSize() const;

    void* FOwner;
    std::vector<TFieldDesc> FFields;
    int FRecordSize = 0;
    int FNullOffset = 0;
    int FBlockItems = 25;
    TBlock* FFirstBlock = nullptr;
    int FBlockCount = 0;
    TItemHeader* FFreeItems = nullptr;  // singly used list through Next
    TItemHeader* FFirstItem = nullptr;
    TItemHeader* FLastItem = nullptr;
    TItemHeader* FCurrentItem = nullptr;
    int FRecordCount = 0;
};

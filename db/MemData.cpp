/*
 * Implements the record store declared in MemData.h. Column descriptors fix a byte layout: value
 * slots come first, then one null byte per column. Rows live as items carved from calloc'd blocks.
 * NewItem takes items from a free list and refills it one block at a time; FreeItem returns them
 * and releases a block once its UsedItems count drops to zero. Blob-type slots hold owned
 * std::string pointers, so FreeComplexFields, CopyRecord and MoveRecordInto free, duplicate or
 * hand over those strings whenever a record is discarded, copied or overwritten. InitFields must
 * run after the AddField calls and while no rows are held.
 */
#include "db/MemData.h"

#include "base/CodePage.h"
#include "base/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <locale.h>
#include <wctype.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Upper case of one UTF-16 unit through the C.UTF-8 locale (Windows: the invariant locale), whose
// case table covers all of Unicode; ASCII only where that locale is missing.
wchar_t UpperUnit(char16_t unit) {
#ifdef _WIN32
    // If the mapping fails, the unit is returned unchanged.
    wchar_t in = static_cast<wchar_t>(unit), out = in;
    if (::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &in, 1, &out, 1) == 1) return out;
    return in;
#else
    // Created once on the first call and shared by all later calls; if newlocale fails, it stays
    // null for the life of the process and the ASCII fallback below applies every time.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr)) return static_cast<wchar_t>(towupper_l(unit, utf8));
    // Fallback: 'a'..'z' shift down by 32 to 'A'..'Z', e.g. 'q' (0x71) becomes 'Q' (0x51); every
    // other unit is unchanged.
    return unit >= u'a' && unit <= u'z' ? static_cast<wchar_t>(unit - 32) : static_cast<wchar_t>(unit);
#endif
}

// Block header padded to a multiple of 16 so the first item starts 16-byte aligned; e.g. a 24-byte
// header would round to 32.
constexpr int BlockHeaderSize = static_cast<int>((sizeof(TBlock) + 15) & ~std::size_t(15));

}  // namespace

// Non-ASCII input, and ASCII names of different byte lengths, fall through to a UTF-16 comparison;
// there two units match if they are identical or if their upper cases match, and each unit of a
// surrogate pair is folded on its own.
bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
    // ASCII names (nearly all of them) are settled here without decoding.
    bool ascii = a.size() == b.size();
    for (std::size_t i = 0; ascii && i < a.size(); ++i) {
        if (static_cast<unsigned char>(a[i]) >= 0x80 || static_cast<unsigned char>(b[i]) >= 0x80) {
            ascii = false;
            break;
        }
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    if (ascii) return true;
    // Differing byte lengths land here too; e.g. "ab" and "abc" decode to 2 and 3 units and fail
    // the size check.
    const std::u16string x = Utf8ToUtf16(a), y = Utf8ToUtf16(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i] && UpperUnit(x[i]) != UpperUnit(y[i])) return false;
    return true;
}

const char* FieldTypeName(TFieldType type) {
    switch (type) {
    case ftUnknown: return "Unknown";
    case ftString: return "String";
    case ftSmallint: return "Smallint";
    case ftInteger: return "Integer";
    case ftWord: return "Word";
    case ftBoolean: return "Boolean";
    case ftFloat: return "Float";
    case ftCurrency: return "Currency";
    case ftBCD: return "BCD";
    case ftDate: return "Date";
    case ftTime: return "Time";
    case ftDateTime: return "DateTime";
    case ftBytes: return "Bytes";
    case ftVarBytes: return "VarBytes";
    case ftAutoInc: return "AutoInc";
    case ftBlob: return "Blob";
    case ftMemo: return "Memo";
    case ftWideString: return "WideString";
    case ftLargeint: return "Largeint";
    case ftVariant: return "Variant";
    case ftGuid: return "Guid";
    case ftFMTBcd: return "FMTBcd";
    case ftWideMemo: return "WideMemo";
    }
    // Fallback for any value outside the listed enumerators.
    return "Unknown";
}

bool IsBlobFieldType(TFieldType type) {
    // Variant counts as a blob: its slot holds the same owned string pointer.
    return type == ftBlob || type == ftMemo || type == ftWideMemo || type == ftVariant;
}

// Bytes needed for one column's value slot. For example, String of size 10 takes 11 (with the
// terminator) and WideString of size 10 takes 22. FMTBcd with precision 40 takes 42, and never
// less than 34. ftUnknown takes 0.
int TVirtualData::SlotSize(TFieldType type, int size, int precision) {
    switch (type) {
    case ftString:
    case ftGuid: return size + 1;
    case ftWideString: return 2 * size + 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc: return 4;
    // Precision 1..10 narrows the slot to 4 bytes; precision 0 keeps 8.
    case ftLargeint: return (precision >= 1 && precision <= 10) ? 4 : 8;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime: return 8;
    case ftFMTBcd: return std::max(precision + 2, 34);
    case ftBytes: return size;
    case ftVarBytes: return size + 2;
    case ftBlob:
    case ftMemo:
    case ftWideMemo:
    case ftVariant: return static_cast<int>(sizeof(std::string*));
    case ftUnknown: break;
    }
    return 0;
}

TVirtualData::TVirtualData(void* owner) : FOwner(owner) {}

// Frees every row's blob values and all blocks.
TVirtualData::~TVirtualData() { ClearRecords(); }

void TVirtualData::ClearFields() {
    // Rows go first, because freeing their blob values needs FFields to tell which slots hold
    // pointers.
    ClearRecords();
    FFields.clear();
    FRecordSize = 0;
    FNullOffset = 0;
}

int TVirtualData::AddField(const std::string& name, TFieldType type, int size, bool required, bool fixed,
                           int precision) {
    TFieldDesc d;
    d.Name = name;
    d.DataType = type;
    // Negative sizes are clamped to 0; Offset and DataSize stay unset until InitFields.
    d.Size = size < 0 ? 0 : size;
    d.Precision = precision;
    d.Required = required;
    d.Fixed = fixed;
    FFields.push_back(std::move(d));
    return static_cast<int>(FFields.size()) - 1;
}

void TVirtualData::InitFields() {
    // Relayout is refused while rows exist, since their bytes follow the old offsets.
    if (FRecordCount != 0) throw std::logic_error("TVirtualData::InitFields with rows held");
    ClearRecords();  // blocks sized for the old record size
    int offset = 0;
    // Slots are packed in column order with no alignment. E.g. Integer then String(10): offsets 0
    // and 4, null bytes start at 15, and 15 + 2 = 17 rounds up to a record size of 18.
    for (auto& f : FFields) {
        f.Offset = offset;
        f.DataSize = SlotSize(f.DataType, f.Size, f.Precision);
        offset += f.DataSize;
    }
    FNullOffset = offset;
    offset += static_cast<int>(FFields.size());
    FRecordSize = (offset + 1) & ~1;
}

int TVirtualData::FindField(std::string_view name) const {
    // Linear scan; with duplicate names the lowest index wins.
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (SameTextIgnoreCase(FFields[i].Name, name)) return static_cast<int>(i);
    return -1;
}

std::uint8_t* TVirtualData::AllocRecBuf() {
    // A zero record size (no InitFields yet, or no columns) still allocates 2 bytes; allocation
    // failure throws std::bad_alloc.
    auto* rec = static_cast<std::uint8_t*>(std::calloc(FRecordSize > 0 ? FRecordSize : 2, 1));
    if (!rec) throw std::bad_alloc();
    for (std::size_t i = 0; i < FFields.size(); ++i) rec[FNullOffset + i] = 1;
    return rec;
}

void TVirtualData::FreeRecBuf(std::uint8_t* rec) {
    if (!rec) return;
    FreeComplexFields(rec);
    std::free(rec);
}

void TVirtualData::FreeComplexFields(std::uint8_t* rec) {
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        // Only blob slots own memory. Each is cleared to nullptr and marked NULL, so a second call
        // finds nullptr and deletes nothing.
        if (!IsBlobFieldType(FFields[i].DataType)) continue;
        std::string* p = nullptr;
        std::memcpy(&p, rec + FFields[i].Offset, sizeof p);
        delete p;
        p = nullptr;
        std::memcpy(rec + FFields[i].Offset, &p, sizeof p);
        rec[FNullOffset + i] = 1;
    }
}

void TVirtualData::InitRecord(std::uint8_t* rec) {
    // Blob strings must be released before memset wipes their pointers, or they would be lost.
    FreeComplexFields(rec);
    std::memset(rec, 0, FRecordSize);
    for (std::size_t i = 0; i < FFields.size(); ++i) rec[FNullOffset + i] = 1;
}

void TVirtualData::CopyRecord(const std::uint8_t* src, std::uint8_t* dst) {
    // Copying onto itself is skipped, since freeing dst first would destroy the source's blob
    // values.
    if (src == dst) return;
    FreeComplexFields(dst);
    // The byte copy briefly shares blob pointers; the loop below replaces each one with a fresh
    // copy so the two records never own the same string.
    std::memcpy(dst, src, FRecordSize);
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (!IsBlobFieldType(FFields[i].DataType)) continue;
        std::string* p = nullptr;
        std::memcpy(&p, src + FFields[i].Offset, sizeof p);
        std::string* copy = p ? new std::string(*p) : nullptr;
        std::memcpy(dst + FFields[i].Offset, &copy, sizeof copy);
    }
}

bool TVirtualData::GetNull(const std::uint8_t* rec, int col) const { return rec[FNullOffset + col] != 0; }

void TVirtualData::SetNull(std::uint8_t* rec, int col, bool isNull) {
    rec[FNullOffset + col] = isNull ? 1 : 0;
    // Marking a blob column NULL also deletes its string. Clearing the flag leaves the slot as it
    // is, so GetBlob may return nullptr for a non-NULL column until SetBlob runs.
    if (isNull && IsBlobFieldType(FFields[col].DataType)) {
        std::string* p = nullptr;
        std::memcpy(&p, rec + FFields[col].Offset, sizeof p);
        delete p;
        p = nullptr;
        std::memcpy(rec + FFields[col].Offset, &p, sizeof p);
    }
}

const std::string* TVirtualData::GetBlob(const std::uint8_t* rec, int col) const {
    if (GetNull(rec, col)) return nullptr;
    std::string* p = nullptr;
    std::memcpy(&p, rec + FFields[col].Offset, sizeof p);
    return p;
}

void TVirtualData::SetBlob(std::uint8_t* rec, int col, std::string value) {
    std::string* p = nullptr;
    std::memcpy(&p, rec + FFields[col].Offset, sizeof p);
    // An existing string is reused by move-assignment; otherwise a new one is allocated and its
    // pointer stored in the slot.
    if (p)
        *p = std::move(value);
    else {
        p = new std::string(std::move(value));
        std::memcpy(rec + FFields[col].Offset, &p, sizeof p);
    }
    rec[FNullOffset + col] = 0;
}

int TVirtualData::ItemSize() const {
    // Header plus the record rounded to 16; e.g. an 18-byte record gives ItemHeaderSize + 32.
    return ItemHeaderSize + ((FRecordSize + 15) & ~15);
}

TItemHeader* TVirtualData::NewItem() {
    // Free list empty: allocate one zeroed block of FBlockItems items and link it at the head of
    // the block list.
    if (!FFreeItems) {
        const int itemSize = ItemSize();
        auto* raw = static_cast<std::uint8_t*>(
            std::calloc(1, static_cast<std::size_t>(BlockHeaderSize) + static_cast<std::size_t>(itemSize) * FBlockItems));
        if (!raw) throw std::bad_alloc();
        auto* block = new (raw) TBlock();
        block->ItemCount = FBlockItems;
        block->Next = FFirstBlock;
        if (FFirstBlock) FFirstBlock->Prev = block;
        FFirstBlock = block;
        ++FBlockCount;
        // Thread the new items onto the free list, last first, so the first item is used first.
        for (int i = FBlockItems - 1; i >= 0; --i) {
            auto* item = new (raw + BlockHeaderSize + static_cast<std::size_t>(itemSize) * i) TItemHeader();
            item->Block = block;
            item->Flag = TItemFlag::flFree;
            item->Next = FFreeItems;
            if (FFreeItems) FFreeItems->Prev = item;
            FFreeItems = item;
        }
    }
    // Pop the head of the free list and reset every header field, since a recycled item keeps
    // values from its earlier use.
    TItemHeader* item = FFreeItems;
    FFreeItems = item->Next;
    if (FFreeItems) FFreeItems->Prev = nullptr;
    item->Prev = item->Next = nullptr;
    item->Flag = TItemFlag::flUsed;
    item->Status = TItemStatus::isUnmodified;
    item->UpdateResult = TUpdateRecAction::urNone;
    item->FilterResult = TItemFilterResult::fsNotChecked;
    item->Rollback = nullptr;
    item->Block->UsedItems++;
    std::uint8_t* rec = RecordOf(item);
    // Fresh record: all bytes zero and every column NULL.
    std::memset(rec, 0, FRecordSize);
    for (std::size_t i = 0; i < FFields.size(); ++i) rec[FNullOffset + i] = 1;
    return item;
}

void TVirtualData::FreeItem(TItemHeader* item) {
    // Blob strings and any Rollback buffer are released before the item joins the free list.
    FreeComplexFields(RecordOf(item));
    if (item->Rollback) {
        FreeRecBuf(item->Rollback);
        item->Rollback = nullptr;
    }
    item->Flag = TItemFlag::flFree;
    item->Prev = nullptr;
    item->Next = FFreeItems;
    if (FFreeItems) FFreeItems->Prev = item;
    FFreeItems = item;
    TBlock* block = item->Block;
    // The item is pushed onto the free list even when its block is about to go, because the loop
    // below unlinks every item of the block, this one included.
    if (--block->UsedItems > 0) return;
    // Every item of the block is free: unlink them from the free list and release the block.
    const int itemSize = ItemSize();
    auto* raw = reinterpret_cast<std::uint8_t*>(block);
    for (int i = 0; i < block->ItemCount; ++i) {
        // With UsedItems at zero, each item of the block is on the free list, so each is unlinked
        // through its Prev/Next.
        auto* it = reinterpret_cast<TItemHeader*>(raw + BlockHeaderSize + static_cast<std::size_t>(itemSize) * i);
        if (it->Prev) it->Prev->Next = it->Next; else FFreeItems = it->Next;
        if (it->Next) it->Next->Prev = it->Prev;
    }
    if (block->Prev) block->Prev->Next = block->Next; else FFirstBlock = block->Next;
    if (block->Next) block->Next->Prev = block->Prev;
    --FBlockCount;
    std::free(raw);
}

void TVirtualData::MoveRecordInto(std::uint8_t* rec, std::uint8_t* dst) {
    // dst's own blob strings are freed first; the memcpy then hands rec's pointers and null bytes
    // to dst.
    FreeComplexFields(dst);
    std::memcpy(dst, rec, FRecordSize);
    // Ownership of blob values moved with the bytes; leave the source NULL without freeing.
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (!IsBlobFieldType(FFields[i].DataType)) continue;
        std::string* p = nullptr;
        std::memcpy(rec + FFields[i].Offset, &p, sizeof p);
        rec[FNullOffset + i] = 1;
    }
}

TItemHeader* TVirtualData::AppendRecord(std::uint8_t* rec) { return InsertRecord(rec, nullptr); }

TItemHeader* TVirtualData::InsertRecord(std::uint8_t* rec, TItemHeader* before) {
    TItemHeader* item = NewItem();
    MoveRecordInto(rec, RecordOf(item));
    if (!before) {
        // Appending: the new item's order is one past the current count, e.g. a fourth row after
        // three gets Order 4.
        item->Prev = FLastItem;
        if (FLastItem) FLastItem->Next = item; else FFirstItem = item;
        FLastItem = item;
        item->Order = FRecordCount + 1;
    } else {
        item->Next = before;
        item->Prev = before->Prev;
        if (before->Prev) before->Prev->Next = item; else FFirstItem = item;
        before->Prev = item;
        // Inserting shifts every following row, so orders are recomputed from the new item to the
        // end.
        Renumber(item);
    }
    ++FRecordCount;
    return item;
}

void TVirtualData::UpdateRecord(TItemHeader* item, std::uint8_t* rec) { MoveRecordInto(rec, RecordOf(item)); }

void TVirtualData::DeleteRecord(TItemHeader* item) {
    // next is saved before FreeItem returns the item to the free list and overwrites its links.
    TItemHeader* next = item->Next;
    if (item->Prev) item->Prev->Next = item->Next; else FFirstItem = item->Next;
    if (item->Next) item->Next->Prev = item->Prev; else FLastItem = item->Prev;
    // A cursor on the deleted row moves to the following row, or to nullptr when it was the last.
    if (FCurrentItem == item) FCurrentItem = next;
    --FRecordCount;
    FreeItem(item);
    if (next) Renumber(next);
}

void TVirtualData::Renumber(TItemHeader* from) {
    // Counting continues from the predecessor: a Prev with Order 3 gives 4, 5, ... to the end of
    // the list, and a first item starts at 1.
    int order = from->Prev ? from->Prev->Order + 1 : 1;
    for (TItemHeader* it = from; it; it = it->Next) it->Order = order++;
}

void TVirtualData::ClearRecords() {
    // Only rows in the list can own blobs or Rollback buffers; FreeItem already cleared items on
    // the free list.
    for (TItemHeader* it = FFirstItem; it; it = it->Next) {
        FreeComplexFields(RecordOf(it));
        if (it->Rollback) FreeRecBuf(it->Rollback);
    }
    // Blocks are freed whole, free items included, so no per-item unlinking is needed.
    for (TBlock* b = FFirstBlock; b;) {
        TBlock* next = b->Next;
        std::free(b);
        b = next;
    }
    FFirstBlock = nullptr;
    FBlockCount = 0;
    FFreeItems = nullptr;
    FFirstItem = FLastItem = FCurrentItem = nullptr;
    FRecordCount = 0;
}

TItemHeader* TVirtualData::ItemByOrder(int order) const {
    // Out-of-range orders return nullptr without walking; otherwise the list is scanned from the
    // first row, so the cost grows with the order.
    if (order < 1 || order > FRecordCount) return nullptr;
    TItemHeader* it = FFirstItem;
    while (it && it->Order != order) it = it->Next;
    return it;
}

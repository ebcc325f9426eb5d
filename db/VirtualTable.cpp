/*
 * Builds and drops the in-memory table's columns. InternalOpen takes them from FieldDefs or from
 * the persistent data fields, rejects unsupported types and rewrites stale FieldDefs from the
 * columns. InternalClose with voPersistentData only sets FRowsKept, so the next InternalOpen
 * reuses the store untouched; AbortOpen clears the store whatever the options.
 */
#include "db/VirtualTable.h"

namespace {

// Listed types pass; ftUnknown and any value not listed return false.
bool IsVirtualTableType(TFieldType type) {
    switch (type) {
    case ftString: case ftWideString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean:
    case ftLargeint: case ftFloat: case ftCurrency: case ftDate: case ftTime: case ftDateTime: case ftBlob:
    case ftMemo: case ftWideMemo: case ftGuid: case ftBCD: case ftFMTBcd: case ftBytes: case ftVarBytes:
    case ftVariant: case ftAutoInc:
        return true;
    case ftUnknown:
        break;
    }
    return false;
}

}  // namespace

TVirtualTable::TVirtualTable(std::string name) : TMemDataSet(std::move(name)) {}

TVirtualTable::~TVirtualTable() {
    Close();
}

void TVirtualTable::InternalOpen() {
    if (FRowsKept) {
        // voPersistentData: the columns and rows of the last Close are still in the store.
        FRowsKept = false;
        return;
    }
    TVirtualData& data = Data();
    data.ClearFields();

    int dataFields = 0;
    for (auto& f : PersistentFields())
        if (f->FieldKind() == TFieldKind::fkData) ++dataFields;

    // With the header's company table, 4 definitions against 6 persistent data fields give 4 >= 6
    // false, so the six fields make the columns.
    const bool fromDefs =
        dataFields == 0 || (FieldDefs.Count() >= dataFields && !FieldDefs.DerivedFromFields());
    if (fromDefs) {
        for (int i = 0; i < FieldDefs.Count(); ++i) {
            const TFieldDef& d = FieldDefs[i];
            data.AddField(d.Name, d.DataType, d.Size, d.Required, d.FixedChar, d.Precision);
        }
    } else {
        for (auto& f : PersistentFields())
            if (f->FieldKind() == TFieldKind::fkData)
                data.AddField(f->FieldName(), f->DataType(), f->Size(), f->Required(), f->FixedChar(), f->Precision());
    }
    for (const TFieldDesc& d : data.Fields())
        if (!IsVirtualTableType(d.DataType)) {
            // The columns are cleared before the throw, so a rejected type leaves an empty store.
            data.ClearFields();
            throw EDatabaseError(
                "Field type is not supported by TVirtualTable. \r"
                "Valid types is String, WideString, Smallint, Integer, Word, Boolean, Largeint, Float, Currency, "
                "Date, Time, DateTime, Blob, Memo, Guid, Bcd, FmtBcd, Bytes, VarBytes, Variant");
        }
    data.InitFields();

    // Marking the rewritten definitions as derived from fields makes a later open, with as many
    // definitions as fields, still build from the fields.
    if (!FieldDefs.Updated()) {
        FieldDefs.Clear();
        for (const TFieldDesc& d : data.Fields()) {
            TFieldDef& def = FieldDefs.Add(d.Name, d.DataType, d.Size, d.Required);
            def.FixedChar = d.Fixed;
            def.Precision = d.Precision;
        }
        FieldDefs.SetUpdated(true);
        FieldDefs.SetDerivedFromFields(!fromDefs);
    }
}

void TVirtualTable::InternalClose() {
    if (Options.Contains(voPersistentData)) {
        FRowsKept = true;
        return;
    }
    FRowsKept = false;
    Data().ClearFields();
}

void TVirtualTable::AbortOpen() {
    FRowsKept = false;
    Data().ClearFields();
}

/*
 * Implements a dataset cursor over a TVirtualData store. Open fills the store through
 * InternalOpen, binds TField objects to its columns and puts the cursor on the first row.
 * Navigation moves the store's current item and keeps the FBof/FEof flags. Append, Insert and Edit
 * fill a separate edit buffer, which Post moves into the store and Cancel discards; any cursor
 * move first leaves insert or edit through CheckBrowseMode. Listeners receive each change as an
 * event, with a 0-based row where one applies.
 */
#include "db/MemDataSet.h"

#include "base/Format.h"

// The store is given this dataset as its owner.
TMemDataSet::TMemDataSet(std::string name) : FName(std::move(name)), FData(this) {}

TMemDataSet::~TMemDataSet() {
    // A pending edit buffer may still own blob strings, so it is freed through the store.
    if (FEditBuf) FData.FreeRecBuf(FEditBuf);
    FEditBuf = nullptr;
}

std::string TMemDataSet::Prefixed(const std::string& message) const {
    // An unnamed dataset leaves the message as is; a named one gives e.g. "Orders: message".
    return FName.empty() ? message : FName + ": " + message;
}

void TMemDataSet::DatabaseError(const std::string& message) const { throw EDatabaseError(Prefixed(message)); }

void TMemDataSet::CheckActive() const {
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TMemDataSet::Notify(TDataEvent event, int row) {
    if (FListeners.empty()) return;
    auto listeners = FListeners;  // a listener may add or remove listeners
    for (auto& l : listeners) l.second(*this, event, row);
}

int TMemDataSet::AddListener(TDataListener listener) {
    FListeners.emplace_back(FNextListenerId, std::move(listener));
    // Ids grow by one per call and are not reused; the returned id is what RemoveListener matches.
    return FNextListenerId++;
}

void TMemDataSet::RemoveListener(int id) {
    // An id not in the list is ignored; only the first match is removed.
    for (auto it = FListeners.begin(); it != FListeners.end(); ++it)
        if (it->first == id) {
            FListeners.erase(it);
            return;
        }
}

TField* TMemDataSet::AddPersistentField(std::unique_ptr<TField> field) {
    // Persistent fields can change only while closed; the column stays -1 until BindFields matches
    // it by name.
    if (Active()) DatabaseError("Cannot perform this operation on an open dataset");
    field->FDataSet = this;
    field->FColumn = -1;
    FPersistent.push_back(std::move(field));
    return FPersistent.back().get();
}

void TMemDataSet::SetState(TDataSetState state) {
    // Notifies only on a real change; Open, Close and Post set FState directly and send their own
    // events.
    if (FState == state) return;
    FState = state;
    Notify(TDataEvent::deStateChanged);
}

void TMemDataSet::DropEditBuffer() {
    // FreeRecBuf also frees any blob strings the buffer still owns; after Post, MoveRecordInto has
    // left none.
    if (FEditBuf) FData.FreeRecBuf(FEditBuf);
    FEditBuf = nullptr;
    FEditItem = nullptr;
    FInsertBefore = nullptr;
    FModified = false;
}

void TMemDataSet::BindFields() {
    FFields.clear();
    // With persistent fields, each data field must name an existing column of exactly the same
    // type, or opening fails; fields of other kinds keep their place with column -1.
    if (!FPersistent.empty()) {
        for (auto& f : FPersistent) {
            f->FDataSet = this;
            f->FColumn = -1;
            if (f->FieldKind() != TFieldKind::fkData) {
                FFields.push_back(f.get());
                continue;
            }
            const int col = FData.FindField(f->FieldName());
            if (col < 0) DatabaseError(Format("Field '%s' not found", f->FieldName().c_str()));
            const TFieldDesc& d = FData.Fields()[col];
            if (d.DataType != f->DataType())
                DatabaseError(Format("Type mismatch for field '%s', expecting: %s actual: %s", f->FieldName().c_str(),
                                     FieldTypeName(f->DataType()), FieldTypeName(d.DataType)));
            f->FColumn = col;
            // Character columns pass their declared size on to the field.
            if (d.DataType == ftString || d.DataType == ftWideString || d.DataType == ftGuid) f->SetSize(d.Size);
            FFields.push_back(f.get());
        }
        return;
    }
    // No persistent fields: one field is created per store column, owned by FCreated and bound by
    // index.
    const auto& cols = FData.Fields();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        auto f = CreateFieldOfType(cols[i].DataType, cols[i].Size);
        f->SetFieldName(cols[i].Name);
        f->SetSize(cols[i].Size);
        f->SetRequired(false);  // query columns: NOT NULL is the server's business
        f->SetFixedChar(cols[i].Fixed);
        f->SetPrecision(cols[i].Precision);
        f->FDataSet = this;
        f->FColumn = static_cast<int>(i);
        FFields.push_back(f.get());
        FCreated.push_back(std::move(f));
    }
}

void TMemDataSet::DestroyCreatedFields() {
    FFields.clear();
    FCreated.clear();
    // Persistent fields survive closing but lose their column binding.
    for (auto& f : FPersistent) f->FColumn = -1;
}

void TMemDataSet::Open() {
    if (Active()) return;
    // A failure while filling the store or binding fields undoes the partial work and rethrows the
    // original exception; errors from AbortOpen are swallowed so they cannot replace it.
    try {
        InternalOpen();
        BindFields();
    } catch (...) {
        DestroyCreatedFields();
        DropEditBuffer();
        try {
            AbortOpen();
        } catch (...) {
        }
        FState = TDataSetState::dsInactive;
        throw;
    }
    // Cursor on the first row; FEof is also true when the store is empty, so an empty dataset
    // opens with both flags set.
    FData.SetCurrentItem(FData.FirstItem());
    FBof = true;
    FEof = FData.FirstItem() == nullptr;
    FState = TDataSetState::dsBrowse;
    Notify(TDataEvent::deOpened);
}

void TMemDataSet::InternalClose() { FData.ClearFields(); }

void TMemDataSet::Close() {
    if (!Active()) return;
    // The edit buffer is freed before InternalClose clears the fields, because freeing its blob
    // values needs the column list.
    DropEditBuffer();
    DestroyCreatedFields();
    InternalClose();
    FData.SetCurrentItem(nullptr);
    FState = TDataSetState::dsInactive;
    FBof = FEof = true;
    Notify(TDataEvent::deClosed);
}

// Leaving insert/edit for a cursor move: a row with written fields is posted, an untouched one dropped.
void TMemDataSet::CheckBrowseMode() {
    CheckActive();
    if (FState == TDataSetState::dsInsert || FState == TDataSetState::dsEdit) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TMemDataSet::First() {
    CheckBrowseMode();
    FData.SetCurrentItem(FData.FirstItem());
    FBof = true;
    FEof = FData.FirstItem() == nullptr;
    // RecNo is 1-based and 0 with no current row, so the event row is 0-based, or -1 on an empty
    // dataset.
    Notify(TDataEvent::deScrolled, RecNo() - 1);
}

void TMemDataSet::Last() {
    CheckBrowseMode();
    FData.SetCurrentItem(FData.LastItem());
    FEof = true;
    FBof = FData.LastItem() == nullptr;
    Notify(TDataEvent::deScrolled, RecNo() - 1);
}

void TMemDataSet::Next() {
    CheckBrowseMode();
    // At the last row the cursor stays put and only FEof is set; a further call returns without an
    // event.
    if (FEof) return;
    TItemHeader* cur = FData.CurrentItem();
    if (cur && cur->Next) {
        FData.SetCurrentItem(cur->Next);
        FBof = false;
    } else {
        FEof = true;
    }
    Notify(TDataEvent::deScrolled, RecNo() - 1);
}

void TMemDataSet::Prior() {
    CheckBrowseMode();
    // At the first row the cursor stays put and only FBof is set; a further call returns without
    // an event.
    if (FBof) return;
    TItemHeader* cur = FData.CurrentItem();
    if (cur && cur->Prev) {
        FData.SetCurrentItem(cur->Prev);
        FEof = false;
    } else {
        FBof = true;
    }
    Notify(TDataEvent::deScrolled, RecNo() - 1);
}

bool TMemDataSet::IsEmpty() const {
    if (!Active()) return true;
    // A pending insert counts as a row, so an empty dataset in insert mode is not empty.
    return FData.RecordCount() == 0 && FState != TDataSetState::dsInsert;
}

int TMemDataSet::RecordCount() const { return Active() ? FData.RecordCount() : 0; }

int TMemDataSet::RecNo() const {
    if (!Active()) return 0;
    const TItemHeader* cur = FData.CurrentItem();
    return cur ? cur->Order : 0;
}

void TMemDataSet::Append() {
    // CheckBrowseMode posts or cancels any pending row first, so the old edit buffer is gone
    // before a new one is allocated.
    CheckBrowseMode();
    FEditBuf = FData.AllocRecBuf();
    // No insert position, so Post appends at the end.
    FInsertBefore = nullptr;
    FEditItem = nullptr;
    FModified = false;
    FBof = false;
    FEof = true;
    SetState(TDataSetState::dsInsert);
}

void TMemDataSet::Insert() {
    CheckBrowseMode();
    FEditBuf = FData.AllocRecBuf();
    // Post inserts before the row under the cursor, or appends when there is none.
    FInsertBefore = FData.CurrentItem();
    FEditItem = nullptr;
    FModified = false;
    FBof = FEof = false;
    SetState(TDataSetState::dsInsert);
}

void TMemDataSet::Edit() {
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
    TItemHeader* cur = FData.CurrentItem();
    // With no current row, editing becomes an append.
    if (!cur) return Append();
    FEditBuf = FData.AllocRecBuf();
    // The buffer gets its own copies of blob strings, so Cancel leaves the stored row intact.
    FData.CopyRecord(TVirtualData::RecordOf(cur), FEditBuf);
    FEditItem = cur;
    FModified = false;
    SetState(TDataSetState::dsEdit);
}

void TMemDataSet::Post() {
    if (FState != TDataSetState::dsInsert && FState != TDataSetState::dsEdit)
        DatabaseError("Dataset not in edit or insert mode");
    // Only bound columns are checked. A failure throws and leaves the dataset in its edit state
    // with the buffer kept.
    for (TField* f : FFields)
        if (f->Required() && f->FColumn >= 0 && FData.GetNull(FEditBuf, f->FColumn))
            DatabaseError(Format("Field '%s' must have a value", f->FieldName().c_str()));
    TItemHeader* item;
    TDataEvent event;
    if (FState == TDataSetState::dsInsert) {
        // The store takes over the buffer's content, blob strings included, and leaves the buffer
        // all NULL for DropEditBuffer.
        item = FData.InsertRecord(FEditBuf, FInsertBefore);
        event = TDataEvent::deRecordAppended;
    } else {
        item = FEditItem;
        FData.UpdateRecord(item, FEditBuf);
        event = TDataEvent::deRecordPosted;
    }
    DropEditBuffer();
    FData.SetCurrentItem(item);
    FBof = FEof = false;
    // State is set directly so that the row event comes before deStateChanged.
    FState = TDataSetState::dsBrowse;
    Notify(event, item->Order - 1);
    Notify(TDataEvent::deStateChanged);
}

void TMemDataSet::Cancel() {
    if (FState != TDataSetState::dsInsert && FState != TDataSetState::dsEdit) return;
    DropEditBuffer();
    // The cursor stays where it was; both flags are true only when there is no current row.
    FBof = FEof = FData.CurrentItem() == nullptr;
    SetState(TDataSetState::dsBrowse);
}

void TMemDataSet::Delete() {
    CheckActive();
    // Deleting a pending insert simply discards it.
    if (FState == TDataSetState::dsInsert) return Cancel();
    // An edit in progress is dropped without a deStateChanged event.
    if (FState == TDataSetState::dsEdit) DropEditBuffer(), FState = TDataSetState::dsBrowse;
    TItemHeader* cur = FData.CurrentItem();
    if (!cur) DatabaseError("Cannot perform this operation on an empty dataset");
    // The row number is read before the item is freed.
    const int row = cur->Order - 1;
    FData.DeleteRecord(cur);  // moves the store's current item to the next row
    // Deleting the last row leaves the store with no current item, so the cursor falls back to the
    // new last row.
    if (!FData.CurrentItem()) FData.SetCurrentItem(FData.LastItem());
    FBof = FData.CurrentItem() == nullptr;
    FEof = FData.CurrentItem() == nullptr;
    Notify(TDataEvent::deRecordDeleted, row);
}

TField* TMemDataSet::FindField(std::string_view name) const {
    for (TField* f : FFields)
        if (SameFieldName(f->FieldName(), name)) return f;
    // While closed, persistent fields are searched too, since FFields is empty then.
    if (!Active())
        for (auto& f : FPersistent)
            if (SameFieldName(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField* TMemDataSet::FieldByName(std::string_view name) const {
    TField* f = FindField(name);
    // %.*s takes an explicit length, since a string_view need not be zero-terminated.
    if (!f) DatabaseError(Format("Field '%.*s' not found", static_cast<int>(name.size()), name.data()));
    return f;
}

const std::uint8_t* TMemDataSet::ActiveBuffer() const {
    // A pending edit buffer takes precedence; in browse mode the current row's record is used,
    // otherwise there is nothing to read.
    if (FEditBuf) return FEditBuf;
    if (FState == TDataSetState::dsBrowse && FData.CurrentItem()) return TVirtualData::RecordOf(FData.CurrentItem());
    return nullptr;
}

std::uint8_t* TMemDataSet::EditBuffer() {
    if ((FState != TDataSetState::dsInsert && FState != TDataSetState::dsEdit) || !FEditBuf)
        DatabaseError("Dataset not in edit or insert mode");
    return FEditBuf;
}

void TMemDataSet::FieldWritten(TField& field) {
    FModified = true;
    // An edit reports the edited row (0-based); an insert reports -1, as the row is not yet in the
    // store.
    const int row = FState == TDataSetState::dsEdit && FEditItem ? FEditItem->Order - 1 : -1;
    Notify(TDataEvent::deFieldChanged, row);
    (void)field;
}

#pragma once
// The dataset contract shared by the in-memory table and the query datasets: states, cursor,
// fields by name, Append/Edit/Post over a TVirtualData record store, and change notifications
// for a data source (the grid follows these).
//
// States: inactive -> (Open) browse -> (Append/Insert/Edit) insert/edit -> (Post/Cancel) browse;
// Close from any state -> inactive.
// Cursor: First makes the first row current (Bof); Next moves on, and on the last row sets Eof
// while the last row stays current. With no rows Bof and Eof are both true and IsEmpty holds.
#include "db/DBFields.h"
#include "db/MemData.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a listener is told. `row` is the 0-based row concerned (-1 when none or all rows).
enum class TDataEvent {
    deOpened,          // the dataset opened: columns and rows are new
    deClosed,          // the dataset closed: no rows, no columns
    deDataChanged,     // rows changed wholesale (re-read everything)
    deStateChanged,    // browse/insert/edit changed
    deScrolled,        // the current row moved
    deFieldChanged,    // a value of the row being appended or edited changed
    deRecordAppended,  // Post stored a new row at `row` (rows after it moved down by one)
    deRecordPosted,    // Post stored an edited row at `row`
    deRecordDeleted,   // the row at `row` was removed
};

class TMemDataSet {
public:
    using TDataListener = std::function<void(TMemDataSet& sender, TDataEvent event, int row)>;

    explicit TMemDataSet(std::string name = {});
    virtual ~TMemDataSet();
    TMemDataSet(const TMemDataSet&) = delete;
    TMemDataSet& operator=(const TMemDataSet&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

    void Open();
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return FState; }

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const;  // 1-based number of the current row, 0 when none

    void Append();
    void Insert();  // a new row before the current one
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Whether a field of the row being appended or edited was written.
    bool Modified() const { return FModified; }

    TField* FindField(std::string_view name) const;
    TField* FieldByName(std::string_view name) const;  // throws "Field '%s' not found"
    const std::vector<TField*>& Fields() const { return FFields; }
    int FieldCount() const { return static_cast<int>(FFields.size()); }

    // Persistent fields: made by the owner before Open, kept across Open and Close, owned by the
    // dataset. Example: auto* f = TabMem.NewField<TStringField>("DTNAME", 40);
    template <class F>
    F* NewField(std::string name, int size = -1) {
        auto field = size >= 0 ? std::make_unique<F>(size) : std::make_unique<F>();
        field->SetFieldName(std::move(name));
        F* raw = field.get();
        AddPersistentField(std::move(field));
        return raw;
    }
    TField* AddPersistentField(std::unique_ptr<TField> field);
    bool HasPersistentFields() const { return !FPersistent.empty(); }

    int AddListener(TDataListener listener);
    void RemoveListener(int id);

    TVirtualData& Data() { return FData; }
    const TVirtualData& Data() const { return FData; }

    // An empty text written to a string field becomes NULL (query datasets) or stays an empty
    // value (the in-memory table overrides this).
    virtual bool EmptyStringIsNull() const { return true; }

    // "%s: %s" with the dataset's name (the message alone when the dataset has none).
    std::string Prefixed(const std::string& message) const;
    [[noreturn]] void DatabaseError(const std::string& message) const;

protected:
    // Set up the store's columns and fill rows. Called by Open with the store's columns cleared
    // unless KeepsRowsAcrossClose() says rows survived the last Close.
    virtual void InternalOpen() = 0;
    // Called by Close after the edit buffer is dropped; the default frees rows and columns.
    virtual void InternalClose();
    // Called when Open failed halfway; the default is InternalClose.
    virtual void AbortOpen() { InternalClose(); }
    // With persistent fields, or when rows survived Close, the columns already exist.
    void BindFields();              // persistent fields to columns; others created per column
    void CheckActive() const;       // "Cannot perform this operation on a closed dataset"
    void CheckBrowseMode();         // posts a written row being appended/edited, drops an untouched one
    void Notify(TDataEvent event, int row = -1);
    void DestroyCreatedFields();
    const std::vector<std::unique_ptr<TField>>& PersistentFields() const { return FPersistent; }

private:
    friend class TField;
    const std::uint8_t* ActiveBuffer() const;
    std::uint8_t* EditBuffer();  // throws "Dataset not in edit or insert mode"
    void FieldWritten(TField& field);
    void SetState(TDataSetState state);
    void DropEditBuffer();

    std::string FName;
    TVirtualData FData;
    TDataSetState FState = TDataSetState::dsInactive;
    bool FBof = true;
    bool FEof = true;
    bool FModified = false;
    std::uint8_t* FEditBuf = nullptr;      // the row being appended or edited
    TItemHeader* FEditItem = nullptr;      // item being edited (edit state)
    TItemHeader* FInsertBefore = nullptr;  // Insert: the row the new one goes before
    std::vector<std::unique_ptr<TField>> FPersistent;
    std::vector<std::unique_ptr<TField>> FCreated;  // made at Open, destroyed at Close
    std::vector<TField*> FFields;                   // bound fields in column order
    std::vector<std::pair<int, TDataListener>> FListeners;
    int FNextListenerId = 1;
};

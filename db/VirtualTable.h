#pragma once
// TVirtualTable: a dataset whose rows live only in memory. The owner gives columns through
// FieldDefs and/or persistent fields, then appends and posts rows, walks them and reads them.
//
// The wizard's company table, built as the wizard's form builds it:
//   TVirtualTable TabMem("TabMem");
//   TabMem.Options = {};                                  // rows do not survive Close
//   TabMem.FieldDefs.Add("DTNAME", ftString, 40);
//   TabMem.FieldDefs.Add("DTDATA", ftString, 20);
//   TabMem.FieldDefs.Add("DTVERS", ftString, 10);
//   TabMem.FieldDefs.Add("DTVID", ftString, 20);
//   auto* TabMemDTNAME = TabMem.NewField<TStringField>("DTNAME", 40);
//   auto* TabMemDTDATA = TabMem.NewField<TStringField>("DTDATA");     // size 20 by default
//   auto* TabMemDTVERS = TabMem.NewField<TStringField>("DTVERS", 10);
//   auto* TabMemDTVID  = TabMem.NewField<TStringField>("DTVID");
//   auto* TabMemDTTRIG = TabMem.NewField<TBooleanField>("DTTRIG");
//   auto* TabMemDTTRIN = TabMem.NewField<TBooleanField>("DTTRIN");
//   TabMem.Open();   // six columns
//   TabMem.Append(); TabMemDTNAME->SetAsString("ACME"); TabMemDTTRIG->SetAsBoolean(true); TabMem.Post();
//
// Column rule at Open: with no persistent data fields, or at least as many field definitions as
// persistent data fields (and definitions not derived from the fields at an earlier Open), each
// definition gives a column; otherwise each persistent data field does. Stale definitions are then
// rebuilt from the columns. Persistent string fields take the size of their column's definition.
#include "db/MemDataSet.h"

#include <string>

enum TVirtualTableOption { voPersistentData = 1, voStored = 2 };

class TVirtualTableOptions {
public:
    TVirtualTableOptions() = default;
    TVirtualTableOptions(std::initializer_list<TVirtualTableOption> options) {
        for (auto o : options) FBits |= o;
    }
    bool Contains(TVirtualTableOption o) const { return (FBits & o) != 0; }
    void Include(TVirtualTableOption o) { FBits |= o; }
    void Exclude(TVirtualTableOption o) { FBits &= ~static_cast<unsigned>(o); }

private:
    unsigned FBits = 0;
};

class TVirtualTable : public TMemDataSet {
public:
    explicit TVirtualTable(std::string name = {});
    ~TVirtualTable() override;

    TVirtualTableOptions Options{voPersistentData, voStored};
    TFieldDefs FieldDefs;

    bool EmptyStringIsNull() const override { return false; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void AbortOpen() override;  // a failed Open keeps nothing, whatever the options

private:
    bool FRowsKept = false;  // rows (and their columns) survived the last Close
};

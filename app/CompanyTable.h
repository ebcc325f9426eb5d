#pragma once
// The company table of page 1 (TabMem): one row per company database whose version row could be
// read, as the catalogue fills it, the grid shows it and phase 3 walks it.
#include <string>

#include "db/VirtualTable.h"

struct TCompanyFields {
    TStringField* DTNAME = nullptr;   // company name (40)
    TStringField* DTDATA = nullptr;   // database, "KDF" + Studio + Ditta (20)
    TStringField* DTVERS = nullptr;   // version text of its _versione row (10)
    TStringField* DTVID = nullptr;    // VID of its _versione row (20)
    TBooleanField* DTTRIG = nullptr;  // has the server-side trigger "tri_DODURI00"
    TBooleanField* DTTRIN = nullptr;  // has the client-side trigger "tci_DODURI00"
};

// Gives table its four column definitions and six persistent fields (the two flags have no
// definition of their own); its rows do not survive Close.
TCompanyFields DefineCompanyTable(TVirtualTable& table);

struct TCompanyRow {
    std::string Name, Database, Version, VID;
    bool HasServerTrigger = false;
    bool HasClientTrigger = false;
};

// Appends row to the open table and posts it.
void AppendCompany(TVirtualTable& table, const TCompanyFields& fields, const TCompanyRow& row);

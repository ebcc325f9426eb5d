/*
 * Sets up and fills the in-memory company table. DefineCompanyTable must run first, and
 * AppendCompany writes through the field pointers it returns.
 */
#include "app/CompanyTable.h"

TCompanyFields DefineCompanyTable(TVirtualTable& table) {
    table.Options = {};
    table.FieldDefs.Add("DTNAME", ftString, 40);
    table.FieldDefs.Add("DTDATA", ftString, 20);
    table.FieldDefs.Add("DTVERS", ftString, 10);
    table.FieldDefs.Add("DTVID", ftString, 20);
    TCompanyFields f;
    f.DTNAME = table.NewField<TStringField>("DTNAME", 40);
    f.DTDATA = table.NewField<TStringField>("DTDATA", 20);
    f.DTVERS = table.NewField<TStringField>("DTVERS", 10);
    f.DTVID = table.NewField<TStringField>("DTVID", 20);
    f.DTTRIG = table.NewField<TBooleanField>("DTTRIG");
    f.DTTRIN = table.NewField<TBooleanField>("DTTRIN");
    return f;
}

void AppendCompany(TVirtualTable& table, const TCompanyFields& f, const TCompanyRow& row) {
    // Append starts a new record and Post stores it, and the six values set in between go into
    // that record, so the table must already be open.
    table.Append();
    f.DTNAME->SetAsString(row.Name);
    f.DTDATA->SetAsString(row.Database);
    f.DTVERS->SetAsString(row.Version);
    f.DTVID->SetAsString(row.VID);
    f.DTTRIG->SetAsBoolean(row.HasServerTrigger);
    f.DTTRIN->SetAsBoolean(row.HasClientTrigger);
    table.Post();
}

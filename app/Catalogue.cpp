/*
 * Builds the company list from the library query. Each row names a company whose database is "KDF"
 * followed by its Studio and Ditta values, and ReadCompany points the two trigger queries and the
 * version query at that database through their "database" macro. The three per-company queries are
 * shared by all rows, so they are closed after each row, before the next one sets its macro again.
 */
#include "app/Catalogue.h"

#include "base/Exception.h"
#include "db/MyAccess.h"

namespace {

std::string MessageOf(const std::exception& e) { return OneLine(ExceptionMessage(e)); }

// Reads one company database into entry; false when its version table has no row.
bool ReadCompany(const TCatalogueQueries& q, TCompanyEntry& entry) {
    q.TriggersServer.MacroByName("database").SetValue(entry.Database);
    q.TriggersServer.Open();
    q.TriggersClient.MacroByName("database").SetValue(entry.Database);
    q.TriggersClient.Open();
    // The version query's macro takes the table itself, the database plus "._versione", while the
    // trigger queries take the bare database name.
    q.Versione.MacroByName("database").SetValue(entry.Database + "._versione");
    q.Versione.Open();
    const bool hasRow = !q.Versione.IsEmpty();
    if (hasRow) {
        entry.Versione = q.Versione.FieldByName("versione")->AsString();
        entry.VID = q.Versione.FieldByName("VID")->AsString();
        entry.HasServerTrigger = !q.TriggersServer.IsEmpty();
        entry.HasClientTrigger = !q.TriggersClient.IsEmpty();
    }
    return hasRow;
}

}  // namespace

std::vector<TCompanyEntry> ReadCatalogue(const TCatalogueQueries& q) {
    std::vector<TCompanyEntry> companies;
    q.Ditte.Open();
    while (!q.Ditte.Eof()) {
        TCompanyEntry entry;
        entry.Name = q.Ditte.FieldByName("nome")->AsString();
        entry.Database = "KDF" + q.Ditte.FieldByName("Studio")->AsString() + q.Ditte.FieldByName("Ditta")->AsString();
        bool listed = true;
        try {
            listed = ReadCompany(q, entry);
        } catch (const std::exception& e) {
            // A fresh entry drops whatever ReadCompany filled in before the failure and keeps only
            // the name and database. listed stays true, so the unreadable company is still
            // returned.
            TCompanyEntry unreadable;
            unreadable.Name = entry.Name;
            unreadable.Database = entry.Database;
            entry = std::move(unreadable);
            entry.Readable = false;
            entry.Problem = MessageOf(e);
        }
        q.Versione.Close();
        q.TriggersServer.Close();
        q.TriggersClient.Close();
        if (listed) companies.push_back(std::move(entry));
        q.Ditte.Next();
    }
    return companies;
}

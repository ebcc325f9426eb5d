#pragma once
// The company catalogue: the companies of the library table, each with the version row and the
// marker triggers of its database, read with the queries the caller owns (the wizard's
// components, or those of a run without a window).
#include <vector>

#include "app/CompanyRun.h"

class TMyQuery;

struct TCatalogueQueries {
    TMyQuery& Ditte;           // "SELECT * FROM librerie ORDER BY nome ASC"
    TMyQuery& TriggersServer;  // "show triggers in &database where `Trigger`='tri_DODURI00';"
    TMyQuery& TriggersClient;  // "show triggers in &database where `Trigger`='tci_DODURI00';"
    TMyQuery& Versione;        // "SELECT * FROM &database"
};

// The companies in the library table's order. A company whose database cannot be read (missing
// database or version table, a failing query) is kept, not readable, with the server's message
// as its problem, and the reading goes on with the next one; a company whose version table is
// empty is left out. Opening the library list can raise (no connection): nothing is read then.
std::vector<TCompanyEntry> ReadCatalogue(const TCatalogueQueries& q);

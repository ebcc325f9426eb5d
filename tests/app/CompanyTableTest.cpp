// The wizard's company table (TabMem) on the in-memory table: its columns on every open, the walk
// of phase 3, the cut of its strings, and failures named after it.
#include "app/CompanyTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// TabMem as the wizard builds it.
struct TCompanyTableFixture {
    TVirtualTable TabMem{"TabMem"};
    TCompanyFields Fields = DefineCompanyTable(TabMem);

    void AddCompany(const std::string& name, const std::string& vid, bool trig, bool trin) {
        AppendCompany(TabMem, Fields, {name, "KDF" + name, "1.0", vid, trig, trin});
    }
};

std::vector<std::string> Columns(const TVirtualTable& t) {
    std::vector<std::string> names;
    for (const auto& d : t.Data().Fields()) names.push_back(d.Name + ":" + FieldTypeName(d.DataType) + ":" + std::to_string(d.Size));
    return names;
}


TEST(CompanyTable, SixColumnsOnEveryOpenAndEmptyAfterReopen) {
    TCompanyTableFixture f;
    const std::vector<std::string> expected = {"DTNAME:String:40", "DTDATA:String:20", "DTVERS:String:10",
                                               "DTVID:String:20",  "DTTRIG:Boolean:0", "DTTRIN:Boolean:0"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        f.TabMem.Close();
        f.TabMem.Open();
        EXPECT_EQ(Columns(f.TabMem), expected);
        EXPECT_EQ(f.TabMem.RecordCount(), 0);  // Options empty: Close dropped the rows
        EXPECT_TRUE(f.TabMem.IsEmpty());
        EXPECT_TRUE(f.TabMem.Bof());
        EXPECT_TRUE(f.TabMem.Eof());
        f.AddCompany("ACME", "100", true, false);  // DTTRIG has no definition, yet it is writable
        EXPECT_TRUE(f.Fields.DTTRIG->AsBoolean());
        EXPECT_EQ(f.TabMem.RecordCount(), 1);
    }
    EXPECT_EQ(f.TabMem.FieldDefs.Count(), 6);  // rebuilt from the columns
    f.TabMem.Close();
    EXPECT_FALSE(f.TabMem.Active());
    EXPECT_EQ(f.TabMem.RecordCount(), 0);
}

TEST(CompanyTable, WalkInPostingOrderAsPhaseThreeDoes) {
    TCompanyTableFixture f;
    f.TabMem.Open();
    f.AddCompany("Alfa", "100", false, false);
    f.AddCompany("Beta", "099", true, true);
    f.AddCompany("Gamma", "101", false, true);
    ASSERT_EQ(f.TabMem.RecordCount(), 3);

    std::vector<std::string> seen;
    f.TabMem.First();
    EXPECT_TRUE(f.TabMem.Bof());
    while (!f.TabMem.Eof()) {
        seen.push_back(f.TabMem.FieldByName("dtname")->AsString() + "/" + f.Fields.DTVID->AsString() + "/" +
                       (f.Fields.DTTRIG->AsBoolean() ? "T" : "-") + (f.Fields.DTTRIN->AsBoolean() ? "T" : "-"));
        f.TabMem.Next();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Alfa/100/--", "Beta/099/TT", "Gamma/101/-T"}));
    // Eof leaves the last row current.
    EXPECT_EQ(f.Fields.DTNAME->AsString(), "Gamma");
    EXPECT_EQ(f.TabMem.RecNo(), 3);
    EXPECT_FALSE(f.TabMem.Bof());
}

TEST(CompanyTable, StringsAreCutToTheirSizeIn1252Characters) {
    TCompanyTableFixture f;
    f.TabMem.Open();
    f.TabMem.Append();
    f.Fields.DTNAME->SetAsString(std::string(50, 'N'));
    f.Fields.DTVERS->SetAsString("1.2.3.4.5.6");  // 11 characters
    // 25 accented letters: 50 bytes of UTF-8, 25 characters of 1252 -> cut at 20 characters.
    std::string accented;
    for (int i = 0; i < 25; ++i) accented += "\xC3\xA8";  // è
    f.Fields.DTDATA->SetAsString(accented);
    f.Fields.DTVID->SetAsString("");
    f.TabMem.Post();
    EXPECT_EQ(f.Fields.DTNAME->AsString(), std::string(40, 'N'));
    EXPECT_EQ(f.Fields.DTVERS->AsString(), "1.2.3.4.5.");
    EXPECT_EQ(f.Fields.DTDATA->AsString(), accented.substr(0, 40));
    // An empty text is an empty value, not NULL, in the in-memory table.
    EXPECT_EQ(f.Fields.DTVID->AsString(), "");
    EXPECT_FALSE(f.Fields.DTVID->IsNull());
    // A Boolean never written reads false (it is NULL).
    EXPECT_TRUE(f.Fields.DTTRIG->IsNull());
    EXPECT_FALSE(f.Fields.DTTRIG->AsBoolean());
    // A character outside 1252 becomes '?'.
    f.TabMem.Append();
    f.Fields.DTNAME->SetAsString("\xE2\x82\xAC \xE4\xB8\xAD");  // € (in 1252) and a CJK letter (not)
    f.TabMem.Post();
    EXPECT_EQ(f.Fields.DTNAME->AsString(), "\xE2\x82\xAC ?");
}

TEST(CompanyTable, FailuresCarryTheTableName) {
    TCompanyTableFixture f;
    auto message = [](auto&& action) {
        try {
            action();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { f.TabMem.Append(); }), "TabMem: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(message([&] { f.TabMem.First(); }), "TabMem: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(message([&] { f.TabMem.Next(); }), "TabMem: Cannot perform this operation on a closed dataset");
    f.TabMem.Open();
    EXPECT_EQ(message([&] { f.TabMem.Post(); }), "TabMem: Dataset not in edit or insert mode");
    EXPECT_EQ(message([&] { f.TabMem.FieldByName("NOPE"); }), "TabMem: Field 'NOPE' not found");
    EXPECT_EQ(message([&] { f.Fields.DTNAME->SetAsString("x"); }), "TabMem: Dataset not in edit or insert mode");
}

}  // namespace

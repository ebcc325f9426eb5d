// The in-memory table: the wizard's company table, the cursor, the column rule, fields and the
// record store underneath.
#include "db/VirtualTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// TabMem as the wizard's form builds it: four definitions, six persistent fields.
struct TabMemFixture {
    TVirtualTable TabMem{"TabMem"};
    TStringField* TabMemDTNAME;
    TStringField* TabMemDTDATA;
    TStringField* TabMemDTVERS;
    TStringField* TabMemDTVID;
    TBooleanField* TabMemDTTRIG;
    TBooleanField* TabMemDTTRIN;

    TabMemFixture() {
        TabMem.Options = {};
        TabMem.FieldDefs.Add("DTNAME", ftString, 40);
        TabMem.FieldDefs.Add("DTDATA", ftString, 20);
        TabMem.FieldDefs.Add("DTVERS", ftString, 10);
        TabMem.FieldDefs.Add("DTVID", ftString, 20);
        TabMemDTNAME = TabMem.NewField<TStringField>("DTNAME", 40);
        TabMemDTDATA = TabMem.NewField<TStringField>("DTDATA");
        TabMemDTVERS = TabMem.NewField<TStringField>("DTVERS", 10);
        TabMemDTVID = TabMem.NewField<TStringField>("DTVID");
        TabMemDTTRIG = TabMem.NewField<TBooleanField>("DTTRIG");
        TabMemDTTRIN = TabMem.NewField<TBooleanField>("DTTRIN");
    }

    void AddCompany(const std::string& name, const std::string& vid, bool trig, bool trin) {
        TabMem.Append();
        TabMemDTNAME->SetAsString(name);
        TabMemDTDATA->SetAsString("KDF" + name);
        TabMemDTVERS->SetAsString("1.0");
        TabMemDTVID->SetAsString(vid);
        TabMemDTTRIG->SetAsBoolean(trig);
        TabMemDTTRIN->SetAsBoolean(trin);
        TabMem.Post();
    }
};

std::vector<std::string> Columns(const TVirtualTable& t) {
    std::vector<std::string> names;
    for (const auto& d : t.Data().Fields()) names.push_back(d.Name + ":" + FieldTypeName(d.DataType) + ":" + std::to_string(d.Size));
    return names;
}

TEST(MemDataTabMem, SixColumnsOnEveryOpenAndEmptyAfterReopen) {
    TabMemFixture f;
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
        EXPECT_TRUE(f.TabMemDTTRIG->AsBoolean());
        EXPECT_EQ(f.TabMem.RecordCount(), 1);
    }
    EXPECT_EQ(f.TabMem.FieldDefs.Count(), 6);  // rebuilt from the columns
    f.TabMem.Close();
    EXPECT_FALSE(f.TabMem.Active());
    EXPECT_EQ(f.TabMem.RecordCount(), 0);
}

TEST(MemDataTabMem, WalkInPostingOrderAsPhaseThreeDoes) {
    TabMemFixture f;
    f.TabMem.Open();
    f.AddCompany("Alfa", "100", false, false);
    f.AddCompany("Beta", "099", true, true);
    f.AddCompany("Gamma", "101", false, true);
    ASSERT_EQ(f.TabMem.RecordCount(), 3);

    std::vector<std::string> seen;
    f.TabMem.First();
    EXPECT_TRUE(f.TabMem.Bof());
    while (!f.TabMem.Eof()) {
        seen.push_back(f.TabMem.FieldByName("dtname")->AsString() + "/" + f.TabMemDTVID->AsString() + "/" +
                       (f.TabMemDTTRIG->AsBoolean() ? "T" : "-") + (f.TabMemDTTRIN->AsBoolean() ? "T" : "-"));
        f.TabMem.Next();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Alfa/100/--", "Beta/099/TT", "Gamma/101/-T"}));
    // Eof leaves the last row current.
    EXPECT_EQ(f.TabMemDTNAME->AsString(), "Gamma");
    EXPECT_EQ(f.TabMem.RecNo(), 3);
    EXPECT_FALSE(f.TabMem.Bof());
}

TEST(MemDataTabMem, StringsAreCutToTheirSizeIn1252Characters) {
    TabMemFixture f;
    f.TabMem.Open();
    f.TabMem.Append();
    f.TabMemDTNAME->SetAsString(std::string(50, 'N'));
    f.TabMemDTVERS->SetAsString("1.2.3.4.5.6");  // 11 characters
    // 25 accented letters: 50 bytes of UTF-8, 25 characters of 1252 -> cut at 20 characters.
    std::string accented;
    for (int i = 0; i < 25; ++i) accented += "\xC3\xA8";  // è
    f.TabMemDTDATA->SetAsString(accented);
    f.TabMemDTVID->SetAsString("");
    f.TabMem.Post();
    EXPECT_EQ(f.TabMemDTNAME->AsString(), std::string(40, 'N'));
    EXPECT_EQ(f.TabMemDTVERS->AsString(), "1.2.3.4.5.");
    EXPECT_EQ(f.TabMemDTDATA->AsString(), accented.substr(0, 40));
    // An empty text is an empty value, not NULL, in the in-memory table.
    EXPECT_EQ(f.TabMemDTVID->AsString(), "");
    EXPECT_FALSE(f.TabMemDTVID->IsNull());
    // A Boolean never written reads false (it is NULL).
    EXPECT_TRUE(f.TabMemDTTRIG->IsNull());
    EXPECT_FALSE(f.TabMemDTTRIG->AsBoolean());
    // A character outside 1252 becomes '?'.
    f.TabMem.Append();
    f.TabMemDTNAME->SetAsString("\xE2\x82\xAC \xE4\xB8\xAD");  // € (in 1252) and a CJK letter (not)
    f.TabMem.Post();
    EXPECT_EQ(f.TabMemDTNAME->AsString(), "\xE2\x82\xAC ?");
}

TEST(MemDataTabMem, FailuresCarryTheTableName) {
    TabMemFixture f;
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
    EXPECT_EQ(message([&] { f.TabMemDTNAME->SetAsString("x"); }), "TabMem: Dataset not in edit or insert mode");
}

TEST(MemDataVirtualTable, AppendPostsAWrittenRowAndDropsAnUntouchedOne) {
    TVirtualTable t("T");
    t.FieldDefs.Add("A", ftInteger);
    t.Open();
    t.Append();
    t.FieldByName("A")->SetAsInteger(1);
    t.Append();  // posts the row above
    t.Append();  // drops the untouched row
    t.FieldByName("A")->SetAsInteger(2);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(t.FieldByName("A")->AsInteger(), 1);
    // Close in insert state does not store the row.
    t.Append();
    t.FieldByName("A")->SetAsInteger(3);
    t.Close();
    t.Open();  // default options keep rows across Close
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.FieldByName("A")->AsInteger(), 1);
}

TEST(MemDataVirtualTable, InsertEditDeleteKeepOrderNumbers) {
    TVirtualTable t;
    t.FieldDefs.Add("N", ftString, 5);
    t.FieldDefs.Add("M", ftMemo);
    t.Open();
    for (const char* n : {"a", "c"}) {
        t.Append();
        t.FieldByName("N")->SetAsString(n);
        t.FieldByName("M")->SetAsString(std::string(1000, n[0]));
        t.Post();
    }
    t.First();
    t.Next();  // on "c"
    t.Insert();
    t.FieldByName("N")->SetAsString("b");
    t.Post();
    EXPECT_EQ(t.RecNo(), 2);
    t.Edit();
    t.FieldByName("M")->SetAsString("edited");
    t.Cancel();  // the item keeps its own memo
    EXPECT_TRUE(t.FieldByName("M")->IsNull());
    t.Last();
    t.Edit();
    t.FieldByName("M")->SetAsString("changed");
    t.Post();
    std::string walk;
    for (t.First(); !t.Eof(); t.Next())
        walk += std::to_string(t.RecNo()) + t.FieldByName("N")->AsString() + "=" +
                std::to_string(t.FieldByName("M")->AsString().size()) + " ";
    EXPECT_EQ(walk, "1a=1000 2b=0 3c=7 ");
    t.First();
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("N")->AsString(), "b");
    EXPECT_EQ(t.RecNo(), 1);
}

TEST(MemDataVirtualTable, TypedFieldsStoreAndConvert) {
    TVirtualTable t;
    t.FieldDefs.Add("SI", ftSmallint);
    t.FieldDefs.Add("W", ftWord);
    t.FieldDefs.Add("LI", ftLargeint);
    t.FieldDefs.Add("F", ftFloat);
    t.FieldDefs.Add("D", ftDate);
    t.FieldDefs.Add("DT", ftDateTime);
    t.FieldDefs.Add("TM", ftTime);
    t.FieldDefs.Add("WS", ftWideString, 3);
    t.FieldDefs.Add("VB", ftVarBytes, 4);
    t.FieldDefs.Add("U");  // no type: String 20
    t.Open();
    t.Append();
    t.FieldByName("SI")->SetAsString("-32768");
    t.FieldByName("W")->SetAsInteger(65535);
    t.FieldByName("LI")->SetAsLargeInt(-9223372036854775807LL - 1);
    t.FieldByName("F")->SetAsString("1.5e3");
    t.FieldByName("D")->SetAsString("2009-12-31");
    t.FieldByName("DT")->SetAsString("0100-01-01 06:00:00");
    t.FieldByName("TM")->SetAsString("-838:59:59");
    t.FieldByName("WS")->SetAsString("\xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2");  // àèìò, cut to 3
    t.FieldByName("VB")->SetAsBytes(std::string("\0\1\2\3\4", 5));
    t.FieldByName("U")->SetAsString(std::string(30, 'u'));
    EXPECT_THROW(t.FieldByName("SI")->SetAsInteger(40000), EDatabaseError);
    EXPECT_THROW(t.FieldByName("W")->SetAsString("x1"), EConvertError);
    t.Post();
    EXPECT_EQ(t.FieldByName("SI")->AsInteger(), -32768);
    EXPECT_EQ(t.FieldByName("W")->AsString(), "65535");
    EXPECT_EQ(t.FieldByName("LI")->AsString(), "-9223372036854775808");
    EXPECT_EQ(t.FieldByName("F")->AsString(), "1500");
    EXPECT_EQ(t.FieldByName("D")->AsString(), "2009-12-31");
    EXPECT_DOUBLE_EQ(t.FieldByName("D")->AsDateTime(), 40178);  // days since 1899-12-30
    EXPECT_EQ(t.FieldByName("DT")->AsString(), "0100-01-01 06:00:00");
    EXPECT_EQ(t.FieldByName("TM")->AsString(), "-838:59:59");
    EXPECT_EQ(t.FieldByName("WS")->AsString(), "\xC3\xA0\xC3\xA8\xC3\xAC");
    EXPECT_EQ(t.FieldByName("VB")->AsBytes(), std::string("\0\1\2\3", 4));
    EXPECT_EQ(t.FieldByName("U")->AsString(), std::string(20, 'u'));
    EXPECT_EQ(t.FieldByName("U")->DataType(), ftString);
}

// Names that differ only in case are one name, for accented letters as for A to Z; other
// letters stay different ("a" is not "\xC3\xA0").
TEST(MemDataVirtualTable, FieldNamesIgnoreCaseOfEveryLetter) {
    TVirtualTable t("T");
    t.FieldDefs.Add("Quantit\xC3\xA0", ftInteger);
    t.FieldDefs.Add("CITT\xC3\x80", ftString, 10);
    auto* city = t.NewField<TStringField>("citt\xC3\xA0");  // binds to the column CITTÀ
    auto* qty = t.NewField<TIntegerField>("QUANTIT\xC3\x80");
    t.Open();
    EXPECT_EQ(t.FieldByName("quantit\xC3\xA0"), qty);
    EXPECT_EQ(t.FieldByName("Citt\xC3\xA0"), city);
    EXPECT_EQ(t.FindField("Quantita"), nullptr);
    EXPECT_EQ(t.FieldDefs.IndexOf("QUANTIT\xC3\x80"), 0);
    t.Append();
    city->SetAsString("Bra");
    t.Post();
    EXPECT_EQ(t.FieldByName("CITT\xC3\x80")->AsString(), "Bra");
}

TEST(MemDataVirtualTable, UnsupportedColumnTypeFailsWithoutTableName) {
    TVirtualTable t("T");
    t.AddPersistentField(std::make_unique<TField>(ftUnknown));
    try {
        t.Open();
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message().rfind("Field type is not supported by TVirtualTable. \rValid types is String, ", 0), 0u);
    }
    EXPECT_FALSE(t.Active());
    // A failed Open keeps nothing (default options keep rows across Close): opening again
    // fails again instead of opening a table without columns.
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(t.Active());
}

TEST(MemDataVirtualTable, ListenersHearOpenAppendPostAndClose) {
    TabMemFixture f;
    std::vector<std::string> heard;
    const int id = f.TabMem.AddListener([&](TMemDataSet&, TDataEvent e, int row) {
        switch (e) {
        case TDataEvent::deOpened: heard.push_back("opened"); break;
        case TDataEvent::deClosed: heard.push_back("closed"); break;
        case TDataEvent::deRecordAppended: heard.push_back("appended " + std::to_string(row)); break;
        default: break;
        }
    });
    f.TabMem.Open();
    f.AddCompany("A", "1", false, false);
    f.AddCompany("B", "1", false, false);
    f.TabMem.Close();
    f.TabMem.RemoveListener(id);
    f.TabMem.Open();
    EXPECT_EQ(heard, (std::vector<std::string>{"opened", "appended 0", "appended 1", "closed"}));
}

TEST(MemDataStore, BlocksAreReusedAndReleased) {
    TVirtualData d;
    d.AddField("S", ftString, 3);
    d.AddField("B", ftBlob, 0);
    d.InitFields();
    EXPECT_EQ(d.RecordSize() % 2, 0);
    EXPECT_EQ(d.RecordSize(), 4 + 8 + 2);  // slots, then one null byte per column
    d.SetBlockItems(4);
    std::vector<TItemHeader*> items;
    for (int i = 0; i < 10; ++i) {
        std::uint8_t* rec = d.AllocRecBuf();
        d.SetBlob(rec, 1, std::string(100, 'x'));
        items.push_back(d.AppendRecord(rec));
        d.FreeRecBuf(rec);
    }
    EXPECT_EQ(d.BlockCount(), 3);
    EXPECT_EQ(d.ItemByOrder(10), items[9]);
    for (int i = 0; i < 4; ++i) d.DeleteRecord(items[i]);  // the whole first block
    EXPECT_EQ(d.BlockCount(), 2);
    EXPECT_EQ(d.FirstItem()->Order, 1);
    EXPECT_EQ(d.RecordCount(), 6);
    EXPECT_EQ(*d.GetBlob(TVirtualData::RecordOf(d.LastItem()), 1), std::string(100, 'x'));
}

}  // namespace

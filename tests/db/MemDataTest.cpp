// The in-memory table: the cursor, the column rule, fields and the record store underneath (the
// wizard's company table on it: tests/app/CompanyTableTest.cpp).
#include "db/VirtualTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Append first posts a modified row and drops an unmodified one; Close while inserting discards
// the pending row.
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
    // After reopening, the cursor stands on the first row, so Bof is true.
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.FieldByName("A")->AsInteger(), 1);
}

// Insert puts the new row before the current one and order numbers shift to follow; Cancel
// restores the row's fields as they were before Edit.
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
    // Inserting while on "c" places "b" at RecNo 2 and moves "c" to 3.
    t.Insert();
    t.FieldByName("N")->SetAsString("b");
    t.Post();
    EXPECT_EQ(t.RecNo(), 2);
    t.Edit();
    t.FieldByName("M")->SetAsString("edited");
    t.Cancel();  // the item keeps its own memo
    // The inserted "b" row never had a memo, so after Cancel it is null again, which the walk
    // shows as 2b=0.
    EXPECT_TRUE(t.FieldByName("M")->IsNull());
    t.Last();
    t.Edit();
    t.FieldByName("M")->SetAsString("changed");
    t.Post();
    std::string walk;
    for (t.First(); !t.Eof(); t.Next())
        walk += std::to_string(t.RecNo()) + t.FieldByName("N")->AsString() + "=" +
                std::to_string(t.FieldByName("M")->AsString().size()) + " ";
    // 1000 is the memo written on append; 7 is the length of "changed", which replaced the memo of
    // the last row.
    EXPECT_EQ(walk, "1a=1000 2b=0 3c=7 ");
    t.First();
    // After deleting the first row the cursor moves to the next one, "b", which becomes RecNo 1.
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("N")->AsString(), "b");
    EXPECT_EQ(t.RecNo(), 1);
}

// Values at the limits of each type survive storage and read back as text; a failed setter raises
// before any change, so the values set earlier are the ones posted.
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
    // Without a type the field is String 20, so the 30 'u' written below read back as 20.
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
    // The size of a WideString counts characters, not bytes: the three kept characters take six
    // bytes here.
    t.FieldByName("WS")->SetAsString("\xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2");  // àèìò, cut to 3
    // VarBytes keeps at most its declared size, so five bytes are cut to four.
    t.FieldByName("VB")->SetAsBytes(std::string("\0\1\2\3\4", 5));
    t.FieldByName("U")->SetAsString(std::string(30, 'u'));
    // 40000 is outside the Smallint range and fails with EDatabaseError, while non-numeric text
    // for a Word fails with EConvertError.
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
    // A persistent field created by NewField binds to the defined column whose name matches
    // without regard to case.
    auto* city = t.NewField<TStringField>("citt\xC3\xA0");  // binds to the column CITTÀ
    auto* qty = t.NewField<TIntegerField>("QUANTIT\xC3\x80");
    t.Open();
    EXPECT_EQ(t.FieldByName("quantit\xC3\xA0"), qty);
    EXPECT_EQ(t.FieldByName("Citt\xC3\xA0"), city);
    // A plain "a" is a different letter, so FindField returns nullptr where FieldByName would
    // throw.
    EXPECT_EQ(t.FindField("Quantita"), nullptr);
    // IndexOf matches without regard to case too and finds the first definition at index 0.
    EXPECT_EQ(t.FieldDefs.IndexOf("QUANTIT\xC3\x80"), 0);
    t.Append();
    city->SetAsString("Bra");
    t.Post();
    EXPECT_EQ(t.FieldByName("CITT\xC3\x80")->AsString(), "Bra");
}

// A persistent field of unknown type makes Open throw, and the message has no name prefix.
TEST(MemDataVirtualTable, UnsupportedColumnTypeFailsWithoutTableName) {
    TVirtualTable t("T");
    t.AddPersistentField(std::make_unique<TField>(ftUnknown));
    try {
        t.Open();
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        // rfind starting at position 0 only checks that the message starts with this text.
        EXPECT_EQ(e.Message().rfind("Field type is not supported by TVirtualTable. \rValid types is String, ", 0), 0u);
    }
    EXPECT_FALSE(t.Active());
    // A failed Open keeps nothing (default options keep rows across Close): opening again
    // fails again instead of opening a table without columns.
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(t.Active());
}

// Listeners hear open, close and each appended row with a zero-based row number; after
// RemoveListener nothing more reaches them, so the second Open is not heard.
TEST(MemDataVirtualTable, ListenersHearOpenAppendPostAndClose) {
    TVirtualTable t("T");
    t.FieldDefs.Add("N", ftString, 10);
    auto append = [&t](const char* name) {
        t.Append();
        t.FieldByName("N")->SetAsString(name);
        t.Post();
    };
    std::vector<std::string> heard;
    // AddListener returns the id that RemoveListener takes.
    const int id = t.AddListener([&](TMemDataSet&, TDataEvent e, int row) {
        switch (e) {
        case TDataEvent::deOpened: heard.push_back("opened"); break;
        case TDataEvent::deClosed: heard.push_back("closed"); break;
        case TDataEvent::deRecordAppended: heard.push_back("appended " + std::to_string(row)); break;
        default: break;
        }
    });
    t.Open();
    append("A");
    append("B");
    t.Close();
    t.RemoveListener(id);
    t.Open();
    EXPECT_EQ(heard, (std::vector<std::string>{"opened", "appended 0", "appended 1", "closed"}));
}

// The store hands out items in blocks of SetBlockItems; deleting every item of a block releases
// that block, and order numbers are renumbered from 1.
TEST(MemDataStore, BlocksAreReusedAndReleased) {
    TVirtualData d;
    d.AddField("S", ftString, 3);
    d.AddField("B", ftBlob, 0);
    d.InitFields();
    EXPECT_EQ(d.RecordSize() % 2, 0);
    // 4 for the string slot plus 8 for the blob slot plus one null byte for each of the 2 columns
    // gives 14, an even size.
    EXPECT_EQ(d.RecordSize(), 4 + 8 + 2);  // slots, then one null byte per column
    d.SetBlockItems(4);
    std::vector<TItemHeader*> items;
    for (int i = 0; i < 10; ++i) {
        std::uint8_t* rec = d.AllocRecBuf();
        d.SetBlob(rec, 1, std::string(100, 'x'));
        items.push_back(d.AppendRecord(rec));
        d.FreeRecBuf(rec);
    }
    // Ten items at four per block fill 4 + 4 + 2, so three blocks.
    EXPECT_EQ(d.BlockCount(), 3);
    // Orders count from 1: order 10 is the tenth item appended.
    EXPECT_EQ(d.ItemByOrder(10), items[9]);
    for (int i = 0; i < 4; ++i) d.DeleteRecord(items[i]);  // the whole first block
    EXPECT_EQ(d.BlockCount(), 2);
    // Once the first four are gone, the order numbers restart at 1 with the fifth item.
    EXPECT_EQ(d.FirstItem()->Order, 1);
    EXPECT_EQ(d.RecordCount(), 6);
    // RecordOf returns an item's record, from which GetBlob reads the blob that the last append
    // stored.
    EXPECT_EQ(*d.GetBlob(TVirtualData::RecordOf(d.LastItem()), 1), std::string(100, 'x'));
}

}  // namespace

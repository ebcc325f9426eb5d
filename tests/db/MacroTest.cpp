// Macros: which references a text declares, and what expansion makes of it.
#include "db/DBAccess.h"
#include "db/MyParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the macro names in list order, so the table can check both which names were found and
// their order; Scan lists each name once, at its first use ("&z &a &z" gives z, a).
std::vector<std::string> Names(const TMacros& m) {
    std::vector<std::string> v;
    for (int i = 0; i < m.Count(); ++i) v.push_back(m[i].Name());
    return v;
}

// One row of the table; declared holds each name as first spelled in the text, so "&Tab, &TAB,
// &tab" declares only "Tab".
struct MacroCase {
    const char* name;
    std::string text;
    std::vector<std::string> declared;
    std::string expanded;  // with every declared macro valued "<" + its name + ">"
};

// Each text is scanned, every macro found gets a value, then the text is expanded; the rows cover
// quotes, comments and the cases where the macro char does not start a name.
TEST(MacroScanExpand, TableOfCases) {
    const std::vector<MacroCase> cases = {
        {"no macro char", "SELECT 1", {}, "SELECT 1"},
        {"plain reference", "SELECT * FROM &database", {"database"}, "SELECT * FROM <database>"},
        {"dot after name", "SELECT * FROM &db._versione", {"db"}, "SELECT * FROM <db>._versione"},
        {"keyword as name", "x &select y", {"select"}, "x <select> y"},
        {"twice, different case", "&Tab, &TAB, &tab", {"Tab"}, "<Tab>, <Tab>, <Tab>"},
        {"in single quotes", "SELECT '&a' , &b", {"b"}, "SELECT '&a' , <b>"},
        {"in double quotes", "SELECT \"&a\"", {}, "SELECT \"&a\""},
        {"escaped quote in string", "SELECT 'x\\'&a' &b", {"b"}, "SELECT 'x\\'&a' <b>"},
        {"in backquotes", "SELECT `&a` FROM t", {}, "SELECT `&a` FROM t"},
        {"hash comment", "SELECT 1 # &a\r\n, &b", {"b"}, "SELECT 1 # &a\r\n, <b>"},
        {"dash dash space comment", "SELECT 1 -- &a\n", {}, "SELECT 1 -- &a\n"},
        {"dash dash without space", "SELECT 1 --&a", {"a"}, "SELECT 1 --<a>"},
        {"block comment", "SELECT /* &a \n &b */ &c", {"c"}, "SELECT /* &a \n &b */ <c>"},
        {"blank after char", "SELECT & a", {}, "SELECT & a"},
        {"doubled char", "SELECT &&a", {}, "SELECT &&a"},
        {"char then number", "SELECT &1", {}, "SELECT &1"},
        {"char at end", "SELECT 1 &", {}, "SELECT 1 &"},
        {"digits in name", "&a1_b2x", {"a1_b2x"}, "<a1_b2x>"},
        {"non-ASCII name", "&citt\xC3\xA0 x", {"citt\xC3\xA0"}, "<citt\xC3\xA0> x"},
        {"non-ASCII name, different case", "&citt\xC3\xA0 &CITT\xC3\x80", {"citt\xC3\xA0"},
         "<citt\xC3\xA0> <citt\xC3\xA0>"},
        {"different letters are different names", "&citt\xC3\xA0 &citta", {"citt\xC3\xA0", "citta"},
         "<citt\xC3\xA0> <citta>"},
        {"two macros in order", "&z &a &z", {"z", "a"}, "<z> <a> <z>"},
        {"trigger text", "show triggers in &database where `Trigger`='tri_DODURI00';", {"database"},
         "show triggers in <database> where `Trigger`='tri_DODURI00';"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TMacros m;
        // The parser decides which spans are quoted or commented: "-- " with a space starts a
        // comment, while "--&a" is not one, so a is still declared there.
        m.SetParserClass<TMyParser>();
        m.Scan(tc.text);
        EXPECT_EQ(Names(m), tc.declared);
        // Values are set only after Scan, so expansion replaces every reference, whatever its
        // case, with "<" plus the first spelling plus ">".
        for (int i = 0; i < m.Count(); ++i) m[i].SetValue("<" + m[i].Name() + ">");
        std::string text = tc.text;
        m.Expand(text);
        EXPECT_EQ(text, tc.expanded);
    }
}

// Rescanning keeps the value and the first spelling of a name that appears again under another
// case; a name missing from the new text is dropped.
TEST(MacroScanExpand, ValuesSurviveRescanAndDropWithTheirName) {
    TMacros m;
    m.SetParserClass<TMyParser>();
    m.Scan("SELECT * FROM &database");
    // MacroByName ignores case: "DATABASE" finds the macro scanned as "database".
    m.MacroByName("DATABASE").SetValue("KDF0102._versione");
    m.Scan("SELECT nome FROM &Database WHERE &filter");
    ASSERT_EQ(Names(m), (std::vector<std::string>{"database", "filter"}));  // named as before
    EXPECT_EQ(m.MacroByName("database").Value(), "KDF0102._versione");
    std::string text = "SELECT * FROM &database";
    m.Expand(text);
    EXPECT_EQ(text, "SELECT * FROM KDF0102._versione");
    // A text without macros leaves the list empty.
    m.Scan("SELECT 1");
    EXPECT_EQ(m.Count(), 0);
}

// On expansion an inactive macro and a name never scanned both become empty text, and a value is
// inserted as it is, so its own "&b" stays literal.
TEST(MacroScanExpand, InactiveEmptyAndUnknownMacros) {
    TMacros m;
    m.SetParserClass<TMyParser>();
    m.Scan("&a|&b|&c");
    m.MacroByName("a").SetValue("A&b");  // values are not expanded again
    m.MacroByName("b").SetValue("B");
    m.MacroByName("b").SetActive(false);
    std::string text = "&a|&b|&c|&unknown";
    m.Expand(text);
    EXPECT_EQ(text, "A&b|||");
}

// OnMacroChanged counts only real changes: the repeated SetValue("1") and SetActive(true) on an
// already active macro add nothing, giving 2. No parser class is set here and "&x" is still found.
TEST(MacroScanExpand, ValueChangeNotifiesOnlyOnRealChange) {
    TMacros m;
    m.Scan("&x");
    int changes = 0;
    m.OnMacroChanged = [&](TMacro&) { ++changes; };
    m.MacroByName("x").SetValue("1");
    m.MacroByName("x").SetValue("1");
    m.MacroByName("x").SetActive(true);
    m.MacroByName("x").SetActive(false);
    EXPECT_EQ(changes, 2);
}

// A symbol the parser does not know fails Scan with EParserError; an unknown name fails
// MacroByName with EDatabaseError.
TEST(MacroScanExpand, Failures) {
    TMacros m;
    m.SetParserClass<TMyParser>();
    try {
        m.Scan("SELECT &a\f");
        FAIL() << "no exception";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "Parser: The unknown symbol '\f'  $000C");
    }
    // Without a macro char Scan does not parse the text, so the same form feed raises nothing.
    m.Scan("SELECT 1\f");  // no macro char: the text is not read
    try {
        m.MacroByName("nope");
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Macro nope not found");
    }
}

// SetAsString writes the value quoted, AsString trims the blanks and strips the quotes; dates are
// also written quoted, and a non-numeric value fails AsInteger with EConvertError.
TEST(MacroTypedViews, ReadAndWrite) {
    TMacro m("x");
    m.SetAsString("it");
    EXPECT_EQ(m.Value(), "'it'");
    m.SetValue("  'abc'  ");
    EXPECT_EQ(m.AsString(), "abc");
    m.SetAsInteger(-42);
    EXPECT_EQ(m.Value(), "-42");
    EXPECT_EQ(m.AsInteger(), -42);
    m.SetAsFloat(2.5);
    EXPECT_EQ(m.Value(), "2.5");
    EXPECT_DOUBLE_EQ(m.AsFloat(), 2.5);
    TDateTime d;
    ASSERT_TRUE(TryEncodeDate(2009, 12, 31, d));
    m.SetAsDateTime(d);
    EXPECT_EQ(m.Value(), "'2009-12-31'");
    EXPECT_DOUBLE_EQ(m.AsDateTime(), d);
    m.SetValue("abc");
    EXPECT_THROW(m.AsInteger(), EConvertError);
}

}  // namespace

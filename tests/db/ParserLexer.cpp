// The SQL lexer: token rules, switches, positions, the unknown-symbol error, keywords.
#include "db/MyParser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Kind is the number Next returned and Text the exact token text; the defaulted equality lets
// EXPECT_EQ compare whole token vectors at once.
struct Tok {
    int Kind;
    std::string Text;
    bool operator==(const Tok&) const = default;
};

// Lets gtest print a mismatching token as {kind,"text"} in its failure output.
std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << "{" << t.Kind << ",\"" << t.Text << "\"}"; }

// Every token, blanks and comments included, case and quotes kept.
std::vector<Tok> LexAll(const std::string& text) {
    TMyParser p(text);
    // With blanks kept and keyword case left alone, the returned texts cover every input byte
    // unchanged; comments are already returned by default, so no switch is needed for them.
    p.OmitBlank = false;
    p.Uppered = false;
    std::vector<Tok> out;
    // The final lcEnd is not stored, so an empty input gives an empty vector.
    for (int k = p.Next(); k != lcEnd; k = p.Next()) out.push_back({k, std::string(p.Token())});
    return out;
}

constexpr int B = lcBlank, C = lcComment, S = lcString, I = lcIdent, N = lcNumber, Y = lcSymbol;

TEST(ParserLexer, TokenRules) {
    struct Case {
        const char* Name;
        std::string Input;
        std::vector<Tok> Want;
    };
    // Worked example: "3.14.5" yields the number 3.14, then the second dot as a symbol, then 5,
    // because a number takes one fraction and only when a digit follows the dot, as "3.x" shows. A
    // dash comment needs a space after the two dashes; otherwise each dash is its own symbol.
    const std::vector<Case> cases = {
        {"blank run of all four", "a \t\r\n b", {{I, "a"}, {B, " \t\r\n "}, {I, "b"}}},
        {"hash comment to CR", "x#c;d\ry", {{I, "x"}, {C, "#c;d"}, {B, "\r"}, {I, "y"}}},
        {"dash comment needs a space", "--;", {{Y, "-"}, {Y, "-"}, {Y, ";"}}},
        {"dash space comment to LF", "-- a;b\nc", {{C, "-- a;b"}, {B, "\n"}, {I, "c"}}},
        {"dash comment at the end", "-- x", {{C, "-- x"}}},
        {"dash tab is no comment", "--\tx", {{Y, "-"}, {Y, "-"}, {B, "\t"}, {I, "x"}}},
        {"block comment across lines", "/* a;\r\n*/b", {{C, "/* a;\r\n*/"}, {I, "b"}}},
        {"block comment unterminated", "/* a */x/* b", {{C, "/* a */"}, {I, "x"}, {C, "/* b"}}},
        {"slash star slash is no close", "/*/ x", {{C, "/*/ x"}}},
        {"single-quoted string", "'a;b'c", {{S, "'a;b'"}, {I, "c"}}},
        {"double-quoted string", "\"a'b\"", {{S, "\"a'b\""}}},
        {"doubled quote is two strings", "'it''s'", {{S, "'it'"}, {S, "'s'"}}},
        {"backslash takes the quote", "'a\\'b' c", {{S, "'a\\'b'"}, {B, " "}, {I, "c"}}},
        {"backslash takes a backslash", "'a\\\\'b", {{S, "'a\\\\'"}, {I, "b"}}},
        {"unterminated string to the end", "'abc\r\ndef", {{S, "'abc\r\ndef"}}},
        {"backslash at the very end", "'ab\\", {{S, "'ab\\"}}},
        {"backquoted name", "`a;b``c`", {{I, "`a;b`"}, {I, "`c`"}}},
        {"backquote with backslash", "`a\\`b`", {{I, "`a\\`b`"}}},
        {"identifier with digits and underscore", "_a1 b_2", {{I, "_a1"}, {B, " "}, {I, "b_2"}}},
        {"non-ASCII letters are identifier characters", "caff\xC3\xA8_x=1", {{I, "caff\xC3\xA8_x"}, {Y, "="}, {N, "1"}}},
        {"number then identifier", "12ab", {{N, "12"}, {I, "ab"}}},
        {"number with fraction", "3.14.5", {{N, "3.14"}, {Y, "."}, {N, "5"}}},
        {"dot without digit after", "3.x", {{N, "3"}, {Y, "."}, {I, "x"}}},
        {"symbols one by one", "$$&@:=", {{Y, "$"}, {Y, "$"}, {Y, "&"}, {Y, "@"}, {Y, ":"}, {Y, "="}}},
        {"keyword keeps its case when not uppered", "Select", {{kwSELECT, "Select"}}},
        {"slash alone", "a/b", {{I, "a"}, {Y, "/"}, {I, "b"}}},
    };
    for (const auto& tc : cases) {
        // Tags any failure with the case name, since every case shares the one EXPECT_EQ below.
        SCOPED_TRACE(tc.Name);
        EXPECT_EQ(LexAll(tc.Input), tc.Want);
    }
}

// Joining all token texts gives the input back, whatever the input holds.
TEST(ParserLexer, TokensRebuildTheText) {
    // The text mixes delimiters, a trigger body, doubled and backslash-escaped quotes, a lone CR
    // ending a hash comment and a number with an exponent, so token edges fall in many places.
    const std::string text =
        "DELIMITER $$\r\nCREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET @a = 'o''k;'; END$$\n"
        "# c\r-- d\n/* e */ `q``r` \"s\\\"t\" 1.5e3 &Macro.tab";
    std::string joined;
    // A byte dropped or claimed by two tokens would make the joined text differ from the input.
    for (const auto& t : LexAll(text)) joined += t.Text;
    EXPECT_EQ(joined, text);
}

TEST(ParserLexer, Switches) {
    TMyParser p("select /*c*/ 'a' x");
    // Defaults: blanks skipped, comments returned, keywords upper-cased, quotes kept.
    std::string t;
    // GetNext returns the kind and writes the token text into t; by default the keyword comes back
    // upper-cased and the blank after it is skipped.
    EXPECT_EQ(p.GetNext(t), kwSELECT);
    EXPECT_EQ(t, "SELECT");
    EXPECT_EQ(p.GetNext(t), lcComment);
    EXPECT_EQ(t, "/*c*/");
    EXPECT_EQ(p.GetNext(t), lcString);
    EXPECT_EQ(t, "'a'");
    EXPECT_EQ(p.GetNext(t), lcIdent);
    // Past the end, further calls keep returning lcEnd.
    EXPECT_EQ(p.Next(), lcEnd);
    EXPECT_EQ(p.Next(), lcEnd);

    TMyParser q("'ab' 'c\\'d' 'open");
    q.OmitComment = true;
    // QuotedString strips only the surrounding quotes: a backslash escape stays in the text, and
    // an unterminated string loses just its opening quote.
    q.QuotedString = true;
    EXPECT_EQ(q.GetNext(t), lcString);
    EXPECT_EQ(t, "ab");
    q.GetNext(t);
    EXPECT_EQ(t, "c\\'d");
    q.GetNext(t);
    EXPECT_EQ(t, "open");

    TMyParser r("a -- x\n/* y */ b");
    // Both dash and block comments are dropped, and blanks are skipped by default, so b directly
    // follows a.
    r.OmitComment = true;
    EXPECT_EQ(r.GetNext(t), lcIdent);
    EXPECT_EQ(r.GetNext(t), lcIdent);
    EXPECT_EQ(t, "b");
}

TEST(ParserLexer, UnknownSymbol) {
    struct Case {
        std::string Input;
        std::string Message;
    };
    // The message holds the character itself and, after two spaces, its code as four hex digits
    // behind a dollar sign: form feed 0x0C gives $000C. The NUL input is built with an explicit
    // length so the string is not cut at the zero byte.
    const std::vector<Case> cases = {
        {"a\x0C b", std::string("Parser: The unknown symbol '\x0C'  $000C")},
        {std::string("x\0y", 3), std::string("Parser: The unknown symbol '") + '\0' + "'  $0000"},
        {"\x1F", "Parser: The unknown symbol '\x1F'  $001F"},
        {"ab\x7F", "Parser: The unknown symbol '\x7F'  $007F"},
        {"\x0B", "Parser: The unknown symbol '\x0B'  $000B"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Message);
        TMyParser p(tc.Input);
        try {
            while (p.Next() != lcEnd) {
            }
            FAIL() << "no exception";
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), tc.Message);
            EXPECT_STREQ(e.ClassName(), "EParserError");
        }
    }
    // Inside strings and comments control characters are just text.
    EXPECT_EQ(LexAll("'\x01' #\x0C\n").size(), 4u);
}

TEST(ParserLexer, LinesAndColumns) {
    // Lines break at CR LF, LF and a lone CR; a break belongs to the line it ends.
    TMyParser p("ab\r\ncd\nef\rgh  \r\n");
    // Lines and columns count from 0; LastLine and LastCol locate a token's last byte, so the
    // four-byte blank run starting at column 2 ends at column 5.
    p.OmitBlank = false;
    struct Want {
        std::string Text;
        std::int64_t Line, Col, LastLine, LastCol;
    };
    const std::vector<Want> want = {
        {"ab", 0, 0, 0, 1}, {"\r\n", 0, 2, 0, 3}, {"cd", 1, 0, 1, 1}, {"\n", 1, 2, 1, 2},
        {"ef", 2, 0, 2, 1}, {"\r", 2, 2, 2, 2},   {"gh", 3, 0, 3, 1}, {"  \r\n", 3, 2, 3, 5},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.Text);
        ASSERT_NE(p.Next(), lcEnd);
        EXPECT_EQ(p.Token(), w.Text);
        EXPECT_EQ(p.TokenLine(), w.Line);
        EXPECT_EQ(p.TokenCol(), w.Col);
        EXPECT_EQ(p.TokenLastLine(), w.LastLine);
        EXPECT_EQ(p.TokenLastCol(), w.LastCol);
    }
    EXPECT_EQ(p.Line(), 4);
    EXPECT_EQ(p.Col(), 0);

    // A multi-line string: starts on line 0, its last byte on line 2.
    TMyParser s("x 'a\r\nb\nc'");
    // The first call returns x; the blank after it is skipped by default, so the second call
    // returns the string.
    s.Next();
    s.Next();
    EXPECT_EQ(s.TokenLine(), 0);
    EXPECT_EQ(s.TokenCol(), 2);
    // The string's third line holds c and the closing quote, so that quote is at column 1.
    EXPECT_EQ(s.TokenLastLine(), 2);
    EXPECT_EQ(s.TokenLastCol(), 1);
}

TEST(ParserLexer, BackReadsTheSameTokenAgain) {
    TMyParser p("a\r\n/ b");
    p.OmitBlank = false;
    p.Next();
    p.Next();
    EXPECT_EQ(p.Next(), lcSymbol);
    EXPECT_EQ(p.Next(), lcBlank);
    p.Back();
    EXPECT_EQ(p.Line(), 1);
    EXPECT_EQ(p.Col(), 1);
    EXPECT_EQ(p.Next(), lcBlank);
    EXPECT_EQ(p.Token(), " ");
    EXPECT_EQ(p.TokenLine(), 1);
    EXPECT_EQ(p.TokenCol(), 1);
}

TEST(ParserLexer, Keywords) {
    const auto& table = TMyParser::Keywords();
    // Each lower-cased word must lex as a keyword, come back upper-cased and map back to its name;
    // the set size then shows that no two words share a kind.
    ASSERT_EQ(table.Count(), 67);
    std::set<int> kinds;
    for (int i = 0; i < table.Count(); ++i) {
        const std::string word(table.Word(i));
        std::string lower = word;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        TMyParser p(lower);
        const int kind = p.Next();
        EXPECT_TRUE(IsKeywordKind(kind)) << word;
        EXPECT_EQ(p.Token(), word);  // upper-cased by default
        EXPECT_EQ(TMyParser::KeywordName(kind), word);
        kinds.insert(kind);
    }
    EXPECT_EQ(kinds.size(), 67u);
    // KeywordKind ignores case but needs the whole word; 0 means the word is not in this table.
    EXPECT_EQ(TMyParser::KeywordKind("Delimiter"), kwDELIMITER);
    EXPECT_EQ(TMyParser::KeywordKind("straight_join"), kwSTRAIGHT_JOIN);
    EXPECT_EQ(TMyParser::KeywordKind("DELIMITERS"), 0);
    EXPECT_EQ(TMyParser::KeywordKind("VIEW"), 0);

    // The general lexer knows only the general words, with the same kinds.
    TSQLParser g("select show");
    // The general lexer gives SELECT the same kind but reads show as a plain identifier.
    EXPECT_EQ(g.Next(), kwSELECT);
    EXPECT_EQ(g.Next(), lcIdent);
    EXPECT_EQ(TSQLParser::Keywords().Count(), 42);
}

TEST(ParserLexer, SqlHasKeyword) {
    // Only keyword tokens count: words inside strings, comments or backquoted names do not match,
    // and case does not matter.
    EXPECT_TRUE(SqlHasKeyword("show full processlist", kwPROCESSLIST));
    EXPECT_FALSE(SqlHasKeyword("select 'show' -- show\n", kwSHOW));
    EXPECT_FALSE(SqlHasKeyword("select `show` /* show */", kwSHOW));
    EXPECT_TRUE(SqlHasKeyword("SHOW SLAVE STATUS", kwSTATUS));
}

}  // namespace

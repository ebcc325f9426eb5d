#pragma once
// The SQL lexer: turns a text into tokens (blank, comment, string, identifier, keyword, number,
// symbol, end). Macro scanning and expansion, script splitting and the keyword tests of the record
// source all read SQL through it.
//
// The text is UTF-8. Positions and columns count bytes of that text; lines are counted at CR LF,
// LF and a lone CR (one break each), so line N of the lexer is line N of a list of lines joined
// with CR LF. Bytes at or above 0x80 (every byte of a multi-byte character) are identifier
// characters, so a non-ASCII character never splits an identifier and never reaches the
// unknown-symbol rule.
//
// Token rules, first match wins:
//   blank       run of TAB LF CR SPACE
//   comment     "#" or "-- " (dash dash space) up to CR/LF/end;  "/*" up to "*/" or end
//   string      '...' or "..." ; backslash takes the next character; unterminated: to the end;
//               'it''s' is two adjacent string tokens
//   identifier  `...` (backquotes kept, backslash rule as for strings);
//               [A-Za-z_\x80-\xFF][A-Za-z0-9_\x80-\xFF]*  -- a keyword when in the keyword list
//   number      [0-9]+ ( "." [0-9]+ )?
//   symbol      any other printable ASCII character, one per token
//   otherwise   EParserError "Parser: The unknown symbol 'c'  $00XX"
#include "base/Exception.h"
#include "db/Utf16Positions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

TAV_DECLARE_EXCEPTION(EParserError, Exception);

// Token kinds. Every keyword has a kind of its own, lcKeywordFirst + its index in the keyword
// table (see MyParser.h for the named kinds); IsKeywordKind tells keywords from the rest.
constexpr int lcEnd = 0;
constexpr int lcBlank = 1;
constexpr int lcComment = 2;
constexpr int lcString = 3;
constexpr int lcIdent = 4;
constexpr int lcNumber = 5;
constexpr int lcSymbol = 6;
constexpr int lcKeywordFirst = 100;

inline bool IsKeywordKind(int kind) { return kind >= lcKeywordFirst; }

// A keyword table: the words in upper case; word i has the kind lcKeywordFirst + i.
class TKeywordTable {
public:
    TKeywordTable(const std::string_view* words, int count);
    // Kind of `word` (any case) or 0 when it is not in the table.
    int Find(std::string_view word) const;
    int Count() const { return FCount; }
    std::string_view Word(int index) const { return FWords[index]; }

private:
    static constexpr std::size_t kMaxLength = 24;
    const std::string_view* FWords;
    int FCount;
    // Words by length and first letter (A..Z): a word is compared only with its few neighbours.
    std::vector<int> FBuckets[kMaxLength + 1][26];
};

class TParser {
public:
    explicit TParser(std::string text);
    virtual ~TParser() = default;

    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    bool OmitBlank = true;      // blank tokens are skipped rather than returned
    bool OmitComment = false;   // comment tokens are skipped rather than returned
    bool Uppered = true;        // keyword tokens are returned upper-cased
    bool QuotedString = false;  // string tokens are returned without their quotes

    // Reads the next token that the switches let through and returns its kind; lcEnd at the end
    // (again and again). Throws EParserError on a character the lexer does not know.
    int Next();
    // Next() and a copy of the token's text.
    int GetNext(std::string& token);

    int Kind() const { return FKind; }
    // Text of the last token (view into the text or into an internal buffer; valid until the next
    // call to Next or Back).
    std::string_view Token() const { return FToken; }

    // Where the last token starts and ends (byte position just past its last byte), and the
    // 0-based line and column of its first byte.
    std::size_t TokenPos() const { return FTokenPos; }
    std::size_t TokenEnd() const { return FPos; }
    std::int64_t TokenLine() const { return FTokenLine; }
    std::int64_t TokenCol() const { return static_cast<std::int64_t>(FTokenPos - FTokenLineStart); }
    // Line and column of the last byte of the last token (a line break belongs to the line it
    // ends). Only meaningful when the token is not empty.
    std::int64_t TokenLastLine() const { return (FPos > 0 && FPos - 1 < FLineStart) ? FLine - 1 : FLine; }
    std::int64_t TokenLastCol() const {
        if (FPos == 0) return 0;
        const std::size_t last = FPos - 1;
        return static_cast<std::int64_t>(last < FLineStart ? last - FPrevLineStart : last - FLineStart);
    }

    // Current read position (just past the last token) and its line and column.
    std::size_t Pos() const { return FPos; }
    std::int64_t Line() const { return FLine; }
    std::int64_t Col() const { return static_cast<std::int64_t>(FPos - FLineStart); }

    // Steps back so that the token last read is read again by the next Next(). One step only.
    void Back();

    const std::string& Text() const { return FText; }
    // UTF-16 unit counts of positions in the text, for callers that report positions to users
    // (made on first use, lives as long as the lexer).
    TUtf16Counter& Utf16Units() {
        if (!FUtf16Units) FUtf16Units = std::make_unique<TUtf16Counter>(FText);
        return *FUtf16Units;
    }

protected:
    void SetKeywords(const TKeywordTable* keywords) { FKeywords = keywords; }

private:
    int Scan();  // one raw token at FPos, switches ignored
    void Advance(std::size_t newPos);  // moves FPos, counting line breaks
    [[noreturn]] void Unknown(unsigned char c) const;

    std::string FText;
    const TKeywordTable* FKeywords = nullptr;
    std::size_t FPos = 0;          // read position
    std::int64_t FLine = 0;        // line of FPos
    std::size_t FLineStart = 0;    // position of the first byte of FLine
    std::size_t FPrevLineStart = 0;  // position of the first byte of FLine - 1
    int FKind = lcEnd;
    std::string_view FToken;
    std::string FTokenBuf;         // upper-cased keyword / unquoted string
    std::size_t FTokenPos = 0;
    std::int64_t FTokenLine = 0;
    std::size_t FTokenLineStart = 0;
    // State before the last token, for Back().
    std::size_t FBackPos = 0;
    std::int64_t FBackLine = 0;
    std::size_t FBackLineStart = 0;
    std::size_t FBackPrevLineStart = 0;
    std::unique_ptr<TUtf16Counter> FUtf16Units;
};

// The lexer with the general SQL keywords (42 words).
class TSQLParser : public TParser {
public:
    explicit TSQLParser(std::string text);
    static const TKeywordTable& Keywords();
};

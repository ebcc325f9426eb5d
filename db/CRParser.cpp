/*
 * Implements the lexer. TKeywordTable files upper-case keywords by length and first letter, so
 * Find compares a word only with entries of the same length and initial. TParser::Scan cuts one
 * raw token at FPos and picks its kind from the first byte. Next wraps Scan: it saves the position
 * state first so that Back can restore it, and it skips blanks and comments when the switches say
 * so. TSQLParser attaches one shared keyword table built from the SQL word list.
 */
#include "db/CRParser.h"

#include "base/Format.h"
#include "base/Text.h"

#include <cstring>

namespace {

inline bool IsBlankChar(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsIdentStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
inline bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || IsDigit(c); }
// Printable ASCII that is no letter, digit or "_": one-character symbol tokens.
inline bool IsSymbolChar(unsigned char c) { return c >= 0x21 && c <= 0x7E && !IsIdentChar(c); }

// The general SQL words; their kinds are shared with the MySQL table, which starts with them.
constexpr std::string_view kSqlWords[] = {
    "ALL", "AND", "AS", "BEGIN", "BY", "COMMIT", "DELETE", "END", "EXECUTE", "FETCH", "FOR",
    "FROM", "FULL", "GROUP", "HAVING", "INNER", "INSERT", "INTO", "IS", "JOIN", "LEFT", "LIMIT",
    "LOCK", "MINUS", "NOT", "OFFSET", "ON", "OR", "ORDER", "OUTER", "RELEASE", "RETURNING",
    "RIGHT", "ROLLBACK", "SAVEPOINT", "SELECT", "SET", "TO", "TRANSACTION", "UNION", "UPDATE",
    "WHERE",
};
static_assert(std::size(kSqlWords) == 42);

}  // namespace

TKeywordTable::TKeywordTable(const std::string_view* words, int count) : FWords(words), FCount(count) {
    for (int i = 0; i < count; ++i) {
        const std::string_view w = words[i];
        // Each word must be 1..kMaxLength bytes and start with A..Z, or its bucket index would
        // fall outside FBuckets. Only the first letter is checked, yet Find compares the other
        // bytes upper-cased, so a lower-case letter later in a word can never match.
        if (w.empty() || w.size() > kMaxLength || w[0] < 'A' || w[0] > 'Z') throw Exception("bad keyword table");
        FBuckets[w.size()][w[0] - 'A'].push_back(i);
    }
}

int TKeywordTable::Find(std::string_view word) const {
    if (word.empty() || word.size() > kMaxLength) return 0;
    const char first = AsciiUpper(word[0]);
    if (first < 'A' || first > 'Z') return 0;
    // The bucket already fixes the length and the first letter, so comparing starts at k = 1. For
    // example, "select" goes to bucket [6]['S'-'A'] and its bytes, upper-cased, are compared with
    // "SELECT".
    for (int i : FBuckets[word.size()][first - 'A']) {
        const std::string_view w = FWords[i];
        std::size_t k = 1;
        while (k < w.size() && AsciiUpper(word[k]) == w[k]) ++k;
        // A full match returns the kind lcKeywordFirst + index, so "ALL" at index 0 gives 100.
        if (k == w.size()) return lcKeywordFirst + i;
    }
    return 0;
}

TParser::TParser(std::string text) : FText(std::move(text)) {}

void TParser::Advance(std::size_t newPos) {
    // Line breaks: CR LF, LF and a lone CR count one each. A LF right after a CR belongs to it.
    const char* t = FText.data();
    for (std::size_t i = FPos; i < newPos; ++i) {
        char c = t[i];
        if (c == '\n') {
            if (i == 0 || t[i - 1] != '\r') {
                ++FLine;
                FPrevLineStart = FLineStart;
            }
            FLineStart = i + 1;
        } else if (c == '\r') {
            ++FLine;
            FPrevLineStart = FLineStart;
            FLineStart = i + 1;
        }
    }
    FPos = newPos;
}

// The message shows the byte itself and then its value as four hex digits; 0x7F ends in "$007F".
void TParser::Unknown(unsigned char c) const {
    throw EParserError(std::string("Parser: The unknown symbol '") + static_cast<char>(c) +
                       Format("'  $%04X", static_cast<unsigned>(c)));
}

int TParser::Scan() {
    const std::size_t n = FText.size();
    const char* t = FText.data();
    const std::size_t start = FPos;
    // The token's position and line are taken before FPos moves, so TokenLine and TokenCol name
    // its first byte.
    FTokenPos = start;
    FTokenLine = FLine;
    FTokenLineStart = FLineStart;
    // At the end the token is empty and FPos stays where it is, so each later call returns lcEnd
    // again.
    if (start >= n) {
        FToken = std::string_view();
        return FKind = lcEnd;
    }
    const auto c = static_cast<unsigned char>(t[start]);
    std::size_t i = start + 1;
    int kind;
    bool terminated = true;  // for strings: closing quote present
    if (IsBlankChar(c)) {
        while (i < n && IsBlankChar(static_cast<unsigned char>(t[i]))) ++i;
        kind = lcBlank;
    } else if (c == '#' || (c == '-' && i + 1 < n && t[i] == '-' && t[i + 1] == ' ')) {
        while (i < n && t[i] != '\r' && t[i] != '\n') ++i;
        kind = lcComment;
    } else if (c == '/' && i < n && t[i] == '*') {
        // "/*" up to the first "*/" after it; unterminated: to the end.
        i = n;
        for (std::size_t j = start + 2; j + 1 < n;) {
            const char* star = static_cast<const char*>(std::memchr(t + j, '*', n - 1 - j));
            if (!star) break;
            j = static_cast<std::size_t>(star - t);
            if (t[j + 1] == '/') {
                i = j + 2;
                break;
            }
            ++j;
        }
        kind = lcComment;
    } else if (c == '\'' || c == '"' || c == '`') {
        terminated = false;
        while (i < n) {
            char d = t[i];
            if (d == '\\') {
                // A backslash skips the next byte, even a quote. When the backslash is the last
                // byte, i passes n by one, and the clamp below brings it back.
                i += 2;
                continue;
            }
            ++i;
            // Only the opening quote character closes the token; the other two quote characters
            // inside it are plain content.
            if (static_cast<unsigned char>(d) == c) {
                terminated = true;
                break;
            }
        }
        if (i > n) i = n;
        // Backquoted text becomes an identifier and is never looked up as a keyword.
        kind = c == '`' ? lcIdent : lcString;
    } else if (IsIdentStart(c)) {
        while (i < n && IsIdentChar(static_cast<unsigned char>(t[i]))) ++i;
        kind = lcIdent;
        if (FKeywords) {
            int kw = FKeywords->Find(std::string_view(t + start, i - start));
            // Find returns 0 for a word that is not a keyword. That never clashes with a keyword
            // kind, since those start at 100.
            if (kw) kind = kw;
        }
    } else if (IsDigit(c)) {
        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
        // A fraction needs a digit after the dot: "1.5" is one number, while "1." is a number and
        // then a symbol.
        if (i + 1 < n && t[i] == '.' && IsDigit(static_cast<unsigned char>(t[i + 1]))) {
            i += 2;
            while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
        }
        kind = lcNumber;
    } else if (IsSymbolChar(c)) {
        // Symbols are one byte each, so ">=" comes out as two symbol tokens.
        kind = lcSymbol;
    } else {
        // Control bytes other than the blanks, such as 0x00 or 0x7F, end up here.
        Unknown(c);
    }

    // Only blanks, comments, strings and quoted names can hold line breaks.
    if (kind == lcBlank || kind == lcComment || kind == lcString || c == '`')
        Advance(i);
    else
        FPos = i;
    FToken = std::string_view(t + start, i - start);
    // An upper-cased keyword lives in FTokenBuf, so its view is overwritten by the next Scan that
    // fills the buffer.
    if (IsKeywordKind(kind) && Uppered) {
        FTokenBuf.assign(FToken);
        for (char& ch : FTokenBuf) ch = AsciiUpper(ch);
        FToken = FTokenBuf;
    } else if (kind == lcString && QuotedString) {
        // The opening quote always goes, but the closing one only when present, so an unterminated
        // 'abc gives abc.
        std::string_view inner = FToken.substr(1);
        if (terminated) inner.remove_suffix(1);
        FToken = inner;
    }
    return FKind = kind;
}

int TParser::Next() {
    for (;;) {
        // The state is saved on each pass, so after skipped blanks Back returns to the start of
        // the returned token, not to the skipped text before it.
        FBackPos = FPos;
        FBackLine = FLine;
        FBackLineStart = FLineStart;
        FBackPrevLineStart = FPrevLineStart;
        int kind = Scan();
        if ((kind == lcBlank && OmitBlank) || (kind == lcComment && OmitComment)) continue;
        return kind;
    }
}

int TParser::GetNext(std::string& token) {
    int kind = Next();
    token.assign(FToken);
    return kind;
}

// Only the position and line counters go back; Kind and Token keep the last token until Next runs
// again.
void TParser::Back() {
    FPos = FBackPos;
    FLine = FBackLine;
    FLineStart = FBackLineStart;
    FPrevLineStart = FBackPrevLineStart;
}

TSQLParser::TSQLParser(std::string text) : TParser(std::move(text)) { SetKeywords(&Keywords()); }

const TKeywordTable& TSQLParser::Keywords() {
    // A function-local static, built on the first call and shared by every TSQLParser.
    static const TKeywordTable table(kSqlWords, static_cast<int>(std::size(kSqlWords)));
    return table;
}

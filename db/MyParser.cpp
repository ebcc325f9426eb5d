/*
 * Builds the MySQL keyword table once from a word array whose order matches TMyKeywordKind, so a
 * word's index plus lcKeywordFirst is its token kind. The constructor installs that table in the
 * SQL lexer, KeywordName maps a kind back to its word, and SqlHasKeyword runs a fresh lexer over a
 * text looking for one kind.
 */
#include "db/MyParser.h"

namespace {

// The general SQL words first (same kinds as in TSQLParser), then the MySQL words; the order is
// that of TMyKeywordKind.
constexpr std::string_view kMyWords[] = {
    "ALL", "AND", "AS", "BEGIN", "BY", "COMMIT", "DELETE", "END", "EXECUTE", "FETCH", "FOR",
    "FROM", "FULL", "GROUP", "HAVING", "INNER", "INSERT", "INTO", "IS", "JOIN", "LEFT", "LIMIT",
    "LOCK", "MINUS", "NOT", "OFFSET", "ON", "OR", "ORDER", "OUTER", "RELEASE", "RETURNING",
    "RIGHT", "ROLLBACK", "SAVEPOINT", "SELECT", "SET", "TO", "TRANSACTION", "UNION", "UPDATE",
    "WHERE",
    "CHARSET", "COLUMNS", "CREATE", "CROSS", "DELIMITER", "DESC", "DESCRIBE", "DISTINCTROW",
    "ENGINES", "EXPLAIN", "FORCE", "FUNCTION", "HANDLER", "IGNORE", "NATURAL", "PRIVILEGES",
    "PROCEDURE", "PROCESSLIST", "REPLACE", "SHOW", "SLAVE", "STATUS", "STRAIGHT_JOIN", "TRIGGER",
    "USE",
};
// Together these two checks tie the array to the enum span: adding a word on one side only stops
// the build.
static_assert(std::size(kMyWords) == 67);
static_assert(kwMyLast - lcKeywordFirst + 1 == 67);

}  // namespace

TMyParser::TMyParser(std::string text) : TSQLParser(std::move(text)) { SetKeywords(&Keywords()); }

const TKeywordTable& TMyParser::Keywords() {
    static const TKeywordTable table(kMyWords, static_cast<int>(std::size(kMyWords)));
    return table;
}

std::string_view TMyParser::KeywordName(int kind) {
    // Any kind outside the keyword span, such as a symbol or lcEnd, gives an empty view instead of
    // indexing past the array.
    if (kind < lcKeywordFirst || kind > kwMyLast) return {};
    return kMyWords[kind - lcKeywordFirst];
}

bool SqlHasKeyword(std::string_view sql, int kind) {
    TMyParser parser{std::string(sql)};
    // Skipping comments means a keyword that appears only inside a comment never matches.
    parser.OmitComment = true;
    for (int k = parser.Next(); k != lcEnd; k = parser.Next())
        if (k == kind) return true;
    return false;
}

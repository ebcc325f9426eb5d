#pragma once
// The MySQL statement splitter, by the conventions of the MySQL command-line client:
//   - ";" (the script's Delimiter) ends a statement, except inside strings, quoted names and
//     comments; empty statements are dropped; a comment belongs to the statement after it;
//   - "DELIMITER xx" at the start of a statement sets another delimiter (the command itself is
//     recorded as an omitted statement); a two-character delimiter such as "$$" arrives from the
//     lexer as two symbol tokens and is recognised as a pair;
//   - a line that starts with a lone "/" ends the statement;
//   - "CREATE FUNCTION", "CREATE PROCEDURE" and "CREATE TRIGGER" while ";" is in force make ";" no
//     delimiter for that statement: it runs to a lone "/" line or to the end of the text.
#include "db/DAScript.h"

enum class TDelimiterState { dsNone, dsDelimiter, dsBlank, dsValue, dsSet };

class TMyScriptProcessor : public TDAScriptProcessor {
public:
    using TDAScriptProcessor::TDAScriptProcessor;

protected:
    bool SplitNext(TSplitStatement& st) override;
    std::unique_ptr<TParser> CreateParser(std::string text) override;

private:
    // A token that ends a statement while a DELIMITER-set delimiter is in force: its text is the
    // delimiter, or, for a two-character delimiter, it is the second character and the previous
    // significant token was the first.
    bool IsDelimiterToken(std::string_view token, std::string_view prevSignificant) const;

    TDelimiterState FDelimiterState = TDelimiterState::dsNone;
    int FPrevCode = 0;  // kinds of the last two tokens other than blanks and comments
    int FCurrCode = 0;
};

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
// Statement positions and columns count UTF-16 code units of the script text (the lexer's byte
// positions are converted as the tokens go by).
#include "db/DAScript.h"
#include "db/Utf16Positions.h"

#include <memory>
#include <string>
#include <string_view>

enum class TDelimiterState { dsNone, dsDelimiter, dsBlank, dsValue, dsSet };

class TMyScriptProcessor : public TDAScriptProcessor {
public:
    using TDAScriptProcessor::TDAScriptProcessor;

protected:
    bool SplitNext(TSplitStatement& st) override;
    std::unique_ptr<TParser> CreateParser(std::string text) override;

private:
    // Where a statement starts or ends: UTF-16 position, line and column.
    struct TTextPoint {
        std::int64_t Pos = 0, Line = 0, Col = 0;
    };
    // The statement being split, from its first token to the token that ends it.
    struct TSplitState {
        // Which end rules apply depends only on the delimiter in force, fixed for the whole call.
        bool ScriptDelimiterInForce = false;  // the delimiter in force is the script's Delimiter
        bool SemicolonInForce = false;
        TUtf16Counter* Units = nullptr;       // UTF-16 positions over the parser's text
        std::string Text;
        std::string NewDelimiter;            // value of a DELIMITER command so far
        int StatementType = stOrdinary;
        std::size_t Appended = 0;            // tokens in the statement so far
        TTextPoint Start, End, EndBefore;    // EndBefore: End before the last token was appended
        std::size_t LastAppendedLength = 0;
        char LastChar = 0;                   // last character of the statement so far
        std::string_view PrevSignificant;    // last token before this one other than a blank or a comment
        std::string_view Last;               // the token before this one
        int LastKind = -1;
    };

    // The steps of SplitNext, in the order they apply to each token.
    void StartStatement(TSplitState& s);
    void NotePreviousSignificant(TSplitState& s) const;
    void TrackDelimiterValue(TSplitState& s, int kind, std::string_view token);
    bool EndsStatement(const TSplitState& s, int kind, std::string_view token, bool& slashKept);
    void TrackTokenKinds(TSplitState& s, int kind);
    void AppendToken(TSplitState& s, int kind, std::string_view token, bool slashKept);
    void DropDelimiterHalf(TSplitState& s, int kind) const;
    void Produce(TSplitState& s, TSplitStatement& st);

    // A token that ends a statement while a DELIMITER-set delimiter is in force: its text is the
    // delimiter, or, for a two-character delimiter, it is the second character and the previous
    // significant token was the first.
    bool IsDelimiterToken(std::string_view token, std::string_view prevSignificant) const;
    // The lexer's byte position (with its line and byte column) as a UTF-16 point. The line start
    // is counted first: it lies behind the position, where the counter still knows it.
    static TTextPoint PointAt(TUtf16Counter& units, std::size_t bytePos, std::int64_t line, std::int64_t byteCol) {
        const std::int64_t lineStart = units.Units(bytePos - static_cast<std::size_t>(byteCol));
        const std::int64_t pos = units.Units(bytePos);
        return {pos, line, pos - lineStart};
    }

    TDelimiterState FDelimiterState = TDelimiterState::dsNone;
    int FPrevCode = 0;  // kinds of the last two tokens other than blanks and comments
    int FCurrCode = 0;
};

#include "db/MyScriptProcessor.h"

#include "db/MyParser.h"

namespace {

// Where a statement starts or ends: byte position, line and column.
struct TTextPoint {
    std::int64_t Pos = 0, Line = 0, Col = 0;
};

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Token text equal to a delimiter; most delimiters and tokens are one character long.
inline bool SameText(std::string_view a, const std::string& b) {
    return a.size() == b.size() && (a.size() == 1 ? a[0] == b[0] : a == std::string_view(b));
}

}  // namespace

std::unique_ptr<TParser> TMyScriptProcessor::CreateParser(std::string text) {
    // Blanks and comments come back, keywords as written, strings with their quotes: the token
    // texts joined give the script text back, so a statement is a contiguous piece of it.
    auto parser = std::make_unique<TMyParser>(std::move(text));
    parser->OmitBlank = false;
    parser->OmitComment = false;
    parser->Uppered = false;
    parser->QuotedString = false;
    return parser;
}

bool TMyScriptProcessor::IsDelimiterToken(std::string_view token, std::string_view prevSignificant) const {
    if (SameText(token, FCurrDelimiter)) return true;
    return FCurrDelimiter.size() == 2 && token.size() == 1 && token[0] == FCurrDelimiter[1] &&
           prevSignificant.size() == 1 && prevSignificant[0] == FCurrDelimiter[0];
}

bool TMyScriptProcessor::SplitNext(TSplitStatement& st) {
    TParser& p = *FParser;
    // Which end rules apply depends only on the delimiter in force, fixed for the whole step.
    const bool scriptDelimiterInForce = FCurrDelimiter == Script()->Delimiter;
    const bool semicolonInForce = FCurrDelimiter == ";";
    // While the list is built only positions are kept; the text is needed when running.
    const bool buildText = !StatementsPopulating();

    // The token texts below are views into the parser's text (no upper-casing, no unquoting),
    // so they stay valid for the whole step.
    FDelimiterState = TDelimiterState::dsNone;
    std::string newDelimiter;
    int statementType = stOrdinary;
    FPrevCode = FCurrCode = 0;
    std::string text;
    std::size_t appended = 0;           // tokens in the statement so far
    TTextPoint start, end, endBefore;  // endBefore: end before the last token was appended
    std::size_t lastAppendedLength = 0;
    char lastChar = 0;                  // last character of the statement so far
    std::string_view prevSignificant, last;
    int lastKind = -1;

    for (;;) {
        const int kind = p.Next();
        const std::string_view tok = p.Token();
        bool slashKept = false;  // a "/" at a line start that ended nothing (lexer stepped back)

        if (lastKind != -1 && lastKind != lcBlank && lastKind != lcComment) prevSignificant = last;

        // Value of a DELIMITER command: everything up to the next blank (or the delimiter in force).
        if (FDelimiterState == TDelimiterState::dsBlank && kind != lcBlank)
            FDelimiterState = TDelimiterState::dsValue;
        if (FDelimiterState == TDelimiterState::dsValue) {
            if (IsDelimiterToken(tok, prevSignificant)) {
                FDelimiterState = TDelimiterState::dsSet;
                if (newDelimiter.empty())
                    newDelimiter = FCurrDelimiter;
                else if (FCurrDelimiter.size() > 1 && newDelimiter.back() == FCurrDelimiter[0])
                    newDelimiter.pop_back();  // first half of a two-character delimiter
            } else if (kind == lcBlank || kind == lcEnd) {
                FDelimiterState = TDelimiterState::dsSet;
            } else {
                newDelimiter += tok;
            }
        } else if (FDelimiterState == TDelimiterState::dsDelimiter && kind == lcBlank) {
            FDelimiterState = TDelimiterState::dsBlank;
        }

        bool ends = FDelimiterState == TDelimiterState::dsSet || kind == lcEnd;
        if (!ends && kind != lcString) {
            if (scriptDelimiterInForce) {
                if (statementType != stStoredProgram && SameText(tok, FCurrDelimiter)) {
                    ends = true;
                } else if (kind == lcSymbol && tok[0] == '/' && p.TokenCol() == 0) {
                    // A "/" alone on its line (up to the line break or the end) ends the statement.
                    const int next = p.Next();
                    if (next == lcEnd || (next == lcBlank && HasLineBreak(p.Token()))) {
                        ends = true;
                    } else {
                        p.Back();
                        slashKept = true;
                    }
                }
            } else if (IsDelimiterToken(tok, prevSignificant)) {
                ends = true;
            }
        }

        if (!ends) {
            if (kind != lcBlank && kind != lcComment) {
                FPrevCode = FCurrCode;
                FCurrCode = kind;
                // DELIMITER is a client command only as the first word of a statement; a column
                // or alias named "delimiter" further on must not swallow the statement.
                if (kind == kwDELIMITER && FPrevCode == 0) {
                    FDelimiterState = TDelimiterState::dsDelimiter;
                    statementType = stDelimiter;
                } else if (semicolonInForce && FPrevCode == kwCREATE &&
                           (kind == kwFUNCTION || kind == kwPROCEDURE || kind == kwTRIGGER)) {
                    statementType = stStoredProgram;
                }
            }
            if (!(appended == 0 && kind == lcBlank)) {  // leading blanks are skipped
                // After a step back the lexer no longer describes the "/": it is one character
                // in column 0 of the line the lexer is on again.
                const TTextPoint tokStart =
                    slashKept ? TTextPoint{static_cast<std::int64_t>(p.Pos()) - 1, p.Line(), 0}
                              : TTextPoint{static_cast<std::int64_t>(p.TokenPos()), p.TokenLine(), p.TokenCol()};
                const TTextPoint tokLast =
                    slashKept ? tokStart
                              : TTextPoint{static_cast<std::int64_t>(p.TokenEnd()) - 1, p.TokenLastLine(), p.TokenLastCol()};
                if (appended == 0) start = tokStart;
                if (buildText) text += tok;
                ++appended;
                endBefore = end;
                end = tokLast;
                lastAppendedLength = tok.size();
                lastChar = tok.back();
            }
            last = tok;
            lastKind = kind;
            continue;
        }

        // The statement ends at this token (which is not part of it).
        // The first token is never a blank, and every other kind of token holds a character
        // above U+0020, so the statement is empty exactly when nothing was appended (or only
        // the one character removed here).
        if (kind != lcEnd && FCurrDelimiter.size() > 1 && appended > 0 &&
            static_cast<unsigned char>(FCurrDelimiter[0]) < 0x80 && lastChar == FCurrDelimiter[0]) {
            // The first half of a two-character delimiter was taken into the statement.
            if (buildText) text.pop_back();
            if (lastAppendedLength <= 1) {
                end = endBefore;
                --appended;
            } else {
                --end.Pos;
                --end.Col;
            }
        }
        if (appended == 0) {
            if (kind == lcEnd) return false;
            // Nothing but a delimiter (";;"): go on with the next token.
            text.clear();
            appended = 0;
            statementType = stOrdinary;
            FDelimiterState = TDelimiterState::dsNone;
            newDelimiter.clear();
            FPrevCode = FCurrCode = 0;
            last = tok;
            lastKind = kind;
            continue;
        }

        st.Omit = FDelimiterState == TDelimiterState::dsSet;
        if (st.Omit && !newDelimiter.empty()) FCurrDelimiter = newDelimiter;
        st.Text = std::move(text);
        st.StatementType = statementType;
        st.StartPos = start.Pos;
        st.StartLine = start.Line;
        st.StartOffset = start.Col;
        st.EndPos = end.Pos;
        st.EndLine = end.Line;
        st.EndOffset = end.Col;
        return true;
    }
}

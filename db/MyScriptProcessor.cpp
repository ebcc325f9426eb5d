#include "db/MyScriptProcessor.h"

#include "db/MyParser.h"

namespace {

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

// One statement per call; each token read goes through the steps below in this order. The token
// texts are views into the parser's text (no upper-casing, no unquoting), valid for the whole call.
bool TMyScriptProcessor::SplitNext(TSplitStatement& st) {
    TParser& p = *FParser;
    TSplitState s;
    s.ScriptDelimiterInForce = FCurrDelimiter == Script()->Delimiter;
    s.SemicolonInForce = FCurrDelimiter == ";";
    s.Units = &p.Utf16Units();
    StartStatement(s);
    for (;;) {
        const int kind = p.Next();
        const std::string_view token = p.Token();
        NotePreviousSignificant(s);
        TrackDelimiterValue(s, kind, token);
        bool slashKept = false;  // a "/" at a line start that ended nothing (the lexer stepped back)
        if (!EndsStatement(s, kind, token, slashKept)) {
            TrackTokenKinds(s, kind);
            AppendToken(s, kind, token, slashKept);
        } else {
            DropDelimiterHalf(s, kind);
            if (s.Appended > 0) {
                Produce(s, st);
                return true;
            }
            if (kind == lcEnd) return false;
            StartStatement(s);  // nothing but a delimiter (";;"): go on with the next token
        }
        s.Last = token;
        s.LastKind = kind;
    }
}

void TMyScriptProcessor::StartStatement(TSplitState& s) {
    FDelimiterState = TDelimiterState::dsNone;
    FPrevCode = FCurrCode = 0;
    s.Text.clear();
    s.NewDelimiter.clear();
    s.StatementType = stOrdinary;
    s.Appended = 0;
}

// 1. The token read before this one is the previous significant token unless it was a blank or a
//    comment.
void TMyScriptProcessor::NotePreviousSignificant(TSplitState& s) const {
    if (s.LastKind != -1 && s.LastKind != lcBlank && s.LastKind != lcComment) s.PrevSignificant = s.Last;
}

// 2. The value of a DELIMITER command: everything up to the next blank (or the delimiter in force).
void TMyScriptProcessor::TrackDelimiterValue(TSplitState& s, int kind, std::string_view token) {
    if (FDelimiterState == TDelimiterState::dsBlank && kind != lcBlank) FDelimiterState = TDelimiterState::dsValue;
    if (FDelimiterState == TDelimiterState::dsValue) {
        if (IsDelimiterToken(token, s.PrevSignificant)) {
            FDelimiterState = TDelimiterState::dsSet;
            if (s.NewDelimiter.empty())
                s.NewDelimiter = FCurrDelimiter;
            else if (FCurrDelimiter.size() > 1 && s.NewDelimiter.back() == FCurrDelimiter[0])
                s.NewDelimiter.pop_back();  // first half of a two-character delimiter
        } else if (kind == lcBlank || kind == lcEnd) {
            FDelimiterState = TDelimiterState::dsSet;
        } else {
            s.NewDelimiter += token;
        }
    } else if (FDelimiterState == TDelimiterState::dsDelimiter && kind == lcBlank) {
        FDelimiterState = TDelimiterState::dsBlank;
    }
}

// 3. The end test: a finished DELIMITER command, the end of the text, the delimiter (not inside a
//    stored program while the script's own delimiter is in force), or a "/" alone on its line.
bool TMyScriptProcessor::EndsStatement(const TSplitState& s, int kind, std::string_view token, bool& slashKept) {
    if (FDelimiterState == TDelimiterState::dsSet || kind == lcEnd) return true;
    if (kind == lcString) return false;
    if (!s.ScriptDelimiterInForce) return IsDelimiterToken(token, s.PrevSignificant);
    if (s.StatementType != stStoredProgram && SameText(token, FCurrDelimiter)) return true;
    if (kind != lcSymbol || token[0] != '/' || FParser->TokenCol() != 0) return false;
    // A "/" alone on its line (up to the line break or the end) ends the statement.
    const int next = FParser->Next();
    if (next == lcEnd || (next == lcBlank && HasLineBreak(FParser->Token()))) return true;
    FParser->Back();
    slashKept = true;
    return false;
}

// 4. (IsDelimiterToken, below.)
// 5a. Token kinds, blanks and comments ignored: DELIMITER as the first word makes the statement a
//     DELIMITER command (a column or alias named "delimiter" further on must not swallow the
//     statement); CREATE FUNCTION / PROCEDURE / TRIGGER while ";" is in force a stored program.
void TMyScriptProcessor::TrackTokenKinds(TSplitState& s, int kind) {
    if (kind == lcBlank || kind == lcComment) return;
    FPrevCode = FCurrCode;
    FCurrCode = kind;
    if (kind == kwDELIMITER && FPrevCode == 0) {
        FDelimiterState = TDelimiterState::dsDelimiter;
        s.StatementType = stDelimiter;
    } else if (s.SemicolonInForce && FPrevCode == kwCREATE &&
               (kind == kwFUNCTION || kind == kwPROCEDURE || kind == kwTRIGGER)) {
        s.StatementType = stStoredProgram;
    }
}

// 5b. The token joins the statement, which now ends at its last character; leading blanks are
//     skipped (the start moves past them), comments stay.
void TMyScriptProcessor::AppendToken(TSplitState& s, int kind, std::string_view token, bool slashKept) {
    if (s.Appended == 0 && kind == lcBlank) return;
    const TParser& p = *FParser;
    TTextPoint first, last;
    if (slashKept) {
        // After a step back the lexer no longer describes the "/": it is one character in column
        // 0 of the line the lexer is on again.
        first = last = PointAt(*s.Units, p.Pos() - 1, p.Line(), 0);
    } else {
        first = PointAt(*s.Units, p.TokenPos(), p.TokenLine(), p.TokenCol());
        // The last character ends where the token does: a UTF-16 position is that of its last unit.
        last = PointAt(*s.Units, p.TokenEnd(), p.TokenLastLine(), p.TokenLastCol() + 1);
        --last.Pos;
        --last.Col;
    }
    if (s.Appended == 0) s.Start = first;
    // While the list is built only positions are kept; the text is needed when running.
    if (!StatementsPopulating()) s.Text += token;
    ++s.Appended;
    s.EndBefore = s.End;
    s.End = last;
    s.LastAppendedLength = token.size();
    s.LastChar = token.back();
}

// 6a. With a two-character delimiter the first half was taken into the statement before the
//     second showed that it was one: it goes again. The first token is never a blank, and every
//     other kind of token holds a character above U+0020, so the statement is empty exactly when
//     nothing was appended (or only the one character removed here).
void TMyScriptProcessor::DropDelimiterHalf(TSplitState& s, int kind) const {
    if (kind == lcEnd || FCurrDelimiter.size() <= 1 || s.Appended == 0 ||
        static_cast<unsigned char>(FCurrDelimiter[0]) >= 0x80 || s.LastChar != FCurrDelimiter[0])
        return;
    if (!StatementsPopulating()) s.Text.pop_back();
    if (s.LastAppendedLength <= 1) {
        s.End = s.EndBefore;
        --s.Appended;
    } else {
        --s.End.Pos;
        --s.End.Col;
    }
}

// 6b. The statement: a DELIMITER command is omitted and sets the delimiter in force.
void TMyScriptProcessor::Produce(TSplitState& s, TSplitStatement& st) {
    st.Omit = FDelimiterState == TDelimiterState::dsSet;
    if (st.Omit && !s.NewDelimiter.empty()) FCurrDelimiter = s.NewDelimiter;
    st.Text = std::move(s.Text);
    st.StatementType = s.StatementType;
    st.StartPos = s.Start.Pos;
    st.StartLine = s.Start.Line;
    st.StartOffset = s.Start.Col;
    st.EndPos = s.End.Pos;
    st.EndLine = s.End.Line;
    st.EndOffset = s.End.Col;
}

#pragma once
// The MySQL lexer: the token rules of TParser with the MySQL keyword list (67 words, the 42
// general SQL words followed by 25 MySQL words). Each keyword is a token kind of its own.
//
// Typical use (macros: blanks kept, case kept, so joining the token texts gives the input back):
//   TMyParser p(text);
//   p.OmitBlank = false; p.Uppered = false;
//   for (int k = p.Next(); k != lcEnd; k = p.Next()) { ... p.Kind(), p.Token() ... }
#include "db/CRParser.h"

// Keyword kinds, in table order.
enum TMyKeywordKind : int {
    // general SQL words
    kwALL = lcKeywordFirst, kwAND, kwAS, kwBEGIN, kwBY, kwCOMMIT, kwDELETE, kwEND, kwEXECUTE,
    kwFETCH, kwFOR, kwFROM, kwFULL, kwGROUP, kwHAVING, kwINNER, kwINSERT, kwINTO, kwIS, kwJOIN,
    kwLEFT, kwLIMIT, kwLOCK, kwMINUS, kwNOT, kwOFFSET, kwON, kwOR, kwORDER, kwOUTER, kwRELEASE,
    kwRETURNING, kwRIGHT, kwROLLBACK, kwSAVEPOINT, kwSELECT, kwSET, kwTO, kwTRANSACTION, kwUNION,
    kwUPDATE, kwWHERE,
    // MySQL words
    kwCHARSET, kwCOLUMNS, kwCREATE, kwCROSS, kwDELIMITER, kwDESC, kwDESCRIBE, kwDISTINCTROW,
    kwENGINES, kwEXPLAIN, kwFORCE, kwFUNCTION, kwHANDLER, kwIGNORE, kwNATURAL, kwPRIVILEGES,
    kwPROCEDURE, kwPROCESSLIST, kwREPLACE, kwSHOW, kwSLAVE, kwSTATUS, kwSTRAIGHT_JOIN, kwTRIGGER,
    kwUSE,
    kwMyLast = kwUSE,
};

class TMyParser : public TSQLParser {
public:
    explicit TMyParser(std::string text);

    static const TKeywordTable& Keywords();
    // Kind of `word` (any case) or 0 when it is no MySQL keyword.
    static int KeywordKind(std::string_view word) { return Keywords().Find(word); }
    // Upper-case word of a keyword kind; empty for other kinds.
    static std::string_view KeywordName(int kind);
};

// Whether `sql` holds the keyword `kind` as a token (not inside strings, quoted names or
// comments). Throws EParserError on a character the lexer does not know.
bool SqlHasKeyword(std::string_view sql, int kind);

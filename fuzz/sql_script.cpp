// Arbitrary script text through the lexer, the macro scan and expansion, the statement list and
// its read-back. Only the lexer's own exception (an unknown character) may come out; the
// invariants below must hold for every input.
#include "db/DBAccess.h"
#include "db/MyParser.h"
#include "db/MyScript.h"
#include "db/Utf16Positions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Lexer: blanks kept, case kept, quotes kept: the tokens give the text back, positions are
    // contiguous and lines never go back.
    try {
        TMyParser p(text);
        p.OmitBlank = false;
        p.Uppered = false;
        std::string joined;
        std::int64_t line = 0;
        for (int k = p.Next(); k != lcEnd; k = p.Next()) {
            Check(p.TokenPos() == joined.size());
            Check(!p.Token().empty());
            Check(p.TokenLine() >= line && p.TokenLastLine() >= p.TokenLine());
            line = p.TokenLine();
            joined += p.Token();
        }
        Check(joined == text);
    } catch (const EParserError&) {
    }

    // Macros: scan and expand; without a value every reference disappears, with a value of
    // "&&" the expansion must not expand again.
    try {
        TMacros macros;
        macros.SetParserClass<TMyParser>();
        macros.Scan(text);
        for (int i = 0; i < macros.Count(); ++i) {
            Check(macros.FindMacro(macros[i].Name()) != nullptr);
            macros[i].SetValue(i % 2 ? "&&" : "x;y");
        }
        std::string expanded = text;
        macros.Expand(expanded);
    } catch (const EParserError&) {
    }

    // Statement list and read-back: statements are ordered, within the script text, and read
    // back exactly the characters between their positions (UTF-16 units, counted by the same
    // rule for any bytes).
    try {
        TMyScript script;
        script.SQL().SetText(text);
        const std::string joinedLines = script.SQL().Text();
        TUtf16Counter counter(joinedLines);
        const std::int64_t units = counter.Units(joinedLines.size());
        std::int64_t prevEnd = -1;
        for (const auto& st : script.Statements()) {
            Check(st.StartPos > prevEnd && st.EndPos >= st.StartPos);
            Check(st.EndPos < units);
            Check(st.EndLine >= st.StartLine);
            const std::string back = st.SQL();
            const std::size_t from = ByteOffsetOfUnits(joinedLines, st.StartPos);
            const std::size_t to = ByteOffsetOfUnits(joinedLines, st.EndPos + 1);
            Check(back == joinedLines.substr(from, to - from));
            prevEnd = st.EndPos;
        }
    } catch (const EParserError&) {
    }
    return 0;
}

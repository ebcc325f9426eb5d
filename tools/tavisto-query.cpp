// tavisto-query: runs one SQL text as a query dataset (TMyQuery) and prints its fields and rows.
//
//   tavisto-query --server HOST [--port N] --user U --password P [--database D]
//                 [--macro NAME=VALUE]... SQL
//
// Output, UTF-8, one item a line, TAB-separated:
//   fields<TAB>NAME:TYPE:SIZE<TAB>...      TYPE the field type name (String, Integer, Boolean, ...)
//   row<TAB>VALUE<TAB>...                  one per record, each value as AsString, NULL as \N
//   count<TAB>N                            RecordCount
//   error<TAB>CLASS<TAB>CODE<TAB>MESSAGE   on an exception (CODE the server's error code, else 0)
// In values and messages a backslash is written \\, TAB \t, CR \r and LF \n, so every item stays
// on its line and \N cannot be mistaken for a value.
// Exit status: 0 done, 1 after an error line, 2 bad usage.
#include "DbToolArgs.h"

#include <cstdio>
#include <string>

namespace {

// Backslash, TAB, CR and LF escaped, so that values keep their fields and \N stays NULL's alone.
std::string Escape(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\\': r += "\\\\"; break;
        case '\t': r += "\\t"; break;
        case '\r': r += "\\r"; break;
        case '\n': r += "\\n"; break;
        default: r += c;
        }
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    TDbToolArgs args;
    std::string why;
    if (!args.Parse(argc, argv, why)) {
        std::fprintf(stderr,
                     "tavisto-query: %s\n"
                     "usage: tavisto-query --server HOST [--port N] --user U --password P [--database D]\n"
                     "                     [--macro NAME=VALUE]... SQL\n",
                     why.c_str());
        return 2;
    }

    try {
        TMyConnection connection;
        args.Apply(connection);
        TMyQuery query("qry");
        query.SetConnection(&connection);
        query.SQL().SetText(args.Argument);
        for (const auto& m : args.Macros) query.MacroByName(m.first).SetValue(m.second);
        query.Open();

        std::string line = "fields";
        for (TField* f : query.Fields())
            line += "\t" + Escape(f->FieldName()) + ":" + FieldTypeName(f->DataType()) + ":" + std::to_string(f->Size());
        std::printf("%s\n", line.c_str());
        for (query.First(); !query.Eof(); query.Next()) {
            line = "row";
            for (TField* f : query.Fields()) line += "\t" + (f->IsNull() ? std::string("\\N") : Escape(f->AsString()));
            std::printf("%s\n", line.c_str());
        }
        std::printf("count\t%d\n", query.RecordCount());
        query.Close();
        connection.Close();
    } catch (const std::exception& e) {
        return PrintErrorLine(e, Escape);
    }
    return 0;
}

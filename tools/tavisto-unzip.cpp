// tavisto-unzip ARCHIVE DIR: extracts every entry of ARCHIVE into DIR the way the update
// wizard does (create folders, restore paths), and prints one line per failed entry:
//   failed<TAB>ENTRY-NAME<TAB>ERROR-CLASS<TAB>CODE
// or, when the archive cannot be used at all:
//   error<TAB>CLASS<TAB>ERRORCODE<TAB>MESSAGE      (exit status 1)
// Exit status 0 otherwise, 2 on bad usage. CR, LF and TAB inside fields are written \r, \n, \t.
#include <cstdio>
#include <string>

#include "zip/AbUnzper.h"

namespace {

std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

const char* ErrorClassName(TAbErrorClass errorClass)
{
    switch (errorClass) {
    case ecArchive: return "ecArchive";
    case ecInOutError: return "ecInOutError";
    case ecFilerError: return "ecFilerError";
    case ecFileCreateError: return "ecFileCreateError";
    case ecFileOpenError: return "ecFileOpenError";
    case ecCabError: return "ecCabError";
    case ecOther: break;
    }
    return "ecOther";
}

int ReportError(const char* className, int code, const std::string& message)
{
    std::printf("error\t%s\t%d\t%s\n", className, code, Escape(message).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavisto-unzip ARCHIVE DIR\n");
        return 2;
    }
    TAbUnZipper UnZipper;
    UnZipper.OnProcessItemFailure = [](TAbBaseBrowser&, TAbArchiveItem& item, TAbProcessType,
                                       TAbErrorClass errorClass, int errorCode) {
        std::printf("failed\t%s\t%s\t%d\n", Escape(item.FileName).c_str(), ErrorClassName(errorClass), errorCode);
    };
    try {
        UnZipper.ExtractOptions = eoCreateDirs | eoRestorePath;
        UnZipper.SetBaseDirectory(argv[2]);
        UnZipper.SetFileName(argv[1]);
        UnZipper.ExtractFiles("*.*");
        UnZipper.CloseArchive();
    } catch (const EAbException& e) {
        return ReportError(e.ClassName(), e.ErrorCode, e.Message());
    } catch (const EInOutError& e) {
        return ReportError(e.ClassName(), e.ErrorCode, e.Message());
    } catch (const Exception& e) {
        return ReportError(e.ClassName(), 0, e.Message());
    } catch (const std::exception& e) {
        return ReportError("Exception", 0, e.what());
    }
    return 0;
}

#pragma once
// Recognising the kind of an archive file: first by its extension, then by its content.
#include <string>

#include "AbZipTyp.h"

// Kind named by the file's extension (".ZIP", ".JAR", ".EXE", ".TAR", ".GZ", ".TGZ", ".CAB",
// ".BZ2", ".TBZ", case ignored); anything else is atUnknown.
TAbArchiveType AbArchiveTypeFromExtension(const std::string& fileName);

// Opens the file read-only and checks its content: a known extension runs only its own kind's
// check, an unknown one runs self-extracting zip, zip, tar, gzip, bzip2, cabinet in that order
// and takes the first that answers. atUnknown when nothing fits. Raises the platform's open error.
TAbArchiveType AbDetermineArcType(const std::string& fileName);

// Content checks of the kinds this reader does not open; they only need to tell such files
// apart from zip files. The stream position is restored.
TAbArchiveType VerifyTar(TStream& stream);
TAbArchiveType VerifyGzip(TStream& stream);
TAbArchiveType VerifyBzip2(TStream& stream);
TAbArchiveType VerifyCab(TStream& stream);

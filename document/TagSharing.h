#pragma once

#include "TagSymbolsExport.h"

#include <string>
#include <vector>

// The companion PLC tool shares tag tables as CODESYS symbol files ("<name>.xml") in the
// tag-sharing folder. These entry points fill the tag-table list from that folder and
// turn shared tag names into PLC addresses through the documents' address library, which
// exports (C linkage):
//   void GetOffsetAddr(char* address, int kind, int amount, int one, char* result);
//   int CheckPLCValueRange(const char* area, const char* rest, int zero);
// GetOffsetAddr shifts the station-qualified address ("1@D100") by amount bits (kind 0),
// 16-bit words (1) or bytes (4) into result (257 bytes), again station-qualified.
// CheckPLCValueRange is nonzero when the area is bit-addressed.

typedef void (*GetOffsetAddrFn)(char* address, int kind, int amount, int one, char* result);
typedef int (*CheckPLCValueRangeFn)(const char* area, const char* rest, int zero);

// The tag-sharing folder with a trailing '/': the one set by SetTagSharingFolder, else
// the environment variable TAGSYMBOLS_TAGSHARING_DIR (when not empty), else
// "/var/lib/Morvane/KEZStudio/TagSharing/".
TAGSYMBOLS_EXPORT std::wstring GetTagSharingFolder();

// True when a table name can name a file in the tag-sharing folder: not empty, no '/' or
// '\\', no NUL, not "." or "..".
TAGSYMBOLS_EXPORT bool IsTagSharingName(const std::string& name);

extern "C" {

// Sets the folder (a trailing '/' is added when missing); null or empty restores the
// default.
TAGSYMBOLS_EXPORT void SetTagSharingFolder(const wchar_t* folder);

// Replaces the tag-table list with the shared tables named (names in the ANSI code page);
// names that are unusable, missing or do not load are skipped. An empty names list keeps
// the list as it is. Returns 1.
TAGSYMBOLS_EXPORT int TagSharingSymboImport(std::vector<std::string> names,
                                            std::wstring garbageDir);
// The PLC address of a shared tag (with its offsets applied) into out (outSize bytes with
// the terminator); 1 on success. 0 with out untouched when the tag is unknown, has no
// address, the library lacks either function, the library's answer holds no "@", or the
// address does not fit outSize.
TAGSYMBOLS_EXPORT int TryGetAddress(std::string name, char* out, int outSize);
// Memory units of a shared tag into len: 0 for a bit or Bool, 100 for TIMER and COUNTER,
// else 1. 0 with len untouched when the tag is unknown.
TAGSYMBOLS_EXPORT int TryGetMemLen(std::string name, int& len);

} // extern "C"

#pragma once

#include <cstddef>

// Conversion between 8-bit text in a Windows-numbered code page and wide text (UTF-32).
// 65001 is UTF-8 (converted here, without iconv); 0 is the process ANSI code page; any
// other n is the iconv charset "CP<n>", whose descriptors stay open for the process.
// Bytes that are not valid in the source become U+FFFD; characters the target lacks
// become '?'. Results that do not fit fail and leave the output untouched.
// Not thread-safe: the descriptor cache serves one calling thread.
class CodePage {
public:
    enum { Ansi = 0, Utf8 = 65001, DefaultAnsi = 1252 };

    // The code page that 0 stands for: the value set by SetAnsi, else the environment
    // variable TAGSYMBOLS_ANSI_CODEPAGE (when a positive number), else 1252.
    static int GetAnsi();
    // Sets the ANSI code page; a value of 0 or below restores the default.
    static void SetAnsi(int codePage);

    // Converts len bytes of text to at most room wide characters at out (no terminator).
    // Returns the number of characters written, or -1 when the code page is unknown, an
    // argument is null, or the result needs more than room characters (out untouched).
    static long ToWide(int codePage, const char* text, size_t len, wchar_t* out, size_t room);
    // Converts len wide characters to at most room bytes at out (no terminator). Returns
    // the number of bytes written, or -1 as for ToWide.
    static long FromWide(int codePage, const wchar_t* text, size_t len, char* out, size_t room);
};

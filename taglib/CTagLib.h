#pragma once

#include "TagSymbolsExport.h"

#include <string>

typedef unsigned short u16;

// Static utilities shared by the whole library: the flat memory arena, the rotating
// conversion buffers and code-page conversions, and the tag reference text syntax.
// Nothing here is thread-safe: the class-wide buffers serve one calling thread.
class TAGSYMBOLS_EXPORT CTagLib {
public:
    // ---- Flat memory arena -------------------------------------------------------
    struct FlatMemBlock {
        FlatMemBlock* next;
        unsigned free; // free payload bytes at the block's end
    };
    struct FlatMem {
        unsigned used;         // bytes handed out since creation or the last clear (rounded)
        unsigned blockSize;    // payload bytes of every block; also the largest request
        FlatMemBlock* head;    // active blocks, newest first
        unsigned blockCount;   // blocks made since creation or the last clear (1 after init)
        FlatMemBlock* retired; // blocks no longer searched for room
    };

    // New arena whose first block shares its allocation; null when out of memory.
    static FlatMem* FlatMemInit(unsigned blockSize);
    // 8-byte aligned room for size bytes; null when size exceeds the block size or no
    // new block can be had.
    static void* FlatMemAlloc(FlatMem* arena, unsigned size);
    // Copy of text (with terminator) inside the arena; null on failure.
    static wchar_t* FlatMemDupString(FlatMem* arena, const wchar_t* text);
    // Frees every block but the first and resets the arena; earlier pointers die.
    static void FlatMemClear(FlatMem* arena);
    // Frees everything; null is accepted.
    static void FlatMemRelease(FlatMem* arena);

    // ---- Rotating scratch buffers ------------------------------------------------
    static const int MaxConvLength;           // 25,600
    static const unsigned short codeTable[2]; // {0 (ANSI), 65001 (UTF-8)}

    // count characters in the wide ring; restarts at the start when they do not fit.
    // Null for a negative count or one above 25,600.
    static wchar_t* AllocBufW(int count);
    // count bytes in the 8-bit ring (wrap limit 12,800); null as for AllocBufW.
    static char* AllocBufMulti(int count);

    // ---- Code-page conversions ---------------------------------------------------
    // room counts characters without the terminator (256 when below 1). With out
    // null the text goes to the matching ring. Null when the text does not fit or
    // the conversion fails; never a cut text.
    static wchar_t* Multi2W(const char* text, int codePage, wchar_t* out = nullptr, int room = 0);
    static char* W2Multi(const wchar_t* text, int codePage, char* out = nullptr, int room = 0);
    static wchar_t* Ascii2W(const char* text, wchar_t* out = nullptr, int room = 0);
    static wchar_t* Utf82W(const char* text, wchar_t* out = nullptr, int room = 0);
    static char* W2Ascii(const wchar_t* text, char* out = nullptr, int room = 0);
    static char* W2Utf8(const wchar_t* text, char* out = nullptr, int room = 0);
    static char* Ascii2Utf8(const char* text, char* out = nullptr, int room = 0);
    static char* Utf82Ascii(const char* text, char* out = nullptr, int room = 0);

    // The process ANSI code page that code page 0 stands for (default 1252, or the
    // environment variable TAGSYMBOLS_ANSI_CODEPAGE).
    static int GetAnsiCodePage();
    static void SetAnsiCodePage(int codePage);

    // ---- Other text utilities ----------------------------------------------------
    // Heap copy of at most 256 bytes of text; null for null or empty text. Caller frees
    // with free().
    static const char* DupString(const char* text);
    // 1 for null, empty or only spaces and tabs; else 0.
    static int IsEmptyString(const char* text);
    // 1 when text survives ANSI -> wide -> UTF-8 unchanged (7-bit text); 0 if not; -1
    // when a conversion fails.
    static int IsAscii(const char* text);
    // Whole file plus a zero byte, caller frees with free(); null when missing, empty
    // or unreadable. size (may be null) receives the byte count.
    static char* GetFileData(const wchar_t* path, long* size);

    // ---- Tag reference syntax ----------------------------------------------------
    // Start of the path after the station prefix, or null for an empty path. Outputs
    // (each may be null): prefix length (with '@'), name length, bit (-1 for none).
    static const wchar_t* ParseTagAddressBuf(const wchar_t* text, int* prefixLen, int* nameLen,
                                             int* bit);
    static const char* ParseTagAddressBufM(const char* text, int* prefixLen, int* nameLen,
                                           int* bit);
    // 1 and the pieces, or 0 when the text does not parse (strings are emptied first).
    static int ParseTagAddress(const std::wstring& text, std::wstring& station, std::wstring& name,
                               std::wstring& bit);
    // Number of subscripts (1..3), 0 without subscripts, or -1/-2/-3 for a malformed
    // name, list or character. len < 1 means at most 256 characters.
    static int CheckDimension(int len, const wchar_t* text, int maxDims, int* nameLen, u16* first,
                              u16* second, u16* third);
    static int CheckDimensionM(int len, const char* text, int maxDims, int* nameLen, u16* first,
                               u16* second, u16* third);
    // Characters written (without terminator), or -1 when more than room.
    static int PrintSubscript(wchar_t* buf, int room, u16 value, int brackets);
    static int PrintSubscriptM(char* buf, int room, u16 value, int brackets);
    // {..}station<sep>rest with a new station ('*' when negative); null when the text
    // lacks '}' or the separator, or the result does not fit.
    static const char* SetStation(const char* text, int station, char separator, char* out,
                                  int room);
    // Moves index (and bit) by shift places; 1 on success, 0 out of range (nothing
    // changed), -1 when a bit move has no bit.
    static int EvalOffset(int count, const u16* upper, const u16* lower, u16* index, int shift,
                          int bits, int* bit);
};

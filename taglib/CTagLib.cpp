/*
 * Provides CTagLib's shared utilities: an arena that hands out 8-byte-rounded pieces first-fit
 * from a chain of fixed-size blocks; two static rings, wide and 8-bit, that hold short-lived
 * buffers and the default output of text conversions; code-page conversions built on
 * CodePage::ToWide and FromWide; and helpers that copy, test and read text. The first arena block
 * shares one allocation with the arena header, so that block is never freed on its own. A ring
 * result stays intact only until later takes wrap round and reuse its units. Conversions between
 * two 8-bit code pages pass through the wide ring.
 */
#include "CTagLib.h"

#include "CodePage.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

const int CTagLib::MaxConvLength = 25600;
const unsigned short CTagLib::codeTable[2] = {0, 65001};

namespace {

// ---- Arena ---------------------------------------------------------------------------

const unsigned kMaxActiveBlocks = 10;

// Offset of the first block inside the header's allocation, kept 8-byte aligned.
const size_t kFirstBlockOffset = (sizeof(CTagLib::FlatMem) + 7) & ~size_t(7);

// The first block sits right after the header, rounded up to 8 bytes so that its payload starts
// aligned.
CTagLib::FlatMemBlock* FirstBlock(CTagLib::FlatMem* arena) {
    return reinterpret_cast<CTagLib::FlatMemBlock*>(reinterpret_cast<char*>(arena) +
                                                    kFirstBlockOffset);
}

char* Payload(CTagLib::FlatMemBlock* block) {
    return reinterpret_cast<char*>(block + 1);
}

// Frees each block of a chain except the first block, which lives in the header's allocation and
// is freed along with it.
void FreeBlocks(CTagLib::FlatMem* arena, CTagLib::FlatMemBlock* list) {
    CTagLib::FlatMemBlock* first = FirstBlock(arena);
    while (list) {
        CTagLib::FlatMemBlock* next = list->next;
        if (list != first) std::free(list);
        list = next;
    }
}

// ---- Rotating buffers ----------------------------------------------------------------

wchar_t bufWideChar[25600];
// Next free unit of the wide ring; the multi-byte ring keeps its own index below.
int idxWideChar = 0;
char bufMulti[25600];
int idxMulti = 0;

// AllocBufMulti takes only from the lower half of the 8-bit ring, while TakeMultiRing and W2Multi
// may use all of it.
const int kMultiAllocLimit = 12800;

// count units of a ring at its index, or from its start when they do not fit below limit.
template <typename T> T* TakeRing(T* ring, int& idx, int limit, int count) {
    // The test is strict, so a take that would exactly fill the rest also restarts. Example: idx
    // 25000, limit 25600, count 700: 600 is not above 700, so the result is the ring's start and
    // idx becomes 700.
    if (count < 0 || count > CTagLib::MaxConvLength) return nullptr;
    if (limit - idx > count) {
        T* p = ring + idx;
        idx += count;
        return p;
    }
    idx = count;
    return ring;
}

// A room below 1 means a default of 256 units.
inline int EffectiveRoom(int room) {
    return room < 1 ? 256 : room;
}

// Converts text (whole, terminated) through convert(text, len, dst, room) into out, or
// into the ring buf/idx when out is null. Null when it fails; the ring index then stays.
template <typename Src, typename Dst, typename Convert>
Dst* ConvertTo(const Src* text, Dst* out, int room, Dst* ring, int& idx, Convert convert) {
    if (!text) return nullptr;
    size_t len = std::char_traits<Src>::length(text);
    room = EffectiveRoom(room);
    if (out) {
        // A caller's buffer is written directly and the ring index is left alone.
        long n = convert(text, len, out, static_cast<size_t>(room));
        if (n < 0) return nullptr;
        out[n] = 0;
        return out;
    }
    // The ring holds at most MaxConvLength units with the terminator.
    if (room > CTagLib::MaxConvLength - 1) room = CTagLib::MaxConvLength - 1;
    // When the units left before MaxConvLength are no more than room, the text goes to the ring's
    // start. Example: idx 25400, room 255: 200 <= 255, so start is 0. idx then points past the
    // terminator.
    int start = CTagLib::MaxConvLength - idx <= room ? 0 : idx;
    long n = convert(text, len, ring + start, static_cast<size_t>(room));
    if (n < 0) return nullptr;
    ring[start + n] = 0;
    idx = start + static_cast<int>(n) + 1;
    return ring + start;
}

} // namespace

namespace internal {
// The limit of MaxConvLength + 1 lets a take fit exactly: idx 25000, bytes 600 gives 601 > 600, so
// the bytes come from offset 25000.
char* TakeMultiRing(int bytes) {
    // Restarts only when fewer than bytes remain in the whole ring.
    return TakeRing(bufMulti, idxMulti, CTagLib::MaxConvLength + 1, bytes);
}

// True when the ranges [a, a+an) and [b, b+bn) share a byte; a zero-length range never overlaps.
bool Overlap(const char* a, size_t an, const char* b, size_t bn) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + bn && y < x + an;
}

bool InMultiRing(const char* p, size_t n) {
    return Overlap(p, n, bufMulti, sizeof(bufMulti));
}
} // namespace internal

// ---- Arena -----------------------------------------------------------------------------

CTagLib::FlatMem* CTagLib::FlatMemInit(unsigned blockSize) {
    // One allocation holds the header, padding, the first block's header and its payload.
    void* mem = std::malloc(kFirstBlockOffset + sizeof(FlatMemBlock) + size_t(blockSize));
    if (!mem) return nullptr;
    FlatMem* arena = static_cast<FlatMem*>(mem);
    FlatMemBlock* first = FirstBlock(arena);
    first->next = nullptr;
    first->free = blockSize;
    arena->used = 0;
    arena->blockSize = blockSize;
    arena->head = first;
    arena->blockCount = 1;
    arena->retired = nullptr;
    return arena;
}

void* CTagLib::FlatMemAlloc(FlatMem* arena, unsigned size) {
    if (!arena || size > arena->blockSize) return nullptr;
    // Rounded in 64 bits so that a size near UINT_MAX cannot wrap; 13 becomes 16.
    uint64_t rounded = (uint64_t(size) + 7) & ~uint64_t(7);
    if (rounded > arena->blockSize) return nullptr;
    unsigned need = static_cast<unsigned>(rounded);
    for (FlatMemBlock* b = arena->head; b; b = b->next) {
        if (b->free >= need) {
            // Blocks fill front to back, so the used part of a payload is blockSize - free.
            void* p = Payload(b) + (arena->blockSize - b->free);
            b->free -= need;
            arena->used += need;
            return p;
        }
    }
    // No searched block has room: a new block goes to the head, where the next search starts.
    FlatMemBlock* block =
        static_cast<FlatMemBlock*>(std::malloc(sizeof(FlatMemBlock) + size_t(arena->blockSize)));
    if (!block) return nullptr;
    block->next = arena->head;
    block->free = arena->blockSize - need;
    arena->head = block;
    arena->blockCount++;
    arena->used += need;
    // Keep at most ten blocks in the first-fit search: the oldest active one retires.
    if (arena->blockCount > kMaxActiveBlocks) {
        FlatMemBlock* tenth = arena->head;
        for (unsigned i = 1; i < kMaxActiveBlocks && tenth; ++i)
            tenth = tenth->next;
        if (tenth && tenth->next) {
            FlatMemBlock* old = tenth->next;
            tenth->next = old->next;
            old->next = arena->retired;
            arena->retired = old;
        }
    }
    return Payload(block);
}

wchar_t* CTagLib::FlatMemDupString(FlatMem* arena, const wchar_t* text) {
    if (!arena || !text) return nullptr;
    size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    // Checked here so that the byte count cannot be cut short when it is narrowed to unsigned.
    if (bytes > arena->blockSize) return nullptr;
    wchar_t* copy = static_cast<wchar_t*>(FlatMemAlloc(arena, static_cast<unsigned>(bytes)));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

// The header and its first block survive, emptied; every other block is freed.
void CTagLib::FlatMemClear(FlatMem* arena) {
    if (!arena) return;
    FreeBlocks(arena, arena->head);
    FreeBlocks(arena, arena->retired);
    FlatMemBlock* first = FirstBlock(arena);
    first->next = nullptr;
    first->free = arena->blockSize;
    arena->head = first;
    arena->blockCount = 1;
    arena->retired = nullptr;
    arena->used = 0;
}

void CTagLib::FlatMemRelease(FlatMem* arena) {
    if (!arena) return;
    // The header goes last because the first block lives inside it.
    FreeBlocks(arena, arena->head);
    FreeBlocks(arena, arena->retired);
    std::free(arena);
}

// ---- Rotating buffers ------------------------------------------------------------------

wchar_t* CTagLib::AllocBufW(int count) {
    return TakeRing(bufWideChar, idxWideChar, MaxConvLength, count);
}

char* CTagLib::AllocBufMulti(int count) {
    return TakeRing(bufMulti, idxMulti, kMultiAllocLimit, count);
}

// ---- Conversions -----------------------------------------------------------------------

wchar_t* CTagLib::Multi2W(const char* text, int codePage, wchar_t* out, int room) {
    return ConvertTo(text, out, room, bufWideChar, idxWideChar,
                     [codePage](const char* s, size_t len, wchar_t* dst, size_t r) {
                         return CodePage::ToWide(codePage, s, len, dst, r);
                     });
}

char* CTagLib::W2Multi(const wchar_t* text, int codePage, char* out, int room) {
    return ConvertTo(text, out, room, bufMulti, idxMulti,
                     [codePage](const wchar_t* s, size_t len, char* dst, size_t r) {
                         return CodePage::FromWide(codePage, s, len, dst, r);
                     });
}

wchar_t* CTagLib::Ascii2W(const char* text, wchar_t* out, int room) {
    return Multi2W(text, CodePage::Ansi, out, room);
}

wchar_t* CTagLib::Utf82W(const char* text, wchar_t* out, int room) {
    return Multi2W(text, CodePage::Utf8, out, room);
}

char* CTagLib::W2Ascii(const wchar_t* text, char* out, int room) {
    return W2Multi(text, CodePage::Ansi, out, room);
}

char* CTagLib::W2Utf8(const wchar_t* text, char* out, int room) {
    return W2Multi(text, CodePage::Utf8, out, room);
}

namespace {
// 8-bit to 8-bit through the wide ring; a failure leaves the wide ring where it was.
char* ThroughWide(const char* text, int from, int to, char* out, int room) {
    // A failed step rewinds the wide ring, so a failure costs no ring space.
    const int mark = idxWideChar;
    const wchar_t* wide = CTagLib::Multi2W(text, from, nullptr, room);
    // The same room limits both steps; with out null the result is in the 8-bit ring.
    char* result = wide ? CTagLib::W2Multi(wide, to, out, room) : nullptr;
    if (!result) idxWideChar = mark;
    return result;
}
} // namespace

char* CTagLib::Ascii2Utf8(const char* text, char* out, int room) {
    return ThroughWide(text, CodePage::Ansi, CodePage::Utf8, out, room);
}

char* CTagLib::Utf82Ascii(const char* text, char* out, int room) {
    return ThroughWide(text, CodePage::Utf8, CodePage::Ansi, out, room);
}

int CTagLib::GetAnsiCodePage() {
    return CodePage::GetAnsi();
}

void CTagLib::SetAnsiCodePage(int codePage) {
    CodePage::SetAnsi(codePage);
}

// ---- Other utilities -------------------------------------------------------------------

const char* CTagLib::DupString(const char* text) {
    if (!text) return nullptr;
    // At most 256 bytes are copied; an empty text gives null rather than an empty copy.
    size_t len = strnlen(text, 256);
    if (len == 0) return nullptr;
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

int CTagLib::IsEmptyString(const char* text) {
    if (!text) return 1;
    // Only spaces and tabs count as blank; any other character makes the text non-empty.
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t') return 0;
    return 1;
}

int CTagLib::IsAscii(const char* text) {
    // Returns 1 when turning the text from ANSI into UTF-8 leaves its first 256 bytes unchanged, 0
    // when they differ, and -1 when the conversion fails.
    const char* utf8 = ThroughWide(text, CodePage::Ansi, CodePage::Utf8, nullptr, 256);
    if (!utf8) return -1;
    return std::strncmp(utf8, text, 256) == 0 ? 1 : 0;
}

char* CTagLib::GetFileData(const wchar_t* path, long* size) {
    if (!path) return nullptr;
    std::string name;
    try {
        size_t len = std::wcslen(path);
        // Four bytes per wide character are enough for any character in UTF-8.
        name.resize(len * 4);
        long n = CodePage::FromWide(CodePage::Utf8, path, len, &name[0], name.size());
        if (n < 0) return nullptr;
        name.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Opened without blocking (a pipe would wait for a writer) and only regular files are
    // read: a directory, device or pipe reports no meaningful size.
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    char* data = nullptr;
    // An empty file or a failed seek leaves data null, so the call returns null.
    if (fseeko(file, 0, SEEK_END) == 0) {
        off_t end = ftello(file);
        // The size plus the terminator must be representable and allocatable.
        if (end > 0 && static_cast<unsigned long long>(end) < LONG_MAX &&
            static_cast<unsigned long long>(end) < SIZE_MAX && fseeko(file, 0, SEEK_SET) == 0) {
            size_t bytes = static_cast<size_t>(end);
            data = static_cast<char*>(std::malloc(bytes + 1));
            // A short read frees the buffer; *size is written only after a full read.
            if (data && std::fread(data, 1, bytes, file) == bytes) {
                data[bytes] = '\0';
                if (size) *size = static_cast<long>(end);
            } else {
                std::free(data);
                data = nullptr;
            }
        }
    }
    std::fclose(file);
    return data;
}

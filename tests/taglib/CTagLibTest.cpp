/*
 * Exercises CTagLib's arena allocator, its rotating wide and 8-bit result buffers, the code-page
 * conversions built on them, and small text and file helpers. The arena checks cover alignment,
 * block accounting, first-fit reuse over the newest blocks, and clearing. The ring checks cover
 * where consecutive results start and when the index restarts. The ring index and the ANSI code
 * page persist between calls, so tests first pin the index with a full-size AllocBufW or
 * AllocBufMulti and restore the code page with SetAnsiCodePage(0). File tests run inside a
 * temporary directory made in SetUp and removed in TearDown.
 */
#include "CTagLib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Arena -----------------------------------------------------------------------------

struct ArenaDeleter {
    // Routes release through FlatMemRelease, so each arena is freed when its unique_ptr leaves
    // scope, even after a failed ASSERT returns early.
    void operator()(CTagLib::FlatMem* a) const { CTagLib::FlatMemRelease(a); }
};
using Arena = std::unique_ptr<CTagLib::FlatMem, ArenaDeleter>;

// The block size given here is also the largest single request the arena accepts, as
// BlockSizeIsTheLargestRequest shows.
Arena MakeArena(unsigned blockSize) {
    return Arena(CTagLib::FlatMemInit(blockSize));
}

// Compares addresses as integers, so pointers from unrelated blocks can be tested without
// relational pointer comparisons between different objects.
bool InBlockOf(const void* p, const void* blockStart, unsigned blockSize) {
    auto a = reinterpret_cast<uintptr_t>(p), s = reinterpret_cast<uintptr_t>(blockStart);
    return a >= s && a < s + blockSize;
}

TEST(FlatMem, AllocationsAreAlignedAndDisjoint) {
    Arena arena = MakeArena(256);
    ASSERT_TRUE(arena);
    // Keyed by start address so that, once sorted, neighbouring ranges can be checked for overlap
    // in one pass.
    std::map<uintptr_t, unsigned> ranges; // start -> size
    unsigned total = 0;
    for (unsigned size = 1; size <= 40; ++size) {
        auto p = reinterpret_cast<uintptr_t>(CTagLib::FlatMemAlloc(arena.get(), size));
        ASSERT_NE(p, 0u);
        EXPECT_EQ(p % 8, 0u) << size;
        std::memset(reinterpret_cast<void*>(p), 0xAB, size); // ASan checks the bounds
        ranges[p] = size;
        // Expected usage rounds each request up to a multiple of 8, e.g. size 9 adds 16 and size
        // 40 adds 40.
        total += (size + 7) & ~7u;
    }
    uintptr_t end = 0;
    // The map is ordered, so each range must begin at or after the previous range's end; any
    // overlap fails here.
    for (const auto& r : ranges) {
        EXPECT_GE(r.first, end);
        end = r.first + r.second;
    }
    // used sums the rounded sizes across every block, so it must equal the running total.
    EXPECT_EQ(arena->used, total);
}

TEST(FlatMem, BlockSizeIsTheLargestRequest) {
    Arena arena = MakeArena(64);
    void* first = CTagLib::FlatMemAlloc(arena.get(), 64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(arena->blockCount, 1u);
    // The first block is already full, so a second full-size request opens another block.
    EXPECT_NE(CTagLib::FlatMemAlloc(arena.get(), 64), nullptr); // a fresh block
    EXPECT_EQ(arena->blockCount, 2u);
    // Requests above the block size fail without adding a block; UINT_MAX checks that rounding up
    // does not wrap to a small size, and a null arena also gives null.
    EXPECT_EQ(CTagLib::FlatMemAlloc(arena.get(), 65), nullptr);
    EXPECT_EQ(CTagLib::FlatMemAlloc(arena.get(), UINT_MAX), nullptr);
    EXPECT_EQ(CTagLib::FlatMemAlloc(nullptr, 8), nullptr);
    EXPECT_EQ(arena->blockCount, 2u);
    // Two full 64-byte allocations; the failed requests add nothing to used.
    EXPECT_EQ(arena->used, 128u);

    // 61..64 round to 64; a 60-byte block cannot hold a 57-byte request (64 rounded).
    Arena odd = MakeArena(60);
    EXPECT_NE(CTagLib::FlatMemAlloc(odd.get(), 56), nullptr);
    EXPECT_EQ(CTagLib::FlatMemAlloc(odd.get(), 57), nullptr);
}

// The first-fit search covers the ten newest blocks only; older ones retire.
TEST(FlatMem, EleventhBlockRetiresTheOldest) {
    // Nine extra blocks make ten in all, keeping the first block searchable; ten extra make
    // eleven, pushing the first block out of the search.
    for (unsigned extraBlocks : {9u, 10u}) {
        SCOPED_TRACE(extraBlocks);
        Arena arena = MakeArena(64);
        // Taking 8 bytes leaves 56 free in the first block, while every later full-size request
        // needs a new block.
        void* start = CTagLib::FlatMemAlloc(arena.get(), 8); // first block keeps 56 free
        for (unsigned i = 0; i < extraBlocks; ++i)
            ASSERT_NE(CTagLib::FlatMemAlloc(arena.get(), 64), nullptr);
        EXPECT_EQ(arena->blockCount, extraBlocks + 1);
        // A 56-byte request fits only in the first block's leftover, so where it lands shows
        // whether that block is still searched.
        void* p = CTagLib::FlatMemAlloc(arena.get(), 56);
        ASSERT_NE(p, nullptr);
        if (extraBlocks == 9) {
            // With ten blocks, first-fit still reaches the oldest block and places p right after
            // its first 8 bytes.
            EXPECT_EQ(static_cast<char*>(p), static_cast<char*>(start) + 8);
            EXPECT_EQ(arena->retired, nullptr);
        } else {
            // With eleven blocks the oldest was retired, so p comes from a twelfth, fresh block.
            EXPECT_FALSE(InBlockOf(p, start, 64));
            EXPECT_NE(arena->retired, nullptr);
            EXPECT_EQ(arena->blockCount, 12u);
        }
        int active = 0;
        // The head list holds the searchable blocks; its length stays at ten or fewer in both
        // cases.
        for (auto* b = arena->head; b; b = b->next)
            ++active;
        EXPECT_LE(active, 10);
    }
}

TEST(FlatMem, ClearReusesTheFirstBlockFromItsStart) {
    Arena arena = MakeArena(64);
    void* start = CTagLib::FlatMemAlloc(arena.get(), 16);
    for (int i = 0; i < 25; ++i) // enough to retire blocks, the first one included
        ASSERT_NE(CTagLib::FlatMemAlloc(arena.get(), 64), nullptr);
    ASSERT_NE(arena->retired, nullptr);
    // Clearing keeps just one block and resets both used and the retired list; the next full-size
    // request then returns the first block's original start.
    CTagLib::FlatMemClear(arena.get());
    EXPECT_EQ(arena->blockCount, 1u);
    EXPECT_EQ(arena->used, 0u);
    EXPECT_EQ(arena->retired, nullptr);
    EXPECT_EQ(CTagLib::FlatMemAlloc(arena.get(), 64), start);
    // Clear and Release must both accept a null arena.
    CTagLib::FlatMemClear(nullptr);
    CTagLib::FlatMemRelease(nullptr);
}

TEST(FlatMem, DupStringCopiesWithinTheBlockSize) {
    Arena arena = MakeArena(64); // 16 wide characters with the terminator
    std::wstring fits(15, L'x'), tooLong(16, L'x');
    // With 4-byte wide characters, 15 characters plus the terminator are exactly 64 bytes, filling
    // the block.
    wchar_t* copy = CTagLib::FlatMemDupString(arena.get(), fits.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, fits);
    EXPECT_EQ(arena->used, 64u);
    // Sixteen characters need 17 × 4 = 68 bytes, more than one block, so the copy fails instead of
    // spanning blocks.
    EXPECT_EQ(CTagLib::FlatMemDupString(arena.get(), tooLong.c_str()), nullptr);
    // With 4-byte wide characters the emoji is one unit, so this copy needs 12 bytes; the first
    // block is full, and the new copy must still be 8-byte aligned.
    wchar_t* small = CTagLib::FlatMemDupString(arena.get(), L"\U0001F600a");
    ASSERT_NE(small, nullptr);
    EXPECT_STREQ(small, L"\U0001F600a");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 8, 0u);
    EXPECT_EQ(CTagLib::FlatMemDupString(arena.get(), nullptr), nullptr);
}

// ---- Rotating buffers ------------------------------------------------------------------

TEST(RotatingBuffers, FullSizeRequestsAlwaysStartAtTheBufferStart) {
    // A request of the full 25,600 characters cannot follow anything, so both calls start at the
    // buffer start.
    wchar_t* a = CTagLib::AllocBufW(25600);
    wchar_t* b = CTagLib::AllocBufW(25600);
    EXPECT_EQ(a, b);
    wchar_t* c = CTagLib::AllocBufW(10); // index 25,600: restart
    EXPECT_EQ(c, a);
    // Smaller requests follow one another: the next 10 characters begin right after c.
    EXPECT_EQ(CTagLib::AllocBufW(10), a + 10);
    // Requests larger than the ring or negative give null.
    EXPECT_EQ(CTagLib::AllocBufW(25601), nullptr);
    EXPECT_EQ(CTagLib::AllocBufW(-1), nullptr);

    // After 12,800 bytes even a 1-byte request restarts at m, and the following 1-byte request
    // lands right after it.
    char* m = CTagLib::AllocBufMulti(12800);
    EXPECT_EQ(CTagLib::AllocBufMulti(1), m); // the 8-bit limit is 12,800
    EXPECT_EQ(CTagLib::AllocBufMulti(1), m + 1);
    // Requests above 25,600 bytes fail.
    EXPECT_EQ(CTagLib::AllocBufMulti(25601), nullptr);
}

TEST(RotatingBuffers, ConversionsRestartWhenTheRoomNoLongerFits) {
    wchar_t* start = CTagLib::AllocBufW(25600); // index at the end
    std::string text(200, 'a');
    // Two hundred characters plus the terminator take 201 wide characters, so the next result
    // begins at first + 201.
    const wchar_t* first = CTagLib::Utf82W(text.c_str());
    EXPECT_EQ(first, start);
    const wchar_t* second = CTagLib::Utf82W("bcd");
    EXPECT_EQ(second, first + 201);
    EXPECT_EQ(std::wstring(first), std::wstring(200, L'a'));
    EXPECT_STREQ(second, L"bcd");
    // 100 characters left: fewer than the room of 256, so the next result restarts.
    CTagLib::AllocBufW(25600 - 205 - 100);
    // "x" plus its terminator leaves the index at 2.
    EXPECT_EQ(CTagLib::Utf82W("x"), start);
    // A failed conversion leaves the index where it was.
    std::string tooLong(300, 'z');
    // Three hundred characters exceed the default room of 256, so the conversion fails and the
    // index stays at 2, where "y" then lands.
    EXPECT_EQ(CTagLib::Utf82W(tooLong.c_str()), nullptr);
    EXPECT_EQ(CTagLib::Utf82W("y"), start + 2);
    // The 8-bit ring wraps at 25,600 for conversions.
    CTagLib::AllocBufMulti(25600);
    // "p" plus its terminator take 2 bytes, so "q" follows at narrow + 2.
    char* narrow = CTagLib::W2Utf8(L"p");
    EXPECT_EQ(CTagLib::W2Utf8(L"q"), narrow + 2);
}

// Without an output buffer the ring bounds the room, whatever the caller asks for.
TEST(RotatingBuffers, RoomBeyondTheRingFailsInsteadOfOverrunning) {
    std::string big(30000, 'q');
    // The 30,000-character inputs cannot fit the 25,600 ring, so both directions fail even though
    // the room allows them.
    EXPECT_EQ(CTagLib::Utf82W(big.c_str(), nullptr, 40000), nullptr);
    std::wstring wbig(30000, L'q');
    EXPECT_EQ(CTagLib::W2Utf8(wbig.c_str(), nullptr, 40000), nullptr);
    // 25,599 characters plus the terminator exactly fill the 25,600-character ring.
    std::string fits(25599, 'q');
    const wchar_t* w = CTagLib::Utf82W(fits.c_str(), nullptr, 40000);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::wcslen(w), 25599u);
    std::wstring big2(30000, L'q');
    std::string out(30001, '\0');
    // A caller buffer lifts the ring limit: 30,000 bytes plus the terminator fit the 30,001 bytes
    // of out.
    EXPECT_NE(CTagLib::W2Utf8(big2.c_str(), &out[0], 30000), nullptr);
}

// ---- Conversions -----------------------------------------------------------------------

// The room counts characters without the terminator; below 1 it means 256.
TEST(Conversions, RoomRules) {
    struct Case {
        size_t length;
        int room;
        bool fits;
    };
    // Length 3 fits a room of 3 but 4 does not; rooms of 0 or below mean 256, so 256 fits and 257
    // does not; an explicit room of 1,000 allows 1,000.
    for (const Case& c : {Case{3, 3, true}, Case{4, 3, false}, Case{0, 1, true}, Case{256, 0, true},
                          Case{257, 0, false}, Case{257, -4, false}, Case{1000, 1000, true}}) {
        SCOPED_TRACE(testing::Message() << c.length << " in " << c.room);
        std::string text(c.length, 'k');
        std::wstring wide(c.length, L'k');
        // The buffers are 8 longer than needed and prefilled with '#', so a failed conversion can
        // be shown to leave them untouched.
        std::wstring wout(c.length + 8, L'#');
        std::string out(c.length + 8, '#');
        // Code pages 65001 (UTF-8) and 1252 both store 'k' in one byte, so length in characters
        // equals length in bytes here.
        wchar_t* w = CTagLib::Multi2W(text.c_str(), 65001, &wout[0], c.room);
        char* n = CTagLib::W2Multi(wide.c_str(), 1252, &out[0], c.room);
        EXPECT_EQ(w != nullptr, c.fits);
        EXPECT_EQ(n != nullptr, c.fits);
        if (c.fits) {
            EXPECT_EQ(w, wout.data());
            EXPECT_EQ(std::wstring(w), wide);
            EXPECT_EQ(std::string(n), text);
        } else {
            EXPECT_EQ(wout, std::wstring(c.length + 8, L'#')); // never a cut text
            EXPECT_EQ(out, std::string(c.length + 8, '#'));
        }
        // The ring-backed UTF-8 conversions follow the same room rules without a caller buffer.
        EXPECT_EQ(CTagLib::Utf82W(text.c_str(), nullptr, c.room) != nullptr, c.fits);
        EXPECT_EQ(CTagLib::W2Utf8(wide.c_str(), nullptr, c.room) != nullptr, c.fits);
    }
    // Multi-byte results count bytes: 3 characters, 7 bytes.
    EXPECT_EQ(CTagLib::W2Utf8(L"a\u20AC\u20AC", nullptr, 6), nullptr);
    // The euro sign takes 3 UTF-8 bytes: 1 + 3 + 3 = 7, so a room of 6 fails and 7 fits.
    EXPECT_STREQ(CTagLib::W2Utf8(L"a\u20AC\u20AC", nullptr, 7), "a\xE2\x82\xAC\xE2\x82\xAC");
}

TEST(Conversions, NamedDirections) {
    // Under 1252, bytes 0xFC, 0xDF and 0x80 map to ü, ß and €; a character the code page lacks,
    // like U+4E2D, becomes '?'.
    CTagLib::SetAnsiCodePage(1252);
    EXPECT_STREQ(CTagLib::Ascii2W("Gr\xFC\xDF"
                                  "e \x80"),
                 L"Gr\u00FC\u00DFe \u20AC");
    EXPECT_STREQ(CTagLib::W2Ascii(L"Gr\u00FC\u00DFe \u20AC \u4E2D"), "Gr\xFC\xDF"
                                                                     "e \x80 ?");
    EXPECT_STREQ(CTagLib::Utf82W("\xE4\xB8\xAD\xF0\x9F\x98\x80"), L"\u4E2D\U0001F600");
    EXPECT_STREQ(CTagLib::W2Utf8(L"\u4E2D\U0001F600"), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
    // ü becomes 2 UTF-8 bytes and € becomes 3; the unmappable U+4E2D comes back as '?'.
    EXPECT_STREQ(CTagLib::Ascii2Utf8("\xFC\x80"), "\xC3\xBC\xE2\x82\xAC");
    EXPECT_STREQ(CTagLib::Utf82Ascii("\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD"), "\xFC\x80?");
    char out[8];
    EXPECT_EQ(CTagLib::Ascii2Utf8("\xFC\xFC\xFC", out, 5), nullptr); // 6 bytes needed
    EXPECT_EQ(CTagLib::Ascii2Utf8("\xFC\xFC\xFC", out, 6), out);
    // Null input gives null, as does a code page the conversion refuses.
    EXPECT_EQ(CTagLib::Multi2W(nullptr, 65001), nullptr);
    EXPECT_EQ(CTagLib::W2Multi(nullptr, 65001), nullptr);
    EXPECT_EQ(CTagLib::Multi2W("abc", 4242), nullptr);
    // codeTable[0] holds 0 and codeTable[1] holds 65001; MaxConvLength matches the ring size of
    // 25,600.
    EXPECT_EQ(CTagLib::codeTable[0], 0);
    EXPECT_EQ(CTagLib::codeTable[1], 65001);
    EXPECT_EQ(CTagLib::MaxConvLength, 25600);

    // With 65001 set, Ascii2W decodes its input as UTF-8; setting 0 afterwards reads back as 1252.
    CTagLib::SetAnsiCodePage(65001);
    EXPECT_EQ(CTagLib::GetAnsiCodePage(), 65001);
    EXPECT_STREQ(CTagLib::Ascii2W("\xC3\xBC"), L"\u00FC");
    CTagLib::SetAnsiCodePage(0);
    EXPECT_EQ(CTagLib::GetAnsiCodePage(), 1252);
}

// A two-step conversion that fails in its second step leaves the wide ring where it was.
TEST(Conversions, FailedSecondStepKeepsTheWideRing) {
    CTagLib::SetAnsiCodePage(1252);
    CTagLib::AllocBufW(25600);
    wchar_t* start = CTagLib::AllocBufW(10); // restart: index 10
    char out[8];
    EXPECT_EQ(CTagLib::Ascii2Utf8("\xFC\xFC\xFC", out, 5), nullptr); // 6 bytes needed
    std::string wide(200, '\xFC');                                   // 400 bytes of UTF-8
    // IsAscii reports -1 for this text, and like the failed Ascii2Utf8 it leaves the wide index at
    // 10, so the next request begins at start + 10.
    EXPECT_EQ(CTagLib::IsAscii(wide.c_str()), -1);
    EXPECT_EQ(CTagLib::AllocBufW(1), start + 10);
    // The code page persists across tests, so it is restored here.
    CTagLib::SetAnsiCodePage(0);
}

// ---- Other utilities -------------------------------------------------------------------

TEST(TextUtilities, DupStringKeepsAtMost256Bytes) {
    std::string text(300, 'd');
    // Byte 255 is the last one kept; marking it shows the copy holds 256 bytes, not 255.
    text[255] = 'e';
    const char* copy = CTagLib::DupString(text.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), text.substr(0, 256));
    // The caller owns each copy and releases it with free.
    std::free(const_cast<char*>(copy));
    const char* small = CTagLib::DupString("ab");
    EXPECT_STREQ(small, "ab");
    std::free(const_cast<char*>(small));
    // Empty and null input give null rather than an empty copy.
    EXPECT_EQ(CTagLib::DupString(""), nullptr);
    EXPECT_EQ(CTagLib::DupString(nullptr), nullptr);
}

TEST(TextUtilities, IsEmptyString) {
    struct Case {
        const char* text;
        int result;
    };
    // Null, empty, and text of only spaces and tabs count as empty; a newline does not count as
    // blank.
    for (const Case& c :
         {Case{nullptr, 1}, Case{"", 1}, Case{"\t\t ", 1}, Case{"  x ", 0}, Case{"\n", 0}}) {
        EXPECT_EQ(CTagLib::IsEmptyString(c.text), c.result) << (c.text ? c.text : "null");
    }
}

TEST(TextUtilities, IsAscii) {
    CTagLib::SetAnsiCodePage(1252);
    std::string longText(300, 'a');
    struct Case {
        const char* text;
        int result;
    };
    // Plain ASCII and empty text give 1, any byte above 0x7F gives 0, and text longer than 256
    // bytes or null gives -1.
    for (const Case& c : {Case{"Main.Motor[3]", 1}, Case{"", 1}, Case{"caf\xE9", 0},
                          Case{"\x80", 0}, Case{longText.c_str(), -1}, Case{nullptr, -1}}) {
        EXPECT_EQ(CTagLib::IsAscii(c.text), c.result);
    }
    CTagLib::SetAnsiCodePage(0);
}

class GetFileDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's with a unique name and creates the directory.
        char tmpl[] = "/tmp/ctaglib_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Removes the directory and anything a test left in it; the path is quoted for the shell.
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::wstring Write(const std::string& name, const std::string& data) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        // The path is converted from UTF-8 and copied into a std::wstring before later conversions
        // can reuse the ring.
        return CTagLib::Utf82W(path.c_str(), nullptr, 4000);
    }
    std::string dir;
};

TEST_F(GetFileDataTest, ReadsWholeFileWithTerminator) {
    std::string data("a\0b\xFF", 4);
    std::wstring path = Write("d\xC3\xBC.xml", data); // non-ASCII name, UTF-8 on disk
    long size = -1;
    // size receives the byte count, and the buffer carries an extra zero after the data even
    // though the data itself contains zeros.
    char* buf = CTagLib::GetFileData(path.c_str(), &size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::string(buf, 4), data);
    EXPECT_EQ(buf[4], '\0');
    std::free(buf);
    // A null size pointer is accepted.
    buf = CTagLib::GetFileData(path.c_str(), nullptr);
    EXPECT_NE(buf, nullptr);
    std::free(buf);
}

TEST_F(GetFileDataTest, EmptyMissingAndNonRegularFilesGiveNull) {
    long size = -1;
    // An empty file, a missing path, a directory, a character device and a null path all give
    // null.
    std::wstring empty = Write("empty", "");
    EXPECT_EQ(CTagLib::GetFileData(empty.c_str(), &size), nullptr);
    std::wstring missing = CTagLib::Utf82W((dir + "/missing").c_str(), nullptr, 4000);
    EXPECT_EQ(CTagLib::GetFileData(missing.c_str(), &size), nullptr);
    std::wstring folder = CTagLib::Utf82W(dir.c_str(), nullptr, 4000);
    EXPECT_EQ(CTagLib::GetFileData(folder.c_str(), &size), nullptr);
    EXPECT_EQ(CTagLib::GetFileData(L"/dev/zero", &size), nullptr);
    EXPECT_EQ(CTagLib::GetFileData(nullptr, &size), nullptr);
    // size is left untouched on every failure.
    EXPECT_EQ(size, -1);
}

// Opening a pipe for reading waits for a writer: it must be refused without waiting.
TEST_F(GetFileDataTest, PipeIsRefusedWithoutWaitingForAWriter) {
    std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::wstring path = CTagLib::Utf82W(fifo.c_str(), nullptr, 4000);
    // Runs on another thread so that a blocking open shows up as a timeout rather than a hung
    // test.
    auto read = std::async(std::launch::async, [path] {
        long size = -1;
        return CTagLib::GetFileData(path.c_str(), &size);
    });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // A nonblocking write open of a FIFO succeeds only while a reader waits; opening it
        // releases the blocked reader so the thread can finish.
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // let the reader go
        if (fd >= 0) close(fd);
        ADD_FAILURE() << "GetFileData waited on a pipe";
    }
    // get() waits for the thread, so the writer above must be opened first whenever the wait timed
    // out.
    EXPECT_EQ(read.get(), nullptr);
}

} // namespace

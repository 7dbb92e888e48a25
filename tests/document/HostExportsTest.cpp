/*
 * Tests CODESYSCheckMem, which turns a "CODESYS@" tag text into a record in the caller's packet.
 * The record starts with the code byte, the type index, and a third byte that carries the bit
 * number when the text ends in one. Next comes the address length as two little-endian bytes
 * counting the terminator, then the address and a zero. The tag is looked up in the GetCodesysDoc
 * document, and the argument that document was loaded with decides whether the symbolic name or a
 * direct address is sent. Refused texts leave packet and length untouched, and an address that
 * cannot be sent leaves only the first three bytes written.
 */
#include "HostExports.h"
#include "DocumentTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace doctest;

namespace {

typedef std::vector<unsigned char> Bytes;

// The record the host must receive: header and the address with its terminator.
Bytes Record(unsigned char code, unsigned char type, unsigned char size, const std::string& addr) {
    // For example, "PLC_PRG.counter" has 15 characters, which gives length bytes 16 and 0.
    Bytes b = {code, type, size, static_cast<unsigned char>((addr.size() + 1) & 0xFF),
               static_cast<unsigned char>((addr.size() + 1) >> 8)};
    // One byte at a time: a range insert here trips a false -Warray-bounds in GCC 12.
    for (char c : addr)
        b.push_back(static_cast<unsigned char>(c));
    b.push_back(0);
    return b;
}

class CheckMemTest : public RegistryTest {
protected:
    ScratchDir garbage;
    // The packet is filled with 0xCC and length set to 0xEE as sentinels, so any write shows up in
    // Untouched.
    unsigned char packet[CheckMemPacketRoom];
    unsigned char length = 0xEE;

    void Load(int directAddress) {
        ASSERT_EQ(
            1, GetCodesysDoc()->LoadFile(DataPathW("plant.xml"), garbage.PathW(), directAddress));
    }
    void Fill() {
        std::memset(packet, 0xCC, sizeof packet);
        length = 0xEE;
    }
    // Checks only from index from onwards, so a test can allow the first bytes to have been
    // written.
    bool Untouched(size_t from = 0) const {
        for (size_t i = from; i < sizeof packet; ++i)
            if (packet[i] != 0xCC) return false;
        return length == 0xEE;
    }
};

TEST_F(CheckMemTest, RecordsByteForByte) {
    Load(0);
    struct {
        const char* tag;
        unsigned char flag;
        Bytes expected;
    } cases[] = {
        {"CODESYS@PLC_PRG.counter", 1, Record(0xA3, 21, 255, "PLC_PRG.counter")},
        {"CODESYS@PLC_PRG.counter", 0, Record(0xE3, 21, 255, "PLC_PRG.counter")},
        {"CODESYS@PLC_PRG.counter.3", 1, Record(0xA3, 21, 3, "PLC_PRG.counter")},
        {"CODESYS@PLC_PRG.counter.0", 7, Record(0xA3, 21, 0, "PLC_PRG.counter")},
        {"CODESYS@PLC_PRG.running", 1, Record(0xA3, 1, 255, "PLC_PRG.running")},
        {"CODESYS@PLC_PRG.label", 1, Record(0xA3, 14, 81, "PLC_PRG.label")},
        {"CODESYS@PLC_PRG.note", 0, Record(0xE3, 14, 255, "PLC_PRG.note")}, // 300 bytes
        {"CODESYS@PLC_PRG.delay", 1, Record(0xA3, 18, 255, "PLC_PRG.delay")},
        {"CODESYS@PLC_PRG.pieces", 1, Record(0xA3, 18, 255, "PLC_PRG.pieces")},
        {"CODESYS@PLC_PRG.total.31", 1, Record(0xA3, 5, 31, "PLC_PRG.total")},
        {"CODESYS@PLC_PRG.words[7]", 1, Record(0xA3, 21, 255, "PLC_PRG.words[7]")},
        {"CODESYS@PLC_PRG.axis.position", 1, Record(0xA3, 5, 255, "PLC_PRG.axis.position")},
    };
    for (auto& c : cases) {
        Fill();
        // A nonzero flag gives code 0xA3 and a zero flag gives 0xE3, as the cases show.
        ASSERT_EQ(1, CODESYSCheckMem(c.tag, packet, &length, c.flag)) << c.tag;
        EXPECT_EQ(c.expected.size(), size_t(length)) << c.tag;
        EXPECT_EQ(c.expected, Bytes(packet, packet + c.expected.size())) << c.tag;
        // The byte after the record must still hold the sentinel.
        EXPECT_EQ(0xCC, packet[c.expected.size()]) << c.tag; // nothing beyond the record
    }
}

TEST_F(CheckMemTest, DirectAddressOfSixCharactersGivesLengthSeven) {
    Load(1);
    Fill();
    ASSERT_EQ(1, CODESYSCheckMem("CODESYS@PLC_PRG.speed", packet, &length, 0));
    // The six characters of "%MW100" make an address length of 7 and a record of 5 + 7 = 12 bytes.
    EXPECT_EQ(Record(0xE3, 21, 255, "%MW100"), Bytes(packet, packet + 12));
    EXPECT_EQ(7, packet[3]);
    EXPECT_EQ(0, packet[4]);
    EXPECT_EQ(0, packet[11]);
    EXPECT_EQ(12, length);
    Fill();
    ASSERT_EQ(1, CODESYSCheckMem("CODESYS@PLC_PRG.words[3]", packet, &length, 1));
    EXPECT_EQ(Record(0xA3, 21, 255, "D200"), Bytes(packet, packet + 10));
}

TEST_F(CheckMemTest, RefusedTextsWriteNothing) {
    Load(0);
    const char* texts[] = {
        "codesys@PLC_PRG.counter", // the prefix is case-sensitive
        "CODESYS",                 // shorter than the prefix
        "",
        "CODESYS#PLC_PRG.counter",
        "CODESYS@PLC_PRG.unknown",    // no such tag
        "CODESYS@PLC_PRG.counter.16", // bit beyond a Word
        "CODESYS@PLC_PRG",            // a folder has no host type
        "CODESYS@PLC_PRG.axis",       // nor has a structure
    };
    for (const char* t : texts) {
        Fill();
        EXPECT_EQ(0, CODESYSCheckMem(t, packet, &length, 1)) << t;
        EXPECT_TRUE(Untouched()) << t;
    }
    Fill();
    EXPECT_EQ(0, CODESYSCheckMem(nullptr, packet, &length, 1));
    EXPECT_EQ(0, CODESYSCheckMem("CODESYS@PLC_PRG.counter", nullptr, &length, 1));
    EXPECT_EQ(0, CODESYSCheckMem("CODESYS@PLC_PRG.counter", packet, nullptr, 1));
    EXPECT_TRUE(Untouched());
}

TEST_F(CheckMemTest, TheLongestAddressesThatFit) {
    Load(0);
    // A symbolic address of 247 characters: the longest a reference of 255 can give.
    std::string name = "PLC_PRG.n" + std::string(238, 'x');
    Fill();
    ASSERT_EQ(1, CODESYSCheckMem(("CODESYS@" + name).c_str(), packet, &length, 1));
    EXPECT_EQ(Record(0xA3, 21, 255, name), Bytes(packet, packet + 253));
    EXPECT_EQ(253, length);
    GetCodesysDoc()->Clear();
    Load(1);
    Fill();
    ASSERT_EQ(1, CODESYSCheckMem("CODESYS@PLC_PRG.fits", packet, &length, 1));
    // 249 characters give an address length of 250 and a record of 5 + 250 = 255, the most the
    // one-byte length can report.
    EXPECT_EQ(Record(0xA3, 21, 255, std::string(249, 'A')), Bytes(packet, packet + 255));
    EXPECT_EQ(250, packet[3]);
    EXPECT_EQ(255, length);
}

TEST_F(CheckMemTest, AddressesThatDoNotFitOrDoNotExistLeaveOnlyTheHeader) {
    Load(1);
    // A direct address of 250 characters would arrive cut: refused.
    Fill();
    // 250 characters would need 5 + 251 = 256 bytes, so the call returns 0 after writing only the
    // first three bytes.
    EXPECT_EQ(0, CODESYSCheckMem("CODESYS@PLC_PRG.toolong", packet, &length, 1));
    EXPECT_EQ((Bytes{0xA3, 21, 255}), Bytes(packet, packet + 3));
    EXPECT_TRUE(Untouched(3));
    // With direct addresses a tag without one has no address.
    Fill();
    EXPECT_EQ(0, CODESYSCheckMem("CODESYS@PLC_PRG.free", packet, &length, 0));
    EXPECT_EQ((Bytes{0xE3, 5, 255}), Bytes(packet, packet + 3));
    EXPECT_TRUE(Untouched(3));
}

// Without a loaded document every lookup fails. InitCODESYS and IsCODESYSTag answer 1 whatever the
// text.
TEST_F(CheckMemTest, EmptyCodesysDocumentAndTheConstantAnswers) {
    Fill();
    EXPECT_EQ(0, CODESYSCheckMem("CODESYS@PLC_PRG.counter", packet, &length, 1));
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(0, IsUsedCODESYS());
    Load(0);
    EXPECT_EQ(1, IsUsedCODESYS());
    EXPECT_EQ(1, InitCODESYS());
    EXPECT_EQ(1, IsCODESYSTag(""));
    EXPECT_EQ(1, IsCODESYSTag("anything at all"));
}

} // namespace

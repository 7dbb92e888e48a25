// Random texts against loaded documents as a host sends them: the name lookup over the
// tag tables (with its starred retry), the memory-request record of the CODESYS document,
// shared-tag addresses through an address library, and memory lengths. Any crash,
// overrun, a record whose fields disagree, or an output changed by a failed call is a
// fault.
//
// Input: byte 0 picks the call (and with bit 2 puts "CODESYS@" before the text), byte 1
// the room or flag, the rest is the text (embedded NUL bytes included).
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "HostExports.h"
#include "TagSharing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// The address library the tables use: exported by this program, found with a null
// library handle. Answers lack the "@" now and then, and can be as long as the buffer.
extern "C" __attribute__((visibility("default"))) void
GetOffsetAddr(char* address, int kind, int amount, int one, char* result) {
    if (amount % 7 == 3) {
        std::snprintf(result, 257, "refused %d", amount);
        return;
    }
    std::snprintf(result, 257, "%s+%d:%d:%d", address, kind, amount, one);
}

extern "C" __attribute__((visibility("default"))) int
CheckPLCValueRange(const char* area, const char* rest, int zero) {
    return (std::strlen(area) + std::strlen(rest) + unsigned(zero)) % 2;
}

namespace {

const char kTable[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Symbolconfiguration><Header><ProjectInfo name="Fuzz" /></Header>
<TypeList>
<TypeSimple name="B" size="1" typeclass="Bool" /><TypeSimple name="W" size="2" typeclass="Word" />
<TypeSimple name="D" size="4" typeclass="DInt" /><TypeSimple name="S" size="300" typeclass="String" />
<TypeSimple name="T" size="2" typeclass="TIMER" />
<TypeUserDef name="U" size="8" typeclass="Userdef"><UserDefElement iecname="w" type="W" byteoffset="1" />
<UserDefElement iecname="b" type="B" byteoffset="3" /><UserDefElement iecname="d" type="D" byteoffset="4" /></TypeUserDef>
<TypeArray name="AW" size="20" typeclass="Array" basetype="W"><ArrayDim minrange="0" maxrange="9" /></TypeArray>
<TypeArray name="AB" size="64" typeclass="Array" basetype="B"><ArrayDim minrange="0" maxrange="511" /></TypeArray>
<TypeArray name="AU" size="96" typeclass="Array" basetype="U"><ArrayDim minrange="1" maxrange="3" /><ArrayDim minrange="0" maxrange="3" /></TypeArray>
</TypeList><NodeList>
<Node name="P"><Node name="w" type="W" directaddress="D100" /><Node name="b" type="B" directaddress="M7" />
<Node name="s" type="S" directaddress="D200" /><Node name="t" type="T" directaddress="T1" />
<Node name="u" type="U" directaddress="D300" /><Node name="aw" type="AW" directaddress="D400" />
<Node name="ab" type="AB" directaddress="M1000" /><Node name="au" type="AU" directaddress="D500" />
<Node name="free" type="D" /></Node>
<Node name="L"><Node name="S}A"><Node name="v" type="W" directaddress="D9" /></Node>
<Node name="S}*"><Node name="x" type="B" directaddress="X1" /></Node></Node>
</NodeList></Symbolconfiguration>
)";

struct Setup {
    std::string dir;
    Setup() {
        char pattern[] = "/tmp/fuzz-doclookup-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        const std::string file = dir + "/table.xml";
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(kTable, 1, sizeof kTable - 1, f);
        std::fclose(f);
        const std::wstring fileW = std::filesystem::path(file).wstring();
        const std::wstring dirW = std::filesystem::path(dir).wstring();
        if (GetCodesysDoc()->LoadFile(fileW, dirW, 0) != 1) std::abort();
        for (int direct : {1, 0}) {
            auto* doc = new CodesysDocument;
            if (doc->LoadFile(fileW, dirW, direct) != 1) std::abort();
            doc->m_KeyNumber = direct;
            PushAndReplaceKEZTagDoc(doc);
        }
        auto* direct = new CodesysDocument(GetCodesysDoc()); // shares the handle
        direct->m_KeyNumber = 2;
        PushAndReplaceKEZTagDoc(direct);
    }
    // The lists keep their documents for the process's life; they go before the end.
    ~Setup() {
        KezTagClearAll();
        GetCodesysDoc()->Clear();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 2) return 0;
    const unsigned op = data[0] & 3;
    const unsigned room = data[1];
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[0] & 4) text = "CODESYS@" + text;

    switch (op) {
    case 0: {
        CodesysDocument* doc = reinterpret_cast<CodesysDocument*>(1);
        int bit = -7;
        unsigned char exact = 1;
        CTagNode* node = KezTagLookupTagName(text, &doc, &bit, &exact);
        if (!node && (doc != reinterpret_cast<CodesysDocument*>(1) || bit != -7 || exact != 1))
            std::abort();
        if (node && (bit < -1 || bit > 63 || exact > 1)) std::abort();
        break;
    }
    case 1: {
        unsigned char packet[CheckMemPacketRoom + 16];
        std::memset(packet, 0xCC, sizeof packet);
        unsigned char length = 0xEE;
        if (CODESYSCheckMem(text.c_str(), packet, &length, static_cast<unsigned char>(room)) == 1) {
            const int l = packet[3] | (packet[4] << 8);
            if (l < 1 || l > 250 || length != l + 5 || packet[5 + l - 1] != 0 ||
                std::strlen(reinterpret_cast<char*>(packet + 5)) != size_t(l - 1) ||
                packet[1] == 0 || packet[0] != (room ? 0xA3 : 0xE3))
                std::abort();
        } else if (length != 0xEE) {
            std::abort();
        }
        for (size_t i = CheckMemPacketRoom; i < sizeof packet; ++i)
            if (packet[i] != 0xCC) std::abort();
        break;
    }
    case 2: {
        char out[300], before[300];
        std::memset(out, 'q', sizeof out);
        std::memcpy(before, out, sizeof out);
        const int outSize = int(room) - 8; // down to -8
        if (TryGetAddress(text, out, outSize) == 1) {
            if (outSize < 1 || std::strlen(out) >= size_t(outSize)) std::abort();
            for (size_t i = size_t(outSize); i < sizeof out; ++i)
                if (out[i] != 'q') std::abort();
        } else if (std::memcmp(out, before, sizeof out) != 0) {
            std::abort();
        }
        break;
    }
    default: {
        int len = -9;
        if (TryGetMemLen(text, len) == 1) {
            if (len != 0 && len != 1 && len != 100) std::abort();
        } else if (len != -9) {
            std::abort();
        }
        break;
    }
    }
    return 0;
}

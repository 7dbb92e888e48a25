// Uses the installed library the way a host would: loads a small symbol configuration,
// looks a tag up, resolves its address and builds a tree of its own.
#include <tagsymbols/tagsymbols.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Counted rather than stopping at the first failure, so a single run reports every check that
// failed.
int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "consumer: %s failed\n", what);
        ++failures;
    }
}

// T_ARR holds ten 2-byte INTs (size 20) and "table" is placed at %MW20, which gives the offsets
// checked below.
const char* kXml = R"(<?xml version="1.0" encoding="utf-8"?>
<Symbolconfiguration>
  <Header><ProjectInfo name="Consumer" appname="App" devicename="Dev" devType="Linux"/></Header>
  <TypeList>
    <TypeSimple name="T_INT" size="2" typeclass="Int" iecname="INT"/>
    <TypeArray name="T_ARR" size="20" typeclass="Array" iecname="ARRAY [0..9] OF INT" basetype="T_INT">
      <ArrayDim minrange="0" maxrange="9"/>
    </TypeArray>
  </TypeList>
  <NodeList>
    <Node name="App">
      <Node name="PLC_PRG">
        <Node name="speed" type="T_INT" directaddress="%MW10"/>
        <Node name="table" type="T_ARR" directaddress="%MW20"/>
      </Node>
    </Node>
  </NodeList>
</Symbolconfiguration>
)";

} // namespace

int main() {
    std::printf("tagsymbols %s\n", TagSymbolsVersion());

    CTagHandleCodesys plc;
    // LoadBuffer takes a non-const pointer, so it is given a writable copy of the text.
    std::string buf(kXml);
    Check(plc.LoadBuffer(long(buf.size()), &buf[0], 1) == 1, "LoadBuffer");
    Check(plc.GetProjName() && std::strcmp(plc.GetProjName(), "Consumer") == 0, "project name");

    int nameLen = 0, bit = 0;
    // The trailing ".4" is returned as bit 4, and the node found is the array element, so its base
    // type is INT and its size is 2.
    CTagNode* tag = plc.LookupTagAddress(1, "2@App.PLC_PRG.table[3].4", &nameLen, &bit, 1);
    Check(tag != nullptr, "LookupTagAddress");
    Check(bit == 4, "bit suffix");
    Check(CTagHandle::GetBaseType(tag) == TAG_INT, "base type");
    Check(CTagHandle::GetNodeSize(tag) == 2, "element size");
    CTagDefinition::OffsetInfo info = {};
    const char* address = plc.ResolveAddress(tag, nullptr, 0, nullptr, &info);
    Check(address && std::strcmp(address, "%MW20") == 0, "direct address");
    // Element 3 of 2-byte INTs: 3 × 2 = 6 bytes past the array's own address, %MW20.
    Check(info.ByteOffset == 6, "byte offset");

    int result = 0;
    const char* next =
        plc.GetTagOffsetAddress(1, "2@App.PLC_PRG.table[3]", 2, 1, &result, nullptr, 0);
    Check(result == 1 && next && std::strcmp(next, "2@App.PLC_PRG.table[5]") == 0, "offset");

    // The nodes take their memory from a 4096-byte arena; root lives in an inner block so that it
    // is destroyed before the arena is released.
    CTagLib::FlatMem* arena = CTagLib::FlatMemInit(4096);
    {
        CTagNode root(arena);
        CTagNode::NodeOp op = {1, nullptr, 0, 65001, 0, 0};
        // The three children collapse into one array child whose upper bound is the highest index
        // seen, 7, even though indexes 2 to 6 are missing.
        for (const char* name : {"v[0]", "v[1]", "v[7]"})
            root.AddChildWithArrayM(name, 0, &op);
        u16 upper[3] = {};
        Check(root.GetChild() && root.GetChild()->GetDimension(nullptr, upper, nullptr) == 1 &&
                  upper[0] == 7,
              "array collapsing");
    }
    CTagLib::FlatMemRelease(arena);

    if (failures == 0) std::printf("consumer: all checks passed\n");
    // The exit code tells the build whether every check passed.
    return failures == 0 ? 0 : 1;
}

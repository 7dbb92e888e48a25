// Loads the same bytes the two ways an OPC UA NodeSet arrives: as bytes (LoadBuffer,
// parsed by pugixml) and as a document a host parsed with TinyXML (LoadXml(const
// TiXmlDocument*)). Where both parsers accept the text alike, the load result, tree,
// records, counts, data-type records and load report must be the same; where only one
// accepts, the byte load decides.
#include "CTagHandleOpcUa.h"
#include "LoadLimits.h"
#include "OpcUaTestUtil.h"
#include "XmlDifferential.h"

#include <cstdint>
#include <string>

namespace {

std::string Describe(CTagHandleOpcUa& h) {
    std::string out = opcuatest::Dump(h) + opcuatest::ReportText(h.GetLoadReport());
    out += std::to_string(h.GetObjectCount()) + " objects, " +
           std::to_string(h.GetVariableCount()) + " variables\n";
    for (size_t i = 0; i < h.GetAliasCount(); ++i) {
        const CTagHandleOpcUa::AliasInfo_* a = h.GetAlias(i);
        out += std::to_string(a->Code) + " " + a->Name + " " + a->NodeId + "\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LimitLoadNodes();
    xmldiff::LoadBothWays<CTagHandleOpcUa>(
        std::string(reinterpret_cast<const char*>(data), size),
        [](CTagHandleOpcUa& h, char* buf, long len) { return h.LoadBuffer(len, buf); },
        [](CTagHandleOpcUa& h, const TiXmlDocument& doc) { return h.LoadXml(&doc); }, Describe);
    return 0;
}

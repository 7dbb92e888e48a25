// Loads the same bytes the two ways a CODESYS symbol configuration arrives: as bytes
// (LoadBuffer, parsed by pugixml) and as a document a host parsed with TinyXML
// (LoadXml(const TiXmlDocument*)). Where both parsers accept the text, the load result,
// tree, records, type count, project texts and report counts must be the same. Where only
// one accepts, the byte load decides, and texts on which the parsers are known to differ
// (README, "Dependencies") are not compared.
#include "CTagHandleCodesys.h"
#include "CodesysTestUtil.h"
#include "XmlDifferential.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string Describe(CTagHandleCodesys& h) {
    std::string out = codesystest::Dump(h);
    char line[64];
    std::snprintf(line, sizeof line, "types %u direct %d\n", h.GetTypeCount(),
                  h.GetDirectAddress());
    out += line;
    for (const char* t : {h.GetProjName(), h.GetAppName(), h.GetDevName(), h.GetDevType()})
        out += std::string(t ? t : "(null)") + "\n";
    for (const LoadReport::Entry& e : h.GetLoadReport().Entries())
        out += std::string(e.reason->id) + " " + std::to_string(e.count) + "\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTagHandleCodesys::SetMaxLoadNodes(50000);
    const int direct = size > 0 ? data[0] & 1 : 0;
    xmldiff::LoadBothWays<CTagHandleCodesys>(
        std::string(reinterpret_cast<const char*>(data), size),
        [direct](CTagHandleCodesys& h, char* buf, long len) {
            return h.LoadBuffer(len, buf, direct);
        },
        [direct](CTagHandleCodesys& h, const TiXmlDocument& doc) {
            return h.LoadXml(&doc, direct);
        },
        Describe);
    return 0;
}

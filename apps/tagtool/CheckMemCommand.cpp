/*
 * Implements the checkmem command. After DocumentSession is ready, it loads the file into the
 * module's CODESYS document (with the --direct and device options), then hands each reference to
 * CODESYSCheckMem, which fills a fixed-size packet. Built packets are decoded by CheckMemRecord
 * and shown as hex plus their fields, either as text blocks or as objects in a JSON records array.
 * References that give no packet make the exit status NotFound but do not stop the loop. The
 * document is cleared at the end.
 */
#include "CheckMemCommand.h"

#include "CheckMemRecord.h"
#include "DocumentRegistry.h"
#include "DocumentSession.h"
#include "HostExports.h"
#include "JsonWriter.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace {

const char kPrefix[] = "CODESYS@";

// Formats bytes as two uppercase hex digits each, separated by single spaces; {0x01, 0xAB} gives
// "01 AB" and n = 0 gives "". The four-byte buffer holds a space, two digits and the terminator.
std::string Hex(const unsigned char* bytes, size_t n) {
    std::string text;
    char two[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes[i]);
        text += two;
    }
    return text;
}

} // namespace

int CheckMemCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    DocumentSession session;
    if (!session.Ready(err)) return TagTool::BadInput;
    // The session is made ready before the module's document is fetched and loaded.
    CodesysDocument* doc = GetCodesysDoc();
    if (!session.Load(*doc, o.file, o.direct, err, o.device)) return TagTool::BadInput;

    int status = TagTool::Ok;
    JsonWriter json;
    if (o.json) {
        json.BeginObject();
        json.Key("file").String(o.file);
        json.Key("direct").Bool(o.direct);
        json.Key("flag").Number(static_cast<long long>(o.flag));
        json.Key("records").BeginArray();
    }
    for (const std::string& ref : o.refs) {
        // The host's text names the CODESYS document by its prefix; a bare reference gets it.
        const std::string text = ref.compare(0, 8, kPrefix) == 0 ? ref : kPrefix + ref;
        // The packet starts zeroed, and length is set by the call. Only the first length bytes are
        // shown or decoded.
        unsigned char packet[CheckMemPacketRoom] = {};
        unsigned char length = 0;
        // Only a return of 1 counts as a built record; o.flag is passed straight through.
        const bool built = CODESYSCheckMem(text.c_str(), packet, &length, o.flag) == 1;
        if (!built) {
            status = TagTool::NotFound;
            // In JSON mode the failure shows only as built false in the record; the reason line on
            // err is written in text mode alone.
            if (!o.json)
                TagTool::Fail(err, o.file,
                              TagTool::Capped(text) +
                                  ": no record (unknown tag, no host type, or no address that "
                                  "fits 249 characters)",
                              TagTool::NotFound);
        }
        CheckMemRecord record;
        if (built) record.Decode(packet, length);
        if (o.json) {
            json.BeginObject();
            json.Key("reference").String(text);
            json.Key("built").Bool(built);
            if (built) {
                json.Key("hex").String(Hex(packet, length));
                json.Key("length").Number(static_cast<long long>(length));
                json.Key("code").Number(static_cast<long long>(record.Code));
                json.Key("typeIndex").Number(static_cast<long long>(record.TypeIndex));
                json.Key("size").Number(static_cast<long long>(record.Size));
                json.Key("addressLength").Number(static_cast<long long>(record.AddressLength));
                json.Key("address").String(record.Address);
            }
            json.EndObject();
            continue;
        }
        // In text mode a reference with no record prints nothing on out; its reason has already
        // gone to err.
        if (!built) continue;
        char code[8];
        // The code is shown as "0x" and two uppercase hex digits, for example 0x0A.
        std::snprintf(code, sizeof code, "0x%02X", record.Code);
        out << Utf8Text::OneLine(text.c_str()) << '\n'
            << "  record   " << Hex(packet, length) << '\n'
            << "  length   " << int(length) << " bytes\n"
            << "  code     " << code << '\n'
            << "  type     " << int(record.TypeIndex) << '\n'
            << "  size     " << int(record.Size) << '\n'
            << "  address  " << Utf8Text::OneLine(record.Address.c_str()) << " ("
            << record.AddressLength << " bytes with the terminator)\n";
    }
    if (o.json) {
        json.EndArray().EndObject();
        out << json.Text();
    }
    // Clears the CODESYS document once every reference is answered, in both output modes.
    doc->Clear();
    return status;
}

/*
 * Runs the offset command for the first reference in o.refs. It checks that the reference
 * resolves, then asks GetTagOffsetAddress for the reference o.shift places on at o.level, and
 * prints the answer as one text line or one JSON object. The handle's result code is explained by
 * ResultMeaning. Any outcome but result 1 with a text is a NotFound failure on err, reported after
 * the answer is printed.
 */
#include "OffsetCommand.h"

#include "CTagHandle.h"
#include "JsonWriter.h"
#include "SymbolLoader.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <ostream>

namespace {

// 1 means success and 0 out of range. Every other value, including the -1 kept when no offset call
// was made, gets the last meaning.
const char* ResultMeaning(int result) {
    switch (result) {
    case 1:
        return "ok";
    case 0:
        return "out of range";
    default:
        return "not found or no bit to move";
    }
}

} // namespace

int OffsetCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    SymbolLoader loader;
    if (!loader.Load(o, err)) return TagTool::BadInput;
    CTagHandle& handle = *loader.Handle();

    const std::string& ref = o.refs[0];
    int nameLen = 0, bit = -1;
    // Only checks that the reference exists; the bit and name length it yields are not used.
    const bool found = handle.LookupTagAddress(1, ref.c_str(), &nameLen, &bit, 0) != nullptr;

    // Stays -1 when the reference is not found, and that -1 is what the output then shows.
    int result = -1;
    char buf[CTagHandle::BufRoom + 1] = "";
    const char* text = nullptr;
    if (found)
        text = handle.GetTagOffsetAddress(1, ref.c_str(), o.shift, o.level, &result, buf,
                                          CTagHandle::BufRoom);
    // Success needs both result 1 and a non-null text.
    const bool ok = result == 1 && text;

    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        loader.WriteSourceJson(json, o);
        json.Key("ref").String(ref);
        json.Key("shift").Number(o.shift);
        json.Key("level").Number(o.level);
        json.Key("found").Bool(found);
        json.Key("result").Number(result);
        json.Key("text").String(ok ? Utf8Text::Repair(text).c_str() : nullptr);
        json.EndObject();
        out << json.Text();
    } else if (found) {
        // A non-negative shift gets a '+', so shift 3 prints " +3" and shift -2 prints " -2".
        out << Utf8Text::OneLine(ref.c_str()) << (o.shift < 0 ? " " : " +") << o.shift << " (level "
            << o.level << "): " << (ok ? Utf8Text::OneLine(text) : std::string("-")) << "  [result "
            << result << ", " << ResultMeaning(result) << "]\n";
    }
    if (!found)
        return TagTool::Fail(err, o.file, TagTool::Capped(ref) + ": reference not found",
                             TagTool::NotFound);
    if (!ok)
        return TagTool::Fail(err, o.file,
                             TagTool::Capped(ref) + ": no element " + std::to_string(o.shift) +
                                 " places on (result " + std::to_string(result) + ", " +
                                 ResultMeaning(result) + ")",
                             TagTool::NotFound);
    return TagTool::Ok;
}

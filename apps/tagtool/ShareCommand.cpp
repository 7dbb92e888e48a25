/*
 * Points tag sharing at the folder given as the file option, imports the named tables, and reports
 * for each name either its table (root name and node count) or why it gave none. When a library
 * path is given, the library is opened with dlopen and handed to every loaded document, and each
 * requested address and memory length is then looked up through it. The output is JSON or text.
 * After the import, every return clears the document list and the folder, and the library is
 * closed last.
 */
#include "ShareCommand.h"

#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "DocumentSession.h"
#include "FileSystem.h"
#include "JsonWriter.h"
#include "TagSharing.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <dlfcn.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What a shared tag gave through the address library.
struct Address {
    // reference is the address option as given; found is true only when TryGetAddress returned 1.
    std::string reference;
    bool found = false;
    std::string address;
    int units = -1; // TryGetMemLen, -1 when it failed
};

// One entry per requested name, in option order; root and nodes are set only when loaded, reason
// only when not.
struct Outcome {
    std::string name;
    bool loaded = false;
    std::string reason; // when not loaded
    std::string root;
    unsigned nodes = 0;
};

} // namespace

int ShareCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    DocumentSession session;
    if (!session.Ready(err)) return TagTool::BadInput;
    const std::wstring folderArg = Utf8Text::ToWide(o.file);
    SetTagSharingFolder(folderArg.c_str());
    // The folder is read back after it is set, and table paths are built from that stored form.
    const std::wstring folder = GetTagSharingFolder();
    TagSharingSymboImport(o.refs, session.Folder());

    // Each loaded table names its file; a name that gave none says why.
    std::vector<Outcome> outcomes;
    int status = TagTool::Ok;
    for (const std::string& name : o.refs) {
        Outcome r;
        r.name = name;
        // No separator is added: name Motor looks for <folder>Motor.xml, compared exactly with
        // each document's m_SourceFile.
        const std::wstring path = folder + Utf8Text::ToWide(name) + L".xml";
        // A name that IsTagSharingName rejects is never searched for and gets the refused reason
        // below.
        if (IsTagSharingName(name)) {
            for (CodesysDocument* doc : *GetKEZTagDocList())
                if (doc && doc->m_SourceFile == path) {
                    r.loaded = true;
                    r.root = Utf8Text::FromWide(doc->m_RootName.c_str());
                    r.nodes = doc->GetTagHandle()->Size();
                    TagTool::NoteLeftOut(name, doc->GetLoadReport());
                    break;
                }
        }
        if (!r.loaded) {
            // One name without a table makes the exit status NotFound, but the remaining names are
            // still checked and reported.
            status = TagTool::NotFound;
            if (!IsTagSharingName(name))
                r.reason = "refused: not a plain table name";
            else if (!FileSystem::Exists(path))
                r.reason = "no file " + Utf8Text::FromWide(path.c_str());
            else
                r.reason = "does not load as a symbol configuration";
        }
        outcomes.push_back(r);
    }

    // Addresses through the library, which every loaded table then carries.
    void* library = nullptr;
    std::vector<Address> addresses;
    // An empty library option skips the address lookups, so the address list stays empty.
    if (!o.library.empty()) {
        library = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            // The imported tables and the folder are released here too, as at the normal end.
            KezTagClearAll();
            SetTagSharingFolder(nullptr);
            return TagTool::Fail(err, o.library, why ? why : "cannot load the library",
                                 TagTool::BadInput);
        }
        // Null entries in the document list are skipped.
        for (CodesysDocument* doc : *GetKEZTagDocList())
            if (doc) doc->m_AddressLibrary = library;
        for (const std::string& ref : o.addresses) {
            Address a;
            a.reference = ref;
            // The buffer has one byte more than BufRoom, and its full size is passed to
            // TryGetAddress.
            char out[CTagHandle::BufRoom + 1];
            a.found = TryGetAddress(ref, out, sizeof out) == 1;
            if (a.found) a.address = out;
            int units = 0;
            // units stays -1 unless TryGetMemLen returns 1, whether or not the address was found.
            if (TryGetMemLen(ref, units) == 1) a.units = units;
            // A missing address sets NotFound; a missing length alone does not.
            if (!a.found) status = TagTool::NotFound;
            addresses.push_back(a);
        }
    }

    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        json.Key("folder").String(Utf8Text::FromWide(folder.c_str()));
        // tables counts every document in the list, which need not equal the number of names asked
        // for.
        json.Key("tables").Number(static_cast<long long>(GetKEZTagDocList()->size()));
        json.Key("names").BeginArray();
        for (const Outcome& r : outcomes) {
            json.BeginObject();
            json.Key("name").String(r.name);
            json.Key("loaded").Bool(r.loaded);
            if (r.loaded) {
                json.Key("root").String(r.root);
                json.Key("nodes").Number(static_cast<long long>(r.nodes));
            } else {
                json.Key("reason").String(r.reason);
            }
            json.EndObject();
        }
        json.EndArray();
        if (library) {
            json.Key("library").String(o.library);
            json.Key("addresses").BeginArray();
            for (const Address& a : addresses) {
                json.BeginObject();
                json.Key("reference").String(a.reference);
                json.Key("found").Bool(a.found);
                if (a.found) json.Key("address").String(a.address);
                // The -1 marker is never written; units appears only when the length lookup
                // succeeded.
                if (a.units >= 0) json.Key("units").Number(static_cast<long long>(a.units));
                json.EndObject();
            }
            json.EndArray();
        }
        json.EndObject();
        out << json.Text();
    } else {
        out << GetKEZTagDocList()->size() << " tables from "
            << Utf8Text::OneLine(Utf8Text::FromWide(folder.c_str()).c_str()) << '\n';
        for (const Outcome& r : outcomes) {
            out << "  " << TagTool::Capped(r.name) << ": ";
            if (r.loaded)
                out << r.nodes << " nodes, root " << Utf8Text::OneLine(r.root.c_str()) << '\n';
            else
                out << Utf8Text::OneLine(r.reason.c_str()) << '\n';
        }
        if (library) out << "addresses through " << TagTool::Capped(o.library) << '\n';
        // This loop also runs without a library, but addresses is then empty.
        for (const Address& a : addresses) {
            out << "  " << TagTool::Capped(a.reference) << ": ";
            if (a.found)
                out << Utf8Text::OneLine(a.address.c_str()) << ", " << a.units
                    << (a.units == 1 ? " unit\n" : " units\n");
            else
                out << "no address\n";
        }
    }
    // The documents are cleared before the library they point to is closed, so none keeps a handle
    // to a closed library.
    KezTagClearAll();
    SetTagSharingFolder(nullptr);
    if (library) dlclose(library);
    return status;
}

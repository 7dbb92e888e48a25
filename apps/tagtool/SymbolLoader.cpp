/*
 * Reads the source files named by the options, finds each one's kind, and refuses a mix of kinds
 * before any real load. It then loads either every file into one OPC UA handle or the single
 * CODESYS file into a CODESYS handle. Load resets all state first, so one loader can be used
 * again. m_Handle owns the handle, and m_Codesys or m_OpcUa points to the same object by its own
 * type. Time spent in successful library loads adds up in m_LoadMs, and each load's report is
 * merged into m_Report before it is noted. Failures go to err with the file and the reason.
 */
#include "SymbolLoader.h"

#include "AsciiCase.h"
#include "CTagHandleCodesys.h"
#include "CTagHandleOpcUa.h"
#include "JsonWriter.h"
#include "ProjectArchive.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"
#include "XmlRoot.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // Compares only the last strlen(suffix) bytes; a text shorter than the suffix never matches.
    return text.size() >= n && AsciiCase::Compare(text.c_str() + text.size() - n, suffix) == 0;
}

// The loader's reason, with its place when it has one.
template <class Handle> std::string LoadErrorOf(const Handle& handle, const char* fallback) {
    std::string error = handle.GetLoadError();
    if (error.empty()) error = fallback;
    if (handle.GetLoadErrorRow() > 0) {
        error += " at line " + std::to_string(handle.GetLoadErrorRow());
        if (handle.GetLoadErrorColumn() > 0)
            error += ", column " + std::to_string(handle.GetLoadErrorColumn());
    }
    return error;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    // steady_clock keeps the measured time unaffected by wall-clock changes.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

SymbolLoader::SymbolLoader() = default;
SymbolLoader::~SymbolLoader() = default;

SymbolLoader::Kind SymbolLoader::Detect(const std::string& path, const std::string& data) {
    // The file name is checked first: a .csv file is never parsed as XML.
    if (EndsWithNoCase(path, ".csv")) return Kind::CsvList;
    std::string root = XmlRoot::Name(data);
    // A prefixed root (ua:UANodeSet) goes to the NodeSet loader too, whose reason then
    // names what it misses.
    const size_t colon = root.find(':');
    // Only what follows the first colon is kept, e.g. ua:UANodeSet becomes UANodeSet; any other
    // root, even an empty one, means CODESYS.
    if (colon != std::string::npos) root.erase(0, colon + 1);
    return root == "UANodeSet" ? Kind::NodeSet : Kind::Codesys;
}

const char* SymbolLoader::KindKey(Kind kind) {
    switch (kind) {
    case Kind::NodeSet:
        return "nodeset";
    case Kind::CsvList:
        return "csv";
    default:
        return "codesys";
    }
}

const char* SymbolLoader::KindName(Kind kind) {
    switch (kind) {
    case Kind::NodeSet:
        return "OPC UA NodeSet";
    case Kind::CsvList:
        return "OPC UA CSV tag list";
    default:
        return "CODESYS symbol configuration";
    }
}

const char* SymbolLoader::SourceKey() const {
    // Follows m_OpcUa alone, so the answer is codesys before any load as well as after a CODESYS
    // load.
    return m_OpcUa ? "opcua" : "codesys";
}

void SymbolLoader::WriteSourceJson(JsonWriter& json, const ToolOptions& options) const {
    json.Key("file").String(options.file);
    json.Key("files").BeginArray();
    for (const std::string& f : options.files)
        json.String(f);
    json.EndArray();
    json.Key("source").String(SourceKey());
}

bool SymbolLoader::ReadFile(const std::string& path, std::string& data, std::string& error) {
    struct stat st;
    // stat comes first so that directories and special files get a plain reason rather than an
    // open or read error.
    if (stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    // The unique_ptr calls fclose on every return below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // The file is read in 64 KiB chunks until fread returns 0; afterwards ferror tells a read
    // error from the end of the file.
    data.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data.append(chunk, n);
    if (std::ferror(file.get())) {
        // EIO is reported when errno was left at 0.
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    // An empty file is refused here, before any loader sees it.
    if (data.empty()) {
        error = "empty file";
        return false;
    }
    return true;
}

bool SymbolLoader::LoadCodesys(std::string& data, bool direct, CTagHandleCodesys& handle,
                               std::string& error) {
    // The loader parses in place; a std::string has the writable byte behind the text.
    const auto start = std::chrono::steady_clock::now();
    // direct becomes the loader's flag 1 or 0, and only a return of exactly 1 counts as success.
    if (handle.LoadBuffer(static_cast<long>(data.size()), &data[0], direct ? 1 : 0) != 1) {
        error = LoadErrorOf(handle, "the symbol configuration could not be loaded");
        return false;
    }
    // Time is added only when the load succeeds.
    m_LoadMs += MillisecondsSince(start);
    return true;
}

bool SymbolLoader::Load(const std::string& path, bool direct, CTagHandleCodesys& handle,
                        std::string& error) {
    std::string data;
    // LoadCodesys runs only when ReadFile succeeded; both report through error.
    return ReadFile(path, data, error) && LoadCodesys(data, direct, handle, error);
}

bool SymbolLoader::LoadOpcUa(const std::string& path, Kind kind, std::string& data, char separator,
                             std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    int ok;
    if (kind == Kind::NodeSet) {
        ok = m_OpcUa->LoadBuffer(static_cast<long>(data.size()), &data[0]);
    } else {
        // The CSV reader takes the file itself; its path is wide text, UTF-8 on disk.
        const std::wstring wide = Utf8Text::ToWide(path);
        // For a CSV list, data was already cleared by Load and is not used here.
        ok = m_OpcUa->LoadCsv(wide.c_str(), separator);
    }
    if (ok != 1) {
        error = LoadErrorOf(*m_OpcUa, kind == Kind::NodeSet ? "the NodeSet could not be loaded"
                                                            : "the tag list could not be loaded");
        return false;
    }
    m_LoadMs += MillisecondsSince(start);
    return true;
}

bool SymbolLoader::Load(const ToolOptions& options, std::ostream& err) {
    // Everything from an earlier call is reset, so a failed or repeated Load keeps no old handle,
    // kinds, time or report.
    m_Handle.reset();
    m_Codesys = nullptr;
    m_OpcUa = nullptr;
    m_Kinds.clear();
    m_LoadMs = 0;
    m_Report.Clear();
    // --device needs at least one .project among the files, and this is checked before anything is
    // read.
    if (!options.device.empty() &&
        std::none_of(options.files.begin(), options.files.end(), ProjectArchive::IsProject)) {
        TagTool::Fail(err, options.file, "--device applies to .project files only",
                      TagTool::BadInput);
        return false;
    }

    // Every file is read and its kind known before anything loads, so a mix that cannot
    // share one tree is refused before any work.
    std::vector<std::string> texts(options.files.size());
    std::string error;
    // Both indices start at files.size(), meaning none seen yet; codesysAt becomes the CODESYS
    // file's index and opcUaAt the first OPC UA file's.
    size_t codesysAt = options.files.size(), opcUaAt = options.files.size();
    for (size_t i = 0; i < options.files.size(); ++i) {
        const std::string& path = options.files[i];
        // A PLC tool project gives the symbol file of one of its controllers.
        const bool read =
            ProjectArchive::IsProject(path)
                ? ProjectArchive::ReadSymbols(path, options.device, texts[i], err, error, m_Report)
                : ReadFile(path, texts[i], error);
        if (!read) {
            TagTool::Fail(err, path, error, TagTool::BadInput);
            return false;
        }
        const Kind kind = Detect(path, texts[i]);
        // CSV text is dropped at once because the CSV reader opens the file by its path.
        if (kind == Kind::CsvList) texts[i].clear(); // the CSV reader reads the file itself
        m_Kinds.push_back(kind);
        if (kind == Kind::Codesys) {
            // A second CODESYS file is refused, and the message names the first one.
            if (codesysAt < i) {
                TagTool::Fail(err, path,
                              "a second CODESYS symbol configuration would replace " +
                                  options.files[codesysAt] + " (give one)",
                              TagTool::BadInput);
                return false;
            }
            codesysAt = i;
        } else if (opcUaAt > i) {
            opcUaAt = i;
        }
        // The run stops once both kinds have been seen. E.g. with a.xml (CODESYS) and b.csv: at
        // i=1, codesysAt=0 and opcUaAt=1, the probe parses a.xml, and if that succeeds the error
        // is written against b.csv, naming a.xml as the file it cannot share a tree with.
        if (codesysAt < options.files.size() && opcUaAt < options.files.size()) {
            // A file that is no symbol configuration either gets the reason the CODESYS
            // reader gives for it (an XML error, a wrong root) instead.
            CTagHandleCodesys probe;
            // probe is a local handle that is thrown away; it only decides which reason gets
            // reported.
            if (!LoadCodesys(texts[codesysAt], false, probe, error)) {
                TagTool::Fail(err, options.files[codesysAt], error, TagTool::BadInput);
                return false;
            }
            const std::string& other = options.files[kind == Kind::Codesys ? opcUaAt : codesysAt];
            TagTool::Fail(err, path,
                          std::string(KindName(kind)) + " cannot share one tag tree with " + other +
                              " (CODESYS and OPC UA sources do not mix)",
                          TagTool::BadInput);
            return false;
        }
    }

    if (opcUaAt < options.files.size()) {
        // --direct is refused for any OPC UA set; this check comes after the kind check, so a
        // mixed set gets the mix reason first.
        if (options.direct) {
            TagTool::Fail(err, options.file,
                          "--direct applies to CODESYS symbol configurations only",
                          TagTool::BadInput);
            return false;
        }
        m_OpcUa = new CTagHandleOpcUa();
        // m_Handle owns the object, while m_OpcUa points to the same handle without owning it.
        m_Handle.reset(m_OpcUa);
        for (size_t i = 0; i < options.files.size(); ++i) {
            // Files load into the one handle in the order given; the first failure stops the run.
            if (!LoadOpcUa(options.files[i], m_Kinds[i], texts[i], options.separator, error)) {
                TagTool::Fail(err, options.files[i], error, TagTool::BadInput);
                return false;
            }
            // Swapping with an empty string frees each file's text as soon as it is loaded.
            std::string().swap(texts[i]);
            // Each load's report replaces the handle's: take it before the next.
            m_Report.Merge(m_OpcUa->GetLoadReport());
        }
        TagTool::NoteLeftOut(options.file, m_Report);
        return true;
    }
    m_Codesys = new CTagHandleCodesys();
    m_Handle.reset(m_Codesys);
    // With no files nothing loads and an empty CODESYS handle is kept; otherwise texts[0] is the
    // only file, because a second CODESYS file or any OPC UA file was refused above.
    if (!options.files.empty() && !LoadCodesys(texts[0], options.direct, *m_Codesys, error)) {
        TagTool::Fail(err, options.file, error, TagTool::BadInput);
        return false;
    }
    m_Report.Merge(m_Codesys->GetLoadReport());
    // What the project index and the load left out is noted under the first file's name.
    TagTool::NoteLeftOut(options.file, m_Report);
    return true;
}

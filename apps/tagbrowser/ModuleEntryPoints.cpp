/*
 * Fills ModuleEntryPoints in one of two ways: from a shared library opened with dlopen and
 * searched by name, or from the module functions linked into this program. It also turns a
 * CODESYSCheckMem request record into readable lines.
 */
#include "ModuleEntryPoints.h"

#include "CheckMemRecord.h"
#include "CodesysModule.h"
#include "HostExports.h"
#include "TagSharing.h"

#include <cstdio>
#include <dlfcn.h>

bool ModuleEntryPoints::Load(const std::string& library, std::string& error) {
    // RTLD_NOW resolves every undefined symbol when the library opens, so a library with unmet
    // dependencies fails here rather than at a later call.
    void* module = dlopen(library.c_str(), RTLD_NOW);
    if (!module) {
        const char* why = dlerror();
        error = why ? why : library + ": cannot be loaded";
        return false;
    }
    // The handle is kept even when an entry point then turns out to be missing.
    m_hModule = module;
    InitCodesysDLL = reinterpret_cast<void (*)()>(dlsym(module, "InitCodesysDLL"));
    CODESYSCheckMem = reinterpret_cast<decltype(CODESYSCheckMem)>(dlsym(module, "CODESYSCheckMem"));
    TryGetAddress = reinterpret_cast<decltype(TryGetAddress)>(dlsym(module, "TryGetAddress"));
    if (!Complete()) {
        error = library + ": an entry point is missing";
        return false;
    }
    return true;
}

ModuleEntryPoints ModuleEntryPoints::Linked() {
    ModuleEntryPoints e;
    // No library is opened; the pointers are this program's own functions, and m_hModule stays
    // null.
    e.InitCodesysDLL = &::InitCodesysDLL;
    e.CODESYSCheckMem = &::CODESYSCheckMem;
    e.TryGetAddress = &::TryGetAddress;
    return e;
}

std::string DescribeCheckMemRecord(const unsigned char* record, int length) {
    // Records shorter than the header are refused before Decode. A longer record that Decode finds
    // inconsistent still has its header fields shown.
    if (!record || length < CheckMemHeader) return "record too short";
    CheckMemRecord fields;
    const bool whole = fields.Decode(record, length);
    // snprintf truncates to this buffer rather than writing past it.
    char line[160];
    std::snprintf(line, sizeof line,
                  "request code  0x%02X (%s)\ntype index    %u\nsize / bit    %u\n"
                  "address bytes %d\n",
                  fields.Code,
                  fields.Code == CheckMemCodeFlag    ? "flag set"
                  : fields.Code == CheckMemCodePlain ? "plain"
                                                     : "?",
                  fields.TypeIndex, fields.Size, fields.AddressLength);
    if (!whole) return line + std::string("record length does not match the address length");
    return line + ("address       \"" + fields.Address + "\"");
}

#include "ModuleEntryPoints.h"

#include "CodesysModule.h"
#include "HostExports.h"
#include "TagSharing.h"

#include <cstdio>
#include <dlfcn.h>

bool ModuleEntryPoints::Load(const std::string& library, std::string& error) {
    void* module = dlopen(library.c_str(), RTLD_NOW);
    if (!module) {
        const char* why = dlerror();
        error = why ? why : library + ": cannot be loaded";
        return false;
    }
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
    e.InitCodesysDLL = &::InitCodesysDLL;
    e.CODESYSCheckMem = &::CODESYSCheckMem;
    e.TryGetAddress = &::TryGetAddress;
    return e;
}

std::string DescribeCheckMemRecord(const unsigned char* record, int length) {
    if (!record || length < CheckMemHeader) return "record too short";
    char line[128];
    std::string text;
    std::snprintf(line, sizeof line, "request code  0x%02X (%s)\n", record[0],
                  record[0] == CheckMemCodeFlag    ? "flag set"
                  : record[0] == CheckMemCodePlain ? "plain"
                                                   : "?");
    text += line;
    std::snprintf(line, sizeof line, "type index    %u\n", record[1]);
    text += line;
    std::snprintf(line, sizeof line, "size / bit    %u\n", record[2]);
    text += line;
    int addressLength = record[3] | (record[4] << 8);
    std::snprintf(line, sizeof line, "address bytes %d\n", addressLength);
    text += line;
    if (addressLength != length - CheckMemHeader)
        return text + "record length does not match the address length";
    const char* address = reinterpret_cast<const char*>(record + CheckMemHeader);
    int textLength = 0;
    while (textLength < addressLength && address[textLength])
        ++textLength;
    text += "address       \"" + std::string(address, textLength) + "\"";
    return text;
}

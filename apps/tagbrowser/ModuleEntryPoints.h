#pragma once

#include <string>

// The plain entry points the host calls, found by name in the module it loaded.
struct ModuleEntryPoints {
    void (*InitCodesysDLL)() = nullptr;
    int (*CODESYSCheckMem)(const char*, unsigned char*, unsigned char*, unsigned char) = nullptr;
    int (*TryGetAddress)(std::string, char*, int) = nullptr;

    bool Complete() const { return InitCodesysDLL && CODESYSCheckMem && TryGetAddress; }

    // Loads the module library (dlopen) and looks the entry points up in it (dlsym). False
    // with the loader's reason in error when the library or an entry point is missing.
    bool Load(const std::string& library, std::string& error);
    // The entry points of the module linked into this program.
    static ModuleEntryPoints Linked();

    void* m_hModule = nullptr; // dlopen handle (never closed: the module lives on)
};

// The memory-request record of CODESYSCheckMem (length bytes) in words: request code, type
// index, size, address length and address text; what is wrong with a malformed record.
std::string DescribeCheckMemRecord(const unsigned char* record, int length);

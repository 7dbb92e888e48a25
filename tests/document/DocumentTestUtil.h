#pragma once

// Helpers shared by the document tests: a scratch folder, fixture paths, the registries
// emptied around each test, and a printed form of a handle's tree.

#include "ArchiveBuilder.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace doctest {

inline std::wstring Wide(const std::string& utf8) {
    return std::filesystem::path(utf8).wstring();
}

inline std::string Narrow(const std::wstring& wide) {
    return std::filesystem::path(wide).string();
}

// A fixture file under tests/document/data.
inline std::string DataPath(const std::string& name) {
    return std::string(TAGSYMBOLS_SOURCE_DIR) + "/tests/document/data/" + name;
}
inline std::wstring DataPathW(const std::string& name) {
    return Wide(DataPath(name));
}

// The shared scratch folder (removed with its content at the end of the scope), with the
// wide path and the listing the document tests ask for.
class ScratchDir : public testsupport::ScratchDir {
public:
    std::wstring PathW() const { return Wide(Path()); }
    std::string File(const std::string& name) const { return *this / name; }

    // Names of the entries, sorted.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(Path(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

inline std::string ReadAll(const std::string& path) {
    std::string data;
    FileSystem::ReadFile(Wide(path), &data, size_t(1) << 30);
    return data;
}

inline void WriteAll(const std::string& path, const std::string& data) {
    ASSERT_TRUE(FileSystem::WriteFile(Wide(path), data.data(), data.size())) << path;
}

// One line per node: indented name, base type and type text.
inline void DumpNodes(CTagHandle& h, CTagNode* n, int depth, std::string& out) {
    for (; n; n = n->GetNext()) {
        out += std::string(size_t(depth) * 2, ' ') + Narrow(n->GetNameTextRef());
        if (CTagHandle::TagInfo* t = CTagHandle::GetTagInfo(n))
            out += " b" + std::to_string(t->BaseType) + " s" + std::to_string(t->Size) + " " +
                   (t->TypeText ? Narrow(t->TypeText) : "") +
                   (t->AddrText ? std::string(" @") + t->AddrText : "");
        out += "\n";
        DumpNodes(h, n->GetChild(), depth + 1, out);
    }
}

inline std::string Dump(CodesysDocument& doc) {
    std::string out;
    CTagHandle* h = doc.GetTagHandle();
    if (h && h->GetRoot()) DumpNodes(*h, h->GetRoot(), 0, out);
    return out;
}

// Empties every registry before and after the test, so that no document outlives it.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        KezTagClearAll();
        ImportTagClearAll();
        GetCodesysDoc()->Clear();
        GetCodesysDoc2()->Clear();
    }
};

} // namespace doctest

#include "SymbolLoader.h"

#include "CTagHandleCodesys.h"
#include "TagTool.h"
#include "ToolOptions.h"

#include <tinyxml.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Line and column (both from 1) of byte offset end in text, for parser errors that the
// parser reports without a position.
void PositionOf(const std::string& text, size_t end, int& row, int& col) {
    row = 1;
    col = 1;
    for (size_t i = 0; i < end && i < text.size() && text[i] != '\0'; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++row;
            col = 1;
        } else if (text[i] != '\r' && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++col;
        }
    }
}

int CountTypeElements(const TiXmlDocument& doc) {
    const TiXmlNode* root = doc.FirstChild("Symbolconfiguration");
    const TiXmlNode* list = root ? root->FirstChild("TypeList") : nullptr;
    if (!list) return 0;
    int count = 0;
    for (const TiXmlElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement())
        ++count;
    return count;
}

} // namespace

bool SymbolLoader::ReadFile(const std::string& path, std::string& data, std::string& error) {
    struct stat st;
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
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    data.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data.append(chunk, n);
    if (std::ferror(file.get())) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    if (data.empty()) {
        error = "empty file";
        return false;
    }
    return true;
}

std::string SymbolLoader::Diagnose(const std::string& data) {
    TiXmlDocument doc;
    doc.Parse(data.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (doc.Error()) {
        int row = doc.ErrorRow();
        int col = doc.ErrorCol();
        if (row < 1) {
            // No element at all: point at the first text that is not one; otherwise the
            // parser ran out of input, so point at the end.
            const bool noElement = doc.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY;
            const size_t first = data.find_first_not_of(" \t\r\n");
            PositionOf(data, noElement && first != std::string::npos ? first : data.size(), row,
                       col);
        }
        const char* desc = doc.ErrorDesc();
        std::string reason = desc && *desc ? desc : "XML error";
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
            reason.pop_back();
        return "XML error: " + reason + " at line " + std::to_string(row) + ", column " +
               std::to_string(col);
    }
    const TiXmlNode* root = doc.FirstChild("Symbolconfiguration");
    if (!root) return "not a symbol configuration (no Symbolconfiguration element)";
    if (!root->FirstChild("Header")) return "no Header element in Symbolconfiguration";
    return "";
}

bool SymbolLoader::Load(const std::string& path, bool direct, CTagHandleCodesys& handle,
                        std::string& error) {
    std::string data;
    if (!ReadFile(path, data, error)) return false;

    // The loader parses in place and needs one writable byte behind the text.
    std::string buffer = data;
    const auto start = std::chrono::steady_clock::now();
    const int ok = handle.LoadBuffer(static_cast<long>(buffer.size()), &buffer[0], direct ? 1 : 0);
    const auto stop = std::chrono::steady_clock::now();
    if (ok != 1) {
        error = Diagnose(data);
        if (error.empty()) error = "the symbol configuration could not be loaded";
        return false;
    }
    m_LoadMs = std::chrono::duration<double, std::milli>(stop - start).count();
    m_Data = std::move(data);
    return true;
}

int SymbolLoader::TypeElementCount() const {
    if (m_Data.empty()) return 0;
    TiXmlDocument doc;
    doc.Parse(m_Data.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return doc.Error() ? 0 : CountTypeElements(doc);
}

bool SymbolLoader::Load(const ToolOptions& options, CTagHandleCodesys& handle, std::ostream& err) {
    std::string error;
    if (Load(options.file, options.direct, handle, error)) return true;
    TagTool::Fail(err, options.file, error, TagTool::BadInput);
    return false;
}

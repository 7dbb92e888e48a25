#include "ExportTable.h"

#include "TagExporter.h"

namespace {

// Collects the exporter's text in one string.
class TextSink : public TagExporter::Sink {
public:
    explicit TextSink(std::string& text) : m_Text(text) {}
    bool Write(const char* data, size_t size) override {
        m_Text.append(data, size);
        return true;
    }

private:
    std::string& m_Text;
};

} // namespace

bool ExportTable::ReadRecord(const std::string& text, size_t& at,
                             std::vector<std::string>* fields) {
    if (fields) fields->clear();
    const size_t n = text.size();
    size_t i = at;
    for (;;) {
        std::string field;
        if (i < n && text[i] == '"') {
            for (++i;; ++i) {
                if (i >= n) return false;
                if (text[i] != '"') {
                    if (fields) field += text[i];
                } else if (i + 1 < n && text[i + 1] == '"') {
                    if (fields) field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            const size_t start = i;
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
                if (text[i++] == '"') return false; // quotes only around whole fields
            if (fields) field.assign(text, start, i - start);
        }
        if (fields) fields->push_back(std::move(field));
        if (i < n && text[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 >= n || text[i] != '\r' || text[i + 1] != '\n') return false;
        at = i + 2;
        return true;
    }
}

bool ExportTable::Fill(CTagHandle& handle, const std::vector<CTagNode*>& nodes, bool direct,
                       bool elements, unsigned long long maxRows) {
    m_Text.clear();
    m_Keys.clear();
    m_Columns.clear();
    m_Rows.clear();
    m_Index.clear();
    m_LeftOut = m_Repeated = 0;
    m_TooMany = false;

    TagExporter::Settings settings;
    settings.direct = direct;
    settings.elements = elements;
    TagExporter exporter(handle, settings);
    if (elements && exporter.CountRows(nodes, maxRows) > maxRows) {
        m_TooMany = true;
        return false;
    }
    TextSink sink(m_Text);
    exporter.Write(nodes, sink);
    m_LeftOut = exporter.RowsLeftOut();

    size_t at = 0;
    if (!ReadRecord(m_Text, at, &m_Columns)) return false;
    m_Rows.reserve(exporter.RowsWritten());
    std::vector<std::string> first;
    while (at < m_Text.size()) {
        Row row;
        row.begin = at;
        // Only the reference is unquoted now; the other fields when a row is compared.
        const bool quoted = m_Text[at] == '"';
        if (quoted) {
            size_t end = at;
            if (!ReadRecord(m_Text, end, &first)) return false;
            row.quotedKey = true;
            row.keyBegin = m_Keys.size();
            row.keySize = first[0].size();
            m_Keys += first[0];
            at = end;
        } else {
            row.keyBegin = at;
            const size_t comma = m_Text.find(',', at);
            row.keySize = (comma == std::string::npos ? m_Text.size() : comma) - at;
            if (!ReadRecord(m_Text, at, nullptr)) return false;
        }
        row.size = at - 2 - row.begin;
        m_Rows.push_back(row);
    }
    // The index points into m_Keys, complete by now.
    m_Index.reserve(m_Rows.size());
    std::vector<Row> kept;
    kept.reserve(m_Rows.size());
    for (const Row& row : m_Rows) {
        const std::string_view key =
            row.quotedKey ? std::string_view(m_Keys).substr(row.keyBegin, row.keySize)
                          : std::string_view(m_Text).substr(row.keyBegin, row.keySize);
        if (m_Index.emplace(key, kept.size()).second)
            kept.push_back(row);
        else
            ++m_Repeated;
    }
    m_Rows.swap(kept);
    return true;
}

int ExportTable::Column(const std::string& name) const {
    for (size_t i = 0; i < m_Columns.size(); ++i)
        if (m_Columns[i] == name) return static_cast<int>(i);
    return -1;
}

std::string_view ExportTable::Record(size_t row) const {
    return std::string_view(m_Text).substr(m_Rows[row].begin, m_Rows[row].size);
}

std::string_view ExportTable::Reference(size_t row) const {
    const Row& r = m_Rows[row];
    return r.quotedKey ? std::string_view(m_Keys).substr(r.keyBegin, r.keySize)
                       : std::string_view(m_Text).substr(r.keyBegin, r.keySize);
}

size_t ExportTable::Find(std::string_view reference) const {
    const auto found = m_Index.find(reference);
    return found == m_Index.end() ? m_Rows.size() : found->second;
}

std::vector<std::string> ExportTable::Fields(size_t row) const {
    std::vector<std::string> fields;
    size_t at = m_Rows[row].begin;
    ReadRecord(m_Text, at, &fields);
    fields.resize(m_Columns.size());
    return fields;
}

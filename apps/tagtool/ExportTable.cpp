/*
 * Fill runs the exporter in CSV mode into one string, parses the header for the column names, and
 * then scans each record. For every record it keeps the offsets of the whole record and of its
 * first field, the reference. Quoted references are unquoted into m_Keys so that Reference can
 * return a view for every row. A power-of-two open-addressing table m_Slots then indexes the
 * references, and later rows that repeat a reference are dropped. Record, Reference, Find and
 * Fields read the table back, and their views stay valid only until the next Fill.
 */
#include "ExportTable.h"

#include "TagExporter.h"

#include <cstring>
#include <functional>

namespace {

// Collects the exporter's text in one string.
class TextSink : public TagExporter::Sink {
public:
    explicit TextSink(std::string& text) : m_Text(text) {}
    bool Write(const char* data, size_t size) override {
        m_Text.append(data, size);
        // Appending never fails, so the exporter's Write cannot fail through this sink.
        return true;
    }

private:
    std::string& m_Text;
};

} // namespace

// Reads field by field: for the text "a""b" followed by ",c" and CR LF (10 bytes), fields get a"b
// and c, and at advances by 10.
bool ExportTable::ReadRecord(const std::string& text, size_t& at,
                             std::vector<std::string>* fields) {
    if (fields) fields->clear();
    const size_t n = text.size();
    size_t i = at;
    for (;;) {
        std::string field;
        if (i < n && text[i] == '"') {
            for (++i;; ++i) {
                // A quoted field with no closing quote makes the record malformed.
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
        // After a field there must be a comma or CR LF. A lone LF, the end of the text, or
        // anything else after a closing quote all return false.
        if (i + 1 >= n || text[i] != '\r' || text[i + 1] != '\n') return false;
        at = i + 2;
        return true;
    }
}

bool ExportTable::Fill(CTagHandle& handle, const std::vector<CTagNode*>& nodes, bool direct,
                       bool elements, unsigned long long maxRows) {
    // Every member is reset, so nothing from an earlier Fill survives into this one.
    m_Text.clear();
    m_Keys.clear();
    m_Columns.clear();
    m_Rows.clear();
    m_Slots.clear();
    m_LeftOut = m_Repeated = 0;
    m_TooMany = false;

    TagExporter::Settings settings;
    settings.direct = direct;
    settings.elements = elements;
    TagExporter exporter(handle, settings);
    // Rows are counted only when element rows are asked for; on a refusal the table holds nothing.
    if (elements && exporter.CountRows(nodes, maxRows) > maxRows) {
        m_TooMany = true;
        return false;
    }
    TextSink sink(m_Text);
    // The result is not checked because TextSink never fails.
    exporter.Write(nodes, sink);
    m_LeftOut = exporter.RowsLeftOut();

    size_t at = 0;
    // The header must parse; its fields become the column names.
    if (!ReadRecord(m_Text, at, &m_Columns)) return false;
    m_Rows.reserve(exporter.RowsWritten());
    std::vector<std::string> first;
    const char* text = m_Text.data();
    while (at < m_Text.size()) {
        Row row;
        row.begin = at;
        // Most records hold no quote: they end at their line break. The others are read
        // field by field, and only their reference is unquoted now.
        const char* lineEnd =
            static_cast<const char*>(std::memchr(text + at, '\n', m_Text.size() - at));
        const size_t end = lineEnd ? static_cast<size_t>(lineEnd - text) : m_Text.size();
        // Fast path for a line that ends in CR LF and holds no quote. For "a.b,INT,4" plus CR LF
        // at 0, LF is at 10 and the comma at 3, so keySize is 3, at becomes 11 and size becomes 9.
        if (lineEnd && end > at && text[end - 1] == '\r' &&
            !std::memchr(text + at, '"', end - at)) {
            const char* comma = static_cast<const char*>(std::memchr(text + at, ',', end - at));
            row.keyBegin = at;
            // With no comma the reference is the whole line before its CR.
            row.keySize = (comma ? static_cast<size_t>(comma - text) : end - 1) - at;
            at = end + 1;
        } else {
            size_t next = at;
            if (!ReadRecord(m_Text, next, &first)) return false;
            // An unquoted reference in a record that has quotes elsewhere still points into
            // m_Text, because first[0] has the same size as its raw text.
            row.quotedKey = text[at] == '"';
            row.keyBegin = row.quotedKey ? m_Keys.size() : at;
            row.keySize = first[0].size();
            if (row.quotedKey) m_Keys += first[0];
            at = next;
        }
        // Both paths leave at just past the CR LF, so the size excludes those two bytes.
        row.size = at - 2 - row.begin;
        m_Rows.push_back(row);
    }
    // The index points into m_Keys, complete by now.
    size_t capacity = 16;
    while (capacity < 2 * m_Rows.size())
        capacity *= 2;
    m_Slots.assign(capacity, 0);
    std::vector<Row> all;
    // Rows are added back one at a time, so the index and Slot's comparisons see only rows that
    // were kept; a repeated reference is popped again and the row indices stay compact.
    all.swap(m_Rows);
    for (const Row& row : all) {
        m_Rows.push_back(row);
        const size_t slot = Slot(Reference(m_Rows.size() - 1));
        if (m_Slots[slot] == 0) {
            // The slot stores the row index plus one, so that 0 can mean an empty slot.
            m_Slots[slot] = static_cast<unsigned>(m_Rows.size());
        } else {
            m_Rows.pop_back();
            ++m_Repeated;
        }
    }
    return true;
}

size_t ExportTable::Slot(std::string_view reference) const {
    const size_t mask = m_Slots.size() - 1;
    // Linear probing that wraps around through the mask; it ends because at most half the slots
    // are ever used.
    for (size_t slot = std::hash<std::string_view>()(reference) & mask;; slot = (slot + 1) & mask)
        if (m_Slots[slot] == 0 || Reference(m_Slots[slot] - 1) == reference) return slot;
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
    // Before any Fill, or after one that failed before indexing, there is no index and nothing is
    // found.
    if (m_Slots.empty()) return m_Rows.size();
    const unsigned found = m_Slots[Slot(reference)];
    return found == 0 ? m_Rows.size() : found - 1;
}

std::vector<std::string> ExportTable::Fields(size_t row) const {
    std::vector<std::string> fields;
    size_t at = m_Rows[row].begin;
    // The parse result is not checked; resize pads a short record with empty fields or cuts extra
    // ones.
    ReadRecord(m_Text, at, &fields);
    fields.resize(m_Columns.size());
    return fields;
}

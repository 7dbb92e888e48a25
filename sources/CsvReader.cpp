#include "CsvReader.h"

#include <cstring>
#include <new>

namespace internal {

namespace {

const char* Find(const char* from, const char* end, char c) {
    if (from >= end) return nullptr;
    return static_cast<const char*>(std::memchr(from, c, size_t(end - from)));
}

// Line breaks: CR LF, or LF alone in a text that holds no CR LF at all.
struct LineBreaks {
    const char* end;
    bool lfOnly;

    size_t Length() const { return lfOnly ? 1 : 2; }
    // The first break at or after from, or end.
    const char* Next(const char* from) const {
        if (lfOnly) {
            const char* p = Find(from, end, '\n');
            return p ? p : end;
        }
        for (const char* p = from; (p = Find(p, end, '\r')) != nullptr; ++p) {
            if (p + 1 < end && p[1] == '\n') return p;
        }
        return end;
    }
};

bool HasCrLf(const char* data, const char* end) {
    for (const char* p = data; (p = Find(p, end, '\r')) != nullptr; ++p) {
        if (p + 1 < end && p[1] == '\n') return true;
    }
    return false;
}

} // namespace

void CsvReader::Clear() {
    m_Columns = 0;
    m_Text.clear();
    m_Fields.clear();
    m_RowStart.clear();
}

bool CsvReader::Parse(const char* data, size_t len) {
    Clear();
    if (!data) return len == 0;
    // Offsets are 32-bit: the text and one terminator per field must stay below 4 GB.
    if (len > 0x7FFFFFFFu) return false;
    try {
        const char* end = data + len;
        m_Text.assign(data, len);
        m_Text.push_back('\0');
        m_Input = data;
        LineBreaks breaks = {end, !HasCrLf(data, end)};
        const size_t br = breaks.Length();
        // A final line break is not part of the last row.
        if (size_t(end - data) >= br && breaks.Next(end - br) == end - br) end -= br;
        breaks.end = end;

        // The row being built starts at row; seg starts the text after its last separator.
        // Both searches below only move forward, so every byte is looked at a bounded
        // number of times.
        const char* row = data;
        const char* seg = data;
        const char* nextSep = nullptr;
        const char* nextBreak = nullptr;
        while (row < end) {
            if (!nextSep || nextSep < seg) {
                nextSep = Find(seg, end, m_Separator);
                if (!nextSep) nextSep = end;
            }
            if (!nextBreak || nextBreak < seg) nextBreak = breaks.Next(seg);
            bool quoted = nextSep - seg >= 2 && seg[0] == '"' && nextSep[-1] == '"';
            const char* cut = nullptr;
            while (nextBreak < nextSep) {
                // A break between a closing quote and the next field's opening quote ends
                // the row even inside a quoted stretch.
                bool between = nextBreak > seg && nextBreak[-1] == '"' && nextBreak + br < end &&
                               nextBreak[br] == '"';
                if (!quoted || between) {
                    cut = nextBreak;
                    break;
                }
                nextBreak = breaks.Next(nextBreak + br);
            }
            if (cut) {
                SplitRow(row, size_t(cut - row));
                row = seg = cut + br;
                continue;
            }
            if (nextSep == end) {
                SplitRow(row, size_t(end - row));
                break;
            }
            seg = nextSep + 1;
        }
        if (!m_RowStart.empty()) m_RowStart.push_back(m_Fields.size());
        m_Input = nullptr;
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        m_Input = nullptr;
        return false;
    }
}

void CsvReader::SplitRow(const char* row, size_t len) {
    if (len == 0) return; // an empty line gives no field
    const bool header = m_RowStart.empty();
    m_RowStart.push_back(m_Fields.size());
    const char* p = row;
    const char* e = row + len;
    // Fields past the column count can never be read: later rows stop there.
    size_t room = header ? size_t(-1) : m_Columns;
    // First quote-and-separator pair at or after pairFrom (null: none from there on).
    const char* pair = nullptr;
    const char* pairFrom = nullptr;
    auto findPair = [&](const char* from) -> const char* {
        if (pairFrom && from >= pairFrom && (!pair || from <= pair)) return pair;
        pairFrom = from;
        pair = nullptr;
        for (const char* q = from; (q = Find(q, e - 1, '"')) != nullptr; ++q) {
            if (q[1] == m_Separator) {
                pair = q;
                break;
            }
        }
        return pair;
    };
    size_t count = 0;
    while (count < room) {
        ++count;
        if (p == e) { // after a separator at the very end
            AddField(p, 0);
            break;
        }
        if (*p == '"') {
            if (const char* q = findPair(p + 1)) {
                AddField(p, size_t(q + 1 - p));
                p = q + 2;
                continue;
            }
            if (e[-1] == '"') {
                AddField(p, size_t(e - p));
                break;
            }
        }
        const char* s = Find(p, e, m_Separator);
        if (!s) {
            AddField(p, size_t(e - p));
            break;
        }
        AddField(p, size_t(s - p));
        p = s + 1;
    }
    if (header) m_Columns = m_Fields.size();
}

void CsvReader::AddField(const char* text, size_t len) {
    // The field's copy sits where the field stands in the input; the byte after it (a
    // separator, a line break or the spare last byte) becomes its terminator, and an
    // unquoted field only gets shorter.
    const size_t offset = size_t(text - m_Input);
    char* out = &m_Text[offset];
    size_t n = len;
    if (len > 1 && text[0] == '"' && text[len - 1] == '"') {
        n = 0;
        const char* e = text + len - 1;
        for (const char* p = text + 1; p < e; ++p) {
            out[n++] = *p;
            if (*p == '"' && p + 1 < e && p[1] == '"') ++p; // a doubled quote is one
        }
    }
    out[n] = '\0';
    m_Fields.push_back(Field{uint32_t(offset), uint32_t(n)});
}

const char* CsvReader::GetCell(size_t row, size_t column, size_t* len) const {
    if (row >= GetRowCount() || column >= m_Columns) return nullptr;
    size_t first = m_RowStart[row];
    if (column >= m_RowStart[row + 1] - first) {
        if (len) *len = 0;
        return "";
    }
    const Field& f = m_Fields[first + column];
    const char* text = m_Text.data() + f.Offset;
    if (std::memchr(text, 0, f.Length)) return nullptr;
    if (len) *len = f.Length;
    return text;
}

} // namespace internal

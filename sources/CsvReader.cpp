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
    m_Data = nullptr;
    m_Columns = 0;
    m_Rows.clear();
    m_Split = size_t(-1);
    m_RowText.clear();
    m_Fields.clear();
    m_Fault = CellFault::None;
    m_LinePos = 0;
    m_Line = 1;
}

bool CsvReader::Parse(const char* data, size_t len) {
    Clear();
    if (!data) return len == 0;
    // Offsets are 32-bit.
    if (len > 0x7FFFFFFFu) return false;
    try {
        m_Data = data;
        const char* end = data + len;
        LineBreaks breaks = {end, !HasCrLf(data, end)};
        const size_t br = breaks.Length();
        // A final line break is not part of the last row.
        if (size_t(end - data) >= br && breaks.Next(end - br) == end - br) end -= br;
        breaks.end = end;
        auto addRow = [&](const char* from, const char* to) {
            if (to > from) m_Rows.push_back(Span{uint32_t(from - data), uint32_t(to - data)});
        };

        // The row being found starts at row; seg starts the text after its last separator.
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
                addRow(row, cut);
                row = seg = cut + br;
                continue;
            }
            if (nextSep == end) {
                addRow(row, end);
                break;
            }
            seg = nextSep + 1;
        }
        if (!m_Rows.empty()) {
            if (!SplitRow(0, size_t(-1))) throw std::bad_alloc();
            m_Columns = m_Fields.size();
        }
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

// Splits the row into m_Fields up to need fields (or all), going on from where an
// earlier call on the same row stopped. The header keeps every field, later rows at
// most the column count (fields past it can never be read). False when out of memory.
bool CsvReader::SplitRow(size_t row, size_t need) {
    const char* e = m_Data + m_Rows[row].End;
    if (m_Split != row) {
        m_Split = size_t(-1);
        m_RowText.clear();
        m_Fields.clear();
        try {
            // Field texts and their terminators never take more than the row plus one
            // byte, so the texts handed out stay where they are while the row is split on.
            m_RowText.reserve(m_Rows[row].End - m_Rows[row].Begin + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_Split = row;
        m_SplitPos = m_Data + m_Rows[row].Begin;
        m_SplitDone = false;
        m_Pair = m_PairFrom = nullptr;
    }
    const size_t room = row == 0 ? size_t(-1) : m_Columns;
    if (need > room) need = room;
    // First quote-and-separator pair at or after from (null: none from m_PairFrom on).
    auto findPair = [&](const char* from) -> const char* {
        if (m_PairFrom && from >= m_PairFrom && (!m_Pair || from <= m_Pair)) return m_Pair;
        m_PairFrom = from;
        m_Pair = nullptr;
        for (const char* q = from; (q = Find(q, e - 1, '"')) != nullptr; ++q) {
            if (q[1] == m_Separator) {
                m_Pair = q;
                break;
            }
        }
        return m_Pair;
    };
    const char*& p = m_SplitPos;
    try {
        while (!m_SplitDone && m_Fields.size() < need) {
            if (p == e) { // after a separator at the very end
                AddField(p, 0);
                m_SplitDone = true;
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
                    m_SplitDone = true;
                    break;
                }
            }
            const char* s = Find(p, e, m_Separator);
            if (!s) {
                AddField(p, size_t(e - p));
                m_SplitDone = true;
                break;
            }
            AddField(p, size_t(s - p));
            p = s + 1;
        }
    } catch (const std::bad_alloc&) {
        m_Split = size_t(-1);
        return false;
    }
    if (m_Fields.size() >= room) m_SplitDone = true;
    return true;
}

void CsvReader::AddField(const char* text, size_t len) {
    const size_t offset = m_RowText.size();
    if (len > 1 && text[0] == '"' && text[len - 1] == '"') {
        const char* e = text + len - 1;
        for (const char* p = text + 1; p < e; ++p) {
            m_RowText.push_back(*p);
            if (*p == '"' && p + 1 < e && p[1] == '"') ++p; // a doubled quote is one
        }
    } else {
        m_RowText.append(text, len);
    }
    m_Fields.push_back(Span{uint32_t(offset), uint32_t(m_RowText.size())});
    m_RowText.push_back('\0');
}

const char* CsvReader::GetCell(size_t row, size_t column, size_t* len) {
    m_Fault = CellFault::Missing;
    if (row >= m_Rows.size() || column >= m_Columns) return nullptr;
    m_Fault = CellFault::NoMemory;
    if (!SplitRow(row, column + 1)) return nullptr;
    m_Fault = CellFault::None;
    if (column >= m_Fields.size()) {
        if (len) *len = 0;
        return "";
    }
    const Span& f = m_Fields[column];
    const char* text = m_RowText.data() + f.Begin;
    if (std::memchr(text, 0, f.End - f.Begin)) {
        m_Fault = CellFault::NulByte;
        return nullptr;
    }
    if (len) *len = f.End - f.Begin;
    return text;
}

int CsvReader::GetLine(size_t row) {
    if (row >= m_Rows.size()) return 0;
    const size_t at = m_Rows[row].Begin;
    if (at < m_LinePos) {
        m_LinePos = 0;
        m_Line = 1;
    }
    for (const char *p = m_Data + m_LinePos, *end = m_Data + at;
         (p = Find(p, end, '\n')) != nullptr; ++p)
        ++m_Line;
    m_LinePos = at;
    return m_Line;
}

} // namespace internal

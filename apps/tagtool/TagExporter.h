#pragma once

#include "JsonWriter.h"
#include "NodeFacts.h"

#include <string>
#include <unordered_map>
#include <vector>

class CTagHandle;
class CTagNode;

// Flat tag lists for other tools: one row per tag a host can pick (the accessible nodes of
// a walk, in walk order), as RFC 4180 CSV or as JSON Lines with the keys of the tool's
// lookup answers. Arrays give one row with their bounds (reference and address at the
// first element), or one row per element, the elements of an array of structures
// member by member. Subscripts a row does not vary stay at their lower bounds, so every
// reference looks up again to the node of its row.
class TagExporter {
public:
    enum class Format { Csv, JsonLines };
    struct Settings {
        Format format = Format::Csv;
        bool direct = false;   // byte and bit offset columns beside the address
        bool elements = false; // one row per array element
    };

    // Receives the text in pieces of about 1 MB, in order; false stops the export.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual bool Write(const char* data, size_t size) = 0;
    };

    TagExporter(CTagHandle& handle, const Settings& settings);

    // Rows the nodes of a walk (tree order, each node's subtree right after it) give;
    // counting stops past limit (the result is then limit + 1).
    unsigned long long CountRows(const std::vector<CTagNode*>& nodes, unsigned long long limit);
    // Writes the header (CSV) and every row of the nodes to sink; every array's
    // subscripts are at their lower bound afterwards. false when the sink refused a piece.
    bool Write(const std::vector<CTagNode*>& nodes, Sink& sink);
    // Rows written by the last Write.
    unsigned long long RowsWritten() const { return m_Rows; }
    // Rows the last Write left out because their reference text does not look up to
    // their node (a name with '.', '[', ']' or '@' in it, a name of digits read as a bit
    // number, a reference too long for a lookup, a name an earlier sibling has too).
    unsigned long long RowsLeftOut() const { return m_LeftOut; }

    // Appends text as one CSV field: quoted (quotes doubled) when it holds a comma, a
    // quote or a line break, as it is otherwise.
    static void AppendCsvField(std::string& out, const std::string& text);
    // The CSV header line (with its CR LF) for these settings.
    std::string CsvHeader() const;

private:
    void Prepare(const std::vector<CTagNode*>& nodes);
    unsigned long long Count(size_t begin, size_t end, unsigned long long limit) const;
    bool WriteRange(size_t begin, size_t end, int loops, Sink& sink);
    bool LooksUp(CTagNode* node, const std::string& reference);
    // A node's facts with, for CSV, the fields that stay the same from one of its rows to
    // the next, rendered once: those between reference and address, and after the address.
    // Shortcuts for rows inside element loops. A node whose own subscripts are the last
    // ones of its reference and address (an array of values) keeps the two texts without
    // them: its element rows after the first append the subscripts. A node below an array
    // whose elements are walked keeps what its texts add to that array's texts.
    struct Parts {
        NodeFacts facts;
        std::string middle;
        std::string tail;
        bool stems = false;
        std::string pathStem;
        std::string addressStem;
        size_t frame = static_cast<size_t>(-1); // the array the tails follow
        std::string pathTail;
        std::string addressTail;
    };
    Parts& Placed(size_t at);
    bool WriteRow(size_t at, const Parts& parts, Sink& sink);
    void ReadPlace(Parts& parts, CTagNode* node);
    void TakeShortcuts(Parts& parts);
    void Fill(Parts& parts, CTagNode* node);
    void AppendCsvRow(const Parts& parts);
    void AppendJsonRow(const NodeFacts& f);
    bool Flush(Sink& sink, bool force);

    CTagHandle& m_Handle;
    Settings m_Settings;
    bool m_AddressTails; // a member's address continues its array element's address
    const std::vector<CTagNode*>* m_Nodes = nullptr;
    std::vector<size_t> m_End;      // per node of the walk: where its subtree ends
    std::vector<bool> m_Accessible; // per node of the walk: gives rows
    std::vector<bool> m_Suspect;    // per node: a name on its path may not look up
    std::string m_Out;
    unsigned long long m_Rows = 0;
    unsigned long long m_LeftOut = 0;
    // Facts of nodes inside an element loop, computed once and refreshed per element.
    std::unordered_map<size_t, Parts> m_Cache;
    size_t m_LastAt = 0;
    Parts* m_Last = nullptr;            // the cache entry of m_LastAt
    std::vector<const Parts*> m_Frames; // arrays whose elements are being walked, outermost first
    std::vector<size_t> m_FrameAt;      // their places in the walk
    Parts m_Parts;
    JsonWriter m_Json{true};
};

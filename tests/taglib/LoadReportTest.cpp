/*
 * Checks that a LoadReport groups added problems into one entry per reason, in the order the
 * reasons first appear. Each entry sums a count and keeps only the first MaxExamples examples. The
 * tests also cover merging two reports, counting by reason id, by item kind and in total, building
 * the count and example texts, and dropping a report stored on a CTagHandle when Clear is called.
 */
#include "CTagHandle.h"
#include "LoadReport.h"

#include <gtest/gtest.h>

namespace {

// The two reasons have different item kinds, so Count by kind can tell them apart. Entries store
// the reason's address, which the tests compare as a pointer.
const LoadReport::Reason kEmpty = {"empty-type", LoadItemKind::Variable, "Empty type."};
const LoadReport::Reason kRow = {"bad-row", LoadItemKind::Row, "Bad row."};

TEST(LoadReport, CountsPerReasonKeepFirstExamplesInOrder) {
    LoadReport r;
    EXPECT_TRUE(r.Empty());
    for (int i = 0; i < 8; ++i) r.Add(&kEmpty, ("v" + std::to_string(i)).c_str(), i + 1, 2);
    // The fifth argument adds 3 to the count at once. A null name adds no example, so the one
    // example of bad-row comes from the next call.
    r.Add(&kRow, nullptr, 0, 0, 3); // counted without an example
    r.Add(&kRow, "r", 9);
    // A null reason is ignored entirely. So is the next call, whose count is 0. Bad-row therefore
    // totals 3 + 1 = 4, and the report totals 8 + 4 = 12.
    r.Add(nullptr, "ignored");
    r.Add(&kRow, "ignored too", 1, 1, 0);

    ASSERT_EQ(r.Entries().size(), 2u);
    const LoadReport::Entry& e = r.Entries()[0];
    EXPECT_EQ(e.reason, &kEmpty);
    EXPECT_EQ(e.count, 8u);
    ASSERT_EQ(e.examples.size(), size_t(LoadReport::MaxExamples));
    EXPECT_EQ(e.examples[0].name, "v0");
    EXPECT_EQ(e.examples[4].name, "v4");
    EXPECT_EQ(e.examples[4].line, 5);
    EXPECT_EQ(r.Entries()[1].count, 4u);
    ASSERT_EQ(r.Entries()[1].examples.size(), 1u);
    EXPECT_EQ(r.Entries()[1].examples[0].line, 9);
    EXPECT_EQ(r.Count("bad-row"), 4u);
    EXPECT_EQ(r.Count("nothing"), 0u);
    // Count by kind adds up the entries whose reason has that kind. Here only empty-type is a
    // Variable.
    EXPECT_EQ(r.Count(LoadItemKind::Variable), 8u);
    EXPECT_EQ(r.Count(LoadItemKind::Object), 0u);
    EXPECT_EQ(r.Total(), 12u);
}

TEST(LoadReport, MergeSumsCountsAndBoundsExamples) {
    LoadReport a, b;
    for (int i = 0; i < 3; ++i) a.Add(&kEmpty, "a");
    for (int i = 0; i < 4; ++i) b.Add(&kEmpty, "b");
    b.Add(&kRow, "row");
    // Merging adds b's counts to a's: empty-type becomes 3 + 4 = 7. Bad-row, which a lacks, is
    // appended as a second entry.
    a.Merge(b);
    a.Merge(a); // merging into itself changes nothing
    ASSERT_EQ(a.Entries().size(), 2u);
    EXPECT_EQ(a.Entries()[0].count, 7u);
    EXPECT_EQ(a.Entries()[0].examples.size(), size_t(LoadReport::MaxExamples));
    // The three examples from a come first, so index 3 holds the first example merged in from b.
    // The rest of b's examples fill the list only up to the bound.
    EXPECT_EQ(a.Entries()[0].examples[3].name, "b");
    EXPECT_EQ(a.Entries()[1].reason, &kRow);
}

TEST(LoadReport, HandleClearDropsTheReport) {
    // The stub overrides Search and SetMemSize with no-ops, because only the handle's report
    // storage is exercised here.
    struct Handle : CTagHandle {
        CTagNode* Search(const wchar_t*, int, int, wchar_t) override { return nullptr; }
        void SetMemSize(unsigned char) override {}
    } h;
    LoadReport r;
    r.Add(&kRow, "x");
    h.SetLoadReport(r);
    EXPECT_EQ(h.GetLoadReport().Total(), 1u);
    h.Clear();
    EXPECT_TRUE(h.GetLoadReport().Empty());
}

TEST(LoadReport, TextsOfCountsAndExamples) {
    // CountText puts the count in front of the kind's noun and uses the plural for any count other
    // than 1. ArchiveEntry shows the plural takes the irregular form "entries".
    EXPECT_EQ(LoadReport::CountText(1, LoadItemKind::Variable), "1 variable");
    EXPECT_EQ(LoadReport::CountText(18, LoadItemKind::Variable), "18 variables");
    EXPECT_EQ(LoadReport::CountText(2, LoadItemKind::ArchiveEntry), "2 archive entries");
    // Column 0 drops the column part of the text, and an empty name gives "(no name)".
    EXPECT_EQ(LoadReport::ExampleText({"A.b", 40, 8}), "A.b (line 40, column 8)");
    EXPECT_EQ(LoadReport::ExampleText({"A.b", 4, 0}), "A.b (line 4)");
    EXPECT_EQ(LoadReport::ExampleText({"", 0, 0}), "(no name)");
}

} // namespace

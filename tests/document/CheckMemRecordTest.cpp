/*
 * Checks CheckMemRecord::Decode, which splits a byte record into a five-byte header and the
 * address text. The header holds the code, the type index, the size, and a two-byte little-endian
 * address length that counts the terminator. Null, short, negative or over-long input is refused,
 * and Address is left empty. An address that lacks its terminator is cut at the record's end.
 */
#include "CheckMemRecord.h"
#include "HostExports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CheckMemRecordTest, ReadsTheFieldsOfABuiltRecord) {
    const unsigned char record[] = {0xA3, 14, 255, 7, 0, '%', 'M', 'W', '1', '0', 'x', 0};
    CheckMemRecord fields;
    ASSERT_TRUE(fields.Decode(record, int(sizeof record))); // 5 header bytes + 7
    EXPECT_EQ(fields.Code, CheckMemCodeFlag);
    EXPECT_EQ(fields.TypeIndex, 14);
    EXPECT_EQ(fields.Size, 255);
    EXPECT_EQ(fields.AddressLength, 7);
    EXPECT_EQ(fields.Address, "%MW10x");
}

TEST(CheckMemRecordTest, RefusesRecordsThatDoNotHoldTogether) {
    const unsigned char four[] = {0xE3, 1, 2, 4, 0, 'a', '.', 'b', 0};
    const unsigned char big[] = {0xE3, 1, 2, 0x00, 0x01, 'a', 0}; // says 256 address bytes
    struct Case {
        const unsigned char* record;
        int length;
    } cases[] = {{nullptr, 9}, {four, 4}, {four, 8}, {four, 0}, {four, -1}, {big, 7}};
    for (const Case& c : cases) {
        CheckMemRecord fields;
        EXPECT_FALSE(fields.Decode(c.record, c.length)) << c.length;
        EXPECT_TRUE(fields.Address.empty());
    }
}

TEST(CheckMemRecordTest, AnAddressWithoutItsTerminatorStopsAtTheRecordsEnd) {
    // The address length of 3 fits exactly into the 8 bytes passed, so the third byte becomes text
    // rather than a terminator, and 'd' is never read.
    const unsigned char record[] = {0xE3, 3, 1, 3, 0, 'a', 'b', 'c', 'd'};
    CheckMemRecord fields;
    ASSERT_TRUE(fields.Decode(record, 8));
    EXPECT_EQ(fields.Address, "abc");
}

} // namespace

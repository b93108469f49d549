// The connection statistics list.

#include "NWMP/NWConnStatsMgr.h"

#include <gtest/gtest.h>

#include <vector>

namespace NW {
namespace {

// Removal takes the address of the caller's pointer and sets it to null, so the caller keeps no
// dangling record.
TEST(NWConnStatsMgrTest, ANewRecordIsEmpty)
{
    NWConnStatsMgr manager;
    NWConnStatsRecord* record = manager.AddRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->m_clientId.IsEmpty());
    EXPECT_TRUE(record->m_application.IsEmpty());
    EXPECT_EQ(record->m_localAddress.family, 0);
    EXPECT_EQ(record->m_remoteAddress.length, 0u);
    EXPECT_EQ(record->m_bytesSent + record->m_bytesReceived + record->m_packetsSent + record->m_packetsReceived, 0u);
    EXPECT_EQ(record->m_startTime, 0u);
    EXPECT_EQ(record->m_values.GetCount(), 0u);
    EXPECT_EQ(record->m_userData, nullptr);
    EXPECT_EQ(manager.GetCount(), 1u);
    manager.RemoveRecord(&record);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(manager.GetCount(), 0u);
}

TEST(NWConnStatsMgrTest, ForEachStopsAfterTheFirstZeroAndTellsPositions)
{
    NWConnStatsMgr manager;
    // Kept so that the middle record can be removed by its own pointer at the end.
    NWConnStatsRecord* records[3];
    for (auto& record : records) record = manager.AddRecord();
    struct Seen {
        std::vector<uint32_t> positions;
        uint32_t count = 0;
    } seen;
    manager.ForEach(
        [](NWConnStatsRecord* record, void* context) {
            auto* s = static_cast<Seen*>(context);
            // The walk stores the position and the total in the record itself, so the callback
            // reads them there and needs no counter of its own.
            s->positions.push_back(record->m_listPosition);
            s->count = record->m_listCount;
            // Zero ends the walk after the record at position 1, so position 2 is never seen,
            // though the total still says 3.
            return record->m_listPosition == 1 ? 0 : 1;
        },
        &seen);
    EXPECT_EQ(seen.positions, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(seen.count, 3u);
    // The three records have empty client ids, so nothing matches "id", and both calls answer 27.
    EXPECT_EQ(manager.ForClient("id", nullptr, nullptr), 27);
    EXPECT_EQ(manager.PostToClient("id", 0u, nullptr, 0u, uint8_t(0), nullptr), 27);
    manager.RemoveRecord(&records[1]);
    EXPECT_EQ(manager.GetCount(), 2u);
}

}  // namespace
}  // namespace NW

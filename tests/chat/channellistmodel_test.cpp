// The channel list's rows and totals.

#include "chat/channellistmodel.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ChannelListModel, RowsTotalsAndANewListStartingOver) {
    TChannelListModel m;
    m.StartList();
    EXPECT_TRUE(m.TotalsDue()); // the first write goes at once
    m.AddChannel("#a", 5, "topic a");
    m.AddChannel("#b", 0, "");
    m.AddChannel("#c", 12, "topic c");
    EXPECT_FALSE(m.TotalsDue()); // within 500 ms of the last write
    m.EndList();
    EXPECT_TRUE(m.TotalsDue()); // the end forces it
    EXPECT_EQ(m.TotalsText(), "17 users on 3 channels");
    EXPECT_EQ(m.data(m.index(2, 1), Qt::DisplayRole).toString(), "12");

    m.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(m.Row(0).Name, "#c");
    m.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(m.Row(0).Name, "#a");

    m.StartList(); // a second LIST empties rows and totals first
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.TotalsText(), "0 users on 0 channels");
    QTest::qWait(TChannelListModel::TotalsInterval + 50);
    EXPECT_TRUE(m.TotalsDue());
}

} // namespace

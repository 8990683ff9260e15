/*
 * Tests the channel's closing rules, delivery from many senders, and blocking when it is bounded.
 * A receiver drains what was queued before it sees the channel as closed, and closing follows from
 * an explicit close or from the last sender going away. Several tests therefore move an endpoint
 * into a short scope to destroy it.
 */
#include "quarn_platform/channel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace QUARN_TEST_FILE {

namespace ch = quarn_platform::channel;

TEST(Channel, TryRecvDistinguishesEmptyFromClosed) {
  auto [tx, rx] = ch::unbounded<int>();
  ch::RecvError why{};
  EXPECT_FALSE(rx.try_recv(why));
  EXPECT_EQ(why, ch::RecvError::Empty);
  EXPECT_TRUE(tx.send(7));
  tx.close();
  EXPECT_FALSE(tx.send(8));
  EXPECT_EQ(rx.try_recv(why), 7);  // queued before close: still delivered
  EXPECT_FALSE(rx.try_recv(why));
  EXPECT_EQ(why, ch::RecvError::Closed);
}

TEST(Channel, ClosesWhenLastSenderDrops) {
  auto [tx, rx] = ch::unbounded<int>();
  {
    auto copy = tx;
    auto moved = std::move(tx);
  }
  EXPECT_FALSE(rx.recv());  // does not block: no senders remain
}

TEST(Channel, ManyProducersDeliverEveryValueOnce) {
  auto [tx, rx] = ch::unbounded<int>();
  std::vector<std::jthread> producers;
  for (int p = 0; p < 8; ++p) {
    producers.emplace_back([tx = tx, p]() mutable {
      for (int i = 0; i < 1000; ++i) tx.send(p * 1000 + i);
    });
  }
  { auto drop = std::move(tx); }
  // The test's own sender is gone by now; otherwise the loop would never end. Producer p sends p *
  // 1000 to p * 1000 + 999, so a failed insert means a duplicate.
  std::set<int> got;
  while (auto v = rx.recv()) EXPECT_TRUE(got.insert(*v).second);
  EXPECT_EQ(got.size(), 8000u);
}

TEST(Channel, BoundedSendWaitsForRoom) {
  auto [tx, rx] = ch::bounded<int>(2);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2));
  EXPECT_FALSE(tx.try_send(3));
  std::jthread t([&] { EXPECT_TRUE(tx.send(3)); });
  // This receive frees the slot; joining first would deadlock.
  EXPECT_EQ(rx.recv(), 1);
  t.join();
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), 3);
}

TEST(Channel, DroppedReceiverRefusesSends) {
  auto pair = ch::unbounded<int>();
  auto tx = std::move(pair.first);
  { auto rx = std::move(pair.second); }
  EXPECT_FALSE(tx.send(1));
}

}  // namespace QUARN_TEST_FILE

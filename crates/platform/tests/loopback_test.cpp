// Loopback sockets: a listener and a client on real sockets of this machine.

#include "quarn_platform/loopback.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

namespace QUARN_TEST_FILE {

namespace {

namespace loopback = quarn_platform::loopback;
using namespace std::chrono_literals;

struct Pair {
  loopback::Listener listener;
  quarn_platform::files::Fd client, server;
  Pair() {
    auto l = loopback::listen(4);
    EXPECT_TRUE(l) << l.error().message();
    if (!l) return;
    listener = std::move(*l);
    auto c = loopback::connect(listener.port, 1s);
    EXPECT_TRUE(c);
    if (c) client = std::move(*c);
    auto s = loopback::accept_local(listener.socket.get());
    EXPECT_TRUE(s && *s);
    if (s) server = std::move(*s);
  }
};

TEST(Loopback, LinesAcrossWritesWithLimitsAndTheEnd) {
  Pair p;
  ASSERT_TRUE(p.client && p.server);
  EXPECT_NE(p.listener.port, 0);
  ASSERT_TRUE(loopback::send_all(p.client.get(), "one\r\ntw"));
  ASSERT_TRUE(loopback::send_all(p.client.get(), "o\n\nfour\nlast"));
  ::shutdown(p.client.get(), SHUT_WR);
  loopback::LineReader reader(p.server.get());
  std::string line;
  struct Want {
    loopback::LineReader::End end;
    std::string line;
    std::size_t limit;
  };
  // The limit counts the bytes before the line feed: "four" fits 4, not 3.
  const Want wants[] = {{loopback::LineReader::End::Line, "one", 0},
                        {loopback::LineReader::End::Line, "two", 3},
                        {loopback::LineReader::End::Line, "", 3},
                        {loopback::LineReader::End::TooLong, "", 3},
                        {loopback::LineReader::End::Line, "four", 4},
                        {loopback::LineReader::End::Line, "last", 0},
                        {loopback::LineReader::End::Eof, "", 0}};
  for (const Want& w : wants) {
    line.clear();
    EXPECT_EQ(reader.line(line, w.limit), w.end) << w.line;
    EXPECT_EQ(line, w.line);
  }
}

TEST(Loopback, DeadlinesRefusalsAndAVanishedPeer) {
  Pair p;
  ASSERT_TRUE(p.client && p.server);
  // A silent peer: the read ends at the deadline, not before.
  loopback::LineReader reader(p.server.get());
  const auto start = loopback::Clock::now();
  reader.set_deadline(start + 150ms);
  std::string line;
  EXPECT_EQ(reader.line(line, 0), loopback::LineReader::End::Timeout);
  const auto waited = loopback::Clock::now() - start;
  EXPECT_GE(waited, 140ms);
  EXPECT_LT(waited, 5s);

  // A peer that went away fails the send instead of raising SIGPIPE.
  p.server.reset();
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) failed = !loopback::send_all(p.client.get(), std::string(65536, 'x'));
  EXPECT_TRUE(failed);

  // Nothing listens on a port just freed.
  const std::uint16_t port = p.listener.port;
  p.listener.socket.reset();
  auto refused = loopback::connect(port, 1s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ECONNREFUSED);
}

}  // namespace

}  // namespace QUARN_TEST_FILE

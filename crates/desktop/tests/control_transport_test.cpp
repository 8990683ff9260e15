// The control channel's wire side over real loopback sockets, with short
// limits: authentication, the bounded waiting count, the line limit before
// authentication, the deadline, parse errors and peers that go away.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarn_desktop/control/transport.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop::control;
using namespace std::chrono_literals;
using nlohmann::json;

// A served channel whose "UI thread" answers every request with its method
// and params, after `delay`.
struct Server {
  transport::Served served;
  std::jthread ui;
  std::atomic<int> handled{0};

  explicit Server(transport::Limits limits, std::chrono::milliseconds delay = 0ms) {
    auto [sender, receiver] = quarn_platform::channel::unbounded<ControlRequest>();
    auto result = transport::serve_with(ControlClient(std::move(sender), nullptr), limits);
    EXPECT_TRUE(result.has_value());
    if (result) served = *result;
    ui = std::jthread([this, delay, receiver = std::move(receiver)](std::stop_token stop) mutable {
      while (!stop.stop_requested()) {
        auto request = receiver.recv_for(20ms);
        if (!request) continue;
        std::this_thread::sleep_for(delay);
        ++handled;
        if (request->method == "fail") request->reply.send(std::unexpected(std::string("it failed")));
        else request->reply.send(json{{"method", request->method}, {"params", request->params}});
      }
    });
  }
};

transport::Limits short_limits() {
  transport::Limits l;
  l.auth_timeout = 400ms;
  l.drain_timeout = 100ms;
  l.answer_timeout = 2000ms;
  return l;
}

struct Peer {
  int fd = -1;
  explicit Peer(std::uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Peer() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void send(const std::string& text) { ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size())); }
  // One reply line without its line feed; none at the end of the stream or
  // when nothing came within `wait`.
  std::optional<std::string> line(std::chrono::milliseconds wait = 3000ms) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (true) {
      if (auto nl = buffer.find('\n'); nl != std::string::npos) {
        std::string out = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return out;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  bool at_end(std::chrono::milliseconds wait = 3000ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, 0) <= 0;
  }
  std::string buffer;
};

std::string auth_line(const std::string& token, int id = 1) {
  return json{{"id", id}, {"method", "auth"}, {"params", {{"token", token}}}}.dump() + "\n";
}

TEST(ControlTransport, AuthenticatesWithTheTokenAndRefusesAnythingElse) {
  Server server(short_limits());
  EXPECT_EQ(server.served.token.size(), 32u);
  EXPECT_EQ(server.served.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  {
    Peer peer(server.served.port);
    peer.send(auth_line(server.served.token));
    EXPECT_EQ(peer.line(), R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
    // Requests after it reach the UI side, keys sorted, ids echoed as given.
    peer.send(R"({"method":"ui.x","id":"a","params":{"b":1,"a":[true]}})" "\n");
    EXPECT_EQ(peer.line(), R"({"id":"a","jsonrpc":"2.0","result":{"method":"ui.x","params":{"a":[true],"b":1}}})");
    peer.send(R"({"method":"fail"})" "\n");
    EXPECT_EQ(peer.line(), R"({"error":{"code":-32000,"message":"it failed"},"id":null,"jsonrpc":"2.0"})");
    // A parse error after authentication keeps the connection.
    peer.send("{nope\n");
    auto err = peer.line();
    ASSERT_TRUE(err);
    EXPECT_EQ(json::parse(*err)["error"]["code"], -32700);
    EXPECT_TRUE(json::parse(*err)["error"]["message"].get<std::string>().starts_with("parse error: "));
    // So does a number past a double's range, which the JSON reader
    // reports apart from syntax errors.
    peer.send(R"({"id":4e44444444,"method":"big"})" "\n");
    err = peer.line();
    ASSERT_TRUE(err);
    EXPECT_EQ(json::parse(*err)["error"]["code"], -32700);
    EXPECT_EQ(json::parse(*err)["error"]["message"], "parse error: [json.exception.out_of_range.406] number overflow parsing '4e44444444'");
    peer.send(R"({"id":2,"method":"again"})" "\n");
    EXPECT_EQ(peer.line(), R"({"id":2,"jsonrpc":"2.0","result":{"method":"again","params":null}})");
  }
  {
    // Before authentication it ends the connection, as any parse error
    // does, and the server answers the next.
    Peer peer(server.served.port);
    peer.send("[1e99999]\n");
    auto err = peer.line();
    ASSERT_TRUE(err);
    EXPECT_EQ(json::parse(*err)["error"]["code"], -32700);
    EXPECT_TRUE(peer.at_end());
  }
  const std::string wrong[] = {
      auth_line(std::string(32, '0')),
      auth_line(server.served.token + "0"),
      R"({"id":7,"method":"auth","params":{"token":5}})" "\n",
      R"({"id":7,"method":"auth","params":[]})" "\n",
      "[1,2]\n",
  };
  for (const std::string& line : wrong) {
    Peer peer(server.served.port);
    peer.send(line);
    auto reply = peer.line();
    ASSERT_TRUE(reply) << line;
    const json r = json::parse(*reply);
    EXPECT_EQ(r["error"]["code"], -32001) << line;
    EXPECT_EQ(r["error"]["message"], "authenticate first: auth {token}");
    EXPECT_EQ(reply->find(server.served.token), std::string::npos);
    EXPECT_TRUE(peer.at_end()) << line;
  }
  EXPECT_EQ(server.handled.load(), 3);
}

TEST(ControlTransport, TheNinthWaitingConnectionIsRefused) {
  Server server(short_limits());
  std::vector<std::unique_ptr<Peer>> waiting;
  for (int i = 0; i < 8; ++i) waiting.push_back(std::make_unique<Peer>(server.served.port));
  std::this_thread::sleep_for(100ms);
  Peer ninth(server.served.port);
  EXPECT_EQ(ninth.line(), R"({"error":{"code":-32003,"message":"too many connections waiting to authenticate; try again later"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_TRUE(ninth.at_end());
  // Once one authenticates, a new connection is taken again.
  waiting[0]->send(auth_line(server.served.token));
  EXPECT_TRUE(waiting[0]->line());
  Peer next(server.served.port);
  next.send(auth_line(server.served.token, 3));
  EXPECT_EQ(next.line(), R"({"id":3,"jsonrpc":"2.0","result":{"ok":true}})");
}

TEST(ControlTransport, LinesBeforeAuthenticationAreBoundedAndTimed) {
  Server server(short_limits());
  {
    // 4,096 bytes before the line feed pass, the carriage return counted.
    std::string line = auth_line(server.served.token);
    line.pop_back();
    line += std::string(4095 - line.size(), ' ') + "\r\n";
    ASSERT_EQ(line.size(), 4097u);
    Peer peer(server.served.port);
    peer.send(line);
    EXPECT_EQ(peer.line(), R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
  }
  {
    Peer peer(server.served.port);
    peer.send(std::string(4097, ' ') + "\n");
    EXPECT_EQ(peer.line(), R"({"error":{"code":-32600,"message":"request line longer than 4096 bytes before auth"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_TRUE(peer.at_end());
  }
  {
    // Blank lines get no answer and do not extend the deadline.
    Peer peer(server.served.port);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
      peer.send(" \n");
      std::this_thread::sleep_for(60ms);
    }
    auto reply = peer.line();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply, R"({"error":{"code":-32004,"message":"not authenticated within 0.4 s"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_GE(took, 380ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_TRUE(peer.at_end());
  }
  {
    // Bytes that are not UTF-8 end the connection without a reply.
    Peer peer(server.served.port);
    peer.send("\xff\xfe\n");
    EXPECT_TRUE(peer.at_end());
  }
}

TEST(ControlTransport, APeerGoneMidRequestLeavesTheServerAnswering) {
  Server server(short_limits(), 300ms);
  {
    Peer peer(server.served.port);
    peer.send(auth_line(server.served.token));
    ASSERT_TRUE(peer.line());
    peer.send(R"({"id":1,"method":"slow"})" "\n");
    // Reset the connection while its answer is awaited.
    linger l{1, 0};
    ::setsockopt(peer.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    peer.close();
  }
  std::this_thread::sleep_for(500ms);
  Peer again(server.served.port);
  again.send(auth_line(server.served.token, 9));
  EXPECT_EQ(again.line(), R"({"id":9,"jsonrpc":"2.0","result":{"ok":true}})");
  // Several requests in one write are answered in order.
  again.send(R"({"id":1,"method":"a"})" "\n" R"({"id":2,"method":"b"})" "\n");
  EXPECT_EQ(json::parse(again.line().value_or("null"))["id"], 1);
  EXPECT_EQ(json::parse(again.line().value_or("null"))["id"], 2);
}

TEST(ControlTransport, TokenComparisonNeedsEqualLengthAndBytes) {
  EXPECT_TRUE(transport::same_token("abc", "abc"));
  EXPECT_FALSE(transport::same_token("abd", "abc"));
  EXPECT_FALSE(transport::same_token("ab", "abc"));
  // Text that is not UTF-8 goes out replaced, never as an exception.
  EXPECT_EQ(transport::wire_line(json{{"n", std::string("a\xff")}}), "{\"n\":\"a\xEF\xBF\xBD\"}\n");
}

}  // namespace

}  // namespace QUARN_TEST_FILE

#include "quarn_desktop/control/transport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "../instance/unix_socket.hpp"
#include "quarn_desktop/instance/socket.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::control {

using instance::UniqueFd;
using nlohmann::json;

struct Reply::State {
  std::mutex mutex;
  std::promise<Answer> promise;
  bool sent = false;
  bool taken = false;
};

Reply::Reply() : state_(std::make_shared<State>()) {}

void Reply::send(Answer answer) {
  std::lock_guard lock(state_->mutex);
  if (state_->sent) return;
  state_->sent = true;
  state_->promise.set_value(std::move(answer));
}

std::future<Answer> Reply::receiver() {
  std::lock_guard lock(state_->mutex);
  state_->taken = true;
  return state_->promise.get_future();
}

std::future<Answer> ControlClient::send(std::string method, json params) {
  ControlRequest request{Reply(), std::move(method), Clock::now(), std::move(params)};
  Reply reply = request.reply;
  std::future<Answer> answer = reply.receiver();
  if (!sender_.send(std::move(request))) reply.send(std::unexpected(std::string("the app has closed")));
  if (repaint_) repaint_->request();
  return answer;
}

namespace transport {

namespace {

// A place in one of the two bounded counts; released when dropped.
class Slot {
 public:
  static std::optional<Slot> take(const std::shared_ptr<std::atomic<std::uint32_t>>& counter, std::uint32_t limit) {
    std::uint32_t now = counter->load();
    while (now < limit)
      if (counter->compare_exchange_weak(now, now + 1)) return Slot(counter);
    return std::nullopt;
  }
  Slot(Slot&& other) noexcept : counter_(std::move(other.counter_)) {}
  Slot& operator=(Slot&&) = delete;
  ~Slot() {
    if (counter_) counter_->fetch_sub(1);
  }

 private:
  explicit Slot(std::shared_ptr<std::atomic<std::uint32_t>> c) : counter_(std::move(c)) {}
  std::shared_ptr<std::atomic<std::uint32_t>> counter_;
};

using Counter = std::shared_ptr<std::atomic<std::uint32_t>>;

constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kAuthLineLimit = 4096;
constexpr std::size_t kDrainRead = 1024;

void set_timeout(int fd, int option, std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Replies go out with MSG_NOSIGNAL: a peer that went away ends its
// connection, never the program.
using instance::detail::send_all;

enum class ReadEnd { Line, Eof, Timeout, Failed, TooLong, NotUtf8 };

// The reading half of a connection: buffered, with an optional deadline.
class Reading {
 public:
  explicit Reading(UniqueFd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }
  void set_deadline(std::optional<Clock::time_point> deadline) {
    deadline_ = deadline;
    if (!deadline) set_timeout(fd_.get(), SO_RCVTIMEO, std::chrono::milliseconds(0));
  }

  // One line without its line feed (and one carriage return before it);
  // `limit` bounds the bytes before the line feed (0: none).
  ReadEnd line(std::string& out, std::size_t limit) {
    while (true) {
      const std::size_t nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        if (limit != 0 && nl > limit) return ReadEnd::TooLong;
        out.assign(buffer_, 0, nl);
        buffer_.erase(0, nl + 1);
        scanned_ = 0;
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return quarn_platform::utf8::valid(out) ? ReadEnd::Line : ReadEnd::NotUtf8;
      }
      scanned_ = buffer_.size();
      if (limit != 0 && buffer_.size() > limit) return ReadEnd::TooLong;
      char chunk[kReadBuffer];
      const ssize_t n = receive(chunk, sizeof chunk);
      if (n == -2) return ReadEnd::Timeout;
      if (n < 0) return ReadEnd::Failed;
      if (n == 0) {
        if (buffer_.empty()) return ReadEnd::Eof;
        // The last line may end at the end of the stream.
        out = std::move(buffer_);
        buffer_.clear();
        scanned_ = 0;
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return quarn_platform::utf8::valid(out) ? ReadEnd::Line : ReadEnd::NotUtf8;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Bytes read, 0 at the end of the stream, -1 on a failure, -2 when the
  // deadline passed.
  ssize_t receive(char* into, std::size_t size) {
    while (true) {
      if (deadline_) {
        const auto left = *deadline_ - Clock::now();
        if (left <= Clock::duration::zero()) return -2;
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
        if (ms.count() < 1) ms = std::chrono::milliseconds(1);
        if (ms.count() > 4294967295LL) ms = std::chrono::milliseconds(4294967295LL);
        set_timeout(fd_.get(), SO_RCVTIMEO, ms);
      }
      const ssize_t n = ::recv(fd_.get(), into, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return deadline_ ? -2 : -1;
      if (errno == ESHUTDOWN) return 0;
      return -1;
    }
  }

 private:
  UniqueFd fd_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  std::optional<Clock::time_point> deadline_;
};

std::string token_hex(const unsigned char (&bytes)[16]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::expected<std::string, std::error_code> draw_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    got += static_cast<std::size_t>(n);
  }
  return token_hex(bytes);
}

json success(const json& id, json result) {
  return json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

std::string seconds_text(std::chrono::milliseconds ms) {
  // The shortest decimal form: 10 s is "10", 1.5 s "1.5".
  return fmt::format("{}", static_cast<double>(ms.count()) / 1000.0);
}

struct Connection {
  UniqueFd socket;
  std::optional<Slot> waiting;
  ControlClient client;
  std::string token;
  Limits limits;
  Counter draining;
};

// Writes a closing reply, then shuts the sending side and drains what the
// peer still sends for a while, so that it reads the reply before a reset.
void close_after_reply(Reading& reading, std::optional<Slot> slot, std::chrono::milliseconds drain) {
  ::shutdown(reading.fd(), SHUT_WR);
  if (!slot) return;
  reading.set_deadline(Clock::now() + drain);
  char buffer[kDrainRead];
  while (reading.receive(buffer, sizeof buffer) > 0) {
  }
}

void run_connection(Connection c) {
  const int dup = ::dup(c.socket.get());
  if (dup < 0) return;
  Reading reading{UniqueFd(dup)};
  reading.set_deadline(Clock::now() + c.limits.auth_timeout);
  bool authenticated = false;

  auto keep = [&](const json& reply) { return send_all(c.socket.get(), wire_line(reply)); };
  auto close_with = [&](const json& reply) {
    c.waiting.reset();
    std::optional<Slot> drain = Slot::take(c.draining, c.limits.max_draining);
    if (send_all(c.socket.get(), wire_line(reply))) close_after_reply(reading, std::move(drain), c.limits.drain_timeout);
  };

  std::string line;
  while (true) {
    const ReadEnd end = reading.line(line, authenticated ? 0 : kAuthLineLimit);
    if (end == ReadEnd::Timeout && !authenticated) {
      close_with(rpc_error(nullptr, -32004, "not authenticated within " + seconds_text(c.limits.auth_timeout) + " s"));
      return;
    }
    if (end == ReadEnd::TooLong) {
      close_with(rpc_error(nullptr, -32600, "request line longer than 4096 bytes before auth"));
      return;
    }
    if (end != ReadEnd::Line) return;
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) continue;

    json request;
    try {
      request = json::parse(line);
    } catch (const json::parse_error& e) {
      const json reply = rpc_error(nullptr, -32700, std::string("parse error: ") + e.what());
      if (!authenticated) {
        close_with(reply);
        return;
      }
      if (!keep(reply)) return;
      continue;
    }
    json id = nullptr;
    std::string method;
    json params = nullptr;
    if (request.is_object()) {
      if (auto it = request.find("id"); it != request.end()) id = *it;
      if (auto it = request.find("method"); it != request.end() && it->is_string()) method = it->get<std::string>();
      if (auto it = request.find("params"); it != request.end()) params = *it;
    }

    if (!authenticated) {
      bool ok = false;
      if (method == "auth" && params.is_object()) {
        auto it = params.find("token");
        if (it != params.end() && it->is_string()) ok = same_token(it->get_ref<const std::string&>(), c.token);
      }
      if (!ok) {
        close_with(rpc_error(id, -32001, "authenticate first: auth {token}"));
        return;
      }
      reading.set_deadline(std::nullopt);
      c.waiting.reset();
      authenticated = true;
      if (!keep(success(id, json{{"ok", true}}))) return;
      continue;
    }

    std::future<Answer> answer = c.client.send(std::move(method), std::move(params));
    json reply;
    if (answer.wait_for(c.limits.answer_timeout) != std::future_status::ready) {
      reply = rpc_error(id, -32002, "the app did not answer within 30 s");
    } else {
      try {
        Answer got = answer.get();
        reply = got ? success(id, std::move(*got)) : rpc_error(id, -32000, got.error());
      } catch (const std::future_error&) {
        // The UI side dropped the request unanswered.
        reply = rpc_error(id, -32002, "the app did not answer within 30 s");
      }
    }
    if (!keep(reply)) return;
  }
}

void accept_loop(UniqueFd listener, ControlClient client, std::string token, Limits limits) {
  Counter waiting = std::make_shared<std::atomic<std::uint32_t>>(0);
  Counter draining = std::make_shared<std::atomic<std::uint32_t>>(0);
  while (true) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    UniqueFd socket(fd);
    // Only this machine's own loopback address is answered.
    if (peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
    set_timeout(fd, SO_SNDTIMEO, limits.send_timeout);
    std::optional<Slot> slot = Slot::take(waiting, limits.max_waiting);
    if (!slot) {
      (void)send_all(fd, wire_line(rpc_error(nullptr, -32003,
                                             "too many connections waiting to authenticate; try again later")));
      continue;
    }
    try {
      std::jthread thread = quarn_platform::thread::spawn(
          "quarn-control-conn",
          [c = std::make_shared<Connection>(Connection{std::move(socket), std::move(slot), client, token, limits,
                                                       draining})]() mutable { run_connection(std::move(*c)); });
      thread.detach();
    } catch (const std::system_error&) {
      // The connection and its slot go with the lambda.
    }
  }
}

}  // namespace

json rpc_error(const json& id, int code, const std::string& message) {
  return json{{"error", json{{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

std::string wire_line(const json& reply) {
  std::string text = reply.dump(-1, ' ', false, json::error_handler_t::replace);
  text.push_back('\n');
  return text;
}

bool same_token(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]);
  return diff == 0;
}

std::expected<Served, std::error_code> serve(ControlClient client) { return serve_with(std::move(client), Limits{}); }

std::expected<Served, std::error_code> serve_with(ControlClient client, Limits limits) {
  auto os_error = [] { return std::unexpected(std::error_code(errno, std::system_category())); };
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return os_error();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return os_error();
  if (::listen(listener.get(), 64) != 0) return os_error();
  socklen_t size = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return os_error();
  auto token = draw_token();
  if (!token) return std::unexpected(token.error());
  Served served{*token, ntohs(address.sin_port)};
  try {
    std::jthread thread = quarn_platform::thread::spawn(
        "quarn-control", [l = std::make_shared<UniqueFd>(std::move(listener)), client = std::move(client),
                          token = *token, limits]() mutable { accept_loop(std::move(*l), std::move(client), token, limits); });
    thread.detach();
  } catch (const std::system_error& e) {
    return std::unexpected(e.code());
  }
  return served;
}

}  // namespace transport
}  // namespace quarn_desktop::control

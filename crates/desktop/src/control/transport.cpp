/*
 * Serves JSON-RPC requests, one per line, to programs on the same machine and passes them to the
 * app's UI side. One detached thread accepts connections and starts a detached thread for each,
 * which demands an auth request with the drawn token before it forwards anything. A forwarded
 * request carries a Reply, and the connection thread waits on the matching future, so requests on
 * one connection are handled strictly one after another. Two shared counters bound the connections
 * that wait to authenticate and those that drain after a closing reply.
 */
#include "quarn_desktop/control/transport.hpp"

#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "quarn_platform/loopback.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::control {

using nlohmann::json;

// Shared by the copies of a Reply, with the mutex guarding the flags and the promise. If the last
// copy goes away unanswered, the promise breaks and the waiting side gets a std::future_error,
// which run_connection turns into an error reply.
struct Reply::State {
  std::mutex mutex;
  std::promise<Answer> promise;
  bool sent = false;
  bool taken = false;
};

Reply::Reply() : state_(std::make_shared<State>()) {}

// The first answer wins and later ones are dropped, because setting a promise twice throws.
void Reply::send(Answer answer) {
  std::lock_guard lock(state_->mutex);
  if (state_->sent) return;
  state_->sent = true;
  state_->promise.set_value(std::move(answer));
}

// Call this once per Reply: a promise hands out its future a single time and throws on the next
// request.
std::future<Answer> Reply::receiver() {
  std::lock_guard lock(state_->mutex);
  state_->taken = true;
  return state_->promise.get_future();
}

std::future<Answer> ControlClient::send(std::string method, json params) {
  ControlRequest request{Reply(), std::move(method), Clock::now(), std::move(params)};
  // This copy shares its state with the one moved into the queue, so a refused send can still be
  // answered here and the caller's future becomes ready at once.
  Reply reply = request.reply;
  std::future<Answer> answer = reply.receiver();
  if (!sender_.send(std::move(request))) reply.send(std::unexpected(std::string("the app has closed")));
  // Asked for after the request is queued, so that the frame it brings can find the request there.
  if (repaint_) repaint_->request();
  return answer;
}

namespace transport {

namespace {

// A place in one of the two bounded counts; released when dropped.
class Slot {
 public:
  // A failed exchange reloads the current count into now, so the limit is tested again before each
  // retry and can't be overrun. With a limit of 2 and a count of 1, two racing callers end with
  // one Slot and one nullopt.
  static std::optional<Slot> take(const std::shared_ptr<std::atomic<std::uint32_t>>& counter, std::uint32_t limit) {
    std::uint32_t now = counter->load();
    while (now < limit)
      if (counter->compare_exchange_weak(now, now + 1)) return Slot(counter);
    return std::nullopt;
  }
  // The move empties the source's pointer, so only the final holder gives the place back.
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

constexpr std::size_t kAuthLineLimit = 4096;
constexpr std::size_t kDrainRead = 1024;

using quarn_platform::loopback::LineReader;
using quarn_platform::loopback::send_all;
using quarn_platform::loopback::set_timeout;

enum class ReadEnd { Line, Eof, Timeout, Failed, TooLong, NotUtf8 };

// One request line, which must be UTF-8.
ReadEnd read_request(LineReader& reading, std::string& out, std::size_t limit) {
  switch (reading.line(out, limit)) {
    case LineReader::End::Line: return quarn_platform::utf8::valid(out) ? ReadEnd::Line : ReadEnd::NotUtf8;
    case LineReader::End::Eof: return ReadEnd::Eof;
    case LineReader::End::Timeout: return ReadEnd::Timeout;
    case LineReader::End::TooLong: return ReadEnd::TooLong;
    case LineReader::End::Failed: break;
  }
  return ReadEnd::Failed;
}

// The high half of each byte comes first: 0x3c gives "3c". Sixteen bytes make 32 digits.
std::string token_hex(const unsigned char (&bytes)[16]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from what it
// has. Any other error is returned, and serve_with then starts no server.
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

// What one connection's thread owns. The waiting place is held from accept until authentication or
// a closing reply, while draining points to the count shared with the other connections.
struct Connection {
  quarn_platform::files::Fd socket;
  std::optional<Slot> waiting;
  ControlClient client;
  std::string token;
  Limits limits;
  Counter draining;
};

// Writes a closing reply, then shuts the sending side and drains what the
// peer still sends for a while, so that it reads the reply before a reset.
void close_after_reply(int socket, LineReader& reading, std::optional<Slot> slot, std::chrono::milliseconds drain) {
  ::shutdown(socket, SHUT_WR);
  // With no drain place free the connection closes straight away. Otherwise the slot, taken by
  // value, stays counted until this function returns.
  if (!slot) return;
  // Replaces the authentication deadline, which may already have passed. One deadline covers the
  // whole loop, so a peer that keeps sending small pieces doesn't prolong it.
  reading.set_deadline(Clock::now() + drain);
  char buffer[kDrainRead];
  while (reading.receive(buffer, sizeof buffer) > 0) {
  }
}

void run_connection(Connection c) {
  LineReader reading(c.socket.get());
  // Set once for the whole phase before authentication, so blank lines don't extend it.
  reading.set_deadline(Clock::now() + c.limits.auth_timeout);
  bool authenticated = false;

  auto keep = [&](const json& reply) { return send_all(c.socket.get(), wire_line(reply)); };
  auto close_with = [&](const json& reply) {
    // The waiting place is freed first, so that a slow drain doesn't keep new connections out.
    // Draining has its own count.
    c.waiting.reset();
    std::optional<Slot> drain = Slot::take(c.draining, c.limits.max_draining);
    if (send_all(c.socket.get(), wire_line(reply))) close_after_reply(c.socket.get(), reading, std::move(drain), c.limits.drain_timeout);
  };

  std::string line;
  while (true) {
    const ReadEnd end = read_request(reading, line, authenticated ? 0 : kAuthLineLimit);
    if (end == ReadEnd::Timeout && !authenticated) {
      close_with(rpc_error(nullptr, -32004, "not authenticated within " + seconds_text(c.limits.auth_timeout) + " s"));
      return;
    }
    if (end == ReadEnd::TooLong) {
      close_with(rpc_error(nullptr, -32600, "request line longer than 4096 bytes before auth"));
      return;
    }
    // End of stream, a failed read, invalid UTF-8 and a timeout after authentication close the
    // connection without a reply.
    if (end != ReadEnd::Line) return;
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) continue;

    json request;
    try {
      request = json::parse(line);
    } catch (const json::exception& e) {
      // A syntax error, or a number past a double's range (out_of_range),
      // which the reader throws too: either ends this line, never the app.
      const json reply = rpc_error(nullptr, -32700, std::string("parse error: ") + e.what());
      // Before authentication a line that can't be parsed ends the connection. Afterwards it costs
      // only an error reply, and reading goes on.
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
    // A request that isn't an object, an array included, keeps a null id and an empty method. It
    // therefore fails authentication, or reaches the app as an empty method name.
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
      // Without this the authentication deadline would also cut off later requests.
      reading.set_deadline(std::nullopt);
      c.waiting.reset();
      authenticated = true;
      if (!keep(success(id, json{{"ok", true}}))) return;
      continue;
    }

    std::future<Answer> answer = c.client.send(std::move(method), std::move(params));
    json reply;
    // The next line isn't read until this wait ends, which keeps replies in request order. An
    // answer that arrives after the wait goes into the shared state and is never read.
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

void accept_loop(quarn_platform::files::Fd listener, ControlClient client, std::string token, Limits limits) {
  Counter waiting = std::make_shared<std::atomic<std::uint32_t>>(0);
  Counter draining = std::make_shared<std::atomic<std::uint32_t>>(0);
  while (true) {
    auto accepted = quarn_platform::loopback::accept_local(listener.get());
    if (!accepted) {
      // The pause keeps a lasting failure, such as running out of descriptors, from spinning the
      // thread.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // Only this machine's own loopback address is answered.
    if (!*accepted) continue;
    const int fd = accepted->get();
    // Bounds how long a peer that doesn't read can block a write. This matters for the accept loop
    // too, which sends the refusal below itself.
    set_timeout(fd, SO_SNDTIMEO, limits.send_timeout);
    std::optional<Slot> slot = Slot::take(waiting, limits.max_waiting);
    if (!slot) {
      (void)send_all(fd, wire_line(rpc_error(nullptr, -32003,
                                             "too many connections waiting to authenticate; try again later")));
      continue;
    }
    try {
      // Connection can't be copied because of its Slot. Holding it through a shared_ptr keeps the
      // closure copyable, and the thread moves it out when it starts.
      std::jthread thread = quarn_platform::thread::spawn(
          "quarn-control-conn",
          [c = std::make_shared<Connection>(Connection{std::move(*accepted), std::move(slot), client, token, limits,
                                                       draining})]() mutable { run_connection(std::move(*c)); });
      // A jthread still attached would be joined by its destructor, holding up further accepts
      // until this connection ended.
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

// The compact dump escapes line breaks inside strings, so the added newline is the only one and
// marks the end of the reply. Invalid UTF-8 is replaced instead of making dump throw.
std::string wire_line(const json& reply) {
  std::string text = reply.dump(-1, ' ', false, json::error_handler_t::replace);
  text.push_back('\n');
  return text;
}

// The loop visits every byte and gathers the differences, so its duration doesn't show how many
// leading characters matched. Only a wrong length returns early.
bool same_token(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]);
  return diff == 0;
}

std::expected<Served, std::error_code> serve(ControlClient client) { return serve_with(std::move(client), Limits{}); }

// Listening comes before the token and the thread, so failing at any step returns an error with no
// server running. The caller gets the token and port in Served, while the socket moves into the
// accept thread.
std::expected<Served, std::error_code> serve_with(ControlClient client, Limits limits) {
  auto listening = quarn_platform::loopback::listen(64);
  if (!listening) return std::unexpected(listening.error());
  auto token = draw_token();
  if (!token) return std::unexpected(token.error());
  Served served{*token, listening->port};
  try {
    std::jthread thread = quarn_platform::thread::spawn(
        "quarn-control", [l = std::make_shared<quarn_platform::files::Fd>(std::move(listening->socket)), client = std::move(client),
                          token = *token, limits]() mutable { accept_loop(std::move(*l), std::move(client), token, limits); });
    thread.detach();
  } catch (const std::system_error& e) {
    return std::unexpected(e.code());
  }
  return served;
}

}  // namespace transport
}  // namespace quarn_desktop::control

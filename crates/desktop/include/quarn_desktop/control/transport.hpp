#pragma once
// The network side of the UI control channel: a TCP listener on 127.0.0.1,
// one accept thread and one thread per connection. A connection proves it
// holds the run's token with its first request ("auth"); after that every
// line is a JSON-RPC request handed to the UI thread, whose answer the
// connection thread waits for and writes back. One JSON value a line, both
// ways; replies are compact with their keys in byte order.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "quarn_platform/channel.hpp"

namespace weft_ui::tk {
class RepaintSignal;
}

namespace quarn_desktop::control {

using Clock = std::chrono::steady_clock;
// The answer to one request: a result, or an error text.
using Answer = std::expected<nlohmann::json, std::string>;

// The sending end of one request's one-shot answer. Sending twice, or
// after the connection stopped waiting, does nothing.
class Reply {
 public:
  Reply();
  void send(Answer answer);
  std::future<Answer> receiver();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct ControlRequest {
  Reply reply;
  std::string method;
  Clock::time_point received;
  nlohmann::json params;  // null when absent
};

// The sending end of the request channel, with a way to wake the UI thread.
class ControlClient {
 public:
  ControlClient(quarn_platform::channel::Sender<ControlRequest> sender,
                std::shared_ptr<weft_ui::tk::RepaintSignal> repaint)
      : sender_(std::move(sender)), repaint_(std::move(repaint)) {}
  // Queues the request for the UI thread and asks for a frame; the answer
  // arrives through the returned receiver ("the app has closed" at once
  // when the UI side is gone).
  std::future<Answer> send(std::string method, nlohmann::json params);

 private:
  quarn_platform::channel::Sender<ControlRequest> sender_;
  std::shared_ptr<weft_ui::tk::RepaintSignal> repaint_;
};

namespace transport {

struct Limits {
  std::uint32_t max_waiting = 8;   // accepted, not yet authenticated
  std::uint32_t max_draining = 8;  // being drained after a closing reply
  std::chrono::milliseconds auth_timeout{10000};
  std::chrono::milliseconds send_timeout{30000};
  std::chrono::milliseconds drain_timeout{1000};
  // How long a connection waits for the UI thread's answer.
  std::chrono::milliseconds answer_timeout{30000};
};

struct Served {
  std::string token;  // 32 lower-case hexadecimal digits
  std::uint16_t port = 0;
};

// Binds 127.0.0.1 on a port the system chooses, draws the token and starts
// the accept thread, which lives as long as the process.
std::expected<Served, std::error_code> serve(ControlClient client);
std::expected<Served, std::error_code> serve_with(ControlClient client, Limits limits);

// {"error":{"code":code,"message":message},"id":id,"jsonrpc":"2.0"}
nlohmann::json rpc_error(const nlohmann::json& id, int code, const std::string& message);
// The reply as it goes on the wire: compact, keys sorted, text that is not
// UTF-8 replaced, and a line feed.
std::string wire_line(const nlohmann::json& reply);
// Equal lengths and equal bytes, in time that does not depend on where the
// first difference is.
bool same_token(std::string_view given, std::string_view token);

}  // namespace transport
}  // namespace quarn_desktop::control

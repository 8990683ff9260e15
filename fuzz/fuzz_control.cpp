// The UI control channel's reading of request lines over arbitrary bytes,
// through a real connection on 127.0.0.1: the first byte says whether the
// connection authenticates with the run's token before the rest is sent.
// Whatever is sent, every line that comes back is one JSON-RPC reply, and
// the connection ends once the input has. The UI side is gone, so every
// request that reaches it is answered "the app has closed".

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarn_desktop/control/transport.hpp"
#include "quarn_platform/channel.hpp"
#include "quarn_platform/loopback.hpp"

namespace {

namespace control = quarn_desktop::control;

const control::transport::Served& served() {
  static const control::transport::Served s = [] {
    auto [sender, receiver] = quarn_platform::channel::unbounded<control::ControlRequest>();
    receiver.close();
    control::transport::Limits limits;
    limits.auth_timeout = std::chrono::milliseconds(2000);
    limits.drain_timeout = std::chrono::milliseconds(50);
    limits.answer_timeout = std::chrono::milliseconds(2000);
    auto out = control::transport::serve_with(control::ControlClient(std::move(sender), nullptr), limits);
    if (!out) __builtin_trap();
    return *out;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (64u << 10)) return 0;
  const auto& s = served();
  auto connection = quarn_platform::loopback::connect(s.port, std::chrono::milliseconds(2000));
  if (!connection) return 0;  // the system ran out of something; not the reader's fault
  const int fd = connection->get();
  quarn_platform::loopback::set_timeout(fd, SO_RCVTIMEO, std::chrono::milliseconds(20000));
  std::string sent;
  if (data[0] & 1) sent = R"({"id":0,"jsonrpc":"2.0","method":"auth","params":{"token":")" + s.token + "\"}}\n";
  sent.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)quarn_platform::loopback::send_all(fd, sent);
  ::shutdown(fd, SHUT_WR);
  std::string replies;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got == 0) break;
    // libFuzzer's timer for -timeout interrupts a wait every few seconds.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "fuzz_control: the connection did not end within 20 s of the input's end (%s, %zu bytes of replies)\n", std::strerror(errno), replies.size());
      __builtin_trap();
    }
    replies.append(buffer, static_cast<std::size_t>(got));
    if (replies.size() > (16u << 20)) __builtin_trap();  // more answers than requests
  }
  for (std::size_t at = 0; at < replies.size();) {
    const std::size_t end = replies.find('\n', at);
    if (end == std::string::npos) __builtin_trap();  // a reply cut short
    const auto reply = nlohmann::json::parse(std::string_view(replies).substr(at, end - at), nullptr, false);
    if (!reply.is_object() || !reply.contains("jsonrpc")) __builtin_trap();
    at = end + 1;
  }
  return 0;
}

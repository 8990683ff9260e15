#pragma once
// The launching side of the single-instance hand-over. A plain file launch
// offers its files to the instance already listening in this login session;
// otherwise the first launch to bind the socket becomes the listener. An
// exclusive lock on a file beside the socket keeps simultaneous launches from
// all becoming listeners.
//
// The socket lives in the product's local data folder, which must be a real
// folder owned by this user; it is kept at mode 0700. Only peers running as
// this user are trusted, on both ends of the socket.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_desktop/instance/inbox.hpp"

namespace quarn_desktop::instance {

// The socket's file name: "instance-s{session}.sock" when the login session's
// number is known, else "instance-{name}.sock" with the session's name cut to
// ASCII letters, digits and "-" (at most 32 of them), else "instance.sock";
// portable copies put "portable-" in front so they never meet an installed one.
std::string socket_name(std::optional<std::uint32_t> session, std::optional<std::string_view> session_name,
                        bool portable);

// The same from this process: the audit login session of /proc/self/sessionid
// when the kernel assigned one, else the XDG_SESSION_ID variable.
std::string current_socket_name(bool portable);

// "instance-s1.sock" -> "instance-s1.lock", in the same folder.
std::filesystem::path lock_path(const std::filesystem::path& socket_path);

struct ElectionOptions {
  // The product's local data folder (created when missing). Empty: no
  // single-instance behaviour.
  std::filesystem::path folder;
  std::string socket_name;
  std::chrono::milliseconds lock_wait{5000};
  ListenerOptions listener{};  // its io_timeout also bounds the launch's own exchange
};

struct HandedOver {};
struct Listening {
  Server server;
};
struct Neither {};
using Outcome = std::variant<HandedOver, Listening, Neither>;

// Runs the election for `files` (absolute paths, command-line order).
// Every failure ends in Neither, after a log record: the launch then opens a
// window of its own.
Outcome elect(const ElectionOptions& options, std::span<const std::string> files, bool plain_file_launch);

}  // namespace quarn_desktop::instance

/*
 * Sends one request to a running desktop app over a loopback connection and returns or prints the
 * JSON result. `request` takes the port and token from the control file, turns the remaining words
 * into a method and parameters, and connects only once all of that is valid. The first exchange on
 * the connection presents the token and must succeed before the second carries the method. The
 * helpers below it report failures as plain strings, which `request` wraps into a `CliError`.
 */
#include "quarn_cli/ui.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "connection.hpp"
#include "quarn_automation/cli.hpp"
#include "quarn_automation/error.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_cli::ui {
namespace {

using Json = nlohmann::json;
using quarn_cli::options::OptionSpec;

constexpr OptionSpec kOptions[] = {{"--control", true}, {"--out", true}};

// The desktop program writes a few dozen bytes; anything near this is not
// its file.
constexpr std::size_t kMaxControlFile = 65'536;

constexpr std::string_view kSafePlace =
    "Start the app with a control file in a folder only you can write, such as "
    "`quarn --control ~/.quarn-control.json`";

// Lets a function that returns any `std::expected<T, CliError>` fail with a plain string.
// `read_control_file` hides it with a lambda of the same name that yields a string error instead.
std::unexpected<CliError> fail(std::string text) {
  return std::unexpected(CliError(std::move(text)));
}

// One request and its reply line: the reply's result, or its error message.
std::expected<Json, std::string> exchange(Connection& connection, int id, std::string_view method,
                                          const Json& params, const Limits& limits) {
  // Replies are paired with requests by order alone, one line out and the next line in, so
  // exchanges on a connection must follow one another.
  Json request = {{"id", id}, {"jsonrpc", "2.0"}, {"method", std::string(method)}, {"params", params}};
  if (auto written = connection.write_line(quarn_automation::json::compact(request)); !written)
    return std::unexpected(written.error());
  auto line = connection.read_line(limits.max_line);
  if (!line) return std::unexpected(line.error());
  // Two layers are unwrapped here: the outer one holds a failed read, the inner one is empty when
  // the stream ended before any byte. An empty line is still a string and goes on to the parser.
  if (!*line) return std::unexpected(std::string("the app closed the connection"));
  if (!quarn_platform::utf8::valid(**line))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  auto reply = quarn_automation::json::parse_strict(**line);
  if (!reply) return std::unexpected(reply.error());
  if (!reply->is_object()) return Json(nullptr);
  if (auto error = reply->find("error"); error != reply->end()) {
    // Whatever the error member holds, the request failed; only a message
    // string says how.
    if (error->is_object())
      if (auto message = error->find("message"); message != error->end() && message->is_string())
        return std::unexpected(message->get<std::string>());
    return std::unexpected(std::string("error"));
  }
  // A reply with neither `error` nor `result` counts as success and yields null, as does a reply
  // that is JSON but no object.
  auto result = reply->find("result");
  return result == reply->end() ? Json(nullptr) : *result;
}

// A screenshot answer's PNG goes to the --out file, and the answer names
// the file instead of carrying the image.
std::expected<void, CliError> save_screenshot(Json& result, std::string_view out) {
  // An answer without a `png_base64` string passes through unchanged and no file is written, so
  // `--out` has no effect on other methods' answers.
  if (!result.is_object()) return {};
  auto png = result.find("png_base64");
  if (png == result.end() || !png->is_string()) return {};
  auto bytes = quarn_platform::base64::decode(png->get_ref<const std::string&>());
  if (!bytes) return fail("the app's png_base64 is not valid Base64 (standard alphabet with = padding)");
  // The file named by --out is written whole or not at all; one already
  // there is replaced, as the user asked.
  auto written = quarn_platform::files::write_atomic(std::string(out), *bytes);
  if (!written) return fail(fmt::format("{}: {}", out, file_error_text(written.error())));
  *png = fmt::format("written to {}", out);
  return {};
}

}  // namespace

std::expected<ControlFile, std::string> read_control_file(const std::string& path) {
  // Puts the path in front of each message, so callers can show the error as it stands.
  auto fail = [&](std::string_view what) { return std::unexpected(fmt::format("{}: {}", path, what)); };
  // Opened without following a final link and checked on the open file, so
  // the file checked is the file read.
  quarn_platform::files::Fd fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    // Saved first, because the `lstat` below may overwrite `errno`. `ELOOP` can also come from a
    // chain of links among the parent folders, so the link message is given only when the final
    // name itself is a link.
    int err = errno;
    struct stat st {};
    if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return fail(
          fmt::format("is a symbolic link, which could point at another user's file. {}", kSafePlace));
    return fail(system_error_text(err));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(system_error_text(errno));
  // `O_NONBLOCK` lets the open of a FIFO return without waiting for a writer; this check then
  // turns it away before anything is read.
  if (!S_ISREG(st.st_mode)) return fail(fmt::format("not a regular file. {}", kSafePlace));
  // The token goes to whoever listens on the file's port: a file someone
  // else wrote, or could have, may send it to them.
  if (st.st_uid != ::geteuid())
    return fail(
        fmt::format("belongs to another user, who could have put any port and token in it. {}", kSafePlace));
  // Only write permission matters here: mode 0644 passes, since 0644 & 0022 is 0, while 0664
  // leaves 0020 and is refused.
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return fail(
        fmt::format("other users may write it, so its port and token could be theirs. {}", kSafePlace));

  std::string text;
  // One byte more than the limit, so that an oversized file shows itself: 65,536 bytes are
  // accepted, while a longer file fills the buffer to 65,537 and fails the size check below
  // without being read further.
  text.resize(kMaxControlFile + 1);
  std::size_t size = 0;
  // A read may return fewer bytes than asked for, so it repeats until the end of the file or a
  // full buffer; an interrupted call is simply tried again.
  while (size < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_error_text(errno));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  text.resize(size);
  if (!quarn_platform::utf8::valid(text)) return fail("stream did not contain valid UTF-8");
  if (size > kMaxControlFile) return fail("too large for a control file (over 64 KiB)");
  auto value = quarn_automation::json::parse_strict(text);
  if (!value) return fail(value.error());

  ControlFile file;
  const Json* port = nullptr;
  if (value->is_object())
    if (auto it = value->find("port"); it != value->end()) port = &*it;
  // The JSON library keeps non-negative integers as unsigned. So -1, 80.0 and "80" all end as "no
  // port", while 70000 passes here and is refused by the range check with its number.
  if (!port || !port->is_number_integer() || (!port->is_number_unsigned() && port->get<std::int64_t>() < 0))
    return fail("no port");
  auto number = port->get<std::uint64_t>();
  if (number > 65'535) return fail(fmt::format("{} is not a port number", number));
  // The range check above keeps this cast from cutting the number short.
  file.port = static_cast<std::uint16_t>(number);
  // `find` is used without another type check because a port was found, which happens only in an
  // object.
  auto token = value->find("token");
  if (token == value->end() || !token->is_string()) return fail("no token");
  file.token = token->get<std::string>();
  return file;
}

std::expected<Json, CliError> request(std::span<const std::string> args, const Limits& limits) {
  if (auto valid = options::validate_options("ui", args, kOptions); !valid)
    return std::unexpected(valid.error());
  auto control = options::flag(args, "--control");
  if (!control) return fail("ui: missing --control FILE (start the app with `quarn --control FILE`)");
  auto file = read_control_file(std::string(*control));
  if (!file) return fail(file.error());

  auto words = options::positional(args, kOptions);
  if (words.empty())
    return fail(
        "ui: missing method (state, inspect, click, drag, type, key, command, commands, set, open, "
        "screenshot)");
  // Both spellings work: `state` becomes `ui.state`, and `ui.state` stays as it is.
  std::string method = words[0].starts_with("ui.") ? std::string(words[0]) : "ui." + std::string(words[0]);
  Json params = Json::object();
  for (std::size_t i = 1; i < words.size(); ++i) {
    // Only the first `=` separates, so `text=a=b` gives the key `text` and the value text `a=b`. A
    // key given twice keeps its last value.
    auto eq = words[i].find('=');
    if (eq == std::string_view::npos)
      return fail(fmt::format("ui: expected key=value, got {}", quarn_automation::quote_name(words[i])));
    params[std::string(words[i].substr(0, eq))] = quarn_automation::cli::pair_value(words[i].substr(eq + 1));
  }

  // The read time-out bounds the connecting too, and then the wait for each reply.
  auto connection = Connection::connect_loopback(file->port, limits.read_timeout);
  if (!connection)
    return fail(fmt::format("can't reach the app on port {}: {} (is it still running?)", file->port,
                            system_error_text(connection.error())));
  // Only the success of this exchange counts; its result is dropped. On failure the method is
  // never sent.
  if (auto auth = exchange(*connection, 1, "auth", Json{{"token", file->token}}, limits); !auth)
    return fail(auth.error());
  auto result = exchange(*connection, 2, method, params, limits);
  if (!result) return fail(result.error());
  // The app has already carried out the method by now, so an error in saving the file does not
  // undo it.
  if (auto out = options::flag(args, "--out"))
    if (auto saved = save_screenshot(*result, *out); !saved) return std::unexpected(saved.error());
  // Moved explicitly, since `*result` is a reference into a local and would otherwise be copied,
  // image text included.
  return std::move(*result);
}

std::expected<void, CliError> ui(std::span<const std::string> args) {
  auto result = request(args);
  if (!result) return std::unexpected(result.error());
  return stdout_line(quarn_automation::json::pretty(*result));
}

}  // namespace quarn_cli::ui

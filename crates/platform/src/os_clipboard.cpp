/*
 * Copies PNG images and file lists to the system clipboard and reads PNGs back by running wl-copy,
 * wl-paste or xclip through the runner the caller supplies. Both copies end in copy_typed, which
 * picks the command line for the backend and feeds the bytes to the tool's standard input. Text is
 * read without a tool, through a callback installed beforehand. One mutex covers the tool runs,
 * the callback and its replacement, so they happen one at a time.
 */
#include "quarn_platform/os_clipboard.hpp"

#include "quarn_platform/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quarn_platform::os_clipboard {

namespace {

// Empty until set_text_reader fills it; callers hold lock() while they use the reference.
TextReader& text_reader() {
  static TextReader reader;
  return reader;
}

// A backend named in the tools wins over what the environment says.
std::expected<Backend, std::string> backend_of(const Tools& tools) {
  if (tools.backend) return *tools.backend;
  return session_backend();
}

std::expected<void, std::string> copy_typed(std::vector<std::uint8_t> bytes, const char* mime,
                                            const Tools& tools) {
  auto backend = backend_of(tools);
  if (!backend) return std::unexpected(backend.error());
  ToolRun run;
  if (*backend == Backend::Wayland)
    run.argv = {"wl-copy", "--type", mime};
  else
    run.argv = {"xclip", "-selection", "clipboard", "-t", mime, "-i"};
  run.input = std::move(bytes);
  // Held until the tool has been run, so that another copy or read cannot come in between.
  std::lock_guard guard(lock());
  auto out = tools.runner->run(run);
  if (!out) return std::unexpected(std::move(out.error()));
  if (out->status != 0)
    return std::unexpected(fmt::format("{} couldn't put the data on the clipboard (exit status {})",
                                       run.argv.front(), out->status));
  return {};
}

// The slash is let through as well, so that path separators survive in uri_list.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

// The mutex is not recursive: a runner or text reader is called with it held and must not call
// back into a function here that takes it.
std::mutex& lock() {
  static std::mutex mutex;
  return mutex;
}

std::expected<Backend, std::string> session_backend() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  // Wayland is asked first, so a session that sets both variables, as with XWayland, uses the
  // Wayland tools. A variable set to nothing counts as unset.
  if (set("WAYLAND_DISPLAY")) return Backend::Wayland;
  if (set("DISPLAY")) return Backend::X11;
  return std::unexpected(std::string("the system clipboard is not available on this system"));
}

void set_text_reader(TextReader reader) {
  std::lock_guard guard(lock());
  text_reader() = std::move(reader);
}

std::optional<std::string> read_text() {
  std::lock_guard guard(lock());
  const TextReader& reader = text_reader();
  if (!reader) return std::nullopt;
  try {
    return reader();
  } catch (const std::exception& e) {
    log::warn("quarn::clipboard", "reading the clipboard's text failed: {}", e.what());
    return std::nullopt;
  }
}

// Reads the whole text to answer, so it costs as much as read_text, and the clipboard may change
// before a later read.
bool has_text() {
  const auto text = read_text();
  return text && !text->empty();
}

std::expected<void, std::string> copy_png(std::span<const std::uint8_t> png, const Tools& tools) {
  // Image copies say what went wrong in the clipboard's own words; the tool's
  // account rides along when the cause is not one of the known ones.
  auto backend = backend_of(tools);
  if (!backend) return std::unexpected(std::string(kNotSupported));
  // Passing on the backend already found keeps copy_typed from consulting the environment again.
  auto copied = copy_typed(std::vector<std::uint8_t>(png.begin(), png.end()), "image/png", {tools.runner, *backend});
  if (!copied) return std::unexpected(std::string(kUnknownError) + copied.error());
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_png(const Tools& tools) {
  auto backend = backend_of(tools);
  if (!backend) return std::unexpected(backend.error());
  ToolRun run;
  if (*backend == Backend::Wayland)
    run.argv = {"wl-paste", "--no-newline", "--type", "image/png"};
  else
    run.argv = {"xclip", "-selection", "clipboard", "-t", "image/png", "-o"};
  run.capture = true;
  run.max_output = kMaxImageBytes;
  std::lock_guard guard(lock());
  auto out = tools.runner->run(run);
  if (!out) return std::unexpected(std::move(out.error()));
  // Checked before the exit status: a tool cut off in the middle of its output may fail too, and
  // would then be reported as having no image.
  if (out->truncated) return std::unexpected(std::string("the clipboard image is too large"));
  // Both tools fail when the clipboard offers no PNG, except that xclip
  // serving the clipboard itself answers any type with its text. A PNG
  // begins with 0x89 "PNG"; text in UTF-8 cannot begin with 0x89.
  static constexpr std::array<std::uint8_t, 4> kPng{0x89, 'P', 'N', 'G'};
  // The size test must come before std::equal, which reads four bytes of the output without a
  // bound of its own.
  if (out->status != 0 || out->out.size() < kPng.size() || !std::equal(kPng.begin(), kPng.end(), out->out.begin()))
    return std::unexpected(std::string("the clipboard holds no image"));
  return std::move(out->out);
}

std::expected<void, std::string> copy_files(std::span<const std::filesystem::path> files,
                                            const Tools& tools) {
  if (files.empty()) return std::unexpected(std::string("no files to put on the clipboard"));
  std::string list = uri_list(files);
  return copy_typed(std::vector<std::uint8_t>(list.begin(), list.end()), "text/uri-list", tools);
}

std::string uri_list(std::span<const std::filesystem::path> files) {
  std::string out;
  for (const auto& file : files) {
    std::error_code ec;
    std::filesystem::path full = file.is_absolute() ? file : std::filesystem::absolute(file, ec);
    if (ec) full = file;
    out += "file://";
    // Escaping goes byte by byte, so a two-byte UTF-8 "é" becomes "%C3%A9"; unsigned char keeps
    // such bytes from turning negative.
    for (unsigned char c : full.native()) {
      if (unreserved(c))
        out += static_cast<char>(c);
      else
        out += fmt::format("%{:02X}", c);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace quarn_platform::os_clipboard

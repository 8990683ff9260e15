#pragma once
// The program's own accesses to the system clipboard, outside the toolkit's
// text copy and paste: whether it holds text, page images as PNG, and file
// lists as text/uri-list. Text is read through the window shell (the
// callback it installs); images and file lists go through the desktop's
// clipboard tools, xclip on X11 and wl-copy/wl-paste on Wayland, started
// with an argument list, never a shell. Every access here holds lock() for
// its whole length, so two of the program's own accesses never overlap.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_platform/process.hpp"

namespace quarn_platform::os_clipboard {

// The one process-wide lock of the program's direct clipboard accesses.
std::mutex& lock();

// The clipboard tools are run through quarn_platform::process's Runner.
using process::Runner;
using process::ToolOutput;
using process::ToolRun;
using process::system_runner;

enum class Backend { X11, Wayland };

// The clipboard tools this session uses: Wayland when WAYLAND_DISPLAY is
// set, X11 when DISPLAY is, else "the system clipboard is not available on
// this system".
std::expected<Backend, std::string> session_backend();

struct Tools {
  std::shared_ptr<Runner> runner;
  std::optional<Backend> backend;  // none: session_backend()

  static Tools system() { return {system_runner(), std::nullopt}; }
};

// ---- Text, through the window shell ----

// What the window shell answers for the clipboard's text: none when it
// holds no text or could not be read.
using TextReader = std::function<std::optional<std::string>()>;
void set_text_reader(TextReader reader);

// The clipboard holds text with at least one character. Every failure
// (no reader installed, no text, a read error) counts as no text.
bool has_text();
// The clipboard's text; none when it holds none or it could not be read
// (no reader installed, or the reader failed).
std::optional<std::string> read_text();

// ---- Images and file lists, through the clipboard tools ----

// Larger clipboard images are refused rather than read into memory.
inline constexpr std::size_t kMaxImageBytes = 128u << 20;

// How an image copy fails, as other programs' clipboards put it: no
// clipboard in this session, a picture that could not be made into the
// clipboard's format, and anything else followed by the tool's own account.
inline constexpr std::string_view kNotSupported =
    "The selected clipboard is not supported with the current system configuration.";
inline constexpr std::string_view kNotConverted =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
    "appropriate format.";
inline constexpr std::string_view kUnknownError = "Unknown error while interacting with the clipboard: ";

// Fails with kNotSupported, or kUnknownError and the tool's account.
std::expected<void, std::string> copy_png(std::span<const std::uint8_t> png,
                                          const Tools& tools = Tools::system());
// The clipboard's image as PNG bytes; "the clipboard holds no image" when
// it has none.
std::expected<std::vector<std::uint8_t>, std::string> read_png(const Tools& tools = Tools::system());
// Puts the files on the clipboard as a file list.
std::expected<void, std::string> copy_files(std::span<const std::filesystem::path> files,
                                            const Tools& tools = Tools::system());

// The text/uri-list form of the files: one file:// address per line, each
// ended by CR LF, bytes outside the unreserved set and "/" percent-encoded.
// Relative paths are made absolute against the current folder.
std::string uri_list(std::span<const std::filesystem::path> files);

}  // namespace quarn_platform::os_clipboard

#include "quarn_desktop/menus/reveal.hpp"

#include <system_error>
#include <utility>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/folders.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::menus::tab_context {

namespace process = quarn_platform::process;

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

bool ran(process::Runner& runner, std::vector<std::string> argv) {
  process::ToolRun run;
  run.argv = std::move(argv);
  auto out = runner.run(run);
  if (!out) {
    quarn_platform::log::info("quarn_desktop::reveal", "{}", out.error());
    return false;
  }
  return out->status == 0;
}

}  // namespace

std::string file_uri(const std::filesystem::path& absolute) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : absolute.string()) {
    if (unreserved(c)) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0x0F]);
    }
  }
  return uri;
}

namespace {

// One call of the file manager's bus interface on `uri`. The address is
// percent-encoded, so it holds no quote or backslash that could end the
// GVariant string early.
std::vector<std::string> file_manager_argv(std::string_view method, const std::string& uri) {
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1." + std::string(method),
          "['" + uri + "']",
          ""};
}

}  // namespace

std::vector<std::string> show_items_argv(const std::filesystem::path& absolute) {
  return file_manager_argv("ShowItems", file_uri(absolute));
}

std::vector<std::string> show_folder_argv(const std::filesystem::path& folder) {
  return file_manager_argv("ShowFolders", file_uri(folder));
}

std::vector<std::string> open_folder_argv(const std::filesystem::path& folder) {
  return {"xdg-open", file_uri(folder)};
}

namespace {

bool try_reveal(std::string_view path, process::Runner& runner) {
  // No file to select: the file manager still opens, at the user's home
  // folder, where it starts when given none.
  if (path.empty()) {
    const auto home = quarn_platform::folders::home();
    if (!home) return false;
    const std::filesystem::path clean = home->lexically_normal();
    return ran(runner, show_folder_argv(clean)) || ran(runner, open_folder_argv(clean));
  }
  const std::filesystem::path file(path);
  // Only a document's own absolute path names something to show; anything
  // else would show whatever folder the program happens to run in.
  if (!file.is_absolute() || !file.has_filename()) return false;
  const std::filesystem::path clean = file.lexically_normal();
  return ran(runner, show_items_argv(clean)) || ran(runner, open_folder_argv(clean.parent_path()));
}

std::string failure_text() {
  return i18n::t("Could not reveal the file in the system file manager");
}

}  // namespace

std::expected<void, std::string> reveal_via(std::string_view path, process::Runner& runner) {
  if (try_reveal(path, runner)) return {};
  return std::unexpected(failure_text());
}

quarn_platform::channel::Receiver<std::expected<void, std::string>> reveal(std::string path) {
  auto [sender, receiver] = quarn_platform::channel::unbounded<std::expected<void, std::string>>();
  std::string failed = failure_text();  // translated on the calling thread
  try {
    quarn_platform::thread::spawn("quarn-reveal", [path = std::move(path), sender = std::move(sender),
                                                   failed]() mutable {
      auto runner = process::system_runner();
      if (try_reveal(path, *runner))
        sender.send({});
      else
        sender.send(std::unexpected(std::move(failed)));
    }).detach();
  } catch (const std::system_error& e) {
    quarn_platform::log::warn("quarn_desktop::reveal", "starting the reveal: {}", e.what());
    // The message goes out through a fresh channel: the first sender moved
    // into the failed start.
    auto [s, r] = quarn_platform::channel::unbounded<std::expected<void, std::string>>();
    s.send(std::unexpected(std::move(failed)));
    return std::move(r);
  }
  return std::move(receiver);
}

}  // namespace quarn_desktop::menus::tab_context

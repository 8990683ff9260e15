#include "quarn_desktop/platform/pickers/pickers.hpp"

#include <fmt/format.h>

#include <cctype>
#include <exception>
#include <system_error>

#include "quarn_platform/guard.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::platform::pickers {

namespace {

constexpr const char* kTarget = "quarn_desktop::platform::pickers";
// zenity joins several answers with this; a normalised absolute path never
// holds two slashes in a row, so it cannot occur inside one.
constexpr std::string_view kSeparator = "//";

// "pdf" as "*.[pP][dD][fF]": GTK's file filters compare case-sensitively.
std::string any_case_pattern(std::string_view extension) {
  std::string out = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) && u < 0x80) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

class ZenityDialogs final : public NativeDialogs {
 public:
  explicit ZenityDialogs(std::shared_ptr<quarn_platform::process::Runner> runner)
      : runner_(std::move(runner)) {}

  std::expected<Paths, std::string> show(const Ask& ask) override {
    quarn_platform::process::ToolRun run;
    run.argv = zenity_arguments(ask);
    run.capture = true;
    run.max_output = 16u << 20;
    auto out = runner_->run(run);
    if (!out) return std::unexpected(std::move(out.error()));
    // zenity answers 0 for a choice and 1 for a cancel or a closed dialog.
    if (out->status == 1) return Paths{};
    if (out->status != 0) return std::unexpected(fmt::format("zenity failed (exit status {})", out->status));
    if (out->truncated) return std::unexpected(std::string("zenity gave too long an answer"));
    std::string text(out->out.begin(), out->out.end());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    Paths paths;
    if (text.empty()) return paths;
    if (ask.kind != Ask::Kind::Files) {
      paths.emplace_back(text);
      return paths;
    }
    std::size_t start = 0;
    for (;;) {
      std::size_t at = text.find(kSeparator, start);
      paths.emplace_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + kSeparator.size();
    }
    return paths;
  }

 private:
  std::shared_ptr<quarn_platform::process::Runner> runner_;
};

std::optional<DocOrigin> origin_of(Host& host, std::optional<DocId> document) {
  if (!document) return std::nullopt;
  return DocOrigin{*document, host.change_counter(*document)};
}

bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

Dialog& add_filter_any_case(Dialog& dialog, std::string name, std::vector<std::string> extensions) {
  dialog.filters.push_back({std::move(name), std::move(extensions)});
  return dialog;
}

std::vector<std::string> zenity_arguments(const Ask& ask) {
  std::vector<std::string> argv = {"zenity", "--file-selection"};
  if (!ask.dialog.title.empty()) argv.push_back("--title=" + ask.dialog.title);
  switch (ask.kind) {
    case Ask::Kind::File:
      break;
    case Ask::Kind::Files:
      argv.push_back("--multiple");
      argv.push_back("--separator=" + std::string(kSeparator));
      break;
    case Ask::Kind::Folder:
      argv.push_back("--directory");
      break;
    case Ask::Kind::Save:
      // A name that is taken is only given back once the person agreed to
      // replace that file.
      argv.push_back("--save");
      argv.push_back("--confirm-overwrite");
      break;
  }
  // zenity takes the start folder and the proposed name as one path; a
  // folder alone ends with "/" so it is opened rather than proposed.
  const auto& folder = ask.dialog.start_folder;
  const auto& name = ask.dialog.file_name;
  if (folder && !folder->empty()) {
    std::string start = folder->string();
    if (start.back() != '/') start += '/';
    if (name) start += *name;
    argv.push_back("--filename=" + start);
  } else if (name && !name->empty()) {
    argv.push_back("--filename=" + *name);
  }
  for (const auto& filter : ask.dialog.filters) {
    // "|" divides zenity's filter name from its patterns.
    std::string label = filter.name;
    for (char& c : label)
      if (c == '|') c = '/';
    std::string patterns;
    for (const auto& ext : filter.extensions) {
      if (!patterns.empty()) patterns += ' ';
      patterns += ext == "*" ? std::string("*") : any_case_pattern(ext);
    }
    argv.push_back("--file-filter=" + label + " | " + patterns);
  }
  return argv;
}

std::shared_ptr<NativeDialogs> zenity_dialogs(std::shared_ptr<quarn_platform::process::Runner> runner) {
  return std::make_shared<ZenityDialogs>(std::move(runner));
}

Showing::~Showing() {
  if (!is_open_) return;
  is_open_->store(false);
  if (repaint_) repaint_->request();
}

std::expected<void, std::string> Pickers::spawn_worker(Ask ask, PickOrigin origin, Action action,
                                                       std::shared_ptr<weft_ui::tk::RepaintSignal> repaint) {
  Showing showing(is_open, repaint);
  try {
    quarn_platform::thread::spawn("file-picker", [ask = std::move(ask), origin = std::move(origin),
                                                  action = std::move(action), showing = std::move(showing),
                                                  answers = answers, dialogs = dialogs,
                                                  repaint = std::move(repaint)]() mutable {
      std::expected<Paths, std::string> paths;
      try {
        paths = dialogs->show(ask);
      } catch (...) {
        // Ends without an answer: `showing` clears the open flag.
        quarn_platform::log::warn(kTarget, "the file picker stopped: {}",
                                  quarn_platform::exception_text(std::current_exception()));
        return;
      }
      {
        std::lock_guard lock(answers->mutex);
        answers->list.push_back({std::move(origin), std::move(paths), std::move(action)});
      }
      showing.release();
      if (repaint) repaint->request();
    }).detach();
  } catch (const std::system_error& e) {
    // The lambda never ran; `showing` went with it, clearing the flag.
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

void show_picker(Pickers& pickers, Host& host, Ask ask, PickOrigin origin, Action action) {
  if (pickers.dialog_dir && is_folder(*pickers.dialog_dir)) ask.dialog.start_folder = *pickers.dialog_dir;
  auto started = pickers.spawn_worker(std::move(ask), std::move(origin), std::move(action), host.repaint());
  if (!started) {
    quarn_platform::log::warn(kTarget, "couldn't start the file picker: {}", started.error());
    pickers.is_open->store(false);
    host.notify_tr("Couldn't show the file picker. Please try again.");
  }
}

void ask(Pickers& pickers, Host& host, Ask request, std::optional<DocId> document, Action action) {
  PickOrigin origin = origin_of(host, document);
  if (!pickers.is_open->exchange(true)) {
    show_picker(pickers, host, std::move(request), std::move(origin), std::move(action));
    return;
  }
  pickers.waiting.push_back({std::move(origin), std::move(request), std::move(action)});
  host.notify_tr("Another file dialog is still open. This one will open when it closes.");
}

void ask_one(Pickers& pickers, Host& host, Ask request, std::optional<DocId> document, OneAction action) {
  ask(pickers, host, std::move(request), document,
      [action = std::move(action)](Host& h, Paths paths) mutable { action(h, std::move(paths.front())); });
}

std::optional<std::string> remembered_folder(const std::filesystem::path& first) {
  std::filesystem::path folder = is_folder(first) ? first : first.parent_path();
  if (folder.empty()) return std::nullopt;
  std::string text = quarn_platform::utf8::lossy(folder.native());
  // The root keeps its slash. A backslash is a character of a name here,
  // so only slashes are trimmed.
  bool has_parent = folder.has_parent_path() && folder.parent_path() != folder;
  if (has_parent)
    while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void poll_pickers(Pickers& pickers, Host& host) {
  std::vector<Picked> taken;
  {
    std::lock_guard lock(pickers.answers->mutex);
    taken = std::move(pickers.answers->list);
    pickers.answers->list.clear();
  }
  for (auto& picked : taken) {
    pickers.is_open->store(false);
    if (host.has_pending_opens()) {
      if (auto r = host.repaint()) r->request();
    }
    if (!picked.paths) {
      host.notify_fmt("Couldn't show the file picker: {e}", {{"e", picked.paths.error()}});
      continue;
    }
    if (picked.paths->empty()) continue;
    if (picked.origin) {
      auto active = host.active_document();
      bool same = active && *active == picked.origin->doc &&
                  host.change_counter(picked.origin->doc) == picked.origin->changes;
      if (!same) {
        host.notify_tr("The document changed while you were choosing a file, so nothing was changed.");
        continue;
      }
    }
    if (auto folder = remembered_folder(picked.paths->front())) pickers.dialog_dir = std::move(folder);
    try {
      picked.action(host, std::move(*picked.paths));
    } catch (...) {
      std::string m = quarn_platform::exception_text(std::current_exception());
      quarn_platform::log::warn(kTarget, "a file picker's action stopped: {}", m);
      host.notify_fmt("That didn't work: an internal error stopped it ({m}).", {{"m", m}});
    }
  }
  if (!pickers.waiting.empty() && !pickers.is_open->exchange(true)) {
    Waiting next = std::move(pickers.waiting.front());
    pickers.waiting.pop_front();
    show_picker(pickers, host, std::move(next.ask), std::move(next.origin), std::move(next.action));
  }
}

}  // namespace quarn_desktop::platform::pickers

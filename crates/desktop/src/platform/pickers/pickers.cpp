/*
 * Asks the user for files or folders without blocking the window. ask() either claims the is_open
 * flag and starts a worker thread, or queues the request; the worker shows a dialog and puts the
 * outcome in `answers` under its mutex. poll_pickers takes the outcomes, passes chosen paths to
 * the request's action through deliver, and starts the next waiting request. If no dialog can be
 * started, the window's own path field takes over and ends in the same deliver step. The flag
 * stays set while a dialog or the field is up, which keeps a second one from opening.
 */
#include "quarn_desktop/platform/pickers/pickers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "quarn_platform/folders.hpp"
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

// Splits a program's answer into paths: one path, or for several files the
// lines or `separator`-joined parts.
Paths split_answer(std::string text, const Ask& ask, std::string_view separator) {
  // One final newline belongs to the program's output, not to the path. Text that is then empty
  // gives no paths, which counts as a cancel.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  Paths paths;
  if (text.empty()) return paths;
  // A single answer is kept whole, even if the separator occurs in it.
  if (ask.kind != Ask::Kind::Files) {
    paths.emplace_back(text);
    return paths;
  }
  // In zenity's answer "/a/x.pdf///b/y.pdf" the separator is found at 8, so the first part is
  // "/a/x.pdf" and the next starts at 10 with "/b/y.pdf".
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    paths.emplace_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return paths;
}

// A dialog program: 0 for a choice, 1 for a cancel or a closed dialog.
class ProgramDialogs final : public NativeDialogs {
 public:
  using Arguments = std::vector<std::string> (*)(const Ask&);
  ProgramDialogs(std::string name, Arguments arguments, std::string separator,
                 std::shared_ptr<quarn_platform::process::Runner> runner)
      : name_(std::move(name)), arguments_(arguments), separator_(std::move(separator)), runner_(std::move(runner)) {}

  // Waits for the program's result, so it belongs on the worker thread. A failure to start sets
  // none_started, which lets FirstThatStarts go on to the next dialog; a program that ran and
  // failed ends the search.
  Shown show(const Ask& ask) override {
    quarn_platform::process::ToolRun run;
    run.argv = arguments_(ask);
    run.capture = true;
    // 16 << 20 is 16 MiB. A longer answer is refused below, since its last path could be cut
    // short.
    run.max_output = 16u << 20;
    // The dialog is this program's: it goes when the program does.
    run.end_with_program = true;
    // Opens wait while a dialog is up: the log says which one is.
    quarn_platform::log::info(kTarget, "asking with {}", name_);
    auto out = runner_->run(run);
    // The program could not be started: the next way of asking may be.
    if (!out) return std::unexpected(NotShown(std::move(out.error()), true));
    if (out->status == 1) return Paths{};
    if (out->status != 0) return std::unexpected(NotShown(fmt::format("{} failed (exit status {})", name_, out->status)));
    if (out->truncated) return std::unexpected(NotShown(fmt::format("{} gave too long an answer", name_)));
    return split_answer(std::string(out->out.begin(), out->out.end()), ask, separator_);
  }

 private:
  std::string name_;
  Arguments arguments_;
  std::string separator_;
  std::shared_ptr<quarn_platform::process::Runner> runner_;
};

// Tries its dialogs in order and stops at the first that starts, whatever it returns, so that
// someone who closed a dialog isn't shown another. When none starts, the reasons are joined with
// "; " and none_started is passed on, which brings up the path field in poll_pickers.
class FirstThatStarts final : public NativeDialogs {
 public:
  explicit FirstThatStarts(std::vector<std::shared_ptr<NativeDialogs>> dialogs) : dialogs_(std::move(dialogs)) {}
  Shown show(const Ask& ask) override {
    std::string reasons;
    for (const auto& dialogs : dialogs_) {
      Shown shown = dialogs->show(ask);
      if (shown || !shown.error().none_started) return shown;
      quarn_platform::log::info(kTarget, "file picker not available: {}", shown.error().text);
      if (!reasons.empty()) reasons += "; ";
      reasons += shown.error().text;
    }
    if (reasons.empty()) reasons = "no file picker is set up";
    return std::unexpected(NotShown(std::move(reasons), true));
  }

 private:
  std::vector<std::shared_ptr<NativeDialogs>> dialogs_;
};

// The change counter is taken when the request is made, and deliver compares it with the counter
// at the time of the answer.
std::optional<DocOrigin> origin_of(Host& host, std::optional<DocId> document) {
  if (!document) return std::nullopt;
  return DocOrigin{*document, host.change_counter(*document)};
}

bool is_folder(const std::filesystem::path& p) {
  // With the error_code form, a missing or unreadable path counts as no folder instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

// Spells a pattern that matches both cases, for filters that heed case: "pdf" gives
// "*.[pP][dD][fF]" and "7z" gives "*.7[zZ]".
std::string any_case_pattern(std::string_view extension) {
  std::string out = "*.";
  for (char c : extension) {
    // The character functions need an unsigned value, as a negative char is undefined for them.
    // The test against 0x80 leaves the bytes of UTF-8 letters as they are.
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
      // any_case_pattern would turn "*" into "*.[*]", which matches names ending in a literal ".*"
      // rather than every name.
      patterns += ext == "*" ? std::string("*") : any_case_pattern(ext);
    }
    argv.push_back("--file-filter=" + label + " | " + patterns);
  }
  return argv;
}

std::vector<std::string> kdialog_arguments(const Ask& ask) {
  std::vector<std::string> argv = {"kdialog"};
  if (!ask.dialog.title.empty()) {
    argv.push_back("--title");
    argv.push_back(ask.dialog.title);
  }
  switch (ask.kind) {
    case Ask::Kind::File:
    case Ask::Kind::Files:
      argv.push_back("--getopenfilename");
      break;
    case Ask::Kind::Folder:
      argv.push_back("--getexistingdirectory");
      break;
    case Ask::Kind::Save:
      // kdialog asks before a taken name is given back.
      argv.push_back("--getsavefilename");
      break;
  }
  // The start folder with the proposed name, as one path.
  const auto& folder = ask.dialog.start_folder;
  const auto& name = ask.dialog.file_name;
  std::string start;
  if (folder && !folder->empty()) {
    start = folder->string();
    if (start.back() != '/') start += '/';
  }
  if (name && ask.kind != Ask::Kind::Folder) start += *name;
  // The filter follows the start path by position. Without a path "." holds its place, or the
  // filter would be read as the path.
  argv.push_back(start.empty() ? std::string(".") : start);
  if (ask.kind != Ask::Kind::Folder) {
    // "patterns|name" a line each.
    std::string filters;
    for (const auto& filter : ask.dialog.filters) {
      std::string patterns;
      for (const auto& ext : filter.extensions) {
        if (!patterns.empty()) patterns += ' ';
        patterns += ext == "*" ? std::string("*") : any_case_pattern(ext);
      }
      std::string label = filter.name;
      // Both characters divide parts of the filter text, so one inside a label would split it in
      // the wrong place. The extension pdf labelled PDF makes "*.[pP][dD][fF]|PDF".
      for (char& c : label)
        if (c == '|' || c == '\n') c = ' ';
      if (!filters.empty()) filters += '\n';
      filters += patterns + "|" + label;
    }
    if (!filters.empty()) argv.push_back(filters);
  }
  if (ask.kind == Ask::Kind::Files) {
    argv.push_back("--multiple");
    // Gives one path a line, to match the newline separator set in kdialog_dialogs.
    argv.push_back("--separate-output");
  }
  return argv;
}

std::shared_ptr<NativeDialogs> zenity_dialogs(std::shared_ptr<quarn_platform::process::Runner> runner) {
  return std::make_shared<ProgramDialogs>("zenity", &zenity_arguments, std::string(kSeparator), std::move(runner));
}

std::shared_ptr<NativeDialogs> kdialog_dialogs(std::shared_ptr<quarn_platform::process::Runner> runner) {
  return std::make_shared<ProgramDialogs>("kdialog", &kdialog_arguments, "\n", std::move(runner));
}

std::shared_ptr<NativeDialogs> first_that_starts(std::vector<std::shared_ptr<NativeDialogs>> dialogs) {
  return std::make_shared<FirstThatStarts>(std::move(dialogs));
}

// Reads a comma-separated list, ignoring case, blanks and repeats: "Zenity, kdialog,zenity" gives
// zenity, kdialog. No setting, or one that names no known picker, gives the default order.
std::vector<std::string> picker_order(const char* setting) {
  static const std::vector<std::string> kDefault = {"portal", "zenity", "kdialog"};
  if (setting == nullptr) return kDefault;
  // Stays empty when "field" comes first. first_that_starts then has nothing to try, and the path
  // field is used at once.
  std::vector<std::string> order;
  bool named = false;
  std::string_view rest(setting);
  for (bool more = true; more;) {
    const std::size_t comma = rest.find(',');
    more = comma != std::string_view::npos;
    std::string name(rest.substr(0, comma));
    if (more) rest.remove_prefix(comma + 1);
    std::erase_if(name, [](char c) { return c == ' ' || c == '\t'; });
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The path field ends the list: what comes after it is never reached.
    if (name == "field") return order;
    if (name == "portal" || name == "zenity" || name == "kdialog") {
      named = true;
      if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    } else if (!name.empty()) {
      quarn_platform::log::warn(kTarget, "QUARN_FILE_PICKER: no file picker named {}", name);
    }
  }
  return named ? order : kDefault;
}

std::shared_ptr<NativeDialogs> dialogs_for(const std::vector<std::string>& order,
                                           std::shared_ptr<quarn_platform::process::Runner> runner) {
  std::vector<std::shared_ptr<NativeDialogs>> list;
  for (const auto& name : order) {
    if (name == "portal") list.push_back(portal_dialogs());
    else if (name == "zenity") list.push_back(zenity_dialogs(runner));
    else if (name == "kdialog") list.push_back(kdialog_dialogs(runner));
  }
  return first_that_starts(std::move(list));
}

std::shared_ptr<NativeDialogs> system_dialogs() { return dialogs_for(picker_order(std::getenv("QUARN_FILE_PICKER"))); }

// Covers a worker that leaves without an answer and a thread that couldn't start: it frees the
// flag and asks for a repaint, so that poll_pickers can start what is waiting. A Showing that no
// longer holds the flag does nothing.
Showing::~Showing() {
  if (!is_open_) return;
  is_open_->store(false);
  if (repaint_) repaint_->request();
}

// The caller must have set is_open already. The thread is detached, so it takes copies of the
// members it needs instead of `this`.
std::expected<void, std::string> Pickers::spawn_worker(Ask ask, PickOrigin origin, Action action,
                                                       std::shared_ptr<weft_ui::tk::RepaintSignal> repaint) {
  Showing showing(is_open, repaint);
  try {
    quarn_platform::thread::spawn("file-picker", [ask = std::move(ask), origin = std::move(origin),
                                                  action = std::move(action), showing = std::move(showing),
                                                  answers = answers, dialogs = dialogs,
                                                  repaint = std::move(repaint)]() mutable {
      Shown paths = Paths{};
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
        answers->list.push_back({std::move(origin), std::move(paths), std::move(action), std::move(ask)});
      }
      // The answer is queued first. From here the flag stays set until poll_pickers takes that
      // answer, so no other dialog opens in between.
      showing.release();
      if (repaint) repaint->request();
    }).detach();
  } catch (const std::system_error& e) {
    // The lambda never ran; `showing` went with it, clearing the flag.
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

// The folder last chosen from replaces the request's start folder, unless the request insists on
// its own. A remembered folder that no longer exists is ignored.
bool show_picker(Pickers& pickers, Host& host, Ask ask, PickOrigin origin, Action action) {
  const bool kept = ask.dialog.keep_start_folder && ask.dialog.start_folder;
  if (!kept && pickers.dialog_dir && is_folder(*pickers.dialog_dir)) ask.dialog.start_folder = *pickers.dialog_dir;
  auto started = pickers.spawn_worker(std::move(ask), std::move(origin), std::move(action), host.repaint());
  if (!started) {
    quarn_platform::log::warn(kTarget, "couldn't start the file picker: {}", started.error());
    pickers.is_open->store(false);
    host.notify_tr("Couldn't show the file picker. Please try again.");
    return false;
  }
  return true;
}

bool ask(Pickers& pickers, Host& host, Ask request, std::optional<DocId> document, Action action) {
  // Taken before queueing, so changes made to the document while the request waits count too.
  PickOrigin origin = origin_of(host, document);
  // exchange tests and claims the flag in one step: false means no dialog was up, and this request
  // now owns the flag.
  if (!pickers.is_open->exchange(true))
    return show_picker(pickers, host, std::move(request), std::move(origin), std::move(action));
  pickers.waiting.push_back({std::move(origin), std::move(request), std::move(action)});
  host.notify_tr("Another file dialog is still open. This one will open when it closes.");
  return true;
}

bool ask_one(Pickers& pickers, Host& host, Ask request, std::optional<DocId> document, OneAction action) {
  // front() has something to take, because deliver doesn't call an action for an empty list.
  return ask(pickers, host, std::move(request), document,
             [action = std::move(action)](Host& h, Paths paths) mutable { action(h, std::move(paths.front())); });
}

// Gives the folder around a file, or a folder itself: "/home/u/a.pdf" gives "/home/u", and the
// folder "/home/u/" loses its last slash. A bare file name has no folder and gives none.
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

namespace {

// Hands a chosen path list to its request's action, unless the document it
// was asked for changed meanwhile.
void deliver(Pickers& pickers, Host& host, const PickOrigin& origin, Paths paths, Action& action) {
  if (paths.empty()) return;
  if (origin) {
    auto active = host.active_document();
    // The answer was asked for the document as it stood then, so another active document or a
    // moved counter voids it.
    bool same = active && *active == origin->doc && host.change_counter(origin->doc) == origin->changes;
    if (!same) {
      host.notify_tr("The document changed while you were choosing a file, so nothing was changed.");
      return;
    }
  }
  if (auto folder = remembered_folder(paths.front())) pickers.dialog_dir = std::move(folder);
  // Caught here, so that a failing action doesn't stop the other answers or the waiting requests.
  try {
    action(host, std::move(paths));
  } catch (...) {
    std::string m = quarn_platform::exception_text(std::current_exception());
    quarn_platform::log::warn(kTarget, "a file picker's action stopped: {}", m);
    host.notify_fmt("That didn't work: an internal error stopped it ({m}).", {{"m", m}});
  }
}

void start_waiting(Pickers& pickers, Host& host) {
  // The queue is tested first: claiming the flag with nothing waiting would leave it set and hold
  // up later requests.
  if (!pickers.waiting.empty() && !pickers.is_open->exchange(true)) {
    Waiting next = std::move(pickers.waiting.front());
    pickers.waiting.pop_front();
    show_picker(pickers, host, std::move(next.ask), std::move(next.origin), std::move(next.action));
  }
}

// Makes typed text absolute: "~/a.pdf" goes to the home folder, and a relative name to the
// dialog's start folder or else the current one. "../c.pdf" from "/a/b" becomes "/a/c.pdf". A name
// such as "~x" is not expanded and counts as relative.
std::filesystem::path typed_path(std::string typed, const Dialog& dialog) {
  namespace fs = std::filesystem;
  if (typed == "~" || typed.starts_with("~/"))
    if (auto home = quarn_platform::folders::home()) typed = home->string() + typed.substr(1);
  fs::path path(typed);
  if (path.is_relative()) {
    std::error_code ec;
    fs::path base = dialog.start_folder && !dialog.start_folder->empty() ? *dialog.start_folder : fs::current_path(ec);
    path = base / path;
  }
  return path.lexically_normal();
}

}  // namespace

void poll_pickers(Pickers& pickers, Host& host) {
  std::vector<Picked> taken;
  {
    // Taken out in one go, so the actions run without the lock.
    std::lock_guard lock(pickers.answers->mutex);
    taken = std::move(pickers.answers->list);
    pickers.answers->list.clear();
  }
  for (auto& picked : taken) {
    // Freed before the action runs, so an action that asks again gets its dialog at once.
    // start_waiting then finds the flag set and leaves the queue alone.
    pickers.is_open->store(false);
    if (host.has_pending_opens()) {
      if (auto r = host.repaint()) r->request();
    }
    if (!picked.paths) {
      if (picked.paths.error().none_started) {
        // Nothing on this machine shows file dialogs: the window's own
        // path field asks instead, and the picker stays open meanwhile.
        quarn_platform::log::warn(kTarget, "no file picker could be started: {}", picked.paths.error().text);
        pickers.field = PathField{std::move(picked.ask), std::move(picked.origin), std::move(picked.action),
                                  picked.paths.error().text, {}, std::nullopt, false};
        // Fills in the proposed path, so that OK alone can accept it. A folder by itself ends with
        // a slash, ready for a name to follow.
        if (pickers.field->ask.dialog.file_name) {
          const auto& d = pickers.field->ask.dialog;
          pickers.field->text =
              d.start_folder && !d.start_folder->empty() ? (*d.start_folder / *d.file_name).string() : *d.file_name;
        } else if (pickers.field->ask.dialog.start_folder) {
          pickers.field->text = pickers.field->ask.dialog.start_folder->string();
          if (!pickers.field->text.empty() && pickers.field->text.back() != '/') pickers.field->text += '/';
        }
        // The field counts as an open dialog, so new requests queue behind it.
        pickers.is_open->store(true);
        if (auto r = host.repaint()) r->request();
        continue;
      }
      host.notify_fmt("Couldn't show the file picker: {e}", {{"e", picked.paths.error().text}});
      continue;
    }
    deliver(pickers, host, picked.origin, std::move(*picked.paths), picked.action);
  }
  start_waiting(pickers, host);
}

// Each complaint is left in field.error and the field stays open, so the request survives until a
// path passes the checks or it is cancelled.
void path_field_ok(Pickers& pickers, Host& host) {
  namespace fs = std::filesystem;
  if (!pickers.field) return;
  PathField& field = *pickers.field;
  std::string typed = field.text;
  while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t' || typed.back() == '\n')) typed.pop_back();
  while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.erase(0, 1);
  if (typed.empty()) {
    field.error = "Type a path first.";
    return;
  }
  const fs::path path = typed_path(typed, field.ask.dialog);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  switch (field.ask.kind) {
    case Ask::Kind::File:
    case Ask::Kind::Files:
      if (!fs::is_regular_file(status)) {
        field.error = "There is no file at {path}.";
        return;
      }
      break;
    case Ask::Kind::Folder:
      if (!fs::is_directory(status)) {
        field.error = "There is no folder at {path}.";
        return;
      }
      break;
    case Ask::Kind::Save: {
      // The trailing slash is tested too, because "new/" for a folder that doesn't exist would
      // pass the first test.
      if (fs::is_directory(status) || typed.back() == '/') {
        field.error = "{path} is a folder: add a file name.";
        return;
      }
      if (!is_folder(path.parent_path())) {
        field.error = "There is no folder to save {path} into.";
        return;
      }
      // A taken name is only given back once the person agreed to replace
      // that file, as the dialogs do.
      if (fs::exists(status) && !field.confirm_replace) {
        // The first OK on a taken name stops here and sets confirm_replace, which lets the next
        // one pass.
        field.confirm_replace = true;
        field.error = "{path} already exists. Choose OK again to replace it.";
        return;
      }
      break;
    }
  }
  // Moved out and cleared before the action runs, since that may ask again. `field` refers to the
  // old contents and must not be used below.
  PathField done = std::move(*pickers.field);
  pickers.field.reset();
  pickers.is_open->store(false);
  deliver(pickers, host, done.origin, Paths{path}, done.action);
  start_waiting(pickers, host);
  if (auto r = host.repaint()) r->request();
}

// Drops the request without calling its action. Waiting requests are started by the next
// poll_pickers.
void path_field_cancel(Pickers& pickers) {
  if (!pickers.field) return;
  pickers.field.reset();
  pickers.is_open->store(false);
}

}  // namespace quarn_desktop::platform::pickers

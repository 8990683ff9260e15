/*
 * Turns a path or a block of bytes into an open document tab. A path first passes through
 * request_open, which focuses a tab that already shows the file, joins a request already waiting,
 * or starts a new open. With a gui the reading and preparing go to a background worker through
 * schedule_open, and poll_pending later collects the answers; without one the file is normally
 * read and opened on the spot. Both routes end in finish_open, which commits the document to the
 * session, adds the tab and updates the recent list. The state they share is in AppState: the
 * tabs, the pending list, the job counter and the worker.
 */
#include "quarn_desktop/open/open.hpp"

#include <algorithm>

#include "quarn_desktop/open/same_file.hpp"
#include "files/read_text.hpp"
#include "quarn_create/source.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::open {

namespace ow = open::open_worker;

namespace {
// The placeholder names must match the keys that toast passes, {name} and {e}.
constexpr const char* kCouldntOpen = "Couldn't open {name}: {e}";
constexpr const char* kCouldntRead = "Couldn't read {name}: {e}";
// A file of no bytes says so, rather than what the parser made of nothing;
// it is still refused as every unreadable file is.
std::string empty_file() { return ow::OpenError{ow::OpenError::Kind::Unreadable, "the file is empty"}.message(); }

// The text is handed over as an untranslated pattern with its values apart, so the pattern must
// use {name} and {e} as its placeholders.
void toast(AppState& app, const char* english, const std::string& name, const std::string& e) {
  app.notices.notify_fmt(english, {{"name", name}, {"e", e}});
}

// Moves the bytes into one shared read-only buffer, so later holders share ownership of it instead
// of copying the file's contents.
ow::SharedBytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

// Only a regular file reached without a final link has a stamp.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself where status would follow it, so a path ending in a
  // link is not a regular file here and gets no stamp.
  auto status = std::filesystem::symlink_status(path, ec);
  // A missing or unreadable entry also ends here. Having no stamp does not stop the open;
  // request_open carries the empty value along.
  if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
  return FileStamp::at(path);
}

// Needs a valid tab index, as the tab is looked up without a check. The document is noted along
// with the change so that last_display_doc names the one whose display was set last by this route.
void apply_display(AppState& app, std::size_t tab, const Display& display) {
  app.host->set_display(tab, display);
  app.last_display_doc = app.tabs[tab].doc;
}

}  // namespace

// The result has two layers. An empty optional means the file is not one to convert and the caller
// may go on; a filled one means the host has dealt with it, with a document id or an error inside.
// This version refuses images and text and leaves everything else alone.
std::optional<std::expected<DocId, std::string>> OpenHost::open_converted(const std::string& name,
                                                                          const std::optional<std::string>&,
                                                                          const ow::SharedBytes& bytes) {
  // A null buffer is looked at as zero bytes, which leaves the name as the one thing to judge by.
  auto kind = quarn_create::source_kind(name, bytes ? std::span<const std::uint8_t>(*bytes)
                                                    : std::span<const std::uint8_t>());
  if (kind == quarn_create::SourceKind::Image || kind == quarn_create::SourceKind::Text)
    return std::unexpected(std::string("converting images and text files to PDF is not available yet"));
  return std::nullopt;
}

std::expected<void, std::string> OpenHost::launch_default_program(const std::string& address) {
  return quarn_platform::process::start_detached(default_program_argv(address));
}

// Looks the index up afresh from the document id, which stays valid when tabs are added or closed
// while an index may not. Gives nothing when no tab shows the document.
std::optional<std::size_t> AppState::tab_of(DocId doc) const {
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].doc == doc) return i;
  return std::nullopt;
}

// The address is an element of its own in the argument list, so spaces in it do not split it into
// several arguments.
std::vector<std::string> default_program_argv(std::string_view address) {
  return {"xdg-open", std::string(address)};
}

// Acts on the last tab, so it must run straight after finish_open has appended the linked document
// and before anything else adds a tab. A destination that can't be used leaves the document open
// and shows a notice.
void apply_remote_destination(AppState& app, const RemoteDestination& destination) {
  if (app.tabs.empty()) return;
  std::size_t tab = app.tabs.size() - 1;
  const auto* doc = app.session.get(app.tabs[tab].doc);
  if (!doc) return;
  if (const auto* page = std::get_if<RemoteDestination::Page>(&destination.value)) {
    // Pages count from zero: a document of 10 pages takes 0 to 9, and 10 gives the notice.
    if (page->page < doc->info().pages.size()) {
      app.host->go_to_dest(tab, *page);
    } else {
      app.notices.notify_tr("The linked PDF opened, but its page destination was out of range.");
    }
  } else if (std::holds_alternative<RemoteDestination::Named>(destination.value)) {
    app.notices.notify_tr("The linked PDF opened, but its named destination was not applied.");
  }
}

// A path that ends in a separator, such as "/tmp/", has an empty last part, so the whole path is
// shown instead. Names on disk need not be valid UTF-8, hence the lossy conversion before the text
// reaches the interface.
std::string file_display_name(const std::filesystem::path& path) {
  auto last = path.filename();
  const std::string& text = last.empty() ? path.native() : last.native();
  return quarn_platform::utf8::lossy(text);
}

namespace {

// The common route behind the open_path functions. Each early return settles the request: Focused
// for an open tab, Pending for a queued job, Failed once a notice has been shown. The checks run
// in this order so that one file does not get a second tab or a second job.
OpenOutcome request_open(AppState& app, const std::filesystem::path& path, std::optional<std::string> command,
                         std::optional<Display> display, bool check_first) {
  // 1. Already open: focus its tab.
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const auto* doc = app.session.get(app.tabs[i].doc);
    // Documents without a path can't be matched to a file and are passed over.
    if (!doc || !doc->path() || !same_file(*doc->path(), path)) continue;
    app.user_engaged = true;
    app.active = i;
    if (display) apply_display(app, i, *display);
    if (command) app.host->execute(*command);
    return OpenOutcome::Focused;
  }
  // 2. Already on its way: a later display wins, nothing else changes.
  for (auto& p : app.pending) {
    if (!p.path || !same_file(*p.path, path)) continue;
    // The later request's command is not kept; the one stored with the first request still runs.
    if (display) p.display = display;
    return OpenOutcome::Pending;
  }
  std::string name = file_display_name(path);
  // Taken before the bytes are read, so the stamp never describes a newer file than the one looked
  // at when the request was made.
  auto stamp = stamp_of(path);
  // A request with a display that arrives while a dialog shows is queued even without a gui,
  // because poll_pending holds its answer back until the dialog has gone.
  bool queued = app.gui != nullptr || (display && app.modal_showing);

  if (queued) {
    // Asked for by open_path_checked: an unreadable file is then reported at once as Failed,
    // rather than as Pending with a notice after the worker has tried it.
    if (check_first) {
      if (auto readable = quarn_platform::files::check_readable(path); !readable) {
        toast(app, kCouldntRead, name, quarn_desktop::files::detail::read_error_text(readable.error()));
        return OpenOutcome::Failed;
      }
    }
    app.user_engaged = true;
    // The request has no place for the display, so that is put on the pending entry below, found
    // by its job id.
    OpenRequest request{name, path.string(), std::nullopt, ow::Input{ow::Input::File{path}}, stamp,
                        std::nullopt, std::move(command), true};
    auto job = schedule_open(app, std::move(request));
    if (!job) {
      toast(app, kCouldntOpen, name, job.error());
      return OpenOutcome::Failed;
    }
    for (auto& p : app.pending)
      if (p.job == *job) p.display = display;
    return OpenOutcome::Pending;
  }

  auto bytes = quarn_platform::files::read_file(path);
  if (!bytes) {
    toast(app, kCouldntRead, name, quarn_desktop::files::detail::read_error_text(bytes.error()));
    return OpenOutcome::Failed;
  }
  // Remembered because a successful open need not add a tab: the host's open_converted may take
  // the file and answer for it in its own way.
  std::size_t tabs_before = app.tabs.size();
  app.user_engaged = true;
  auto opened = open_bytes_with_focus(app, name, path.string(), std::move(*bytes), true);
  if (!opened) {
    toast(app, kCouldntOpen, name, opened.error());
    return OpenOutcome::Failed;
  }
  // The display, the stamp and the command apply to a new tab only. If the count did not grow, the
  // last tab belongs to some other document.
  if (app.tabs.size() > tabs_before) {
    std::size_t last = app.tabs.size() - 1;
    if (display) apply_display(app, last, *display);
    // The stamp goes in before the command runs, so a command that works on the document finds it
    // already known to the watch.
    app.watch.known_as(app.tabs[last].doc.value, stamp);
    if (command) app.host->execute(*command);
  }
  return OpenOutcome::Opened;
}

}  // namespace

OpenOutcome open_path_request(AppState& app, const std::filesystem::path& path, std::optional<std::string> command,
                              std::optional<Display> display) {
  return request_open(app, path, std::move(command), std::move(display), false);
}

OpenOutcome open_path_checked(AppState& app, const std::filesystem::path& path) {
  return request_open(app, path, std::nullopt, std::nullopt, true);
}

OpenOutcome open_path(AppState& app, const std::filesystem::path& path) {
  return open_path_request(app, path, std::nullopt, std::nullopt);
}

OpenOutcome open_path_with_display(AppState& app, const std::filesystem::path& path, Display display) {
  return open_path_request(app, path, std::nullopt, display);
}

// Looks through the tabs itself first, so going back to an open file switches to it without
// setting user_engaged, as request_open would. A file that is not open takes the usual route.
OpenOutcome open_recent(AppState& app, const std::filesystem::path& path) {
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const auto* doc = app.session.get(app.tabs[i].doc);
    if (doc && doc->path() && same_file(*doc->path(), path)) {
      app.active = i;
      return OpenOutcome::Focused;
    }
  }
  return open_path_request(app, path, std::nullopt, std::nullopt);
}

// Hands the request to the worker and records a matching PendingOpen. The two halves of a reply
// channel tie them together: the sender travels with the job and the receiver stays in
// app.pending. An error means that nothing was queued.
std::expected<std::uint64_t, std::string> schedule_open(AppState& app, OpenRequest request) {
  // The worker is started by the first open that needs it. If that fails, app.worker stays empty
  // and the next request tries again.
  if (!app.worker) {
    auto started = ow::OpenWorker::start(app.worker_prepare);
    if (!started) return std::unexpected(std::move(started.error()));
    app.worker.emplace(std::move(*started));
  }
  // The worker asks this context for a repaint after each answer, which gives the interface a
  // reason to poll.
  if (app.gui) app.worker->set_context(app.gui);

  // The counter moves on only after submit succeeds. With a counter of 4 the job gets id 5, and if
  // the queue refuses it the next request is given 5 again.
  std::uint64_t id = app.job_counter + 1;
  auto [sender, receiver] = ow::reply_channel();
  // Name and path are copied, since the pending entry below still needs them; the input is moved
  // because the job alone uses it.
  ow::Job job{app.session.open_context(), std::move(sender), request.name, request.path, std::move(request.input),
              id};
  auto submitted = app.worker->submit(std::move(job));
  if (!submitted) return std::unexpected(std::move(submitted.error()));

  app.job_counter = id;
  // The worker may have answered already by now. That does no harm, as the answer waits in the
  // channel until poll_pending reads it.
  app.pending.push_back(PendingOpen{std::move(receiver), std::move(request.name), std::move(request.path),
                                    std::move(request.recovery), request.stamp,
                                    std::move(request.remote_destination), id, std::move(request.command),
                                    std::nullopt, request.focus});
  return id;
}

std::expected<DocId, std::string> open_bytes_with_focus(AppState& app, const std::string& name,
                                                        std::optional<std::string> path,
                                                        std::vector<std::uint8_t> bytes, bool focus) {
  // Kept because the host may switch tabs while converting; an open that should not take the focus
  // puts the old active tab back.
  auto active = app.active;
  auto buffer = share(std::move(bytes));
  if (auto converted = app.host->open_converted(name, path, buffer)) {
    if (!focus) app.active = active;
    return std::move(*converted);
  }
  return try_open(app, name, std::move(path), std::move(buffer), focus);
}

std::expected<DocId, std::string> try_open(AppState& app, const std::string& name, std::optional<std::string> path,
                                           ow::SharedBytes bytes, bool focus) {
  // Size and emptiness are read before the buffer is moved into prepare_open; afterwards this
  // pointer can no longer tell.
  std::uint64_t size = bytes ? bytes->size() : 0;
  const bool empty = bytes && bytes->empty();
  // prepare_open runs the step under the engine's guard; a crash inside
  // comes back as an open error of the unreadable kind.
  auto prepared = app.session.prepare_open(name, path, std::move(bytes));
  if (!prepared) return std::unexpected(empty ? empty_file() : prepared.error().message());
  return finish_open(app, name, std::move(path), size, std::move(*prepared), focus);
}

// The last step for both routes. The session must own the document before the tab is added, and
// the tab must exist before the host hears of it through tab_added. The caller passes the size
// because it is needed for the recent list alone.
std::expected<DocId, std::string> finish_open(AppState& app, const std::string& name,
                                              std::optional<std::string> path, std::uint64_t size,
                                              quarn_engine::open::PreparedDocument prepared, bool focus) {
  DocId id = app.session.commit_open(std::move(prepared));
  const auto* doc = app.session.get(id);
  if (!doc) return std::unexpected(std::string("the document could not be opened"));
  std::size_t pages = doc->info().pages.size();

  app.tabs.push_back(Tab{id, doc->display_name()});
  std::size_t tab = app.tabs.size() - 1;
  if (focus) app.active = tab;
  app.host->tab_added(tab, focus);

  if (path) {
    // Removing the old entry first keeps each path once and the newest in front. With a limit of
    // 3, opening c in [a, b, c] gives [c, a, b], and opening d then gives [d, c, a].
    std::erase_if(app.recent, [&](const prefs::RecentFile& r) { return r.path == *path; });
    app.recent.insert(app.recent.begin(), prefs::RecentFile{name, *path, pages, size});
    if (app.recent.size() > app.recent_limit) app.recent.resize(app.recent_limit);
  }
  return id;
}

// Collects the worker's answers without blocking. Each entry is either finished here, with a tab
// or a notice, or put in kept for the next call. The layout is settled at the end of every call,
// even when nothing was waiting.
void poll_pending(AppState& app) {
  if (app.worker && app.gui) app.worker->set_context(app.gui);
  std::vector<PendingOpen> list;
  // The list is taken out first because a command run below may call schedule_open, which appends
  // to app.pending and would otherwise invalidate this loop's iterators.
  list.swap(app.pending);
  std::vector<PendingOpen> kept;
  // The worker answers in queue order, but it can finish a later job while
  // this loop is still between polls; once one entry is still waiting, the
  // answers behind it wait too, so tabs always appear in the order asked.
  // A channel that closed unanswered is still reported at once.
  bool held = false;

  for (auto& p : list) {
    // While a dialog or prompt shows, results wait in their channels; the
    // one finished just before may have opened one.
    if (app.modal_showing || app.host->busy() || (held && p.receiver.has_value())) {
      kept.push_back(std::move(p));
      continue;
    }
    quarn_platform::channel::RecvError why{};
    auto message = p.receiver.try_recv(why);
    if (!message) {
      // Empty means the job is still under way. The other case is a closed channel, which can
      // bring no answer any more, so the entry is dropped with a notice.
      if (why == quarn_platform::channel::RecvError::Empty) {
        kept.push_back(std::move(p));
        held = true;
      } else {
        toast(app, kCouldntOpen, p.name, "the background worker stopped");
      }
      continue;
    }
    if (message->id != p.job) {  // an answer to some other request
      kept.push_back(std::move(p));
      continue;
    }
    std::visit(
        [&](auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, ow::ResultMessage::Prepared>) {
            // Two separate failures: a null pointer means there is no outcome at all, while an
            // outcome holding an error explains itself. For a file of no bytes its own message
            // comes before both.
            if (!kind.outcome || !*kind.outcome) {
              const bool empty = kind.bytes && kind.bytes->empty();
              toast(app, kCouldntOpen, p.name,
                    empty          ? empty_file()
                    : kind.outcome ? kind.outcome->error().message()
                                   : std::string(ow::kWorkerFailed));
              return;
            }
            std::uint64_t size = kind.bytes ? kind.bytes->size() : 0;
            auto opened = finish_open(app, p.name, p.path, size, std::move(**kind.outcome), p.focus);
            if (!opened) {
              toast(app, kCouldntOpen, p.name, opened.error());
              return;
            }
            if (p.path) app.watch.known_as(opened->value, p.stamp);
            // From here the order matters: the destination relies on the new tab being last, and
            // the command runs at the end so that it meets the document with its page, display and
            // recovery in place.
            if (p.remote_destination) apply_remote_destination(app, *p.remote_destination);
            if (p.display) {
              // The tab is looked up by document, since the steps before this one call the host,
              // which may have changed the tabs.
              if (auto tab = app.tab_of(*opened)) apply_display(app, *tab, *p.display);
            }
            if (p.recovery) app.host->finish_recovery(*p.recovery, *opened);
            if (p.command) app.host->execute(*p.command);
          } else if constexpr (std::is_same_v<K, ow::ResultMessage::Convert>) {
            auto converted = app.host->open_converted(p.name, p.path, kind.bytes);
            // The worker had already judged this to be an image or text, so when the host declines
            // it there is no PDF route left to try.
            if (!converted) converted = std::unexpected(std::string("the file is not a readable PDF"));
            if (!*converted) {
              toast(app, kCouldntOpen, p.name, converted->error());
            } else if (p.command) {
              app.host->execute(*p.command);
            }
          } else if constexpr (std::is_same_v<K, ow::ResultMessage::ReadFailed>) {
            toast(app, kCouldntRead, p.name, kind.text);
          } else if constexpr (std::is_same_v<K, ow::ResultMessage::LinkFailed>) {
            app.notices.notify_fmt("Couldn't follow linked PDF: {reason}", {{"reason", kind.text}});
          } else if constexpr (std::is_same_v<K, ow::ResultMessage::RecoveryFailed>) {
            toast(app, "Couldn't recover {name}: {e}", p.name, kind.text);
          } else {
            app.notices.notify_fmt("Couldn't open {name}: {reason}", {{"name", p.name}, {"reason", kind.text}});
          }
        },
        message->kind);
  }
  // Handling an answer may have queued more (a command that opens a file):
  // those come after the entries still waiting.
  for (auto& p : app.pending) kept.push_back(std::move(p));
  app.pending = std::move(kept);
  app.host->settle_launch_layout();
}

}  // namespace quarn_desktop::open

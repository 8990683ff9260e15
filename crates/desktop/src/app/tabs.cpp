// The tabs as the application carries out what the strip asked for:
// selecting, moving, closing and reopening tabs, revealing a tab's file,
// and the answers of the file manager's reveals.

#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "hosts.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "app/last_views.hpp"
#include "quarn_desktop/menus/reveal.hpp"
#include "quarn_desktop/chrome/tab_list.hpp"
#include "quarn_desktop/chrome/tab_strip.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_create/source.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::chrome {

namespace {

void reveal_file(QuarnApp& app, const std::string& path) {
  // The system's and the file manager's sentences are shown as they come.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) {
    app.notify(ec.message());
    return;
  }
  bool exists = std::filesystem::exists(absolute, ec);
  if (ec) {
    app.notify(ec.message());
  } else if (!exists) {
    app.notify_tr("The file no longer exists");
  } else {
    app.tab_state.reveals.push_back(menus::tab_context::reveal(absolute.string()));
  }
}

std::optional<std::size_t> view_of(const QuarnApp& app, DocId doc) {
  for (std::size_t i = 0; i < app.view_state.views.size(); ++i)
    if (app.view_state.views[i].doc == doc) return i;
  return std::nullopt;
}

}  // namespace

TabStripView strip_view(const QuarnApp& app) {
  return {{app.view_state.views, app.docs, app.tab_state, app.parts().combining().workflow.tab},
          app.prefs.system_title_bar,
          app.full_screen.on,
          app.window_info().maximised,
          app.prefs.theme};
}

void poll_reveals(QuarnApp& app) {
  auto& reveals = app.tab_state.reveals;
  for (auto it = reveals.begin(); it != reveals.end();) {
    quarn_platform::channel::RecvError why{};
    if (auto answer = it->try_recv(why)) {
      if (!*answer) app.notify(answer->error());
      it = reveals.erase(it);
    } else if (why == quarn_platform::channel::RecvError::Closed) {
      it = reveals.erase(it);
    } else {
      ++it;
    }
  }
}

void carry_out(QuarnApp& app, const TabIntent& intent) {
  std::visit(
      [&](const auto& i) {
        using I = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<I, intent::Select>) {
          if (i.view < app.view_state.views.size()) app.docs.active = i.view;
        } else if constexpr (std::is_same_v<I, intent::Home>) {
          app.docs.active.reset();
          app.parts().combining().workflow.tab.front = false;
        } else if constexpr (std::is_same_v<I, intent::SelectCombine>) {
          app.parts().combining().workflow.tab.front = true;
          app.docs.active.reset();
        } else if constexpr (std::is_same_v<I, intent::CloseCombine>) {
          app.close_combine_tab();
        } else if constexpr (std::is_same_v<I, intent::Move>) {
          app.move_tab(i.from, i.to);
        } else if constexpr (std::is_same_v<I, intent::Close>) {
          if (app.finish_text_boxes_before_closing(i.doc))
            if (auto view = view_of(app, i.doc)) app.parts().save_flow().request_close_tab(*view);
        } else if constexpr (std::is_same_v<I, intent::Reopen>) {
          reopen_closed_tab(app);
        } else if constexpr (std::is_same_v<I, intent::Reveal>) {
          if (const auto* doc = app.docs.session.get(i.doc); doc && doc->path()) reveal_file(app, *doc->path());
        }
      },
      intent);
}

void reopen_closed_tab(QuarnApp& app) {
  auto& closed = app.tab_state.closed_paths;
  if (closed.empty()) return;
  const std::string path = closed.back();
  for (std::size_t i = 0; i < app.view_state.views.size(); ++i) {
    const auto* doc = app.docs.session.get(app.view_state.views[i].doc);
    if (doc && doc->path() && *doc->path() == path) {
      app.docs.active = i;
      closed.pop_back();
      return;
    }
  }
  // Only a tab that appeared at once takes the path off the list: a queued
  // open may still fail, and then the path is there for another try (a later
  // reopen finds the tab once the open has come through).
  const std::size_t before = app.docs.tabs.size();
  open::open_path_request(app.docs, path, std::nullopt, std::nullopt);
  if (app.docs.tabs.size() > before && !closed.empty() && closed.back() == path) closed.pop_back();
}

}  // namespace quarn_desktop::chrome

namespace quarn_desktop {

void QuarnApp::close_tab(std::size_t tab) {
  sync_views();
  if (tab >= docs.tabs.size()) return;
  const DocId doc = docs.tabs[tab].doc;
  // The view of a file goes to the front of the remembered views.
  if (auto view = view_to_remember(*this, tab)) prefs::last_view::keep(prefs.last_views, std::move(*view));
  if (const auto* d = docs.session.get(doc); d && d->path()) {
    auto& closed = tab_state.closed_paths;
    if (closed.size() >= chrome::kClosedLimit) closed.erase(closed.begin());
    closed.push_back(*d->path());
  }
  recovery.forget_recovery(doc.value);
  docs.tabs.erase(docs.tabs.begin() + static_cast<std::ptrdiff_t>(tab));
  // The window holds the textures of the view's page rasters, tiles and
  // thumbnails, of the content tool's page pictures and of the paragraph
  // editor's page picture; they go with the view.
  if (tab < view_state.views.size() && frame_ctx_ != nullptr) {
    canvas::DocView& view = view_state.views[tab];
    if (quarn_engine::document::Document* d = docs.session.get_mut(doc))
      canvas::cache::drop_hidden(view, *frame_ctx_, d->render_pool());
    tools::content_ui::drop_backgrounds(*frame_ctx_, view);
    tools::edit_text_ui::overlay::drop_background(*frame_ctx_, view.edit_text_background);
  }
  if (tab < view_state.views.size())
    view_state.views.erase(view_state.views.begin() + static_cast<std::ptrdiff_t>(tab));
  if (!docs.tab_of(doc)) docs.session.close(doc);
  sync_views();
  if (docs.tabs.empty()) {
    docs.active.reset();
  } else if (docs.active) {
    if (*docs.active > tab) --*docs.active;
    else if (*docs.active >= docs.tabs.size()) docs.active = docs.tabs.size() - 1;
  }
}

void QuarnApp::move_tab(std::size_t from, std::size_t to) {
  sync_views();
  const std::size_t n = docs.tabs.size();
  if (from >= n || to >= n || from == to) return;
  auto move = [&](auto& list) {
    auto item = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
  };
  move(docs.tabs);
  if (view_state.views.size() == n) move(view_state.views);
  if (docs.active) {
    std::size_t& a = *docs.active;
    if (a == from) a = to;
    else if (from < a && a <= to) --a;
    else if (to <= a && a < from) ++a;
  }
  sync_views();
}

std::expected<void, std::string> QuarnApp::set_launch_layout(std::string_view token) {
  auto parsed = prefs::parse_display_token(token);
  if (!parsed) return std::unexpected(std::string(prefs::kNoSuchLayout));
  launch_layout = Display{parsed->two_page, parsed->continuous};
  hosts_->open.settle_launch_layout();
  return {};
}

void app::OpenHost::settle_launch_layout() {
  // The layout lands after the display of every file opened with one, on
  // the one that finished last.
  const open::AppState& docs = app.docs;
  for (const auto& p : docs.pending)
    if (p.display) return;
  const std::optional<Display> layout = std::exchange(app.launch_layout, std::nullopt);
  if (!layout || !docs.last_display_doc) return;
  if (auto tab = docs.tab_of(*docs.last_display_doc)) set_display(*tab, *layout);
}

// ---- Documents created here open as new tabs ----

bool QuarnApp::open_created(const std::string& name, files::SharedBytes bytes, std::string_view message) {
  auto opened = open_created_bytes(name, std::move(bytes));
  if (!opened) {
    notify_fmt("Couldn't open the result: {e}", {{"e", opened.error()}});
    return false;
  }
  if (!message.empty()) notify_tr(message);
  return true;
}

std::expected<void, std::string> QuarnApp::open_created_bytes(const std::string& name, files::SharedBytes bytes) {
  auto opened = docs.session.open_new(name, std::move(bytes));
  if (!opened) return std::unexpected(opened.error().message());
  // A tab is made only for a document the session holds.
  const auto* doc = docs.session.get(*opened);
  if (!doc) return std::unexpected(std::string("the new document could not be opened"));
  docs.tabs.push_back(open::Tab{*opened, doc->display_name()});
  docs.active = docs.tabs.size() - 1;
  docs.user_engaged = true;
  hosts_->open.tab_added(*docs.active, true);
  return {};
}

// Pictures and text files opened like documents become new unsaved PDFs
// under the same name with ".pdf".
std::optional<std::expected<DocId, std::string>> app::OpenHost::open_converted(
    const std::string& name, const std::optional<std::string>&, const open::open_worker::SharedBytes& bytes) {
  open::AppState& docs = app.docs;
  auto kind = quarn_create::source_kind(
      name, bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>());
  if (kind != quarn_create::SourceKind::Image && kind != quarn_create::SourceKind::Text) return std::nullopt;
  auto pdf = docs.session.as_pdf(name, bytes);
  if (!pdf) return std::unexpected(pdf.error().message());
  auto opened = docs.session.open_new(files::name_stem(name) + ".pdf", *pdf);
  if (!opened) return std::unexpected(opened.error().message());
  const auto* doc = docs.session.get(*opened);
  if (!doc) return std::unexpected(std::string("the new document could not be opened"));
  docs.tabs.push_back(open::Tab{*opened, doc->display_name()});
  docs.active = docs.tabs.size() - 1;
  docs.user_engaged = true;
  tab_added(*docs.active, true);
  return *opened;
}

}  // namespace quarn_desktop

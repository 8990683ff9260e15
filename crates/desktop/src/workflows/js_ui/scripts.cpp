// The JavaScript console, Document JavaScripts and what every script run
// said and asked for, carried out for the window.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"

#include <algorithm>
#include <utility>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/links/links.hpp"
#include "quarn_desktop/notify/notice_ui.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_edit/marks.hpp"

namespace quarn_desktop::workflows::js_ui {

namespace model = quarn_js::model;
using quarn_engine::doc_state::DocId;

namespace {

// Script messages waiting for the toast; more are counted as left out.
constexpr std::size_t kMessageQueue = 100;

// Translates the panel a script names into the window's own right panel, so Thumbnails opens
// Pages. The switch has no default.
std::optional<state::RightPanel> panel_of(model::request::Panel panel) {
  using model::request::Panel;
  switch (panel) {
    case Panel::Bookmarks: return state::RightPanel::Bookmarks;
    case Panel::Thumbnails: return state::RightPanel::Pages;
    case Panel::Attachments: return state::RightPanel::Attachments;
    case Panel::Signatures: return state::RightPanel::Signatures;
    case Panel::Layers: return state::RightPanel::Layers;
  }
  // Reached when the value matches none of the cases above; ShowPanel then passes on an empty
  // choice, which stands for no right panel.
  return std::nullopt;
}

}  // namespace

// The three callbacks capture this object, so it has to outlive the registry entry. Drawing only
// records what was asked, and the results callback carries it out through apply.
void Scripts::register_dialogs(dialogs::Registry& registry) {
  registry.add(kDialogs, dialogs::Entry{
                             .width = [](state::Dialog) { return 640.0f; },
                             .body = [this](weft_ui::tk::Ui& ui, state::Dialog dialog,
                                            dialogs::Pending& pending) { draw(ui, dialog, pending); },
                             .results = [this](state::Dialog, dialogs::Pending&) { apply(); },
                             .closed = {},
                         });
}

// Runs the console's input against the document in front and writes the echo, the script's own
// output and the final result to the console, in that order.
void Scripts::run_console() {
  open::AppState& docs = services_.documents();
  // The active index can be empty or past the end of the tabs; nothing is run or echoed then.
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId doc = docs.tabs[*docs.active].doc;
  // A copy, since the trimmed text below is a view into it and has to stay valid for the whole
  // run. The script gets the untrimmed source; just the echo is trimmed.
  const std::string source = console.input;
  const std::string_view shown = quarn_edit::marks::trimmed(source);
  if (shown.empty()) return;
  console.output.push_back("> " + std::string(shown));
  auto ran = docs.session.run_javascript(doc, source, std::nullopt);
  // This is a run that could not be carried out. An error raised by the script itself arrives in
  // ran->error and is printed at the end.
  if (!ran) {
    console.output.push_back("Error: " + std::string(ran.error().message()));
    return;
  }
  // The script may have changed the document, so the view in front is told before any request is
  // handled, provided it still shows this document.
  if (const auto* d = docs.session.get(doc))
    if (canvas::DocView* view = services_.front_view(); view && view->doc == doc)
      canvas::cache::document_changed(*view, d->info());
  // The errors list stays empty here because the script's error is printed below; filling it as
  // well would show it twice.
  quarn_engine::js::JsOutput output;
  output.messages = std::move(ran->messages);
  output.console = std::move(ran->console);
  output.requests = std::move(ran->requests);
  // Comes before the result is printed, so lines the script wrote to the console stand above the
  // value it returned.
  handle_js(doc, std::move(output));
  if (ran->error)
    console.output.push_back("Error: " + *ran->error);
  else if (ran->result)
    console.output.push_back(*ran->result);
}

// Takes over what a script run produced: console lines and errors are logged, requests are carried
// out in order, and messages join the queue for the toast.
void Scripts::handle_js(DocId doc, quarn_engine::js::JsOutput output) {
  open::AppState& docs = services_.documents();
  const auto tab = std::find_if(docs.tabs.begin(), docs.tabs.end(), [&](const auto& t) { return t.doc == doc; });
  // True when the script's document is the one in front. It stays false for a document without a
  // tab.
  const bool active = tab != docs.tabs.end() && docs.active &&
                      static_cast<std::size_t>(tab - docs.tabs.begin()) == *docs.active;
  // The notice that scripts were stopped is shown once for a document, with off_told_ remembering
  // who was told. The check stands before the early return because a stopped script may leave no
  // output at all.
  if (tab != docs.tabs.end() && std::ranges::find(off_told_, doc) == off_told_.end())
    if (const auto* d = docs.session.get(doc); d && d->scripts_stopped()) {
      off_told_.push_back(doc);
      services_.notify_tr("This form's scripts are turned off because one ran too long. Reopen the document to run them "
                "again.");
    }
  if (output.messages.empty() && output.console.empty() && output.requests.empty() && output.errors.empty()) return;
  for (auto& line : output.console) console.output.push_back(std::move(line));
  for (const auto& line : output.errors) console.output.push_back("Error: " + line);

  for (const model::Request& request : output.requests) {
    std::visit(
        [&](const auto& r) {
          using R = std::decay_t<decltype(r)>;
          // Printing and saving act on the document in front, so a script
          // of a tab in the background cannot print or save another
          // document behind the user's back; turning pages moves only the
          // script's own document's view.
          if constexpr (std::is_same_v<R, model::request::Print>) {
            if (active) services_.run_command("print.dialog");
          } else if constexpr (std::is_same_v<R, model::request::SaveAs>) {
            if (active) services_.run_command("file.save_as");
          } else if constexpr (std::is_same_v<R, model::request::GoToPage>) {
            if (canvas::DocView* view = services_.view_showing(doc))
              view->go_to_page(static_cast<std::size_t>(r.page));
          } else if constexpr (std::is_same_v<R, model::request::LaunchUrl>) {
            links::request_document_url(docs, r.url, links::kScript);
          } else if constexpr (std::is_same_v<R, model::request::SubmitForm>) {
            services_.notify_fmt("The form asks to be submitted to {u}; QUARN doesn't send form data. Save the document to "
                       "keep your entries.",
                       {{"u", r.url}});
          } else if constexpr (std::is_same_v<R, model::request::ShowPanel>) {
            // Asking for the panel already showing closes it, so the request works as a toggle.
            const auto panel = panel_of(r.panel);
            if (services_.right_panel() == panel)
              services_.choose_right_panel(std::nullopt);
            else
              services_.choose_right_panel(panel);
          }
        },
        request);
  }

  // With 95 messages waiting and 10 arriving, room is 5: the first 5 are queued and the other 5
  // are counted as left out.
  const std::size_t room = messages.size() < kMessageQueue ? kMessageQueue - messages.size() : 0;
  const std::size_t n = output.messages.size();
  if (n > room) docs.notices.count_left_out(n - room);
  for (std::size_t i = 0; i < std::min(n, room); ++i) messages.push_back(std::move(output.messages[i]));
  // A toast on screen is not replaced; the queued messages wait for a later call of next_message.
  if (!docs.notices.toast) next_message();
}

bool Scripts::next_message() { return notify::next_script_message(services_.documents().notices, messages); }

// Draws either the console or the document's scripts. What the user asked for is kept in
// run_asked_ or edit_ until apply, so nothing is run or edited in the middle of drawing.
void Scripts::draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  open::AppState& docs = services_.documents();
  const bool tab = docs.active && *docs.active < docs.tabs.size();
  const auto* doc = tab ? docs.session.get(docs.tabs[*docs.active].doc) : nullptr;
  if (dialog.kind == state::DialogKind::JsConsole) {
    const auto r = console_body(ui, console, !docs.session.scripts_off);
    run_asked_ = r.run;
    pending.close = r.close;
    return;
  }
  // Stays empty when no document is open, which the body can tell apart from scripts that could
  // not be read, handed over as an error text.
  std::optional<std::expected<quarn_forms::scripting::DocumentScripts, std::string>> read;
  if (doc) {
    auto scripts = doc->document_scripts();
    if (scripts)
      read = std::move(*scripts);
    else
      read = std::unexpected(std::string(scripts.error().message()));
  }
  auto r = document_js_body(ui, draft, read);
  edit_ = std::move(r.edit);
  pending.close = r.close;
}

void Scripts::apply() {
  // Exchanging the flag, and the edit below, clears each before it is acted on, so one request is
  // carried out once even if apply is called again.
  if (std::exchange(run_asked_, false)) run_console();
  if (auto change = std::exchange(edit_, std::nullopt)) services_.apply_edit(std::move(*change));
}

}  // namespace quarn_desktop::workflows::js_ui

/*
 * Draws the prompts and the one open dialog in each frame and carries out what the user chose in
 * them. Bodies and footers do not act themselves: they fill a Pending, which finish_dialog() works
 * through once drawing is done. A dialog comes from its registry entry if there is one, with its
 * own window or a body in the shared modal, and otherwise from the host; the recovery list is
 * drawn here. The kind shown in the last frame is remembered so that a word count can be stopped
 * when its dialog gives way.
 */
#include "quarn_desktop/dialogs/dialogs.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/dialogs/prompts.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/links/links.hpp"
#include "weft_ui/tk/masked_field.hpp"
#include "weft_ui/tk/text.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;
using state::DialogKind;

namespace {

constexpr float kBodySize = 13.0f;

// Whole seconds, rounded down; a time before 1970 gives 0 instead of wrapping to a huge unsigned
// number.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// The two columns of the recovery list: names, then ages 18 points to their
// right; a name too long for its column is cut with an ellipsis.
void recovery_rows(tk::Ui& ui, const std::vector<persist::recovery::RecoveryMeta>& offered,
                   std::uint64_t now) {
  const Tokens tokens = Tokens::get(ui.ctx());
  const tk::FontId name_font = family_font(ui.ctx(), "medium", 13.0f);
  const tk::FontId age_font = family_font(ui.ctx(), "proportional", 13.0f);
  constexpr float kColumnGap = 18.0f;
  constexpr float kRowGap = 6.0f;

  // The ages are measured first because they are never cut: the widest one fixes how much room is
  // left for the names.
  std::vector<std::string> ages;
  float age_w = 0.0f;
  for (const auto& meta : offered) {
    ages.push_back(recovery_age(now, meta.saved_at));
    age_w = std::max(age_w, tk::layout_row(ui.ctx(), ages.back(), tk::TextFormat{age_font, tokens.muted_text},
                                           std::numeric_limits<float>::infinity())
                                .size.x);
  }
  const float avail = ui.available_rect().width();
  // With 480 available and the widest age at 60, names may take 480 - 18 - 60 = 402. The age
  // column then follows the widest name actually laid out: at 150 it starts at 168, not at the
  // right edge. The lower bound of 0 covers a very narrow window.
  const float name_max = std::max(0.0f, avail - kColumnGap - age_w);
  std::vector<tk::TextRow> names;
  float name_w = 0.0f;
  for (const auto& meta : offered) {
    names.push_back(tk::layout_row(ui.ctx(), meta.name, tk::TextFormat{name_font, tokens.text}, name_max));
    name_w = std::max(name_w, names.back().size.x);
  }

  for (std::size_t i = 0; i < offered.size(); ++i) {
    if (i > 0) ui.add_space(kRowGap);
    tk::TextRow age = tk::layout_row(ui.ctx(), ages[i], tk::TextFormat{age_font, tokens.muted_text},
                                     std::numeric_limits<float>::infinity());
    const tk::Vec2 at = ui.cursor();
    const float h = std::max(names[i].size.y, age.size.y);
    // Both texts are centred on the taller one: heights of 20 and 16 put the lower one 2 further
    // down.
    tk::Rect name_rect = tk::Rect::from_min_size({at.x, at.y + (h - names[i].size.y) * 0.5f}, names[i].size);
    tk::Rect age_rect =
        tk::Rect::from_min_size({at.x + name_w + kColumnGap, at.y + (h - age.size.y) * 0.5f}, age.size);
    ui.painter().galley(name_rect.min, *names[i].galley);
    ui.painter().galley(age_rect.min, *age.galley);
    // The texts are painted at computed places, so the layout has to be moved past the area of
    // both before the next row.
    ui.advance_past(name_rect.unite(age_rect));
    // The full name for assistive tools, also when the row shows it cut.
    auto label = [&](tk::Rect r, std::string text, std::string_view salt) {
      // The id is built from the snapshot's key, as two documents may have the same name; the salt
      // separates the name from the age.
      tk::Response resp =
          ui.interact(r, ui.make_id("recovery-row").with(offered[i].key).with(salt), tk::Sense::hover());
      tk::AccessNode& node = ui.ctx().access().node(resp.id);
      node.role = tk::Role::Label;
      node.label = std::move(text);
    };
    label(name_rect, offered[i].name, "name");
    label(age_rect, ages[i], "age");
  }
}

}  // namespace

// The dialog layer draws its own kinds (Recovery's body, and the two with
// nothing to show); nothing registers them.
static_assert(listed_as(kLayerDialogs, "layer"));
void owners::layer(Owning&, Registry&) {}

// The width used when the dialog's registry entry does not supply one.
float dialog_width(state::Dialog dialog) {
  switch (dialog.kind) {
    case DialogKind::Properties:
      return 640.0f;
    case DialogKind::Marks:
      return 720.0f;
    case DialogKind::Preferences:
      return 610.0f;
    case DialogKind::ActionWizard:
      return 620.0f;
    case DialogKind::PinTool:
      return 540.0f;
    default:
      return 520.0f;
  }
}

// Draws the buttons for a dialog and records the press in `pending`. Four kinds have their own
// rows; all others get OK and Cancel while the draft has changes, and a single Close when there is
// nothing to apply.
void dialog_footer(tk::Ui& ui, DialogKind kind, bool draft_has_changes, Pending& pending) {
  switch (kind) {
    case DialogKind::Split: {
      // "Split" only while the body offers a plan.
      const std::array<RowButton, 2> row{RowButton{"Split", true, pending.split_ready.has_value()},
                                         RowButton{"Cancel"}};
      auto pressed = button_row(ui, row);
      // The plan is copied at the press, so what runs is the plan the body offered in this frame.
      // Either button closes the dialog.
      if (pressed == "Split") pending.split_to_run = pending.split_ready;
      if (pressed) pending.close = true;
      return;
    }
    case DialogKind::NumberPages: {
      const std::array<RowButton, 2> row{RowButton{"OK", true}, RowButton{"Cancel"}};
      auto pressed = button_row(ui, row);
      if (pressed == "OK") pending.number_pages = true;
      if (pressed) pending.close = true;
      return;
    }
    case DialogKind::Recovery: {
      const std::array<RowButton, 2> row{RowButton{"Recover", true}, RowButton{"Discard"}};
      auto pressed = button_row(ui, row);
      if (pressed == "Recover") pending.recovery_choice = RecoveryChoice::Recover;
      if (pressed == "Discard") pending.recovery_choice = RecoveryChoice::Discard;
      if (pressed) pending.close = true;
      return;
    }
    case DialogKind::PinTool: {
      const std::array<RowButton, 1> row{RowButton{"Done", true}};
      if (button_row(ui, row)) pending.close = true;
      return;
    }
    default:
      break;
  }
  if (draft_has_changes) {
    const std::array<RowButton, 2> row{RowButton{"OK", true}, RowButton{"Cancel"}};
    auto pressed = button_row(ui, row);
    if (pressed == "OK") pending.apply = true;
    if (pressed) pending.close = true;
  } else {
    const std::array<RowButton, 1> row{RowButton{"Close", true}};
    if (button_row(ui, row)) pending.close = true;
  }
}

std::string recovery_age(std::uint64_t now, std::uint64_t saved) {
  // A snapshot stamped later than now, as after the clock was set back, counts as age 0 instead of
  // wrapping around.
  const std::uint64_t age = saved > now ? 0 : now - saved;
  if (age < 60) return i18n::t("just now");
  // Units are rounded down: 3599 seconds read as 59 minutes and 7199 as 1 hour. Hours are the
  // largest unit, so two days read as 48 hours.
  if (age >= 3600) return i18n::fmt(i18n::t("{n} h ago"), {{"n", std::to_string(age / 3600)}});
  return i18n::fmt(i18n::t("{n} min ago"), {{"n", std::to_string(age / 60)}});
}

void dialog_recovery(tk::Ui& ui, const std::vector<persist::recovery::RecoveryMeta>& offered,
                     std::uint64_t now) {
  const Tokens tokens = Tokens::get(ui.ctx());
  title_row(ui, "clock-3", i18n::t("Recover unsaved documents?"), 18.0f);
  ui.add_space(6.0f);
  wrapped_text(ui,
               i18n::t("QUARN didn't shut down normally. These documents had changes that were autosaved:"),
               family_font(ui.ctx(), "proportional", kBodySize), tokens.text);
  ui.add_space(8.0f);
  recovery_rows(ui, offered, now);
}

// The default for a host with nothing to recover. The list is static because a reference to it is
// returned.
const std::vector<persist::recovery::RecoveryMeta>& DialogHost::offered() const {
  static const std::vector<persist::recovery::RecoveryMeta> none;
  return none;
}

// Counts up once whenever the dialog differs from the one last seen, closing included; calling it
// again with the same dialog changes nothing.
void step_generation(DialogState& dialog_state) {
  if (dialog_state.dialog == dialog_state.last_seen) return;
  dialog_state.last_seen = dialog_state.dialog;
  ++dialog_state.generation;
}

void show(tk::Context& ctx, DialogState& dialog_state, open::AppState& app, DialogHost& host) {
  // A dialog in a floating window leaves the page its own pointer.
  const bool asking = modal_open(host.registry(), dialog_state.dialog) || host.other_prompt_pending() || host.password_prompt() ||
                      app.link_prompt || app.remote_link;
  if (asking || modal_layer_on_top(ctx)) ctx.set_cursor(tk::CursorIcon::Default);
  dialogs(ctx, dialog_state, app, host);
}

// Prompts come first and are handled even when no dialog is open. After them, at most one dialog
// is drawn and finished per frame.
void dialogs(tk::Context& ctx, DialogState& dialog_state, open::AppState& app, DialogHost& host) {
  using namespace prompts;
  if (PasswordPrompt* asked = host.password_prompt()) {
    if (auto choice = password_modal(ctx, *asked)) {
      std::optional<std::string> password;
      // The password is copied out before the wipe below. Any choice other than Open submits an
      // empty optional, so the host is told of a refusal too.
      if (*choice == PasswordChoice::Open) password = asked->password;
      // The typed text leaves no copy behind in the prompt.
      tk::wipe(asked->password);
      host.submit_password(std::move(password));
    }
  }
  host.save_prompt(ctx);
  if (app.link_prompt) {
    if (auto choice = link_prompt(ctx, *app.link_prompt)) {
      // The address is moved out first, since the reset destroys the prompt that holds it.
      std::string address = std::move(app.link_prompt->address);
      app.link_prompt.reset();
      if (*choice == LinkChoice::Open) links::open_url(app, address);
    }
  }
  if (app.remote_link) {
    if (auto choice = remote_link_prompt(ctx, *app.remote_link))
      links::resolve_pending_remote_link(app, *choice == RemoteLinkChoice::Allow);
  }
  if (dialog_state.full_screen_request) {
    // If the view that asked has gone, the request is dropped without a question; otherwise it
    // stays until the user answers, whatever the answer is.
    if (!host.has_view(*dialog_state.full_screen_request)) {
      dialog_state.full_screen_request.reset();
    } else if (auto choice = full_screen_prompt(ctx)) {
      dialog_state.full_screen_request.reset();
      if (*choice == FullScreenChoice::FullScreen) host.set_full_screen(true);
    }
  }

  // A word count runs only while its own dialog is open: put aside for
  // another dialog, it stops and its count goes, as when it is closed. (The
  // other dialogs' drafts stay while any dialog is open.)
  if (dialog_state.shown_kind == DialogKind::WordCount &&
      (!dialog_state.dialog || dialog_state.dialog->kind != DialogKind::WordCount)) {
    const Registry* registry = host.registry();
    if (const Entry* left = registry ? registry->find(DialogKind::WordCount) : nullptr; left && left->closed)
      left->closed();
  }
  // Cleared here and set again only if a dialog is open, so that in the next frame it names the
  // kind drawn in this one.
  dialog_state.shown_kind.reset();
  if (!dialog_state.dialog) return;
  // A copy, because finish_dialog() may clear or replace the dialog in the state while this one is
  // still needed.
  const state::Dialog dialog = *dialog_state.dialog;
  dialog_state.shown_kind = dialog.kind;
  // Kinds with nothing to show (their work happens elsewhere) close in the
  // frame they are opened, without a window.
  if (dialog.kind == DialogKind::Protect || dialog.kind == DialogKind::Sign) {
    // Goes through finish_dialog() like a pressed Close, so the entry's hooks and the host still
    // hear of it.
    Pending closing;
    closing.close = true;
    finish_dialog(dialog_state, host, dialog, false, closing);
    return;
  }
  Pending pending;
  const Registry* registry = host.registry();
  const Entry* entry = registry ? registry->find(dialog.kind) : nullptr;
  // An entry with its own window draws everything itself; the shared modal and its width are
  // skipped.
  if (entry && entry->window) {
    const bool close_request = entry->window(ctx, dialog, pending);
    finish_dialog(dialog_state, host, dialog, close_request, pending);
    return;
  }
  float width = entry && entry->width ? entry->width(dialog) : dialog_width(dialog);
  // The width gives way to a small window: 640 wanted on a screen 600 wide with a margin of 20
  // becomes 560, and it never falls below 0.
  if (entry && entry->fits_window)
    width = std::min(width, std::max(0.0f, ctx.screen_rect().width() - 2 * kModalMargin.x));
  const bool close_request = show_modal(ctx, modal("dialog"), width, [&](tk::Ui& ui) {
    // Only Recovery gets its footer here; the other bodies are handed `pending` and report their
    // buttons through it.
    if (dialog.kind == DialogKind::Recovery) {
      dialog_recovery(ui, host.offered(), unix_seconds(host.system_now()));
      ui.add_space(16.0f);
      dialog_footer(ui, dialog.kind, false, pending);
    } else if (entry && entry->body) {
      entry->body(ui, dialog, pending);
    } else {
      host.draw_body(ui, dialog, pending);
    }
  });
  finish_dialog(dialog_state, host, dialog, close_request, pending);
}

// Works through one frame's results in a fixed order: recovery, the entry's results, the host's
// results, closing or switching, and last the command. It runs in frames without a press too, when
// `pending` may hold nothing.
void finish_dialog(DialogState& dialog_state, DialogHost& host, state::Dialog dialog, bool close_request,
                   Pending pending) {
  // Closing the recovery dialog without pressing either button leaves the choice at None, and the
  // snapshots are then neither recovered nor discarded here.
  if (dialog.kind == DialogKind::Recovery && pending.recovery_choice != RecoveryChoice::None) {
    // Every snapshot the dialog listed, as the list stands now.
    std::vector<std::string> keys;
    for (const auto& meta : host.offered()) keys.push_back(meta.key);
    if (pending.recovery_choice == RecoveryChoice::Recover)
      host.recover(keys);
    else
      host.discard_recovered(keys);
  }
  const Registry* registry = host.registry();
  const Entry* entry = registry ? registry->find(dialog.kind) : nullptr;
  if (entry && entry->results) entry->results(dialog, pending);
  host.apply_results(dialog, pending);
  // Protecting a file closes the dialog before it asks anything itself;
  // seeing a revision opens it in a tab of its own.
  const bool protect = pending.command && pending.command->starts_with("protect.");
  // Closing wins over moving on: a next dialog named in the same frame as a close is ignored. When
  // switching, the entry's closed hook is not called here; for a word count dialogs() does that in
  // the next frame.
  if (close_request || pending.close || protect || pending.revision_request) {
    dialog_state.dialog.reset();
    dialog_state.shown_kind.reset();
    if (entry && entry->closed) entry->closed();
    host.dialog_closed();
  } else if (pending.next_dialog) {
    dialog_state.dialog = *pending.next_dialog;
  }
  // Runs after the dialog state is settled, so a dialog the command might open is not cleared by
  // the reset above.
  if (pending.command) host.run_dialog_command(*pending.command);
}

}  // namespace quarn_desktop::dialogs

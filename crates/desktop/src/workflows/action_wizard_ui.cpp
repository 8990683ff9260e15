/*
 * Draws the dialog in which actions are picked, edited and started, and runs one action over a
 * batch of files. body() shows either the editor or the list, depending on whether a draft exists,
 * and hands Start and Close back as flags for the caller to act on. The editor works on that draft
 * alone, and save_draft() moves it into the user's list. An action is identified by its name
 * throughout, so name_taken() has to hold before a draft is stored. run_files() gives every file
 * its own session and shares its position with a reader through the mutex in RunProgress.
 */
#include "quarn_desktop/workflows/action_wizard_ui.hpp"

#include <algorithm>
#include <array>
#include <tuple>

#include "../prefs/text.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/new_file.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/framed.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"
#include "weft_ui/combo.hpp"

namespace quarn_desktop::workflows::action_wizard {

namespace tk = weft_ui::tk;
namespace act = quarn_engine::actions;

namespace {

constexpr float kBody = 13.0f;

// One file through the action in a session of its own: the bytes to write,
// or why the file failed. The session and its document go with the call.
std::expected<SharedBytes, std::string> run_one(const Action& action, const RunFile& file) {
  quarn_engine::session::Session session;
  auto prepared = session.prepare_open(file.name, std::nullopt, file.bytes);
  if (!prepared) return std::unexpected(prepared.error().message());
  quarn_engine::doc_state::DocId id = session.commit_open(std::move(*prepared));
  // A document that gives a read-only reason is refused before the first step, and that reason
  // becomes the failure text.
  if (const auto* doc = session.get(id); doc && doc->read_only_reason())
    return std::unexpected(*doc->read_only_reason());
  std::vector<std::string> log;
  for (const act::Step& step : action.steps) {
    auto applied = act::apply_step(session, id, step, log);
    // The step's English label: the summary names steps as stored.
    if (!applied) return std::unexpected(std::string(step.label()) + ": " + applied.error().message());
    // A step may answer with another document id. The steps after it and the save below must then
    // work on that document, so id is replaced here.
    if (*applied) id = **applied;
  }
  // Looked up afresh, because the steps may have changed id since the check above.
  const auto* doc = session.get(id);
  if (!doc) return std::unexpected(std::string("the document was lost"));
  // A signed file keeps its signatures valid as an incremental update.
  auto saved = doc->is_signed() ? session.save_bytes(id) : session.save_full_bytes(id);
  if (!saved) return std::unexpected(saved.error().message());
  return std::move(*saved);
}

// The name a result is written under: the input's last path component.
std::optional<std::string> output_name(std::string_view name) {
  // Only the last component is kept, so "in/a.pdf" is written as "a.pdf" in the target folder and
  // directories in the input name play no part.
  const std::filesystem::path last = std::filesystem::path(std::string(name)).filename();
  // A name such as "in/" has an empty last component, and "." or ".." names a directory; none of
  // them can serve as a file name.
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return quarn_platform::utf8::lossy(last.native());
}

void text(tk::Ui& ui, std::string_view line, tk::Color32 colour, std::string_view family = "proportional",
          float size = kBody) {
  dialogs::wrapped_text(ui, line, dialogs::family_font(ui.ctx(), family, size), colour);
}

}  // namespace

// Built-in actions come first. As find_action() takes the first match, a built-in wins over a user
// action of the same name.
std::vector<Action> all_actions(const std::vector<Action>& user) {
  std::vector<Action> all = act::builtin();
  for (const Action& a : user) {
    all.push_back(a);
    // The flag is forced off whatever the stored action carries, since it decides whether the name
    // is translated and whether Edit and Delete are offered.
    all.back().builtin = false;
  }
  return all;
}

// The match is exact, case included. The pointer refers into the given vector, so it holds only
// while that vector lives and isn't changed.
const Action* find_action(const std::vector<Action>& actions, std::string_view name) {
  auto it = std::find_if(actions.begin(), actions.end(), [&](const Action& a) { return a.name == name; });
  return it == actions.end() ? nullptr : &*it;
}

// Built-in names double as translation keys; a user's own name is shown as it was typed.
std::string shown_name(const Action& action) {
  return action.builtin ? i18n::t(action.name) : action.name;
}

// Answers nothing when the action can run, otherwise the translated reason to show beside it.
std::optional<std::string> unusable(const Action& action) {
  if (!action.steps.empty()) return std::nullopt;
  return i18n::fmt(i18n::t("The action \u201c{name}\u201d has no steps this program knows, so it cannot run"),
                   {{"name", shown_name(action)}});
}

// Compares the trimmed name, the form save_draft() stores, so " Clean " collides with "Clean". An
// edited action may keep its own name: with stored "Clean", the name "Clean" is free, while the
// name of another user action is taken. A new draft has no stored name and gets no such exemption.
bool name_taken(const std::vector<Action>& user, const Draft& draft) {
  const std::string_view name = prefs::text::trim(draft.action.name);
  for (const Action& a : act::builtin())
    if (a.name == name) return true;
  for (const Action& a : user)
    if (a.name == name && (!draft.stored || *draft.stored != name)) return true;
  return false;
}

// Used both to enable the Save button and to check the press in body(), so the two can't disagree
// about what may be stored.
bool can_save(const std::vector<Action>& user, const Draft& draft) {
  return !prefs::text::trim(draft.action.name).empty() && !draft.action.steps.empty() && !name_taken(user, draft);
}

// Doesn't check the name or the steps itself; the caller must have asked can_save() first. Without
// a draft it does nothing.
void save_draft(Wizard& wizard, std::vector<Action>& user) {
  if (!wizard.editing) return;
  // Moved out before the reset, which destroys the draft held by the wizard.
  Draft draft = std::move(*wizard.editing);
  wizard.editing.reset();
  Action saved{std::string(prefs::text::trim(draft.action.name)), std::move(draft.action.description),
               std::move(draft.action.steps), false};
  // The saved action becomes the selected one, so the list opens on it. The name is copied here
  // because saved is moved from below.
  wizard.selected = saved.name;
  // Searches by the name the action had when editing began, so a renamed action is replaced at its
  // old place in the list. A new draft, or one whose stored action is gone, is appended instead.
  auto it = draft.stored ? std::find_if(user.begin(), user.end(), [&](const Action& a) { return a.name == *draft.stored; })
                         : user.end();
  if (it != user.end())
    *it = std::move(saved);
  else
    user.push_back(std::move(saved));
}

namespace {

// A text field `width` points wide, labelled by its row's label `by` (whose
// text is `name`) for assistive tools.
void field(tk::Ui& row, std::string& value, std::string_view salt, float width, tk::Id by, std::string_view name) {
  auto edit = tk::TextEdit::single_line(value);
  // The id must stay the same from frame to frame and differ from those of other fields, so it
  // comes from the salt and not from the text being edited.
  edit.id(row.make_id(salt));
  edit.desired_width(width);
  const auto shown = edit.show(row);
  tk::AccessNode& node = row.ctx().access().node(shown.response.id);
  node.labelled_by = by;
  node.label = std::string(name);
}

// The editor's rows; answers whether Save or Cancel was pressed, as the
// English button text.
std::optional<std::string_view> editor(tk::Ui& ui, Wizard& wizard, const std::vector<Action>& user) {
  const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
  // The caller must have made sure a draft exists. The fields write straight into it, and the
  // user's list stays untouched until Save.
  Draft& draft = *wizard.editing;
  const std::vector<act::Step> catalogue = act::Step::all();
  // The labels stay in English here because they are the translation keys; each row translates its
  // own and passes the result on as the accessible name too.
  for (const auto& [label, value, salt] :
       {std::tuple{"Action name:", &draft.action.name, "action-name"},
        std::tuple{"Description:", &draft.action.description, "action-description"}}) {
    ui.horizontal([&](tk::Ui& row) {
      const std::string name = i18n::t(label);
      const tk::Id by = dialogs::grid_label(row, name, {100.0f, 28.0f}, tokens.text);
      field(row, *value, salt, 320.0f, by, name);
    });
  }
  ui.add_space(6.0f);
  text(ui, i18n::t("Steps"), tokens.text, "semibold");
  std::optional<std::size_t> remove;
  // The steps stand in a box like the list's, across the dialog's width.
  widgets::framed(ui, ui.make_id("action-steps"), tokens.panel_fill, 8.0f, [&](tk::Ui& list) {
    if (draft.action.steps.empty()) text(list, i18n::t("Add the steps this action runs, in order."), tokens.muted_text);
    for (std::size_t i = 0; i < draft.action.steps.size(); ++i) {
      act::Step& step = draft.action.steps[i];
      list.horizontal([&](tk::Ui& row) {
        // Steps are numbered from one, so index 2 reads as "3." followed by the translated label.
        const std::string label = std::to_string(i + 1) + ". " + i18n::t(step.label());
        const tk::Id by = dialogs::grid_label(
            row, label, {widgets::text_width(row.ctx(), label, dialogs::family_font(row.ctx(), "proportional", kBody)) + 4.0f, 28.0f},
            tokens.text);
        // The field's id follows the step's index. After a removal, the later steps take over the
        // ids of the rows they move up into.
        if (act::Step::has_text(step.kind)) field(row, step.text, "action-step-" + std::to_string(i), 220.0f, by, label);
        if (row.button(i18n::t("Remove")).clicked) remove = i;
      });
    }
  });
  // Deleted once the whole list is drawn, so the rows keep their places.
  if (remove) draft.action.steps.erase(draft.action.steps.begin() + static_cast<std::ptrdiff_t>(*remove));

  ui.horizontal([&](tk::Ui& row) {
    // Keeps the remembered choice inside the catalogue, which must hold at least one entry, as
    // size() - 1 would wrap on an empty one. A choice made in the combo this frame shows, and is
    // what Add Step adds, from the next frame on.
    const std::size_t shown = std::min(wizard.step_choice, catalogue.size() - 1);
    const tk::Id id = row.make_id("action-step-choice");
    // Tall enough for the whole catalogue: twelve entries need no scrolling.
    weft_ui::combo::show(row, id,
                         weft_ui::combo::ComboBox::with(id).width(240.0f).height(380.0f).selected_text(
                             i18n::t(catalogue[shown].label()).str()),
                         [&](tk::Ui& choices) {
                           for (std::size_t i = 0; i < catalogue.size(); ++i)
                             if (choices.selectable(i == shown, i18n::t(catalogue[i].label())).clicked)
                               wizard.step_choice = i;
                         });
    // Appends a copy of the catalogue entry, so the same kind of step can be added several times
    // and each copy has its own text.
    if (row.button(i18n::t("Add Step")).clicked) draft.action.steps.push_back(catalogue[shown]);
  });
  ui.add_space(10.0f);
  const bool taken = name_taken(user, draft);
  if (taken) text(ui, i18n::t("An action with this name already exists."), tokens.secondary_text);
  // Save, the primary button, stands rightmost.
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Save", true, can_save(user, draft)},
                                                  dialogs::RowButton{"Cancel"}};
  return dialogs::button_row(ui, buttons);
}

}  // namespace

// Draws one frame. At most one of the two screens is drawn, and changes made by clicks show up
// when the next frame reads the wizard and the user's list again.
BodyResult body(tk::Ui& ui, Wizard& wizard, std::vector<Action>& user) {
  BodyResult out;
  const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
  // While a draft exists the editor replaces the list, and the result goes back with neither flag
  // set, so no action can be started from the editor.
  if (wizard.editing) {
    dialogs::title_row(ui, "", i18n::t(wizard.editing->stored ? "Edit Action" : "New Action"), 18.0f);
    ui.add_space(8.0f);
    const auto pressed = editor(ui, wizard, user);
    if (pressed == "Cancel") wizard.editing.reset();
    // The draft is read only when Save was pressed; after Cancel it no longer exists.
    if (pressed == "Save" && can_save(user, *wizard.editing)) save_draft(wizard, user);
    return out;
  }

  // Built anew every frame. The pointer chosen refers into this vector and must not outlive the
  // call.
  const std::vector<Action> actions = all_actions(user);
  dialogs::title_row(ui, "", i18n::t("Action Wizard"), 18.0f);
  ui.add_space(8.0f);
  // The selection is a name and can go stale when its action is renamed or deleted. It then falls
  // back to the first action.
  if (!wizard.selected || !find_action(actions, *wizard.selected))
    wizard.selected = actions.empty() ? std::nullopt : std::optional(actions.front().name);
  const Action* chosen = wizard.selected ? find_action(actions, *wizard.selected) : nullptr;
  // The matching entry in the user's own list, needed to edit or erase it. It stays valid because
  // nothing below changes that list before the erase.
  const auto own = chosen ? std::find_if(user.begin(), user.end(), [&](const Action& a) { return a.name == chosen->name; })
                          : user.end();

  // Two columns: the list in a framed box 220 wide on the left, the chosen
  // action's details beside it. The box is painted first at the height it
  // took last frame, so the entries lie over it.
  ui.horizontal([&](tk::Ui& cols) {
    constexpr float kColumn = 220.0f, kInner = 208.0f, kMinList = 260.0f;
    constexpr float kMargin = (kColumn - kInner) / 2.0f;
    const tk::Id key = cols.make_id("action-list");
    const tk::Vec2 top = cols.cursor();
    tk::Memory& mem = cols.ctx().memory();
    // On the first frame no height is remembered yet, so the least one is used: 260 for the list
    // plus a margin of 6 above and below, 272 in all.
    const float last = mem.read<float>(key.with("frame-height")).value_or(kMinList + 2.0f * kMargin);
    cols.painter().rect_filled(tk::Rect::from_min_size(top, {kColumn, last}), 6.0f, tokens.panel_fill);
    tk::Ui list = cols.child_with_id(
        tk::Rect::from_min_max({top.x + kMargin, top.y + kMargin}, {top.x + kMargin + kInner, cols.max_rect().max.y}),
        key);
    // A name wider than the box is cut with "…" so it stays inside it; the
    // whole name is its accessible label and its tooltip.
    const float room = kInner - 2.0f * list.style().spacing.button_padding.x;
    for (const Action& a : actions) {
      const std::string name = shown_name(a);
      const tk::TextRow row = tk::layout_row(list.ctx(), name, list.style().button_size, room);
      const tk::Response entry = list.selectable(chosen == &a, row.text);
      if (row.truncated) {
        list.ctx().access().node(entry.id).label = name;
        widgets::hover_text(list, entry, name);
      }
      // chosen still points at the old entry, so the details beside the list follow on the next
      // frame.
      if (entry.clicked) wizard.selected = a.name;
    }
    const float height = std::max(list.min_rect().height(), kMinList) + 2.0f * kMargin;
    mem.insert(key.with("frame-height"), height);
    // The box was painted at the old height. Another frame is needed to draw it at the new one,
    // and without this request it could wait for the next input.
    if (last != height) cols.ctx().request_repaint();
    cols.advance_past(tk::Rect::from_min_size(top, {kColumn, height}));

    const tk::Vec2 at = cols.cursor();
    tk::Ui details = cols.child_with_id(tk::Rect::from_min_max(at, cols.max_rect().max), cols.make_id("action-details"));
    if (chosen) {
      text(details, shown_name(*chosen), tokens.text, "semibold", 15.0f);
      // As with names, only a built-in description is a translation key.
      const std::string description = chosen->builtin ? i18n::t(chosen->description) : chosen->description;
      if (!description.empty()) text(details, description, tokens.muted_text);
      details.add_space(6.0f);
      text(details, i18n::t("Steps"), tokens.text, "semibold");
      for (std::size_t i = 0; i < chosen->steps.size(); ++i) {
        const act::Step& step = chosen->steps[i];
        std::string line = std::to_string(i + 1) + ". " + i18n::t(step.label());
        // A kind without a parameter never shows one, whatever was stored.
        if (act::Step::has_text(step.kind) && !step.text.empty()) line += ": " + step.text;
        text(details, line, tokens.text);
      }
      if (auto why = unusable(*chosen)) text(details, *why, dialogs::kWarningRed);
    }
    cols.advance_past(details.min_rect());
  });
  ui.add_space(10.0f);
  // The flag is tested as well as the search, because a user action could share its name with the
  // chosen built-in one.
  const bool mine = chosen && !chosen->builtin && own != user.end();
  // Built-in actions are neither edited nor deleted.
  enum class Edit { None, New, Change, Delete } edit = Edit::None;
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    if (row.button(i18n::t("New Action\u2026")).clicked) edit = Edit::New;
    if (mine && row.button(i18n::t("Edit\u2026")).clicked) edit = Edit::Change;
    if (mine && row.button(i18n::t("Delete")).clicked) edit = Edit::Delete;
    // Start and Close stand together at the row's right end, Start
    // rightmost. "Start" alone means a beginning elsewhere, hence its
    // own context.
    const std::string start = i18n::tc("action wizard", "Start");
    const std::string close = i18n::t("Close");
    const float gap = row.spacing().item_spacing.x;
    const float group = widgets::pill_button_width(row, close) + gap + widgets::pill_button_width(row, start);
    // Pushes both buttons to the right end. With 500 points left, pills of 70 and 80 and a gap of
    // 6, the group takes 156 and the spacer 338. In a row too narrow for them the spacer is zero,
    // never negative.
    row.add_space(std::max(0.0f, row.available_rect().width() - group - gap));
    const tk::Id base = row.make_id("action-run-buttons");
    // The English word goes into the id and the translation on the button, so the ids don't change
    // with the language.
    for (const auto& [shown, english, marked] :
         {std::tuple{&close, "Close", false}, std::tuple{&start, "Start", true}}) {
      tk::Ui cell = row.child_with_id(row.available_rect(), base.with(english));
      if (widgets::pill_button_marked(cell, *shown, marked, false).clicked) {
        if (marked)
          out.start = true;
        else
          out.close = true;
      }
      row.advance_past(cell.min_rect());
    }
  });
  // Clicks are acted on after the row is drawn, so chosen and own hold still while the widgets are
  // laid out.
  if (edit == Edit::New) {
    wizard.editing = Draft{std::nullopt, Action{}};
    wizard.step_choice = 0;
  }
  // The draft is a copy, so Cancel leaves the action as it was. Its present name is kept beside
  // it, so save_draft() finds the entry even after a rename.
  if (edit == Edit::Change) wizard.editing = Draft{own->name, *own};
  if (edit == Edit::Delete) {
    // Invalidates own, which must not be used after this.
    user.erase(own);
    // The first action is selected on the next frame.
    wizard.selected.reset();
  }
  return out;
}

// A file that fails is noted and the rest still run. The summary is returned and also left in
// progress; with no files it reports 0 files done.
std::string run_files(const Action& action, const std::vector<RunFile>& files, const std::filesystem::path& folder,
                      RunProgress& progress) {
  std::size_t done = 0;
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < files.size(); ++i) {
    {
      // Held just for the store, so a reader of the progress never waits for a whole file to be
      // processed.
      std::lock_guard lock(progress.mutex);
      progress.current = i;
    }
    const RunFile& file = files[i];
    // Brings a failed step, an unusable name and a failed write into one result, so each ends up
    // as a single line of text for the summary.
    auto result = [&]() -> std::expected<std::filesystem::path, std::string> {
      auto bytes = run_one(action, file);
      if (!bytes) return std::unexpected(bytes.error());
      const auto name = output_name(file.name);
      if (!name) return std::unexpected(std::string("invalid input parameter"));
      return write_new_file(folder, *name, **bytes);
    }();
    if (result)
      ++done;
    else
      failures.push_back(file.name + ": " + result.error());
  }

  // With two files done and c.pdf failed, an action "Clean" gives "Clean: 2 files done; failed:
  // c.pdf: " and then the reason. Several failures are joined by "; ".
  std::string message = action.name + ": " +
                        (done == 1 ? i18n::t("1 file done")
                                   : i18n::fmt(i18n::t("{n} files done"), {{"n", std::to_string(done)}}));
  if (!failures.empty()) {
    std::string list;
    for (const auto& f : failures) list += (list.empty() ? "" : "; ") + f;
    message += i18n::fmt(i18n::t("; failed: {list}"), {{"list", list}});
  }
  // The end position and the message are set under one lock, so a reader who takes the mutex sees
  // both or neither.
  std::lock_guard lock(progress.mutex);
  progress.current = progress.total;
  progress.message = message;
  return message;
}

// current counts from zero, so 0 of 3 reads "file 1 of 3". run_files() leaves current equal to
// total at the end, which the clamp still shows as "file 3 of 3". A total of zero is shown as one.
std::string progress_text(std::size_t current, std::size_t total) {
  const std::size_t t = std::max<std::size_t>(total, 1);
  return i18n::fmt(i18n::t("Running action\u2026 file {d} of {t}"),
                   {{"d", std::to_string(std::min(current + 1, t))}, {"t", std::to_string(t)}});
}

}  // namespace quarn_desktop::workflows::action_wizard

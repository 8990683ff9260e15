/*
 * Draws the bodies of two JavaScript dialogs, a console and an editor for document-level scripts.
 * Neither runs a script or applies a change to the document: each edits text held in the caller's
 * console or draft and returns a result asking the caller to run, close or apply an edit. Both
 * finish with buttons(), which reports a press by its untranslated label, and the comparisons on
 * "Run", "Save" and the rest depend on that. Save and Delete pass the draft through save_edit and
 * delete_edit, which give nullopt when there is nothing to apply.
 */
#include "quarn_desktop/workflows/js_ui.hpp"

#include <algorithm>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/framed.hpp"
#include "quarn_desktop/widgets/scroll.hpp"
#include "quarn_edit/marks.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::workflows::js_ui {

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;
using quarn_edit::marks::trimmed;

namespace {

constexpr float kBodySize = 13.0f;

tk::FontId mono(const tk::Ui& ui) { return dialogs::family_font(ui.ctx(), "monospace", kBodySize); }

void muted(tk::Ui& ui, std::string_view text) {
  dialogs::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "proportional", kBodySize),
                        dialogs::Tokens::get(ui.ctx()).muted_text);
}

// Content at least `min_content` high: what `add` draws, then space.
void at_least(tk::Ui& content, float min_content, const std::function<void(tk::Ui&)>& add) {
  const float top = content.cursor().y;
  add(content);
  const float used = content.cursor().y - top;
  // Pads by the shortfall: 60 drawn with a minimum of 160 adds 100 of empty space. A minimum of 0
  // adds nothing.
  if (used < min_content) content.allocate_space({content.available_rect().width(), min_content - used});
}

// A framed box (panel fill, corner 6, margin 8) around a scrolled list, at
// least `min_content` high inside.
void framed_scroll(tk::Ui& ui, tk::Id id, float max_height, float min_content, const std::function<void(tk::Ui&)>& add) {
  widgets::framed(ui, id.with("frame"), dialogs::Tokens::get(ui.ctx()).panel_fill, 8.0f, [&](tk::Ui& box) {
    tk::vertical_scroll(box, id, max_height, std::nullopt,
                        [&](tk::Ui& content) { at_least(content, min_content, add); });
  });
}

}  // namespace

// The returned view points at the caller's own label text, not into `all`, so those labels must
// outlive the use of the result. Nullopt means no button was clicked this frame.
std::optional<std::string_view> buttons(tk::Ui& ui, std::string_view primary, std::span<const std::string_view> secondary) {
  std::vector<std::pair<std::string_view, bool>> all{{primary, true}};
  for (std::string_view label : secondary) all.emplace_back(label, false);
  std::optional<std::string_view> pressed;
  // As many buttons to a line as the width holds (at least one), the rest
  // on the next lines in the same order. Each button's identity comes from
  // its label, so it stays the same whichever line it lands on.
  const float room = ui.available_rect().width();
  const float gap = ui.spacing().item_spacing.x;
  const tk::Id base = ui.make_id("js-buttons");
  // Shared by all rows: each row goes on from where the last one stopped.
  std::size_t next = 0;
  while (next < all.size()) {
    ui.horizontal([&](tk::Ui& row) {
      float used = 0.0f;
      for (bool first = true; next < all.size(); first = false) {
        const auto& [label, marked] = all[next];
        const std::string shown = i18n::t(label);
        const float width = widgets::pill_button_width(row, shown);
        // With room 200, gap 8 and three buttons 90 wide, the second brings the line to 188 and
        // fits; the third would make 286 and starts a new line. The `first` test lets a button
        // wider than the room still take a line; without it `next` would not advance and the outer
        // loop would never end.
        if (!first && used + gap + width > room) break;
        used += (first ? 0.0f : gap) + width;
        tk::Ui cell = row.child_with_id(row.available_rect(), base.with(label));
        // Reports the label as passed in, not `shown`, so callers' comparisons hold in every
        // language.
        if (widgets::pill_button_marked(cell, shown, marked, false).clicked) pressed = label;
        row.advance_past(cell.min_rect());
        ++next;
      }
    });
  }
  return pressed;
}

ConsoleResult console_body(tk::Ui& ui, JsConsole& console, bool scripts_on) {
  ConsoleResult out;
  dialogs::title_row(ui, "", i18n::t("JavaScript Console"), 18.0f);
  ui.add_space(6.0f);
  if (!scripts_on) muted(ui, i18n::t("JavaScript is turned off (Preferences ▸ JavaScript)."));

  // The output follows its newest line while it is scrolled to the end, so
  // what a run printed shows without scrolling; scrolled up, it stays put.
  const tk::Id out_id = ui.make_id("js-console-output");
  widgets::framed(ui, out_id.with("frame"), dialogs::Tokens::get(ui.ctx()).panel_fill, 8.0f, [&](tk::Ui& box) {
    widgets::capped_scroll_list(
        box, out_id, 220.0f,
        [&](tk::Ui& content) {
          // The box is at least 160 high and scrolls beyond 220. The early return below leaves
          // only the inner lambda, so the placeholder is padded to 160 as well.
          at_least(content, 160.0f, [&](tk::Ui& list) {
            if (console.output.empty()) {
              muted(list, i18n::t("Output appears here."));
              return;
            }
            for (const std::string& line : console.output)
              dialogs::wrapped_text(list, line, mono(list), dialogs::Tokens::get(list.ctx()).text);
          });
        },
        true);
  });

  ui.add_space(6.0f);
  // The focus test and the editor must use this same id, or the keyboard shortcut would not notice
  // that the editor is focused.
  const tk::Id input_id = ui.make_id("js-console-input");
  // Read before the editor takes this frame's Enter as a line break.
  const auto& input = ui.ctx().input();
  const bool keyboard_run = ui.ctx().has_focus(input_id) && input.key_pressed(weft_keymap::Key::Enter) &&
                            input.modifiers.command;
  tk::TextEdit::multiline(console.input)
      .id(input_id)
      .font(mono(ui))
      .desired_width(ui.available_rect().width())
      .desired_rows(4)
      .hint_text(i18n::t("JavaScript, e.g. getField(\"total\").value"))
      .show(ui);
  ui.add_space(8.0f);
  const std::array<std::string_view, 2> rest{"Close", "Clear"};
  const auto pressed = buttons(ui, "Run", rest);
  // A click on Clear or Close wins over the shortcut in the same frame. Clear empties the output
  // and keeps the typed input.
  if (pressed == "Clear") {
    console.output.clear();
  } else if (pressed == "Close") {
    out.close = true;
  } else if (pressed == "Run" || keyboard_run) {
    out.run = true;
  }
  return out;
}

// A name that is blank after trimming gives no edit. An empty source still makes one that carries
// an empty string, which differs from the nullopt source that delete_edit sends.
std::optional<edit::Edit> save_edit(const DocJsDraft& draft) {
  const std::string_view name = trimmed(draft.name);
  if (name.empty()) return std::nullopt;
  return edit::Edit{edit::SetDocumentScript{std::string(name), draft.source}};
}

std::optional<edit::Edit> delete_edit(DocJsDraft& draft, const std::vector<quarn_forms::scripting::NamedScript>& listed) {
  // An owned copy, because the draft is reset before the name goes into the edit.
  const std::string name(trimmed(draft.name));
  // Only a listed name can be deleted: typing " Init " matches a script "Init", while an unlisted
  // name gives nullopt and leaves the draft as it was.
  if (std::none_of(listed.begin(), listed.end(), [&](const auto& s) { return s.first == name; })) return std::nullopt;
  draft = {};
  return edit::Edit{edit::SetDocumentScript{name, std::nullopt}};
}

ScriptsResult document_js_body(
    tk::Ui& ui, DocJsDraft& draft,
    const std::optional<std::expected<quarn_forms::scripting::DocumentScripts, std::string>>& read) {
  ScriptsResult out;
  dialogs::title_row(ui, "", i18n::t("Document JavaScripts"), 18.0f);
  ui.add_space(6.0f);
  static const std::vector<quarn_forms::scripting::NamedScript> kNone;
  // Without a successful read the list is the empty kNone, so Delete finds no match. kNone is
  // static so that both branches are lvalues and the reference binds without copying the scripts.
  const auto& listed = read && *read ? (*read)->scripts : kNone;

  ui.horizontal([&](tk::Ui& row) {
    const tk::Id by = dialogs::grid_label(row, i18n::t("Script Name:"), {90.0f, 28.0f},
                                          dialogs::Tokens::get(ui.ctx()).text);
    auto field = tk::TextEdit::single_line(draft.name).id(row.make_id("js-script-name")).desired_width(240.0f).show(row);
    // Ties the visible label to the field for assistive technology.
    row.ctx().access().node(field.response.id).labelled_by = by;
  });
  ui.add_space(4.0f);
  framed_scroll(ui, ui.make_id("js-script-list"), 120.0f, 0.0f, [&](tk::Ui& list) {
    // Scripts that could not be read are said, never shown as none.
    if (read && !*read) {
      dialogs::wrapped_text(list, (*read).error(), mono(list), dialogs::kWarningRed);
      // Leaves only the list; the source editor and the buttons are still drawn after a failed
      // read.
      return;
    }
    if (listed.empty()) muted(list, i18n::t("This document has no document-level scripts."));
    for (const auto& [name, source] : listed)
      if (list.selectable(name == draft.name, name).clicked) draft = {name, source};
    // A failed read has already returned, so a present `read` holds a value here. A partly
    // successful read shows its scripts first and then these lines.
    if (read)
      for (const std::string& line : (*read)->unread)
        dialogs::wrapped_text(list, line, dialogs::family_font(list.ctx(), "proportional", kBodySize),
                              dialogs::kWarningRed);
  });
  ui.add_space(6.0f);
  tk::TextEdit::multiline(draft.source)
      .id(ui.make_id("js-script-source"))
      .font(mono(ui))
      .desired_width(ui.available_rect().width())
      .desired_rows(8)
      .label(i18n::t("Script source"))
      .show(ui);
  ui.add_space(8.0f);
  const std::array<std::string_view, 2> rest{"Close", "Delete"};
  const auto pressed = buttons(ui, "Save", rest);
  // Handled after the fields are drawn, so Save takes in what was typed this frame. An edit left
  // at nullopt means the press changed nothing.
  if (pressed == "Save")
    out.edit = save_edit(draft);
  else if (pressed == "Delete")
    out.edit = delete_edit(draft, listed);
  else if (pressed == "Close")
    out.close = true;
  return out;
}

}  // namespace quarn_desktop::workflows::js_ui

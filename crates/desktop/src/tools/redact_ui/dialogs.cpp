// The bodies of the redaction dialogs. Each draws into the modal window the
// dialog layer gives it and answers what was clicked; the application acts
// on that after the frame.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "widgets/slider.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/editing/apply.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/redact_ui.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_redact/patterns.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::tools::redact_ui {

namespace tk = weft_ui::tk;
using dialogs::family_font;
using dialogs::Tokens;
using dialogs::wrapped_text;

namespace {

// Size text() falls back to; the hint under the hover fill swatches passes a smaller 11.5 instead.
constexpr float kBody = 13.0f;

void title(tk::Ui& ui, std::string_view english) {
  dialogs::title_row(ui, "", i18n::t(english), 18.0f);
}

void text(tk::Ui& ui, const std::string& s, tk::Color32 colour, float size = kBody) {
  wrapped_text(ui, s, family_font(ui.ctx(), "proportional", size), colour);
}

// Draws `add` in a child scope that carries its own enabled flag, set on the inner ui and not on
// the caller's. A disabled part is still drawn and its closure still runs, so code inside must not
// take being run as a sign that the part is active.
void sub(tk::Ui& ui, bool enabled, const std::function<void(tk::Ui&)>& add) {
  ui.scope([&](tk::Ui& inner) {
    inner.set_enabled(enabled);
    add(inner);
  });
}

// A colour chosen in the grid this frame replaces the current one.
void swatches(tk::Ui& ui, Colour& colour) {
  if (auto chosen = widgets::swatch_grid(ui, colour)) colour = *chosen;
}

// Lays out one settings line: a label cell of fixed width, then the controls in a column of their
// own. Rows given the same `label_width` line up. An empty `english` gives an empty label without
// asking for a translation.
template <typename Row>
void grid_row(tk::Ui& ui, std::string_view english, float label_width, Row&& row) {
  ui.horizontal([&](tk::Ui& r) {
    dialogs::grid_label(r, english.empty() ? std::string() : i18n::t(english), {label_width, 22.0f},
                        Tokens::get(r.ctx()).text);
    r.vertical([&](tk::Ui& c) { row(c); });
  });
  ui.add_space(4.0f);
}

// Indexed by the numeric value of OverlayFont, and a picked index is cast straight back to the
// enum. The order must therefore match the enum and kFontKeys in prefs.cpp: index 1 is Times Roman
// here and "TiRo" there.
constexpr std::array<std::string_view, 3> kFontNames{"Helvetica", "Times Roman", "Courier"};
// The index of a name is what the search draft stores and what find_ranges casts to a Pattern, so
// the order must match that enum. find_ranges caps the index at 5, the last entry here; a seventh
// name would need that cap raised too.
constexpr std::array<std::string_view, 6> kPatternNames{"Phone Numbers", "Email Addresses", "Credit Cards",
                                                        "Social Security Numbers", "Dates", "IBAN Numbers"};

}  // namespace

// Answers {action pressed, Cancel pressed}, both false in a frame without a click. The pressed
// label is compared in English, whatever language is shown, so an action must not itself be named
// "Cancel".
std::pair<bool, bool> buttons(tk::Ui& ui, std::string_view english, bool action_enabled) {
  const std::array<dialogs::RowButton, 2> row{dialogs::RowButton{english, true, action_enabled},
                                              dialogs::RowButton{"Cancel"}};
  const auto pressed = dialogs::button_row(ui, row);
  return {pressed && *pressed == english, pressed && *pressed == "Cancel"};
}

// ---- Redaction Tool Properties ----

std::pair<bool, bool> props_body(tk::Ui& ui, RedactPrefs& p) {
  // The widgets write straight into `p`, so the record has already changed by the time OK or
  // Cancel is answered. Going back on Cancel is up to the caller, which keeps a copy from when the
  // dialog was opened.
  const Tokens tokens = Tokens::get(ui.ctx());
  title(ui, "Redaction Tool Properties");
  ui.add_space(8.0f);
  ui.horizontal([&](tk::Ui& columns) {
    columns.vertical([&](tk::Ui& left) {
      left.set_min_width(380.0f);
      constexpr float kLabel = 150.0f;
      grid_row(left, "Redacted area fill colour:", kLabel, [&](tk::Ui& c) {
        // An absent fill is how "No colour" is stored. The tick is worked out anew from `p.fill`
        // each frame; taking it off needs some colour to start from, and that is black.
        bool none = !p.fill.has_value();
        if (widgets::toggle(c, none, i18n::t("No colour")).changed) {
          if (none)
            p.fill.reset();
          else
            p.fill = Colour{0, 0, 0};
        }
        // Stored colours have channels from 0 to 1, so -1 is a colour that none of them can equal.
        // Choosing a swatch while "No colour" is ticked sets the fill, and the tick is gone in the
        // next frame.
        Colour shown = p.fill.value_or(Colour{-1, -1, -1});
        if (auto chosen = widgets::swatch_grid(c, shown)) p.fill = *chosen;
      });
      widgets::toggle(left, p.use_overlay, i18n::t("Use overlay text"));
      left.add_space(4.0f);
      sub(left, p.use_overlay, [&](tk::Ui& o) {
        o.horizontal([&](tk::Ui& r) {
          // The radio needs a variable that is true for custom text, the reverse of `use_code`. It
          // works on this local, and a change is carried over to the record by hand.
          bool custom = !p.use_code;
          if (widgets::radio_value(r, custom, true, i18n::t("Custom text:")).changed) p.use_code = false;
          sub(r, !p.use_code, [&](tk::Ui& f) {
            tk::TextEdit::single_line(p.overlay)
                .id(f.make_id("overlay-text"))
                .desired_width(220.0f)
                .label(i18n::t("Custom text:"))
                .show(f);
          });
        });
        o.horizontal([&](tk::Ui& r) {
          if (widgets::radio_value(r, p.use_code, true, i18n::t("Redaction code:")).changed) p.use_code = true;
          sub(r, p.use_code, [&](tk::Ui& f) {
            weft_ui::combo::show(f, f.make_id("code-set"),
                                 weft_ui::combo::ComboBox::with(f.make_id("code-set"))
                                     .width(160.0f)
                                     .selected_text(weft_ui::RichText(i18n::t(p.code_set.title()))),
                                 [&](tk::Ui& list) {
                                   for (const auto& set : quarn_redact::codes::CodeSet::all())
                                     if (list.selectable(set.id() == p.code_set.id(), i18n::t(set.title())).clicked &&
                                         set.id() != p.code_set.id()) {
                                       // Ticked codes belong to one set. Left in place after a
                                       // switch, the old ones would stay in the record with no box
                                       // on screen to untick them. Choosing the current set again
                                       // does not get here, so its ticks survive.
                                       p.code_set = set;
                                       p.codes.clear();
                                     }
                                 });
          });
        });
        sub(o, p.use_code, [&](tk::Ui& g) {
          const auto all = p.code_set.codes();
          // Four codes to a row: with 10 codes the rows start at 0, 4 and 8, and std::min ends the
          // last one after two.
          for (std::size_t i = 0; i < all.size(); i += 4) {
            g.horizontal([&](tk::Ui& r) {
              for (std::size_t j = i; j < std::min(i + 4, all.size()); ++j) {
                const std::string code(all[j]);
                bool ticked = std::find(p.codes.begin(), p.codes.end(), code) != p.codes.end();
                r.scope([&](tk::Ui& cell) {
                  cell.set_min_width(62.0f);
                  if (widgets::toggle(cell, ticked, code).changed) {
                    // Erasing before adding keeps a code in the list at most once. Ticked codes go
                    // to the end, so the list follows the order of ticking until the record is
                    // stored and read back, when from_json puts it in the set's order.
                    std::erase(p.codes, code);
                    if (ticked) p.codes.push_back(code);
                  }
                });
              }
            });
          }
        });
        grid_row(o, "Font:", kLabel, [&](tk::Ui& c) {
          weft_ui::combo::show(c, c.make_id("overlay-font"),
                               weft_ui::combo::ComboBox::with(c.make_id("overlay-font"))
                                   .width(140.0f)
                                   .selected_text(weft_ui::RichText(i18n::t(kFontNames[static_cast<std::size_t>(p.font)]))),
                               [&](tk::Ui& list) {
                                 for (std::size_t i = 0; i < kFontNames.size(); ++i)
                                   if (list.selectable(static_cast<std::size_t>(p.font) == i, i18n::t(kFontNames[i])).clicked)
                                     p.font = static_cast<OverlayFont>(i);
                               });
        });
        grid_row(o, "Font size:", kLabel, [&](tk::Ui& c) {
          // A size of 0 or less stands for auto-size, so no separate flag is stored. Ticking
          // writes 0; unticking starts again at 10 pt.
          bool autosize = p.size <= 0;
          if (widgets::toggle(c, autosize, i18n::t("Auto-size text to fit redaction region")).changed)
            p.size = autosize ? 0.0 : 10.0;
          // The toggle has updated this local, so the number field comes or goes in the same frame
          // as the click. Its range starts at 2 pt, which keeps it clear of the 0 that would mean
          // auto-size.
          if (!autosize) {
            const weft_ui::drag_number::Field field{1, 2, 144, 1, " pt"};
            weft_ui::drag_number::show(c, c.make_id("overlay-size"), p.size, field, {80.0f, 24.0f});
          }
        });
        grid_row(o, "Font colour:", kLabel, [&](tk::Ui& c) { swatches(c, p.color); });
        widgets::toggle(o, p.repeat, i18n::t("Repeat overlay text"));
        grid_row(o, "Text alignment:", kLabel, [&](tk::Ui& c) {
          c.horizontal([&](tk::Ui& r) {
            // The three values are the ones from_json accepts and mark() hands on as the
            // alignment. They are spelled as std::uint8_t to agree with the type of `p.align`.
            widgets::radio_value(r, p.align, std::uint8_t{0}, i18n::t("Left"));
            widgets::radio_value(r, p.align, std::uint8_t{1}, i18n::t("Center"));
            widgets::radio_value(r, p.align, std::uint8_t{2}, i18n::t("Right"));
          });
        });
      });
    });
    columns.add_space(28.0f);
    columns.vertical([&](tk::Ui& right) {
      right.set_min_width(340.0f);
      wrapped_text(right, i18n::t("Redaction mark appearance"), family_font(right.ctx(), "semibold", kBody),
                   tokens.text);
      right.add_space(6.0f);
      constexpr float kLabel = 110.0f;
      grid_row(right, "Outline colour:", kLabel, [&](tk::Ui& c) { swatches(c, p.outline); });
      grid_row(right, "Fill colour:", kLabel, [&](tk::Ui& c) {
        swatches(c, p.hover_fill);
        text(c, i18n::t("Shown while the pointer is over a mark."), tokens.muted_text, 11.5f);
      });
      grid_row(right, "Opacity:", kLabel, [&](tk::Ui& c) {
        c.horizontal([&](tk::Ui& r) {
          // The slider works in percent from 10 to 100. A stored 0.05 is shown as 10% but stays
          // 0.05 until the slider is moved; an opacity that is not finite is shown as 100%.
          float percent = std::isfinite(p.opacity) ? std::clamp(static_cast<float>(p.opacity * 100.0), 10.0f, 100.0f)
                                                   : 100.0f;
          const widgets::SliderOut moved =
              widgets::slider(r, r.make_id("mark-opacity"), percent, 10.0f, 100.0f, 160.0f, i18n::t("Opacity"));
          // Drawn after the slider, which updates `percent`, so the figure belongs to the position
          // shown in this frame.
          widgets::text_line(r, std::to_string(std::lround(percent)) + "%", kBody, tokens.text);
          // Written back on a real move alone; otherwise just showing the dialog would replace the
          // stored value by its rounded and clamped copy. A move to 47 stores 0.47.
          if (moved.changed) p.opacity = std::clamp(static_cast<double>(percent) / 100.0, 0.1, 1.0);
        });
      });
      // Has no effect while the dialog is open: on OK, Redaction::finish copies the whole record
      // to the defaults if this is ticked.
      widgets::toggle(right, p.make_default, i18n::t("Make properties default"));
    });
  });
  ui.add_space(12.0f);
  return buttons(ui, "OK");
}

// ---- Mark Page Range ----

std::pair<bool, bool> pages_body(tk::Ui& ui, RedactPagesDraft& d, std::size_t page_count) {
  // `d.from` and `d.to` are page numbers as the user reads them, counted from 1 with both ends
  // included; draft_pages turns them into indexes. The draft is edited in place and keeps its
  // values from frame to frame.
  const Tokens tokens = Tokens::get(ui.ctx());
  // At least 1, so that the fields keep a valid range from 1 to 1 when the page count is 0.
  const double last = static_cast<double>(std::max<std::size_t>(page_count, 1));
  title(ui, "Mark Page Range");
  ui.add_space(8.0f);
  widgets::radio_value(ui, d.current, true, i18n::t("Current page"));
  bool typing = false;
  const weft_ui::drag_number::Field field{1, 1, last, 0, ""};
  // The ids are made inside the nested scope but needed again after the button row, to fetch text
  // that is still being typed. They are kept here because make_id on another ui need not give the
  // same id.
  std::optional<tk::Id> from_id, to_id;
  ui.horizontal([&](tk::Ui& r) {
    const tk::Response radio = widgets::radio_value(r, d.current, false, i18n::t("Pages from"));
    sub(r, !d.current, [&](tk::Ui& f) {
      // The number fields edit doubles while the draft holds whole numbers, so the values are
      // copied out, edited and cast back.
      double from = d.from, to = d.to;
      from_id = f.make_id("from");
      to_id = f.make_id("to");
      const auto a = weft_ui::drag_number::show(f, *from_id, from, field, {64.0f, 24.0f}, radio.id);
      dialogs::grid_label(f, i18n::t("to"), {24.0f, 24.0f}, tokens.text);
      const auto b = weft_ui::drag_number::show(f, *to_id, to, field, {64.0f, 24.0f}, radio.id);
      d.from = static_cast<std::uint32_t>(from);
      d.to = static_cast<std::uint32_t>(to);
      typing = a.response.has_focus || b.response.has_focus;
    });
    dialogs::grid_label(r, i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(page_count)}}),
                        {80.0f, 24.0f}, tokens.text);
  });
  // With neither field in focus, a range that runs backwards is closed up: 5 to 3 becomes 5 to 5.
  // During typing this waits, so that the end does not change under the user's hands.
  if (!typing) d.to = std::max(d.to, d.from);
  ui.add_space(12.0f);
  auto out = buttons(ui, "OK");
  if (out.first) {
    // OK marks the range the fields show, also a number still being typed
    // (the field would take it only once it hears the focus went).
    if (!d.current && from_id && to_id) {
      // Starts from the draft's values, so a field without unfinished text has its present number
      // to keep.
      double from = d.from, to = d.to;
      weft_ui::drag_number::take_typed(ui.ctx(), *from_id, from, field);
      weft_ui::drag_number::take_typed(ui.ctx(), *to_id, to, field);
      d.from = static_cast<std::uint32_t>(from);
      d.to = static_cast<std::uint32_t>(to);
    }
    // The check above ran before the typed numbers were taken, so it is repeated. With 2 to 9
    // shown and 12 just typed as the start, OK gives 12 to 12 and not a range without pages.
    d.to = std::max(d.to, d.from);
  }
  return out;
}

// ---- Apply, remove hidden information, sanitize ----

std::pair<bool, bool> apply_body(tk::Ui& ui, std::size_t marks) {
  // `marks` affects the wording alone; what is applied is decided by the edit that follows a
  // confirmed dialog.
  const Tokens tokens = Tokens::get(ui.ctx());
  title(ui, "Apply redactions");
  ui.add_space(8.0f);
  // One mark has a sentence of its own rather than a number put into the plural one, so that both
  // can be translated as whole sentences.
  text(
      ui,
      marks == 1
          ? i18n::t("You are about to apply 1 redaction mark. Text, images and drawings under the marks, and "
                    "comments and form fields that overlap them, are removed permanently.")
          : i18n::fmt(
                i18n::t(
                    "You are about to apply {n} redaction marks. Text, images and drawings under the marks, "
                    "and comments and form fields that overlap them, are removed permanently."),
                {{"n", std::to_string(marks)}}),
      tokens.text);
  ui.add_space(4.0f);
  text(ui,
       i18n::t("Save the document afterwards: saving rewrites the whole file so no trace of the removed content stays "
               "in it."),
       tokens.muted_text);
  ui.add_space(12.0f);
  return buttons(ui, "Apply");
}

// The ticks are changed in `rows` itself. The caller must pass the same vector every frame and
// read it again on confirming, because the answer says no more than which button was pressed.
std::pair<bool, bool> hidden_body(tk::Ui& ui, std::vector<HiddenChoice>& rows) {
  const Tokens tokens = Tokens::get(ui.ctx());
  title(ui, "Remove hidden information");
  ui.add_space(4.0f);
  text(ui, i18n::t("Select the items to remove from this document."), tokens.muted_text);
  ui.add_space(8.0f);
  bool any = false, marks = false;
  for (HiddenChoice& row : rows) {
    // A kind with nothing found stays in the list, greyed out, so the user can see that it has a
    // count of none.
    sub(ui, row.count > 0, [&](tk::Ui& r) {
      r.horizontal([&](tk::Ui& line) {
        line.scope([&](tk::Ui& cell) {
          cell.set_min_width(300.0f);
          widgets::toggle(cell, row.ticked, i18n::t(quarn_redact::sanitize::label(row.kind)));
        });
        // Reads for example "3", "None found" or "None found · not checked completely". The last
        // is also what a kind shows that the scan report did not mention, as its row starts with a
        // count of 0 and unchecked.
        std::string count = row.count > 0 ? std::to_string(row.count) : i18n::t("None found");
        // What could not be read is never shown as clean.
        if (!row.checked) count += " \u00B7 " + i18n::t("not checked completely");
        dialogs::grid_label(line, count, {120.0f, 22.0f}, tokens.muted_text);
      });
    });
    // The same condition finish() uses to collect the kinds. "Remove" is thus enabled exactly when
    // there is something to collect; change the two together.
    any |= row.ticked && row.count > 0;
    // Follows the count and not the tick, so the note below is there before the user decides about
    // the marks.
    marks |= row.kind == quarn_redact::sanitize::Hidden::RedactionMarks && row.count > 0;
  }
  if (marks) {
    text(ui, i18n::t("Redaction marks are applied: the content under them is removed permanently."), tokens.muted_text);
    ui.add_space(4.0f);
  }
  ui.add_space(6.0f);
  text(ui, i18n::t("Form fields are flattened: their values stay visible. Saving rewrites the whole file."),
       tokens.muted_text);
  ui.add_space(12.0f);
  return buttons(ui, "Remove", any);
}

// There is nothing to choose here, so no draft is passed: the text says what goes, and confirming
// leads to one edit without options.
std::pair<bool, bool> sanitize_body(tk::Ui& ui) {
  const Tokens tokens = Tokens::get(ui.ctx());
  title(ui, "Sanitize document");
  ui.add_space(8.0f);
  text(ui,
       i18n::t("Sanitizing removes hidden information from the document: metadata, file attachments, comments, form "
               "fields (flattened), hidden text and layers, bookmarks, links, actions and scripts, and private "
               "application data."),
       tokens.text);
  ui.add_space(4.0f);
  text(ui, i18n::t("Save the document afterwards; saving rewrites the whole file so nothing removed stays in it."),
       tokens.muted_text);
  ui.add_space(12.0f);
  return buttons(ui, "Sanitize");
}

// ---- Find text and redact ----

std::string unread_pages_note(const std::vector<std::size_t>& pages) {
  // No pages give an empty string. The indexes count from 0, as search() collects them, and
  // page_list makes the readable list. The same sentence serves the notice after a search and the
  // red line in the dialog.
  if (pages.empty()) return {};
  const std::vector<std::pair<std::string, std::string>> named{{"pages", editing::page_list(pages)}};
  if (pages.size() == 1)
    return i18n::fmt(i18n::t("Page {pages}: the page's text could not be read, so it was not searched"),
                     named);
  return i18n::fmt(i18n::t("Pages {pages}: the pages' text could not be read, so they were not searched"),
                   named);
}

// Kept apart from the unread pages because these were searched: matches found on them are marked,
// and the note warns that there may be more.
std::string partial_pages_note(const std::vector<std::size_t>& pages) {
  if (pages.empty()) return {};
  const std::vector<std::pair<std::string, std::string>> named{{"pages", editing::page_list(pages)}};
  if (pages.size() == 1)
    return i18n::fmt(
        i18n::t("Page {pages}: the page's text could not be read in full, so matches there may be missing"),
        named);
  return i18n::fmt(
      i18n::t("Pages {pages}: the pages' text could not be read in full, so matches there may be missing"),
      named);
}

// Edits the draft and reports what was asked for, without searching or opening a picker itself.
// All three modes are drawn in every frame with the unchosen ones disabled, so switching modes
// loses no text.
SearchAsked search_body(tk::Ui& ui, SearchDraft& d) {
  const Tokens tokens = Tokens::get(ui.ctx());
  SearchAsked asked;
  title(ui, "Find text and redact");
  ui.add_space(8.0f);
  widgets::radio_value(ui, d.mode, SearchMode::Single, i18n::t("Single word or phrase"));
  sub(ui, d.mode == SearchMode::Single, [&](tk::Ui& f) {
    // The field takes the Enter that ends it from the frame's input, so
    // the key is read before the field is shown.
    const tk::Id phrase = f.make_id("redact-phrase");
    // The focus test ties the key to this field: Enter pressed while another widget has the focus
    // starts no search.
    const bool enter = f.enabled() && f.ctx().has_focus(phrase) && f.ctx().input().key_pressed(tk::Key::Enter);
    const tk::TextEditOutput out = tk::TextEdit::single_line(d.text)
                                       .id(phrase)
                                       .desired_width(380.0f)
                                       .hint_text(i18n::t("Text to find"))
                                       .label(i18n::t("Text to find"))
                                       .show(f);
    // Enter counts once the field has really let go of the focus, seen either in its response or
    // in the context. It then means the same as "Mark all".
    if (enter && (out.response.lost_focus || !f.ctx().has_focus(phrase))) asked.mark_all = true;
  });
  ui.add_space(6.0f);
  widgets::radio_value(ui, d.mode, SearchMode::Multiple, i18n::t("Multiple words or phrases"));
  sub(ui, d.mode == SearchMode::Multiple, [&](tk::Ui& f) {
    tk::TextEdit::multiline(d.words)
        .id(f.make_id("redact-words"))
        .desired_width(380.0f)
        .desired_rows(4)
        .hint_text(i18n::t("One word or phrase per line"))
        .label(i18n::t("Words or phrases to redact"))
        .show(f);
    f.horizontal([&](tk::Ui& r) {
      // Just a request: the picker is opened after the frame, and the imported list then replaces
      // the words above.
      if (r.button(i18n::t("Import list\u2026")).clicked) asked.import_list = true;
      // Counted with the same word_list that search_phrases uses, so the number shown is the
      // number of phrases a search would look for.
      const std::size_t n = quarn_redact::patterns::word_list(d.words).size();
      dialogs::grid_label(r, i18n::fmt(i18n::t("{n} word(s) or phrase(s)"), {{"n", std::to_string(n)}}),
                          {200.0f, 24.0f}, tokens.muted_text);
    });
  });
  // Shared by the two text modes. find_ranges does not look at either option for patterns, hence
  // the greying out there.
  sub(ui, d.mode != SearchMode::Patterns, [&](tk::Ui& f) {
    widgets::toggle(f, d.whole_words, i18n::t("Whole words only"));
    widgets::toggle(f, d.case_sensitive, i18n::t("Case-sensitive"));
  });
  ui.add_space(6.0f);
  widgets::radio_value(ui, d.mode, SearchMode::Patterns, i18n::t("Patterns"));
  sub(ui, d.mode == SearchMode::Patterns, [&](tk::Ui& f) {
    // An index past the end falls back to the last name, so 9 is read as 5 and the array access
    // below stays in bounds.
    const std::size_t chosen = std::min<std::size_t>(d.pattern, kPatternNames.size() - 1);
    weft_ui::combo::show(f, f.make_id("redact-pattern"),
                         weft_ui::combo::ComboBox::with(f.make_id("redact-pattern"))
                             .width(220.0f)
                             .selected_text(weft_ui::RichText(i18n::t(kPatternNames[chosen]))),
                         [&](tk::Ui& list) {
                           for (std::size_t i = 0; i < kPatternNames.size(); ++i)
                             if (list.selectable(i == chosen, i18n::t(kPatternNames[i])).clicked)
                               d.pattern = static_cast<std::uint8_t>(i);
                         });
  });
  ui.add_space(6.0f);
  text(ui, i18n::t("Text in images isn't found; recognise text (OCR) first."), tokens.muted_text);
  // Unset until a search has run, and again after one whose edit was refused. A count of 0 reads
  // "No matches." if all pages were read in full, and "Nothing was marked." otherwise.
  if (d.result) {
    // Pages left unread are no pages without a match.
    text(ui,
         *d.result > 0
             ? i18n::fmt(i18n::t("{n} match(es) marked for redaction."), {{"n", std::to_string(*d.result)}})
         : d.unread.empty() && d.partial.empty() ? i18n::t("No matches.")
                                                 : i18n::t("Nothing was marked."),
         tokens.muted_text);
  }
  // Independent of the result, so the pages are still named when the edit was refused and no count
  // is shown.
  if (!d.unread.empty()) text(ui, unread_pages_note(d.unread), dialogs::kWarningRed);
  if (!d.partial.empty()) text(ui, partial_pages_note(d.partial), dialogs::kWarningRed);
  ui.add_space(12.0f);
  const auto [mark, cancel] = buttons(ui, "Mark all");
  // Added to the flag, not assigned: Enter in the phrase field may have set it already in this
  // frame.
  asked.mark_all |= mark;
  asked.cancel = cancel;
  return asked;
}

}  // namespace quarn_desktop::tools::redact_ui

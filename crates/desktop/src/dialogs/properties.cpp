/*
 * Draws the document properties dialog and works out which edits the user's changes amount to.
 * make_drafts copies the editable values out of a document, the tabs change only those drafts, and
 * draft_changes compares them with the document again to produce the edits; the document itself is
 * only read here. The drafts carry the id of the document they came from, so they must be made
 * anew when another one is shown. Requests that reach beyond the dialog, such as another tab or an
 * older revision, are left in Pending for the caller.
 */
#include "quarn_desktop/dialogs/properties.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/dialogs/space_audit.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/i18n/sizes.hpp"
#include "quarn_desktop/persist/units.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_organize/info.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/mode_tab.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::dialogs::properties {

namespace tk = weft_ui::tk;
namespace view = quarn_organize::view;
namespace edit = quarn_engine::edit;
using quarn_engine::document::Document;

namespace {

// These are the keys looked up in the file as well as the labels, so the untranslated spelling
// matters. The position is also the index into InfoDraft::values, and from the third key on the
// editor takes several lines.
constexpr std::array<std::string_view, 4> kInfoKeys{"Title", "Author", "Subject", "Keywords"};
// The position is the numeric value of PropsTab and the payload sent when a tab is clicked, so the
// order must follow that enum.
constexpr std::array<std::string_view, kPropsTabs> kTabs{"Description", "Initial View", "Security", "Fonts",
                                                         "Custom",      "Advanced",     "Space Audit"};
// The index is cast to and from view::Navigation, so reordering the labels without the enum would
// store a different setting from the one picked. kLayouts is tied to view::Layout in the same way.
constexpr std::array<std::string_view, 5> kNavigation{"Page Only", "Bookmarks Panel and Page",
                                                      "Pages Panel and Page", "Attachments Panel and Page",
                                                      "Layers Panel and Page"};
constexpr std::array<std::string_view, 7> kLayouts{"Default",
                                                   "Single Page",
                                                   "Single Page Continuous",
                                                   "Two-Up (Facing)",
                                                   "Two-Up Continuous (Facing)",
                                                   "Two-Up (Cover Page)",
                                                   "Two-Up Continuous (Cover Page)"};
// Indexed by Magnification::Kind. The Percent kind has no label here, so it has to be handled
// before this table is read.
constexpr std::array<std::string_view, 6> kMagnifications{"Default",    "Actual Size", "Fit Page",
                                                          "Fit Width",  "Fit Height",  "Fit Visible"};
// Offered below the named kinds. A document may hold another figure, say 110: the closed box then
// shows "110%" and no percentage in the list is marked.
constexpr std::array<double, 5> kPercents{50, 75, 125, 150, 200};
// Twelve buttons make three full rows of four.
constexpr std::size_t kMostRevisionButtons = 12;

constexpr float kLabelColumn = 140.0f;
constexpr float kColumnGap = 18.0f;
constexpr float kRowGap = 8.0f;
constexpr float kValueColumn = 420.0f;
constexpr float kText = 13.0f;

// Custom entries whose value is empty count as absent: removing an entry
// leaves it empty in the file.
std::vector<std::pair<std::string, std::string>> custom_entries(const Document& document) {
  auto entries = document.custom_info();
  if (!entries) return {};
  std::erase_if(*entries, [](const auto& e) { return e.second.empty(); });
  return std::move(*entries);
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Context for drawing a tab's grid.
struct Grid {
  tk::Ui& ui;
  Tokens tokens;
  // The description tab sets this to 10, the side margin of an edit field, so that plain values
  // line up with the text inside the fields.
  float value_indent = 0.0f;  // read-only values start this much further right

  tk::FontId font() const { return family_font(ui.ctx(), "proportional", kText); }

  // A row: the label, then whatever `value` draws in the value column.
  void row(std::string_view label, const std::function<void(tk::Ui&)>& value) {
    ui.horizontal([&](tk::Ui& r) {
      grid_label(r, label, {kLabelColumn, 30.0f}, tokens.secondary_text);
      r.add_space(kColumnGap);
      tk::Rect column = tk::Rect::from_min_size(r.cursor(), {kValueColumn, r.available_rect().height()});
      tk::Ui inner = r.child_with_id(column, r.make_id("value").with(label));
      value(inner);
      // Reserves what the value really used, but at least 30 points of height, so a short or empty
      // value does not pull the next row up beside its label.
      r.advance_past(inner.min_rect().unite(tk::Rect::from_min_size(column.min, {0.0f, 30.0f})));
    });
    ui.add_space(kRowGap);
  }
  // A read-only value; an empty one is a muted dash.
  void text(std::string_view label, std::string_view value) {
    row(label, [&](tk::Ui& v) {
      v.add_space(0.0f);
      tk::Ui shifted = v.child(tk::Rect::from_min_max({v.cursor().x + value_indent, v.cursor().y + 6.0f},
                                                      {v.max_rect().max.x, v.max_rect().max.y}));
      if (value.empty())
        wrapped_text(shifted, "\u2014", font(), tokens.muted_text);
      else
        wrapped_text(shifted, value, font(), tokens.text);
      v.advance_past(shifted.min_rect());
    });
  }
  void heading(std::string_view text) {
    wrapped_text(ui, text, family_font(ui.ctx(), "semibold", 12.5f), tokens.text);
    ui.add_space(kRowGap);
  }
};

tk::TextEditOutput field(tk::Ui& ui, std::string& text, std::string_view id, std::string_view label, bool multiline,
                         float width) {
  // The editor works on the caller's string directly, so what is typed lands in the draft without
  // a separate commit step.
  auto editor = multiline ? tk::TextEdit::multiline(text) : tk::TextEdit::single_line(text);
  // A single line is at least 30 points high; several lines grow with their text.
  if (!multiline) editor.min_height(30.0f);
  return editor.id(ui.make_id(id))
      .desired_width(width)
      .desired_rows(1)
      .margin({10.0f, 6.0f})
      .label(std::string(label))
      .show(ui);
}

template <std::size_t N>
void choice(tk::Ui& ui, std::string_view id, const std::array<std::string_view, N>& labels, std::size_t chosen,
            const std::function<void(std::size_t)>& pick) {
  // The clamp only protects the lookup of the label in the closed box: with five labels and a
  // value of 9 it shows the fifth. The list compares the unclamped value, so nothing is marked
  // there, and `pick` runs only on a click, so an out-of-range value is not changed by being
  // drawn.
  weft_ui::combo::show(ui, ui.make_id(id),
                       weft_ui::combo::ComboBox::with(ui.make_id(id)).width(260.0f).selected_text(
                           weft_ui::RichText(i18n::t(labels[std::min(chosen, N - 1)]))),
                       [&](tk::Ui& list) {
                         for (std::size_t i = 0; i < N; ++i)
                           if (list.selectable(i == chosen, i18n::t(labels[i])).clicked) pick(i);
                       });
}

std::string magnification_text(const view::Magnification& m) {
  // Must come first, because Percent is not an index into the label table.
  if (m.kind == view::Magnification::Kind::Percent) return number(m.percent) + "%";
  return i18n::t(kMagnifications[static_cast<std::size_t>(m.kind)]);
}

void description_tab(Grid& g, Drafts& drafts, const Facts& facts) {
  // Fields are offered only when the draft belongs to the document being shown and that document
  // is loaded. Otherwise the same rows appear as plain text, so one document's draft is never
  // edited under another's name.
  const bool editing = drafts.info && drafts.info->doc == facts.doc && facts.document;
  g.value_indent = editing ? 10.0f : 0.0f;
  g.text(i18n::t("File"), facts.name);
  for (std::size_t i = 0; i < kInfoKeys.size(); ++i) {
    const std::string label = i18n::t(kInfoKeys[i]);
    if (editing) {
      g.row(label, [&](tk::Ui& v) {
        // The English key serves as the id while the translated label is what the user sees, so
        // the id does not depend on the wording of the label.
        field(v, drafts.info->values[i], kInfoKeys[i], label, i >= 2, v.available_rect().width());
      });
    } else {
      g.text(label, facts.document ? facts.document->info_value(kInfoKeys[i]).value_or("") : std::string());
    }
  }
  const auto* info = facts.document ? &facts.document->info() : nullptr;
  g.text(i18n::t("Application"), info ? info->creator.value_or("") : "");
  g.text(i18n::t("PDF producer"), info ? info->producer.value_or("") : "");
}

void initial_view_tab(Grid& g, Drafts& drafts, const Facts& facts) {
  // Without a draft there is nothing for the controls to write to, so the tab stays blank.
  if (!drafts.view) return;
  view::InitialView& v = drafts.view->view;
  g.ui.set_enabled(facts.document != nullptr);
  g.heading(i18n::t("Layout and Magnification"));
  g.row(i18n::t("Navigation tab"), [&](tk::Ui& r) {
    choice(r, "navigation", kNavigation, static_cast<std::size_t>(v.navigation),
           [&](std::size_t i) { v.navigation = static_cast<view::Navigation>(i); });
  });
  g.row(i18n::t("Page layout"), [&](tk::Ui& r) {
    choice(r, "layout", kLayouts, static_cast<std::size_t>(v.layout),
           [&](std::size_t i) { v.layout = static_cast<view::Layout>(i); });
  });
  g.row(i18n::t("Magnification"), [&](tk::Ui& r) {
    weft_ui::combo::show(
        r, r.make_id("magnification"),
        weft_ui::combo::ComboBox::with(r.make_id("magnification"))
            .width(260.0f)
            .selected_text(weft_ui::RichText(magnification_text(v.magnification))),
        [&](tk::Ui& list) {
          using Kind = view::Magnification::Kind;
          // Picking a named kind resets the percentage to 0, so no old figure lingers beside a
          // kind that does not use it.
          for (std::size_t i = 0; i < kMagnifications.size(); ++i)
            if (list.selectable(v.magnification.kind == static_cast<Kind>(i), i18n::t(kMagnifications[i])).clicked)
              v.magnification = {static_cast<Kind>(i), 0};
          for (double p : kPercents) {
            // Both parts are tested, since the percentage means something only for the Percent
            // kind. Comparing doubles exactly works because a picked value is stored unchanged
            // from the same table.
            const bool chosen = v.magnification.kind == Kind::Percent && v.magnification.percent == p;
            if (list.selectable(chosen, number(p) + "%").clicked) v.magnification = {Kind::Percent, p};
          }
        });
  });
  // With no document or no pages the count is taken as 1, so the page field keeps a valid range
  // from 1 to 1.
  const std::size_t pages = facts.document ? std::max<std::size_t>(facts.document->info().pages.size(), 1) : 1;
  g.row(i18n::t("Open to page"), [&](tk::Ui& r) {
    r.horizontal([&](tk::Ui& row) {
      // The draft counts pages from 0 and the field from 1: a stored 4 is shown as 5, and choosing
      // 7 stores 6. The field's lower limit of 1 keeps the subtraction below from wrapping around.
      double page = static_cast<double>(v.page + 1);
      const weft_ui::drag_number::Field f{1.0, 1.0, static_cast<double>(pages), 0, ""};
      if (weft_ui::drag_number::show(row, row.make_id("open-page"), page, f, {72.0f, 30.0f}).changed)
        v.page = static_cast<std::uint64_t>(page) - 1;
      row.add_space(8.0f);
      row.label(i18n::fmt(i18n::t("of {pages}"), {{"pages", std::to_string(pages)}}));
    });
  });
  g.heading(i18n::t("Window Options"));
  widgets::toggle(g.ui, v.fit_window, i18n::t("Resize window to initial page"));
  widgets::toggle(g.ui, v.center_window, i18n::t("Center window on screen"));
  widgets::toggle(g.ui, v.full_screen, i18n::t("Open in Full Screen mode"));
  g.ui.horizontal([&](tk::Ui& r) {
    r.label(i18n::t("Show:"));
    widgets::radio_value(r, v.display_doc_title, false, i18n::t("File Name"));
    widgets::radio_value(r, v.display_doc_title, true, i18n::t("Document Title"));
  });
  g.ui.add_space(kRowGap);
  g.heading(i18n::t("User Interface Options"));
  widgets::toggle(g.ui, v.hide_menubar, i18n::t("Hide menu bar"));
  widgets::toggle(g.ui, v.hide_toolbar, i18n::t("Hide toolbars"));
  widgets::toggle(g.ui, v.hide_window_ui, i18n::t("Hide window controls"));
}

void security_tab(Grid& g, const Facts& facts) {
  // Protected files are refused on opening; one that got here all the same
  // is never called unprotected.
  if (facts.document && facts.document->info().encrypted) {
    g.text(i18n::t("Security method"), i18n::t("Password security"));
    g.text(i18n::t("Restrictions"), i18n::t("Set by the file's own security settings"));
    return;
  }
  g.text(i18n::t("Security method"), i18n::t("No security"));
  g.text(i18n::t("Restrictions"), i18n::t("None \u2014 everything is allowed"));
}

void fonts_tab(Grid& g, const Facts& facts) {
  const auto* info = facts.document ? &facts.document->info() : nullptr;
  // A missing document and an empty font list get the same sentence, so the tab is never blank.
  if (!info || info->fonts.empty()) {
    g.text(i18n::t("Fonts"), i18n::t("No fonts are referenced by the pages."));
    return;
  }
  for (const auto& font : info->fonts) {
    std::string line = font.subtype;
    if (font.encoding) line += " \u00b7 " + *font.encoding;
    // Subset is tested before embedded, so a font flagged as both gets the more precise wording. A
    // line may read "TrueType · WinAnsiEncoding · Embedded subset"; the encoding part is left out
    // when the font has none.
    line += font.subset     ? i18n::t(" \u00b7 Embedded subset")
            : font.embedded ? i18n::t(" \u00b7 Embedded")
                            : i18n::t(" \u00b7 Not embedded (substituted)");
    g.text(font.name, line);
  }
}

void custom_tab(Grid& g, Drafts& drafts, const Facts& facts) {
  if (!drafts.custom) return;
  CustomDraft& c = *drafts.custom;
  {
    tk::Ui& ui = g.ui;
    // The scope limits the disabled state to the two entry fields; the list and the buttons below
    // are drawn on the outer area and decide for themselves.
    ui.scope([&](tk::Ui& s) {
      s.set_enabled(facts.document != nullptr);
      Grid inner{s, g.tokens};
      inner.row(i18n::t("Name:"), [&](tk::Ui& v) { field(v, c.name, "custom-name", i18n::t("Name:"), false, kValueColumn); });
      inner.row(i18n::t("Value:"),
                [&](tk::Ui& v) { field(v, c.value, "custom-value", i18n::t("Value:"), false, kValueColumn); });
    });
  }
  if (c.entries.empty()) {
    wrapped_text(g.ui, i18n::t("None"), g.font(), g.tokens.muted_text);
    g.ui.add_space(kRowGap);
  } else {
    // The list scrolls by itself, so the buttons under it stay in view.
    tk::vertical_scroll(g.ui, g.ui.make_id("custom-entries"), 200.0f, std::nullopt, [&](tk::Ui& list) {
      for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const std::string name = c.entries[i].first;
        const std::string value = c.entries[i].second;
        list.horizontal([&](tk::Ui& r) {
          tk::Ui cell = r.child_with_id(tk::Rect::from_min_size(r.cursor(), {kLabelColumn, 24.0f}),
                                        r.make_id("entry").with(std::to_string(i)));
          // Clicking an entry loads its name and value into the fields above. Update and Delete
          // find their target by that name, so this is how an entry is chosen; typing the same
          // name marks it as well.
          if (cell.selectable(name == c.name, name).clicked) {
            c.name = name;
            c.value = value;
          }
          // Advances by the label column plus the gap, 158 points, so the values start in the same
          // column as the input fields above.
          r.advance_past(tk::Rect::from_min_size(r.cursor(), {kLabelColumn + kColumnGap, 24.0f}));
          // A long value wraps inside the value column instead of running
          // past the fields' right edge.
          tk::Ui wrap = r.child(tk::Rect::from_min_max({r.cursor().x, r.cursor().y + 4.0f},
                                                       {r.cursor().x + kValueColumn, r.max_rect().max.y}));
          wrapped_text(wrap, value, g.font(), g.tokens.text);
          r.advance_past(wrap.min_rect());
        });
        list.add_space(4.0f);
      }
    });
  }
  g.ui.add_space(kRowGap);
  // Worked out once, before any button is drawn, so all three judge the same state of the draft.
  const CustomButtons buttons = custom_buttons(c, facts.document);
  g.ui.horizontal([&](tk::Ui& r) {
    auto button = [&](std::string_view english, bool enabled) {
      tk::Ui cell = r.child_with_id(tk::Rect::from_min_size(r.cursor(), {96.0f, 30.0f}), r.make_id(english));
      cell.set_enabled(enabled);
      tk::Response resp = pill_button_marked(cell, i18n::t(english), false, false);
      // A disabled button still has to explain itself, so the reason for a rejected name is
      // attached as hover text.
      if (!enabled && buttons.reason) widgets::hover_text_always(cell, resp, *buttons.reason);
      r.advance_past(tk::Rect::from_min_size(r.cursor(), {104.0f, 30.0f}));
      // The click is combined with `enabled`, so a disabled button cannot act whatever the
      // response reports.
      return enabled && resp.clicked;
    };
    // All three are drawn every frame; the one pressed acts afterwards.
    const bool add = button("Add", buttons.add);
    const bool update = button("Update", buttons.update);
    const bool remove = button("Delete", buttons.remove);
    // Looked up before the list changes. Appending may invalidate this iterator, so it is used
    // only in the branches that did not append.
    const auto found = std::ranges::find_if(c.entries, [&](const auto& e) { return e.first == c.name; });
    if (add) {
      c.entries.emplace_back(c.name, c.value);
      // Cleared so that the next entry can be typed at once; Update and Delete leave the fields as
      // they are.
      c.name.clear();
      c.value.clear();
    } else if (update && found != c.entries.end()) {
      found->second = c.value;
    } else if (remove && found != c.entries.end()) {
      c.entries.erase(found);
    }
  });
}

void advanced_tab(Grid& g, Drafts& drafts, const Facts& facts, Pending& pending) {
  const Document* doc = facts.document;
  const auto* info = doc ? &doc->info() : nullptr;
  g.text(i18n::t("PDF version"), info ? info->version : "");
  g.text(i18n::t("Location"), facts.path.value_or(""));
  g.text(i18n::t("File size"), info ? file_size_text(info->file_size) : "");
  if (info && !info->pages.empty()) {
    // Only the first page is measured, even when later pages differ in size. The check above keeps
    // front() from being called on an empty list.
    const auto& page = info->pages.front();
    g.text(i18n::t("Page size"), page_size_text(facts.unit, page.size[0], page.size[1]));
  }
  auto count = [](std::size_t n) { return std::to_string(n); };
  auto yes = [](bool b) { return i18n::t(b ? "Yes" : "No").str(); };
  g.text(i18n::t("Number of pages"), info ? count(info->pages.size()) : "");
  g.text(i18n::t("Tagged PDF"), info ? yes(info->tagged) : "");
  g.text(i18n::t("Form fields"), info ? count(info->fields.size()) : "");
  g.text(i18n::t("Comments"), info ? count(info->annotations.size()) : "");
  g.text(i18n::t("Layers"), info ? count(info->layers.size()) : "");
  g.text(i18n::t("Attachments"), info ? count(info->attachments.size()) : "");
  g.text(i18n::t("JavaScript"), info ? yes(info->has_javascript) : "");
  if (doc) {
    const auto ends = doc->revision_ends();
    // A failure to read the revision list counts as no revisions, which hides the row.
    const std::size_t revisions = ends ? ends->size() : 0;
    // One revision has nothing older to open. The test also keeps `revisions - 1` below from
    // wrapping around when the count is 0.
    if (revisions >= 2) {
      g.row(i18n::t("Revisions"), [&](tk::Ui& v) {
        v.label(count(revisions));
        v.add_space(4.0f);
        // Newest first, four to a row.
        std::vector<std::size_t> listed;
        // Starts one below the total because the last revision is the file as it stands. Five
        // revisions list 4, 3, 2, 1; twenty list 19 down to 8, where the limit of twelve stops the
        // loop.
        for (std::size_t n = revisions - 1; n >= 1 && listed.size() < kMostRevisionButtons; --n) listed.push_back(n);
        for (std::size_t row = 0; row < listed.size(); row += 4) {
          v.horizontal([&](tk::Ui& line) {
            for (std::size_t k = row; k < std::min(row + 4, listed.size()); ++k) {
              const std::string label =
                  i18n::fmt(i18n::t("View revision {n}"), {{"n", std::to_string(listed[k])}});
              tk::Response r = pill_button_marked(line, label, false, false);
              widgets::hover_text(line, r, i18n::t("Open the file as it was saved then"));
              // Only records the wish; the caller opens the revision once the dialog has been
              // drawn.
              if (r.clicked) pending.revision_request = listed[k];
              line.add_space(4.0f);
            }
          });
          v.add_space(4.0f);
        }
      });
    }
  }
  if (drafts.view) {
    view::InitialView& v = drafts.view->view;
    g.ui.scope([&](tk::Ui& s) {
      s.set_enabled(doc != nullptr);
      Grid inner{s, g.tokens};
      inner.row(i18n::t("Binding"), [&](tk::Ui& r) {
        r.horizontal([&](tk::Ui& row) {
          widgets::radio_value(row, v.right_to_left, false, i18n::t("Left Edge"));
          widgets::radio_value(row, v.right_to_left, true, i18n::t("Right Edge"));
        });
      });
      inner.row(i18n::t("Language"), [&](tk::Ui& r) {
        // A temporary copy is edited because the draft holds an optional. It is written back only
        // on a change, so merely showing an absent language does not turn it into an empty one.
        std::string lang = v.lang.value_or("");
        auto out = tk::TextEdit::single_line(lang)
                       .id(r.make_id("language"))
                       .desired_width(160.0f)
                       .hint_text(i18n::t("e.g. en-US"))
                       .margin({10.0f, 6.0f})
                       .label(i18n::t("Language"))
                       .show(r);
        if (out.response.changed) {
          const std::string_view t = quarn_edit::marks::trimmed(lang);
          // Blank input becomes "no language" and not an empty string. The trimmed view points
          // into `lang`, so a string of its own is made for the draft.
          v.lang = t.empty() ? std::nullopt : std::optional<std::string>(t);
        }
      });
    });
  }
  const std::vector<std::string> repairs = doc ? doc->repair_log() : std::vector<std::string>{};
  g.text(i18n::t("Repairs"), repairs.empty() ? i18n::t("None") : count(repairs.size()));
  if (!repairs.empty()) {
    // A long log stays folded until asked for; the choice lasts while the dialog does.
    const tk::Id open_id = g.ui.make_id("repair-log-open");
    bool open = g.ui.ctx().memory().read<bool>(open_id).value_or(false);
    bool toggle = false;
    g.ui.horizontal([&](tk::Ui& row) {
      toggle |= widgets::icons::button(row, open ? "chevron-down" : "chevron-right", 20.0f, false,
                                       i18n::t(open ? "Collapse" : "Expand"))
                    .clicked;
      // Both the arrow and the label fold the log. With `|=` each is drawn even when the other was
      // clicked, which a short-circuiting `||` would not do.
      toggle |= row.selectable(open, i18n::t("Repair log")).clicked;
    });
    if (toggle) {
      open = !open;
      g.ui.ctx().memory().insert(open_id, open);
    }
    if (open)
      for (const auto& line : repairs) wrapped_text(g.ui, line, g.font(), g.tokens.secondary_text);
  }
}

}  // namespace

// Starts from empty drafts that already carry the document id, so a document that is not loaded
// still gets complete drafts with blank values. Values that cannot be read fall back to the same
// defaults that draft_changes uses, which is why untouched drafts yield no edits.
Drafts make_drafts(DocId doc, const Document* document) {
  Drafts d;
  d.info = InfoDraft{doc, {}};
  d.view = ViewDraft{doc, {}};
  d.custom = CustomDraft{doc, {}, {}, {}};
  if (!document) return d;
  for (std::size_t i = 0; i < kInfoKeys.size(); ++i) d.info->values[i] = document->info_value(kInfoKeys[i]).value_or("");
  if (auto v = document->initial_view()) d.view->view = *v;
  d.custom->entries = custom_entries(*document);
  return d;
}

// An empty optional means there is nothing to compare, because the draft or the document is
// absent; an empty list means they were compared and match. The result is computed afresh from the
// document, so undoing a change by hand makes its edit disappear again.
std::optional<std::vector<edit::Edit>> draft_changes(const Drafts& drafts, const Document* document) {
  if (!drafts.info || !document) return std::nullopt;
  std::vector<edit::Edit> out;
  for (std::size_t i = 0; i < kInfoKeys.size(); ++i) {
    const std::string now = document->info_value(kInfoKeys[i]).value_or("");
    const std::string& typed = drafts.info->values[i];
    // Spaces at the ends do not count as a change: "Report" against "Report " yields no edit. When
    // the texts really differ, the typed one is passed on as it stands, spaces included.
    if (quarn_edit::marks::trimmed(now) != quarn_edit::marks::trimmed(typed))
      out.emplace_back(edit::SetDocumentInfo{std::string(kInfoKeys[i]), typed});
  }
  // The view draft, like the custom one below, takes part only if it was made from the same
  // document as the info draft, so values from two documents are never mixed in one set of edits.
  if (drafts.view && drafts.view->doc == drafts.info->doc) {
    const view::InitialView now = document->initial_view().value_or(view::InitialView{});
    // The view is compared and replaced as a whole, so changing one option sends the full set.
    if (!(drafts.view->view == now)) out.emplace_back(edit::SetInitialView{drafts.view->view});
  }
  if (drafts.custom && drafts.custom->doc == drafts.info->doc) {
    const auto now = custom_entries(*document);
    const auto& wanted = drafts.custom->entries;
    // Entries missing from the draft are removed by writing an empty value, which custom_entries
    // then treats as absent. With A=1 and B=2 in the file and A=3 and C=4 in the draft, the edits
    // are B empty, A=3 and C=4.
    for (const auto& [name, value] : now)
      if (std::ranges::none_of(wanted, [&](const auto& e) { return e.first == name; }))
        out.emplace_back(edit::SetDocumentInfo{name, ""});
    for (const auto& entry : wanted)
      if (std::ranges::find(now, entry) == now.end()) out.emplace_back(edit::SetDocumentInfo{entry.first, entry.second});
  }
  return out;
}

// Decides which buttons may act on the typed name and value. An empty name gives no reason, since
// the user has simply not typed anything yet, but none of the buttons is offered for it unless the
// list holds such an entry.
CustomButtons custom_buttons(const CustomDraft& draft, const Document* document) {
  CustomButtons out;
  if (!draft.name.empty())
    if (auto checked = quarn_organize::check_custom_key(draft.name); !checked)
      out.reason = std::string(checked.error().message());  // the sentence shown to the user
  const bool common =
      document != nullptr && !out.reason && draft.name.find("\xEF\xBF\xBD") == std::string::npos;
  if (!common) return out;
  const auto found = std::ranges::find_if(draft.entries, [&](const auto& e) { return e.first == draft.name; });
  const bool listed = found != draft.entries.end();
  const auto in_file = custom_entries(*document);
  // True for a name the file already has outside its custom entries. Adding it here would
  // overwrite that other value, so it is refused.
  const bool standard = document->has_info(draft.name) &&
                        std::ranges::none_of(in_file, [&](const auto& e) { return e.first == draft.name; });
  // The limit applies to the draft and to the file separately, so deleting entries from a full
  // file makes room only after the change has been applied. A listed name is refused as well,
  // which keeps names unique in the draft; Update is the way to change it.
  out.add = draft.entries.size() < kMaxCustomEntries && in_file.size() < kMaxCustomEntries && !listed && !standard &&
            !draft.name.empty() && !draft.value.empty();
  // Needs a value that differs from the listed one, so the button goes off again after it has
  // acted. Testing `listed` first keeps the end iterator from being dereferenced.
  out.update = listed && !draft.value.empty() && draft.value != found->second;
  out.remove = listed;
  return out;
}

std::string file_size_text(std::uint64_t bytes) {
  return i18n::size_text(bytes) + " (" + i18n::byte_count(bytes) + ")";
}

std::string page_size_text(prefs::Unit unit, double width, double height) {
  return persist::units::size(unit, width, height);
}

// Returns false when there are no facts to show, after the title and tabs have been drawn, so the
// caller can leave out the footer.
bool dialog_properties(tk::Ui& ui, Drafts& drafts, const std::optional<Facts>& facts, PropsTab tab,
                       Pending& pending) {
  title_row(ui, "", i18n::t("Document Properties"), 18.0f);
  ui.add_space(8.0f);
  ui.horizontal([&](tk::Ui& row) {
    for (std::size_t i = 0; i < kTabs.size(); ++i)
      if (widgets::mode_tab(row, i18n::t(kTabs[i]), static_cast<std::size_t>(tab) == i).clicked)
        pending.next_dialog = state::Dialog::of(state::DialogKind::Properties, static_cast<std::uint8_t>(i));
  });
  ui.separator();
  if (!facts) return false;
  ui.add_space(8.0f);
  // Stands in while no audit is available, so the table is drawn without rows. Being static, it
  // outlives the call.
  static const std::vector<space_audit::SpaceRow> no_rows;
  tk::vertical_scroll(ui, ui.make_id("properties-body"), 440.0f, std::nullopt, [&](tk::Ui& inner) {
    Grid g{inner, Tokens::get(inner.ctx())};
    switch (tab) {
      case PropsTab::Description: description_tab(g, drafts, *facts); break;
      case PropsTab::InitialView: initial_view_tab(g, drafts, *facts); break;
      case PropsTab::Security: security_tab(g, *facts); break;
      case PropsTab::Fonts: fonts_tab(g, *facts); break;
      case PropsTab::Custom: custom_tab(g, drafts, *facts); break;
      case PropsTab::Advanced: advanced_tab(g, drafts, *facts, pending); break;
      case PropsTab::SpaceAudit:
        inner.add_space(4.0f);
        space_audit::audit_table(inner, facts->space_audit ? *facts->space_audit : no_rows, kText);
        break;
    }
  });
  return true;
}

}  // namespace quarn_desktop::dialogs::properties

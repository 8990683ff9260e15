// Split, Extract pages, Number pages, Rotate Pages and Replace Pages: their
// bodies, the commands that open them and the step that carries out what
// they confirmed.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <span>
#include <utility>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_desktop/options/page_ranges.hpp"
#include "quarn_organize/extract.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/choice.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;
namespace wf = quarn_desktop::files;
namespace edit = quarn_engine::edit;
namespace labels = quarn_organize::labels;
using state::DialogKind;

namespace {

constexpr float kTitleSize = 18.0f;
constexpr float kRowHeight = 30.0f;
// Used for the label cells and for the empty cell in the rotate dialog, so the controls that
// follow them start at the same x.
constexpr float kLabelWidth = 96.0f;
constexpr float kColumnGap = 12.0f;
constexpr float kRowGap = 8.0f;
constexpr float kPageField = 64.0f;

// A present Active has a view, but its document is null when the session has none for the tab, so
// that pointer needs its own check before pages are read.
struct Active {
  std::size_t tab = 0;
  DocId doc;
  const quarn_engine::document::Document* document = nullptr;
  canvas::DocView* view = nullptr;
};

// The active tab with its view and document; none on Home.
std::optional<Active> active(services::Services& app) {
  open::AppState& docs = app.documents();
  canvas::DocView* view = app.front_view();
  // The index is checked against the tab list as well, so the lookup of docs.tabs[tab] below can't
  // run past its end.
  if (!docs.active || *docs.active >= docs.tabs.size() || !view) return std::nullopt;
  const std::size_t tab = *docs.active;
  Active a{tab, docs.tabs[tab].doc, nullptr, view};
  a.document = docs.session.get(a.doc);
  return a;
}

// At least 1, even with no tab, no document or an empty one. Callers can therefore use it as the
// upper end of a 1-based range that is never empty.
std::size_t page_count(const std::optional<Active>& a) {
  return a && a->document ? std::max<std::size_t>(a->document->info().pages.size(), 1) : 1;
}

// The empty icon name makes title_row reserve no icon space. Through title_row the text also
// becomes the accessible name of the modal window, so each body that calls this names its dialog.
void title(tk::Ui& ui, std::string_view english) {
  title_row(ui, "", i18n::t(english), kTitleSize);
  ui.add_space(8.0f);
}

void secondary(tk::Ui& ui, const std::string& text, tk::Color32 colour) {
  wrapped_text(ui, text, family_font(ui.ctx(), "proportional", 13.0f), colour);
}

// A note at the end of a row ("of 12") in the secondary text colour, as
// wide as its text.
void row_note(tk::Ui& row, const std::string& text, const Tokens& tokens) {
  // The width is measured at 13, the size grid_label draws at. If the two sizes differed, the cell
  // would no longer fit its text.
  grid_label(row, text, {row.ctx().text_size(text, 13.0f).x, kRowHeight}, tokens.secondary_text);
}

// A page-number drag field of the dialogs' page rows.
PageField page_cell(tk::Ui& row, std::string_view salt, std::size_t& value, std::size_t most,
                    std::optional<tk::Id> labelled_by) {
  return page_field(row, salt, value, most, {kPageField, kRowHeight}, labelled_by);
}

// Returns the id of the label's access node, which callers pass on as labelled_by so that the
// control after it is announced with this text.
tk::Id label_cell(tk::Ui& row, std::string_view english, const Tokens& tokens) {
  const tk::Id id = grid_label(row, i18n::t(english), {kLabelWidth, kRowHeight}, tokens.text);
  // column_gap takes the row's own item spacing off first, so the whole gap is kColumnGap: with a
  // spacing of 8 it adds 4 to reach 12.
  column_gap(row, kColumnGap);
  return id;
}

// A drop-down over `value`, labelled by the text before it.
template <typename T>
void choice(tk::Ui& ui, std::string_view salt, float width, T& value,
            std::span<const std::pair<T, std::string_view>> choices, std::string_view fallback,
            std::optional<tk::Id> labelled_by) {
  const tk::Response box = widgets::choice(ui, salt, width, value, choices, fallback);
  // Without a label the node is left as the widget made it; the orientation list of the rotate
  // dialog is drawn that way.
  if (labelled_by) ui.ctx().access().node(box.id).labelled_by = labelled_by;
}

// ---- Split ----

bool dialog_split(tk::Ui& ui, services::Services& app, PageDialogs& self, Pending& pending) {
  using Mode = wf::SplitMode;
  const Tokens tokens = Tokens::get(ui.ctx());
  title(ui, "Split document");
  const auto a = active(app);
  // On false only the title has been drawn, and draw() then leaves out the footer with its
  // buttons.
  if (!a || !a->document) return false;
  const std::size_t n = a->document->info().pages.size();
  const std::vector<std::size_t> selected(a->view->selected_pages.begin(), a->view->selected_pages.end());
  const std::vector<quarn_engine::session::BookmarkSplit> marks = app.documents().session.bookmark_splits(a->doc);
  wf::SplitSettings& s = self.split_settings;
  // The settings outlive the dialog, so the mode may come from a time when pages were selected.
  // With no selection its radio button is disabled below, and the mode would be stuck on a choice
  // that has no pages to split at.
  if (selected.empty() && s.mode == Mode::BeforeSelected) s.mode = Mode::PageCount;

  widgets::radio_value(ui, s.mode, Mode::PageCount, i18n::t("Number of pages"));
  ui.horizontal([&](tk::Ui& row) {
    row.add_space(24.0f);
    row.set_enabled(s.mode == Mode::PageCount);
    const tk::Id label = grid_label(row, i18n::t("Pages per file"), {kLabelWidth, kRowHeight}, tokens.text);
    // The value may come from a longer document: 50 pages per file becomes 12 in a document of 12
    // pages. The inner max keeps the upper bound at 1 for a document without pages, since
    // std::clamp needs its low bound not to exceed its high one.
    s.pages_per_file = std::clamp<std::size_t>(s.pages_per_file, 1, std::max<std::size_t>(n, 1));
    page_cell(row, "per-file", s.pages_per_file, n, label);
  });
  widgets::radio_value(ui, s.mode, Mode::FileSize, i18n::t("File size"));
  ui.horizontal([&](tk::Ui& row) {
    row.add_space(24.0f);
    row.set_enabled(s.mode == Mode::FileSize);
    const tk::Id label = grid_label(row, i18n::t("At most"), {kLabelWidth, kRowHeight}, tokens.text);
    const weft_ui::drag_number::Field field{0.1, 0.05, 2000.0, 2, " MB"};
    weft_ui::drag_number::show(row, row.make_id("max-mb"), s.max_mb, field, {96.0f, kRowHeight}, label);
  });
  ui.scope([&](tk::Ui& row) {
    // The scope gives this button a child Ui of its own, so disabling it doesn't reach the rows
    // drawn after it.
    row.set_enabled(!marks.empty());
    widgets::radio_value(
        row, s.mode, Mode::Bookmarks,
        i18n::fmt(i18n::t("Top-level bookmarks ({n})"), {{"n", std::to_string(marks.size())}}));
  });
  ui.scope([&](tk::Ui& row) {
    row.set_enabled(!selected.empty());
    widgets::radio_value(row, s.mode, Mode::BeforeSelected,
                         i18n::t("Before each selected page (select pages in Organize)"));
  });

  namespace combine = quarn_organize::import::combine;
  std::optional<wf::SplitPlan> plan;
  // Stays empty for a split by size, where no page ranges are worked out here; split_count_line
  // then words its line without a number of files.
  std::optional<std::size_t> files;
  switch (s.mode) {
    case Mode::PageCount:
      plan = wf::SplitPlan{wf::SplitPlan::Pages{s.pages_per_file}};
      files = combine::split_ranges(n, combine::SplitRule{combine::SplitRule::Every{s.pages_per_file}}).size();
      break;
    case Mode::BeforeSelected:
      plan = wf::SplitPlan{wf::SplitPlan::Pages{selected}};
      files = combine::split_ranges(n, combine::SplitRule{combine::SplitRule::Before{selected}}).size();
      break;
    case Mode::Bookmarks: {
      // The bookmark plan carries no page list. The bookmarks' pages are gathered here just to
      // count the files, by the same rule as a split before selected pages.
      combine::SplitRule::Before before;
      for (const auto& [page, name] : marks) before.pages.push_back(page);
      plan = wf::SplitPlan{wf::SplitPlan::Bookmarks{}};
      files = combine::split_ranges(n, combine::SplitRule{std::move(before)}).size();
      break;
    }
    case Mode::FileSize:
      plan = wf::SplitPlan{wf::SplitPlan::BySize{wf::split_budget(s.max_mb)}};
      break;
  }
  ui.add_space(8.0f);
  secondary(ui, split_count_line(files, n), tokens.secondary_text);
  // A split that would give fewer than two files is not offered: 12 pages at 12 per file make one
  // file, so split_ready stays as it was. A split by size has no count to judge by and is always
  // offered.
  if (!files || *files >= 2) pending.split_ready = std::move(plan);
  return true;
}

// ---- Extract ----

void dialog_extract(tk::Ui& ui, services::Services& app, PageDialogs& self, Pending& pending) {
  const Tokens tokens = Tokens::get(ui.ctx());
  title(ui, "Extract pages");
  const auto a = active(app);
  const std::size_t n = a && a->document ? a->document->info().pages.size() : 0;
  // With no active tab the first page (index 0) stands in, so the list of default pages isn't
  // empty for that reason.
  const std::vector<std::size_t> defaults = a ? a->view->target_pages() : std::vector<std::size_t>{0};
  std::string default_text = options::page_ranges::range_of(defaults, n);
  // When the default pages give no range text, the hint names the whole document instead: "1-12"
  // for 12 pages, and "1" for one page or none.
  if (default_text.empty()) default_text = n >= 2 ? "1-" + std::to_string(n) : "1";
  wf::ExtractDraft& draft = self.extract_draft;

  ui.horizontal([&](tk::Ui& row) {
    label_cell(row, "Pages", tokens);
    tk::TextEdit::single_line(draft.ranges)
        .id(row.make_id("pages"))
        .desired_width(240.0f)
        .hint_text(default_text)
        .label(i18n::t("Pages"))
        .show(row);
  });
  // Checked again on each draw, so the message and the Extract button follow the text as it is
  // typed. An error is shown in red and disables the button; otherwise the number of pages is
  // shown. The defaults go in with the text, the same ones the hint was made from.
  const auto checked = draft.pages_to_extract(defaults, n);
  if (!checked)
    secondary(ui, checked.error(), kWarningRed);
  else if (checked->size() == 1)
    secondary(ui, i18n::t("1 page selected."), tokens.secondary_text);
  else
    secondary(ui, i18n::fmt(i18n::t("{n} pages selected."), {{"n", std::to_string(checked->size())}}),
              tokens.secondary_text);
  ui.add_space(4.0f);
  ui.horizontal([&](tk::Ui& row) {
    label_cell(row, "File name", tokens);
    tk::TextEdit::single_line(draft.file_name)
        .id(row.make_id("file-name"))
        .desired_width(240.0f)
        .label(i18n::t("File name"))
        .show(row);
  });
  widgets::toggle(ui, draft.delete_after, i18n::t("Delete pages after extracting"));
  widgets::toggle(ui, draft.separate_files, i18n::t("Extract pages as separate files"));
  ui.add_space(12.0f);
  // button_row places its buttons from the right edge leftwards, so the first entry ends up
  // rightmost and Cancel to its left.
  const std::array<RowButton, 2> row{RowButton{"Extract", true, checked.has_value()}, RowButton{"Cancel"}};
  const auto pressed = button_row(ui, row);
  // button_row returns the English key rather than the translated label, so this comparison holds
  // in every language. The work itself is left to apply(), which looks at the flag set here.
  if (pressed == "Extract") pending.extract = true;
  if (pressed) pending.close = true;
}

// ---- Number pages ----

constexpr std::array<std::pair<labels::LabelStyle, std::string_view>, 6> kStyles{{
    {labels::LabelStyle::Decimal, "1, 2, 3"},
    {labels::LabelStyle::LowerRoman, "i, ii, iii"},
    {labels::LabelStyle::UpperRoman, "I, II, III"},
    {labels::LabelStyle::LowerAlpha, "a, b, c"},
    {labels::LabelStyle::UpperAlpha, "A, B, C"},
    {labels::LabelStyle::PrefixOnly, "None (prefix only)"},
}};

// Brings a 1-based page into 1..n (0 counts as 1).
std::size_t into(std::size_t page, std::size_t n) { return page == 0 ? 1 : std::min(page, n); }

// Changes the settings in place and puts the resulting edit into pending on each draw; apply()
// carries it out only if pending.number_pages is set too. Returns false when no tab is active, and
// draw() then adds no footer.
bool dialog_number_pages(tk::Ui& ui, services::Services& app, PageDialogs& self, Pending& pending) {
  const Tokens tokens = Tokens::get(ui.ctx());
  title(ui, "Number pages");
  const auto a = active(app);
  if (!a) return false;
  const std::size_t n = page_count(a);
  NumberSettings& s = self.number_settings;
  // The settings are kept between uses, so their page numbers may lie past the end of a shorter
  // document.
  s.to = into(s.to, n);
  s.from = into(s.from, n);
  // Filled inside the row callbacks and read after the rows, where the typing state and the text
  // typed so far are needed.
  std::optional<PageField> from_field, to_field;
  auto grid_row = [&](const std::function<void(tk::Ui&)>& cells) {
    ui.horizontal(cells);
    ui.add_space(kRowGap);
  };
  grid_row([&](tk::Ui& row) {
    const tk::Id label = label_cell(row, "Pages", tokens);
    from_field = page_cell(row, "from", s.from, n, label);
    const tk::Id to = row.label(i18n::t("to")).id;
    to_field = page_cell(row, "to", s.to, n, to);
    row_note(row, i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(n)}}), tokens);
  });
  grid_row([&](tk::Ui& row) {
    const tk::Id label = label_cell(row, "Style", tokens);
    choice<labels::LabelStyle>(row, "style", 160.0f, s.style, kStyles, "1, 2, 3", label);
  });
  grid_row([&](tk::Ui& row) {
    label_cell(row, "Prefix", tokens);
    tk::TextEdit::single_line(s.prefix).id(row.make_id("prefix")).desired_width(160.0f).label(i18n::t("Prefix")).show(row);
  });
  grid_row([&](tk::Ui& row) {
    const tk::Id label = label_cell(row, "Start", tokens);
    const weft_ui::drag_number::Field field{1.0, 1.0, 99999.0, 0, ""};
    // The drag field works on a double, so a copy is edited and written back only when it changed.
    double start = s.start;
    if (weft_ui::drag_number::show(row, row.make_id("start"), start, field, {kPageField, kRowHeight}, label).changed)
      s.start = static_cast<std::uint32_t>(start);
  });
  // The last page follows the first one upwards: from 8 with to 5 gives to 8. It is left alone
  // while its text field is open, so that the value doesn't shift under the typing.
  if (!to_field || !to_field->typing) s.to = std::max(s.to, s.from);
  // The footer's OK acts in the frame it is clicked in, before a field being
  // typed into has taken its text, so the preview and the edit count the
  // pages typed so far.
  NumberSettings shown = s;
  if (from_field)
    if (auto typed = typed_page(ui.ctx(), from_field->id, n)) shown.from = *typed;
  if (to_field)
    if (auto typed = typed_page(ui.ctx(), to_field->id, n)) shown.to = *typed;
  ui.add_space(8.0f);
  secondary(
      ui,
      i18n::fmt(i18n::t("Labels: {preview}. Later pages keep their labels."), {{"preview", shown.preview()}}),
      tokens.secondary_text);
  // Built from the copy that also made the preview, so the labels shown and the labels applied
  // come from the same numbers, while the stored settings keep theirs until the fields take their
  // text.
  pending.number_pages_edit = shown.edit();
  return true;
}

// ---- Rotate ----

void dialog_rotate_pages(tk::Ui& ui, services::Services& app, PageDialogs& self, Pending& pending) {
  using C = wf::RotateChoices;
  const Tokens tokens = Tokens::get(ui.ctx());
  // At least 1 even without a document, so the page fields below have a valid range and the dialog
  // can be drawn in any state.
  const std::size_t n = page_count(active(app));
  title(ui, "Rotate Pages");
  C& c = self.rotate_choices;
  std::optional<PageField> from_field, to_field;
  // The angle counts clockwise, so a quarter turn the other way is stored as 360 - 90 = 270.
  static constexpr std::array<std::pair<int, std::string_view>, 3> kAngles{{
      {90, "Clockwise 90 degrees"}, {270, "Counterclockwise 90 degrees"}, {180, "180 degrees"}}};
  static constexpr std::array<std::pair<C::Parity, std::string_view>, 3> kParity{{
      {C::Parity::Both, "Even and Odd Pages"}, {C::Parity::Even, "Even Pages Only"}, {C::Parity::Odd, "Odd Pages Only"}}};
  static constexpr std::array<std::pair<C::Orientation, std::string_view>, 3> kOrientation{{
      {C::Orientation::Any, "Landscape and Portrait Pages"},
      {C::Orientation::Landscape, "Landscape Pages"},
      {C::Orientation::Portrait, "Portrait Pages"}}};

  ui.horizontal([&](tk::Ui& row) {
    const tk::Id label = label_cell(row, "Direction:", tokens);
    choice<int>(row, "direction", 240.0f, c.angle, kAngles, "Clockwise 90 degrees", label);
  });
  ui.add_space(kRowGap);
  ui.horizontal([&](tk::Ui& row) {
    label_cell(row, "Pages:", tokens);
    row.vertical([&](tk::Ui& col) {
      widgets::radio_value(col, c.scope, C::Scope::All, i18n::t("All"));
      widgets::radio_value(col, c.scope, C::Scope::Selection, i18n::t("Selection"));
      col.horizontal([&](tk::Ui& range) {
        const tk::Id from = widgets::radio_value(range, c.scope, C::Scope::Range, i18n::t("From")).id;
        range.scope([&](tk::Ui& fields) {
          fields.horizontal([&](tk::Ui& f) {
            // Set after the "From" button was drawn, so the fields follow a choice made in this
            // same pass. The scope around them keeps the button itself enabled; otherwise the
            // range could not be chosen again once another scope was active.
            f.set_enabled(c.scope == C::Scope::Range);
            from_field = page_cell(f, "from", c.from, n, from);
            const tk::Id to = f.label(i18n::t("to")).id;
            to_field = page_cell(f, "to", c.to, n, to);
            f.label(i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(n)}}));
          });
        });
      });
    });
  });
  ui.add_space(kRowGap);
  ui.horizontal([&](tk::Ui& row) {
    const tk::Id label = label_cell(row, "Rotate:", tokens);
    choice<C::Parity>(row, "parity", 240.0f, c.parity, kParity, "Even and Odd Pages", label);
  });
  ui.add_space(kRowGap);
  ui.horizontal([&](tk::Ui& row) {
    // The label column stays, empty, so this list lines up with the others.
    row.allocate_space({kLabelWidth, kRowHeight});
    // The same gap that label_cell adds after its text; without it this list would start further
    // left than the ones above.
    column_gap(row, kColumnGap);
    choice<C::Orientation>(row, "orientation", 240.0f, c.orientation, kOrientation, "Landscape and Portrait Pages",
                           std::nullopt);
  });
  // Same rule as in the Number pages dialog: the end is raised to the start unless it is being
  // typed.
  if (!to_field || !to_field->typing) c.to = std::max(c.to, c.from);
  ui.add_space(12.0f);
  const std::array<RowButton, 2> row{RowButton{"OK", true}, RowButton{"Cancel"}};
  const auto pressed = button_row(ui, row);
  if (pressed == "OK") {
    // A page still being typed counts: OK acts before the field would take it.
    if (from_field) take_typed_page(ui.ctx(), from_field->id, c.from, n);
    // Both fields are taken before the range is put in order, because either may bring a new
    // number: a typed start of 8 with an end of 5 gives 8 to 8. The numbers go into rotate_choices
    // itself, since the callback that apply() runs gets no arguments.
    if (to_field) take_typed_page(ui.ctx(), to_field->id, c.to, n);
    c.to = std::max(c.to, c.from);
    pending.rotate = true;
  }
  if (pressed) pending.close = true;
}

// ---- Replace ----

void dialog_replace_pages(tk::Ui& ui, services::Services& app, PageDialogs& self, Pending& pending) {
  const Tokens tokens = Tokens::get(ui.ctx());
  const std::size_t n = page_count(active(app));
  // The dialog works on a draft made for one picked file. Once apply() has taken that draft there
  // is nothing left to show, so the dialog closes.
  if (!self.replace_draft) {
    pending.close = true;
    return;
  }
  wf::ReplaceDraft& d = *self.replace_draft;
  title(ui, "Replace Pages");
  // The last page is limited first, because the first page is then limited by it. In a document of
  // 10 pages, 12 to 15 becomes 10 to 10. Unlike the other page ranges, this one lowers the start
  // rather than raising the end.
  d.to_page = into(d.to_page, n);
  d.from_page = d.from_page == 0 ? 1 : std::min(d.from_page, d.to_page);
  ui.horizontal([&](tk::Ui& row) {
    const tk::Id label = row.label(i18n::t("Original: replace pages")).id;
    const std::size_t from = d.from_page, to = d.to_page;
    page_cell(row, "from", d.from_page, n, label);
    const tk::Id to_label = row.label(i18n::t("to")).id;
    page_cell(row, "to", d.to_page, n, to_label);
    // Changing either number means the user wants a range. The copies were made after the limits
    // above were applied, so a number that was merely brought into range doesn't count as a
    // change.
    if (d.from_page != from || d.to_page != to) d.use_range = true;
    row_note(row, i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(n)}}), tokens);
  });
  ui.add_space(kRowGap);
  const std::size_t count = d.count();
  // Kept at 1 or more so that the source field has a valid range even when the file is too short
  // for the pages to be replaced.
  const std::size_t last = std::max<std::size_t>(d.last_start(), 1);
  d.source_first = d.source_first == 0 ? 1 : std::min(d.source_first, last);
  ui.horizontal([&](tk::Ui& row) {
    const tk::Id label =
        row.label(i18n::fmt(i18n::t("Replacement: pages of {name}"), {{"name", d.file_name}})).id;
    page_cell(row, "source", d.source_first, last, label);
    // The end isn't a field, as it follows from the start and the number of pages replaced:
    // starting at 3 with 4 pages gives "to 6".
    row.label(i18n::fmt(i18n::t("to {n}"), {{"n", std::to_string(d.source_first + count - 1)}}));
    row_note(row, i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(d.file_pages)}}), tokens);
  });
  ui.add_space(6.0f);
  // Decides both the note and whether OK can be pressed, so the reason is on screen whenever the
  // button is disabled.
  const bool enough = d.file_pages >= count;
  secondary(ui,
            enough ? i18n::t("Only the page content changes: links, comments, form fields and bookmarks on the "
                             "original pages stay.")
                   : i18n::t("The replacement file doesn't have that many pages."),
            tokens.muted_text);
  ui.add_space(10.0f);
  const std::array<RowButton, 2> row{RowButton{"OK", true, enough}, RowButton{"Cancel"}};
  const auto pressed = button_row(ui, row);
  if (pressed == "OK") pending.replace_pages = true;
  if (pressed) pending.close = true;
}

}  // namespace

// Shows the first two labels and the last one. With prefix "A-", decimal style, start 5 and pages
// 3 to 7 this gives "A-5, A-6 … A-9", as the last number is 5 + (7 - 3). A single page, or a range
// whose end lies before its start, shows one label, which matches the single page that edit() then
// covers.
std::string NumberSettings::preview() const {
  auto label = [&](std::uint64_t number) {
    // The sums are made in 64 bits and capped here, so a number past the 32-bit range stays at the
    // maximum instead of wrapping round to a small one.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(number, std::numeric_limits<std::uint32_t>::max()));
    return prefix + labels::format(style, n);
  };
  if (from >= to) return label(start);
  return label(start) + ", " + label(std::uint64_t{start} + 1) + " \u2026 " + label(std::uint64_t{start} + (to - from));
}

// Turns the 1-based, inclusive range into 0-based indexes: pages 3 to 7 become 2 to 6. An end
// before the start is raised to it, and 0 stays 0, because subtracting 1 from an unsigned zero
// would wrap to a huge page number.
edit::NumberPages NumberSettings::edit() const {
  edit::NumberPages e;
  e.prefix = prefix;
  e.first = from == 0 ? 0 : from - 1;
  e.last = std::max(to, from) == 0 ? 0 : std::max(to, from) - 1;
  e.start = start;
  // The style travels as the number behind the enum, so renumbering LabelStyle changes what the
  // edit carries.
  e.style = static_cast<std::uint8_t>(style);
  return e;
}

// No count means a split by size. One file has its own sentence because the plural form would read
// wrongly; any other count, 0 included, uses the plural.
std::string split_count_line(std::optional<std::size_t> files, std::size_t pages) {
  const std::string n = std::to_string(pages);
  if (!files) return i18n::fmt(i18n::t("Each file holds as many of the {n} pages as fit."), {{"n", n}});
  if (*files == 1) return i18n::fmt(i18n::t("Creates 1 file from {n} pages."), {{"n", n}});
  return i18n::fmt(i18n::t("Creates {f} files from {n} pages."), {{"f", std::to_string(*files)}, {"n", n}});
}

void PageDialogs::register_dialogs(Registry& registry) {
  Entry entry;
  // Both callbacks hold this object's address, so it must stay alive and in place for as long as
  // the registry may call them.
  entry.body = [this](tk::Ui& ui, state::Dialog dialog, Pending& pending) { draw(ui, dialog, pending); };
  entry.results = [this](state::Dialog dialog, Pending& pending) { apply(dialog, pending); };
  registry.add(kDialogs, entry);
}

// The Split and Number pages bodies leave their buttons to the common footer, which is added only
// if the body had something to work on. The other three draw their own button row. A kind that
// isn't handled here closes at once instead of leaving an empty window.
void PageDialogs::draw(tk::Ui& ui, state::Dialog dialog, Pending& pending) {
  switch (dialog.kind) {
    case DialogKind::Split:
      if (dialog_split(ui, app_, *this, pending)) {
        ui.add_space(16.0f);
        dialog_footer(ui, dialog.kind, false, pending);
      }
      return;
    case DialogKind::NumberPages:
      if (dialog_number_pages(ui, app_, *this, pending)) {
        ui.add_space(16.0f);
        dialog_footer(ui, dialog.kind, false, pending);
      }
      return;
    case DialogKind::Extract: dialog_extract(ui, app_, *this, pending); return;
    case DialogKind::RotatePages: dialog_rotate_pages(ui, app_, *this, pending); return;
    case DialogKind::ReplacePages: dialog_replace_pages(ui, app_, *this, pending); return;
    default: pending.close = true; return;
  }
}

// Starts the draft afresh for the active tab, with an empty name if there is none. Clearing the
// ranges brings back the hint with the pages now selected; the two toggles keep their last
// setting.
void PageDialogs::open_extract() {
  const open::AppState& docs = app_.documents();
  extract_draft.file_name =
      docs.active && *docs.active < docs.tabs.size() ? wf::document_stem(docs.tabs[*docs.active].name) : std::string();
  extract_draft.ranges.clear();
}

// Returns false only when there is no active tab with a view. The settings are filled in before
// the dialog opens, so its first draw already shows the current selection.
bool PageDialogs::command(Which which) {
  const auto a = active(app_);
  if (!a) return false;
  auto open = [&](DialogKind kind) { app_.open_dialog(state::Dialog::of(kind)); };
  switch (which) {
    case Which::Split:
      open(DialogKind::Split);
      break;
    case Which::Extract:
      open_extract();
      open(DialogKind::Extract);
      break;
    case Which::Number: {
      const canvas::DocView& view = *a->view;
      // The selection counts from 0 and the dialog from 1. The range spans from the first to the
      // last selected page and covers gaps: 2, 4 and 7 give 3 to 8. With nothing selected both
      // ends are the current page.
      number_settings.from =
          (view.selected_pages.empty() ? view.current_page : *view.selected_pages.begin()) + 1;
      number_settings.to =
          (view.selected_pages.empty() ? view.current_page : *view.selected_pages.rbegin()) + 1;
      open(DialogKind::NumberPages);
      break;
    }
    case Which::Rotate:
      rotate_choices.to = page_count(a);
      // An existing selection is taken as what the user means to rotate; without one the dialog
      // starts on all pages.
      rotate_choices.scope = a->view->selected_pages.empty() ? wf::RotateChoices::Scope::All
                                                             : wf::RotateChoices::Scope::Selection;
      open(DialogKind::RotatePages);
      break;
    case Which::Replace:
      // The dialog opens once the picked file has been counted.
      if (neighbours_.replace_pages_dialog) neighbours_.replace_pages_dialog();
      break;
  }
  return true;
}

// Acts on the flags the bodies left in pending. Each branch checks the dialog's kind as well as
// its flag, and a neighbour callback that isn't set is skipped.
void PageDialogs::apply(state::Dialog dialog, Pending& pending) {
  if (dialog.kind == DialogKind::ReplacePages && pending.replace_pages && replace_draft) {
    // Taken whatever happens: a draft is applied at most once.
    wf::ReplaceDraft draft = std::move(*replace_draft);
    // Moving the value out leaves the optional engaged, so it has to be reset by hand; otherwise
    // the emptied draft would look like one that can still be applied.
    replace_draft.reset();
    const open::AppState& docs = app_.documents();
    const auto* doc = app_.front_document();
    // The page numbers were chosen for one document in one state, so both must still match. A
    // draft without an expected change is held to the document alone. The test for doc comes
    // first, so docs.active is read only when there is a front document.
    const bool same = doc && docs.tabs[*docs.active].doc.value == draft.document_id &&
                      (!draft.expected_change || doc->changes() == *draft.expected_change);
    if (!same) {
      app_.notify_tr("The document changed while you were choosing a file, so nothing was changed.");
    } else {
      edit::ReplacePages replace;
      replace.pages = draft.replaced();
      replace.source_pages = draft.replacements();
      replace.path = draft.file_name;
      replace.bytes = draft.replacement;
      app_.apply_edit(edit::Edit(std::move(replace)));
    }
  }
  if (dialog.kind == DialogKind::Extract && pending.extract && neighbours_.extract_selection)
    neighbours_.extract_selection();
  if (dialog.kind == DialogKind::RotatePages && pending.rotate && neighbours_.rotate_with_draft)
    neighbours_.rotate_with_draft();
  // The edit is taken out of pending as it is used, so a second call with the same pending finds
  // nothing to apply.
  if (dialog.kind == DialogKind::NumberPages && pending.number_pages && pending.number_pages_edit)
    app_.apply_edit(edit::Edit(std::move(*std::exchange(pending.number_pages_edit, std::nullopt))));
  // Taken out of pending in the same way, so a plan is handed over once.
  if (dialog.kind == DialogKind::Split && pending.split_to_run && neighbours_.split_active)
    neighbours_.split_active(std::move(*std::exchange(pending.split_to_run, std::nullopt)));
}

}  // namespace quarn_desktop::dialogs

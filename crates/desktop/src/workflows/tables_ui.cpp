// The scanned-table screen in the tools panel: the rules it shows (page
// lists, the Range text, the zone line, stage lines, the output base) and
// one frame of the screen over the application's table draft.

#include "quarn_desktop/workflows/tables_ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>

#include "widgets/slider.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "widgets/spinner.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_desktop/widgets/panel_header.hpp"
#include "quarn_desktop/widgets/scroll.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::workflows::tables_ui {

namespace tk = weft_ui::tk;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostTicked = 5000;
constexpr tk::Color32 kErrorColour = tk::Color32::rgb(0xc4, 0x2b, 0x1c);

bool taken(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

std::string stem_of(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.empty()) return "tables";
  if (last == "..") return std::string(last);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(last);
  return std::string(last.substr(0, dot));
}

void bar(tk::Ui& ui, const theme::Tokens& tokens, float fraction) {
  const tk::Rect r = ui.allocate_space({ui.available_rect().width(), 6.0f});
  ui.painter().rect_filled(r, 3, tokens.sunken);
  tk::Rect done = r;
  done.max.x = r.min.x + r.width() * std::clamp(fraction, 0.0f, 1.0f);
  if (done.width() > 0) ui.painter().rect_filled(done, 3, tokens.accent);
}

tk::Response text_line(tk::Ui& ui, std::string_view text, tk::Color32 colour, float size = 13.0f,
                       std::string_view family = "proportional") {
  return widgets::wrapped_text(ui, text, widgets::family_font(ui.ctx(), size, family), colour, false);
}

// Buttons are this tall; text and fields in a row with them are centred on
// it, and one-line fields are at least a little taller.
constexpr float kRowHeight = 28.0f;
constexpr float kFieldHeight = 30.0f;

// A line of text in a row, centred on the height of the row's controls. In
// a wrapping row a text that does not fit in what is left of the line
// starts the next one; a text wider than the whole row wraps there on its
// own.
void row_text(tk::Ui& row, std::string_view text, tk::Color32 colour, float height = kRowHeight) {
  const tk::Vec2 size = row.ctx().text_size(text, 13.0f);
  if (size.x <= row.max_rect().width()) {
    dialogs::grid_label(row, text, {size.x, std::max(size.y, height)}, colour);
    return;
  }
  if (row.cursor().x > row.max_rect().min.x)
    row.set_cursor({row.max_rect().min.x, row.min_rect().max.y + row.spacing().item_spacing.y});
  text_line(row, text, colour);
}

// A row of a label and the controls it names, centred on each other. The
// controls' height is known only once they are drawn: the row places them
// by the height they had in the last frame and draws again when it changed.
void labelled_row(tk::Ui& ui, std::string_view salt, std::string_view text, tk::Color32 colour,
                  const std::function<void(tk::Ui&, tk::Id)>& controls) {
  ui.horizontal([&](tk::Ui& row) {
    const tk::Id key = row.make_id(salt).with("controls-height");
    const tk::Vec2 size = row.ctx().text_size(text, 13.0f);
    const float last = row.ctx().memory().read<float>(key).value_or(size.y);
    const float height = std::max(size.y, last);
    const tk::Id label = dialogs::grid_label(row, text, {size.x, height}, colour);
    row.add_space(6);
    const tk::Vec2 at = row.cursor();
    const tk::Rect area = tk::Rect::from_min_max({at.x, at.y + (height - last) / 2}, row.max_rect().max);
    tk::Ui inner = row.child_with_id(area, row.make_id(salt));
    inner.horizontal([&](tk::Ui& r) { controls(r, label); });
    const float drawn = inner.min_rect().height();
    row.ctx().memory().insert(key, drawn);
    row.advance_past(tk::Rect::from_min_size(at, {inner.min_rect().width(), std::max(height, drawn)}));
    if (drawn != last) row.ctx().request_repaint();
  });
}

void check(tk::Ui& ui, bool& value, std::string_view english, std::string_view tip = {}) {
  const tk::Response r = widgets::toggle(ui, value, i18n::t(english));
  if (!tip.empty()) widgets::hover_text(ui, r, i18n::t(tip));
}

bool button(tk::Ui& ui, std::string_view english, bool enabled, bool marked = false, std::string_view tip = {}) {
  bool clicked = false;
  // An enabled button is placed by the row itself, so that a wrapping row
  // can start a new line for it; a scope would place it where the row's
  // cursor stands.
  if (enabled) {
    const tk::Response r = widgets::pill_button_marked(ui, i18n::t(english), marked, false);
    if (!tip.empty()) widgets::hover_text(ui, r, i18n::t(tip));
    return r.clicked;
  }
  ui.scope([&](tk::Ui& s) {
    s.set_enabled(enabled);
    const tk::Response r = widgets::pill_button_marked(s, i18n::t(english), marked, false);
    if (!tip.empty()) widgets::hover_text(s, r, i18n::t(tip));
    clicked = r.clicked;
  });
  return clicked;
}

std::string language_name(std::string_view code) {
  if (code == "ru") return i18n::t("Russian");
  if (code == "es") return i18n::t("Spanish");
  return i18n::t("English");
}

void progress_rows(tk::Ui& ui, const Draft& draft, const theme::Tokens& tokens) {
  std::string stage;
  std::size_t done = 0, total = 0;
  auto copy = [&](auto& shared) {
    std::lock_guard lock(shared.mutex);
    stage = shared.stage;
    done = shared.done;
    total = shared.total;
  };
  if (draft.job)
    copy(*draft.job->shared);
  else if (draft.finding)
    copy(*draft.finding);
  ui.horizontal([&](tk::Ui& row) {
    widgets::spinner(row, tokens.accent);
    row.add_space(6);
    std::string line = stage_text(stage);
    if (total > 0) line += "  " + page_of_text(done, total);
    text_line(row, line, tokens.text);
  });
  ui.add_space(4);
  bar(ui, tokens, total > 0 ? std::min(1.0f, float(done) / float(total)) : 0.0f);
}

void outcome(tk::Ui& ui, Draft& draft, const theme::Tokens& tokens) {
  if (const auto* message = std::get_if<std::string>(&*draft.result)) {
    text_line(ui, *message, kErrorColour);
    return;
  }
  const auto& report = std::get<TableExportReport>(*draft.result);
  text_line(ui,
            i18n::fmt(i18n::t("Done: {tables} table(s), {words} word(s)"),
                      {{"tables", std::to_string(report.tables())}, {"words", std::to_string(report.words)}}),
            tokens.text, 13.0f, "semibold");
  for (const auto& f : report.files) text_line(ui, quarn_platform::utf8::lossy(f.native()), tokens.text);
  if (draft.open_error) text_line(ui, *draft.open_error, kErrorColour);
  // A page that could not be read is not one without tables: it says why.
  if (std::any_of(report.page_reports.begin(), report.page_reports.end(),
                  [](const auto& p) { return p.tables == 0 && !p.unread(); }))
    text_line(ui, i18n::t("Pages without ruled tables are left out (see the report line by line)."),
              tokens.text_muted);
  for (const auto& p : report.page_reports)
    if (p.unread())
      text_line(ui,
                i18n::fmt(i18n::t("Page {page} could not be read: {why}"),
                          {{"page", std::to_string(p.page)}, {"why", *p.skipped}}),
                kErrorColour);
}

// The "Train dictionary…" button, shown while the last export left words
// to teach or repairs to look at; true when clicked.
bool train_button(tk::Ui& ui, const Draft& draft) {
  if (draft.unknown_words.empty() && draft.fixed_words.empty()) return false;
  ui.add_space(6);
  return button(ui, "Train dictionary\u2026", true, false);
}

// How much wider the training window must be for the widest row of its
// columns, as the content measured it.
const tk::Id kTrainingGrow = tk::Id::from("tables-training-grow");

// A row whose width is kept in `widest`, so the columns can be made wide
// enough for it.
void measured_row(tk::Ui& ui, float& widest, const std::function<void(tk::Ui&)>& add) {
  ui.horizontal([&](tk::Ui& row) {
    add(row);
    widest = std::max(widest, row.min_rect().width());
  });
}

// The floating "Dictionary training" window over the application, while
// the draft's `training` is on; its close control turns it off.
void training_window(tk::Context& ctx, Draft& draft, const std::optional<fs::path>& folder,
                     const theme::Tokens& tokens) {
  if (!draft.training) return;
  constexpr float kWidth = 640;
  const tk::Rect screen = ctx.screen_rect();
  const tk::Id id = tk::Id::from("tables-training-window");
  // 640 points, wider when a row of a column needs more (the content
  // measured last frame says by how much), never wider than the screen.
  const float last = ctx.memory().read<float>(id.with("width")).value_or(kWidth);
  const float wanted = std::max(kWidth, last + ctx.memory().read<float>(kTrainingGrow).value_or(0.0f));
  const float width = std::min(wanted, std::max(460.0f, screen.width() - 40));
  ctx.memory().insert(id.with("width"), width);
  ctx.memory().insert(kTrainingGrow, 0.0f);
  const tk::Vec2 pos{screen.center().x - width / 2, screen.min.y + 60};
  // The window floats over the application, whose own visuals draw a text
  // field with no outline until it is focused: its fields, like a dialog's,
  // are framed and filled from the theme, at the panel's spacing.
  tk::Style style = dialogs::dialog_style(ctx, dialogs::Tokens::get(ctx));
  style.spacing = ctx.style().spacing;
  bool close = false;
  tk::AreaResponse shown =
      tk::Area(id, tk::Order::Foreground)
          .fixed_pos(pos)
          .min_size({width, 0})
          .max_size({width, std::max(screen.height() - 80, 200.0f)})
          .constrain_to(screen)
          .fill(tokens.surface, tk::Stroke{1, tokens.border}, {12, 10}, 8)
          .show(ctx, [&](tk::Ui& ui) {
            ui.horizontal([&](tk::Ui& row) {
              text_line(row, i18n::t("Dictionary training"), tokens.text, 14.0f, "semibold");
              row.add_space(std::max(0.0f, row.available_rect().width() - 28));
              close = widgets::icons::button(row, "x", 22, false, i18n::t("Close")).clicked;
            });
            ui.add_space(4);
            training(ui, draft, folder, tokens, screen.height());
          },
                &style);
  tk::AccessNode& node = ctx.access().node(id);
  node.role = tk::Role::Window;
  node.label = i18n::t("Dictionary training");
  node.bounds = shown.rect;
  if (close) draft.training = false;
}

}  // namespace

// ---- Rules ----

std::expected<std::set<std::size_t>, quarn_print::PrintError> range_pages(std::string_view text,
                                                                          std::size_t page_count) {
  using quarn_print::PrintError;
  namespace range = quarn_print::range;
  std::set<std::size_t> out;
  range::Items items(text, {.separators = ","});
  while (const auto item = items.next()) {
    if (item->text.empty()) continue;
    const std::string_view a = range::trim_blanks(item->first);
    const std::string_view b = item->dashed ? range::trim_blanks(item->last) : a;
    // What can't be read is quoted as typed; an empty start, by its item.
    const auto not_a_page = [&](std::string_view side) {
      return std::unexpected(PrintError::not_a_page(side.empty() ? item->text : side));
    };
    const auto start = range::read_number(a, true);
    if (!start) return not_a_page(a);
    // An open end runs to the last page; a range past it adds what exists.
    const auto end = b.empty() ? std::optional<std::uint64_t>(page_count) : range::read_number(b, true);
    if (!end) return not_a_page(b);
    if (*start == 0) return std::unexpected(PrintError::out_of_range(*start, page_count));
    if (*start > *end) return std::unexpected(PrintError::not_a_page(item->text));
    const std::uint64_t last = std::min<std::uint64_t>(*end, page_count);
    for (std::uint64_t p = *start; p <= last; ++p) out.insert(static_cast<std::size_t>(p - 1));
  }
  return out;
}

std::string pages_text(const std::set<std::size_t>& pages) {
  return quarn_print::range::range_text(pages, "\u2013");
}

std::string zone_text(const Zone& zone, std::optional<std::size_t> page) {
  std::string out = i18n::t("Page zone") + " ";
  if (page) out += std::to_string(*page + 1) + ": ";
  out += fmt::format("{:.0f}, {:.0f} \u2013 {:.0f}, {:.0f}", zone[0], zone[1], zone[2], zone[3]);
  return out;
}

std::string stage_text(std::string_view key) {
  if (key == "find") return i18n::t("Finding the pages with tables");
  if (key == "text") return i18n::t("Reading the text layer");
  if (key == "ocr") return i18n::t("Recognizing the text");
  if (key == "ocr-1") return i18n::t("Pass 1 of 3");
  if (key == "ocr-2") return i18n::t("Pass 2 of 3");
  if (key == "ocr-3") return i18n::t("Pass 3 of 3");
  if (key == "tables") return i18n::t("Building the sheet");
  return i18n::t("Working\u2026");
}

std::string page_of_text(std::size_t done, std::size_t total) {
  if (total == 0) return {};
  return i18n::fmt(
      i18n::t("page {done} of {total}"),
      {{"done", std::to_string(std::clamp<std::size_t>(done, 1, total))}, {"total", std::to_string(total)}});
}

fs::path output_base(const std::optional<std::string>& path, std::string_view name, const fs::path& private_folder) {
  fs::path folder = private_folder;
  if (path) {
    const fs::path parent = fs::u8path(*path).parent_path();
    if (!parent.empty()) folder = parent;
  }
  const std::string stem = stem_of(name);
  fs::path base = folder / fs::u8path(stem + "-tables");
  for (std::size_t n = 2; taken(fs::path(base) += ".xlsx") || taken(fs::path(base) += ".ods"); ++n)
    base = folder / fs::u8path(stem + "-tables-" + std::to_string(n));
  return base;
}

// ---- Draft: pages ----

void Draft::set_page(DocId id, std::size_t page_count, std::size_t page, bool on) {
  remember(id, page_count);
  if (on)
    pages.insert(page);
  else
    pages.erase(page);
  found.reset();
}

void Draft::add_range(DocId id, std::size_t page_count, std::size_t a, std::size_t b) {
  remember(id, page_count);
  for (std::size_t p = std::min(a, b); p <= std::max(a, b); ++p) pages.insert(p);
  found.reset();
}

void Draft::tick_all(std::size_t page_count) {
  pages.clear();
  for (std::size_t p = 0; p < std::min(page_count, kMostTicked); ++p) pages.insert(p);
}

bool Draft::mark_range(std::size_t page_count) {
  auto named = range_pages(range, page_count);
  if (!named) return false;
  pages.insert(named->begin(), named->end());
  return true;
}

bool Draft::can_start() const { return !pages.empty() && (xlsx || ods) && !job && !finding; }

// ---- The screen ----

Clicks header_only(tk::Ui& ui, const theme::Tokens& tokens) {
  const widgets::HeaderClicks header =
      widgets::panel_header(ui, tokens, "OCR tables", widgets::HeaderButton{"chevron-left", "Back to tools"});
  return Clicks{header.leading, header.close};
}

Clicks panel(tk::Ui& ui, Draft& draft, const std::optional<Document>& doc, const theme::Tokens& tokens,
             const std::optional<fs::path>& dictionary_dir, std::optional<fs::path>& open) {
  const Clicks clicks = header_only(ui, tokens);
  if (!doc) {
    text_line(ui, i18n::t("Open a PDF to export its tables."), tokens.text_muted);
    return clicks;
  }
  draft.remember(doc->id, doc->pages);
  draft.poll(doc->id, open);
  // A document without a path (or with a bare file name, which has no
  // folder of its own) writes into the user's own folder, never into the
  // working directory.
  fs::path fallback;
  if (!doc->path || fs::u8path(*doc->path).parent_path().empty()) {
    std::error_code ec;
    fallback = private_folder().value_or(fs::temp_directory_path(ec));
  }
  const fs::path base = output_base(doc->path, doc->name, fallback);

  widgets::scroll_column(ui, ui.make_id("tables-panel"), ui.available_rect(), [&](tk::Ui& body) {
    text_line(body,
              i18n::t("Tick the pages whose tables go into the spreadsheet: Space or a click on a page, Shift for a "
                      "range."),
              tokens.text_muted);
    body.add_space(6);
    // The page card.
    {
      // Two lines of text in 6 points of margin above and below.
      constexpr float kCardHeight = 6 + 18 + 18 + 6;
      const tk::Rect avail = body.available_rect();
      const tk::Rect frame = tk::Rect::from_min_max(avail.min, {avail.max.x, avail.min.y + kCardHeight});
      body.painter().rect_filled(frame, 6, tokens.surface);
      tk::Ui card = body.child(tk::Rect::from_min_max({frame.min.x + 8, frame.min.y + 6}, {frame.max.x - 8, frame.max.y}));
      text_line(card,
                i18n::fmt(i18n::t("{n} of {total} pages"),
                          {{"n", std::to_string(draft.pages.size())}, {"total", std::to_string(doc->pages)}}),
                tokens.text, 12.5f, "semibold");
      if (draft.pages.empty())
        text_line(card, i18n::t("No pages selected"), tokens.text_muted);
      else
        text_line(card, pages_text(draft.pages), tokens.text);
      body.advance_past(frame);
    }
    body.add_space(6);
    body.horizontal([&](tk::Ui& row) {
      if (button(row, "All", true)) draft.tick_all(doc->pages);
      if (button(row, "Clear", true)) {
        draft.pages.clear();
        draft.found.reset();
      }
    });
    body.add_space(2);
    body.horizontal([&](tk::Ui& row) {
      if (button(row, "Find pages", !draft.finding, false, "Find pages with tables")) draft.find(doc->name, doc->bytes);
      row.add_space(6);
      if (draft.finding)
        widgets::spinner(row, tokens.accent);
      else if (draft.found)
        row_text(row, i18n::fmt(i18n::t("Found {n} page(s)"), {{"n", std::to_string(*draft.found)}}), tokens.text);
    });
    if (draft.find_note) text_line(body, *draft.find_note, kErrorColour);
    body.add_space(4);
    if (button(body, "Select page region", true, draft.marking)) draft.marking = !draft.marking;
    if (draft.zone) {
      text_line(body, zone_text(*draft.zone, draft.zone_page), tokens.text);
      if (button(body, "Clear zone", true)) {
        draft.zone.reset();
        draft.zone_page.reset();
        draft.marking = false;
      }
    }
    body.add_space(4);
    const tk::Response range_label = text_line(body, i18n::t("Range"), tokens.text);
    const tk::Id range_id = body.make_id("tables-range");
    // The panel's own visuals draw a text field with no outline or fill
    // until it is focused; this one is framed and filled from the theme, as
    // a dialog's field is, at the panel's spacing, so it shows where to type.
    const tk::Style panel_style = body.style();
    tk::Style field_style = dialogs::dialog_style(body.ctx(), dialogs::Tokens::get(body.ctx()));
    field_style.spacing = panel_style.spacing;
    body.set_style(std::move(field_style));
    auto range = tk::TextEdit::single_line(draft.range)
                     .id(range_id)
                     .desired_width(body.available_rect().width())
                     .margin({6.0f, 8.0f})
                     .min_height(kFieldHeight)
                     .label(i18n::t("Range"))
                     .show(body);
    body.set_style(panel_style);
    (void)range;
    (void)range_label;
    if (button(body, "Mark", true)) draft.mark_range(doc->pages);
    body.separator();
    check(body, draft.xlsx, "Save as Excel (XLSX)");
    check(body, draft.ods, "Save as LibreOffice (ODS)");
    check(body, draft.ignore_stamp, "Ignore the stamp", "Ignore the stamp (title block, side columns and frame)");
    check(body, draft.open_result, "Open the result", "Open the result in the system program");
    body.separator();
    labelled_row(body, "tables-language-row", i18n::t("Language"), tokens.text, [&](tk::Ui& row, tk::Id label) {
      const tk::Id id = row.make_id("tables-language");
      const std::string shown = language_name(draft.language);
      auto out = weft_ui::combo::show(row, id, weft_ui::combo::ComboBox::with(id).width(90.0f).selected_text(shown),
                                      [&](tk::Ui& list) {
                                        for (const char* code : {"en", "ru", "es"})
                                          if (list.selectable(draft.language == code, language_name(code)).clicked)
                                            draft.language = code;
                                      });
      row.ctx().access().node(out.response.id).labelled_by = label;
    });
    // One row; on a panel too narrow for both, the second goes on below.
    body.horizontal_wrapped([&](tk::Ui& row) {
      check(row, draft.merge_similar, "Merge similar tables",
            "Join tables with identical header rows and columns into a last "
            "\"\u0421\u0432\u043e\u0434\u043d\u0430\u044f\" sheet");
      check(row, draft.join_tables, "One table per sheet",
            "Write the tables found side by side on a page into one sheet, as the page shows them");
    });
    check(body, draft.careful_ocr, "Careful OCR", "Read scans three times (normal, binarized, upscaled) and merge the passes");
    check(body, draft.ppocr_det, "PP-OCRv5 detector",
          "Find the lines with the PP-OCRv5 detector: words that touch the ruling lines are read whole (slower)");
    check(body, draft.use_dictionary, "Use the dictionary",
          "Correct obvious OCR mistakes with the bundled ru/en/es dictionaries");
    check(body, draft.highlight_uncertain, "Highlight doubtful cells", "Fill cells that still hold a doubtful word yellow");
    labelled_row(body, "tables-below-row", i18n::t("Confidence below"), tokens.text, [&](tk::Ui& row, tk::Id label) {
      const bool enabled = draft.highlight_uncertain && draft.language != "en";
      row.scope([&](tk::Ui& s) {
        s.set_enabled(enabled);
        // The track takes what the panel leaves beside the label and the
        // widest value, "90%".
        const float value_width = s.ctx().text_size("90%", 13.0f).x + 6.0f + s.spacing().item_spacing.x * 2.0f;
        const float width = std::clamp(s.available_rect().width() - value_width, 40.0f, 160.0f);
        float value = draft.highlight_below;
        const widgets::SliderOut out =
            widgets::slider(s, s.make_id("tables-below"), value, 50.0f, 90.0f, width, i18n::t("Confidence below"));
        // Whole percents: the value line shows no more.
        if (out.changed) draft.highlight_below = std::round(value);
        s.ctx().access().node(out.response.id).labelled_by = label;
        s.add_space(6);
        // The value, centred on the track.
        row_text(s, fmt::format("{:.0f}%", std::clamp(draft.highlight_below, 50.0f, 90.0f)),
                 enabled ? tokens.text : tokens.text_muted, out.response.rect.height());
        // A disabled control is never "hovered"; its note shows while the
        // pointer is over it.
        if (!enabled)
          widgets::hover_text_always(
              s, out.response,
              i18n::t("The built-in engine gives no confidence for English; the dictionary check still works"));
      });
    });
    text_line(body,
              i18n::fmt(i18n::t("The workbook goes next to the document: {path}"),
                        {{"path", quarn_platform::utf8::lossy(base.native())}}),
              tokens.text_muted);
    body.separator();
    if (draft.running()) progress_rows(body, draft, tokens);
    if (draft.result) outcome(body, draft, tokens);
    // Part of a finished export's outcome: a later failed search replaces it.
    if (draft.result && std::holds_alternative<TableExportReport>(*draft.result) && train_button(body, draft))
      draft.training = !draft.training;
    body.add_space(6);
    if (button(body, "Recognize", draft.can_start(), true))
      draft.start(doc->id, doc->name, doc->bytes, base, dictionary_dir);
  });
  training_window(ui.ctx(), draft, dictionary_dir, tokens);
  return clicks;
}

// ---- The training window's content ----

void training(tk::Ui& ui, Draft& draft, const std::optional<fs::path>& folder, const theme::Tokens& tokens,
              float window_height) {
  // Clicks are carried out after the rows of their section, so that no list
  // changes while it is drawn.
  ui.horizontal([&](tk::Ui& row) {
    row_text(row, i18n::t("Word"), tokens.text, kFieldHeight);
    row.add_space(6);
    tk::TextEdit::single_line(draft.word)
        .id(row.make_id("tables-train-word"))
        .desired_width(180)
        .margin({6.0f, 8.0f})
        .min_height(kFieldHeight)
        .label(i18n::t("Word"))
        .show(row);
    row.add_space(6);
    std::optional<TrainTarget> target;
    if (button(row, "Learn", true)) target = TrainTarget::Learn;
    if (button(row, "Leave alone", true)) target = TrainTarget::LeaveAlone;
    if (button(row, "Bring back", true)) target = TrainTarget::BringBack;
    if (target) draft.train(folder, std::string(draft.word), *target);
  });
  text_line(ui,
            i18n::t("Words the dictionary did not know. Teach one and its typos get repaired; leave a special name "
                    "alone and it is neither corrected nor highlighted."),
            tokens.text_muted);
  ui.separator();
  const float limit = std::max(0.8f * window_height, 320.0f);
  const tk::Id scroll_id = ui.make_id("tables-train-scroll");
  const float content = ui.ctx().memory().read<float>(scroll_id.with("content-height")).value_or(limit);
  const tk::Rect avail = ui.available_rect();
  const tk::Rect area = tk::Rect::from_min_size(avail.min, {avail.width(), std::min(limit, content + 4)});
  widgets::scroll_column(ui, scroll_id, area, [&](tk::Ui& body) {
    const tk::Rect all = body.available_rect();
    const float half = (all.width() - 12) / 2;
    tk::Ui left = body.child(tk::Rect::from_min_size(all.min, {half, 100000.0f}));
    tk::Ui right = body.child(tk::Rect::from_min_size({all.min.x + half + 12, all.min.y}, {half, 100000.0f}));
    // The rows don't wrap: the window grows until the widest fits its column.
    float widest = 0;

    // Left: the words of the last export the dictionary did not know.
    text_line(left, i18n::t("Unknown words"), tokens.text, 13.0f, "semibold");
    if (draft.unknown_words.empty()) {
      text_line(left, i18n::t("Nothing new to teach from this export."), tokens.text_muted);
    } else {
      std::optional<std::string> open;
      std::vector<std::pair<std::string, TrainTarget>> queued;
      for (const auto& w : draft.unknown_words) {
        measured_row(left, widest, [&](tk::Ui& row) {
          row_text(row, w.word + " \u00d7" + std::to_string(w.times), tokens.text);
          row.add_space(6);
          if (button(row, "Learn", true)) queued.emplace_back(w.word, TrainTarget::Learn);
          if (button(row, "Leave alone", true)) queued.emplace_back(w.word, TrainTarget::LeaveAlone);
          if (button(row, "Replacement options\u2026", true, draft.fix_word && *draft.fix_word == w.word))
            open = w.word;
        });
      }
      if (open) draft.open_fix_options(folder, *open);
      for (const auto& [w, target] : queued) draft.train(folder, w, target);
    }
    const std::vector<std::string> ignored = draft.ignored_words(folder);
    if (!ignored.empty()) {
      left.separator();
      text_line(left, i18n::t("Words left alone in this language:"), tokens.text);
      std::optional<std::string> back;
      for (const auto& w : ignored)
        measured_row(left, widest, [&](tk::Ui& row) {
          row_text(row, w, tokens.text);
          row.add_space(6);
          if (button(row, "Bring back", true)) back = w;
        });
      if (back) draft.train(folder, *back, TrainTarget::BringBack);
    }

    // Right: replacements.
    text_line(right, i18n::t("Replacements"), tokens.text, 13.0f, "semibold");
    if (draft.fix_word) {
      std::optional<std::string> chosen;
      bool apply = false;
      right.horizontal_wrapped([&](tk::Ui& row) {
        row_text(row, i18n::t("Closest words from the dictionary:"), tokens.text);
        if (draft.fix_options.empty()) {
          row_text(row, i18n::t("Nothing close enough \u2014 type the replacement."), tokens.text_muted);
          return;
        }
        for (const auto& option : draft.fix_options)
          if (button(row, option, true) && !chosen) chosen = option;
      });
      measured_row(right, widest, [&](tk::Ui& row) {
        row_text(row, i18n::t("Correct to\u2026"), tokens.text, kFieldHeight);
        row.add_space(6);
        tk::TextEdit::single_line(draft.fix_text)
            .id(row.make_id("tables-train-fix"))
            .desired_width(140)
            .margin({6.0f, 8.0f})
            .min_height(kFieldHeight)
            .label(i18n::t("Correct to\u2026"))
            .show(row);
        row.add_space(6);
        apply = button(row, "Apply", true);
      });
      // A clicked word wins over Apply in the same frame.
      if (chosen)
        draft.apply_fix(folder, std::move(chosen));
      else if (apply)
        draft.apply_fix(folder, std::nullopt);
    }
    const auto fixes = draft.word_fixes(folder);
    if (!fixes.empty()) {
      right.separator();
      text_line(right, i18n::t("Your corrections in this language:"), tokens.text);
      std::optional<std::string> remove;
      for (const auto& [from, to] : fixes)
        measured_row(right, widest, [&](tk::Ui& row) {
          row_text(row, from + " \u2192 " + to, tokens.text);
          row.add_space(6);
          if (button(row, "Remove", true)) remove = from;
        });
      if (remove) draft.remove_fix(folder, *remove);
    }
    if (!draft.fixed_words.empty()) {
      right.separator();
      text_line(right, i18n::t("Repaired in this export:"), tokens.text);
      std::optional<std::string> returned, correct;
      for (const auto& f : draft.fixed_words) {
        measured_row(right, widest, [&](tk::Ui& row) {
          row_text(row, f.from + " \u2192 " + f.to + " \u00d7" + std::to_string(f.times), tokens.text);
          row.add_space(6);
          if (button(row, "Return", true)) returned = f.from;
          if (button(row, "Correct to\u2026", true, draft.fix_word && *draft.fix_word == f.from)) correct = f.from;
        });
      }
      if (correct) draft.open_fix_options(folder, *correct);
      if (returned) return_repair(draft, folder, *returned);
    }
    body.advance_past(tk::Rect::from_min_max(all.min, {all.max.x, std::max(left.min_rect().max.y, right.min_rect().max.y)}));
    const float grow = 2 * (widest - half);
    body.ctx().memory().insert(kTrainingGrow, grow);
    if (std::abs(grow) > 0.5f) body.ctx().request_repaint();
  });
  if (draft.message) text_line(ui, *draft.message, tokens.text);
}

void return_repair(Draft& draft, const std::optional<fs::path>& folder, std::string_view from) {
  // The user's own correction goes; a repair the dictionary made itself is
  // stopped by leaving the word alone from then on.
  const auto fixes = draft.word_fixes(folder);
  const bool own = std::any_of(fixes.begin(), fixes.end(), [&](const auto& f) { return f.first == from; });
  if (own)
    draft.remove_fix(folder, from);
  else
    draft.train(folder, from, TrainTarget::LeaveAlone);
}

}  // namespace quarn_desktop::workflows::tables_ui

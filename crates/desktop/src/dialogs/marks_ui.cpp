/*
 * Builds the dialog body that adds or updates a header and footer, a watermark or a background,
 * and turns the finished draft into an engine edit. body() redraws everything against one
 * MarksDraft: the section for the kind and the page range write widget values into it, then the
 * preview, the page count and the OK button read them back in the same pass. can_confirm() decides
 * whether OK is enabled, and edit_for() builds the edit from the same draft. BackdropCheck caches
 * one code per page between passes, so pages are read in small batches and the preview colours
 * itself from the cache. Page numbers in the range fields and the file page are 1-based, while
 * page lists and edits are 0-based.
 */
#include "quarn_desktop/dialogs/marks_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "widgets/slider.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/persist/units.hpp"
#include "quarn_desktop/tool_states/content.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_desktop/options/page_ranges.hpp"
#include "weft_ui/colour_edit.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::dialogs::marks_ui {

namespace tk = weft_ui::tk;
namespace units = persist::units;
namespace dn = weft_ui::drag_number;
using quarn_edit::added::types::Family;

namespace {

constexpr float kFieldHeight = 30.0f;
// The preview page's longer side is drawn 190 long inside a 210 square, which leaves a margin of
// 10 at each end.
constexpr float kPreviewArea = 210.0f;
constexpr float kPreviewPage = 190.0f;
constexpr tk::Color32 kRed = tk::Color32::rgb(215, 55, 63);
constexpr tk::Color32 kGrey = tk::Color32::rgb(160, 160, 160);

// Empty text counts as blank, because all_of holds for an empty range. The span from tab to
// carriage return covers the ASCII line and tab characters; bytes of multi-byte UTF-8 characters
// fall outside it, so they count as content.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Strips the same characters that blank() looks for, so any text blank() accepts becomes empty
// here. The two sets need to stay equal.
std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The macro as the drop-down lists show it: without its angle brackets.
std::string shown_macro(std::string_view macro) {
  std::string out;
  for (char c : macro)
    if (c != '<' && c != '>') out += c;
  return out;
}

// Removes double brackets only, so a single "<" typed by the user stays: "a < b" is unchanged and
// "<<<" leaves "<".
std::string without_brackets(std::string text) {
  for (std::string_view mark : {"<<", ">>"})
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, 2);
  return text;
}

// Returns at least one item: empty text gives one empty line, and "a\n" gives "a" and an empty
// line. draw_bands() counts those empty lines when it centres a block.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Clamps before scaling, since a value outside 0..1 would not fit the byte. 0.5 becomes 127.5 and
// rounds to 128.
std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// The colour channels are multiplied by the opacity before conversion, as premultiplied() expects.
// Full red at opacity 0.5 becomes (128, 0, 0, 128).
tk::Color32 colour_of(const std::array<double, 3>& c, double opacity = 1.0) {
  const double a = std::clamp(opacity, 0.0, 1.0);
  return tk::Color32::premultiplied(channel(c[0] * a), channel(c[1] * a), channel(c[2] * a), channel(a));
}

// A colour button bound to three reals 0..1.
void colour_button(tk::Ui& ui, std::string_view salt, std::array<double, 3>& colour) {
  // The button works on bytes while the draft keeps reals. The bytes are copied back only when the
  // button reports a change; otherwise merely drawing it would move 0.5 to 128/255, about 0.502.
  weft_ui::colour_edit::Rgb rgb{channel(colour[0]), channel(colour[1]), channel(colour[2])};
  if (weft_ui::colour_edit::button(ui, ui.make_id(salt), rgb))
    for (std::size_t i = 0; i < 3; ++i) colour[i] = rgb[i] / 255.0;
}

// Hands back the label's id so that number() can tie a field to its caption.
tk::Id label(tk::Ui& ui, std::string_view text) {
  return ui.label(text).id;
}

// Edits value in place and reports whether it changed. Callers that pass a converted copy, such as
// a margin in display units, use the result to decide whether to write the copy back.
bool number(tk::Ui& ui, std::string_view salt, double& value, const dn::Field& field, float width,
            std::optional<tk::Id> labelled_by = std::nullopt) {
  return dn::show(ui, ui.make_id(salt), value, field, {width, kFieldHeight}, labelled_by).changed;
}

// A slider over 0..100 (or lo..hi) percent of a fraction.
void percent_slider(tk::Ui& ui, std::string_view salt, double& fraction, float lo, float hi,
                    std::string_view name) {
  // The slider moves a percent copy, and the fraction is written only on a change, rounded to a
  // whole percent: 42.6 is stored as 0.43. An untouched 0.333 keeps its precision while the label
  // shows 33%. The label is built after the write, so it shows the new value at once.
  float percent = static_cast<float>(std::clamp(fraction, 0.0, 1.0) * 100.0);
  const widgets::SliderOut out = widgets::slider(ui, ui.make_id(salt), percent, lo, hi, 200.0f, name);
  if (out.changed) fraction = std::round(percent) / 100.0;
  ui.label(std::to_string(static_cast<int>(std::lround(fraction * 100.0))) + "%");
}

// The callback has to run before this returns: file_source() returns a flag that its callback
// sets.
void wrapped_row(tk::Ui& ui, const std::function<void(tk::Ui&)>& add) {
  ui.horizontal_wrapped(add);
  ui.add_space(6.0f);
}

template <std::size_t N>
void macro_combo(tk::Ui& row, std::string_view salt, const std::array<std::string_view, N>& macros,
                 std::size_t& chosen) {
  // Keeps the index inside the array. Besides the lookup below, header_footer_section() relies on
  // this when it indexes the same array right after the call. N must be at least 1, or N - 1 would
  // wrap around.
  chosen = std::min(chosen, N - 1);
  weft_ui::combo::show(row, row.make_id(salt),
                       weft_ui::combo::ComboBox::with(row.make_id(salt))
                           .width(140.0f)
                           .selected_text(weft_ui::RichText(shown_macro(macros[chosen]))),
                       [&](tk::Ui& list) {
                         for (std::size_t i = 0; i < N; ++i)
                           if (list.selectable(chosen == i, shown_macro(macros[i])).clicked) chosen = i;
                       });
}

// Helvetica leaves the switch and shares the final return, so a value outside the three cases
// still gets a name.
std::string_view family_name(Family f) {
  switch (f) {
    case Family::Times: return "Times";
    case Family::Courier: return "Courier";
    case Family::Helvetica: break;
  }
  return "Helvetica";
}

// ---- Header and footer ----

void header_footer_section(tk::Ui& ui, MarksDraft& draft, prefs::Unit unit) {
  auto& hf = draft.header_footer;
  wrapped_row(ui, [&](tk::Ui& row) {
    label(row, i18n::t("Font:"));
    weft_ui::combo::show(row, row.make_id("font"),
                         weft_ui::combo::ComboBox::with(row.make_id("font"))
                             .width(100.0f)
                             .selected_text(weft_ui::RichText(std::string(family_name(hf.font)))),
                         [&](tk::Ui& list) {
                           for (Family f : {Family::Helvetica, Family::Times, Family::Courier})
                             if (list.selectable(hf.font == f, family_name(f)).clicked) hf.font = f;
                         });
    const tk::Id size = label(row, i18n::t("Size"));
    number(row, "size", hf.font_size, {0.5, 4.0, 72.0, 1, ""}, 64.0f, size);
    widgets::toggle(row, hf.underline, i18n::t("Underline"));
    colour_button(row, "colour", hf.color);
    row.add_space(16.0f);
    label(row, i18n::t("Margins") + " (" + std::string(units::abbreviation(unit)) + ")");
    // A stored margin times the factor is the number shown, and dividing brings it back. The 720
    // limit is therefore scaled for the field and applied again unscaled after the division, where
    // rounding could land just past it. Writing back only on a change keeps an untouched margin
    // from drifting through repeated conversion.
    const double factor = units::factor(unit);
    // Inches and centimetres are large units, so they get a step of 0.01 and two decimals; other
    // units use 0.5 and one.
    const bool fine = unit == prefs::Unit::Inches || unit == prefs::Unit::Centimetres;
    const dn::Field field{fine ? 0.01 : 0.5, 0.0, 720.0 * factor, fine ? 2 : 1, ""};
    // Top, bottom, left, right, as the settings keep them.
    static constexpr std::array<std::string_view, 4> kSides{"Top", "Bottom", "Left", "Right"};
    for (std::size_t i = 0; i < 4; ++i) {
      const tk::Id side = label(row, i18n::t(kSides[i]));
      double shown = hf.margins[i] * factor;
      if (number(row, kSides[i], shown, field, 64.0f, side))
        hf.margins[i] = std::clamp(shown / factor, 0.0, 720.0);
    }
  });

  // The order has to match MarksDraft::band(): three header texts, then three footer texts, each
  // left, centre, right. The index is half * 3 + i, so half 1 with i 2 gives 5, the right footer.
  // The strings are translation keys, looked up when drawn.
  static constexpr std::array<std::string_view, 6> kBands{
      "Left Header Text", "Center Header Text", "Right Header Text",
      "Left Footer Text", "Center Footer Text", "Right Footer Text"};
  for (std::size_t half = 0; half < 2; ++half) {
    wrapped_row(ui, [&](tk::Ui& row) {
      for (std::size_t i = 0; i < 3; ++i) {
        // The caption takes the same 220 width and gap of 8 as the text boxes in the next row,
        // which keeps each caption above its box.
        const tk::Response r = row.allocate_exact({220.0f, 18.0f}, tk::Sense::hover(),
                                                  row.make_id("band-label").with(half * 3 + i));
        row.painter().text(r.rect.min, i18n::t(kBands[half * 3 + i]), 12.0f, Tokens::get(row.ctx()).text);
        if (i < 2) row.add_space(8.0f);
      }
    });
    wrapped_row(ui, [&](tk::Ui& row) {
      for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t band = half * 3 + i;
        const auto out = tk::TextEdit::multiline(draft.band(band))
                             .id(row.make_id("band").with(band))
                             .desired_width(220.0f)
                             .desired_rows(2)
                             .min_height(40.0f)
                             .label(i18n::t(kBands[band]))
                             .show(row);
        // Remembers the last box that had focus. Pressing an insert button can take the focus
        // away, so by then the focus alone would no longer tell which band the macro belongs to.
        if (out.response.has_focus || out.response.gained_focus) draft.insert_band = band;
        if (i < 2) row.add_space(8.0f);
      }
    });
  }

  wrapped_row(ui, [&](tk::Ui& row) {
    macro_combo(row, "number-format", kNumberMacros, draft.number_format);
    if (pill_button_marked(row, i18n::t("Insert Page Number"), false, false).clicked)
      draft.insert(kNumberMacros[draft.number_format]);
    row.add_space(12.0f);
    macro_combo(row, "date-format", kDateMacros, draft.date_format);
    if (pill_button_marked(row, i18n::t("Insert Date"), false, false).clicked)
      draft.insert(kDateMacros[draft.date_format]);
    row.add_space(12.0f);
    const tk::Id start = label(row, i18n::t("Start page number"));
    // The field edits a double, so the number goes through a copy and is clamped before the cast
    // to an unsigned integer.
    double first = hf.start_number;
    if (number(row, "start", first, {1.0, 1.0, 1000000.0, 0, ""}, 80.0f, start))
      hf.start_number = static_cast<std::uint32_t>(std::clamp(first, 1.0, 1000000.0));
  });
  widgets::toggle(ui, hf.shrink, i18n::t("Shrink the page content to make room for the header and footer"));
}

// ---- Watermark and background ----

void watermark_section(tk::Ui& ui, MarksDraft& draft, bool& browse) {
  auto& wm = draft.watermark;
  wrapped_row(ui, [&](tk::Ui& row) {
    label(row, i18n::t("Source"));
    widgets::radio_value(row, draft.from_file, false, i18n::t("Text"));
    widgets::radio_value(row, draft.from_file, true, i18n::t("File"));
  });
  // The call stands to the left of the || on purpose. With the operands swapped, a browse flag
  // that is already true would skip file_source() and its rows would not be drawn.
  if (draft.from_file) browse = file_source(ui, draft, MarkKind::Watermark) || browse;
  wrapped_row(ui, [&](tk::Ui& row) {
    // The text box stays visible but disabled while a file is the source, and its text stays in
    // the draft for a switch back.
    row.set_enabled(!draft.from_file);
    const tk::Id text = label(row, i18n::t("Text"));
    (void)text;
    tk::TextEdit::multiline(wm.text)
        .id(row.make_id("watermark-text"))
        .desired_width(320.0f)
        .desired_rows(2)
        .hint_text(i18n::t("CONFIDENTIAL"))
        .label(i18n::t("Watermark text"))
        .show(row);
  });
  wrapped_row(ui, [&](tk::Ui& row) {
    row.scope([&](tk::Ui& s) {
      s.set_enabled(!draft.from_file);
      widgets::toggle(s, draft.fit_to_page, i18n::t("Fit to page"));
    });
    // A size of zero means "fit to the page" in the edit, whereas the draft keeps that choice in
    // fit_to_page. Replacing zero with 72 gives the field a value within its limits; edit_for()
    // puts the zero back when fitting is on.
    if (wm.font_size == 0) wm.font_size = 72;
    row.scope([&](tk::Ui& s) {
      s.set_enabled(!draft.fit_to_page);
      const tk::Id size = label(s, i18n::t("Size"));
      number(s, "watermark-size", wm.font_size, {0.5, 6.0, 300.0, 1, ""}, 64.0f, size);
    });
    colour_button(row, "watermark-colour", wm.color);
  });
  wrapped_row(ui, [&](tk::Ui& row) {
    const tk::Id rotation = label(row, i18n::t("Rotation"));
    // The presets are matched exactly: a stored 45 marks its button and 44.5 marks none. The field
    // after them edits the same value, so both ways of setting the angle stay in step.
    for (const double angle : {-45.0, 0.0, 45.0}) {
      const std::string text = angle == 0 ? i18n::t("None") : std::to_string(static_cast<int>(angle)) + "°";
      if (row.selectable(wm.rotation == angle, text).clicked) wm.rotation = angle;
    }
    number(row, "rotation", wm.rotation, {1.0, -180.0, 180.0, 1, "°"}, 72.0f, rotation);
  });
  wrapped_row(ui, [&](tk::Ui& row) {
    label(row, i18n::t("Opacity"));
    percent_slider(row, "watermark-opacity", wm.opacity, 0.0f, 100.0f, i18n::t("Opacity"));
  });
  wrapped_row(ui, [&](tk::Ui& row) {
    label(row, i18n::t("Location"));
    widgets::radio_value(row, wm.behind, true, i18n::t("Appear behind page"));
    widgets::radio_value(row, wm.behind, false, i18n::t("Appear on top of page"));
  });
  wrapped_row(ui, [&](tk::Ui& row) {
    label(row, i18n::t("Offset from centre"));
    // The preview applies these offsets with positive values moving right and up.
    const dn::Field field{1.0, -20000.0, 20000.0, 1, " pt"};
    const tk::Id h = label(row, i18n::t("Horizontal"));
    number(row, "offset-x", wm.offset_x, field, 90.0f, h);
    const tk::Id v = label(row, i18n::t("Vertical"));
    number(row, "offset-y", wm.offset_y, field, 90.0f, v);
  });
}

void backdrop_lines(tk::Ui& ui, MarksDraft& draft, const BackdropReport& report) {
  const Tokens tokens = Tokens::get(ui.ctx());
  const tk::FontId font = family_font(ui.ctx(), "proportional", 12.5f);
  // A failure takes the place of the progress line. BackdropCheck stops reading after one, so
  // repainting for the unchecked pages would loop without getting any further.
  if (report.failure) {
    ui.add_space(4.0f);
    wrapped_text(ui, i18n::fmt(i18n::t("Couldn't check the pages' backdrops: {e}"), {{"e", *report.failure}}),
                 font, kRed);
  } else if (report.unchecked > 0) {
    wrapped_text(ui, i18n::t("Checking pages…"), font, tokens.muted_text);
    // Each pass reads at most one batch. Without this request an idle window might not be redrawn,
    // and the remaining pages would wait for the next input event.
    ui.ctx().request_repaint();
  }
  // The page lists cover whatever has been read so far, so these lines can appear while other
  // pages are still being checked.
  if (!report.white_pages.empty()) {
    ui.add_space(4.0f);
    widgets::toggle(ui, draft.replace_backdrops,
                    pages_phrase(report.white_pages,
                                 i18n::t("Page {pages} paints its own white backdrop, which would hide the "
                                         "background. Replace it"),
                                 i18n::t("Pages {pages} paint their own white backdrop, which would hide the "
                                         "background. Replace it")));
    wrapped_text(ui, i18n::t("Removing the background puts the page's own backdrop back."), font,
                 tokens.muted_text);
  }
  if (!report.picture_pages.empty()) {
    ui.add_space(4.0f);
    wrapped_text(ui,
                 pages_phrase(report.picture_pages,
                              i18n::t("A picture covers page {pages} (a scan?), so the background won't show there."),
                              i18n::t("Pictures cover pages {pages} (scans?), so the background won't show there.")),
                 font, kRed);
  }
}

void background_section(tk::Ui& ui, MarksDraft& draft, const BodyInput& input, bool& browse) {
  wrapped_row(ui, [&](tk::Ui& row) {
    widgets::radio_value(row, draft.from_file, false, i18n::t("From colour"));
    row.scope([&](tk::Ui& s) {
      s.set_enabled(!draft.from_file);
      colour_button(s, "background-colour", draft.background_colour);
    });
    row.add_space(12.0f);
    widgets::radio_value(row, draft.from_file, true, i18n::t("File"));
  });
  // As in the watermark section, file_source() comes first so that the || cannot skip drawing it.
  if (draft.from_file) browse = file_source(ui, draft, MarkKind::Background) || browse;
  wrapped_row(ui, [&](tk::Ui& row) {
    label(row, i18n::t("Opacity"));
    percent_slider(row, "background-opacity", draft.background_opacity, 0.0f, 100.0f, i18n::t("Opacity"));
  });
  // With no reader the pages cannot be inspected, so the section ends without backdrop notes.
  if (!input.backdrops) return;
  // Runs for a colour and for a file alike, since a page's own backdrop can hide either. The pages
  // come from the range as the draft holds it at this point; the range widgets are drawn later in
  // body(), so an edit to them reaches the check on the next pass.
  const BackdropReport report = draft.backdrop_check.update(input.doc, input.changes, input.page_count,
                                                            input.backdrops, draft.range.pages(input.page_count));
  backdrop_lines(ui, draft, report);
}

// ---- Preview ----

struct PreviewPages {
  // Zero-based, like the list it is picked from. previous and next stay empty at the ends, which
  // disables the step buttons.
  std::size_t page = 0;
  std::optional<std::size_t> previous, next;
};

// The page chosen, else the page on the canvas, while the range holds it;
// else the range's first.
PreviewPages preview_pages(const MarksDraft& draft, const std::vector<std::size_t>& selected,
                           std::size_t current_page) {
  // selected must be in ascending order for the binary searches, and PageRange::pages() delivers
  // it that way. With {1, 3, 5} and page 3 the neighbours are 1 and 5; page 4 is not in the list,
  // so the preview falls back to 1. An empty list keeps the page and leaves both neighbours empty.
  PreviewPages out;
  out.page = draft.preview_page.value_or(current_page);
  if (!selected.empty() && !std::binary_search(selected.begin(), selected.end(), out.page))
    out.page = selected.front();
  auto at = std::lower_bound(selected.begin(), selected.end(), out.page);
  if (at != selected.begin()) out.previous = *(at - 1);
  if (at != selected.end() && *at == out.page) ++at;
  if (at != selected.end()) out.next = *at;
  return out;
}

// The colour a colour background gives the page, over white.
tk::Color32 tint_of(const MarksDraft& draft, MarkKind kind, const BodyInput& input, std::size_t page) {
  // White stands for an untinted page. A file background is drawn as an outline by preview()
  // instead of a colour.
  if (kind != MarkKind::Background || draft.from_file) return tk::Color32::white();
  // A page with no usable code yet is assumed to show the colour, so the preview doesn't wait for
  // the check. Once read, a white backdrop hides the colour unless it is to be replaced, and any
  // picture code hides it.
  const auto code = draft.backdrop_check.code(input.doc, input.changes, page);
  const bool shows = !code || *code == BackdropCheck::kNeither || *code == BackdropCheck::kUnchecked ||
                     (*code == BackdropCheck::kWhite && draft.replace_backdrops);
  if (!shows) return tk::Color32::white();
  const double a = std::clamp(draft.background_opacity, 0.0, 1.0);
  // Blends the channel over white. A channel of 0 at opacity 0.25 gives 1 - 1 * 0.25 = 0.75, which
  // becomes 191.
  auto mix = [a](double c) { return channel(1.0 - (1.0 - std::clamp(c, 0.0, 1.0)) * a); };
  return tk::Color32::rgb(mix(draft.background_colour[0]), mix(draft.background_colour[1]),
                          mix(draft.background_colour[2]));
}

// Text centred on `centre`, its characters laid along the angle (degrees,
// counter-clockwise) so that a turned watermark reads along its slant.
void slanted_text(const tk::Painter& p, tk::Context& ctx, tk::Vec2 centre, std::string_view text, float size,
                  double degrees, tk::Color32 colour) {
  // Cuts the text into UTF-8 characters by their lead byte, because placing single bytes would
  // break up anything beyond ASCII. The min() keeps a sequence cut short at the end of the text
  // from reaching past it.
  std::vector<std::string> glyphs;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    glyphs.emplace_back(text.substr(i, std::min(n, text.size() - i)));
    i += n;
  }
  std::vector<float> widths;
  float total = 0;
  for (const auto& g : glyphs) total += widths.emplace_back(ctx.text_size(g, size).x);
  const double r = degrees * 3.14159265358979323846 / 180.0;
  // Screen y grows downwards, so the sine is negated to make positive angles turn
  // counter-clockwise. At 45 degrees dx is about 0.71 and dy about -0.71, and the text climbs to
  // the right.
  const float dx = static_cast<float>(std::cos(r)), dy = static_cast<float>(-std::sin(r));
  // Distances run from minus half to plus half the total width, which puts the middle of the text
  // on centre. Widths 10 and 20 start at -15 and give character centres at -10 and 5.
  float along = -total / 2.0f;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const float mid = along + widths[i] / 2.0f;
    // Only the positions follow the angle; the characters themselves stay upright. Half the width
    // and 0.6 of the size, half of a 1.2 line height, lead from the character's centre to its top
    // left corner.
    const tk::Vec2 at{centre.x + dx * mid - widths[i] / 2.0f, centre.y + dy * mid - size * 0.6f};
    p.text(at, glyphs[i], size, colour);
    along += widths[i];
  }
}

void draw_bands(const tk::Painter& p, tk::Context& ctx, const quarn_edit::marks::HeaderFooter& hf, tk::Rect page,
                float s) {
  // s converts page units to screen units. On a 612 by 792 page it is about 0.24, so 12 point type
  // would come out under 3 high; the floor of 5 keeps it visible, though larger than true scale.
  const float size = std::max(5.0f, static_cast<float>(hf.font_size) * s);
  const tk::Color32 colour = colour_of(hf.color);
  // Courier reads as fixed-width type; the other faces as proportional.
  const tk::TextFormat format{
      {size, hf.font == Family::Courier ? tk::FontFamily::monospace() : tk::FontFamily::proportional()}, colour};
  const auto bands = hf.band_texts();
  for (std::size_t band = 0; band < 6; ++band) {
    if (blank(*bands[band])) continue;
    // Macros appear by name without their double brackets; the preview does not fill in page
    // numbers or dates.
    const std::vector<std::string> lines = lines_of(without_brackets(*bands[band]));
    const bool header = band < 3;
    // The top or bottom margin is measured to the middle of the text block, not to its edge. With
    // a line height of 6, a two-line block starts 6 above that point.
    const float centre_y = header ? page.min.y + static_cast<float>(hf.margins[0]) * s
                                  : page.max.y - static_cast<float>(hf.margins[1]) * s;
    const float line_h = size * 1.2f;
    float y = centre_y - line_h * static_cast<float>(lines.size()) / 2.0f;
    for (const auto& line : lines) {
      const auto galley = ctx.fonts().layout(tk::LayoutJob::simple(line, format));
      const float w = galley->size().x;
      float x = page.center().x - w / 2.0f;
      // The band's remainder by 3 gives its column: 0 left, 1 centre, 2 right. A right-hand line
      // also subtracts its own width, so each line ends at the margin separately.
      if (band % 3 == 0) x = page.min.x + static_cast<float>(hf.margins[2]) * s;
      if (band % 3 == 2) x = page.max.x - static_cast<float>(hf.margins[3]) * s - w;
      p.galley({x, y}, *galley);
      y += line_h;
    }
  }
}

void preview(tk::Ui& ui, const MarksDraft& draft, MarkKind kind, const BodyInput& input, std::size_t page_index) {
  const Tokens tokens = Tokens::get(ui.ctx());
  const tk::Response area =
      ui.allocate_exact({kPreviewArea, kPreviewArea}, tk::Sense::hover(), ui.make_id("marks-preview"));
  // 612 by 792 is used when there is no size callback or the index lies past the last page, as in
  // a document with no pages.
  const std::array<float, 2> size =
      input.page_size && page_index < input.page_count ? input.page_size(page_index) : std::array<float, 2>{612, 792};
  // A side of at least 1 keeps the divisions by the page size below from dividing by zero.
  const float w = std::max(1.0f, size[0]), h = std::max(1.0f, size[1]);
  // One scale for both axes keeps the page's proportions. 612 by 792 gives about 0.24 and a page
  // of about 147 by 190.
  const float s = kPreviewPage / std::max(w, h);
  const tk::Rect page = tk::Rect::from_min_size(
      {area.rect.center().x - w * s / 2.0f, area.rect.center().y - h * s / 2.0f}, {w * s, h * s});
  const tk::Painter p = ui.painter();
  const tk::Color32 tint = tint_of(draft, kind, input, page_index);
  const auto picture = input.picture ? input.picture(page_index) : std::nullopt;
  if (picture)
    p.image(*picture, page, tint);
  else
    p.rect_filled(page, 0.0f, tint);
  p.rect_stroke(page, 0.0f, {1.0f, tokens.border});

  const tk::Vec2 centre = page.center();
  switch (kind) {
    case MarkKind::HeaderFooter: {
      const auto& hf = draft.header_footer;
      if (hf.shrink) {
        // The grey box shows where the shrunken content goes. Its width uses the same share as the
        // height left between the bands, so it keeps the page's proportions: with 72 taken at top
        // and bottom of 792, k is 648 / 792, about 0.82. Bands taller than the page bring k to 0,
        // and is_positive() then skips the box.
        const auto [top, bottom] = hf.bands();
        const double k = std::clamp((h - top - bottom) / h, 0.0, 1.0);
        const float gw = page.width() * static_cast<float>(k);
        const tk::Rect grey = tk::Rect::from_min_max({centre.x - gw / 2.0f, page.min.y + static_cast<float>(top) * s},
                                                     {centre.x + gw / 2.0f, page.max.y - static_cast<float>(bottom) * s});
        if (grey.is_positive()) p.rect_filled(grey, 0.0f, tk::Color32::rgb(232, 232, 232));
      }
      draw_bands(p, ui.ctx(), hf, page, s);
      break;
    }
    case MarkKind::Watermark: {
      const auto& wm = draft.watermark;
      // The vertical offset is subtracted because screen y grows downwards, so a positive offset
      // moves the mark up.
      const tk::Vec2 at{centre.x + static_cast<float>(wm.offset_x) * s,
                        centre.y - static_cast<float>(wm.offset_y) * s};
      // The file is not rendered here. A square with its name marks the spot, its side being the
      // scale times the shorter page side.
      if (draft.from_file && draft.file) {
        const float side = static_cast<float>(wm.scale) * std::min(page.width(), page.height());
        p.rect_stroke(tk::Rect::from_min_size({at.x - side / 2.0f, at.y - side / 2.0f}, {side, side}), 0.0f,
                      {1.0f, kGrey});
        const tk::Vec2 ts = ui.ctx().text_size(draft.file->name, 10.0f);
        p.text({at.x - ts.x / 2.0f, at.y - ts.y / 2.0f}, draft.file->name, 10.0f, kGrey);
        break;
      }
      // Blank text previews as the same sample word the text box hints at, although can_confirm()
      // refuses blank text.
      std::string text = trimmed(wm.text);
      if (text.empty()) text = i18n::t("CONFIDENTIAL");
      // When fitting, the size is chosen so that the estimated text width is half the page
      // diagonal, taking a character as 0.55 of the size wide. For "CONFIDENTIAL" on a 147 by 190
      // page that is 240 * 0.5 / (0.55 * 12), about 18. The length counts bytes, so accented
      // letters make the estimate smaller. This affects the preview only; edit_for() leaves the
      // final size to the writer.
      const float diagonal = std::hypot(page.width(), page.height());
      const float font =
          draft.fit_to_page
              ? std::clamp(diagonal * 0.5f / (0.55f * static_cast<float>(std::max<std::size_t>(text.size(), 1))),
                           6.0f, 80.0f)
              : std::max(5.0f, static_cast<float>(wm.font_size) * s);
      slanted_text(p, ui.ctx(), at, text, font, wm.rotation, colour_of(wm.color, wm.opacity));
      break;
    }
    case MarkKind::Background:
      // A colour background needs no drawing here, since tint_of() has already coloured the page.
      if (draft.from_file && draft.file) {
        p.rect_stroke(page.shrink(6.0f), 0.0f, {1.0f, kGrey});
        const tk::Vec2 ts = ui.ctx().text_size(draft.file->name, 10.0f);
        p.text({centre.x - ts.x / 2.0f, centre.y - ts.y / 2.0f}, draft.file->name, 10.0f, kGrey);
      }
      break;
  }
}

std::string title_of(MarkKind kind, bool update) {
  switch (kind) {
    case MarkKind::HeaderFooter:
      return update ? i18n::t("Update Header and Footer") : i18n::t("Add Header and Footer");
    case MarkKind::Watermark: return update ? i18n::t("Update Watermark") : i18n::t("Add Watermark");
    case MarkKind::Background: break;
  }
  return update ? i18n::t("Update Background") : i18n::t("Add Background");
}

// An icon button whose tooltip is also its accessible name.
bool step_button(tk::Ui& row, std::string_view icon, std::string_view name, bool enabled) {
  bool clicked = false;
  // The scope confines the disabled state to this button, so the caption and the other button in
  // the row keep theirs.
  row.scope([&](tk::Ui& s) {
    s.set_enabled(enabled);
    clicked = widgets::icons::button(s, icon, 26.0f, false, name).clicked;
  });
  return clicked;
}

}  // namespace

// ---- The draft ----

std::vector<std::size_t> PageRange::pages(std::size_t page_count) const {
  // Turns the 1-based inclusive range into ascending 0-based indices. Even and odd refer to the
  // page's number in the document, not its place in the range: 2 to 5, even, in a document of 4
  // pages stops at 4 and gives {1, 3}. A from of 0 counts as 1, and a from beyond the last page or
  // beyond to gives an empty list, which can_confirm() rejects.
  const std::size_t first = all ? 1 : std::max<std::size_t>(from, 1);
  const std::size_t last = all ? page_count : std::min<std::size_t>(to, page_count);
  std::vector<std::size_t> out;
  for (std::size_t n = first; n <= last; ++n)
    if (subset == PageSubset::All || (subset == PageSubset::Even) == (n % 2 == 0)) out.push_back(n - 1);
  return out;
}

void PageRange::ui(tk::Ui& ui, std::size_t page_count) {
  ui.horizontal([&](tk::Ui& row) {
    widgets::radio_value(row, all, true, i18n::t("All pages"));
    widgets::radio_value(row, all, false, i18n::t("Pages from"));
    // At least 1, so the fields keep a valid range for a document with no pages.
    const double most = static_cast<double>(std::max<std::size_t>(page_count, 1));
    const dn::Field field{1.0, 1.0, most, 0, ""};
    row.scope([&](tk::Ui& s) {
      s.set_enabled(!all);
      // Only the displayed copy is capped at the page count. The stored numbers change on an edit
      // alone, so a large to survives and still means "up to the last page" if the document grows.
      double first = std::min<double>(from, most);
      if (number(s, "range-from", first, field, 64.0f)) from = static_cast<std::uint32_t>(first);
      s.label(i18n::t("to"));
      double last = std::min<double>(to, most);
      if (number(s, "range-to", last, field, 64.0f)) to = static_cast<std::uint32_t>(last);
    });
    row.label(i18n::t("Subset"));
    static constexpr std::array<std::pair<PageSubset, std::string_view>, 3> kSubsets{
        {{PageSubset::All, "All pages in range"},
         {PageSubset::Even, "Even pages only"},
         {PageSubset::Odd, "Odd pages only"}}};
    std::string shown;
    for (const auto& [value, text] : kSubsets)
      if (value == subset) shown = i18n::t(text);
    weft_ui::combo::show(row, row.make_id("subset"),
                         weft_ui::combo::ComboBox::with(row.make_id("subset")).width(150.0f).selected_text(
                             weft_ui::RichText(shown)),
                         [&](tk::Ui& list) {
                           for (const auto& [value, text] : kSubsets)
                             if (list.selectable(subset == value, i18n::t(text)).clicked) subset = value;
                         });
  });
}

BackdropReport BackdropCheck::update(DocId doc, std::uint64_t doc_changes, std::size_t page_count,
                                     const Reader& read, const std::vector<std::size_t>& requested) {
  // The codes belong to one document at one change count. When either differs, or the page count
  // does, all pages go back to unchecked and an earlier failure is dropped, which lets reading
  // start again after an edit.
  if (!ready || document != doc || changes != doc_changes || codes.size() != page_count) {
    ready = true;
    document = doc;
    changes = doc_changes;
    codes.assign(page_count, kUnchecked);
    failure.reset();
  }
  // After a failure no further reads are made until the state above is reset; otherwise the same
  // error could recur on each pass.
  if (!failure) {
    std::vector<std::size_t> batch;
    for (std::size_t page : requested) {
      // Limits how much one call reads, so a long range is spread over several passes. Pages
      // beyond the document, already read or already in the batch are left out.
      if (batch.size() >= kBatch) break;
      if (page >= codes.size() || codes[page] != kUnchecked) continue;
      if (std::find(batch.begin(), batch.end(), page) == batch.end()) batch.push_back(page);
    }
    if (!batch.empty()) {
      // The reader's codes are matched to the batch by position. If it returns fewer, the
      // remaining pages stay unchecked and are requested again on the next call.
      auto found = read(batch);
      if (!found)
        failure = found.error();
      else
        for (std::size_t i = 0; i < batch.size() && i < found->size(); ++i) codes[batch[i]] = (*found)[i];
    }
  }
  // The report is built from the cache for the requested pages only, so it includes results of
  // earlier calls but nothing for pages that have left the range.
  BackdropReport report;
  report.failure = failure;
  for (std::size_t page : requested) {
    if (page >= codes.size()) continue;
    // Whatever is not white, neither or unchecked counts as a picture, so a new code would land in
    // that list unless it gets its own branch.
    const std::uint8_t c = codes[page];
    if (c == kWhite)
      report.white_pages.push_back(page);
    else if (c == kUnchecked)
      ++report.unchecked;
    else if (c != kNeither)
      report.picture_pages.push_back(page);
  }
  // The requested pages may be unordered or repeated; pages_phrase() gets each page once, in
  // order.
  for (auto* list : {&report.white_pages, &report.picture_pages}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return report;
}

// Looks in the cache without reading anything, so the preview can ask while it draws. Nothing is
// returned when the cache was filled for another document or change count.
std::optional<std::uint8_t> BackdropCheck::code(DocId doc, std::uint64_t doc_changes, std::size_t page) const {
  if (!ready || document != doc || changes != doc_changes || page >= codes.size()) return std::nullopt;
  return codes[page];
}

// Returns a reference into the draft, so the text boxes and insert() edit the stored text
// directly. The order must match the captions in header_footer_section(), and an index above 5
// gives the right footer.
std::string& MarksDraft::band(std::size_t index) {
  auto& hf = header_footer;
  switch (std::min<std::size_t>(index, 5)) {
    case 0: return hf.header_left;
    case 1: return hf.header_center;
    case 2: return hf.header_right;
    case 3: return hf.footer_left;
    case 4: return hf.footer_center;
    default: return hf.footer_right;
  }
}

// Appends to the end of the band that last had focus, not at the caret.
void MarksDraft::insert(std::string_view macro) {
  band(insert_band) += macro;
}

void MarksDraft::prepare_bates() {
  update = false;
  bool has = false;
  // Matching only the start of the macro also recognises one that carries further settings. If a
  // band already has one, all texts stay as they are; otherwise the right footer is overwritten,
  // not appended to.
  for (const std::string* text : header_footer.band_texts()) has = has || text->find("<<Bates") != std::string::npos;
  if (!has) header_footer.footer_right = std::string(kBatesMacro);
  // Band 5 is the right footer, so later inserts go beside the number until another box gets the
  // focus. Clearing the preview page makes the preview follow the canvas again.
  insert_band = 5;
  preview_page.reset();
}

// Chooses the wording by the number of pages, not of ranges, so one run of three pages takes the
// plural. Only the first {pages} placeholder is filled in.
std::string pages_phrase(const std::vector<std::size_t>& pages, std::string_view singular,
                         std::string_view plural) {
  // Never "every page": the text always names the pages.
  const std::string ranges =
      options::page_ranges::range_of(pages, std::numeric_limits<std::uint64_t>::max());
  std::vector<std::string> items;
  for (std::size_t start = 0; start <= ranges.size();) {
    const std::size_t end = ranges.find(", ", start);
    items.push_back(ranges.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // Limits the sentence to eight ranges followed by an ellipsis, so scattered pages cannot make it
  // arbitrarily long.
  if (items.size() > 8) {
    items.resize(8);
    items.emplace_back("…");
  }
  std::string joined;
  for (const auto& item : items) joined += (joined.empty() ? "" : ", ") + item;
  std::string text(pages.size() == 1 ? singular : plural);
  if (const std::size_t at = text.find("{pages}"); at != std::string::npos) text.replace(at, 7, joined);
  return text;
}

// Checks only text that would be written: a watermark taken from a file ignores its text, and a
// background has none.
std::optional<char32_t> first_undrawable(const MarksDraft& draft, MarkKind kind) {
  if (kind == MarkKind::HeaderFooter) return draft.header_footer.first_undrawable();
  if (kind == MarkKind::Watermark && !draft.from_file) return draft.watermark.first_undrawable();
  return std::nullopt;
}

// One text that is not blank is enough for a header and footer, and a file source needs a chosen
// file. A colour background needs only a page range that isn't empty.
bool can_confirm(const MarksDraft& draft, MarkKind kind, std::size_t page_count) {
  if (first_undrawable(draft, kind)) return false;
  if (draft.range.pages(page_count).empty()) return false;
  switch (kind) {
    case MarkKind::HeaderFooter: {
      const auto bands = draft.header_footer.band_texts();
      return std::any_of(bands.begin(), bands.end(), [](const std::string* t) { return !blank(*t); });
    }
    case MarkKind::Watermark:
      return draft.from_file ? draft.file.has_value() : !blank(draft.watermark.text);
    case MarkKind::Background:
      return !draft.from_file || draft.file.has_value();
  }
  return false;
}

// Expects a draft that can_confirm() accepts. It doesn't check again, and with File selected but
// no file chosen the picture would stay empty.
quarn_engine::edit::Edit edit_for(const MarksDraft& draft, MarkKind kind, std::size_t page_count) {
  namespace edit = quarn_engine::edit;
  auto pages = draft.range.pages(page_count);
  std::optional<edit::PictureSource> picture;
  if (draft.from_file && draft.file) {
    picture = *draft.file;
    // The draft counts file pages from 1 and the edit from 0; a 0 in the draft also means the
    // first page instead of wrapping around.
    picture->page = draft.file_page > 0 ? draft.file_page - 1 : 0;
  }
  switch (kind) {
    case MarkKind::HeaderFooter:
      return edit::Edit(edit::SetHeaderFooter{std::move(pages), draft.header_footer, draft.update});
    case MarkKind::Watermark: {
      // Works on a copy, so the zero size below does not replace the size the user typed in the
      // draft.
      auto settings = draft.watermark;
      // Zero asks the writer to fit the text to the page.
      if (draft.fit_to_page && !picture) settings.font_size = 0;
      return edit::Edit(edit::SetWatermark{std::move(pages), std::move(settings), std::move(picture), draft.update});
    }
    case MarkKind::Background: {
      quarn_edit::marks::Background settings;
      settings.color = draft.background_colour;
      settings.opacity = draft.background_opacity;
      settings.scale = draft.background_scale;
      settings.replace_backdrop = draft.replace_backdrops;
      return edit::Edit(edit::SetBackground{std::move(pages), std::move(picture), settings, draft.update});
    }
  }
  // Each case above returns, so this serves only a kind outside the three.
  return edit::Edit(edit::SetHeaderFooter{std::move(pages), draft.header_footer, draft.update});
}

bool file_source(tk::Ui& ui, MarksDraft& draft, MarkKind kind) {
  bool browse = false;
  wrapped_row(ui, [&](tk::Ui& row) {
    browse = pill_button_marked(row, i18n::t("Browse…"), false, false).clicked;
    row.label(draft.file ? draft.file->name : i18n::t("No file chosen"));
    const auto* bytes = draft.file && draft.file->bytes ? draft.file->bytes.get() : nullptr;
    // The page field is offered only when the content starts with the PDF signature. The size test
    // has to come first, because begin() + 4 is not valid for shorter content.
    if (bytes && bytes->size() >= 4 && std::equal(bytes->begin(), bytes->begin() + 4, "%PDF")) {
      const tk::Id page = label(row, i18n::t("Page number"));
      double n = draft.file_page;
      if (number(row, "file-page", n, {1.0, 1.0, 10000.0, 0, ""}, 72.0f, page))
        draft.file_page = static_cast<std::uint32_t>(n);
    }
  });
  wrapped_row(ui, [&](tk::Ui& row) {
    label(row, i18n::t("Scale relative to target page"));
    double& scale = kind == MarkKind::Watermark ? draft.watermark.scale : draft.background_scale;
    percent_slider(row, "file-scale", scale, 5.0f, 100.0f, i18n::t("Scale relative to target page"));
    // The slider clamps only its own copy and writes on a change, so a stored scale outside the
    // limits is corrected here on each pass. A scale of 0 becomes 0.05, the slider's lowest 5%.
    scale = std::clamp(scale, 0.05, 1.0);
  });
  return browse;
}

BodyResult body(tk::Ui& ui, MarksDraft& draft, MarkKind kind, const BodyInput& input) {
  BodyResult result;
  const Tokens tokens = Tokens::get(ui.ctx());
  title_row(ui, "", title_of(kind, draft.update), 18.0f);
  ui.add_space(8.0f);

  switch (kind) {
    case MarkKind::HeaderFooter: header_footer_section(ui, draft, input.unit); break;
    case MarkKind::Watermark: watermark_section(ui, draft, result.browse); break;
    case MarkKind::Background: background_section(ui, draft, input, result.browse); break;
  }

  ui.add_space(8.0f);
  wrapped_text(ui, i18n::t("Page Range Options"), family_font(ui.ctx(), "semibold", 12.5f), tokens.text);
  draft.range.ui(ui, input.page_count);
  ui.add_space(8.0f);

  // Computed after the range widgets, so the preview, the page count and the OK button reflect an
  // edit to the range in the same pass.
  const std::vector<std::size_t> selected = draft.range.pages(input.page_count);
  const PreviewPages shown = preview_pages(draft, selected, input.current_page);
  // A page the user stepped to is pulled back into the range when the range no longer holds it.
  // With none chosen the field stays empty, and the preview goes on following the canvas.
  if (draft.preview_page) draft.preview_page = shown.page;
  result.preview_page = shown.page;
  preview(ui, draft, kind, input, shown.page);
  ui.horizontal([&](tk::Ui& row) {
    // The preview is already drawn at this point, so a step shows on the next pass. The button is
    // disabled without a neighbour, which keeps a click from assigning an empty value and losing
    // the chosen page.
    if (step_button(row, "chevron-left", i18n::t("Previous page"), shown.previous.has_value()))
      draft.preview_page = shown.previous;
    const std::string where =
        i18n::fmt(i18n::t("Preview: page {p} of {n}"),
                  {{"p", std::to_string(shown.page + 1)}, {"n", std::to_string(input.page_count)}});
    wrapped_text(row, where, family_font(row.ctx(), "proportional", 12.0f), tokens.muted_text);
    if (step_button(row, "chevron-right", i18n::t("Next page"), shown.next.has_value()))
      draft.preview_page = shown.next;
  });
  const tk::FontId note = family_font(ui.ctx(), "proportional", 12.5f);
  wrapped_text(ui,
               selected.size() == 1
                   ? i18n::t("Applies to 1 page")
                   : i18n::fmt(i18n::t("Applies to {n} pages"), {{"n", std::to_string(selected.size())}}),
               note, tokens.muted_text);
  if (draft.update) wrapped_text(ui, i18n::t("Replaces the existing one on those pages."), note, tokens.muted_text);

  if (const auto c = first_undrawable(draft, kind)) {
    ui.add_space(6.0f);
    wrapped_text(ui, tool_states::content::undrawable_message(*c), note, kRed);
  }
  ui.add_space(10.0f);
  const std::array<RowButton, 2> row{RowButton{"OK", true, can_confirm(draft, kind, input.page_count)},
                                     RowButton{"Cancel"}};
  const auto pressed = button_row(ui, row);
  // The pressed button is recognised by its label, so these literals have to match the ones in
  // row.
  result.confirm = pressed == "OK";
  result.cancel = pressed == "Cancel";
  return result;
}

}  // namespace quarn_desktop::dialogs::marks_ui

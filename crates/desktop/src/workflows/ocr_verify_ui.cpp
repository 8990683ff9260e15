#include "quarn_desktop/workflows/ocr_verify_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_engine/ocr_dictionary.hpp"
#include "i18n/case_map.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/scroll_area.hpp"
#include "weft_ui/tk/text.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/flow_row.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::workflows::ocr_verify {

namespace tk = weft_ui::tk;
namespace dict = quarn_engine::ocr::dictionary;
using quarn_render::inspect::model::PageInfo;

namespace {

constexpr float kBodySize = 13.0f;
const tk::Color32 kSelection = tk::Color32::rgb(43, 122, 236);
const tk::Color32 kRemovedShade = tk::Color32::premultiplied(0, 0, 0, 32);

struct BandLook {
  std::array<std::uint8_t, 3> base;
};
// High, medium, low.
constexpr std::array<BandLook, 3> kBands{{{{34, 139, 74}}, {{196, 148, 20}}, {{204, 61, 47}}}};

// The base colour at `opacity`, every channel premultiplied.
tk::Color32 faded(const std::array<std::uint8_t, 3>& base, float opacity) {
  auto c = [&](float v) { return static_cast<std::uint8_t>(v * opacity + 0.5f); };
  return tk::Color32::premultiplied(c(base[0]), c(base[1]), c(base[2]), c(255));
}

tk::Response muted(tk::Ui& ui, std::string_view text, tk::Color32 colour) {
  return dialogs::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "proportional", kBodySize), colour);
}

// One line of text in a box exactly as wide as the text and `height`
// high, whatever the font's own line height, centred in it vertically.
tk::Response one_line(tk::Ui& ui, const std::string& text, const tk::FontId& font, tk::Color32 colour, float height) {
  auto galley = ui.ctx().fonts().layout(
      tk::LayoutJob::simple(text, tk::TextFormat{font, colour}, std::numeric_limits<float>::infinity()));
  const tk::Response r = ui.allocate_exact({galley->size().x, height}, tk::Sense::hover());
  ui.painter().galley({r.rect.min.x, r.rect.center().y - galley->size().y * 0.5f}, *galley);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Label;
  node.label = text;
  return r;
}

void pane_title(tk::Ui& ui, const theme::Tokens& tokens, std::string_view title, bool focused) {
  ui.add_space(2);
  // Full case mapping: the titles arrive translated, Cyrillic among them.
  const std::string upper = i18n::to_upper(title);
  // 14 points high, so every pane's title row lines up.
  const tk::Response r = one_line(ui, upper, dialogs::family_font(ui.ctx(), "semibold", 11.5f), tokens.text_muted, 14);
  if (focused)
    ui.painter().rect_filled(
        tk::Rect::from_min_max({r.rect.min.x, r.rect.max.y + 1}, {r.rect.max.x, r.rect.max.y + 2}), 0,
        tokens.accent);
  ui.add_space(4);
}

// The corners of a word in screen points over an image of the page at
// `origin`, `s` screen points per page point.
std::array<tk::Vec2, 4> corners(const quarn_ocr::PlacedWord& w, const PageInfo& info, tk::Vec2 origin, float s) {
  const quarn_geom::Point pts[4] = {w.origin,
                                    {w.origin.x + w.along.x, w.origin.y + w.along.y},
                                    {w.origin.x + w.along.x + w.up.x, w.origin.y + w.along.y + w.up.y},
                                    {w.origin.x + w.up.x, w.origin.y + w.up.y}};
  std::array<tk::Vec2, 4> out;
  for (int i = 0; i < 4; ++i) {
    const auto [vx, vy] = info.user_to_view(static_cast<float>(pts[i].x), static_cast<float>(pts[i].y));
    out[i] = {origin.x + vx * s, origin.y + vy * s};
  }
  return out;
}

void outline(const tk::Painter& painter, const std::array<tk::Vec2, 4>& q, tk::Stroke stroke) {
  for (int k = 0; k < 4; ++k) painter.line_segment(q[k], q[(k + 1) % 4], stroke);
}

std::string percent(double value) { return std::to_string(static_cast<long long>(std::llround(value))) + "%"; }

// ---- Panes ----

void pages_pane(tk::Ui& ui, const ScreenView& view, const theme::Tokens& tokens, VerifyActions& out) {
  const OcrVerify& v = view.review;
  pane_title(ui, tokens, i18n::t("Pages"), v.focus == 0);
  if (v.pages.empty()) return;
  // A long document's rows scroll within the rest of the panel; the
  // content height is the one the rows took in the last frame.
  const tk::Rect area = ui.available_rect();
  const tk::Id id = ui.make_id("ocr-verify-page-rows");
  const tk::Id height_id = id.with("content-height");
  const float height = ui.ctx().memory().read<float>(height_id).value_or(area.height());
  tk::ScrollAreaOptions options;
  options.offset_x = 0.0f;
  options.content_size = {area.width(), height};
  tk::scroll_area(ui, id, area, options, [&](tk::ScrollBody& body) {
    tk::Ui& content = body.ui();
    tk::Ui rows = content.child_with_id(content.max_rect(), id.with("rows"));
    for (const auto& page : v.pages) {
      std::size_t doubtful = 0;
      for (const auto& w : page.words)
        if (!dict::trim(w.text).empty() && w.confidence && !(*w.confidence >= kReviewBelow)) ++doubtful;
      auto r =
          rows.selectable(page.page == v.current_page, page_row(page, v.review.verified_pages.contains(page.page)));
      if (doubtful > 0)
        widgets::hover_text(rows, r,
                            i18n::fmt(i18n::t("{n} word(s) to review"), {{"n", std::to_string(doubtful)}}));
      if (r.clicked) out.select_page = page.page;
    }
    const float measured = rows.min_rect().max.y - content.max_rect().min.y;
    ui.ctx().memory().insert(height_id, measured);
    if (measured != height) ui.ctx().request_repaint();
  });
  ui.advance_past(area);
}

// The toolbar's language box: the name and the code, or the bare code of a
// language it does not offer. The names stay in English whatever the
// interface language.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kLanguages{
    {{"en", "English"}, {"ru", "Russian"}, {"es", "Spanish"}}};

std::string language_shown(std::string_view code) {
  for (const auto& [c, name] : kLanguages)
    if (c == code) return std::string(name) + " (" + std::string(c) + ")";
  return std::string(code);
}

// One line of text in a row, in `colour`.
void tinted_label(tk::Ui& row, std::string_view text, tk::Color32 colour) {
  const tk::FontId font = dialogs::family_font(row.ctx(), "proportional", 13.0f);
  dialogs::grid_label(row, text, {widgets::text_width(row.ctx(), text, font) + 2, 20}, colour);
}

// A short upright line between groups of a row.
void bar(tk::Ui& row) {
  const tk::Rect r = row.allocate_space({9, 20});
  row.painter().line_segment({r.center().x, r.min.y + 2}, {r.center().x, r.max.y - 2},
                             row.visuals().widgets.noninteractive.bg_stroke);
}

// A switch whose hover text is its label, an em dash and what it does.
void switch_with(tk::Ui& ui, bool& value, std::string_view english, std::string_view explanation) {
  const std::string shown = i18n::t(english);
  auto r = widgets::toggle(ui, value, shown);
  widgets::hover_text(ui, r, shown + " \u2014 " + i18n::t(explanation));
}

using widgets::FlowItem;

// One toolbar row, left to right; where the central column is narrower
// than the row, the controls that do not fit go on to a further line, so
// that every one of them, Exit too, stays in reach.
void toolbar_row(tk::Ui& ui, std::string_view salt, const std::vector<FlowItem>& items) {
  widgets::flow_row(ui, salt, items);
}

void toolbar(tk::Ui& ui, const ScreenView& view, ocr_ui::OcrDraft& draft, VerifyActions& out) {
  const OcrVerify& v = view.review;
  const bool reviewing = v.state == State::Reviewing;
  const bool can_accept = reviewing && v.word_count() + v.review.applied_pages.size() > 0;
  // Without a document tab a run is refused when it is carried out.
  const bool can_run = !v.reread && (v.state == State::Idle || reviewing || v.state == State::Failed);
  using quarn_engine::ocr::OutputMode;

  // The recognition settings, shared with the Recognize Text dialog.
  const std::vector<FlowItem> settings{
      {"language",
       [&](tk::Ui& row) {
         const tk::Id language_id = row.make_id("ocr-verify-language");
         std::optional<std::string_view> language;
         auto box = weft_ui::combo::show(
             row, language_id,
             weft_ui::combo::ComboBox::with(language_id).width(150.0f).selected_text(language_shown(draft.language)),
             [&](tk::Ui& list) {
               for (const auto& [code, name] : kLanguages)
                 if (list.selectable(draft.language == code, std::string(name)).clicked) language = code;
             });
         row.ctx().access().node(box.response.id).label = language_shown(draft.language);
         if (language) draft.language = std::string(*language);
       }},
      {"output",
       [&](tk::Ui& row) {
         const tk::Id output_id = row.make_id("ocr-verify-output");
         const bool editable = draft.output_mode == OutputMode::Editable;
         const std::string shown = editable ? i18n::t("Editable text") : i18n::t("Searchable Image (Exact)");
         std::optional<OutputMode> mode;
         auto output = weft_ui::combo::show(
             row, output_id, weft_ui::combo::ComboBox::with(output_id).width(180.0f).selected_text(shown),
             [&](tk::Ui& list) {
               auto searchable = list.selectable(!editable, i18n::t("Searchable Image (Exact)"));
               widgets::hover_text(list, searchable,
                                   i18n::t("Adds invisible text over each word; the page image is not changed"));
               if (searchable.clicked) mode = OutputMode::Searchable;
               auto text = list.selectable(editable, i18n::t("Editable text"));
               widgets::hover_text(list, text,
                                   i18n::t("Writes a new document of visible text; the scan is not changed"));
               if (text.clicked) mode = OutputMode::Editable;
             });
         row.ctx().access().node(output.response.id).label = shown;
         if (mode) draft.output_mode = *mode;
       }},
      {"auto-rotate",
       [&](tk::Ui& row) {
         switch_with(row, draft.auto_rotate, "Auto-rotate",
                     "Turns pages scanned sideways or upside down upright before reading");
       }},
      {"deskew",
       [&](tk::Ui& row) { switch_with(row, draft.deskew, "Deskew", "Straightens skewed text lines before reading"); }},
      {"denoise",
       [&](tk::Ui& row) { switch_with(row, draft.denoise, "Denoise", "A 3\u00d73 median filter against scan speckle"); }},
      {"binarize",
       [&](tk::Ui& row) {
         switch_with(row, draft.binarize, "Binarize", "Sauvola binarization: ink to black, paper to white");
       }},
  };
  toolbar_row(ui, "ocr-verify-settings-row", settings);
  ui.add_space(4);

  // The pages a run reads, the run, the review's verdicts and the stepping.
  std::optional<ocr_ui::RangeFieldIds> range_ids;
  const std::vector<FlowItem> run{
      {"all", [&](tk::Ui& row) { widgets::radio_value(row, draft.pages, ocr_ui::OcrPages::All, i18n::t("All pages")); }},
      {"current",
       [&](tk::Ui& row) { widgets::radio_value(row, draft.pages, ocr_ui::OcrPages::Current, i18n::t("Current page")); }},
      {"from", [&](tk::Ui& row) { widgets::radio_value(row, draft.pages, ocr_ui::OcrPages::Range, i18n::t("From")); }},
      {"range",
       [&](tk::Ui& row) {
         range_ids = ocr_ui::range_fields(row, "ocr-verify", draft.first_page, draft.last_page, 9999,
                                          draft.pages == ocr_ui::OcrPages::Range);
       }},
      {"bar-1", [&](tk::Ui& row) { bar(row); }},
      {"run",
       [&](tk::Ui& row) {
         row.set_enabled(can_run);
         if (!widgets::pill_button_marked(row, i18n::t("Run OCR"), true, false).clicked) return;
         out.run = true;
         // The run reads the range the fields show, a number still being
         // typed included.
         if (range_ids)
           ocr_ui::take_typed_range(row.ctx(), *range_ids, draft.first_page, draft.last_page, 9999);
       }},
      {"cancel",
       [&](tk::Ui& row) {
         if (v.state == State::Running && widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked)
           out.cancel_run = true;
       }},
      {"cancel-reread",
       [&](tk::Ui& row) {
         if (v.reread && widgets::pill_button_marked(row, i18n::t("Cancel re-read"), false, false).clicked)
           out.cancel_reread = true;
       }},
      {"accept",
       [&](tk::Ui& row) {
         row.set_enabled(can_accept);
         if (widgets::pill_button_marked(row, i18n::t("Accept"), false, false).clicked) out.accept = true;
       }},
      {"reject",
       [&](tk::Ui& row) {
         row.set_enabled(reviewing);
         if (widgets::pill_button_marked(row, i18n::t("Reject"), false, false).clicked) out.reject = true;
       }},
      {"bar-2", [&](tk::Ui& row) { bar(row); }},
      {"page-verified",
       [&](tk::Ui& row) {
         row.set_enabled(reviewing);
         bool on = reviewing && v.review.verified_pages.contains(v.current_page);
         auto r = widgets::toggle(row, on, i18n::t("Page verified"));
         widgets::hover_text(row, r, i18n::t("Mark this page as reviewed (Ctrl+T)"));
         if (r.changed) out.toggle_page_verified = true;
       }},
      {"next",
       [&](tk::Ui& row) {
         row.set_enabled(reviewing);
         auto next = widgets::ghost_button_sized(row, "chevron-right", i18n::t("Next uncertain"), 30);
         widgets::hover_text(row, next, i18n::t("F8: next word to review; Shift+F8 goes back"));
         if (next.clicked) out.next_uncertain = true;
       }},
      {"previous",
       [&](tk::Ui& row) {
         row.set_enabled(reviewing);
         auto back = widgets::ghost_button_sized(row, "chevron-left", i18n::t("Previous uncertain"), 30);
         widgets::hover_text(row, back, i18n::t("Shift+F8: the previous word to review"));
         if (back.clicked) out.previous_uncertain = true;
       }},
      {"exit",
       [&](tk::Ui& row) {
         if (widgets::ghost_button_sized(row, "x", i18n::t("Exit"), 30).clicked) out.exit = true;
       }},
  };
  toolbar_row(ui, "ocr-verify-run-row", run);
  ui.add_space(4);
}

void info_strip(tk::Ui& ui, const ScreenView& view, const theme::Tokens& tokens) {
  const OcrVerify& v = view.review;
  const OcrPage* page = v.page(v.current_page);
  std::string page_value = "\u2014", mean = "\u2014";
  if (!v.pages.empty()) page_value = std::to_string(v.current_page + 1) + " / " + std::to_string(v.pages.size());
  if (page) {
    double sum = 0;
    std::size_t n = 0;
    for (const auto& w : page->words)
      if (w.confidence) sum += *w.confidence, ++n;
    if (n > 0) mean = percent(sum / double(n));
  }
  const float fraction = v.verified_fraction() * 100.0f;
  const std::string verified = percent(std::isnan(fraction) ? 0.0 : double(fraction));
  const std::pair<std::string, std::string> cells[] = {
      {i18n::t("PAGE"), page_value},
      {i18n::t("AVG CONFIDENCE"), mean},
      {i18n::t("LOW-CONFIDENCE WORDS"), std::to_string(v.suspect_count())},
      {i18n::t("VERIFIED %"), verified},
  };
  // A cell whose label and value do not fit beside the others goes on to
  // a further line, as the toolbar's controls do.
  static constexpr std::string_view kKeys[] = {"page", "mean", "low", "verified"};
  std::vector<FlowItem> items;
  for (std::size_t i = 0; i < std::size(cells); ++i)
    items.push_back({kKeys[i], [&, i](tk::Ui& row) {
                       tinted_label(row, cells[i].first, tokens.text_faint);
                       row.label(cells[i].second);
                       bar(row);
                     }});
  toolbar_row(ui, "ocr-verify-info-strip", items);
  ui.add_space(6);
}

void source_pane(tk::Ui& ui, const ScreenView& view, const theme::Tokens& tokens, VerifyActions& out) {
  const OcrVerify& v = view.review;
  pane_title(ui, tokens, i18n::t("Source page"), v.focus == 1);
  if (!v.doc || !view.pages || v.current_page >= view.pages->size()) return;
  const PageInfo& info = (*view.pages)[v.current_page];
  const float w = std::max(info.size[0], 1.0f), h = std::max(info.size[1], 1.0f);
  const tk::Vec2 avail = ui.available_size();
  const tk::Vec2 size{std::max(avail.x, 120.0f), std::max(avail.y - 40.0f, 160.0f)};
  const tk::Response pane = ui.allocate_exact(size, tk::Sense::click_and_drag(), ui.make_id("ocr-verify-source"));
  ui.ctx().access().node(pane.id).label = i18n::t("Source page");
  const float s = std::max(std::min(size.x / w, size.y / h), 0.01f);
  const tk::Vec2 image_size{w * s, h * s};
  const tk::Vec2 origin{pane.rect.center().x - image_size.x / 2, pane.rect.center().y - image_size.y / 2};
  const tk::Rect image = tk::Rect::from_min_size(origin, image_size);
  const tk::Painter painter = ui.painter().with_clip(pane.rect);
  // The plate: the theme's hover fill, which is its colour in both palettes.
  painter.rect_filled(image.expand(2), 2, theme::Tokens::get(ui.ctx()).hover);
  if (view.preview && view.preview->doc == *v.doc && view.preview->page == v.current_page)
    painter.image(view.preview->texture, image, tk::Color32::white());

  const OcrPage* page = v.page(v.current_page);
  if (page) {
    // One walk of the history for the page, not one for each word.
    const std::vector<bool> corrected = v.corrected_words(page->page);
    for (std::size_t i = 0; i < page->words.size(); ++i) {
      const auto& word = page->words[i];
      const auto q = corners(word, info, origin, s);
      if (v.review.removed.contains({page->page, i})) {
        painter.convex_polygon(q, kRemovedShade);
        painter.line_segment(q[0], q[2], tk::Stroke{1, tokens.text_faint});
        continue;
      }
      const auto band = band_of(word.confidence);
      if (band) painter.convex_polygon(q, faded(kBands[std::size_t(*band)].base, 0.2f));
      if (v.selected == WordKey{page->page, i})
        outline(painter, q, tk::Stroke{2, kSelection});
      else if (corrected[i])
        outline(painter, q, tk::Stroke{1.5f, tokens.text});
      else if (band)
        outline(painter, q, tk::Stroke{1, faded(kBands[std::size_t(*band)].base, 0.6f)});
      else
        outline(painter, q, tk::Stroke{0.5f, tokens.text_faint});
    }
    const auto pointer = ui.ctx().input().pointer_pos;
    if (pane.clicked && pointer)
      for (std::size_t i = 0; i < page->words.size(); ++i) {
        if (v.review.removed.contains({page->page, i})) continue;
        if (quad_contains(corners(page->words[i], info, origin, s), *pointer)) {
          out.select_word = WordKey{page->page, i};
          break;
        }
      }
  }

  // A drag with any pointer button marks a region for a re-read: kept in
  // points of the displayed page, so it stays put when the pane changes
  // size. The toolkit drags with the primary button only; a press of
  // another on the pane starts one where it went down.
  tk::Context& ctx = ui.ctx();
  const tk::InputState& input = ctx.input();
  const auto pointer_now = input.pointer_pos;
  std::optional<tk::Vec2> started;
  if (pane.drag_started && input.press_origin) started = *input.press_origin;
  if (pane.contains_pointer)
    for (const tk::Event& e : input.events)
      if (const auto* b = std::get_if<tk::event::PointerButton>(&e);
          b && b->pressed && b->button != tk::PointerButton::Primary && pane.rect.contains(b->pos))
        started = b->pos;
  std::optional<tk::Vec2> none;
  std::optional<tk::Vec2>& drag_start = view.drag_start ? *view.drag_start : none;
  if (started) drag_start = started;
  const auto on_image = [&](tk::Vec2 a, tk::Vec2 b) {
    const tk::Rect spanned = tk::Rect::from_min_max({std::min(a.x, b.x), std::min(a.y, b.y)},
                                                    {std::max(a.x, b.x), std::max(a.y, b.y)});
    return spanned.intersect(image);
  };
  const tk::Stroke region_stroke{1.5f, tokens.accent};
  if (drag_start && pointer_now) {
    const tk::Rect r = on_image(*drag_start, *pointer_now);
    if (r.width() > 0 && r.height() > 0) painter.rect_stroke(r, 0, region_stroke);
  }
  if (v.region) {
    const auto& g = *v.region;
    const tk::Rect r = on_image({image.min.x + g[0] * s, image.min.y + g[1] * s}, {image.min.x + g[2] * s, image.min.y + g[3] * s});
    if (r.width() > 0 && r.height() > 0 && r.width() * r.height() > 1) painter.rect_stroke(r, 0, region_stroke);
  }
  // The drag ends once no button is held.
  if (drag_start && !input.any_down()) {
    const tk::Vec2 from = *drag_start;
    drag_start.reset();
    if (pointer_now) {
      const tk::Rect r = on_image(from, *pointer_now);
      const float area = r.width() > 0 && r.height() > 0 ? r.width() * r.height() : 0.0f;
      if (area > 36.0f)
        out.region = Region{(r.min.x - image.min.x) / s, (r.min.y - image.min.y) / s, (r.max.x - image.min.x) / s,
                            (r.max.y - image.min.y) / s};
    }
  }

  // The page's context menu, opened where the secondary click was.
  const tk::Id menu_id = ui.make_id("ocr-verify-page-menu");
  if (pane.secondary_clicked && ctx.input().pointer_pos) {
    ctx.memory().insert(menu_id, *ctx.input().pointer_pos);
    ctx.open_popup(menu_id);
  }
  tk::Popup menu;
  menu.id = menu_id;
  const tk::Vec2 at = ctx.memory().read<tk::Vec2>(menu_id).value_or(pane.rect.center());
  menu.anchor = tk::Rect::from_min_size(at, {1, 1});
  menu.min_width = 220;
  const bool reviewing = v.state == State::Reviewing;
  menu.show(ctx, [&](tk::Ui& m) {
    if (widgets::menu_entry(m, i18n::t("Re-OCR this region"), reviewing && !v.reread && v.region).clicked) {
      out.reread_region = true;
      ctx.close_popup(menu_id);
    }
    if (widgets::menu_entry(m, i18n::t("Re-OCR entire page"), reviewing && !v.reread).clicked) {
      out.reread_page = true;
      ctx.close_popup(menu_id);
    }
    m.separator();
    if (widgets::menu_entry(m, i18n::t("Accept entire page"), reviewing).clicked) {
      out.accept_page = true;
      ctx.close_popup(menu_id);
    }
    if (widgets::menu_entry(m, i18n::t("Reject entire page"), reviewing).clicked) {
      out.reject_page = true;
      ctx.close_popup(menu_id);
    }
    m.separator();
    muted(m, i18n::t("Click a word to inspect it; drag a rectangle to re-read part of the page"), tokens.text_faint);
  });

  // The legend, a row that goes on to a further line where the column is
  // narrower than it. Each swatch takes its text with it: the pair is
  // placed as one, so a swatch never ends a line its text does not.
  ui.add_space(2);
  ui.horizontal_wrapped([&](tk::Ui& row) {
    one_line(row, i18n::t("CONFIDENCE"), dialogs::family_font(row.ctx(), "semibold", kBodySize), tokens.text, 20);
    const std::string legends[] = {i18n::t("HIGH (>= 90%)"), i18n::t("MEDIUM (70-89%)"), i18n::t("LOW (< 70%)")};
    const tk::FontId font = dialogs::family_font(row.ctx(), "proportional", 13.0f);
    const float gap = row.style().spacing.item_spacing.x;
    for (std::size_t k = 0; k < kBands.size(); ++k) {
      const auto& look = kBands[k];
      const float text_width = widgets::text_width(row.ctx(), legends[k], font) + 2;
      const tk::Rect entry = row.allocate_space({12 + gap + text_width, 20});
      const tk::Rect swatch = tk::Rect::from_min_size({entry.min.x, entry.center().y - 6}, {12, 12});
      row.painter().rect_filled(swatch, 2, faded(look.base, 0.2f));
      row.painter().rect_stroke(swatch, 2, tk::Stroke{1, faded(look.base, 0.6f)});
      tk::Ui text = row.child(tk::Rect::from_min_max({swatch.max.x + gap, entry.min.y}, entry.max));
      dialogs::grid_label(text, legends[k], {text_width, 20}, tokens.text_muted);
    }
  });
}

// The words of the page shown, flowed into lines across the text pane and
// kept in the context's memory from frame to frame: a word is measured
// again only when its text or its removed mark changes (or the faces do),
// and the lines are placed again only when a word, the width or the look
// changes, so a frame reads only the lines in sight.
struct WordFlow {
  struct Word {
    std::string text;   // as recognised
    bool removed = false;
    bool measured = false;
    std::string shown;  // as the pane shows it
    tk::Vec2 size;      // its selectable's
    tk::Vec2 at;        // its top-left, from the flow's
  };
  std::vector<Word> words;
  std::vector<std::size_t> line_first;  // each line's first word
  std::vector<float> line_top;
  float height = 0;
  // What the words were measured and placed with. The fonts drop every
  // laid-out text when their faces change, so a probe text laid out anew
  // says that the words may measure differently.
  std::shared_ptr<const tk::Galley> probe;
  float text_size = 0, least_height = 0, width = -1;
  tk::Vec2 padding, spacing;
};

// A selectable is the first widget of the region made for it, so a word's
// entry keeps this identity whether it is drawn or only listed.
tk::Id word_entry(tk::Id base, std::size_t i) { return base.with(i).with(0); }

void update_flow(WordFlow& flow, const tk::Ui& ui, const OcrPage& page, const std::set<WordKey>& removed,
                 float width) {
  const tk::Style& style = ui.style();
  const float size = style.button_size, least = style.spacing.interact_size.y;
  const tk::Vec2 pad = style.spacing.button_padding, gap = style.spacing.item_spacing;
  auto probe = ui.ctx().fonts().layout_simple("Wg", tk::FontId::proportional(size), tk::Color32::white());
  const bool remeasure = probe != flow.probe || size != flow.text_size || least != flow.least_height ||
                         !(pad == flow.padding);
  bool moved = remeasure || width != flow.width || !(gap == flow.spacing) || page.words.size() != flow.words.size();
  flow.probe = std::move(probe);
  flow.text_size = size;
  flow.least_height = least;
  flow.padding = pad;
  flow.spacing = gap;
  flow.width = width;
  flow.words.resize(page.words.size());
  auto mark = removed.lower_bound({page.page, 0});
  for (std::size_t i = 0; i < page.words.size(); ++i) {
    while (mark != removed.end() && mark->first == page.page && mark->second < i) ++mark;
    const bool gone = mark != removed.end() && mark->first == page.page && mark->second == i;
    WordFlow::Word& w = flow.words[i];
    const std::string& text = page.words[i].text;
    if (!remeasure && w.measured && w.removed == gone && w.text == text) continue;
    w.text = text;
    w.removed = gone;
    w.measured = true;
    w.shown = text;
    // As the selectable sizes itself in a row.
    const tk::Vec2 ts = ui.ctx().text_size(w.shown, size);
    w.size = {ts.x + 2 * pad.x, std::max(ts.y + 2 * pad.y, least)};
    moved = true;
  }
  if (!moved) return;
  flow.line_first.clear();
  flow.line_top.clear();
  float x = 0, y = 0, line = 0;
  for (std::size_t i = 0; i < flow.words.size(); ++i) {
    WordFlow::Word& w = flow.words[i];
    // A word wider than the pane has a line of its own.
    if (i == 0 || (x > 0 && x + w.size.x > width)) {
      if (i > 0) y += line + gap.y;
      flow.line_first.push_back(i);
      flow.line_top.push_back(y);
      x = 0;
      line = 0;
    }
    w.at = {x, y};
    x += w.size.x + gap.x;
    line = std::max(line, w.size.y);
  }
  flow.height = flow.words.empty() ? 0 : y + line;
}

// The words of the lines meeting [top, bottom) of the flow.
std::pair<std::size_t, std::size_t> words_between(const WordFlow& flow, float top, float bottom) {
  if (flow.line_top.empty() || !(bottom > top)) return {0, 0};
  const auto& tops = flow.line_top;
  const auto first = std::size_t(std::max<std::ptrdiff_t>(std::upper_bound(tops.begin(), tops.end(), top) - tops.begin() - 1, 0));
  const auto end = std::size_t(std::lower_bound(tops.begin(), tops.end(), bottom) - tops.begin());
  if (end <= first) return {0, 0};
  return {flow.line_first[first], end < flow.line_first.size() ? flow.line_first[end] : flow.words.size()};
}

constexpr float kBarRoom = 10.0f;  // the scroll bar's 8 points and a gap

// The page's words in lines, in a scrolled list of at most half the pane's
// height so that the inspector below keeps its place. Only the lines in
// sight are laid out and drawn; every other word keeps its entry in the
// accessibility tree, where it was placed, and answers a click made
// through it, so the keyboard and the control channel find every word as
// before.
void word_list(tk::Ui& ui, const OcrVerify& v, const OcrPage& page, VerifyActions& out) {
  tk::Context& ctx = ui.ctx();
  const tk::Id id = ui.make_id("ocr-verify-words");
  WordFlow& flow = ctx.memory().get_or_insert<WordFlow>(id.with("flow"));
  const tk::Vec2 avail = ui.available_size();
  update_flow(flow, ui, page, v.review.removed, std::max(avail.x - kBarRoom, 40.0f));
  const float height = std::min(flow.height, 180.0f);
  const tk::Rect area = tk::Rect::from_min_size(ui.cursor(), {avail.x, height});

  // A word selected elsewhere (the page image, F8) is brought into sight
  // once; the user may scroll away from it afterwards.
  tk::ScrollAreaOptions options;
  options.offset_x = 0.0f;
  options.content_size = {flow.width, flow.height};
  const tk::Id followed_id = id.with("followed");
  const auto followed = ctx.memory().read<WordKey>(followed_id);
  if (v.selected && v.selected->first == page.page && v.selected->second < flow.words.size()) {
    if (followed != v.selected) {
      const WordFlow::Word& w = flow.words[v.selected->second];
      const float now = tk::scroll_area_offset(ctx, id).value_or(tk::Vec2{}).y;
      if (w.at.y < now)
        options.offset_y = w.at.y;
      else if (w.at.y + w.size.y > now + height)
        options.offset_y = w.at.y + w.size.y - height;
      ctx.memory().insert(followed_id, *v.selected);
    }
  } else {
    ctx.memory().remove(followed_id);
  }

  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const std::vector<bool> corrected = v.corrected_words(page.page);
  tk::scroll_area(ui, id, area, options, [&](tk::ScrollBody& body) {
    tk::Ui& content = body.ui();
    const tk::Vec2 origin = content.max_rect().min;
    const tk::Rect seen = body.visible();
    const auto [first, end] = words_between(flow, seen.min.y, seen.max.y);
    for (std::size_t i = 0; i < flow.words.size(); ++i) {
      const WordFlow::Word& w = flow.words[i];
      const tk::Rect box = tk::Rect::from_min_size(origin + w.at, w.size);
      const bool selected = v.selected == WordKey{page.page, i};
      tk::Response r;
      if (i >= first && i < end) {
        tk::Ui one = content.child_with_id(box, id.with(i));
        if (w.removed) one.style_mut().visuals.override_text_color = tokens.text_faint;
        r = one.selectable(selected, w.shown);
        // A removed word is struck through, a corrected one underlined.
        const tk::Rect text = r.rect.shrink(ui.style().spacing.button_padding.x);
        if (w.removed)
          one.painter().line_segment({text.min.x, text.center().y}, {text.max.x, text.center().y},
                                     tk::Stroke{1, tokens.text_faint});
        else if (i < corrected.size() && corrected[i])
          one.painter().line_segment({text.min.x, text.max.y}, {text.max.x, text.max.y}, tk::Stroke{1, tokens.text});
      } else {
        r = content.interact(box, word_entry(id, i), tk::Sense::clicks());
        tk::AccessNode& node = ctx.access().node(r.id);
        node.role = tk::Role::ListBoxOption;
        node.label = w.shown;
        node.selected = selected;
      }
      if (r.clicked) out.select_word = WordKey{page.page, i};
    }
  });
}

void text_pane(tk::Ui& ui, const OcrVerify& v, const theme::Tokens& tokens, VerifyActions& out) {
  pane_title(ui, tokens, i18n::t("Recognized text"), v.focus == 2);
  const OcrPage* page = v.page(v.current_page);
  if (!page) {
    // The section stays empty, and the word section keeps its place below.
  } else if (page->error) {
    muted(ui, *page->error, tokens.text_muted);
  } else if (page->words.empty()) {
    muted(ui, i18n::t("OCR complete \u2014 no text recognized on this page."), tokens.text_muted);
  } else {
    word_list(ui, v, *page, out);
  }
  ui.add_space(10);
}

// The selected word enlarged from the page image, when the image shown is
// of the word's page.
void crop(tk::Ui& ui, const ScreenView& view, std::uint64_t page, const quarn_ocr::PlacedWord& word,
          const theme::Tokens& tokens) {
  const auto& preview = view.preview;
  if (!preview || !view.review.doc || preview->doc != *view.review.doc || !view.pages ||
      preview->page >= view.pages->size() || preview->page != page)
    return;
  const auto box = word_crop((*view.pages)[preview->page], preview->scale, preview->width, preview->height, word);
  if (!box) return;
  const float w = (*box)[2] - (*box)[0], h = (*box)[3] - (*box)[1];
  const float k = std::clamp(std::min(300.0f / w, 90.0f / h), 0.1f, 3.0f);
  const tk::Rect shown = ui.allocate_space({k * w, k * h});
  // The whole image at zoom k, seen only through the reserved space.
  const tk::Rect whole = tk::Rect::from_min_size({shown.min.x - (*box)[0] * k, shown.min.y - (*box)[1] * k},
                                                 {float(preview->width) * k, float(preview->height) * k});
  ui.painter().with_clip(shown.intersect(ui.clip_rect())).image(preview->texture, whole, tk::Color32::white());
  ui.painter().rect_stroke(shown, 0, tk::Stroke{1, tokens.accent});
}

void inspector(tk::Ui& ui, const ScreenView& view, const theme::Tokens& tokens, std::string& edit_text,
               VerifyActions& out) {
  const OcrVerify& v = view.review;
  pane_title(ui, tokens, i18n::t("Word"), v.focus == 3);
  if (!v.selected) {
    muted(ui, i18n::t("Select a word on the page to inspect it"), tokens.text_muted);
    return;
  }
  const auto [page, position] = *v.selected;
  const auto* word = v.word(page, position);
  if (!word) {
    muted(ui, i18n::t("The selected word is gone; choose another"), tokens.text_muted);
    return;
  }
  crop(ui, view, page, *word, tokens);
  ui.add_space(4);
  std::string state = i18n::t("unreviewed");
  if (v.review.removed.contains(*v.selected))
    state = i18n::t("removed");
  else if (v.corrected(page, position))
    state = i18n::t("corrected");
  else if (v.verified(page, position))
    state = i18n::t("verified");
  const std::string confidence = word->confidence ? percent(*word->confidence) : "\u2014";
  muted(ui, std::to_string(position + 1) + " \u00b7 " + confidence + " \u00b7 " + word->source + " \u00b7 " + state,
        tokens.text_muted);
  ui.add_space(4);
  const bool enter = ui.ctx().input().key_pressed(tk::Key::Enter);
  const tk::Id field_id = ui.make_id("ocr-verify-correction");
  const bool had_focus = ui.ctx().has_focus(field_id);
  auto field = tk::TextEdit::single_line(edit_text)
                   .id(field_id)
                   .hint_text(i18n::t("Corrected text (Enter commits)"))
                   .desired_width(ui.available_size().x)
                   .show(ui);
  // The field gives up the focus on Enter within the frame.
  const bool lost = field.response.lost_focus || (had_focus && !ui.ctx().has_focus(field_id));
  if (lost && enter) out.correction = edit_text;
  // The five controls flow on to a second line where the panel is too
  // narrow for them, so each stays whole and in reach.
  const widgets::FlowItem actions[] = {
      {"remove", [&](tk::Ui& row) { if (row.button(i18n::t("Remove")).clicked) out.set_removed = true; }},
      {"restore", [&](tk::Ui& row) { if (row.button(i18n::t("Restore")).clicked) out.set_removed = false; }},
      {"dictionary",
       [&](tk::Ui& row) { if (row.button(i18n::t("+ Dictionary")).clicked) out.add_to_dictionary = true; }},
      {"verified",
       [&](tk::Ui& row) {
         bool on = v.verified(page, position);
         if (widgets::toggle(row, on, i18n::t("Verified")).changed) out.set_word_verified = on;
       }},
      {"undo",
       [&](tk::Ui& row) {
         auto undo = row.button(i18n::t("Undo"));
         widgets::hover_text(row, undo, i18n::t("Undo the last review change (Ctrl+Z)"));
         if (undo.clicked) out.undo = true;
       }},
  };
  widgets::flow_row(ui, "ocr-verify-word-actions", actions);
  const auto offered = v.suggestions_for_selected();
  if (!offered.empty()) {
    ui.add_space(2);
    ui.horizontal([&](tk::Ui& row) {
      tinted_label(row, i18n::t("Suggestions"), tokens.text_muted);
      for (const auto& text : offered)
        if (row.button(text).clicked) out.correction = text;
    });
  }
}

}  // namespace

std::optional<Band> band_of(std::optional<float> confidence) {
  if (!confidence) return std::nullopt;
  if (*confidence >= 90) return Band::High;
  if (*confidence >= 70) return Band::Medium;
  return Band::Low;  // below 70, or not a number
}

bool quad_contains(const std::array<tk::Vec2, 4>& q, tk::Vec2 p) {
  // One winding only: the corners run as the word's box is laid out, so a
  // box mirrored against its text direction holds no point.
  for (int k = 0; k < 4; ++k) {
    const tk::Vec2 a = q[k], b = q[(k + 1) % 4];
    const float cross = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
    if (cross > 0) return false;
  }
  return true;
}

std::optional<std::array<float, 4>> word_crop(const PageInfo& info, float scale, std::uint32_t image_w,
                                              std::uint32_t image_h, const quarn_ocr::PlacedWord& word) {
  const auto [x0, y0, x1, y1] = info.bbox;
  const auto to_pixels = [&](double x, double y) {
    const double u = (x - x0) / std::max(double(x1) - x0, 0.001), v = (y1 - y) / std::max(double(y1) - y0, 0.001);
    double a = u, b = v;
    if (info.rotation == 90) a = 1 - v, b = u;
    if (info.rotation == 180) a = 1 - u, b = 1 - v;
    if (info.rotation == 270) a = v, b = 1 - u;
    return std::array<double, 2>{a * info.size[0] * scale, b * info.size[1] * scale};
  };
  const auto p = to_pixels(word.origin.x, word.origin.y);
  const auto q = to_pixels(double(word.origin.x) + word.along.x + word.up.x, double(word.origin.y) + word.along.y + word.up.y);
  const double w = std::max(std::abs(q[0] - p[0]), 8.0), h = std::max(std::abs(q[1] - p[1]), 8.0);
  const double left = std::clamp(std::min(p[0], q[0]) - w / 2, 0.0, double(image_w));
  const double right = std::clamp(std::max(p[0], q[0]) + w / 2, 0.0, double(image_w));
  const double top = std::clamp(std::min(p[1], q[1]) - 0.6 * h, 0.0, double(image_h));
  const double bottom = std::clamp(std::max(p[1], q[1]) + 0.6 * h, 0.0, double(image_h));
  if (!(right - left >= 1) || !(bottom - top >= 1)) return std::nullopt;
  return std::array<float, 4>{float(left), float(top), float(right), float(bottom)};
}

std::string page_row(const OcrPage& page, bool verified) {
  std::size_t words = 0;
  for (const auto& w : page.words) words += !dict::trim(w.text).empty();
  std::string status;
  if (page.error)
    status = " \u00b7 " + i18n::t("skipped");
  else if (verified)
    status = " \u00b7 " + i18n::t("verified");
  return i18n::t("Page") + " " + std::to_string(page.page + 1) + status + " \u00b7 " + std::to_string(words);
}

namespace {

// The page list on the left and the word panel on the right. Their widths
// are the screen's own: no splitter, so no drag changes them.
enum class SidePane : std::uint8_t { Pages, Word };

struct SideWidths {
  float pages = 190.0f;
  float word = 340.0f;
};

constexpr float kSideMinWidth = 96.0f;

// The widths to show the columns at. In a narrow window they give way
// together, each down to its minimum, so the toolbar between them keeps
// half the width.
SideWidths given_way(const SideWidths& asked, float area_width) {
  const float max = std::max(kSideMinWidth, std::min(520.0f, area_width));
  float pages = std::clamp(asked.pages, kSideMinWidth, max);
  float word = std::clamp(asked.word, kSideMinWidth, max);
  const float slack = (pages - kSideMinWidth) + (word - kSideMinWidth);
  const float over = pages + word - area_width * 0.5f;
  if (over > 0.0f && slack > 0.0f) {
    const float cut = std::min(over, slack);
    pages -= cut * (pages - kSideMinWidth) / slack;
    word -= cut * (word - kSideMinWidth) / slack;
  }
  return {std::round(pages), std::round(word)};
}

void side_panes(tk::Ui& ui, const theme::Tokens& tokens, const std::function<void(tk::Ui&, SidePane)>& draw) {
  const SideWidths at = given_way(SideWidths{}, ui.available_rect().width());
  const auto panel = [&](tk::Ui::PanelSide side, std::string_view id, float width, SidePane pane) {
    // The columns never reach past the window, even at their minimum.
    width = std::max(0.0f, std::min(width, ui.available_rect().width()));
    const tk::Id column_id = ui.make_id(id);
    ui.panel(side, column_id, width, [&](tk::Ui& column) {
      const tk::Rect r = column.max_rect();
      column.painter().rect_filled(r, 0, tokens.surface);
      // Each column is a pane of its own to assistive technology, named by
      // its title.
      const tk::Id body_id = column_id.with("body");
      (void)column.interact(r, body_id, tk::Sense::focus_only());
      tk::AccessNode& node = column.ctx().access().node(body_id);
      node.role = tk::Role::Pane;
      node.label = i18n::t(pane == SidePane::Pages ? "Pages" : "Recognized text");
      tk::Ui inner = column.child(r.shrink(8));
      draw(inner, pane);
    });
  };
  panel(tk::Ui::PanelSide::Left, "ocr-verify-pages", at.pages, SidePane::Pages);
  panel(tk::Ui::PanelSide::Right, "ocr-verify-word", at.word, SidePane::Word);
}

}  // namespace

VerifyActions show(tk::Ui& ui, const ScreenView& view, std::string& edit_text, ocr_ui::OcrDraft& draft) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  VerifyActions out;
  auto& input = ui.ctx().input();
  const bool typing = ui.ctx().wants_keyboard_input();
  // F8 steps through the doubtful words even from the correction field.
  if (input.consume_key(tk::Modifiers::SHIFT(), tk::Key::F8) > 0) out.previous_uncertain = true;
  if (input.consume_key(tk::Modifiers::none(), tk::Key::F8) > 0) out.next_uncertain = true;
  if (!typing) {
    if (input.consume_key(tk::Modifiers::CTRL(), tk::Key::T) > 0) out.toggle_page_verified = true;
    if (input.consume_key(tk::Modifiers::CTRL(), tk::Key::Tab) > 0) out.cycle_focus = true;
    if (input.consume_key(tk::Modifiers::CTRL(), tk::Key::Z) > 0) out.undo = true;
  }

  side_panes(ui, tokens, [&](tk::Ui& inner, SidePane pane) {
    if (pane == SidePane::Pages) {
      pages_pane(inner, view, tokens, out);
      return;
    }
    text_pane(inner, view.review, tokens, out);
    inspector(inner, view, tokens, edit_text, out);
  });
  ui.painter().rect_filled(ui.available_rect(), 0, tokens.sunken);
  tk::Ui centre = ui.child(ui.available_rect().shrink(8));
  toolbar(centre, view, draft, out);
  info_strip(centre, view, tokens);
  source_pane(centre, view, tokens, out);
  centre.add_space(6);
  muted(centre, view.review.status, view.review.state == State::Failed ? tokens.accent : tokens.text_muted);
  return out;
}

}  // namespace quarn_desktop::workflows::ocr_verify

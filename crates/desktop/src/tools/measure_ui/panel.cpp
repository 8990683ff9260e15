// The measurement panel: drawn every frame from the active view's measure
// state; what it changes in the document goes through the view's queued
// edit.

#include <cmath>
#include <functional>
#include <string>

#include "widgets/slider.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/scroll.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_engine/document.hpp"
#include "tools/measure_ui_panel.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::tools::measure_ui {

namespace tk = weft_ui::tk;
using quarn_measure::PageUnit;

namespace {

constexpr float kBody = 12.5f;
constexpr tk::Color32 kRed = tk::Color32::rgb(190, 50, 50);
constexpr tk::Color32 kOrange = tk::Color32::rgb(190, 120, 30);
constexpr double kCommonScales[] = {1, 5, 10, 20, 25, 50, 100, 200, 500, 1000};
constexpr PageUnit::Kind kPageUnits[] = {PageUnit::Kind::Point, PageUnit::Kind::Inch, PageUnit::Kind::Millimetre,
                                         PageUnit::Kind::Centimetre};

constexpr float kPageUnitWidth = 44.0f;

tk::FontId body_font() { return tk::FontId::proportional(kBody); }

void line(tk::Ui& ui, const std::string& text, tk::Color32 colour) {
  widgets::wrapped_text(ui, text, body_font(), colour, false);
}

// What the panel asked for this frame, carried out once it has drawn.
struct Asked {
  std::optional<Tool> tool;
  std::optional<std::size_t> row;  // a saved measurement
  std::optional<double> ratio;     // a drawing ratio 1:N typed or chosen
  bool apply = false;
  bool export_csv = false;
};

// The ratio fields from the scale in force at the page's top-left corner.
void fill_entry(MeasureView& m, const quarn_engine::document::Document& doc, std::size_t page, prefs::Unit preferred) {
  const UnitDefault unit = unit_default(preferred);
  const auto p0 = doc.measurement_to_user(page, {0, 0});
  if (p0)
    if (const auto s = doc.measurement_scale_or(page, *p0, unit.factor, unit.label); s) {
      const auto u = PageUnit::from_label(s->unit).value_or(PageUnit::from_label(unit.label).value_or(PageUnit::Kind::Point));
      if (const auto p1 = doc.measurement_to_user(page, {u.points_per_unit(), 0}); p1)
        if (const auto r = quarn_measure::reading(quarn_measure::MeasureKind::Distance, std::vector<Point>{*p0, *p1}, *s);
            r) {
          m.page_distance = 1;
          m.real_distance = r->value;
          m.unit_text = s->unit;
          m.page_unit.reset();
          m.precision = s->precision;
        }
    }
  sync_ratio_text(m, preferred);
}

// The scale of the ratio fields for the page, or the viewport rectangle,
// queued as the view's edit.
void apply_scale(canvas::DocView& view, const quarn_engine::document::Document& doc, prefs::Unit preferred) {
  MeasureView& m = view.measure;
  const std::size_t page = view.current_page;
  const auto& pages = doc.info().pages;
  if (page >= pages.size() || !doc.has_object_layer()) return;
  const auto p0 = doc.measurement_to_user(page, {0, 0});
  const auto p1 = doc.measurement_to_user(page, {1, 0});
  if (!p0 || !p1) {
    m.message = !p0 ? p0.error() : p1.error();
    return;
  }
  auto scale = quarn_measure::Scale::ratio_of(*p0, *p1, m.page_distance, effective_page_unit(m, preferred),
                                              m.real_distance, m.unit_text, m.precision);
  if (!scale) {
    m.message = scale.error().message();
    return;
  }
  const auto& info = pages[page];
  std::array<double, 4> r{0, 0, info.size[0], info.size[1]};
  if (!m.entire_page) r = {m.viewport_rect[0], m.viewport_rect[1], m.viewport_rect[0] + m.viewport_rect[2],
                           m.viewport_rect[1] + m.viewport_rect[3]};
  const auto [ax, ay] = info.view_to_user(static_cast<float>(r[0]), static_cast<float>(r[1]));
  const auto [bx, by] = info.view_to_user(static_cast<float>(r[2]), static_cast<float>(r[3]));
  const quarn_engine::edit::Rect rect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  view.requests.queue_edit(quarn_engine::edit::SetMeasurementScale{m.viewport_name, std::move(*scale), page, rect});
}

// A label, then the field, on one row.
tk::Response text_row(tk::Ui& ui, std::string_view label, std::string& text, std::string_view salt, float width,
                      std::size_t limit, std::string hint = {}) {
  tk::Response out;
  ui.horizontal([&](tk::Ui& row) {
    if (!label.empty()) row.label(std::string(label));
    out = tk::TextEdit::single_line(text)
              .id(row.make_id(salt))
              .desired_width(width)
              .char_limit(limit)
              .hint_text(std::move(hint))
              .label(std::string(label))
              .show(row)
              .response;
  });
  return out;
}

// A label and its field of `field_width`, placed as one piece of a row that
// wraps: where a long translation leaves no room for the pair beside what
// came before, the pair goes on to the next line whole, never past the
// panel's edge and never apart.
void labelled_piece(tk::Ui& row, std::string_view label, float field_width,
                    const std::function<void(tk::Ui&)>& add) {
  const float gap = row.style().spacing.item_spacing.x;
  const tk::Vec2 text = row.ctx().text_size(label, row.style().body_size);
  const tk::Rect at = row.allocate_space({text.x + gap + field_width, text.y});
  tk::Ui piece = row.child(tk::Rect::from_min_max(at.min, {at.max.x, row.max_rect().max.y}));
  piece.horizontal(add);
  row.advance_past(piece.min_rect());
}

// `exact`: a typed number is kept with all its figures, the decimals only
// shape what is shown (a scale's distances must reproduce what was typed).
bool number(tk::Ui& ui, std::string_view salt, double& value, double lo, double hi, int decimals, float width,
            std::string_view label, bool exact = false) {
  const weft_ui::drag_number::Field field{std::pow(10.0, -std::min(decimals, 2)), lo, hi, decimals, "",
                                          exact};
  const auto out = weft_ui::drag_number::show(ui, ui.make_id(salt), value, field, {width, 24.0f});
  ui.ctx().access().node(out.response.id).label = std::string(label);
  return out.changed;
}

void information(tk::Ui& ui, const MeasureView& m, const theme::Tokens& tokens) {
  widgets::section_title(ui, "Measurement information");
  if (!m.reading) {
    line(ui, i18n::t("Click the first point to begin."), tokens.text_muted);
    return;
  }
  const quarn_measure::Reading& r = *m.reading;
  line(ui, r.label, tokens.text);
  line(ui, "X: " + quarn_measure::fixed(r.delta_x, 3) + "   Y: " + quarn_measure::fixed(r.delta_y, 3), tokens.text);
  line(ui, i18n::t("Angle") + ": " + quarn_measure::fixed(r.angle, 2) + "\u00b0", tokens.text);
  if (m.scale && !m.scale->ratio.empty()) line(ui, m.scale->ratio, tokens.text_muted);
}

void snapping_rows(tk::Ui& ui, MeasureView& m) {
  widgets::toggle(ui, m.snap, i18n::t("Snap to drawing"));
  if (!m.snap) return;
  ui.horizontal([&](tk::Ui& row) {
    widgets::toggle(row, m.snap_endpoints, i18n::t("Endpoints"));
    widgets::toggle(row, m.snap_midpoints, i18n::t("Midpoints"));
  });
  ui.horizontal([&](tk::Ui& row) {
    widgets::toggle(row, m.snap_intersections, i18n::t("Intersections"));
    widgets::toggle(row, m.snap_paths, i18n::t("Paths"));
  });
  ui.horizontal([&](tk::Ui& row) {
    const std::string label = i18n::t("Sensitivity");
    row.label(label);
    float value = static_cast<float>(m.snap_tolerance);
    // Whole steps from 1 to 20, the value shown beside the track.
    if (widgets::slider(row, row.make_id("snap-sensitivity"), value, 1, 20, 120, label).changed)
      m.snap_tolerance = std::round(value);
    widgets::text_line(row, std::to_string(static_cast<int>(std::lround(m.snap_tolerance))), 13.0f,
                       row.visuals().text_color());
  });
}

void scale_rows(tk::Ui& ui, MeasureView& m, const quarn_engine::document::Document& doc, prefs::Unit preferred,
                const theme::Tokens& tokens, Asked& asked) {
  // The drawing ratio as text, or one of the common ones.
  ui.horizontal([&](tk::Ui& row) {
    const tk::Response title = row.label(i18n::t("Drawing scale"));
    widgets::hover_text(row, title, i18n::t("Applying a scale switches units to m / mm."));
    const tk::Response field = tk::TextEdit::single_line(m.ratio_text)
                                   .id(row.make_id("ratio"))
                                   .desired_width(56)
                                   .char_limit(16)
                                   .hint_text("1:100")
                                   .label(i18n::t("Drawing scale"))
                                   .show(row)
                                   .response;
    if (field.changed) m.ratio_edited = true;
    if (field.lost_focus && m.ratio_edited) {
      m.ratio_edited = false;
      // The ratio (or the message) changes after this frame drew the
      // fields, and losing focus may be the last event for a while: the
      // next frame has to come anyway to show what the field did.
      row.ctx().request_repaint();
      if (auto n = parse_ratio(m.ratio_text))
        asked.ratio = *n;
      else
        m.message = i18n::t("Enter a scale such as 1:50.");
    }
  });
  // The common scales on a row of their own: beside the field they would
  // run past the panel's edge.
  ui.horizontal([&](tk::Ui& row) {
    const tk::Id combo = row.make_id("common-scales");
    weft_ui::combo::show(row, combo,
                         weft_ui::combo::ComboBox::with(combo).width(96).selected_text(
                             weft_ui::RichText(i18n::t("Common scales"))),
                         [&](tk::Ui& list) {
                           for (double n : kCommonScales) {
                             const std::string text = "1:" + quarn_measure::shortest_decimal(n);
                             if (list.selectable(text == m.ratio_text, text).clicked) asked.ratio = n;
                           }
                         });
  });

  // Paper = real.
  bool changed = false;
  ui.horizontal([&](tk::Ui& row) {
    changed |=
        number(row, "page-distance", m.page_distance, 0.000001, 1e9, 6, 64, i18n::t("Page distance"), true);
    const PageUnit shown = effective_page_unit(m, preferred);
    const tk::Id combo = row.make_id("page-unit");
    // The unit's box keeps its width whichever unit it shows, so "=" and the
    // real distance stay put when the unit changes: a narrower padding and
    // arrow leave room for the widest label, and a label wider still (another
    // font) is cut short rather than widen the box.
    row.scope([&](tk::Ui& narrow) {
      tk::Spacing& spacing = narrow.style_mut().spacing;
      spacing.button_padding.x = 4.0f;
      spacing.item_spacing.x = 4.0f;
      spacing.icon_width = 10.0f;
      weft_ui::combo::show(narrow, combo,
                           weft_ui::combo::ComboBox::with(combo)
                               .width(kPageUnitWidth)
                               .wrap_mode(tk::WrapMode::Truncate)
                               .selected_text(weft_ui::RichText(std::string(shown.label()))),
                           [&](tk::Ui& list) {
                             for (PageUnit::Kind k : kPageUnits) {
                               const PageUnit u(k);
                               if (list.selectable(u == shown, std::string(u.label())).clicked) {
                                 m.page_unit = u;
                                 changed = true;
                               }
                             }
                           });
    });
    row.label("=");
    changed |= number(row, "real-distance", m.real_distance, 0.000001, 1e12, 6, 72, i18n::t("Real distance"),
                      true);
  });
  // The unit and the decimals side by side, or the decimals under the unit
  // where they do not fit beside it (the Russian "Decimals").
  ui.horizontal_wrapped([&](tk::Ui& row) {
    const std::string before = m.unit_text;
    const std::string unit = i18n::t("Unit");
    labelled_piece(row, unit, 64, [&](tk::Ui& piece) { text_row(piece, unit, m.unit_text, "unit", 64, 12); });
    changed |= m.unit_text != before;
    const std::string decimals = i18n::t("Decimals");
    labelled_piece(row, decimals + " ", 44, [&](tk::Ui& piece) {
      piece.label(decimals + " ");
      double precision = m.precision;
      if (number(piece, "precision", precision, 0, 6, 0, 44, decimals))
        m.precision = static_cast<std::uint8_t>(std::clamp(precision, 0.0, 6.0));
    });
  });
  if (changed) sync_ratio_text(m, preferred);

  if (ui.button(i18n::t("Calibrate from two points")).clicked) asked.tool = Tool::Calibrate;
  widgets::toggle(ui, m.entire_page, i18n::t("Entire page"));
  if (!m.entire_page) {
    line(ui, i18n::t("Viewport rectangle in page points (x, y, width, height)"), tokens.text);
    // Two fields a row: all four in one row are wider than the panel.
    constexpr std::string_view kSalts[] = {"vp-x", "vp-y", "vp-w", "vp-h"};
    const std::string names[] = {i18n::t("X"), i18n::t("Y"), i18n::t("Width"), i18n::t("Height")};
    for (std::size_t first : {0u, 2u}) {
      ui.horizontal([&](tk::Ui& row) {
        for (std::size_t i = first; i < first + 2; ++i) {
          row.label(names[i] + ": ");
          number(row, kSalts[i], m.viewport_rect[i], i < 2 ? -1e9 : 0, 1e9, 2, 56, names[i]);
        }
      });
    }
  }
  text_row(ui, i18n::t("Viewport"), m.viewport_name, "viewport-name", 130, 128);
  ui.scope([&](tk::Ui& b) {
    b.set_enabled(doc.has_object_layer());
    if (b.button(i18n::t("Apply scale")).clicked) asked.apply = true;
  });
  if (m.message) line(ui, *m.message, kRed);
}

void saved(tk::Ui& ui, const MeasureView& m, const theme::Tokens& tokens, Asked& asked) {
  if (!m.listing) return;
  if (!m.listing->listing) {
    line(ui, m.listing->listing.error(), kRed);
    return;
  }
  const quarn_measure::Listing& listing = *m.listing->listing;
  line(ui, i18n::t("Saved measurements") + ": " + std::to_string(listing.measurements.size()), tokens.text);
  if (!listing.unsupported.empty()) {
    const tk::Response r = widgets::wrapped_text(
        ui, i18n::t("Unsupported measurements") + ": " + std::to_string(listing.unsupported.size()), body_font(),
        kOrange, false);
    std::string lines;
    for (const auto& u : listing.unsupported) {
      if (!lines.empty()) lines += '\n';
      lines += i18n::t("Page") + " " + std::to_string(u.page + 1) + ": " + u.reason;
    }
    widgets::hover_text(ui, r, lines);
  }
  const float height = std::clamp(24.0f * static_cast<float>(listing.measurements.size()), 24.0f, 200.0f);
  const tk::Rect avail = ui.available_rect();
  widgets::scroll_column(ui, ui.make_id("measurement-list"), tk::Rect::from_min_size(avail.min, {avail.width(), height}),
                               [&](tk::Ui& list) {
    for (std::size_t i = 0; i < listing.measurements.size(); ++i) {
      const quarn_measure::Measurement& s = listing.measurements[i];
      std::string text = i18n::t("Page") + " " + std::to_string(s.page + 1) + ": " + s.reading.label;
      if (!s.label.empty()) text += " " + s.label;
      if (list.button(text).clicked) asked.row = i;
    }
  });
  if (ui.button(i18n::t("Export measurements as CSV")).clicked) asked.export_csv = true;
}

}  // namespace

void panel_body(tk::Ui& ui, tool_pane::Pane& pane, const theme::Tokens& tokens) {
  // The widgets' outlines in the theme's colours, with 4-point corners.
  {
    tk::Visuals& v = ui.style_mut().visuals;
    v.widgets.noninteractive.bg_stroke = {1.0f, tokens.border};
    v.widgets.inactive.bg_stroke = {1.0f, tokens.border};
    v.widgets.hovered.bg_stroke = {1.0f, tokens.text_muted};
    v.widgets.active.bg_stroke = {1.0f, tokens.accent};
    v.widgets.open.bg_stroke = {1.0f, tokens.accent};
    for (tk::WidgetVisuals* w : {&v.widgets.noninteractive, &v.widgets.inactive, &v.widgets.hovered,
                                 &v.widgets.active, &v.widgets.open})
      w->rounding = 4.0f;
  }
  canvas::DocView* view = pane.view;
  if (!view || !pane.doc) {
    line(ui, i18n::t("Open a PDF to measure it."), tokens.text_muted);
    return;
  }
  const quarn_engine::document::Document& doc = *pane.doc;
  MeasureView& m = view->measure;
  const prefs::Unit preferred = pane.units;
  const auto* measuring = std::get_if<::quarn_desktop::state::tool::Measure>(&pane.tools.quick_tool);
  const std::optional<Tool> active = measuring ? tool_from_name(measuring->name) : std::nullopt;
  Asked asked;

  // 1. The kind of measurement.
  ui.horizontal([&](tk::Ui& row) {
    for (Tool t : {Tool::Distance, Tool::Perimeter, Tool::Area}) {
      static constexpr std::string_view kNames[] = {"Distance", "Perimeter", "Area"};
      if (row.selectable(active == t, i18n::t(kNames[static_cast<std::size_t>(t)])).clicked) asked.tool = t;
    }
  });

  // 2, 3. The saved measurements of this revision, and the scale fields of
  // the page shown.
  if (!m.listing || m.listing->revision != doc.changes()) m.listing = ListingCache{doc.changes(), doc.measurements()};
  if (m.entry_page != view->current_page) {
    m.entry_page = view->current_page;
    fill_entry(m, doc, view->current_page, preferred);
  }

  // 4. How to measure.
  line(ui, i18n::t("Click vertices. Enter or double-click finishes a perimeter or area. Click the first point to close an area."),
       tokens.text_muted);
  line(ui, i18n::t("Shift constrains to 45 degrees. Backspace removes a vertex. Escape cancels."), tokens.text_muted);
  ui.separator();

  // 5, 6. What is being measured, and the label new measurements get.
  information(ui, m, tokens);
  text_row(ui, i18n::t("Label"), m.label, "label", 130, 128);

  // 7. Snapping.
  ui.separator();
  snapping_rows(ui, m);

  // 8 to 15. The drawing scale.
  ui.separator();
  scale_rows(ui, m, doc, preferred, tokens, asked);
  ui.separator();

  // 17. The saved measurements.
  saved(ui, m, tokens, asked);

  // 16, 18. A typed ratio becomes a scale in metres over millimetres of
  // paper, applied at once.
  if (asked.ratio) {
    m.unit_text = "m";
    m.page_unit = PageUnit::Kind::Millimetre;
    m.page_distance = 1;
    m.real_distance = *asked.ratio / 1000;
    m.ratio_text = "1:" + quarn_measure::shortest_decimal(*asked.ratio);
    m.message.reset();
    asked.apply = true;
  }
  if (asked.apply) {
    apply_scale(*view, doc, preferred);
    ui.ctx().request_repaint();
  }

  // 19. The requests of the frame.
  if (asked.row && m.listing && m.listing->listing && *asked.row < m.listing->listing->measurements.size()) {
    const quarn_measure::Measurement& s = m.listing->listing->measurements[*asked.row];
    view->go_to_page(s.page);
    m.reading = s.reading;
    m.scale = s.scale;
    pane.tools.quick_tool = ::quarn_desktop::state::tool::Select{};
  }
  if (asked.tool) {
    m.cancel();
    pane.tools.quick_tool = ::quarn_desktop::state::tool::Measure{std::string(tool_name(*asked.tool))};
  }
  if (asked.export_csv) pane.commands.push_back("measure.export");
}

}  // namespace quarn_desktop::tools::measure_ui

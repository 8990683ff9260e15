/*
 * Measures, wraps, cuts and paints text for the widgets. Wrapped text takes one of two paths:
 * without right-to-left characters it goes straight to the toolkit's layout, otherwise the bidi
 * code breaks it into lines, which stay in the context's memory between frames. The single-row
 * painters centre their text on a given y and clip it to a width; one finds the cut by measuring
 * candidates, the other leaves it to the toolkit. Measuring and painting in the bidi path share
 * one layout helper, so a measured width is the width drawn.
 */
#include "quarn_desktop/widgets/text.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "quarn_desktop/i18n/bidi.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/access.hpp"

namespace quarn_desktop::widgets {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr std::size_t kMaxCacheEntries = 256;
// Bounds the wrapping work for a label that shows one line anyway; text past this many characters
// is not measured.
constexpr std::size_t kTruncateChars = 1024;
constexpr std::size_t kPaintLeftChars = 160;
constexpr float kPaintLeftHalfHeight = 14.0f;

using Lines = std::vector<i18n::bidi::Line>;
using WrapCache = std::unordered_map<std::uint64_t, std::shared_ptr<const Lines>>;

tk::Id cache_key() { return tk::Id::from("quarn.widgets.wrapped-lines"); }

// The result depends on the order of the calls, so the values of a key must be mixed in the same
// sequence each time.
void mix(std::uint64_t& h, std::uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }
// Takes the exact bit pattern, so two widths that differ by a fraction of a point get separate
// cache entries.
std::uint64_t bits(float f) {
  std::uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The byte length of the first `n` characters of `text`.
std::size_t prefix_bytes(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  // Steps over whole characters, so the returned offset never splits a multi-byte one; a shorter
  // text gives its full length.
  for (std::size_t k = 0; k < n && i < text.size(); ++k) quarn_platform::utf8::next_lossy(text, i);
  return i;
}

std::shared_ptr<const tk::Galley> one_line(const tk::Context& ctx, std::string_view text, const tk::FontId& font,
                                           tk::Color32 colour) {
  return ctx.fonts().layout_simple(text, font, colour);
}

}  // namespace

// One character from the Hebrew, Arabic and neighbouring blocks, or from their presentation forms,
// is enough; the scan stops at the first, so a mostly Latin text with one Hebrew letter takes the
// bidi path.
bool has_rtl(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = quarn_platform::utf8::next_lossy(text, i);
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) ||
        (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF))
      return true;
  }
  return false;
}

std::size_t wrapped_cache_size(const tk::Context& ctx) {
  // Only looks the cache up and does not create it, so the answer is 0 until some right-to-left
  // text has been wrapped.
  const WrapCache* cache = ctx.memory().get<WrapCache>(cache_key());
  return cache ? cache->size() : 0;
}

tk::Response wrapped_text(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 colour,
                          bool truncate) {
  tk::Context& ctx = ui.ctx();
  const float available = ui.available_size().x;
  if (!has_rtl(text)) {
    // Left-to-right text is the toolkit's own wrapping (or cut) label.
    tk::TextFormat format{font, colour};
    tk::LayoutJob job = truncate ? tk::LayoutJob::single_row(text, format, std::max(available, 0.0f))
                                 : tk::LayoutJob::simple(text, format, std::max(available, 0.0f));
    auto galley = ctx.fonts().layout(std::move(job));
    tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::hover());
    ui.painter().galley(r.rect.min, *galley);
    tk::AccessNode& node = ctx.access().node(r.id);
    node.role = tk::Role::Label;
    node.label = std::string(text);
    return r;
  }

  // At least one point, because this width is both the limit for wrapping and the width of the
  // allocated rectangle.
  const float w = std::max(available, 1.0f);
  // The key covers what decides the line breaks. The colour is left out: cached lines hold text
  // and direction, and their galleys are laid out again on every call with the colour asked for.
  std::uint64_t key = std::hash<std::string_view>{}(text);
  mix(key, bits(font.size));
  mix(key, std::hash<std::string>{}(font.family.name));
  mix(key, bits(w));
  mix(key, bits(ctx.zoom_factor()));
  mix(key, truncate ? 1 : 0);
  WrapCache& cache = ctx.memory().get_or_insert<WrapCache>(cache_key());
  // A share of the lines, so they stay valid here whatever later happens to the cache entry.
  std::shared_ptr<const Lines> lines;
  if (auto it = cache.find(key); it != cache.end()) {
    lines = it->second;
  } else {
    std::string_view source = text;
    bool cut = false;
    if (truncate) {
      std::size_t end = prefix_bytes(text, kTruncateChars);
      cut = end < text.size();
      source = text.substr(0, end);
    }
    // Truncation sets the ellipsis's width aside before wrapping, so the line still fits once it
    // is appended: 200 points with an ellipsis of 10 wraps at 190.
    float wrap_width = w - (truncate ? text_width(ctx, kEllipsis, font) : 0.0f);
    Lines wrapped = i18n::bidi::wrap(source, [&](std::string_view s) { return text_width(ctx, s, font) <= wrap_width; });
    // A single line that came from the whole text is left without an ellipsis. The resize also
    // makes sure that there is a front line to append to.
    if (truncate && (cut || wrapped.size() > 1)) {
      wrapped.resize(1);
      wrapped.front().text += kEllipsis;
    }
    lines = std::make_shared<const Lines>(std::move(wrapped));
    // The whole cache is dropped at the limit instead of single entries; labels still on show are
    // simply wrapped again at their next drawing.
    if (cache.size() >= kMaxCacheEntries) cache.clear();
    cache.emplace(key, lines);
  }

  // Laid out before anything is painted, since the rectangle can only be allocated once the
  // heights of the lines are summed.
  std::vector<std::shared_ptr<const tk::Galley>> galleys;
  float height = 0.0f;
  for (const i18n::bidi::Line& line : *lines) {
    // Each line takes its direction from its own first strong character;
    // its placement in the rectangle follows below.
    galleys.push_back(one_line(ctx, line.text, font, colour));
    height += galleys.back()->size().y;
  }
  tk::Response r = ui.allocate_exact({w, height}, tk::Sense::hover());
  tk::AccessNode& node = ctx.access().node(r.id);
  node.role = tk::Role::Label;
  node.label = std::string(text);
  tk::Painter painter = ui.painter();
  float y = r.rect.min.y;
  for (std::size_t i = 0; i < galleys.size(); ++i) {
    const tk::Galley& g = *galleys[i];
    // A line without glyphs paints nothing but still advances y below, so blank lines keep their
    // gap.
    if (!g.rows.empty() && !g.rows.front().glyphs.empty()) {
      float x = (*lines)[i].rtl ? r.rect.max.x - g.size().x : r.rect.min.x;
      painter.galley({x, y}, g);
    }
    y += g.size().y;
  }
  return r;
}

float text_width(const tk::Context& ctx, std::string_view text, const tk::FontId& font) {
  if (text.empty()) return 0.0f;
  // The colour is only there to satisfy the layout call; it has no part in the width.
  return one_line(ctx, text, font, tk::Color32::white())->rect.width();
}

// Tries, in turn, the whole text, the longest prefix with an ellipsis, the ellipsis alone and
// finally the empty string, which callers take as nothing to paint.
std::string fit_left(const tk::Context& ctx, std::string_view text, const tk::FontId& font, float max_width) {
  if (!(std::isfinite(max_width) && max_width > 0.0f)) return {};
  const std::size_t end = prefix_bytes(text, kPaintLeftChars);
  std::string_view prefix = text.substr(0, end);
  // Text beyond the character limit never returns whole, even where its prefix would fit, because
  // the ellipsis has to show that something is missing.
  if (end == text.size() && text_width(ctx, prefix, font) <= max_width) return std::string(prefix);
  // Drop one character at a time from the end of the prefix.
  std::vector<std::size_t> bounds;
  // Collects the end offset of each character: "abcd" gives 1, 2, 3, 4, and with the last one
  // removed the first candidate is "abc" with the ellipsis.
  for (std::size_t i = 0; i < prefix.size();) {
    quarn_platform::utf8::next_lossy(prefix, i);
    bounds.push_back(i);
  }
  if (!bounds.empty()) bounds.pop_back();  // the whole prefix was tried (or is too long)
  // From the longest prefix down, so the first that fits is the best. Each try lays the text out
  // afresh, which the character limit keeps bounded.
  for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
    std::string candidate = std::string(prefix.substr(0, *it)) + kEllipsis;
    if (text_width(ctx, candidate, font) <= max_width) return candidate;
  }
  if (text_width(ctx, kEllipsis, font) <= max_width) return kEllipsis;
  return {};
}

void paint_left(tk::Ui& ui, tk::Vec2 at, std::string_view text, const tk::FontId& font, tk::Color32 colour,
                float max_width) {
  // A width that is zero, negative or not finite gives an empty string, so the clip below is built
  // from a usable width only.
  std::string shown = fit_left(ui.ctx(), text, font, max_width);
  if (shown.empty()) return;
  auto galley = one_line(ui.ctx(), shown, font, colour);
  // `at.y` is the middle of the row: the clip reaches 14 points above and below it and stays
  // inside the area the ui may paint.
  tk::Rect clip = tk::Rect::from_min_max({at.x, at.y - kPaintLeftHalfHeight}, {at.x + max_width, at.y + kPaintLeftHalfHeight})
                      .intersect(ui.clip_rect());
  ui.painter().with_clip(clip).galley({at.x, at.y - galley->size().y * 0.5f}, *galley);
}

void row_text(tk::Ui& ui, float x, float y, std::string_view text, const tk::FontId& font, tk::Color32 colour,
              float max_width) {
  // An unusable width becomes zero, which leaves an empty clip and so no visible text.
  const float width = std::isfinite(max_width) ? std::max(max_width, 0.0f) : 0.0f;
  auto galley = ui.ctx().fonts().layout(tk::LayoutJob::single_row(text, tk::TextFormat{font, colour}, width));
  // Only the sides are narrowed to the row's width; above and below, the ui's own clip applies.
  tk::Rect clip = tk::Rect::from_min_max({x, ui.clip_rect().min.y}, {x + width, ui.clip_rect().max.y})
                      .intersect(ui.clip_rect());
  ui.painter().with_clip(clip).galley({x, y - galley->size().y * 0.5f}, *galley);
}

void section_title(tk::Ui& ui, std::string_view title) {
  constexpr float kTitleSize = 10.5f;
  constexpr float kTitleLetterSpacing = 0.6f;
  ui.add_space(10.0f);
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  std::string upper = i18n::upper_label(title);
  tk::TextFormat format{{kTitleSize, tk::FontFamily::named("semibold")}, t.text_faint};
  format.letter_spacing = kTitleLetterSpacing;
  tk::LayoutJob job = tk::LayoutJob::simple(upper, format, std::max(ui.available_size().x, 0.0f));
  // Aligns the title with the direction of the interface language, whatever script the title
  // itself is in.
  job.halign = i18n::bidi::ui_direction();
  auto galley = ui.ctx().fonts().layout(std::move(job));
  tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::hover());
  ui.painter().galley(r.rect.min, *galley);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Label;
  node.label = upper;
  ui.add_space(2.0f);
}

bool typing_into(const tk::Response& response) { return response.has_focus; }

}  // namespace quarn_desktop::widgets

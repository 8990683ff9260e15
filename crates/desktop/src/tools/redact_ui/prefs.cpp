// The redaction record, its stored form, the edit of one mark, and the pure
// parts of page marking and of the text search.

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "quarn_desktop/tools/redact_ui.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_redact/patterns.hpp"

namespace quarn_desktop::tools::redact_ui {

using nlohmann::json;
namespace codes = quarn_redact::codes;

namespace {

// Counted in Unicode scalar values, not bytes; applied when a stored record is read.
constexpr std::size_t kOverlayChars = 1000;
// Stored names of the fonts, indexed by the numeric value of OverlayFont. from_json must go on
// recognising them, since a name it doesn't know becomes Helvetica.
constexpr std::array<std::string_view, 3> kFontKeys{"Helv", "TiRo", "Cour"};

json colour_json(const Colour& c) { return json::array({c[0], c[1], c[2]}); }

// JSON has no notation for infinity or NaN. The null written instead is not a number to from_json,
// which then keeps the default.
json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// Both bounds are included. A value outside them is refused, not clamped, so a stored size of 401
// leaves the default and does not become 400. NaN needs its own test because it would pass both
// comparisons.
std::optional<double> number_in(const json& v, double lo, double hi) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d) || d < lo || d > hi) return std::nullopt;
  return d;
}

// All or nothing: three numbers from 0 to 1 make a colour, while [0.2, 0.5, 1.5] gives none at
// all.
std::optional<Colour> colour_of(const json& v) {
  if (!v.is_array() || v.size() != 3) return std::nullopt;
  Colour c{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto d = number_in(v[i], 0.0, 1.0);
    if (!d) return std::nullopt;
    c[i] = *d;
  }
  return c;
}

// The first `limit` scalar values of the text.
std::string first_chars(const std::string& text, std::size_t limit) {
  // next_lossy moves `pos` past one whole character, so the cut never falls inside a multi-byte
  // one. With a limit of 1, "éa" stops at byte 2 and gives "é".
  std::size_t pos = 0;
  for (std::size_t n = 0; n < limit && pos < text.size(); ++n) quarn_platform::utf8::next_lossy(text, pos);
  return text.substr(0, pos);
}

}  // namespace

// `make_default` is left out on purpose of the format: from_json sets it itself. A null fill means
// "no colour", which differs from a missing key.
json RedactPrefs::to_json() const {
  json o = json::object();
  o["fill"] = fill ? colour_json(*fill) : json(nullptr);
  o["use_overlay"] = use_overlay;
  o["overlay"] = overlay;
  o["use_code"] = use_code;
  o["code_set"] = std::string(code_set.key());
  o["codes"] = codes;
  o["font"] = std::string(kFontKeys[static_cast<std::size_t>(font)]);
  o["size"] = finite_or_null(size);
  o["color"] = colour_json(color);
  o["align"] = align;
  o["repeat"] = repeat;
  o["outline"] = colour_json(outline);
  o["hover_fill"] = colour_json(hover_fill);
  o["opacity"] = finite_or_null(opacity);
  return o;
}

// Refuses a value that is not an object. Beyond that each key stands on its own: one that is
// missing or unusable leaves the default of a fresh record, and the others are still read.
std::optional<RedactPrefs> RedactPrefs::from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  RedactPrefs p;
  // Points into `value`, so the result is good for as long as `value` lives; null if the key is
  // missing.
  auto key = [&](const char* name) -> const json* {
    auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
  };
  // Null clears the fill, while a missing key or a malformed colour leaves the default.
  if (const json* v = key("fill")) {
    if (v->is_null())
      p.fill.reset();
    else if (auto c = colour_of(*v))
      p.fill = *c;
  }
  if (const json* v = key("use_overlay"); v && v->is_boolean()) p.use_overlay = v->get<bool>();
  if (const json* v = key("overlay"); v && v->is_string()) p.overlay = first_chars(v->get<std::string>(), kOverlayChars);
  if (const json* v = key("use_code"); v && v->is_boolean()) p.use_code = v->get<bool>();
  // Has to be read before the codes, which are matched against the set chosen here. An unknown id
  // keeps the default set.
  if (const json* v = key("code_set"); v && v->is_string())
    if (auto set = codes::CodeSet::from_id(v->get<std::string>())) p.code_set = *set;
  // For a set holding A, B, C in that order, the stored array [C, A, C, X] gives A, C.
  if (const json* v = key("codes"); v && v->is_array()) {
    // The set's own order, each code once, whatever the array held.
    for (std::string_view code : p.code_set.codes())
      for (const json& e : *v)
        if (e.is_string() && e.get<std::string>() == code) {
          p.codes.emplace_back(code);
          break;
        }
  }
  if (const json* v = key("font"); v && v->is_string()) {
    // Takes the stored keys and some longer names. Any other string selects Helvetica, whereas a
    // value that is no string keeps the default.
    const std::string f = v->get<std::string>();
    if (f == "TiRo" || f == "TimesRoman" || f == "Times-Roman")
      p.font = OverlayFont::TimesRoman;
    else if (f == "Cour" || f == "Courier")
      p.font = OverlayFont::Courier;
    else
      p.font = OverlayFont::Helvetica;
  }
  // The 0 at the lower end is the auto-size value and must stay allowed.
  if (const json* v = key("size"))
    if (auto d = number_in(*v, 0.0, 400.0)) p.size = *d;
  if (const json* v = key("color"))
    if (auto c = colour_of(*v)) p.color = *c;
  // A whole number only: 1.0 is a float and keeps the default.
  if (const json* v = key("align"); v && (v->is_number_unsigned() || v->is_number_integer())) {
    // Checked at full width before narrowing: 258 cast to std::uint8_t first would be 2 and pass
    // as a valid alignment.
    const auto a = v->get<std::int64_t>();
    if (a >= 0 && a <= 2) p.align = static_cast<std::uint8_t>(a);
  }
  if (const json* v = key("repeat"); v && v->is_boolean()) p.repeat = v->get<bool>();
  if (const json* v = key("outline"))
    if (auto c = colour_of(*v)) p.outline = *c;
  if (const json* v = key("hover_fill"))
    if (auto c = colour_of(*v)) p.hover_fill = *c;
  if (const json* v = key("opacity"))
    if (auto d = number_in(*v, 0.0, 1.0)) p.opacity = *d;
  p.make_default = true;
  return p;
}

// Empty when the overlay is off, even if text or codes are still kept in the record.
std::string RedactPrefs::overlay_text() const {
  if (!use_overlay) return {};
  if (!use_code) return overlay;
  auto text = code_set.overlay(codes);
  return text ? *text : std::string();
}

// Builds the edit that adds one mark and applies nothing. All quads go into a single mark, so a
// selection over several lines is one item on the page.
quarn_engine::edit::Edit RedactPrefs::mark(std::size_t page, std::vector<Quad> quads, std::string author) const {
  namespace types = quarn_annot::types;
  types::shapes::Redact shape;
  shape.font_size = size;
  shape.text_color = color;
  shape.alignment = align;
  shape.font = static_cast<std::uint8_t>(font);
  shape.repeat = repeat;
  shape.quads = std::move(quads);
  // Resolved to plain text now, so later changes to the settings do not reach marks already made.
  shape.overlay = overlay_text();
  types::NewAnnotation a;
  a.page = page;
  a.shape.value = std::move(shape);
  // The fill may be absent, meaning no colour. The style's colour is the outline; the colour of
  // the overlay text went into the shape.
  a.style.fill = fill;
  a.style.color = outline;
  // std::clamp would pass NaN through, so a value that is not finite becomes fully opaque first.
  a.style.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
  a.style.width = 1;
  a.author = std::move(author);
  return quarn_engine::edit::AddComment{std::move(a)};
}

// A quad over the whole page, whichever corners the box names first. The order is both corners at
// the larger y, then both at the smaller: a box {0, 0, 612, 792} gives {0, 792, 612, 792, 0, 0,
// 612, 0}.
Quad page_quad(const quarn_render::inspect::model::PageInfo& page) {
  // A coordinate that is not a number gives way to the other.
  auto lo = [](float a, float b) { return static_cast<double>(std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b)); };
  auto hi = [](float a, float b) { return static_cast<double>(std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b)); };
  const auto& b = page.bbox;
  const double x0 = lo(b[0], b[2]), x1 = hi(b[0], b[2]), y0 = lo(b[1], b[3]), y1 = hi(b[1], b[3]);
  return {x0, y1, x1, y1, x0, y0, x1, y0};
}

// Turns page numbers into indexes: 3 to 5 gives 2, 3, 4. A start of 0 is taken as page 1, the end
// is cut to the page count, and a start beyond it gives no pages. So the indexes returned are
// below `page_count`.
std::vector<std::size_t> draft_pages(const RedactPagesDraft& draft, std::size_t current_page, std::size_t page_count) {
  if (draft.current) {
    if (current_page < page_count) return {current_page};
    return {};
  }
  std::vector<std::size_t> out;
  const std::size_t from = draft.from == 0 ? 0 : draft.from - 1;
  const std::size_t to = std::min<std::size_t>(draft.to, page_count);
  for (std::size_t p = from; p < to; ++p) out.push_back(p);
  return out;
}

// A single phrase is returned as typed, with its outer spaces. Patterns have no phrases, so a
// caller must look at the mode before taking an empty list for nothing to search.
std::vector<std::string> search_phrases(const SearchDraft& draft) {
  switch (draft.mode) {
    case SearchMode::Single: {
      // White space as Unicode defines it: a phrase of no-break or ideographic
      // spaces has nothing to find either.
      const std::u32string chars = quarn_platform::utf8::decode_lossy(draft.text);
      // True for empty text as well, since all_of over no characters holds.
      const bool blank = std::all_of(chars.begin(), chars.end(),
                                     [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); });
      if (blank) return {};
      return {draft.text};
    }
    case SearchMode::Multiple: return quarn_redact::patterns::word_list(draft.words);
    case SearchMode::Patterns: return {};
  }
  return {};
}

// Hits come phrase by phrase and are not merged: with "tax" and "tax return" both listed, the same
// place can be returned twice.
std::vector<std::pair<std::size_t, std::size_t>> find_ranges(const SearchDraft& draft,
                                                              const std::vector<std::string>& phrases,
                                                              const quarn_render::text::PageText& text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (draft.mode != SearchMode::Patterns) {
    for (const std::string& phrase : phrases)
      for (const auto& hit : text.find_opts_limited(phrase, draft.case_sensitive, draft.whole_words,
                                                    std::numeric_limits<std::size_t>::max()))
        out.push_back(hit);
    return out;
  }
  // Patterns are matched on a text prepared for them, whose offsets are not those of the page.
  // glyphs() maps a match back, and one it can't map is dropped.
  const auto chars = text.pattern_text();
  // The cap is the last index of kPatternNames, so the pattern searched is the one the dialog
  // shows for an index too large.
  const auto pattern = static_cast<quarn_redact::patterns::Pattern>(std::min<std::uint8_t>(draft.pattern, 5));
  for (const auto& r : quarn_redact::patterns::find(pattern, chars.chars))
    if (auto hit = chars.glyphs(r.start, r.end)) out.push_back(*hit);
  return out;
}

// One quad for each rectangle text.line_rects gives, turned from view to page coordinates; a match
// running over a line break can so need two. May be empty, which the caller has to check.
std::vector<Quad> range_quads(const quarn_render::text::PageText& text, std::pair<std::size_t, std::size_t> range,
                              const quarn_render::inspect::model::PageInfo& page) {
  std::vector<Quad> out;
  for (const auto& r : text.line_rects(range.first, range.second))
    out.push_back(page.view_rect_to_quad(r[0], r[1], r[2], r[3]));
  return out;
}

// Starts with a row for each known kind, empty and unchecked, then fills in what the report holds.
// Kinds found are ticked from the start.
std::vector<HiddenChoice> hidden_choices(const quarn_redact::sanitize::ScanReport& report) {
  std::vector<HiddenChoice> rows;
  for (auto kind : quarn_redact::sanitize::kHiddenKinds) rows.push_back(HiddenChoice{0, kind, false, false});
  for (const auto& k : report.kinds) {
    // The kind's numeric value picks the row, so kHiddenKinds has to list the kinds in enum order.
    // A value past the last row is skipped.
    const auto i = static_cast<std::size_t>(k.kind);
    if (i >= rows.size()) continue;
    rows[i].count = k.count;
    rows[i].checked = k.checked();
    rows[i].ticked = k.count > 0;
  }
  return rows;
}

}  // namespace quarn_desktop::tools::redact_ui

// Reading a content unit's shown strings: the content interpreter walks the
// operators and keeps the graphics and text state; this device turns each
// text run into a Shown record with its geometry, words, marked-content
// context (blocks, layers, ActualText, break tags) and the state it was drawn
// in. Forms are left to the callers, which read them from the call records.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "line_builder.hpp"
#include "quarn_edit/text/fallback.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::interp {

using quarn_content::GraphicsState;
using quarn_content::OpCode;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

namespace {

constexpr std::size_t kMaxActualText = 4000000;
// Each saved state is a full copy of the text state; hostile content could
// otherwise nest millions of q operators. Saves beyond this depth are
// counted and their Q operators skipped, so pairs stay matched.
constexpr std::size_t kMaxSaved = 4096;

// Integers and reals; anything else is no number.
std::optional<double> num(const Object& o) { return o.as_f64(); }

Box union_box(const Box& a, const Box& b) {
  auto lo = [](double x, double y) { return std::isnan(x) ? y : std::isnan(y) ? x : std::min(x, y); };
  auto hi = [](double x, double y) { return std::isnan(x) ? y : std::isnan(y) ? x : std::max(x, y); };
  return {lo(a[0], b[0]), lo(a[1], b[1]), hi(a[2], b[2]), hi(a[3], b[3])};
}

bool has_rtl_letter(std::string_view text) {
  // Read in place: this runs for every string read, most of them short.
  for (std::size_t pos = 0; pos < text.size();)
    if (is_rtl_letter(quarn_platform::utf8::next_lossy(text, pos))) return true;
  return false;
}

bool block_tag(std::string_view tag) {
  static constexpr std::string_view kBlockTags[] = {"P", "H", "H1", "H2", "H3", "H4", "H5", "H6", "LI", "TD", "TH"};
  return std::find(std::begin(kBlockTags), std::end(kBlockTags), tag) != std::end(kBlockTags);
}

struct ActualText {
  std::size_t reported = 0;
  std::size_t bdc = 0;
  std::string text;
};

// What a Ts says about its font beyond the metrics: the Type 3 fallback it
// stands for and why its writing mode could not be read.
struct FontInfo {
  std::shared_ptr<const quarn_content::Font> font;  // keeps the key's address taken
  std::optional<std::string> fallback;
  std::shared_ptr<const std::string> encoding_error;
};

// What a font of the interpreter says beyond its metrics.
FontInfo info_of(const std::shared_ptr<const quarn_content::Font>& font, const std::vector<GivenFont>& given) {
  for (const auto& g : given)
    if (g.font == font) return FontInfo{font, g.fallback, g.encoding_error};
  FontInfo i{font, std::nullopt, nullptr};
  if (font->dict && fallback::is_type3_fallback(*font->dict)) i.fallback = font->metrics->font_name;
  if (font->writing_mode_error)
    i.encoding_error = std::make_shared<const std::string>(EditError(*font->writing_mode_error).message());
  return i;
}

// The record of an interpreter state; `info` tells about its font.
template <typename Info>
Ts record_of(const GraphicsState& g, Info&& info) {
  Ts ts;
  ts.line_width = g.line_width;
  ts.fill = g.fill.ops;
  ts.gs.blend = g.blend;
  ts.gs.soft_mask = g.soft_mask;
  ts.fill_alpha = g.fill_alpha;
  ts.stroke_alpha = g.stroke_alpha;
  ts.stroke = g.stroke.ops;
  for (const auto& e : g.ext) ts.selections.push_back({e.soft_mask_ctm, e.name});
  ts.dash = g.dash;
  ts.dash_phase = g.dash_phase;
  ts.ctm = g.ctm;
  const auto& t = g.text;
  ts.size = t.size;
  ts.char_spacing = t.char_spacing;
  ts.word_spacing = t.word_spacing;
  ts.horizontal_scaling = t.scaling;
  ts.leading = t.leading;
  ts.rise = t.rise;
  ts.render_mode = t.render_mode;
  ts.line_cap = g.line_cap;
  if (t.font) {
    const FontInfo& i = info(t.font);
    ts.font = FontSel{t.font_name, t.font->metrics, t.font};
    ts.fallback_font = i.fallback;
    ts.vertical = t.font->vertical;
    ts.encoding_error = i.encoding_error;
  }
  return ts;
}

// Exactly the same number, bit for bit: a state is shared only where a copy
// would say the same, down to the sign of a zero.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool same_bits(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
}
bool same_bits(const Matrix& a, const Matrix& b) {
  return same_bits(a.a, b.a) && same_bits(a.b, b.b) && same_bits(a.c, b.c) && same_bits(a.d, b.d) &&
         same_bits(a.e, b.e) && same_bits(a.f, b.f);
}
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) { return same_bits(x, y); });
}
// The same operator of the content: name, operands and where it stands.
bool same_source(const std::vector<Op>& a, const std::vector<Op>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Op& x, const Op& y) {
    return x.start == y.start && x.end == y.end && x.name == y.name && x.operands == y.operands;
  });
}

// Whether `ts` is what record_of would make of `g` (the font's own details
// follow from the font, which is compared by identity).
bool records(const Ts& ts, const GraphicsState& g) {
  const auto& t = g.text;
  if (!same_bits(ts.ctm, g.ctm) || !same_bits(ts.size, t.size) || !same_bits(ts.char_spacing, t.char_spacing) ||
      !same_bits(ts.word_spacing, t.word_spacing) || !same_bits(ts.horizontal_scaling, t.scaling) ||
      !same_bits(ts.leading, t.leading) || !same_bits(ts.rise, t.rise) || ts.render_mode != t.render_mode ||
      ts.line_cap != g.line_cap || !same_bits(ts.line_width, g.line_width) ||
      !same_bits(ts.fill_alpha, g.fill_alpha) || !same_bits(ts.stroke_alpha, g.stroke_alpha) ||
      !same_bits(ts.dash_phase, g.dash_phase) || !same_bits(ts.dash, g.dash))
    return false;
  if (t.font ? !(ts.font && ts.font->source == t.font && ts.font->name == t.font_name) : ts.font.has_value())
    return false;
  if (ts.gs.blend != g.blend || ts.gs.soft_mask != g.soft_mask) return false;
  if (ts.selections.size() != g.ext.size()) return false;
  for (std::size_t i = 0; i < g.ext.size(); ++i) {
    const auto& a = ts.selections[i].soft_mask_ctm;
    const auto& b = g.ext[i].soft_mask_ctm;
    if (ts.selections[i].name != g.ext[i].name || a.has_value() != b.has_value() || (a && !same_bits(*a, *b)))
      return false;
  }
  return same_source(ts.fill, g.fill.ops) && same_source(ts.stroke, g.stroke.ops);
}

class Reader : public quarn_content::Device {
 public:
  Reader(const quarn_cos::document::Document& doc, FontCache& fonts, Carry& carry, std::vector<CallRecord>* calls,
         const Dict* properties)
      : doc_(doc), fonts_(fonts), carry_(carry), calls_(calls), properties_(properties) {}

  Ts text_state(const GraphicsState& g) {
    return record_of(g, [&](const std::shared_ptr<const quarn_content::Font>& f) -> const FontInfo& { return info(f); });
  }

  // The state as a shared record: the last one made while the state stays
  // the same (most strings of a page are drawn in a few states).
  std::shared_ptr<const Ts> shared_state(const GraphicsState& g) {
    if (!last_state_ || !records(*last_state_, g)) last_state_ = std::make_shared<const Ts>(text_state(g));
    return last_state_;
  }

  void start(const GraphicsState& g) { object_state_ = shared_state(g); }
  void set_placed(std::vector<detail::Placement>* placed) { placed_ = placed; }
  void keep_glyph_boxes(bool keep) { glyph_boxes_ = keep; }
  bool failed() const { return failed_; }
  void set_core(quarn_content::Carry* core) { core_ = core; }

  void before(std::size_t index, const Op& op, const GraphicsState& gs) override {
    if (failed_) return;
    switch (quarn_content::op_code(op.name)) {
      case OpCode::BT:
        object_state_ = shared_state(gs);
        object_op_ = index;
        ++objects_;
        break;
      case OpCode::Do:
        if (calls_ && !op.operands.empty())
          if (auto name = op.operands[0].as_name()) calls_->push_back({index, std::string(*name), text_state(gs)});
        break;
      case OpCode::BMC:
      case OpCode::BDC:
        open_marked(index, op);
        break;
      case OpCode::EMC:
        close_marked(index);
        break;
      default:
        break;
    }
  }

  void after(std::size_t, const Op& op, const GraphicsState& gs) override {
    if (failed_ || quarn_content::op_code(op.name) != OpCode::Tf || !gs.text.font) return;
    const FontInfo& i = info(gs.text.font);
    fonts_.try_emplace(gs.text.font_name,
                       FontEntry{gs.text.font->metrics, i.fallback, gs.text.font->vertical, i.encoding_error});
  }

  // The callers read forms themselves, from the call records.
  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  // A walk that ran out of work ended there: what it did not read is not
  // known, so the reading fails rather than answer with part of the text.
  void fault(const quarn_content::Fault& f) override {
    if (f.kind == quarn_content::Fault::Kind::TooComplex) failed_ = true;
  }

  void text(const quarn_content::TextRun& run) override {
    if (failed_ || !run.font) return;
    if (!show(run)) failed_ = true;
  }

  std::vector<Shown> finish() {
    glyph_runs();
    return std::move(out_);
  }

 private:
  const FontInfo& info(const std::shared_ptr<const quarn_content::Font>& font) {
    auto it = info_.find(font.get());
    if (it != info_.end()) return it->second;
    return info_.emplace(font.get(), info_of(font, carry_.given)).first->second;
  }

  bool charge(std::uint64_t n) {
    if (carry_.budget < n) return false;
    carry_.budget -= n;
    return true;
  }

  bool show(const quarn_content::TextRun& run) {
    const GraphicsState& gs = run.state;
    const Metrics& m = *run.font->metrics;
    const auto items = run.items;
    const double S = gs.text.size, H = gs.text.scaling;
    const bool vertical = run.vertical();
    const double V = run.font->vertical.value_or(0);

    // The lists below are the reader's own, emptied for each string: most
    // strings are a few glyphs, and lists made afresh for each were most of
    // a page's allocations.
    auto& glyphs = scratch_.glyphs;
    glyphs.clear();
    glyphs.reserve(run.glyphs.size());
    for (const auto& g : run.glyphs) {
      Glyph glyph{&g, m.unicode.text(g.code), g.word_space};
      if (!glyph.white && glyph.text && !glyph.text->empty()) glyph.white = is_blank(*glyph.text);
      glyphs.push_back(std::move(glyph));
    }

    double tracking = 0;
    if (run.tj) {
      auto& gaps = scratch_.gaps;
      gaps.clear();
      double g = 0;
      bool prev_ink = false;
      std::size_t next = 0;
      for (std::size_t item = 0; item < items.size(); ++item) {
        if (auto n = num(items[item])) {
          g += -*n / 1000.0 * S * H;
          continue;
        }
        for (; next < glyphs.size() && glyphs[next].at->item == item; ++next) {
          if (!glyphs[next].white && prev_ink) gaps.push_back(g);
          prev_ink = !glyphs[next].white;
          g = 0;
        }
      }
      tracking = typical_tracking(gaps, S * std::fabs(H) * 0.5);
    }

    std::string text;
    auto& spans = scratch_.spans;
    spans.clear();
    // Where each glyph's text (and each space put in for a gap) ends in
    // `text`, and the advance it covers, in unscaled text space.
    auto& at = scratch_.at;
    at.clear();
    // Each glyph with text: where its text ends, and its extent along the
    // advance (vertical: down the column).
    auto& inked = scratch_.inked;
    inked.clear();
    double x = 0, y = 0, half = 0;
    bool in_word = false, mapped = true, any_string = false;
    std::uint64_t count = 0;
    // A space for a gap stands in the gap; one before the string's first
    // glyph stands where the pen was, not over the glyphs drawn to its right.
    auto add_space = [&](double lo, double hi) {
      if (text.empty() || text.back() != ' ') {
        text.push_back(' ');
        at.push_back({text.size(), lo, at.empty() ? lo : hi});
      }
    };
    std::size_t next = 0;
    for (std::size_t item = 0; item < items.size(); ++item) {
      if (auto n = num(items[item])) {
        if (!vertical) {
          const double d = -*n / 1000.0 * S * H;
          const double lim = 0.2 * std::fabs(S * H);
          if (d - tracking > lim) add_space(x, x + d);
          if (d - tracking > lim || d < -lim) in_word = false;
          x += d;
        } else {
          const double d = -*n / 1000.0 * S;
          if (-d > 0.2 * S) add_space(y, y + d);
          if (std::fabs(d) > 0.2 * std::fabs(S)) in_word = false;
          y += d;
        }
        continue;
      }
      const auto* s = items[item].as_string();
      if (!s) continue;
      if (!s->bytes.empty()) any_string = true;
      for (; next < glyphs.size() && glyphs[next].at->item == item; ++next) {
        const Glyph& glyph = glyphs[next];
        if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
        if (!glyph.text) {
          mapped = false;
        } else {
          if (!charge(glyph.text->size())) return false;
          text += *glyph.text;
          if (!glyph.text->empty()) {
            at.push_back({text.size(), x, x + glyph.at->width * S * H});
            if (glyph_boxes_)
              inked.push_back(vertical ? At{text.size(), y, y + V * S}
                                       : At{text.size(), x, x + glyph.at->width * S * H});
          }
        }
        const double w = glyph.at->width;
        if (!vertical) {
          if (glyph.white) {
            in_word = false;
          } else {
            const double lo = x, hi = x + w * S * H;
            if (in_word && !spans.empty()) {
              spans.back().first = std::min(spans.back().first, std::min(lo, hi));
              spans.back().second = std::max(spans.back().second, std::max(lo, hi));
            } else {
              spans.emplace_back(lo, hi);
            }
            in_word = true;
          }
          x += glyph.at->dx;
        } else {
          half = std::max(half, std::fabs(w * S * H) / 2);
          if (!glyph.white) {
            const double lo = y, hi = y + V * S;
            if (in_word && !spans.empty()) {
              spans.back().first = std::min({spans.back().first, lo, hi});
              spans.back().second = std::max({spans.back().second, lo, hi});
            } else {
              spans.emplace_back(lo, hi);
            }
          }
          in_word = !glyph.white;
          y += glyph.at->dy;
        }
      }
    }
    if (!any_string) return true;
    if (carry_.records == 0) return false;
    --carry_.records;

    const Matrix& tm_before = run.text_matrix;
    const Matrix M = tm_before.then(gs.ctm);
    const Point xa{M.a, M.b}, ya{M.c, M.d}, origin{M.e, M.f};
    auto place = [&](double u, double v) { return Point{u * xa.x + v * ya.x + origin.x, u * xa.y + v * ya.y + origin.y}; };
    const double rise = gs.text.rise;
    auto corners = [&](double a, double b) {
      std::array<Point, 4> c;
      if (!vertical) {
        const double v0 = rise + S * m.descent, v1 = rise + S * m.ascent;
        c = {place(a, v0), place(b, v0), place(a, v1), place(b, v1)};
      } else {
        c = {place(-half, rise + a), place(half, rise + a), place(-half, rise + b), place(half, rise + b)};
      }
      return c;
    };
    auto aabb = [](const std::array<Point, 4>& c) {
      Box b{c[0].x, c[0].y, c[0].x, c[0].y};
      for (const auto& p : c) b = union_box(b, Box{p.x, p.y, p.x, p.y});
      return b;
    };
    double hl = std::hypot(xa.x, xa.y);
    Point dir{1, 0};
    if (std::isfinite(hl) && hl > 0) dir = {xa.x / hl, xa.y / hl};

    Shown r;
    const double length = vertical ? y : x;
    auto all = corners(0, length);
    r.bounds = aabb(all);
    {
      std::array<Point, 4> rotated;
      for (std::size_t k = 0; k < 4; ++k)
        rotated[k] = {all[k].x * dir.x + all[k].y * dir.y, all[k].y * dir.x - all[k].x * dir.y};
      r.baseline_bounds = aabb(rotated);
    }
    r.word_boxes.reserve(spans.size());
    for (const auto& [lo, hi] : spans) r.word_boxes.push_back(aabb(corners(lo, hi)));
    r.glyph_boxes.reserve(inked.size());
    for (const auto& g : inked) r.glyph_boxes.push_back({g.end, aabb(corners(g.lo, g.hi))});
    r.start = {origin.x + rise * ya.x, origin.y + rise * ya.y};
    const Matrix M2 = run.end_matrix.then(gs.ctm);
    r.end = {M2.e + rise * M2.c, M2.f + rise * M2.d};
    r.advance = vertical ? y * H : x;
    r.tracking = 0;
    const double fs = std::hypot(ya.x, ya.y) * S;
    r.font_size = fs > 0 ? fs : S;
    r.text = std::move(text);
    r.glyphs = count;
    r.mapped = mapped;
    r.bold = m.bold;
    r.italic = m.italic;
    r.legacy_indic = m.legacy_indic;
    r.base_font = m.font_name;
    r.state = shared_state(gs);
    r.font_resource = gs.text.font_name;
    r.fallback_font = r.state->fallback_font;
    for (const auto& mk : core_->marked) {
      if (block_tag(mk.tag)) r.block = mk.op_index;
      if (mk.optional_content) r.paint.layers.push_back(mk.properties_name.value_or("@" + std::to_string(mk.op_index)));
    }
    r.paint.gs = r.state->gs;
    r.paint.fill_alpha = gs.fill_alpha;
    r.paint.stroke_alpha = gs.stroke_alpha;
    r.op = run.op_index;
    r.object_state = object_state_;
    r.object_op = object_op_;
    r.object = objects_;
    r.text_matrix = tm_before;
    r.line_matrix = gs.text.tlm;
    r.soft_breaks = soft_count_;
    r.soft_break = soft_;
    r.hard_break = hard_;
    if (placed_) {
      detail::Placement p;
      if (!vertical && has_rtl_letter(r.text)) {
        const double base = dir.x * r.start.x + dir.y * r.start.y;
        p.reserve(at.size());
        for (const auto& g : at) {
          const double a = base + g.lo * hl, b = base + g.hi * hl;
          p.push_back({g.end, std::min(a, b), std::max(a, b)});
        }
      }
      placed_->push_back(std::move(p));
    }
    out_.push_back(std::move(r));
    soft_count_ = 1;
    soft_ = hard_ = false;
    return true;
  }

  // The properties dictionary of a BDC for ActualText: a name is looked up in
  // the property-list dictionary, an inline dictionary is used directly.
  std::optional<Dict> marked_properties(const Object& props) {
    if (auto name = props.as_name()) {
      const Object* v = properties_->get(*name);
      if (!v) return std::nullopt;
      ObjectPtr r = doc_.resolve(*v);
      if (const auto* d = r->dict_or_stream_dict()) return *d;
      return std::nullopt;
    }
    if (const auto* d = props.dict_or_stream_dict()) return *d;
    return std::nullopt;
  }

  void open_marked(std::size_t index, const Op& op) {
    const auto& args = op.operands;
    std::optional<std::string_view> tag = args.empty() ? std::nullopt : args[0].as_name();
    if (tag == "TQSoft") {
      std::uint64_t n = 1;
      if (args.size() >= 2)
        if (const auto* d = args[1].dict_or_stream_dict())
          if (const Object* nv = d->get("N"))
            if (num(*nv))
              if (auto i = nv->as_int()) n = *i < 0 ? 1 : static_cast<std::uint64_t>(*i);
      if (!charge(n)) {
        failed_ = true;
        return;
      }
      soft_count_ = n;
      soft_ = true;
      hard_ = false;
    } else if (tag == "TQHard") {
      hard_ = true;
      soft_ = false;
    }
    std::optional<ActualText> at;
    if (properties_ && args.size() >= 2) {
      if (auto props = marked_properties(args[1]))
        if (const Object* v = props->get("ActualText"))
          if (const auto* s = v->as_string(); s && s->bytes.size() <= kMaxActualText)
            at = ActualText{out_.size(), index, s->to_text()};
    }
    actual_.push_back(std::move(at));
  }

  void close_marked(std::size_t index) {
    if (actual_.empty()) return;
    std::optional<ActualText> at = std::move(actual_.back());
    actual_.pop_back();
    if (!at || at->reported >= out_.size()) return;
    const std::size_t p = at->reported;
    Shown base = std::move(out_[p]);
    for (std::size_t k = p + 1; k < out_.size(); ++k) {
      Shown& o = out_[k];
      base.glyphs = base.glyphs > std::numeric_limits<std::uint64_t>::max() - o.glyphs
                        ? std::numeric_limits<std::uint64_t>::max()
                        : base.glyphs + o.glyphs;
      base.merged_ops.push_back(o.op);
      base.merged_ops.insert(base.merged_ops.end(), o.merged_ops.begin(), o.merged_ops.end());
      base.bounds = union_box(base.bounds, o.bounds);
      base.baseline_bounds = union_box(base.baseline_bounds, o.baseline_bounds);
      base.word_boxes.insert(base.word_boxes.end(), o.word_boxes.begin(), o.word_boxes.end());
    }
    base.merged_ops.push_back(at->bdc);
    base.merged_ops.push_back(index);
    base.rtl = false;
    for (char32_t c : quarn_fonts::pdf::decode_utf8(at->text))
      if (is_rtl_letter(c)) base.rtl = true;
    base.actual_text = true;
    base.text = std::move(at->text);
    // The replacement text has no glyphs of its own: it stands as one over
    // all that it replaces.
    if (glyph_boxes_) base.glyph_boxes = {{base.text.size(), base.bounds}};
    base.start.x = base.bounds[0];
    base.end = {base.bounds[2], base.start.y};
    const Matrix& tm = base.text_matrix;
    const Matrix& c = base.state->ctm;
    base.advance = (base.bounds[2] - base.bounds[0]) / std::max(std::fabs(tm.a * c.a + tm.b * c.c), 1e-6);
    if (placed_) {
      // The replacement text stands for all the glyphs it covers, as one.
      detail::Placement whole;
      if (!base.vertical() && has_rtl_letter(base.text))
        whole.push_back({base.text.size(), base.baseline_bounds[0], base.baseline_bounds[2]});
      placed_->resize(p);
      placed_->push_back(std::move(whole));
    }
    out_.resize(p);
    out_.push_back(std::move(base));
  }

  void glyph_runs() {
    std::size_t i = 0;
    while (i < out_.size()) {
      std::size_t j = i;
      while (j + 1 < out_.size() && linked(out_[j], out_[j + 1])) ++j;
      if (j > i) {
        std::vector<double> gaps;
        for (std::size_t k = i; k < j; ++k) {
          if (is_blank(out_[k].text) || is_blank(out_[k + 1].text)) continue;
          gaps.push_back(out_[k + 1].span().start - out_[k].span().end);
        }
        const double t =
            typical_tracking(gaps, std::fabs(out_[i].state->horizontal_scaling) * out_[i].font_size * 0.5);
        for (std::size_t k = i + 1; k <= j; ++k) out_[k].tracking = t;
      }
      i = j + 1;
    }
  }

  static bool linked(const Shown& a, const Shown& b) {
    if (a.glyphs != 1 || b.glyphs != 1) return false;
    if (a.font_resource != b.font_resource || a.block != b.block) return false;
    if (!(std::fabs(a.font_size - b.font_size) <= 0.01)) return false;
    if (a.state->char_spacing != b.state->char_spacing) return false;
    if (a.state->horizontal_scaling != b.state->horizontal_scaling) return false;
    if (a.vertical() != b.vertical()) return false;
    const Span sa = a.span(), sb = b.span();
    if (!(std::fabs(sa.direction.x - sb.direction.x) < 0.001 && std::fabs(sa.direction.y - sb.direction.y) < 0.001))
      return false;
    const double m = std::max(a.font_size, 1.0);
    const double g = sb.start - sa.end;
    return g > -m && g < 1.5 * m && std::fabs(sb.across - sa.across) < 0.3 * m;
  }

  struct Glyph {
    const quarn_content::Glyph* at;
    std::optional<std::string> text;
    bool white;
  };
  struct At {
    std::size_t end;
    double lo, hi;
  };
  struct Scratch {
    std::vector<Glyph> glyphs;
    std::vector<double> gaps;
    std::vector<std::pair<double, double>> spans;
    std::vector<At> at;
    std::vector<At> inked;
  };
  Scratch scratch_;

  const quarn_cos::document::Document& doc_;
  FontCache& fonts_;
  Carry& carry_;
  std::vector<CallRecord>* calls_;
  const Dict* properties_;
  quarn_content::Carry* core_ = nullptr;
  std::map<const quarn_content::Font*, FontInfo> info_;

  std::shared_ptr<const Ts> object_state_;
  std::shared_ptr<const Ts> last_state_;
  std::size_t object_op_ = 0;
  std::uint64_t objects_ = 0;
  bool soft_ = false, hard_ = false, failed_ = false;
  std::uint64_t soft_count_ = 1;
  std::vector<std::optional<ActualText>> actual_;
  std::vector<Shown> out_;
  std::vector<detail::Placement>* placed_ = nullptr;
  bool glyph_boxes_ = false;
};

}  // namespace

namespace {

// `walk(interpreter, core)` runs the unit's operators through the
// interpreter, from and into `core`.
template <typename Walk>
std::expected<std::vector<Shown>, EditError> run_with(const quarn_cos::document::Document& document,
                                                      FontCache& fonts, Carry& carry,
                                                      std::vector<CallRecord>* calls, const Dict* properties,
                                                      std::vector<detail::Placement>* placed, bool glyph_boxes,
                                                      quarn_content::FontStore* store, const Walk& walk) {
  Reader reader(document, fonts, carry, calls, properties);
  reader.set_placed(placed);
  reader.keep_glyph_boxes(glyph_boxes);
  // Each unit starts its text matrices afresh; saved states keep their own.
  quarn_content::Carry& core = carry.core;
  core.state.text.tm = core.state.text.tlm = Matrix{};
  const GraphicsState previous = core.state;
  reader.start(core.state);
  reader.set_core(&core);
  // The interpreter reads only the page's own operators: forms are read by
  // the callers from the call records, and decode nothing here.
  auto budget = quarn_cos::budget::DecodeBudget::new_(0, 0);
  // A unit's shown strings are walked as far as one reading's text may go,
  // so that long text ends the reading with the text budget's failure, not
  // part way at a smaller count of the walk's own.
  quarn_content::Interpreter interpreter(document, reader, budget,
                                         {.max_saved = kMaxSaved, .max_glyphs = kTextBudget, .fonts = store});
  walk(interpreter, core);
  if (reader.failed()) {
    // The carry keeps its previous state; its stacks are left empty.
    core.state = previous;
    core.saved.clear();
    core.marked.clear();
    core.unsaved = 0;
    core.hidden_depth = 0;
    return std::unexpected(EditError(kTextTooLarge));
  }
  return reader.finish();
}

std::expected<std::vector<Shown>, EditError> run(const quarn_cos::document::Document& document,
                                                 const std::vector<Op>& ops, const Dict& resources,
                                                 FontCache& fonts, Carry& carry,
                                                 std::vector<CallRecord>* calls, const Dict* properties,
                                                 std::vector<detail::Placement>* placed, bool glyph_boxes,
                                                 quarn_content::FontStore* store = nullptr) {
  return run_with(document, fonts, carry, calls, properties, placed, glyph_boxes, store,
                  [&](quarn_content::Interpreter& interpreter, quarn_content::Carry& core) {
                    interpreter.run(ops, resources, core);
                  });
}

}  // namespace

Carry Carry::from(const Ts& ts) {
  Carry carry;
  GraphicsState& g = carry.core.state;
  g.ctm = ts.ctm;
  g.line_width = ts.line_width;
  g.line_cap = ts.line_cap;
  g.dash = ts.dash;
  g.dash_phase = ts.dash_phase;
  g.fill.ops = ts.fill;
  g.stroke.ops = ts.stroke;
  g.fill_alpha = ts.fill_alpha;
  g.stroke_alpha = ts.stroke_alpha;
  g.blend = ts.gs.blend;
  g.soft_mask = ts.gs.soft_mask;
  for (const auto& s : ts.selections) g.ext.push_back({s.name, s.soft_mask_ctm});
  auto& t = g.text;
  t.char_spacing = ts.char_spacing;
  t.word_spacing = ts.word_spacing;
  t.scaling = ts.horizontal_scaling;
  t.leading = ts.leading;
  t.size = ts.size;
  t.rise = ts.rise;
  t.render_mode = ts.render_mode;
  if (ts.font) {
    t.font_name = ts.font->name;
    if (ts.font->source && ts.font->source->metrics == ts.font->metrics) {
      // The interpreter's own font, which says the rest itself.
      t.font = ts.font->source;
    } else {
      // A state built without the interpreter: its font stands on the
      // metrics and writing mode the state gives.
      auto font = std::make_shared<quarn_content::Font>();
      font->found = true;
      font->metrics = ts.font->metrics;
      font->vertical = ts.vertical;
      if (ts.encoding_error) font->writing_mode_error = *ts.encoding_error;
      t.font = font;
      carry.given.push_back({font, ts.fallback_font, ts.encoding_error});
    }
  }
  return carry;
}

Ts Carry::state() const {
  FontInfo held;
  return record_of(core.state, [&](const std::shared_ptr<const quarn_content::Font>& f) -> const FontInfo& {
    held = info_of(f, given);
    return held;
  });
}

std::expected<std::vector<Shown>, EditError> interpret(const quarn_cos::document::Document& document,
                                                       const std::vector<Op>& ops, const Dict& resources,
                                                       FontCache& fonts, Carry& carry, std::vector<CallRecord>* calls,
                                                       const Dict* properties) {
  return run(document, ops, resources, fonts, carry, calls, properties, nullptr, false);
}

}  // namespace quarn_edit::text::interp

namespace quarn_edit::text::detail {

std::expected<std::vector<interp::Shown>, EditError> interpret_placed(
    const quarn_cos::document::Document& document, const std::vector<quarn_content::Op>& ops,
    const quarn_cos::object::Dict& resources, interp::FontCache& fonts, interp::Carry& carry,
    std::vector<interp::CallRecord>* calls, const quarn_cos::object::Dict* properties,
    std::vector<Placement>& placed, bool glyph_boxes, quarn_content::FontStore* store) {
  placed.clear();
  auto shown = interp::run(document, ops, resources, fonts, carry, calls, properties, &placed, glyph_boxes, store);
  if (shown && placed.size() != shown->size()) placed.resize(shown->size());
  return shown;
}

std::expected<std::vector<interp::Shown>, EditError> interpret_placed(
    const quarn_cos::document::Document& document, const Batches& batches, const quarn_cos::object::Dict& resources,
    interp::FontCache& fonts, interp::Carry& carry, std::vector<interp::CallRecord>* calls,
    const quarn_cos::object::Dict* properties, std::vector<Placement>& placed, quarn_content::FontStore* store) {
  placed.clear();
  auto shown = interp::run_with(
      document, fonts, carry, calls, properties, &placed, false, store,
      [&](quarn_content::Interpreter& interpreter, quarn_content::Carry& core) {
        // One unit, walked a batch at a time: the operators are numbered,
        // and the path being built goes on, across the batches.
        core.pieces = true;
        core.first_op = 0;
        batches([&](std::span<const quarn_content::Op> batch) { interpreter.run(batch, resources, core); });
        core.pieces = false;
        core.first_op = 0;
        core.open = {};
      });
  if (shown && placed.size() != shown->size()) placed.resize(shown->size());
  return shown;
}

}  // namespace quarn_edit::text::detail

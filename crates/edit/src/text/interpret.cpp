// The content interpreter: walks one content unit's operators keeping the
// text and graphics state and reports every shown string.

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_edit/text/fallback.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::text::interp {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

namespace {

constexpr std::size_t kMaxActualText = 4000000;
constexpr std::size_t kMaxSelections = 32;
// Each saved state is a full copy of the text state; hostile content could
// otherwise nest millions of q operators. Saves beyond this depth are
// counted and their Q operators skipped, so pairs stay matched.
constexpr std::size_t kMaxSaved = 4096;

std::optional<double> num(const Object& o) {
  auto k = o.kind();
  if (k != Object::Kind::Integer && k != Object::Kind::Real) return std::nullopt;
  return o.as_f64();
}

std::optional<double> first_num(const Op& op) {
  if (op.operands.empty()) return std::nullopt;
  return num(op.operands[0]);
}

// A dictionary found under `key`, references resolved; a stream counts by its
// dictionary. Anything else is an empty dictionary.
Dict sub_dict(const quarn_cos::document::Document& doc, const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  if (!v) return {};
  auto d = doc.dict(*v);
  return d ? std::move(*d) : Dict{};
}

std::optional<std::uint32_t> cap_of(const Object& o) {
  auto k = o.kind();
  if (k == Object::Kind::Integer) {
    auto v = o.as_int();
    if (v && *v >= 0 && *v <= 2) return static_cast<std::uint32_t>(*v);
    return std::nullopt;
  }
  if (k == Object::Kind::Real) {
    double v = *o.as_f64();
    if (v == 0.0 || v == 1.0 || v == 2.0) return static_cast<std::uint32_t>(v);
  }
  return std::nullopt;
}

Box union_box(const Box& a, const Box& b) {
  auto lo = [](double x, double y) { return std::isnan(x) ? y : std::isnan(y) ? x : std::min(x, y); };
  auto hi = [](double x, double y) { return std::isnan(x) ? y : std::isnan(y) ? x : std::max(x, y); };
  return {lo(a[0], b[0]), lo(a[1], b[1]), hi(a[2], b[2]), hi(a[3], b[3])};
}

struct ActualText {
  std::size_t reported = 0;
  std::size_t bdc = 0;
  std::string text;
};

class Interpreter {
 public:
  Interpreter(const quarn_cos::document::Document& doc, const std::vector<Op>& ops, const Dict& resources,
              FontCache& fonts, Carry& carry, std::vector<CallRecord>* calls, const Dict* properties)
      : doc_(doc), ops_(ops), fonts_(fonts), carry_(carry), calls_(calls), properties_(properties) {
    font_dict_ = sub_dict(doc, resources, "Font");
    ext_dict_ = sub_dict(doc, resources, "ExtGState");
    saved_ = std::move(carry.saved);
    blocks_ = std::move(carry.blocks);
    layers_ = std::move(carry.layers);
    carry.saved.clear();
    carry.blocks.clear();
    carry.layers.clear();
    ts_ = carry.state;
    object_state_ = carry.state;
  }

  std::expected<std::vector<Shown>, EditError> run() {
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      if (!step(i)) {
        // The carry keeps its previous state; its stacks are left empty.
        return std::unexpected(EditError(kTextTooLarge));
      }
    }
    carry_.state = std::move(ts_);
    carry_.saved = std::move(saved_);
    carry_.blocks = std::move(blocks_);
    carry_.layers = std::move(layers_);
    glyph_runs();
    return std::move(out_);
  }

 private:
  bool charge(std::uint64_t n) {
    if (carry_.budget < n) return false;
    carry_.budget -= n;
    return true;
  }

  void next_line() {
    tlm_ = Matrix::translate(0, -ts_.leading).then(tlm_);
    tm_ = tlm_;
  }

  bool step(std::size_t i) {
    const Op& op = ops_[i];
    const std::string& n = op.name;
    const auto& args = op.operands;
    if (n == "q") {
      if (saved_.size() >= kMaxSaved)
        ++unsaved_;
      else
        saved_.push_back({ts_, tm_, tlm_});
    } else if (n == "Q") {
      if (unsaved_ > 0) {
        --unsaved_;
      } else if (!saved_.empty()) {
        ts_ = std::move(saved_.back().state);
        tm_ = saved_.back().text_matrix;
        tlm_ = saved_.back().line_matrix;
        saved_.pop_back();
      }
    } else if (n == "cm") {
      if (auto v = op.nums(6)) ts_.ctm = Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]}.then(ts_.ctm);
    } else if (n == "w") {
      if (auto v = first_num(op); v && std::isfinite(*v)) ts_.line_width = *v;
    } else if (n == "J") {
      if (!args.empty())
        if (auto c = cap_of(args[0])) ts_.line_cap = *c;
    } else if (n == "d") {
      auto d = dash_pattern(doc_, args.size() > 0 ? &args[0] : nullptr, args.size() > 1 ? &args[1] : nullptr);
      if (d) {
        ts_.dash = std::move(d->first);
        ts_.dash_phase = d->second;
      }
    } else if (n == "gs") {
      gs(op);
    } else if (n == "cs" || n == "g" || n == "rg" || n == "k") {
      ts_.fill = {op};
    } else if (n == "sc" || n == "scn") {
      std::erase_if(ts_.fill, [](const Op& o) { return o.name != "cs"; });
      ts_.fill.push_back(op);
    } else if (n == "CS" || n == "G" || n == "RG" || n == "K") {
      ts_.stroke = {op};
    } else if (n == "SC" || n == "SCN") {
      std::erase_if(ts_.stroke, [](const Op& o) { return o.name != "CS"; });
      ts_.stroke.push_back(op);
    } else if (n == "BT") {
      object_state_ = ts_;
      object_op_ = i;
      ++objects_;
      tm_ = tlm_ = Matrix::identity();
    } else if (n == "Tc") {
      ts_.char_spacing = first_num(op).value_or(0);
    } else if (n == "Tw") {
      ts_.word_spacing = first_num(op).value_or(0);
    } else if (n == "TL") {
      ts_.leading = first_num(op).value_or(0);
    } else if (n == "Ts") {
      ts_.rise = first_num(op).value_or(0);
    } else if (n == "Tz") {
      auto v = first_num(op);
      ts_.horizontal_scaling = v ? *v / 100.0 : 1.0;
    } else if (n == "Tr") {
      ts_.render_mode = -1;
      if (!args.empty() && num(args[0]))
        if (auto v = args[0].as_int()) ts_.render_mode = *v;
    } else if (n == "Tf") {
      select_font(op);
    } else if (n == "Td" || n == "TD") {
      if (auto v = op.nums(2)) {
        if (n == "TD") ts_.leading = -(*v)[1];
        tlm_ = Matrix::translate((*v)[0], (*v)[1]).then(tlm_);
        tm_ = tlm_;
      }
    } else if (n == "Tm") {
      if (auto v = op.nums(6)) tm_ = tlm_ = Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
    } else if (n == "T*") {
      next_line();
    } else if (n == "Tj") {
      if (!args.empty()) return show(i, std::span<const Object>(&args.back(), 1), false);
      return show(i, {}, false);
    } else if (n == "TJ") {
      if (!args.empty())
        if (const auto* arr = args.back().as_array()) return show(i, std::span<const Object>(*arr), true);
      return show(i, {}, true);
    } else if (n == "'") {
      next_line();
      if (!args.empty()) return show(i, std::span<const Object>(&args.back(), 1), false);
      return show(i, {}, false);
    } else if (n == "\"") {
      if (!args.empty()) {
        if (auto v = num(args[0])) ts_.word_spacing = *v;
        if (args.size() >= 2)
          if (auto v = num(args[1])) ts_.char_spacing = *v;
      }
      next_line();
      if (!args.empty()) return show(i, std::span<const Object>(&args.back(), 1), false);
      return show(i, {}, false);
    } else if (n == "Do") {
      if (calls_ && !args.empty())
        if (auto name = args[0].as_name()) calls_->push_back({i, std::string(*name), ts_});
    } else if (n == "BMC" || n == "BDC") {
      return open_marked(i, op);
    } else if (n == "EMC") {
      close_marked(i);
    }
    return true;
  }

  void gs(const Op& op) {
    if (op.operands.empty()) return;
    auto name = op.operands[0].as_name();
    if (!name) return;
    std::optional<Dict> dict;
    if (const Object* v = ext_dict_.get(*name)) {
      if (v->is_ref()) {
        ObjectPtr r = doc_.resolve(*v);
        if (const auto* d = r->as_dict()) dict = *d;
      } else if (const auto* d = v->as_dict()) {
        dict = *d;
      }
    }
    std::erase_if(ts_.selections, [&](const GsSelection& s) { return s.name == *name; });
    while (ts_.selections.size() >= kMaxSelections) ts_.selections.erase(ts_.selections.begin());
    GsSelection sel;
    sel.name = std::string(*name);
    if (dict)
      if (const Object* sm = dict->get("SMask")) {
        ObjectPtr r = doc_.resolve(*sm);
        if (r->is_dict() || r->is_stream()) sel.soft_mask_ctm = ts_.ctm;
      }
    ts_.selections.push_back(std::move(sel));
    if (!dict) return;
    auto entry = [&](std::string_view key) -> ObjectPtr {
      const Object* v = dict->get(key);
      return v ? doc_.resolve(*v) : ObjectPtr();
    };
    if (auto v = entry("ca"))
      if (auto x = num(*v); x && std::isfinite(*x)) ts_.fill_alpha = *x;
    if (auto v = entry("CA"))
      if (auto x = num(*v); x && std::isfinite(*x)) ts_.stroke_alpha = *x;
    if (auto v = entry("BM")) {
      std::optional<std::string> blend;
      if (auto nm = v->as_name()) {
        blend = std::string(*nm);
      } else if (const auto* arr = v->as_array(); arr && !arr->empty()) {
        ObjectPtr first = doc_.resolve((*arr)[0]);
        if (auto nm2 = first->as_name()) blend = std::string(*nm2);
      }
      if (blend) ts_.gs.blend = *blend == "Compatible" ? std::string("Normal") : *blend;
    }
    if (const Object* sm = dict->get("SMask")) {
      if (sm->is_ref()) {
        ObjectPtr r = doc_.resolve(*sm);
        if (r->as_name())
          ts_.gs.soft_mask.reset();
        else
          ts_.gs.soft_mask = *sm;
      } else if (sm->is_dict()) {
        ts_.gs.soft_mask = *sm;
      } else {
        ts_.gs.soft_mask.reset();
      }
    }
    if (auto v = entry("LW"))
      if (auto x = num(*v); x && std::isfinite(*x)) ts_.line_width = *x;
    if (auto v = entry("D"))
      if (const auto* arr = v->as_array(); arr && arr->size() >= 2)
        if (auto d = dash_pattern(doc_, &(*arr)[0], &(*arr)[1])) {
          ts_.dash = std::move(d->first);
          ts_.dash_phase = d->second;
        }
    if (auto v = entry("LC"))
      if (auto c = cap_of(*v)) ts_.line_cap = *c;
  }

  void select_font(const Op& op) {
    const auto& args = op.operands;
    if (args.size() >= 2)
      if (auto v = num(args[1])) ts_.size = *v;
    if (args.empty()) return;
    auto name = args[0].as_name();
    if (!name) return;
    std::string key(*name);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) it = fonts_.emplace(key, load_font(key)).first;
    const FontEntry& e = it->second;
    ts_.font = FontSel{key, e.metrics};
    ts_.fallback_font = e.fallback;
    ts_.vertical = e.encoding_error ? std::nullopt : e.vertical;
    ts_.encoding_error = e.encoding_error;
  }

  FontEntry load_font(const std::string& key) {
    FontEntry e;
    const Object* v = font_dict_.get(key);
    std::optional<Dict> dict = v ? doc_.dict(*v) : std::nullopt;
    ObjectPtr resolved = v ? doc_.resolve(*v) : ObjectPtr();
    if (!dict || !resolved || !resolved->is_dict()) {
      e.metrics = std::make_shared<const Metrics>(Metrics::fallback());
      return e;
    }
    e.metrics = std::make_shared<const Metrics>(Metrics::from_dict(doc_, *dict));
    if (fallback::is_type3_fallback(*dict)) e.fallback = e.metrics->font_name;
    auto vert = rewrite::vertical_encoding(doc_, *dict);
    if (!vert) {
      e.encoding_error = std::make_shared<const std::string>(vert.error().message());
    } else if (*vert) {
      e.vertical = -1.0;
      if (const Object* dfs = dict->get("DescendantFonts")) {
        ObjectPtr arr = doc_.resolve(*dfs);
        if (const auto* a = arr->as_array(); a && !a->empty()) {
          ObjectPtr first = doc_.resolve((*a)[0]);
          if (const auto* fd = first->dict_or_stream_dict())
            if (const Object* dw2 = fd->get("DW2")) {
              ObjectPtr w = doc_.resolve(*dw2);
              if (const auto* wa = w->as_array(); wa && wa->size() == 2) {
                ObjectPtr second = doc_.resolve((*wa)[1]);
                if (auto x = num(*second); x && std::isfinite(*x)) e.vertical = *x / 1000.0;
              }
            }
        }
      }
    }
    return e;
  }

  bool show(std::size_t index, std::span<const Object> items, bool tj) {
    if (!ts_.font) return true;
    const Metrics& m = *ts_.font->metrics;
    const double S = ts_.size, H = ts_.horizontal_scaling, Tc = ts_.char_spacing, Tw = ts_.word_spacing;
    const bool vertical = ts_.vertical.has_value();
    const double V = ts_.vertical.value_or(0);

    struct Glyph {
      std::uint32_t code;
      bool space;
      std::optional<std::string> text;
      bool white;
    };
    auto glyphs_of = [&](const quarn_cos::object::PdfString& s) {
      std::vector<Glyph> out;
      auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.bytes.data()), s.bytes.size());
      for (auto [code, len] : m.codes(span)) {
        Glyph g{code, code == 32 && len == 1, m.unicode.text(code), false};
        g.white = g.space;
        if (!g.white && g.text && !g.text->empty()) g.white = is_blank(*g.text);
        out.push_back(std::move(g));
      }
      return out;
    };

    double tracking = 0;
    if (tj) {
      std::vector<double> gaps;
      double g = 0;
      bool prev_ink = false;
      for (const auto& item : items) {
        if (auto n = num(item)) {
          g += -*n / 1000.0 * S * H;
        } else if (const auto* s = item.as_string()) {
          for (const auto& glyph : glyphs_of(*s)) {
            if (!glyph.white && prev_ink) gaps.push_back(g);
            prev_ink = !glyph.white;
            g = 0;
          }
        }
      }
      tracking = typical_tracking(gaps, S * std::fabs(H) * 0.5);
    }

    std::string text;
    std::vector<std::pair<double, double>> spans;
    double x = 0, y = 0, half = 0;
    bool in_word = false, mapped = true, any_string = false;
    std::uint64_t count = 0;
    auto add_space = [&] {
      if (text.empty() || text.back() != ' ') text.push_back(' ');
    };
    for (const auto& item : items) {
      if (auto n = num(item)) {
        if (!vertical) {
          const double d = -*n / 1000.0 * S * H;
          const double lim = 0.2 * std::fabs(S * H);
          if (d - tracking > lim) add_space();
          if (d - tracking > lim || d < -lim) in_word = false;
          x += d;
        } else {
          const double d = -*n / 1000.0 * S;
          if (-d > 0.2 * S) add_space();
          if (std::fabs(d) > 0.2 * std::fabs(S)) in_word = false;
          y += d;
        }
        continue;
      }
      const auto* s = item.as_string();
      if (!s) continue;
      if (!s->bytes.empty()) any_string = true;
      for (const auto& glyph : glyphs_of(*s)) {
        if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
        if (!glyph.text) {
          mapped = false;
        } else {
          if (!charge(glyph.text->size())) return false;
          text += *glyph.text;
        }
        const double w = m.width(glyph.code);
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
          x += (w * S + Tc + (glyph.space ? Tw : 0)) * H;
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
          y += V * S + Tc + (glyph.space ? Tw : 0);
        }
      }
    }
    const Matrix tm_before = tm_;
    tm_ = Matrix::translate(x, y).then(tm_);
    if (!any_string) return true;
    if (carry_.records == 0) return false;
    --carry_.records;

    const Matrix M = tm_before.then(ts_.ctm);
    const Point xa{M.a, M.b}, ya{M.c, M.d}, origin{M.e, M.f};
    auto place = [&](double u, double v) { return Point{u * xa.x + v * ya.x + origin.x, u * xa.y + v * ya.y + origin.y}; };
    const double rise = ts_.rise;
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
    for (const auto& [lo, hi] : spans) r.word_boxes.push_back(aabb(corners(lo, hi)));
    r.start = {origin.x + rise * ya.x, origin.y + rise * ya.y};
    const Matrix M2 = tm_.then(ts_.ctm);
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
    r.font_resource = ts_.font->name;
    r.fallback_font = ts_.fallback_font;
    for (const auto& l : layers_)
      if (l) r.paint.layers.push_back(*l);
    r.paint.gs = ts_.gs;
    r.paint.fill_alpha = ts_.fill_alpha;
    r.paint.stroke_alpha = ts_.stroke_alpha;
    if (!blocks_.empty()) r.block = blocks_.back();
    r.op = index;
    r.state = ts_;
    r.object_state = object_state_;
    r.object_op = object_op_;
    r.object = objects_;
    r.text_matrix = tm_before;
    r.line_matrix = tlm_;
    r.soft_breaks = soft_count_;
    r.soft_break = soft_;
    r.hard_break = hard_;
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

  bool open_marked(std::size_t index, const Op& op) {
    const auto& args = op.operands;
    std::optional<std::string_view> tag = args.empty() ? std::nullopt : args[0].as_name();
    if (tag == "TQSoft") {
      std::uint64_t n = 1;
      if (args.size() >= 2)
        if (const auto* d = args[1].dict_or_stream_dict())
          if (const Object* nv = d->get("N"))
            if (num(*nv))
              if (auto i = nv->as_int()) n = *i < 0 ? 1 : static_cast<std::uint64_t>(*i);
      if (!charge(n)) return false;
      soft_count_ = n;
      soft_ = true;
      hard_ = false;
    } else if (tag == "TQHard") {
      hard_ = true;
      soft_ = false;
    }
    static constexpr std::string_view kBlockTags[] = {"P", "H", "H1", "H2", "H3", "H4", "H5", "H6", "LI", "TD", "TH"};
    if (tag && std::find(std::begin(kBlockTags), std::end(kBlockTags), *tag) != std::end(kBlockTags))
      blocks_.push_back(index);
    else
      blocks_.push_back(blocks_.empty() ? std::optional<std::size_t>() : blocks_.back());

    if (op.name == "BDC" && tag == "OC") {
      if (args.size() >= 2 && args[1].as_name())
        layers_.push_back(std::string(*args[1].as_name()));
      else
        layers_.push_back("@" + std::to_string(index));
    } else {
      layers_.push_back(std::nullopt);
    }

    std::optional<ActualText> at;
    if (properties_ && args.size() >= 2) {
      if (auto props = marked_properties(args[1]))
        if (const Object* v = props->get("ActualText"))
          if (const auto* s = v->as_string(); s && s->bytes.size() <= kMaxActualText)
            at = ActualText{out_.size(), index, s->to_text()};
    }
    actual_.push_back(std::move(at));
    return true;
  }

  void close_marked(std::size_t index) {
    if (!blocks_.empty()) blocks_.pop_back();
    if (!layers_.empty()) layers_.pop_back();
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
    base.start.x = base.bounds[0];
    base.end = {base.bounds[2], base.start.y};
    const Matrix& tm = base.text_matrix;
    const Matrix& c = base.state.ctm;
    base.advance = (base.bounds[2] - base.bounds[0]) / std::max(std::fabs(tm.a * c.a + tm.b * c.c), 1e-6);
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
            typical_tracking(gaps, std::fabs(out_[i].state.horizontal_scaling) * out_[i].font_size * 0.5);
        for (std::size_t k = i + 1; k <= j; ++k) out_[k].tracking = t;
      }
      i = j + 1;
    }
  }

  static bool linked(const Shown& a, const Shown& b) {
    if (a.glyphs != 1 || b.glyphs != 1) return false;
    if (a.font_resource != b.font_resource || a.block != b.block) return false;
    if (!(std::fabs(a.font_size - b.font_size) <= 0.01)) return false;
    if (a.state.char_spacing != b.state.char_spacing) return false;
    if (a.state.horizontal_scaling != b.state.horizontal_scaling) return false;
    if (a.vertical() != b.vertical()) return false;
    const Span sa = a.span(), sb = b.span();
    if (!(std::fabs(sa.direction.x - sb.direction.x) < 0.001 && std::fabs(sa.direction.y - sb.direction.y) < 0.001))
      return false;
    const double m = std::max(a.font_size, 1.0);
    const double g = sb.start - sa.end;
    return g > -m && g < 1.5 * m && std::fabs(sb.across - sa.across) < 0.3 * m;
  }

  const quarn_cos::document::Document& doc_;
  const std::vector<Op>& ops_;
  FontCache& fonts_;
  Carry& carry_;
  std::vector<CallRecord>* calls_;
  const Dict* properties_;
  Dict font_dict_;
  Dict ext_dict_;

  Ts ts_;
  Matrix tm_, tlm_;
  Ts object_state_;
  std::size_t object_op_ = 0;
  std::uint64_t objects_ = 0;
  bool soft_ = false, hard_ = false;
  std::uint64_t soft_count_ = 1;
  std::vector<Saved> saved_;
  std::uint64_t unsaved_ = 0;
  std::vector<std::optional<std::size_t>> blocks_;
  std::vector<std::optional<std::string>> layers_;
  std::vector<std::optional<ActualText>> actual_;
  std::vector<Shown> out_;
};

}  // namespace

std::expected<std::vector<Shown>, EditError> interpret(const quarn_cos::document::Document& document,
                                                       const std::vector<Op>& ops, const Dict& resources,
                                                       FontCache& fonts, Carry& carry, std::vector<CallRecord>* calls,
                                                       const Dict* properties) {
  Interpreter interpreter(document, ops, resources, fonts, carry, calls, properties);
  return interpreter.run();
}

}  // namespace quarn_edit::text::interp

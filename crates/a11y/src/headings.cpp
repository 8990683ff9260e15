#include "quarn_a11y/headings.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "quarn_a11y/alt.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_fonts/pdf/metrics.hpp"

namespace quarn_a11y::headings {

using quarn_content::Matrix;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

namespace {

constexpr std::size_t kMaxSaved = 256;
constexpr std::size_t kMaxIdText = 1023;

struct TextState {
  std::optional<std::string> font;
  double size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double scale = 1;
  double leading = 0;
};

struct Saved {
  TextState text;
  Matrix ctm, tm, tlm;
};

Dict sub(const Document& doc, const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  if (!v) return {};
  ObjectPtr value = doc.resolve(*v);
  if (const Dict* d = value->dict_or_stream_dict()) return *d;
  return {};
}

double num_or(const quarn_content::Op& op, std::size_t i, double fallback) {
  if (i < op.operands.size())
    if (auto f = op.operands[i].as_f64()) return *f;
  return fallback;
}

// Whether the pen moved far enough from where the id's last glyph ended to
// count as a word break, measured in the coming glyph's text space.
bool gap(const Matrix& trm, std::array<double, 2> last, std::array<double, 2> origin, double size, double scale) {
  double det = trm.a * trm.d - trm.b * trm.c;
  double terms = std::abs(trm.a * trm.d) + std::abs(trm.b * trm.c);
  if (!std::isnormal(det) || std::abs(det) <= 1e-12 * terms) return true;
  double ox = origin[0] - last[0], oy = origin[1] - last[1];
  double dx = (ox * trm.d - oy * trm.c) / det;
  double dy = (oy * trm.a - ox * trm.b) / det;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return true;
  if (std::abs(dy) > 0.5 * std::abs(size)) return true;
  double advance = size * scale;
  if (advance < 0) dx = -dx;
  return dx > 0.2 * std::abs(advance) || dx < -std::abs(advance);
}

}  // namespace

std::map<std::int64_t, std::string> mcid_texts(const Document& doc, const quarn_model::Page& page) {
  std::map<std::int64_t, std::string> out;
  Dict resources = sub(doc, page.dict, "Resources");
  Dict fonts = sub(doc, resources, "Font");
  Dict properties = sub(doc, resources, "Properties");

  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_cos::Buffer content = alt::page_content_within(doc, page.dict, budget);
  if (content.empty()) return out;
  auto parsed = quarn_content::parse_pieces(content, {});

  Matrix ctm, tm, tlm;
  TextState ts;
  std::vector<Saved> saved;
  std::size_t uncounted = 0;
  std::vector<std::optional<std::int64_t>> marks;
  std::unordered_map<std::string, quarn_fonts::pdf::Metrics> cache;
  std::map<std::int64_t, std::array<double, 2>> ends;

  auto current = [&]() -> std::optional<std::int64_t> { return marks.empty() ? std::nullopt : marks.back(); };
  auto next_line = [&] {
    tlm = Matrix::translate(0, -ts.leading).then(tlm);
    tm = tlm;
  };
  auto load = [&](const std::string& name) {
    if (cache.contains(name)) return;
    const Object* entry = fonts.get(name);
    if (!entry) return;
    ObjectPtr value = doc.resolve(*entry);
    if (const Dict* d = value->dict_or_stream_dict()) cache.emplace(name, quarn_fonts::pdf::Metrics::from_dict(doc, *d));
  };
  auto show = [&](const Object& operand) {
    if (!ts.font) return;
    auto it = cache.find(*ts.font);
    if (it == cache.end()) return;
    const auto& metrics = it->second;
    auto show_string = [&](const std::string& bytes) {
      auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      for (auto [code, length] : metrics.codes(span)) {
        auto id = current();
        Matrix trm = tm.then(ctm);
        auto origin = trm.apply(0, 0);
        if (id) {
          std::string& text = out[*id];
          if (text.size() <= kMaxIdText) {
            auto piece = metrics.unicode.text(code);
            if (piece && !piece->empty()) {
              auto end = ends.find(*id);
              if (!text.empty() && text.back() != ' ' && piece->front() != ' ' && end != ends.end() &&
                  gap(trm, end->second, origin, ts.size, ts.scale))
                text += ' ';
              text += *piece;
            }
          }
          if (text.empty()) out.erase(*id);
        }
        double advance = (metrics.width(code) * ts.size + ts.char_spacing +
                          (length == 1 && code == 32 ? ts.word_spacing : 0)) *
                         ts.scale;
        tm = Matrix::translate(advance, 0).then(tm);
        if (id) ends[*id] = tm.then(ctm).apply(0, 0);
      }
    };
    if (const auto* s = operand.as_string()) {
      show_string(s->bytes);
    } else if (const auto* array = operand.as_array()) {
      for (const auto& item : *array) {
        if (const auto* s = item.as_string()) {
          show_string(s->bytes);
        } else if (auto n = item.as_f64()) {
          tm = Matrix::translate(-*n / 1000 * ts.size * ts.scale, 0).then(tm);
        }
      }
    }
  };

  for (const auto& op : parsed.ops) {
    const std::string& n = op.name;
    if (n == "q") {
      if (saved.size() >= kMaxSaved) ++uncounted;
      else saved.push_back({ts, ctm, tm, tlm});
    } else if (n == "Q") {
      if (uncounted > 0) {
        --uncounted;
      } else if (!saved.empty()) {
        ts = saved.back().text;
        ctm = saved.back().ctm;
        tm = saved.back().tm;
        tlm = saved.back().tlm;
        saved.pop_back();
      }
    } else if (n == "cm") {
      if (auto m = Matrix::from_operands(op.operands)) ctm = m->then(ctm);
    } else if (n == "BT") {
      tm = tlm = Matrix::identity();
    } else if (n == "Td" || n == "TD") {
      if (auto v = op.nums(2); v && op.operands.size() >= 2) {
        tlm = Matrix::translate((*v)[0], (*v)[1]).then(tlm);
        tm = tlm;
        if (n == "TD") ts.leading = -(*v)[1];
      }
    } else if (n == "T*") {
      next_line();
    } else if (n == "Tm") {
      if (auto m = Matrix::from_operands(op.operands)) tm = tlm = *m;
    } else if (n == "TL") {
      ts.leading = num_or(op, 0, 0);
    } else if (n == "Tc") {
      ts.char_spacing = num_or(op, 0, 0);
    } else if (n == "Tw") {
      ts.word_spacing = num_or(op, 0, 0);
    } else if (n == "Tz") {
      auto v = op.operands.empty() ? std::nullopt : op.operands[0].as_f64();
      ts.scale = v ? *v / 100 : 1;
    } else if (n == "Tf") {
      auto name = op.operands.empty() ? std::nullopt : op.operands[0].as_name();
      ts.font = name ? std::optional<std::string>(std::string(*name)) : std::nullopt;
      if (op.operands.size() >= 2)
        if (auto size = op.operands[1].as_f64()) ts.size = *size;
      if (ts.font) load(*ts.font);
    } else if (n == "BDC") {
      std::optional<std::int64_t> id = current();
      if (op.operands.size() >= 2) {
        const Object& props = op.operands[1];
        std::optional<Dict> d;
        if (const Dict* inline_dict = props.as_dict()) {
          d = *inline_dict;
        } else if (auto pname = props.as_name()) {
          if (const Object* entry = properties.get(*pname)) {
            ObjectPtr value = doc.resolve(*entry);
            if (const Dict* pd = value->dict_or_stream_dict()) d = *pd;
          }
        }
        if (d)
          if (const Object* m = d->get("MCID"))
            if (auto mcid = alt::number(*m)) id = mcid;
      }
      marks.push_back(id);
    } else if (n == "BMC") {
      marks.push_back(current());
    } else if (n == "EMC") {
      if (!marks.empty()) marks.pop_back();
    } else if (n == "Tj") {
      if (!op.operands.empty()) show(op.operands.back());
    } else if (n == "'") {
      next_line();
      if (!op.operands.empty()) show(op.operands.back());
    } else if (n == "\"") {
      if (op.operands.size() >= 1) {
        if (op.operands.size() >= 3) {
          if (auto aw = op.operands[op.operands.size() - 3].as_f64()) ts.word_spacing = *aw;
          if (auto ac = op.operands[op.operands.size() - 2].as_f64()) ts.char_spacing = *ac;
        }
        next_line();
        show(op.operands.back());
      }
    } else if (n == "TJ") {
      if (!op.operands.empty())
        if (const auto* a = op.operands.back().as_array(); a && !a->empty()) show(op.operands.back());
    }
  }
  return out;
}

}  // namespace quarn_a11y::headings


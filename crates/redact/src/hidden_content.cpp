#include "hidden_content.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/sanitize.hpp"

namespace quarn_redact::sanitize {

namespace {

using quarn_content::Matrix;
using quarn_content::Op;
using quarn_cos::budget::DecodeBudget;
using quarn_cos::object::ObjectPtr;
using quarn_fonts::pdf::Metrics;

// Forms nested deeper are not opened; the page is then reported as not
// checked, since what they draw can't be shown to be visible.
constexpr std::size_t kMaxFormDepth = 50;
// Forms opened for one page, nested or not: a form that draws itself twice
// would otherwise be opened 2^50 times.
constexpr std::uint64_t kMaxFormsOpened = 50000;
// Limits of one visibility-expression evaluation.
constexpr std::size_t kExpressionDepth = 64;
constexpr std::uint32_t kExpressionSteps = 4096;
constexpr std::size_t kMaxOperands = 4096;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

enum class Visibility : std::uint8_t { Off, On, Unknown };

struct Gs {
  Matrix ctm;
  std::shared_ptr<const Metrics> font;
  double font_size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double horizontal_scale = 1;
  double leading = 0;
  double rise = 0;
  std::int64_t render_mode = 0;
};

class Counter {
 public:
  Counter(const Document& doc, std::size_t page, std::optional<quarn_content::Rect> crop, bool layers,
          const std::vector<ObjRef>& hidden_groups, DecodeBudget budget)
      : doc_(doc),
        page_(page),
        crop_(crop),
        layers_(layers),
        hidden_groups_(hidden_groups.begin(), hidden_groups.end()),
        budget_(std::move(budget)),
        fallback_(std::make_shared<const Metrics>(Metrics::fallback())) {}

  // Counts what one content (a page's joined streams, or a form's stream)
  // hides, with the resources it names.
  void walk(const quarn_content::Pieces& pieces, const Dict& resources, Gs gs);
  std::uint64_t total() const { return sat_add(hidden_, found_); }
  std::vector<std::string>& unchecked() { return unchecked_; }

 private:
  bool layer_hidden(const Object& oc);
  Visibility expression(const Object& node, std::size_t depth, std::unordered_set<ObjRef>& path,
                        std::uint32_t& steps);
  bool mentions_hidden(const Object& node, std::size_t depth, std::unordered_set<ObjRef>& path,
                       std::uint32_t& steps);
  bool is_hidden_group(ObjRef ref) const { return hidden_groups_.contains(ref); }
  std::vector<const Op*> visible_ops(const std::vector<Op>& ops, const Dict& resources);
  void show_text(const Op& op, Gs& gs, Matrix& tm, Matrix& tlm);
  void draw_xobject(const Op& op, const Dict& resources, const Dict& xobjects, const Gs& gs);
  // Notes a part of the page that could not be checked, each sentence once.
  void not_checked(std::string sentence);
  // The sub-dictionary under `key` (references followed); empty, with a
  // note, when it can't be read.
  Dict res_dict(const Dict& resources, std::string_view key);

  const Document& doc_;
  std::size_t page_;  // counted from 1
  std::optional<quarn_content::Rect> crop_;
  bool layers_;
  std::unordered_set<ObjRef> hidden_groups_;
  DecodeBudget budget_;
  std::shared_ptr<const Metrics> fallback_;
  std::unordered_map<ObjRef, bool> group_cache_;
  std::unordered_map<ObjRef, bool> xobject_hidden_;
  std::size_t depth_ = 0;
  std::uint64_t forms_opened_ = 0;
  std::uint64_t hidden_ = 0;
  std::uint64_t found_ = 0;
  std::vector<std::string> unchecked_;
};

void Counter::not_checked(std::string sentence) {
  if (std::find(unchecked_.begin(), unchecked_.end(), sentence) == unchecked_.end())
    unchecked_.push_back(std::move(sentence));
}

Dict Counter::res_dict(const Dict& resources, std::string_view key) {
  const Object* value = resources.get(key);
  if (!value) return {};
  auto held = read(doc_, *value);
  if (!held) {
    not_checked(unreadable(fmt::format("the resources of page {}", page_), held.error()));
    return {};
  }
  const Dict* dict = (*held)->dict_or_stream_dict();
  return dict ? *dict : Dict{};
}

bool Counter::layer_hidden(const Object& oc) {
  if (!layers_) return false;
  auto ref = oc.as_ref();
  if (ref) {
    if (auto cached = group_cache_.find(*ref); cached != group_cache_.end()) return cached->second;
    if (is_hidden_group(*ref)) {
      group_cache_.emplace(*ref, true);
      return true;
    }
  }
  auto read_oc = read(doc_, oc);
  if (!read_oc) {
    // A membership that can't be read can't be shown to be visible.
    not_checked(unreadable(fmt::format("the optional content of page {}", page_), read_oc.error()));
    return false;
  }
  const ObjectPtr& held = *read_oc;
  const Dict* dict = held->dict_or_stream_dict();
  if (!dict || dict->name("Type") != "OCMD") return false;

  std::vector<ObjRef> groups;
  if (const Object* value = dict->get("OCGs")) {
    auto list = doc_.resolve(*value);
    if (const auto* arr = list->as_array()) {
      for (const auto& e : *arr)
        if (auto r = e.as_ref()) groups.push_back(*r);
    } else if (auto r = value->as_ref()) {
      groups.push_back(*r);
    }
  }
  bool some_visible =
      std::any_of(groups.begin(), groups.end(), [&](ObjRef g) { return !is_hidden_group(g); });
  bool some_hidden = std::any_of(groups.begin(), groups.end(), [&](ObjRef g) { return is_hidden_group(g); });

  bool hidden = false;
  if (const Object* ve = dict->get("VE")) {
    std::unordered_set<ObjRef> path;
    std::uint32_t steps = kExpressionSteps;
    switch (expression(*ve, 0, path, steps)) {
      case Visibility::Off:
        hidden = true;
        break;
      case Visibility::On:
        hidden = false;
        break;
      case Visibility::Unknown: {
        std::unordered_set<ObjRef> again;
        std::uint32_t fresh = kExpressionSteps;
        hidden = some_hidden || mentions_hidden(*ve, 0, again, fresh);
        break;
      }
    }
  } else if (!groups.empty()) {
    auto policy_value = dict->get("P");
    std::optional<std::string_view> policy;
    ObjectPtr policy_held;
    if (policy_value) {
      policy_held = doc_.resolve(*policy_value);
      policy = policy_held->as_name();
    }
    if (!policy_value || policy == "AnyOn")
      hidden = !some_visible;
    else if (policy == "AllOn")
      hidden = some_hidden;
    else if (policy == "AnyOff")
      hidden = !some_hidden;
    else if (policy == "AllOff")
      hidden = some_visible;
    else
      hidden = some_hidden;
  }
  if (ref) group_cache_.emplace(*ref, hidden);
  return hidden;
}

Visibility Counter::expression(const Object& node, std::size_t depth, std::unordered_set<ObjRef>& path,
                               std::uint32_t& steps) {
  if (depth > kExpressionDepth || steps == 0) return Visibility::Unknown;
  --steps;
  auto ref = node.as_ref();
  if (ref && !path.insert(*ref).second) return Visibility::Unknown;
  Visibility answer = Visibility::Unknown;
  auto held = doc_.resolve(node);
  if (const Dict* d = held->dict_or_stream_dict()) {
    if (ref && d->name("Type") == "OCG") answer = is_hidden_group(*ref) ? Visibility::Off : Visibility::On;
  } else if (const auto* arr = held->as_array(); arr && arr->size() >= 2 && arr->size() <= kMaxOperands + 1) {
    auto op = (*arr)[0].as_name();
    if (op == "Or" || op == "And") {
      bool unknown = false, any_on = false, all_on = true;
      for (std::size_t i = 1; i < arr->size(); ++i) {
        auto v = expression((*arr)[i], depth + 1, path, steps);
        unknown = unknown || v == Visibility::Unknown;
        any_on = any_on || v == Visibility::On;
        all_on = all_on && v == Visibility::On;
      }
      if (!unknown) answer = (op == "Or" ? any_on : all_on) ? Visibility::On : Visibility::Off;
    } else if (op == "Not" && arr->size() == 2) {
      auto v = expression((*arr)[1], depth + 1, path, steps);
      if (v != Visibility::Unknown) answer = v == Visibility::On ? Visibility::Off : Visibility::On;
    }
  }
  if (ref) path.erase(*ref);
  return answer;
}

// Conservative: true whenever the expression may name a hidden group.
bool Counter::mentions_hidden(const Object& node, std::size_t depth, std::unordered_set<ObjRef>& path,
                              std::uint32_t& steps) {
  if (depth > kExpressionDepth || steps == 0) return true;
  --steps;
  auto ref = node.as_ref();
  if (ref && (is_hidden_group(*ref) || !path.insert(*ref).second)) return true;
  bool answer = false;
  auto held = doc_.resolve(node);
  if (const auto* arr = held->as_array()) {
    for (const auto& e : *arr)
      if (mentions_hidden(e, depth + 1, path, steps)) {
        answer = true;
        break;
      }
  } else if (const Dict* d = held->dict_or_stream_dict()) {
    answer = !(ref && d->name("Type") == "OCG");
  }
  if (ref) path.erase(*ref);
  return answer;
}

// Drops what hidden optional content encloses, counting each outermost
// hidden group once.
std::vector<const Op*> Counter::visible_ops(const std::vector<Op>& ops, const Dict& resources) {
  std::vector<const Op*> out;
  out.reserve(ops.size());
  if (!layers_) {
    for (const auto& op : ops) out.push_back(&op);
    return out;
  }
  Dict properties = res_dict(resources, "Properties");
  std::vector<bool> stack;
  for (const auto& op : ops) {
    bool parent = !stack.empty() && stack.back();
    if (op.name == "BDC" || op.name == "BMC") {
      bool self = false;
      if (op.name == "BDC" && op.operands.size() >= 2 && op.operands[0].as_name() == "OC") {
        const Object& value = op.operands[1];
        if (value.as_name()) {
          if (const Object* found = properties.get(*value.as_name())) self = layer_hidden(*found);
        } else {
          self = layer_hidden(value);
        }
      }
      if (self && !parent) hidden_ = sat_add(hidden_, 1);
      stack.push_back(parent || self);
      if (!(parent || self)) out.push_back(&op);
      continue;
    }
    if (op.name == "EMC") {
      if (stack.empty()) {
        out.push_back(&op);
        continue;
      }
      bool was = stack.back();
      stack.pop_back();
      if (!was) out.push_back(&op);
      continue;
    }
    if (!parent) out.push_back(&op);
  }
  return out;
}

void Counter::show_text(const Op& op, Gs& gs, Matrix& tm, Matrix& tlm) {
  if (op.name == "\"") {
    if (op.operands.size() >= 1)
      if (auto v = op.operands[0].as_f64()) gs.word_spacing = *v;
    if (op.operands.size() >= 2)
      if (auto v = op.operands[1].as_f64()) gs.char_spacing = *v;
  }
  if (op.name == "'" || op.name == "\"") {
    tlm = Matrix::translate(0, -gs.leading).then(tlm);
    tm = tlm;
  }
  std::vector<const Object*> elements;
  if (op.operands.empty()) return;
  const Object& last = op.operands.back();
  if (op.name == "TJ") {
    if (const auto* arr = last.as_array())
      for (const auto& e : *arr) elements.push_back(&e);
  } else {
    elements.push_back(&last);
  }
  const Metrics& font = gs.font ? *gs.font : *fallback_;
  const double fs = gs.font_size, th = gs.horizontal_scale;
  for (const Object* element : elements) {
    if (auto n = element->as_f64(); n && !element->as_string()) {
      tm = Matrix::translate((*n / -1000.0) * fs * th, 0).then(tm);
      continue;
    }
    const auto* string = element->as_string();
    if (!string) continue;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(string->bytes.data()),
                                        string->bytes.size());
    std::size_t at = 0;
    for (const auto& [code, length] : font.codes(bytes)) {
      double w = font.width(code);
      Matrix rendering = Matrix{fs * th, 0, 0, fs, 0, gs.rise}.then(tm).then(gs.ctm);
      auto box = rendering.bbox({0, font.descent, w, font.ascent});
      bool doomed = gs.render_mode == 3 || gs.render_mode == 7;
      if (!doomed && crop_) {
        double bw = box[2] - box[0], bh = box[3] - box[1];
        bool tiny = bw < 0.01 && bh < 0.01;
        bool overlaps = std::max(box[0], (*crop_)[0]) < std::min(box[2], (*crop_)[2]) &&
                        std::max(box[1], (*crop_)[1]) < std::min(box[3], (*crop_)[3]);
        doomed = !tiny && !overlaps;
      }
      if (doomed) found_ = sat_add(found_, 1);
      double advance = w * fs + gs.char_spacing;
      if (length == 1 && at < bytes.size() && bytes[at] == 32) advance += gs.word_spacing;
      tm = Matrix::translate(advance * th, 0).then(tm);
      at += length;
    }
  }
}

void Counter::draw_xobject(const Op& op, const Dict& resources, const Dict& xobjects, const Gs& gs) {
  if (op.operands.empty()) return;
  auto name = op.operands.back().as_name();
  if (!name) return;
  const Object* value = xobjects.get(*name);
  if (!value) return;
  auto read_value = read(doc_, *value);
  if (!read_value) {
    not_checked(unreadable(fmt::format("an object drawn on page {}", page_), read_value.error()));
    return;
  }
  const ObjectPtr& held = *read_value;
  const auto* stream = held->as_stream();
  if (!stream) return;
  if (const Object* oc = stream->dict.get("OC"); oc && layers_) {
    bool hidden;
    auto ref = value->as_ref();
    if (oc->is_ref() || !ref) {
      hidden = layer_hidden(*oc);
    } else if (auto known = xobject_hidden_.find(*ref); known != xobject_hidden_.end()) {
      hidden = known->second;
    } else {
      hidden = layer_hidden(*oc);
      xobject_hidden_.emplace(*ref, hidden);
    }
    if (hidden) {
      hidden_ = sat_add(hidden_, 1);
      return;
    }
  }
  if (stream->dict.name("Subtype") != "Form") return;
  // What can't be opened can't be shown to be visible.
  if (depth_ >= kMaxFormDepth || forms_opened_ >= kMaxFormsOpened) {
    not_checked(
        fmt::format("the forms drawn on page {} nest too deeply or are too many to be checked", page_));
    return;
  }
  ++forms_opened_;
  auto decoded = budget_.decode_strict(*stream);
  if (!decoded) {
    not_checked(unreadable(fmt::format("a form drawn on page {}", page_), decoded.error()));
    return;
  }
  Gs inner = gs;
  if (auto m = stream->dict.get("Matrix")) {
    auto held_matrix = doc_.resolve(*m);
    if (const auto* arr = held_matrix->as_array())
      if (auto matrix = Matrix::from_operands(*arr)) inner.ctm = matrix->then(gs.ctm);
  }
  Dict form_resources = stream->dict.contains("Resources") ? res_dict(stream->dict, "Resources") : resources;
  std::string text(decoded->begin(), decoded->end());
  auto pieces = quarn_content::Pieces::join(std::vector<std::string_view>{text});
  ++depth_;
  walk(pieces, form_resources, inner);
  --depth_;
}

void Counter::walk(const quarn_content::Pieces& pieces, const Dict& resources, Gs gs) {
  auto parsed = pieces.parse();
  auto ops = visible_ops(parsed.ops, resources);
  Dict fonts = res_dict(resources, "Font");
  Dict xobjects = res_dict(resources, "XObject");
  std::unordered_map<std::string, std::shared_ptr<const Metrics>> font_cache;
  auto font_named = [&](std::string_view name) -> std::shared_ptr<const Metrics> {
    std::string key(name);
    if (auto it = font_cache.find(key); it != font_cache.end()) return it->second;
    std::shared_ptr<const Metrics> metrics = fallback_;
    if (const Object* value = fonts.get(name)) {
      auto held = doc_.resolve(*value);
      if (const Dict* d = held->dict_or_stream_dict())
        metrics = std::make_shared<const Metrics>(Metrics::from_dict(doc_, *d));
    }
    font_cache.emplace(std::move(key), metrics);
    return metrics;
  };

  std::vector<Gs> saved;
  Matrix tm, tlm;
  for (const Op* op : ops) {
    const std::string& n = op->name;
    if (n == "q") {
      saved.push_back(gs);
    } else if (n == "Q") {
      if (!saved.empty()) {
        gs = std::move(saved.back());
        saved.pop_back();
      }
    } else if (n == "cm") {
      if (auto m = Matrix::from_operands(op->operands)) gs.ctm = m->then(gs.ctm);
    } else if (n == "BT") {
      tm = tlm = Matrix{};
    } else if (n == "Td" || n == "TD") {
      if (auto v = op->nums(2)) {
        if (n == "TD") gs.leading = -(*v)[1];
        tlm = Matrix::translate((*v)[0], (*v)[1]).then(tlm);
        tm = tlm;
      }
    } else if (n == "T*") {
      tlm = Matrix::translate(0, -gs.leading).then(tlm);
      tm = tlm;
    } else if (n == "Tm") {
      if (auto m = Matrix::from_operands(op->operands)) tm = tlm = *m;
    } else if (n == "TL" || n == "Tc" || n == "Tw" || n == "Tz" || n == "Ts" || n == "Tr") {
      auto v = op->nums(1);
      if (!v) continue;
      double x = (*v)[0];
      if (n == "TL") gs.leading = x;
      if (n == "Tc") gs.char_spacing = x;
      if (n == "Tw") gs.word_spacing = x;
      if (n == "Tz") gs.horizontal_scale = x / 100.0;
      if (n == "Ts") gs.rise = x;
      if (n == "Tr" && std::isfinite(x)) gs.render_mode = static_cast<std::int64_t>(x);
    } else if (n == "Tf") {
      if (op->operands.size() >= 2) {
        if (auto name = op->operands[op->operands.size() - 2].as_name()) gs.font = font_named(*name);
        if (auto size = op->operands.back().as_f64()) gs.font_size = *size;
      }
    } else if (n == "Tj" || n == "TJ" || n == "'" || n == "\"") {
      if (crop_) show_text(*op, gs, tm, tlm);
    } else if (n == "Do") {
      draw_xobject(*op, resources, xobjects, gs);
    }
  }
}

}  // namespace

std::string unreadable(std::string_view what, const quarn_cos::CosError& error) {
  return fmt::format("{} could not be read: {}", what, error.message());
}

ContentCount count_hidden_content(const quarn_cos::document::Document& document, bool text, bool layers) {
  ContentCount out;
  if (!text && !layers) return out;
  std::vector<ObjRef> groups = layers ? hidden_layers(document) : std::vector<ObjRef>{};
  // Pages the walk could not reach may hide anything.
  auto walked = quarn_model::checked_pages(document);
  for (const auto& gap : walked.gaps) out.unchecked.push_back(gap.message());
  std::size_t number = 0;
  for (const auto& page : walked.pages) {
    ++number;
    std::optional<quarn_content::Rect> crop;
    if (text) {
      auto box = page.crop(document);
      crop = quarn_content::Rect{std::min(box.x0, box.x1), std::min(box.y0, box.y1), std::max(box.x0, box.x1),
                                 std::max(box.y0, box.y1)};
    }
    // The page's streams as its Contents lists them; a page whose content
    // can't be read is reported as not checked.
    const std::string what = fmt::format("the content of page {}", number);
    std::vector<Object> entries;
    if (const Object* contents = page.dict.get("Contents")) {
      auto held = read(document, *contents);
      if (!held) {
        out.unchecked.push_back(unreadable(what, held.error()));
        continue;
      }
      if (const auto* arr = (*held)->as_array())
        entries = *arr;
      else
        entries.push_back(*contents);
    }
    DecodeBudget budget = DecodeBudget::page();
    std::vector<std::string> streams;
    std::optional<std::string> failure;
    for (const auto& entry : entries) {
      auto held = read(document, entry);
      if (!held) {
        failure = unreadable(what, held.error());
        break;
      }
      if ((*held)->is_null()) {
        streams.emplace_back();
        continue;
      }
      const auto* stream = (*held)->as_stream();
      if (!stream) {
        failure = what + " could not be read: it is not a stream";
        break;
      }
      auto decoded = budget.decode_strict(*stream);
      if (!decoded) {
        failure = unreadable(what, decoded.error());
        break;
      }
      streams.emplace_back(decoded->begin(), decoded->end());
    }
    if (failure) {
      out.unchecked.push_back(std::move(*failure));
      continue;
    }
    Dict resources;
    if (const Object* value = page.dict.get("Resources")) {
      auto held = read(document, *value);
      if (!held) {
        out.unchecked.push_back(unreadable(fmt::format("the resources of page {}", number), held.error()));
        continue;
      }
      if (const Dict* d = (*held)->dict_or_stream_dict()) resources = *d;
    }
    // Forms drawn by the page charge the same budget as its own streams.
    Counter counter(document, number, crop, layers, groups, std::move(budget));
    counter.walk(quarn_content::Pieces::join(streams), resources, Gs{});
    out.found = sat_add(out.found, counter.total());
    for (auto& sentence : counter.unchecked()) out.unchecked.push_back(std::move(sentence));
  }
  return out;
}

}  // namespace quarn_redact::sanitize

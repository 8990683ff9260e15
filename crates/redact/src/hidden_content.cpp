#include "hidden_content.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/held.hpp"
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
// Forms opened for one page, nested or not: forms that each draw the next
// twice would otherwise be opened 2^50 times.
constexpr std::uint64_t kMaxFormsOpened = 50000;
// Limits of one visibility-expression evaluation.
constexpr std::size_t kExpressionDepth = 64;
constexpr std::uint32_t kExpressionSteps = 4096;
constexpr std::size_t kMaxOperands = 4096;
// Operators walked for one page, forms included: past this the walk stops
// and a removal is refused.
constexpr std::uint64_t kMaxOpsWalked = 2000000;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

enum class Visibility : std::uint8_t { Off, On, Unknown };

class Counter : public quarn_content::Device {
 public:
  Counter(const Document& doc, std::size_t page, std::optional<quarn_content::Rect> crop, bool layers,
          const std::vector<ObjRef>& hidden_groups, DecodeBudget budget)
      : doc_(doc),
        page_(page),
        crop_(crop),
        layers_(layers),
        hidden_groups_(hidden_groups.begin(), hidden_groups.end()),
        budget_(std::move(budget)) {}

  // Counts what a page's content (its joined streams) hides, with the
  // resources it names, through the forms it draws.
  void walk(std::span<const Op> ops, const Dict& resources);
  std::uint64_t total() const { return sat_add(hidden_, found_); }
  std::vector<std::string>& unchecked() { return unchecked_; }

  void before(std::size_t, const Op& op, const quarn_content::GraphicsState&) override;
  void text(const quarn_content::TextRun& run) override;
  bool enter_form(const quarn_content::FormDraw& form) override;
  void leave_form(const quarn_content::FormDraw&) override;
  bool hidden(const Object& oc) override { return layer_hidden(oc); }
  void skipped_hidden(std::size_t index, const Op& op) override;
  void fault(const quarn_content::Fault& fault) override;
  void unsaved(std::size_t, const Op&) override { too_deep_ = true; }
  void after(std::size_t, const Op&, const quarn_content::GraphicsState&) override {}
  bool done() const override { return walked_ > kMaxOpsWalked; }

  // Removal: what the page's own operators become. Set before the walk.
  void start_cut(std::size_t ops) {
    cut_ = true;
    reported_.assign(ops, false);
  }
  // The operators of the page content to drop, and those to replace (by
  // index), in ascending order; filled by the walk.
  std::vector<std::size_t> dropped() const;
  const std::vector<std::pair<std::size_t, std::string>>& replaced() const { return replaced_; }
  // Why the cut can't be made, when it can't.
  const std::optional<std::string>& refusal() const { return refusal_; }
  bool walked_too_much() const { return walked_ > kMaxOpsWalked; }
  bool too_deep() const { return too_deep_; }
  // A form drawn on the page that takes its resources from the page.
  bool form_inherits() const { return form_inherits_; }
  const std::unordered_set<ObjRef>& kept_groups() const { return kept_groups_; }
  std::uint64_t decoded() const { return budget_.total - budget_.remaining; }

 private:
  // The text operator that shows the run with its hidden glyphs left out and
  // their advance kept; none when the advance can't be written.
  std::optional<std::string> without(const quarn_content::TextRun& run, const std::vector<bool>& doomed) const;
  void note_kept(const Dict& membership);
  bool layer_hidden(const Object& oc);
  Visibility expression(const Object& node, std::size_t depth, std::unordered_set<ObjRef>& path,
                        std::uint32_t& steps);
  bool mentions_hidden(const Object& node, std::size_t depth, std::unordered_set<ObjRef>& path,
                       std::uint32_t& steps);
  bool is_hidden_group(ObjRef ref) const { return hidden_groups_.contains(ref); }
  // Notes the parts of a content's resources that can't be read.
  void note_resources(const Dict& resources);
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
  std::unordered_map<ObjRef, bool> group_cache_;
  // The resources of the page and of each form being walked.
  std::vector<Dict> resources_;
  quarn_content::OpCode current_ = quarn_content::OpCode::Other;
  bool form_opening_ = false;  // between a form's entry and its first operator
  std::uint64_t hidden_ = 0;
  std::uint64_t found_ = 0;
  std::vector<std::string> unchecked_;

  // Removal state. Operators of the page content the walk reported (those
  // of hidden sections are not), forms open, and the cuts.
  bool cut_ = false;
  std::vector<bool> reported_;
  std::size_t form_level_ = 0;
  std::vector<std::size_t> dropped_;
  std::vector<std::pair<std::size_t, std::string>> replaced_;
  std::optional<std::string> refusal_;
  std::uint64_t walked_ = 0;
  bool too_deep_ = false;
  bool form_inherits_ = false;
  std::unordered_set<ObjRef> kept_groups_;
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
  if (!hidden) note_kept(*dict);
  if (ref) group_cache_.emplace(*ref, hidden);
  return hidden;
}

// Visible content whose membership names hidden groups needs those groups to
// stay defined; an expression that can't be followed completely keeps every
// hidden group.
void Counter::note_kept(const Dict& membership) {
  if (const Object* value = membership.get("OCGs")) {
    auto list = doc_.resolve(*value);
    if (const auto* arr = list->as_array()) {
      for (const auto& e : *arr)
        if (auto r = e.as_ref(); r && is_hidden_group(*r)) kept_groups_.insert(*r);
    } else if (auto r = value->as_ref(); r && is_hidden_group(*r)) {
      kept_groups_.insert(*r);
    }
  }
  const Object* ve = membership.get("VE");
  if (!ve) return;
  std::vector<std::pair<Object, std::size_t>> stack{{*ve, 0}};
  std::unordered_set<ObjRef> seen;
  std::uint32_t steps = kExpressionSteps;
  while (!stack.empty()) {
    auto [node, depth] = std::move(stack.back());
    stack.pop_back();
    if (depth > kExpressionDepth || steps == 0) {
      kept_groups_.insert(hidden_groups_.begin(), hidden_groups_.end());
      return;
    }
    --steps;
    if (auto r = node.as_ref()) {
      if (is_hidden_group(*r)) kept_groups_.insert(*r);
      if (!seen.insert(*r).second) continue;
    }
    auto held = doc_.resolve(node);
    if (const auto* arr = held->as_array())
      for (const auto& e : *arr) stack.emplace_back(e, depth + 1);
  }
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

void Counter::note_resources(const Dict& resources) {
  if (layers_) res_dict(resources, "Properties");
  res_dict(resources, "Font");
  res_dict(resources, "XObject");
}

void Counter::walk(std::span<const Op> ops, const Dict& resources) {
  quarn_content::Options options;
  options.max_form_depth = kMaxFormDepth;
  options.max_forms = kMaxFormsOpened;
  options.skip_hidden = layers_;
  // A form decoded only in part can't be shown to hide nothing.
  options.strict_decode = true;
  // Text shown before any font is chosen is still text a reader can't see.
  options.fallback_before_tf = true;
  note_resources(resources);
  resources_.push_back(resources);
  quarn_content::Interpreter interpreter(doc_, *this, budget_, options);
  interpreter.run(ops, resources);
  resources_.pop_back();
}

void Counter::before(std::size_t index, const Op& op, const quarn_content::GraphicsState&) {
  current_ = quarn_content::op_code(op.name);
  form_opening_ = false;
  ++walked_;
  if (cut_ && form_level_ == 0 && index < reported_.size()) reported_[index] = true;
}

void Counter::skipped_hidden(std::size_t index, const Op&) {
  hidden_ = sat_add(hidden_, 1);
  if (!cut_) return;
  if (form_level_ > 0) {
    refusal_ = "removing hidden content drawn inside form XObjects";
    return;
  }
  // The operator that opens a hidden section, or draws a hidden XObject,
  // goes; the section's own operators are never reported, so they go too.
  dropped_.push_back(index);
}

std::vector<std::size_t> Counter::dropped() const {
  std::vector<std::size_t> out = dropped_;
  for (std::size_t i = 0; i < reported_.size(); ++i)
    if (!reported_[i]) out.push_back(i);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// A number written into content: an integer when integral and below 10^15,
// else rounded to four decimals, halves away from zero.
Object content_number(double v) {
  if (std::trunc(v) == v && std::abs(v) < 1e15) return Object(static_cast<std::int64_t>(v));
  return Object::real(std::round(v * 10000.0) / 10000.0);
}

}  // namespace

std::optional<std::string> Counter::without(const quarn_content::TextRun& run,
                                            const std::vector<bool>& doomed) const {
  const auto& ts = run.state.text;
  const bool vertical = run.vertical();
  // A TJ number n moves by -n/1000 of the size (and the scaling, across).
  const double unit = vertical ? ts.size / 1000.0 : ts.size * ts.scaling / 1000.0;
  quarn_cos::object::Array items;
  std::string pending;  // kept bytes of the string being rebuilt
  double shift = 0;     // the advance of the glyphs left out since the last item
  bool any_shift = false;
  auto flush_text = [&] {
    if (pending.empty()) return;
    items.push_back(Object::string(pending));
    pending.clear();
  };
  auto flush_shift = [&]() -> bool {
    if (!any_shift) return true;
    any_shift = false;
    if (shift == 0) return true;
    if (unit == 0 || !std::isfinite(unit)) return false;
    double n = -shift / unit;
    shift = 0;
    if (!std::isfinite(n)) return false;
    items.push_back(content_number(n));
    return true;
  };
  std::size_t g = 0;
  for (std::size_t item = 0; item < run.items.size(); ++item) {
    const Object& value = run.items[item];
    if (auto n = value.as_f64()) {
      flush_text();
      // An adjustment adds to the advance of what was left out before it.
      shift += -*n * unit;
      any_shift = true;
      continue;
    }
    const auto* str = value.as_string();
    if (!str) continue;
    for (; g < run.glyphs.size() && run.glyphs[g].item == item; ++g) {
      const auto& glyph = run.glyphs[g];
      if (doomed[g]) {
        flush_text();
        shift += vertical ? glyph.dy : glyph.dx;
        any_shift = true;
      } else {
        if (!flush_shift()) return std::nullopt;
        pending.append(str->bytes, glyph.offset, glyph.length);
      }
    }
  }
  flush_text();
  if (!flush_shift()) return std::nullopt;

  quarn_cos::Buffer out;
  auto code = quarn_content::op_code(run.op.name);
  const auto& args = run.op.operands;
  if (code == quarn_content::OpCode::dquote && args.size() >= 3) {
    quarn_content::write_op(Op::make("Tw", {args[0]}), out);
    quarn_content::write_op(Op::make("Tc", {args[1]}), out);
  }
  if (code == quarn_content::OpCode::quote || code == quarn_content::OpCode::dquote)
    quarn_content::write_op(Op::make("T*", {}), out);
  if (!items.empty()) quarn_content::write_op(Op::make("TJ", {Object(std::move(items))}), out);
  return std::string(out.begin(), out.end());
}

void Counter::text(const quarn_content::TextRun& run) {
  if (!crop_ || !run.font) return;
  const Metrics& font = *run.font->metrics;
  const auto& ts = run.state.text;
  const double fs = ts.size, th = ts.scaling;
  const bool invisible = ts.render_mode == 3 || ts.render_mode == 7;
  std::vector<bool> cut;
  bool any = false;
  for (const auto& g : run.glyphs) {
    Matrix tm = Matrix::translate(g.x, g.y).then(run.text_matrix);
    Matrix rendering = Matrix{fs * th, 0, 0, fs, 0, ts.rise}.then(tm).then(run.state.ctm);
    auto box = rendering.bbox({0, font.descent, g.width, font.ascent});
    bool doomed = invisible;
    if (!doomed) {
      double bw = box[2] - box[0], bh = box[3] - box[1];
      bool tiny = bw < 0.01 && bh < 0.01;
      bool overlaps = std::max(box[0], (*crop_)[0]) < std::min(box[2], (*crop_)[2]) &&
                      std::max(box[1], (*crop_)[1]) < std::min(box[3], (*crop_)[3]);
      doomed = !tiny && !overlaps;
    }
    if (doomed) found_ = sat_add(found_, 1);
    cut.push_back(doomed);
    any = any || doomed;
  }
  if (!cut_ || !any) return;
  if (form_level_ > 0) {
    refusal_ = "removing hidden content drawn inside form XObjects";
    return;
  }
  auto replacement = without(run, cut);
  if (!replacement) {
    refusal_ = "removing hidden text whose advance can't be kept";
    return;
  }
  replaced_.emplace_back(run.op_index, std::move(*replacement));
}

bool Counter::enter_form(const quarn_content::FormDraw& form) {
  // A form's own resources replace its caller's; unreadable ones are noted
  // and the caller's stay in use.
  Dict resources = resources_.back();
  bool own_resources = false;
  if (const Object* own = form.stream->dict.get("Resources")) {
    auto held = read(doc_, *own);
    if (!held) {
      not_checked(unreadable(fmt::format("the resources of page {}", page_), held.error()));
    } else if (const Dict* d = (*held)->dict_or_stream_dict()) {
      resources = *d;
      own_resources = true;
    }
  }
  if (!own_resources) form_inherits_ = true;
  note_resources(resources);
  resources_.push_back(std::move(resources));
  form_opening_ = true;
  ++form_level_;
  return true;
}

void Counter::leave_form(const quarn_content::FormDraw&) {
  resources_.pop_back();
  form_opening_ = false;
  --form_level_;
}

void Counter::fault(const quarn_content::Fault& fault) {
  using Kind = quarn_content::Fault::Kind;
  switch (fault.kind) {
    case Kind::FormCycle:
    case Kind::FormTooDeep:
    case Kind::TooManyForms:
      // What can't be opened can't be shown to be visible.
      not_checked(
          fmt::format("the forms drawn on page {} nest too deeply or are too many to be checked", page_));
      return;
    case Kind::Unreadable:
      if (form_opening_) {
        not_checked(fmt::format("a form drawn on page {} could not be read: {}", page_, fault.message));
        return;
      }
      // An XObject that is not a stream draws nothing; one that can't be
      // read may draw anything.
      if (current_ == quarn_content::OpCode::Do) {
        const Object* entry = nullptr;
        auto xobjects = quarn_cos::held::dict_in_place(doc_, resources_.back().get("XObject"));
        if (xobjects) entry = xobjects->get(fault.name);
        if (entry)
          if (auto held = read(doc_, *entry); !held)
            not_checked(unreadable(fmt::format("an object drawn on page {}", page_), held.error()));
      }
      return;
    case Kind::MissingResource:
      return;
  }
}

}  // namespace

std::string unreadable(std::string_view what, const quarn_cos::CosError& error) {
  return fmt::format("{} could not be read: {}", what, error.message());
}

namespace {

// A page's content entries as its Contents lists them, and their decoded
// bytes (an entry naming nothing reads as empty content).
struct PageContent {
  std::vector<Object> entries;
  std::vector<std::string> streams;
};

std::expected<PageContent, std::string> read_page_content(const Document& document, const quarn_model::Page& page,
                                                          std::size_t number, DecodeBudget& budget) {
  const std::string what = fmt::format("the content of page {}", number);
  PageContent out;
  if (const Object* contents = page.dict.get("Contents")) {
    auto held = read(document, *contents);
    if (!held) return std::unexpected(unreadable(what, held.error()));
    if (const auto* arr = (*held)->as_array())
      out.entries = *arr;
    else
      out.entries.push_back(*contents);
  }
  for (const auto& entry : out.entries) {
    auto held = read(document, entry);
    if (!held) return std::unexpected(unreadable(what, held.error()));
    if ((*held)->is_null()) {
      out.streams.emplace_back();
      continue;
    }
    const auto* stream = (*held)->as_stream();
    if (!stream) return std::unexpected(what + " could not be read: it is not a stream");
    auto decoded = budget.decode_strict(*stream);
    if (!decoded) return std::unexpected(unreadable(what, decoded.error()));
    out.streams.emplace_back(decoded->begin(), decoded->end());
  }
  return out;
}

std::optional<quarn_content::Rect> crop_of(const Document& document, const quarn_model::Page& page) {
  auto box = page.crop(document);
  return quarn_content::Rect{std::min(box.x0, box.x1), std::min(box.y0, box.y1), std::max(box.x0, box.x1),
                             std::max(box.y0, box.y1)};
}

// The page's resources (inherited ones filled in); the reason when they
// can't be read.
std::expected<Dict, std::string> page_resources(const Document& document, const quarn_model::Page& page,
                                                std::size_t number) {
  Dict resources;
  if (const Object* value = page.dict.get("Resources")) {
    auto held = read(document, *value);
    if (!held) return std::unexpected(unreadable(fmt::format("the resources of page {}", number), held.error()));
    if (const Dict* d = (*held)->dict_or_stream_dict()) resources = *d;
  }
  return resources;
}

}  // namespace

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
    if (text) crop = crop_of(document, page);
    // A page whose content can't be read is reported as not checked.
    DecodeBudget budget = DecodeBudget::page();
    auto content = read_page_content(document, page, number, budget);
    if (!content) {
      out.unchecked.push_back(std::move(content.error()));
      continue;
    }
    auto resources = page_resources(document, page, number);
    if (!resources) {
      out.unchecked.push_back(std::move(resources.error()));
      continue;
    }
    // Forms drawn by the page charge the same budget as its own streams.
    Counter counter(document, number, crop, layers, groups, std::move(budget));
    auto parsed = quarn_content::Pieces::join(content->streams).parse();
    counter.walk(parsed.ops, *resources);
    out.found = sat_add(out.found, counter.total());
    for (auto& sentence : counter.unchecked()) out.unchecked.push_back(std::move(sentence));
    if (counter.walked_too_much())
      out.unchecked.push_back(fmt::format("page {} draws more operators than one walk follows", number));
  }
  return out;
}

namespace {

// The names a content's Do, and BDC or DP operators with a named property
// list, use.
void names_used(std::span<const Op> ops, std::unordered_set<std::string>& xobjects,
                std::unordered_set<std::string>& properties) {
  for (const auto& op : ops) {
    auto code = quarn_content::op_code(op.name);
    if (code == quarn_content::OpCode::Do && !op.operands.empty()) {
      if (auto n = op.operands.back().as_name()) xobjects.emplace(*n);
    } else if ((code == quarn_content::OpCode::BDC || code == quarn_content::OpCode::DP) && op.operands.size() >= 2) {
      if (auto n = op.operands[1].as_name()) properties.emplace(*n);
    }
  }
}

// Drops from the resource category the names the cut content used and the
// new content no longer does. False when nothing changed.
bool prune_names(const Document& document, Dict& resources, std::string_view category,
                 const std::unordered_set<std::string>& before, const std::unordered_set<std::string>& after) {
  const Object* value = resources.get(category);
  if (!value) return false;
  auto held = document.resolve(*value);
  const Dict* dict = held->dict_or_stream_dict();
  if (!dict) return false;
  Dict pruned = *dict;
  bool changed = false;
  for (const auto& name : before) {
    if (after.contains(name) || !pruned.contains(name)) continue;
    pruned.remove(name);
    changed = true;
  }
  if (changed) resources.set(std::string(category), Object(std::move(pruned)));
  return changed;
}

// The content's operators, none when there are more than one walk follows:
// the parse stops there rather than holding them all.
std::optional<quarn_content::Parsed> parse_capped(const quarn_content::Pieces& pieces) {
  quarn_content::Ops ops(pieces.span(), pieces.bounds);
  quarn_content::Parsed out;
  while (auto op = ops.next()) {
    if (out.ops.size() >= kMaxOpsWalked) return std::nullopt;
    out.ops.push_back(std::move(*op));
  }
  out.skipped = ops.skipped();
  out.fallback_images = ops.fallback_images();
  out.edges = ops.edges();
  return out;
}

}  // namespace

std::expected<ContentRemoval, RedactError> remove_hidden_content(Document& document, bool text, bool layers) {
  ContentRemoval out;
  if (!text && !layers) return out;
  std::vector<ObjRef> groups = layers ? hidden_layers(document) : std::vector<ObjRef>{};
  std::uint64_t decoded = 0;
  const std::size_t count = quarn_model::pages(document).size();
  for (std::size_t i = 0; i < count; ++i) {
    // Read afresh: each stored page changes the document.
    auto pages = quarn_model::pages(document);
    if (i >= pages.size()) break;
    const auto& page = pages[i];
    const std::size_t number = i + 1;
    DecodeBudget budget = DecodeBudget::page();
    auto content = read_page_content(document, page, number, budget);
    if (!content) return std::unexpected(RedactError::unreadable_content(number));
    auto resources = page_resources(document, page, number);
    if (!resources) return std::unexpected(RedactError::unreadable_content(number));

    auto pieces = quarn_content::Pieces::join(content->streams);
    auto capped = parse_capped(pieces);
    // Content read only in part, or more than one walk may take, can't be
    // shown to have lost all it hides.
    if (!capped || capped->fallback_images > 0) return std::unexpected(RedactError::unreadable_content(number));
    const auto& parsed = *capped;
    std::optional<quarn_content::Rect> crop;
    if (text) crop = crop_of(document, page);
    Counter counter(document, number, crop, layers, groups, std::move(budget));
    counter.start_cut(parsed.ops.size());
    counter.walk(parsed.ops, *resources);
    decoded = sat_add(decoded, counter.decoded());
    if (decoded > kMaxRemovalDecode)
      return std::unexpected(RedactError(fmt::format(
          "the pages' content is more than one removal can read (over {} bytes decoded by page {}); nothing can be "
          "shown to be removed, so the operation was refused",
          kMaxRemovalDecode, number)));
    if (counter.refusal())
      return std::unexpected(RedactError(fmt::format("{} is not available in this build", *counter.refusal())));
    if (!counter.unchecked().empty() || counter.walked_too_much() || counter.too_deep())
      return std::unexpected(RedactError::unreadable_content(number));
    out.found = sat_add(out.found, counter.total());
    out.kept_layers.insert(counter.kept_groups().begin(), counter.kept_groups().end());

    // Splice: dropped operators become a space (so neighbouring tokens stay
    // apart), rewritten text operators their replacement.
    std::vector<quarn_content::Edit> edits;
    auto drops = counter.dropped();
    const auto& swaps = counter.replaced();
    std::size_t d = 0, r = 0;
    std::unordered_set<std::string> xobjects_before, properties_before;
    while (d < drops.size() || r < swaps.size()) {
      bool take_drop = r >= swaps.size() || (d < drops.size() && drops[d] <= swaps[r].first);
      if (take_drop) {
        const Op& op = parsed.ops[drops[d]];
        names_used(std::span<const Op>(&op, 1), xobjects_before, properties_before);
        edits.push_back({op.start, op.end, " "});
        if (r < swaps.size() && swaps[r].first == drops[d]) ++r;
        ++d;
      } else {
        const Op& op = parsed.ops[swaps[r].first];
        edits.push_back({op.start, op.end, " " + swaps[r].second + " "});
        ++r;
      }
    }
    if (edits.empty()) continue;
    auto fresh = pieces.splice(edits);

    // Changed streams become new objects; the old ones stay for whoever
    // else draws them.
    auto entries = content->entries;
    std::vector<std::string> new_streams;
    for (std::size_t k = 0; k < entries.size() && k < fresh.size(); ++k) {
      if (fresh[k] == content->streams[k]) {
        new_streams.push_back(content->streams[k]);
        continue;
      }
      Dict dict;
      auto held = document.resolve(entries[k]);
      if (const auto* stream = held->as_stream()) dict = stream->dict;
      for (std::string_view key : {"Length", "Filter", "DecodeParms", "DL", "TQAdded"}) dict.remove(key);
      const auto& bytes = fresh[k];
      auto stored = quarn_cos::object::Stream::flate(
          std::move(dict), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                         bytes.size()));
      entries[k] = Object(document.add(Object(std::move(stored))));
      new_streams.push_back(bytes);
    }

    // Read the new content back before the page changes.
    Dict probe = page.dict;
    probe.set("Contents", Object(quarn_cos::object::Array(entries)));
    DecodeBudget again = DecodeBudget::page();
    quarn_model::Page probe_page{std::move(probe), page.id};
    auto back = read_page_content(document, probe_page, number, again);
    if (!back || back->streams != new_streams) return std::unexpected(RedactError::unreadable_content(number));
    auto reparsed = parse_capped(quarn_content::Pieces::join(back->streams));
    if (!reparsed || reparsed->fallback_images > 0) return std::unexpected(RedactError::unreadable_content(number));

    // Resource names only the cut content drew go too, unless a form drawn
    // here reads the page's resources (it may draw them).
    Dict new_resources = *resources;
    bool resources_changed = false;
    if (!counter.form_inherits()) {
      std::unordered_set<std::string> xobjects_after, properties_after;
      names_used(reparsed->ops, xobjects_after, properties_after);
      resources_changed |= prune_names(document, new_resources, "XObject", xobjects_before, xobjects_after);
      resources_changed |= prune_names(document, new_resources, "Properties", properties_before, properties_after);
    }

    auto object = document.try_get_reference(page.id.num, page.id.generation);
    if (!object) return std::unexpected(RedactError::cos(object.error()));
    if (!(*object)->dict_or_stream_dict())
      return std::unexpected(RedactError::cos(quarn_cos::CosError::not_dictionary(page.id)));
    Object changed = **object;
    auto* dict = changed.dict_or_stream_dict_mut();
    dict->set("Contents", Object(quarn_cos::object::Array(std::move(entries))));
    if (resources_changed) dict->set("Resources", Object(std::move(new_resources)));
    if (auto stored = document.set_existing(page.id.num, page.id.generation, std::move(changed)); !stored)
      return std::unexpected(RedactError::cos(stored.error()));
  }
  return out;
}

}  // namespace quarn_redact::sanitize

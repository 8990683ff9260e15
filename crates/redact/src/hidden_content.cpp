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
  void skipped_hidden(std::size_t, const Op&) override { hidden_ = sat_add(hidden_, 1); }
  void fault(const quarn_content::Fault& fault) override;

 private:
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

void Counter::before(std::size_t, const Op& op, const quarn_content::GraphicsState&) {
  current_ = quarn_content::op_code(op.name);
  form_opening_ = false;
}

void Counter::text(const quarn_content::TextRun& run) {
  if (!crop_ || !run.font) return;
  const Metrics& font = *run.font->metrics;
  const auto& ts = run.state.text;
  const double fs = ts.size, th = ts.scaling;
  const bool invisible = ts.render_mode == 3 || ts.render_mode == 7;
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
  }
}

bool Counter::enter_form(const quarn_content::FormDraw& form) {
  // A form's own resources replace its caller's; unreadable ones are noted
  // and the caller's stay in use.
  Dict resources = resources_.back();
  if (const Object* own = form.stream->dict.get("Resources")) {
    auto held = read(doc_, *own);
    if (!held)
      not_checked(unreadable(fmt::format("the resources of page {}", page_), held.error()));
    else if (const Dict* d = (*held)->dict_or_stream_dict())
      resources = *d;
  }
  note_resources(resources);
  resources_.push_back(std::move(resources));
  form_opening_ = true;
  return true;
}

void Counter::leave_form(const quarn_content::FormDraw&) {
  resources_.pop_back();
  form_opening_ = false;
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
    auto parsed = quarn_content::Pieces::join(streams).parse();
    counter.walk(parsed.ops, resources);
    out.found = sat_add(out.found, counter.total());
    for (auto& sentence : counter.unchecked()) out.unchecked.push_back(std::move(sentence));
  }
  return out;
}

}  // namespace quarn_redact::sanitize

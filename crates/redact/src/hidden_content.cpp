#include "hidden_content.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interp/numbers.hpp"
#include "interp/text_cut.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_model/optional_content.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/interp.hpp"
#include "quarn_redact/prune.hpp"
#include "quarn_redact/type3.hpp"
#include "quarn_redact/sanitize.hpp"

namespace quarn_redact::sanitize {

namespace {

using quarn_content::Op;
using quarn_cos::budget::DecodeBudget;
using quarn_cos::object::ObjectPtr;
using quarn_fonts::pdf::Metrics;

// Forms nested deeper are not opened: what they draw can't be shown to be
// visible, so the count takes them as one hidden item and the removal drops
// them.
constexpr std::size_t kMaxFormDepth = 50;
// Forms opened for one page, nested or not: forms that each draw the next
// twice would otherwise be opened 2^50 times. Past it a removal fails.
constexpr std::uint64_t kMaxFormsOpened = 50000;
using quarn_model::optional_content::kExpressionDepth;
using quarn_model::optional_content::kExpressionSteps;
using quarn_model::optional_content::kMaxOperands;
// Operators walked for one page, forms included: past this the walk stops
// and a removal is refused.
constexpr std::uint64_t kMaxOpsWalked = 2000000;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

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
  std::uint64_t total() const { return sat_add(sat_add(hidden_, found_), xobjects_removed_); }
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

  // Removal: what the operators of one content become, filled by the walk.
  // Forms that change are stored as new objects (the old ones stay for
  // whoever else draws them) and drawn under new names.
  struct Frame {
    // Operators the walk reported: those of hidden sections are not.
    std::vector<bool> reported;
    std::vector<std::size_t> dropped;
    std::vector<std::pair<std::size_t, std::string>> replaced;
    bool hidden_seen = false;
    // Whether the content names resources of its own (the page's, or a
    // form's /Resources) rather than its caller's.
    bool own_resources = true;
    // Uses of XObject [0] and property-list [1] names by the operators that
    // stay, and names whose operators went elsewhere in the content.
    std::unordered_map<std::string, std::int64_t> uses[2];
    std::unordered_set<std::string> candidates[2];
    std::vector<std::pair<std::string, ObjRef>> new_xobjects;
    bool changed() const { return hidden_seen || !dropped.empty() || !replaced.empty(); }
  };

  void start_cut(std::size_t ops, Document& writable) {
    cut_ = true;
    writable_ = &writable;
    frames_.clear();
    frames_.emplace_back();
    frames_[0].reported.assign(ops, false);
  }
  const Frame& page_frame() const { return frames_.front(); }
  // The forms rewritten while walking the page, in the order they were left.
  std::vector<FormTags>& form_tags() { return form_tags_; }
  // Why the cut can't be made, when it can't.
  const std::optional<std::string>& refusal() const { return refusal_; }
  // A form that changed could not be read again to be rewritten.
  bool failed() const { return failed_; }
  bool walked_too_much() const { return walked_ > kMaxOpsWalked; }
  bool too_deep() const { return too_deep_; }
  // Why the removal failed outright, when it did.
  const std::optional<quarn_cos::CosError>& error() const { return error_; }
  const std::unordered_set<ObjRef>& kept_groups() const { return kept_groups_; }
  // The XObjects [0] and property lists [1] whose names the cut dropped.
  std::vector<Object> (&gone())[2] { return gone_; }

 private:
  void note_use(Frame& frame, const Op& op, std::int64_t delta);
  // Stores the changed form of the frame just left as a new object and
  // draws it from its caller under a new name.
  void finish_form(const quarn_content::FormDraw& form);
  // The text operator that shows the run with its hidden glyphs left out and
  // their advance kept; none when the advance can't be written.
  void note_kept(const Dict& membership);
  bool collect_hidden(const Object& node, std::size_t depth, std::unordered_set<ObjRef>& path,
                      std::uint32_t& steps, std::unordered_set<ObjRef>& found);
  bool layer_hidden(const Object& oc);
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

  // Removal state: one frame per content being walked, the page's first.
  bool cut_ = false;
  Document* writable_ = nullptr;
  std::vector<Frame> frames_;
  std::set<std::string> names_;
  std::uint64_t xobjects_removed_ = 0;
  std::optional<quarn_cos::CosError> error_;
  bool failed_ = false;
  std::optional<std::string> refusal_;
  std::uint64_t walked_ = 0;
  bool too_deep_ = false;
  std::unordered_set<ObjRef> kept_groups_;
  std::vector<FormTags> form_tags_;
  std::vector<Object> gone_[2];
};

// The operators of one content to drop and to replace, in ascending order,
// as splice edits; the names the dropped operators used join the frame's
// candidates for pruning.
std::vector<quarn_content::Edit> edits_of(std::span<const Op> ops, Counter::Frame& frame);
// Drops from a form copy's `resources` every XObject and property-list name
// nothing uses any more (only the copy reads them) and adds the frame's new
// forms; the dictionaries that change become direct. The values of the names
// dropped are appended to `gone`: XObjects [0] and property lists [1].
void prune_form_resources(const Document& document, Dict& resources, const Counter::Frame& frame,
                          std::vector<Object> (&gone)[2]);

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

  namespace ocs = quarn_model::optional_content;
  // A membership is judged on at most kMaxListed of its groups; on a longer
  // list the groups left out could turn the answer either way, so the
  // content is reported as not checked rather than guessed at.
  if (const Object* listed = dict->get("OCGs")) {
    auto list = doc_.resolve(*listed);
    if (const auto* arr = list->as_array(); arr && arr->size() > ocs::kMaxListed) {
      not_checked(fmt::format("the optional content of page {} names more than {} layers and could not be checked",
                              page_, ocs::kMaxListed));
      return false;
    }
  }
  const quarn_model::DocumentSource source(doc_);
  auto shown = [this](ObjRef g) { return !is_hidden_group(g); };
  bool hidden = false;
  switch (ocs::membership(source, *dict, shown)) {
    case ocs::Visibility::Off:
      hidden = true;
      break;
    case ocs::Visibility::On:
      hidden = false;
      break;
    case ocs::Visibility::Unknown: {
      // An expression that can't be followed hides its content when it may
      // name a hidden group.
      const auto groups = ocs::member_groups(source, *dict);
      const bool some_hidden = std::any_of(groups.begin(), groups.end(), [&](ObjRef g) { return is_hidden_group(g); });
      std::unordered_set<ObjRef> path;
      std::uint32_t steps = kExpressionSteps;
      hidden = some_hidden || mentions_hidden(*dict->get("VE"), 0, path, steps);
      break;
    }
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
  std::unordered_set<ObjRef> found;
  std::unordered_set<ObjRef> path;
  std::uint32_t steps = kExpressionSteps;
  if (collect_hidden(*ve, 0, path, steps, found))
    kept_groups_.insert(found.begin(), found.end());
  else
    kept_groups_.insert(hidden_groups_.begin(), hidden_groups_.end());
}

// The hidden groups a visibility expression names, following only what is
// an expression; false when some part of it is not one (or is too deep or
// too long), and then the groups found are not all there may be.
bool Counter::collect_hidden(const Object& node, std::size_t depth, std::unordered_set<ObjRef>& path,
                             std::uint32_t& steps, std::unordered_set<ObjRef>& found) {
  if (depth > kExpressionDepth || steps == 0) return false;
  --steps;
  auto ref = node.as_ref();
  if (ref && !path.insert(*ref).second) return false;
  bool answer = false;
  auto held = doc_.resolve(node);
  if (const Dict* d = held->dict_or_stream_dict()) {
    if (ref && d->name("Type") == "OCG") {
      if (is_hidden_group(*ref)) found.insert(*ref);
      answer = true;
    }
  } else if (const auto* arr = held->as_array(); arr && !arr->empty()) {
    const auto op = (*arr)[0].as_name();
    if ((op == "Or" || op == "And") && arr->size() >= 2 && arr->size() <= kMaxOperands + 1) {
      answer = true;
      for (std::size_t i = 1; i < arr->size() && answer; ++i)
        answer = collect_hidden((*arr)[i], depth + 1, path, steps, found);
    } else if (op == "Not" && arr->size() == 2) {
      answer = collect_hidden((*arr)[1], depth + 1, path, steps, found);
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
  // Fonts and render modes as a viewer draws them, as the mark walk reads them.
  options.as_drawn = true;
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
  if (!cut_) return;
  Frame& frame = frames_.back();
  if (index >= frame.reported.size()) frame.reported.resize(index + 1, false);
  frame.reported[index] = true;
  note_use(frame, op, 1);
}

void Counter::note_use(Frame& frame, const Op& op, std::int64_t delta) {
  auto code = quarn_content::op_code(op.name);
  if (code == quarn_content::OpCode::Do && !op.operands.empty()) {
    if (auto n = op.operands.back().as_name()) frame.uses[0][std::string(*n)] += delta;
  } else if ((code == quarn_content::OpCode::BDC || code == quarn_content::OpCode::DP) && op.operands.size() >= 2) {
    if (auto n = op.operands[1].as_name()) frame.uses[1][std::string(*n)] += delta;
  }
}

void Counter::skipped_hidden(std::size_t index, const Op& op) {
  hidden_ = sat_add(hidden_, 1);
  if (!cut_) return;
  // The operator that opens a hidden section, or draws a hidden XObject,
  // goes; the section's own operators are never reported, so they go too.
  Frame& frame = frames_.back();
  frame.dropped.push_back(index);
  frame.hidden_seen = true;
  note_use(frame, op, -1);
}


void Counter::text(const quarn_content::TextRun& run) {
  if (!crop_ || !run.font) return;
  const Metrics& font = *run.font->metrics;
  const auto& ts = run.state.text;
  const bool invisible = ts.render_mode == 3 || ts.render_mode == 7;
  std::vector<bool> cut;
  bool any = false;
  for (const auto& g : run.glyphs) {
    auto box = interp::text::rendering(run, g).bbox({0, font.descent, g.width, font.ascent});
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
  auto replacement = interp::text::without(run, cut);
  if (!replacement) {
    refusal_ = "removing hidden text whose advance can't be kept";
    return;
  }
  frames_.back().replaced.emplace_back(run.op_index, std::move(*replacement));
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
  note_resources(resources);
  resources_.push_back(std::move(resources));
  form_opening_ = true;
  if (cut_) {
    frames_.emplace_back();
    frames_.back().own_resources = own_resources;
  }
  return true;
}

void Counter::leave_form(const quarn_content::FormDraw& form) {
  if (cut_ && frames_.size() > 1) finish_form(form);
  resources_.pop_back();
  form_opening_ = false;
}

void Counter::fault(const quarn_content::Fault& fault) {
  using Kind = quarn_content::Fault::Kind;
  switch (fault.kind) {
    case Kind::FormTooDeep:
      // Nothing past the limit is opened: the removal drops the form, so
      // that a chain of forms ends there.
      if (cut_) {
        Frame& frame = frames_.back();
        frame.dropped.push_back(fault.op_index);
        frame.uses[0][fault.name] -= 1;
        xobjects_removed_ = sat_add(xobjects_removed_, 1);
        return;
      }
      [[fallthrough]];
    case Kind::TooManyForms:
      if (cut_ && fault.kind == Kind::TooManyForms) {
        if (!error_)
          error_ = quarn_cos::CosError::decode(
              fmt::format("the page draws more than {} form XObjects", kMaxFormsOpened));
        return;
      }
      [[fallthrough]];
    case Kind::FormCycle:
      // What can't be opened can't be shown to be visible.
      not_checked(
          fmt::format("the forms drawn on page {} nest too deeply or are too many to be checked", page_));
      return;
    case Kind::TooComplex:
      not_checked(fmt::format("page {} is too complex to be checked ({})", page_, fault.message));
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
  return unreadable(what, error.message());
}

std::string unreadable(std::string_view what, std::string_view reason) {
  return fmt::format("{} could not be read: {}", what, reason);
}

namespace {

std::optional<quarn_content::Rect> crop_of(const Document& document, const quarn_model::Page& page) {
  auto box = page.crop(document);
  return quarn_content::Rect{std::min(box.x0, box.x1), std::min(box.y0, box.y1), std::max(box.x0, box.x1),
                             std::max(box.y0, box.y1)};
}

// The page's resources (inherited ones filled in); an empty dictionary when
// they are missing or of another type, none when they can't be read.
std::optional<Dict> page_resources(const Document& document, const quarn_model::Page& page) {
  Dict resources;
  if (const Object* value = page.dict.get("Resources")) {
    auto held = read(document, *value);
    if (!held) return std::nullopt;
    if (const Dict* d = (*held)->dict_or_stream_dict()) resources = *d;
  }
  return resources;
}

// The content's operators, none when there are more than one walk follows:
// the parse stops there rather than holding them all.
std::optional<quarn_content::Parsed> parse_capped(const quarn_content::Pieces& pieces) {
  return pieces.parse_at_most(kMaxOpsWalked);
}

// The name a Do or BDC/DP operator gives, and which of the frame's two
// name kinds it is.
std::optional<std::pair<std::size_t, std::string>> name_of(const Op& op) {
  auto code = quarn_content::op_code(op.name);
  if (code == quarn_content::OpCode::Do && !op.operands.empty()) {
    if (auto n = op.operands.back().as_name()) return std::make_pair(std::size_t{0}, std::string(*n));
  } else if ((code == quarn_content::OpCode::BDC || code == quarn_content::OpCode::DP) && op.operands.size() >= 2) {
    if (auto n = op.operands[1].as_name()) return std::make_pair(std::size_t{1}, std::string(*n));
  }
  return std::nullopt;
}

std::vector<quarn_content::Edit> edits_of(std::span<const Op> ops, Counter::Frame& frame) {
  std::vector<std::size_t> drops = frame.dropped;
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (i >= frame.reported.size() || !frame.reported[i]) drops.push_back(i);
  std::sort(drops.begin(), drops.end());
  drops.erase(std::unique(drops.begin(), drops.end()), drops.end());
  auto swaps = frame.replaced;
  std::stable_sort(swaps.begin(), swaps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // Dropped operators become a space, so that neighbouring tokens stay
  // apart; a dropped operator wins over a replacement.
  std::vector<quarn_content::Edit> edits;
  std::size_t d = 0, r = 0;
  while (d < drops.size() || r < swaps.size()) {
    if (d < drops.size() && drops[d] >= ops.size()) break;
    bool take_drop = r >= swaps.size() || (d < drops.size() && drops[d] <= swaps[r].first);
    if (take_drop) {
      const Op& op = ops[drops[d]];
      if (auto n = name_of(op)) frame.candidates[n->first].insert(n->second);
      edits.push_back({op.start, op.end, " "});
      while (r < swaps.size() && swaps[r].first == drops[d]) ++r;
      ++d;
    } else {
      if (swaps[r].first >= ops.size()) break;
      const Op& op = ops[swaps[r].first];
      edits.push_back({op.start, op.end, " " + swaps[r].second + " "});
      ++r;
    }
  }
  return edits;
}

void prune_form_resources(const Document& document, Dict& resources, const Counter::Frame& frame,
                          std::vector<Object> (&gone)[2]) {
  const char* categories[2] = {"XObject", "Properties"};
  for (std::size_t k = 0; k < 2; ++k) {
    const bool adds = k == 0 && !frame.new_xobjects.empty();
    Dict names;
    if (const Object* value = resources.get(categories[k])) {
      auto held = document.resolve(*value);
      if (const Dict* d = held->dict_or_stream_dict()) names = *d;
    }
    std::vector<std::string> doomed(frame.candidates[k].begin(), frame.candidates[k].end());
    for (const auto& entry : names) doomed.push_back(entry.first);
    bool here = false;
    for (const auto& name : doomed) {
      auto use = frame.uses[k].find(name);
      if ((use != frame.uses[k].end() && use->second > 0) || !names.contains(name)) continue;
      if (auto value = names.remove(name)) gone[k].push_back(std::move(*value));
      here = true;
    }
    if (adds)
      for (const auto& [name, ref] : frame.new_xobjects) {
        names.set(name, Object(ref));
        here = true;
      }
    if (here) resources.set(categories[k], Object(std::move(names)));
  }
}

}  // namespace

void Counter::finish_form(const quarn_content::FormDraw& form) {
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  Frame& caller = frames_.back();
  if (!frame.changed()) {
    // Unchanged, it still draws what it names from its caller's resources.
    if (!frame.own_resources)
      for (std::size_t k = 0; k < 2; ++k)
        for (const auto& [name, n] : frame.uses[k]) caller.uses[k][name] += n;
    return;
  }
  auto decoded = budget_.decode_strict(*form.stream);
  if (!decoded) {
    failed_ = true;
    return;
  }
  const std::string old_bytes(decoded->begin(), decoded->end());
  auto pieces = quarn_content::Pieces::join(std::vector<std::string>{old_bytes});
  auto parsed = parse_capped(pieces);
  // An image whose end was searched for may hide operators, or show data as
  // operators: the cut can't be shown exact.
  if (!parsed || parsed->searched_images > 0) {
    failed_ = true;
    return;
  }
  auto edits = edits_of(parsed->ops, frame);
  auto fresh = pieces.splice(edits);
  std::string bytes = fresh.empty() ? std::string() : fresh[0];

  // The copy names its resources itself, pruned of what only the cut
  // content drew.
  Dict resources = resources_.back();
  // Sections are told apart by the property lists the form's content names
  // as it stood.
  auto [changed, emptied] = tags::touched(doc_, resources, old_bytes, bytes);
  prune_form_resources(doc_, resources, frame, gone_);
  Dict dict = form.stream->dict;
  for (std::string_view key : {"Length", "Filter", "DecodeParms", "DL", "TQAdded"}) dict.remove(key);
  dict.set("Resources", Object(std::move(resources)));
  auto stored = quarn_cos::object::Stream::flate(
      std::move(dict), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ObjRef ref = writable_->add(Object(std::move(stored)));

  // The caller draws the copy under a name its resources don't hold yet.
  const Dict& caller_resources = resources_[resources_.size() - 2];
  auto existing = quarn_cos::held::dict_in_place(doc_, caller_resources.get("XObject"));
  const Dict none;
  std::string name = interp::fresh_name(existing ? *existing : none, names_);
  caller.replaced.emplace_back(form.op_index, "/" + name + " Do");
  caller.new_xobjects.emplace_back(name, ref);
  // Marked-content references into the old form follow it to the copy.
  if (form.ref) form_tags_.push_back({tags::FormStream{*form.ref, ref}, std::move(changed), std::move(emptied)});
  caller.uses[0][form.name] -= 1;
  caller.candidates[0].insert(form.name);
  // What the form dropped from resources it shared with its caller may be
  // unused there now.
  if (!frame.own_resources)
    for (std::size_t k = 0; k < 2; ++k) caller.candidates[k].insert(frame.candidates[k].begin(), frame.candidates[k].end());
}

std::expected<PassResult, RedactError> content_pass(Document& document, bool text, bool layers, bool remove) {
  PassResult out;
  if (!text && !layers) return out;
  const std::vector<ObjRef> groups = layers ? hidden_layers(document) : std::vector<ObjRef>{};
  std::vector<ObjRef> doomed;
  std::vector<Object> retired;
  const std::size_t count = quarn_model::pages(document).size();
  for (std::size_t i = 0; i < count; ++i) {
    // Read afresh: each stored page changes the document.
    const auto pages = quarn_model::pages(document);
    if (i >= pages.size()) break;
    const quarn_model::Page page = pages[i];
    const std::size_t number = i + 1;

    // A page that can't be read may hide anything: counted as one item, and
    // a removal can't show it gone.
    DecodeBudget budget = DecodeBudget::page();
    auto content = page_streams_within(document, page.dict, i, budget);
    auto resources = content ? page_resources(document, page) : std::nullopt;
    if (!content || !resources) {
      if (remove) return std::unexpected(RedactError::unreadable_content(number));
      out.found = sat_add(out.found, 1);
      continue;
    }

    std::optional<quarn_content::Rect> crop;
    if (text) crop = crop_of(document, page);
    const auto pieces = quarn_content::Pieces::join(content->decoded);
    // Forms drawn by the page charge the same budget as its own streams.
    Counter counter(document, number, crop, layers, groups, std::move(budget));

    if (!remove) {
      // Counted as far as it reads; what the walk could not open or read
      // (a form, a resource, a visibility) may hide anything and counts one.
      auto parsed = pieces.parse();
      counter.walk(parsed.ops, *resources);
      out.found = sat_add(out.found, counter.total());
      out.found = sat_add(out.found, counter.unchecked().size());
      if (counter.walked_too_much()) out.found = sat_add(out.found, 1);
      out.kept_layers.insert(counter.kept_groups().begin(), counter.kept_groups().end());
      continue;
    }

    auto capped = parse_capped(pieces);
    // Content read only in part, or more than one walk may take, can't be
    // shown to have lost all it hides.
    if (!capped || capped->searched_images > 0) return std::unexpected(RedactError::unreadable_content(number));
    const auto& parsed = *capped;
    counter.start_cut(parsed.ops.size(), document);
    counter.walk(parsed.ops, *resources);
    if (counter.refusal())
      return std::unexpected(RedactError(fmt::format("{} is not available in this build", *counter.refusal())));
    if (counter.error()) return std::unexpected(RedactError::cos(*counter.error()));
    if (!counter.unchecked().empty() || counter.walked_too_much() || counter.too_deep() || counter.failed())
      return std::unexpected(RedactError::unreadable_content(number));
    out.found = sat_add(out.found, counter.total());
    out.kept_layers.insert(counter.kept_groups().begin(), counter.kept_groups().end());
    for (const Object& value : counter.gone()[0])
      if (auto ref = value.as_ref()) doomed.push_back(*ref);
    for (Object& value : counter.gone()[1]) retired.push_back(std::move(value));

    Counter::Frame frame = counter.page_frame();
    auto edits = edits_of(parsed.ops, frame);
    const auto fresh = edits.empty() ? content->decoded : pieces.splice(edits);

    // Changed streams become new objects; the old ones stay for whoever
    // else draws them.
    std::vector<Object> entries = content->elements;
    std::vector<std::string> new_streams = content->decoded;
    bool rewrote = false;
    for (std::size_t k = 0; k < entries.size() && k < fresh.size(); ++k) {
      if (fresh[k] == content->decoded[k]) continue;
      rewrote = true;
      Dict dict;
      auto held = document.resolve(content->elements[k]);
      if (const auto* stream = held->as_stream()) dict = stream->dict;
      // The bytes are no longer the program's own added content.
      for (std::string_view key : {"Length", "Filter", "DecodeParms", "DL", "TQAdded"}) dict.remove(key);
      const auto& bytes = fresh[k];
      auto stored = quarn_cos::object::Stream::flate(
          std::move(dict), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                         bytes.size()));
      entries[k] = Object(document.add(Object(std::move(stored))));
      new_streams[k] = bytes;
    }
    const std::vector<std::string> removed_names(frame.candidates[0].begin(), frame.candidates[0].end());
    auto& form_tags = counter.form_tags();
    auto clean_forms = [&]() -> std::expected<void, RedactError> {
      for (const auto& form : form_tags)
        if (auto cleaned = tags::clean_within(document, page.id, form.stream, form.changed, form.emptied); !cleaned)
          return std::unexpected(cleaned.error());
      return {};
    };
    if (!rewrote && frame.new_xobjects.empty() && removed_names.empty()) {
      if (auto cleaned = clean_forms(); !cleaned) return std::unexpected(cleaned.error());
      continue;
    }

    // The page gets resources of its own before they change.
    if (auto local = localize_resources(document, {i}); !local) return std::unexpected(RedactError::cos(local.error()));

    // Read the new content back before the page changes.
    Dict probe = page.dict;
    probe.set("Contents", Object(quarn_cos::object::Array(entries)));
    DecodeBudget again = DecodeBudget::page();
    auto back = page_streams_within(document, probe, i, again);
    if (!back) return std::unexpected(back.error());
    if (back->decoded != new_streams) return std::unexpected(RedactError::unreadable_content(number));
    const auto new_pieces = quarn_content::Pieces::join(back->decoded);
    auto reparsed = parse_capped(new_pieces);
    if (!reparsed || reparsed->searched_images > 0) return std::unexpected(RedactError::unreadable_content(number));

    // XObject names only the cut content drew go (their objects are unlinked
    // at the end wherever nothing draws them), and the rewritten forms come
    // in under their new names.
    Dict new_resources = *resources;
    if (!frame.new_xobjects.empty() || !removed_names.empty()) {
      Dict xobjects = interp::prune::category(document, new_resources, "XObject");
      const Dict before = xobjects;
      interp::prune::prune(document, new_resources, xobjects, removed_names, back->decoded);
      for (const auto& [name, value] : before)
        if (!xobjects.contains(name))
          if (auto ref = value.as_ref()) doomed.push_back(*ref);
      for (const auto& [name, ref] : frame.new_xobjects) xobjects.set(name, Object(ref));
      new_resources.set("XObject", Object(std::move(xobjects)));
    }
    auto pruned = interp::prune::prune_properties(document, new_resources, back->decoded);
    if (!pruned) return std::unexpected(RedactError::cos(pruned.error()));
    retired.insert(retired.end(), pruned->begin(), pruned->end());
    if (auto fonts = type3::prune_type3_from_resources(document, new_resources, back->decoded); !fonts)
      return std::unexpected(RedactError::cos(fonts.error()));

    auto object = document.try_get_reference(page.id.num, page.id.generation);
    if (!object) return std::unexpected(RedactError::cos(object.error()));
    if (!*object || !(*object)->dict_or_stream_dict())
      return std::unexpected(RedactError::cos(quarn_cos::CosError::not_dictionary(page.id)));
    Object changed = **object;
    auto* dict = changed.dict_or_stream_dict_mut();
    dict->set("Contents", Object(quarn_cos::object::Array(std::move(entries))));
    dict->set("Resources", Object(std::move(new_resources)));
    if (auto stored = document.set_existing(page.id.num, page.id.generation, std::move(changed)); !stored)
      return std::unexpected(RedactError::cos(stored.error()));

    // Structure elements of what went lose their references to it and the
    // text that may describe it; references into rewritten forms follow the
    // copies. Sections are told apart by the page's property lists as read.
    auto [changed_ids, emptied_ids] = tags::touched(document, *resources, pieces.bytes, new_pieces.bytes);
    if (auto cleaned = tags::clean_within(document, page.id, std::nullopt, changed_ids, emptied_ids); !cleaned)
      return std::unexpected(cleaned.error());
    if (auto cleaned = clean_forms(); !cleaned) return std::unexpected(cleaned.error());
  }
  // What the cut content alone drew may still be named by resources other
  // pages or forms share, and Type 3 glyphs only hidden text showed by their
  // fonts: they are unlinked wherever nothing draws them any more, so that
  // they leave the file.
  if (remove)
    if (auto unlinked = interp::prune::unlink_doomed(document, doomed, retired); !unlinked)
      return std::unexpected(unlinked.error());
  return out;
}

}  // namespace quarn_redact::sanitize

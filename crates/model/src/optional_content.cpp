/*
 * Reads which optional content groups are on or off and works out whether content tied to them is
 * visible. The exported functions each set up a Reader, which keeps followed objects alive for the
 * length of the call, and pass it to a static counterpart that does the work. A visibility
 * question goes from the content's own entry to its membership dictionary and from there to a
 * policy or a nested expression, with the state of each group supplied by the `shown` callback.
 * Failed reads mostly count as absent entries; those of the default configuration and its lists
 * are also noted as gaps.
 */
#include "quarn_model/optional_content.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <string_view>

#include <fmt/format.h>


namespace quarn_model::optional_content {
namespace {

using quarn_cos::object::Array;

// Follows values for one reading and holds what it reached until the
// reading is done.
class Reader {
 public:
  explicit Reader(const Source& source) : source_(source) {}
  // A direct value comes back as its own address, so it must outlive the result. A followed
  // reference comes back as a pointer that stays good as long as this Reader.
  std::expected<const Object*, std::string> follow(const Object& value) {
    if (!value.is_ref()) return &value;
    auto reached = source_.reach(value);
    if (!reached) return std::unexpected(std::move(reached.error()));
    const Object* object = reached->object;
    held_.push_back(std::move(*reached));
    return object;
  }

 private:
  const Source& source_;
  // Grows by one with every reference followed, repeats included, and is released only with the
  // Reader.
  std::vector<quarn_model::Reached> held_;
};

// `stream_dicts` decides whether a stream may stand in for a dictionary by way of its own
// dictionary.
const Dict* dict_of(const Object& object, bool stream_dicts) {
  return stream_dicts ? object.dict_or_stream_dict() : object.as_dict();
}

// The followed value, noting a gap under `what` when it can't be read.
const Object* follow_noted(Reader& source, const Object& value, std::string what, std::vector<Gap>& gaps) {
  auto followed = source.follow(value);
  if (!followed) {
    gaps.push_back({std::move(what), std::move(followed.error())});
    return nullptr;
  }
  return *followed;
}

// The references among a list's elements, in order and capped; nothing
// when the value is no array.
std::vector<ObjRef> refs_of(Reader& source, const Object* value, std::vector<Gap>& gaps) {
  std::vector<ObjRef> out;
  if (!value) return out;
  std::string what = "an optional content list";
  // Taken from the reference as written, so that a gap can name the object that failed.
  if (auto r = value->as_ref()) what = fmt::format("object {} {}", r->num, r->generation);
  const Object* list = follow_noted(source, *value, std::move(what), gaps);
  const Array* arr = list ? list->as_array() : nullptr;
  if (!arr) return out;
  for (const auto& e : *arr) {
    // The cap counts the references kept, not the elements looked at. Repeated references are
    // kept.
    if (out.size() >= kMaxListed) break;
    if (auto r = e.as_ref()) out.push_back(*r);
  }
  return out;
}

// Turns a failed read into null, so callers handle it just like a missing entry.
const Object* follow_quiet(Reader& source, const Object& value) {
  auto followed = source.follow(value);
  return followed ? *followed : nullptr;
}

// Groups the view's /AS entries for the Print event name print or not as
// each group's /Usage /Print /PrintState says.
void apply_print_usage(Reader& source, const Dict& view, Configuration& config) {
  const Object* as = view.get("AS");
  if (!as) return;
  const Object* list = follow_quiet(source, *as);
  const Array* entries = list ? list->as_array() : nullptr;
  if (!entries) return;
  // One budget for entries and groups together: an entry for Print naming 3 different groups uses
  // 4 units. Changes made before it runs out stay in place.
  std::size_t budget = kMaxListed;
  for (const auto& entry : *entries) {
    if (budget == 0) return;
    --budget;
    const Object* resolved = follow_quiet(source, entry);
    const Dict* e = resolved ? resolved->as_dict() : nullptr;
    if (!e || e->name("Event") != std::optional<std::string_view>("Print")) continue;
    // This step is optional detail, so an unreadable group list counts as empty and leaves no gap
    // in the configuration.
    std::vector<Gap> ignored;
    auto named = refs_of(source, e->get("OCGs"), ignored);
    // The set keeps a group listed twice in one entry from being paid for and read twice.
    std::unordered_set<ObjRef> groups(named.begin(), named.end());
    for (const auto& group : groups) {
      if (budget == 0) return;
      --budget;
      // The temporary holds a reference, so the result points to the object held by the reader and
      // not to the temporary.
      const Object* g = follow_quiet(source, Object(group));
      const Dict* gd = g ? g->as_dict() : nullptr;
      const Object* usage = gd ? gd->get("Usage") : nullptr;
      if (!usage) continue;
      const Object* u = follow_quiet(source, *usage);
      const Dict* ud = u ? u->as_dict() : nullptr;
      const Object* print = ud ? ud->get("Print") : nullptr;
      if (!print) continue;
      const Object* pr = follow_quiet(source, *print);
      const Dict* pd = pr ? pr->as_dict() : nullptr;
      const auto state = pd ? pd->name("PrintState") : std::nullopt;
      if (state == std::optional<std::string_view>("ON")) {
        // Erasing matters because `shown` looks at `off_set` first: a group left there would stay
        // hidden despite being added to `on_set`. A state other than ON or OFF leaves the group as
        // the view set it.
        config.off_set.erase(group);
        config.on_set.insert(group);
      } else if (state == std::optional<std::string_view>("OFF")) {
        config.on_set.erase(group);
        config.off_set.insert(group);
      }
    }
  }
}

}  // namespace

bool Configuration::shown(ObjRef group) const {
  // Off wins for a group found in both sets; a group in neither takes the base state.
  if (off_set.contains(group)) return false;
  if (on_set.contains(group)) return true;
  return base_on;
}

std::vector<ObjRef> Configuration::hidden_groups() const {
  std::vector<ObjRef> hidden;
  // With the base off, each listed group that isn't turned on is hidden, in /OCGs order.
  if (!base_on) {
    for (const auto& g : groups)
      if (!on_set.contains(g)) hidden.push_back(g);
  } else {
    // With the base on, the result follows /OFF and drops what /OCGs doesn't list: groups 1, 2, 3
    // with an /OFF of 3, 9 give just 3.
    const std::unordered_set<ObjRef> listed(groups.begin(), groups.end());
    for (const auto& g : off)
      if (listed.contains(g)) hidden.push_back(g);
  }
  return hidden;
}

static Configuration configuration_in(Reader& source, const Dict& properties, const ReadOptions& options) {
  Configuration config;
  const Dict* view = nullptr;
  if (const Object* d = properties.get("D"))
    if (const Object* v = follow_noted(source, *d, "the default optional content configuration", config.gaps))
      view = dict_of(*v, options.stream_dicts);
  config.found = view != nullptr;
  // With `need_view` set, a missing view ends the reading with no groups; otherwise the groups are
  // still listed and the remaining fields keep their defaults.
  if (!view && options.need_view) return config;
  config.groups = refs_of(source, properties.get("OCGs"), config.gaps);
  if (!view) return config;
  config.on = refs_of(source, view->get("ON"), config.gaps);
  config.off = refs_of(source, view->get("OFF"), config.gaps);
  config.on_set.insert(config.on.begin(), config.on.end());
  config.off_set.insert(config.off.begin(), config.off.end());
  const Object* base = view->get("BaseState");
  // Only the name OFF turns the base off. A missing entry or another name means on, and the entry
  // is tested as written, without following it.
  config.base_on = !(base && base->as_name() == std::optional<std::string_view>("OFF"));
  // Must come after the sets are filled, since it overrides what /ON and /OFF put there.
  if (options.print_usage) apply_print_usage(source, *view, config);
  return config;
}

Configuration read_configuration(const quarn_cos::document::Document& document, const ReadOptions& options) {
  const auto root = document.root();
  // Each missing step on the way to /OCProperties gives a default Configuration without a gap.
  if (!root) return {};
  const quarn_model::DocumentSource whole(document);
  Reader source(whole);
  const Object* catalog = follow_quiet(source, Object(*root));
  const Dict* c = catalog ? dict_of(*catalog, options.stream_dicts) : nullptr;
  const Object* props = c ? c->get("OCProperties") : nullptr;
  if (!props) return {};
  const Object* resolved = follow_quiet(source, *props);
  const Dict* p = resolved ? dict_of(*resolved, options.stream_dicts) : nullptr;
  if (!p) return {};
  return configuration_in(source, *p, options);
}

static std::vector<ObjRef> groups_in(Reader& source, const Dict& membership) {
  std::vector<ObjRef> groups;
  const Object* value = membership.get("OCGs");
  if (!value) return groups;
  const Object* list = follow_quiet(source, *value);
  if (const Array* arr = list ? list->as_array() : nullptr) {
    for (const auto& e : *arr) {
      if (groups.size() >= kMaxListed) break;
      if (auto r = e.as_ref()) groups.push_back(*r);
    }
  } else if (auto r = value->as_ref()) {
    // /OCGs may name a single group instead of an array. The reference itself is the answer, so it
    // counts even when its object couldn't be read.
    groups.push_back(*r);
  }
  return groups;
}

namespace {

// Answers On, Off or Unknown for one expression node, calling itself for operands. `path` holds
// the references on the current branch only, while `steps` is shared by the whole expression.
Visibility evaluate(Reader& source, const Object& node, const Shown& shown, std::size_t depth,
                    std::unordered_set<ObjRef>& path, std::uint32_t& steps) {
  if (depth > kExpressionDepth || steps == 0) return Visibility::Unknown;
  --steps;
  auto ref = node.as_ref();
  // A reference already on the branch is a cycle. It isn't erased here, because it belongs to the
  // outer call that inserted it.
  if (ref && !path.insert(*ref).second) return Visibility::Unknown;
  Visibility answer = Visibility::Unknown;
  const Object* held = follow_quiet(source, node);
  if (const Dict* d = held ? held->dict_or_stream_dict() : nullptr) {
    // A group is asked about by its reference, so a group dictionary written directly stays
    // Unknown.
    if (ref && d->name("Type") == std::optional<std::string_view>("OCG"))
      answer = shown(*ref) ? Visibility::On : Visibility::Off;
  } else if (const Array* arr = held ? held->as_array() : nullptr;
             arr && arr->size() >= 2 && arr->size() <= kMaxOperands + 1) {
    auto op = (*arr)[0].as_name();
    if (op == "Or" || op == "And") {
      bool unknown = false, any_on = false, all_on = true;
      for (std::size_t i = 1; i < arr->size(); ++i) {
        auto v = evaluate(source, (*arr)[i], shown, depth + 1, path, steps);
        unknown = unknown || v == Visibility::Unknown;
        any_on = any_on || v == Visibility::On;
        all_on = all_on && v == Visibility::On;
      }
      // One Unknown operand makes the result Unknown, even for Or with another operand On. With On
      // and Off, Or gives On and And gives Off.
      if (!unknown) answer = (op == "Or" ? any_on : all_on) ? Visibility::On : Visibility::Off;
    } else if (op == "Not" && arr->size() == 2) {
      auto v = evaluate(source, (*arr)[1], shown, depth + 1, path, steps);
      if (v != Visibility::Unknown) answer = v == Visibility::On ? Visibility::Off : Visibility::On;
    }
  }
  // Lets the same group appear again in a sibling operand without being taken for a cycle.
  if (ref) path.erase(*ref);
  return answer;
}

Visibility of(bool on) { return on ? Visibility::On : Visibility::Off; }

}  // namespace

static Visibility expression_in(Reader& source, const Object& node, const Shown& shown) {
  // Each expression starts with an empty path and a full step allowance.
  std::unordered_set<ObjRef> path;
  std::uint32_t steps = kExpressionSteps;
  return evaluate(source, node, shown, 0, path, steps);
}

static Visibility membership_in(Reader& source, const Dict& dict, const Shown& shown, const MembershipRules& rules) {
  if (rules.expressions)
    if (const Object* ve = dict.get("VE")) return expression_in(source, *ve, shown);
  const auto groups = groups_in(source, dict);
  if (groups.empty()) return Visibility::On;
  bool some_on = false, some_off = false;
  // The conditional picks which flag to set. The list isn't empty here, so at least one of the two
  // becomes true.
  for (const auto& g : groups) (shown(g) ? some_on : some_off) = true;
  std::optional<std::string_view> name;
  // Keeps a missing /P, which means AnyOn, apart from one that is present but unreadable or
  // unrecognised, which gets `rules.unknown_policy`.
  bool named = false;
  if (const Object* p = dict.get("P")) {
    named = true;
    if (rules.policy_by_reference) {
      if (const Object* followed = follow_quiet(source, *p)) name = followed->as_name();
    } else {
      name = p->as_name();
    }
  }
  Policy policy = rules.unknown_policy;
  if (!named || name == "AnyOn") policy = Policy::AnyOn;
  else if (name == "AllOn") policy = Policy::AllOn;
  else if (name == "AnyOff") policy = Policy::AnyOff;
  else if (name == "AllOff") policy = Policy::AllOff;
  // With one group on and one off, AnyOn and AnyOff give On, while AllOn and AllOff give Off.
  switch (policy) {
    case Policy::AnyOn: return of(some_on);
    case Policy::AllOn: return of(!some_off);
    case Policy::AnyOff: return of(some_off);
    case Policy::AllOff: return of(!some_on);
  }
  return Visibility::Unknown;
}

static Visibility visible_in(Reader& source, const Object& oc, const Shown& shown, const MembershipRules& rules) {
  const Object* resolved = follow_quiet(source, oc);
  const Dict* dict = resolved ? resolved->as_dict() : nullptr;
  if (!dict) return Visibility::On;
  // Whatever isn't marked OCMD is treated as a group, its /Type otherwise unchecked. Without a
  // reference there is nothing to ask `shown`, so it counts as visible.
  if (dict->name("Type") != std::optional<std::string_view>("OCMD")) {
    const auto ref = oc.as_ref();
    return ref && !shown(*ref) ? Visibility::Off : Visibility::On;
  }
  return membership_in(source, *dict, shown, rules);
}

Configuration read_configuration(const Source& source, const Dict& properties, const ReadOptions& options) {
  Reader reader(source);
  return configuration_in(reader, properties, options);
}

// The references are returned by value, so they remain usable after the reader and its held
// objects are gone.
std::vector<ObjRef> member_groups(const Source& source, const Dict& membership) {
  Reader reader(source);
  return groups_in(reader, membership);
}

Visibility expression(const Source& source, const Object& node, const Shown& shown) {
  Reader reader(source);
  return expression_in(reader, node, shown);
}

Visibility membership(const Source& source, const Dict& dict, const Shown& shown, const MembershipRules& rules) {
  Reader reader(source);
  return membership_in(reader, dict, shown, rules);
}

Visibility visible(const Source& source, const Object& oc, const Shown& shown, const MembershipRules& rules) {
  Reader reader(source);
  return visible_in(reader, oc, shown, rules);
}

}  // namespace quarn_model::optional_content

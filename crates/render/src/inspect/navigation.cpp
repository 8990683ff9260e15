// Destinations, link actions and name trees. Every walk is bounded by
// depth and by the set of nodes already entered.

#include "quarn_render/inspect/navigation.hpp"

#include <array>
#include <cmath>
#include <span>

#include "inspect/structure_source.hpp"
#include "inspect/text_util.hpp"
#include "quarn_model/name_tree.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/inspect/core.hpp"

namespace quarn_render::inspect {

namespace navigation {

// Goes through PdfString so its own text decoding applies. The decoded length can differ from the
// stored one, which is why callers that limit size check both.
std::string text_string(std::string_view bytes) {
  return quarn_cos::object::PdfString{std::string(bytes), false}.to_text();
}

}  // namespace navigation

namespace core {

namespace {

constexpr std::uint32_t kNameTreeDepth = 32;
// Depth starts at 0 and rises by one per hop, so a name that leads back to itself is given up on
// the tenth call.
constexpr std::uint32_t kDestDepth = 8;
constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kRemoteNameBytes = 1024;
// Counts array elements, state names as well as layer references.
constexpr std::size_t kLayerEntries = 1024;

// Callers keep the empty result in its place in the operand list, so a null or a stray name
// doesn't shift the operands after it.
std::optional<float> number(const Object& o) {
  if (o.kind() == Object::Kind::Integer) return static_cast<float>(*o.as_int());
  if (o.kind() == Object::Kind::Real) return static_cast<float>(*o.as_f64());
  return std::nullopt;
}

// A file path from a text string: at most 4,096 bytes as stored and 1 to
// 4,096 bytes decoded.
std::optional<std::string> path_text(const Object& o) {
  const auto* s = o.as_string();
  if (!s || s->bytes.size() > kPathBytes) return std::nullopt;
  std::string t = navigation::text_string(s->bytes);
  if (t.empty() || t.size() > kPathBytes) return std::nullopt;
  return t;
}

}  // namespace

std::optional<std::size_t> Inspector::page_of(const Object& object) const {
  // The reference itself identifies the page, so callers must pass the array element unresolved.
  if (auto r = object.as_ref()) return page_index(*r);
  // A page given by number is taken as written, even past the last page:
  // whoever follows the destination compares it with the page count.
  if (object.kind() == Object::Kind::Integer) {
    const std::int64_t n = *object.as_int();
    if (n >= 0) return static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

// Follows references, names, strings and /D entries by calling itself until it reaches an explicit
// array, the one form that yields a destination.
std::optional<model::Destination> Inspector::dest(const Object& object, std::uint32_t depth) const {
  if (depth > kDestDepth) return std::nullopt;
  // A destination written as a dictionary (a named destination's value
  // mostly is) is read for its /D alone, from a glance at its bytes where a
  // glance can tell; as below, only its /D counts.
  if (auto r = object.as_ref()) {
    static constexpr std::string_view kD[] = {"D"};
    // A null glance only means the bytes couldn't settle it, and the full read below takes over. A
    // glance that succeeds without finding /D is final.
    if (const Dict* glanced = structure_.glance_entries(*r, kD)) {
      const Object* inner = glanced->get("D");
      return inner ? dest(*inner, depth + 1) : std::nullopt;
    }
  }
  const Object& o = resolve(object);
  // Names and strings share one lookup by their raw bytes, undecoded. The key is a view into the
  // resolved object.
  std::optional<std::string_view> key;
  if (auto n = o.as_name()) key = *n;
  else if (auto s = o.as_string()) key = s->bytes;
  if (key) {
    // The names tree came from the catalog already, so a name found in it
    // is answered without reading the catalog again.
    if (auto it = named_dests_.find(std::string(*key)); it != named_dests_.end())
      return dest(*it->second, depth + 1);
    auto cat = structure_.catalog();
    if (!cat) return std::nullopt;
    // Names missing from the names tree are looked for in the catalog's own /Dests dictionary.
    const Dict* dests = dict_entry(**cat, "Dests");
    if (!dests) return std::nullopt;
    const Object* entry = dests->get(*key);
    if (!entry) return std::nullopt;
    return dest(*entry, depth + 1);
  }
  if (const auto* arr = o.as_array()) {
    if (arr->empty()) return std::nullopt;
    auto page = page_of((*arr)[0]);
    if (!page) return std::nullopt;
    std::optional<std::string_view> view;
    if (arr->size() > 1)
      if (auto n = resolve((*arr)[1]).as_name()) view = *n;
    // At most four operands follow the view's name.
    std::array<std::optional<float>, 4> operands;
    std::size_t count = 0;
    // For [page /XYZ null 700 0] this passes on {none, 700, 0}, and from_operands then drops the
    // zero zoom.
    for (std::size_t i = 2; i < arr->size() && i < 6; ++i) operands[count++] = number(resolve((*arr)[i]));
    return model::Destination{
        *page, model::DestView::from_operands(view, std::span<const std::optional<float>>(operands.data(), count))};
  }
  if (const Dict* d = o.as_dict()) {
    if (const Object* inner = d->get("D")) return dest(*inner, depth + 1);
  }
  return std::nullopt;
}

std::optional<bool> Inspector::new_window(const Dict& action) const {
  const Object* v = action.get("NewWindow");
  // Absent stays distinct from false, so the caller can tell an action that says nothing from one
  // that declines a new window.
  if (!v) return std::nullopt;
  return resolve(*v).as_bool();
}

std::optional<std::string> Inspector::action_file(const Dict& action) const {
  if (name(action, "FS") == "URL") return std::nullopt;
  const Object* f = action.get("F");
  if (!f) return std::nullopt;
  const Object& fo = resolve(*f);
  if (fo.as_string()) return path_text(fo);
  const Dict* spec = fo.dict_or_stream_dict();
  // Only a plain dictionary counts as a file specification, and a stream's dictionary is refused.
  if (!spec || fo.is_stream()) return std::nullopt;
  if (name(*spec, "FS") == "URL") return std::nullopt;
  // /UF is preferred. If it isn't a string or is too long, /F gets its turn, but an empty /UF ends
  // the search with no file.
  if (const Object* uf = spec->get("UF")) {
    const Object& u = resolve(*uf);
    if (const auto* s = u.as_string(); s && s->bytes.size() <= kPathBytes) {
      std::string t = navigation::text_string(s->bytes);
      if (t.size() <= kPathBytes) {
        if (t.empty()) return std::nullopt;
        return t;
      }
    }
  }
  const Object* sf = spec->get("F");
  if (!sf) return std::nullopt;
  return path_text(resolve(*sf));
}

// An action without /D gives an unspecified destination, while a /D that can't be read refuses the
// whole action, which action_target then reports by its type alone.
std::optional<model::LinkTarget> Inspector::remote_go_to(const Dict& action) const {
  auto file = action_file(action);
  if (!file) return std::nullopt;
  model::RemoteDestination target{model::RemoteDestination::Unspecified{}};
  if (const Object* d = action.get("D")) {
    const Object& o = resolve(*d);
    if (auto n = o.as_name()) {
      // Checked on the stored bytes first, so an oversized name is never decoded, and again
      // afterwards on the result.
      if (n->size() > kRemoteNameBytes) return std::nullopt;
      std::string t = detail::utf8_lossy(*n);
      if (t.empty() || t.size() > kRemoteNameBytes) return std::nullopt;
      target.value = model::RemoteDestination::Named{std::move(t)};
    } else if (auto s = o.as_string()) {
      if (s->bytes.size() > kRemoteNameBytes) return std::nullopt;
      std::string t = navigation::text_string(s->bytes);
      if (t.empty() || t.size() > kRemoteNameBytes) return std::nullopt;
      target.value = model::RemoteDestination::Named{std::move(t)};
    } else if (auto arr = o.as_array(); arr && !arr->empty()) {
      const Object& first = resolve((*arr)[0]);
      // The page has to be a number from 0 up, because a reference would point to an object of
      // this document and not of the remote file.
      if (first.kind() != Object::Kind::Integer || *first.as_int() < 0) return std::nullopt;
      std::optional<std::string_view> view;
      if (arr->size() > 1)
        if (auto n = resolve((*arr)[1]).as_name()) view = *n;
      std::vector<std::optional<float>> operands;
      for (std::size_t i = 2; i < arr->size() && i < 6; ++i) operands.push_back(number(resolve((*arr)[i])));
      target.value = model::RemoteDestination::Page{model::DestView::from_operands(view, operands),
                                                    static_cast<std::size_t>(*first.as_int())};
    } else {
      return std::nullopt;
    }
  }
  // The flag is false here and true in launch_pdf, the other maker of Remote targets.
  return model::LinkTarget{model::LinkTarget::Remote{std::move(*file), std::move(target), false, new_window(action)}};
}

// Turns a Launch action into a remote document link only when it has no /Win entry and its file
// name ends in .pdf; otherwise action_target keeps just the action's name.
std::optional<model::LinkTarget> Inspector::launch_pdf(const Dict& action) const {
  if (action.contains("Win")) return std::nullopt;
  auto file = action_file(action);
  if (!file) return std::nullopt;
  std::string path = std::move(*file);
  // Backslashes are taken as separators only in a path without a slash: docs\a.pdf becomes
  // docs/a.pdf, while a/b\c.pdf is left alone because the backslash may belong to the name.
  if (path.find('/') == std::string::npos)
    for (char& c : path)
      if (c == '\\') c = '/';
  const auto slash = path.rfind('/');
  // Both branches view into path itself; taking a substring of the std::string instead would leave
  // the view on a destroyed temporary. The view must not be used once path has been moved below.
  const std::string_view last = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  // Needing more than four characters refuses a file called just .pdf, and the case-blind
  // comparison accepts a.PDF.
  if (last.size() <= 4 || !quarn_platform::ascii::equal_fold(last.substr(last.size() - 4), ".pdf")) return std::nullopt;
  return model::LinkTarget{model::LinkTarget::Remote{std::move(path), {model::RemoteDestination::Unspecified{}}, true,
                                                     new_window(action)}};
}

model::LinkTarget Inspector::layer_state(const Dict& action) const {
  model::LinkTarget::Layers out;
  if (const Object* st = action.get("State")) {
    if (const auto* arr = resolve(*st).as_array()) {
      // The array is read as runs, a state name applying to the references after it: [/OFF 5 0 R 6
      // 0 R /ON 7 0 R] gives state 1 for objects 5 and 6 and state 0 for object 7.
      int current = -1;  // none until a state name is met
      for (std::size_t i = 0; i < arr->size() && i < kLayerEntries; ++i) {
        // Not resolved, since the reference is what gets recorded.
        const Object& e = (*arr)[i];
        if (auto n = e.as_name()) {
          // An unknown name resets the state to -1, so the references behind it are skipped
          // instead of inheriting the previous state.
          current = *n == "ON" ? 0 : *n == "OFF" ? 1 : *n == "Toggle" ? 2 : -1;
        } else if (auto r = e.as_ref()) {
          if (current >= 0) out.changes.push_back({static_cast<std::uint8_t>(current), *r});
        }
      }
    }
  }
  // A value that isn't a boolean counts as true, and without the entry the default in Layers
  // stands.
  if (const Object* p = action.get("PreserveRB")) out.preserve_rb = resolve(*p).as_bool().value_or(true);
  return model::LinkTarget{std::move(out)};
}

// An empty result means the action lacks what its type requires. LT::Action carries only the
// type's name, for types not interpreted here and for URI, GoToR and Launch actions whose details
// were refused.
std::optional<model::LinkTarget> Inspector::action_target(const Dict& action, std::uint64_t& budget) const {
  auto s = name(action, "S");
  if (!s) return std::nullopt;
  using LT = model::LinkTarget;
  if (*s == "URI") {
    const Object* u = action.get("URI");
    if (!u) return std::nullopt;
    const auto* str = resolve(*u).as_string();
    if (!str) return std::nullopt;
    // The address is charged to the caller's budget, and when spend yields no text the link
    // survives as a bare URI action.
    if (auto text = spend(budget, str->bytes)) return LT{LT::Uri{std::move(*text)}};
    return LT{LT::Action{"URI"}};
  }
  if (*s == "GoTo") {
    const Object* d = action.get("D");
    if (!d) return std::nullopt;
    auto target = dest(*d, 0);
    if (!target) return std::nullopt;
    return LT{LT::GoTo{*target}};
  }
  if (*s == "GoToR") {
    if (auto t = remote_go_to(action)) return t;
    return LT{LT::Action{"GoToR"}};
  }
  if (*s == "Launch") {
    if (auto t = launch_pdf(action)) return t;
    return LT{LT::Action{"Launch"}};
  }
  if (*s == "SetOCGState") return layer_state(action);
  return LT{LT::Action{*s}};
}

const Dict* Inspector::name_tree_node(const Object& value, navigation::NameTreeSeen& seen) const {
  auto reached = structure_.dereference(value);
  if (!reached) return nullptr;
  // A node is entered once per seen set, so a tree that points back to itself ends here. Directly
  // written nodes have no id and aren't recorded.
  if (reached->id && !seen.nodes.insert(*reached->id).second) return nullptr;
  return reached->object->dict_or_stream_dict();
}

namespace {

quarn_model::name_tree::Limits limits_below(std::uint32_t depth) {
  quarn_model::name_tree::Limits limits;
  // The walk gets only the levels left below the caller: depth 30 leaves 2. The test comes first
  // because the subtraction is unsigned and depth 33 would wrap to a huge limit.
  limits.max_depth = depth > kNameTreeDepth ? 0 : kNameTreeDepth - depth;
  return limits;
}

// The inspection answers with what it could read; what it could not is
// logged rather than passed over in silence.
void log_gaps(const quarn_model::name_tree::Walk& walk) {
  for (const auto& gap : walk.gaps) quarn_platform::log::warn("quarn_render::inspect", "{}", gap.message());
}

}  // namespace

void Inspector::name_tree_raw(const Dict& node, navigation::NameTreeSeen& seen, std::uint32_t depth,
                              std::unordered_map<std::string, const Object*>& out) const {
  if (depth > kNameTreeDepth) return;
  StructureSource source(structure_);
  log_gaps(quarn_model::name_tree::walk_node(
      source, node, seen.nodes,
      [&](const Object& k, const Object& value) {
        const Object& key = resolve(k);
        // Keys stay undecoded, the form in which dest looks names up, and emplace keeps the first
        // value for a repeated key. The map holds addresses, so its entries are valid only while
        // the walked objects stay loaded.
        if (auto n = key.as_name()) out.emplace(std::string(*n), &value);
        else if (auto s = key.as_string()) out.emplace(s->bytes, &value);
        return true;
      },
      limits_below(depth)));
}

const Object* Inspector::name_tree_find(const Dict& node, std::string_view wanted, navigation::NameTreeSeen& seen,
                                        std::uint32_t depth) const {
  if (depth > kNameTreeDepth) return nullptr;
  const Object* found = nullptr;
  StructureSource source(structure_);
  log_gaps(quarn_model::name_tree::walk_node(
      source, node, seen.nodes,
      [&](const Object& k, const Object& value) {
        const Object& key = resolve(k);
        // Compares decoded text, unlike name_tree_raw. A key that isn't a string answers only to
        // an empty name, the one name_tree lists it under.
        const bool match =
            key.as_string() ? navigation::text_string(key.as_string()->bytes) == wanted : wanted.empty();
        if (!match) return true;
        found = &value;
        // Returning false stops the walk at the first match.
        return false;
      },
      limits_below(depth)));
  return found;
}

std::vector<std::pair<std::string, const Object*>> Inspector::name_tree(const Dict& node,
                                                                        navigation::NameTreeSeen& seen,
                                                                        std::uint32_t depth,
                                                                        std::uint64_t& budget) const {
  std::vector<std::pair<std::string, const Object*>> out;
  if (depth > kNameTreeDepth) return out;
  StructureSource source(structure_);
  log_gaps(quarn_model::name_tree::walk_node(
      source, node, seen.nodes,
      [&](const Object& k, const Object& value) {
        const Object& key = resolve(k);
        const auto* s = key.as_string();
        if (!s) {
          // Listed under an empty name and without charge, so the value isn't lost to a bad key.
          out.emplace_back(std::string(), &value);
          return true;
        }
        const std::uint64_t stored = s->bytes.size();
        // A key too long for what is left is skipped without charge, and the walk goes on because
        // a shorter one may still fit.
        if (budget < stored) return true;
        std::string t = navigation::text_string(s->bytes);
        if (t.size() > budget) {
          budget -= std::min(budget, stored);
          return true;
        }
        // The larger of the stored and decoded sizes is charged. From a budget of 100, a key of 40
        // bytes decoding to 60 leaves 40; a next one of 30 decoding to 50 is dropped above,
        // charged its 30 stored bytes, leaving 10. The budget is the caller's, so it carries over
        // between calls.
        budget -= std::min<std::uint64_t>(budget, std::max<std::uint64_t>(stored, t.size()));
        out.emplace_back(std::move(t), &value);
        return true;
      },
      limits_below(depth)));
  return out;
}

}  // namespace core
}  // namespace quarn_render::inspect

/*
 * Turns a document's form into a flat list of fields with their widgets. enumerate first collects
 * the pages and the references in their /Annots, then walks the /Fields tree, handing inheritable
 * entries down from parent to kid, and last walks from page widgets the tree did not reach. Both
 * walks share the Reader's sets, which keep a node from being read twice and a widget from going
 * to two fields. The annotation places must be sorted before the first walk, because widgets look
 * up their page there, and tab ranks need the finished fields.
 */
#include "quarn_forms/read.hpp"
#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/private_keys.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "quarn_forms/actions.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_forms/af/script.hpp"
#include "text.hpp"
#include "walk.hpp"

namespace quarn_forms::read {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Hostile trees can be deep or cyclic: 65 levels are read, each node once.
constexpr int kMaxDepth = 64;
// Counts the widget as well as its parents: the climb in enumerate gives up once the set holds 65
// references, so at most 63 parents are followed.
constexpr std::size_t kMaxChain = 65;
// Tested before a node is added, so a million nodes are visited, inner ones included, and the next
// one ends the walk.
constexpr std::size_t kMaxPageNodes = 999'999;

using RefHash = std::hash<ObjRef>;
using RefSet = std::unordered_set<ObjRef, RefHash>;

// What a node takes from its ancestors, copied at each level so that siblings cannot affect one
// another. An empty optional means no ancestor gave a usable entry. The two values stay
// unresolved, possibly references, until a terminal field needs them.
struct Inherited {
  std::string name;
  std::optional<std::string> type;
  std::optional<std::uint32_t> flags;
  std::optional<Object> value;
  std::optional<Object> default_value;
  std::optional<std::string> da;
  std::optional<std::int64_t> quadding;
  std::optional<std::int64_t> max_len;
};

// Accepts whole numbers from 0 to 4294967295, the range of 32 bits. A value such as -1 gives
// nothing, which lets walk keep the inherited flags.
std::optional<std::uint32_t> flag_word(const Object& o) {
  auto i = detail::whole_number(o);
  if (!i || *i < 0 || *i > 4294967295LL) return std::nullopt;
  return static_cast<std::uint32_t>(*i);
}

// Names are taken as text too, so /Yes and (Yes) read alike. Other kinds of object give nothing
// rather than an empty text.
std::optional<std::string> text_of(const Object& o) {
  if (auto s = o.as_string()) return s->to_text();
  if (auto n = o.as_name()) return name_text(*n);
  return std::nullopt;
}

// The push button flag is tested before the radio flag and wins if both are set. A missing or
// unknown type gives nothing, and walk then makes no field of the node.
std::optional<FieldKind> kind_of(const std::optional<std::string>& type, std::uint32_t flags) {
  if (!type) return std::nullopt;
  if (*type == "Tx") return FieldKind::Text;
  if (*type == "Btn") {
    if (flags & kFlagPushButton) return FieldKind::PushButton;
    if (flags & kFlagRadio) return FieldKind::Radio;
    return FieldKind::CheckBox;
  }
  if (*type == "Ch") return (flags & kFlagCombo) ? FieldKind::Combo : FieldKind::List;
  if (*type == "Sig") return FieldKind::Signature;
  return std::nullopt;
}

// The state of one enumeration. pages and placed must be filled and order_placed called before the
// first walk.
struct Reader {
  const Document& doc;
  std::vector<ObjRef> pages;
  // Every reference in the pages' /Annots, in page order, with its page and
  // its place in the page's array; and their indices ordered by reference
  // (a reference listed again keeps its first place). A book lists
  // hundreds of thousands of links, kept here at a few words each.
  struct Placed {
    ObjRef ref;
    std::size_t page = 0;
    // Counts all entries of the array, also those that are not references, so it is the index in
    // /Annots itself.
    std::uint64_t position = 0;
  };
  std::vector<Placed> placed;
  std::vector<std::uint32_t> by_ref;
  // Sorts indices rather than the places, which must stay in page order for the second pass in
  // enumerate. References 7, 5, 7 give by_ref 1, 0, 2; the stable sort keeps index 0 ahead of 2,
  // so a search for 7 finds its first place.
  void order_placed() {
    by_ref.resize(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) by_ref[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(by_ref.begin(), by_ref.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return placed[a].ref < placed[b].ref; });
  }
  // Gives null for a reference that no page lists. The pointer leads into placed, so it holds only
  // while that vector does not grow.
  const Placed* place_of(ObjRef ref) const {
    auto it = std::lower_bound(by_ref.begin(), by_ref.end(), ref,
                               [&](std::uint32_t i, ObjRef key) { return placed[i].ref < key; });
    if (it == by_ref.end() || placed[*it].ref != ref) return nullptr;
    return &placed[*it];
  }
  // Nodes already entered by walk, whether or not they became fields.
  RefSet walked;
  // Widgets already handed to a field; the first field to claim one keeps it.
  RefSet given;
  // Scripts and values draw on separate allowances, so large scripts cannot use up what the field
  // values need. Each is shared by all fields of the enumeration.
  quarn_cos::budget::DecodeBudget scripts = script_allowance();
  quarn_cos::budget::DecodeBudget values = script_allowance();
  std::vector<Field> out;

  // Reads one widget. is_field tells that the widget and its field are the same dictionary; flags
  // and da are the field's, with inheritance applied.
  Widget widget(ObjRef ref, const Dict& dict, bool is_field, FieldKind kind, std::uint32_t flags,
                const std::string& da, const Dict& field) {
    Widget w;
    w.object = ref;
    if (const Placed* p = place_of(ref)) w.page = p->page;
    if (const Object* r = dict.get("Rect")) {
      auto held = doc.resolve(*r);
      if (auto arr = held->as_array(); arr && arr->size() == 4) {
        std::array<double, 4> v{};
        bool ok = true;
        for (std::size_t i = 0; i < 4 && ok; ++i) {
          auto e = doc.resolve((*arr)[i]);
          auto d = e->as_f64();
          // Any number counts, an infinite one too (a coordinate too long
          // for a double); those who place or draw a widget check it.
          if (!d || (e->kind() != Object::Kind::Integer && e->kind() != Object::Kind::Real))
            ok = false;
          else v[i] = *d;
        }
        // A NaN coordinate gives way to the other corner's.
        auto low = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); };
        auto high = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); };
        // Puts the lower left corner first whatever order the file used: [100 50 20 10] becomes
        // 20, 10, 100, 50. If any entry is not a number, the rectangle keeps its default.
        if (ok) w.rect = {low(v[0], v[2]), low(v[1], v[3]), high(v[0], v[2]), high(v[1], v[3])};
      }
    }
    std::int64_t f = 0;
    if (const Object* fo = dict.get("F")) {
      // A whole real such as 2.0 is a flag word too, as everywhere else here.
      if (auto i = detail::whole_number(*doc.resolve(*fo))) f = *i;
    }
    w.locked = (f & 128) != 0;
    // In the annotation flags 2 is Hidden and 32 is NoView; either keeps the widget off the
    // screen. A value of 36 contains 32, so it counts as hidden, but not as locked.
    w.hidden = (f & (2 | 32)) != 0;
    std::uint32_t own = 0;
    // A merged widget's /Ff is already in flags. A separate widget may carry its own, which can
    // add the read-only state but not take away the field's.
    if (!is_field) {
      if (const Object* ff = dict.get("Ff")) own = flag_word(*doc.resolve(*ff)).value_or(0);
    }
    w.read_only = ((flags | own) & kFlagReadOnly) != 0;
    if (kind == FieldKind::CheckBox || kind == FieldKind::Radio) {
      if (const Object* ap = dict.get("AP")) {
        auto apd = doc.resolve(*ap);
        if (const Dict* a = apd->dict_or_stream_dict()) {
          if (const Object* n = a->get("N")) {
            auto nd = doc.resolve(*n);
            if (const Dict* states = nd->dict_or_stream_dict()) {
              for (const auto& [key, value] : *states) {
                auto text = name_text(key);
                // The first state not called Off is taken as the on state, and any further ones
                // are ignored.
                if (text != "Off") {
                  w.on_state = std::move(text);
                  break;
                }
              }
            }
          }
        }
      }
    }
    if (const Object* as = dict.get("AS")) {
      if (auto n = as->as_name()) w.state = name_text(*n);
    }
    w.rotation = appearance::mk_rotation(doc, dict);
    if (kind == FieldKind::PushButton) {
      if (const Object* mk = dict.get("MK")) {
        auto mkd = doc.resolve(*mk);
        if (const Dict* m = mkd->dict_or_stream_dict()) {
          if (const Object* ca = m->get("CA")) {
            auto held = doc.resolve(*ca);
            if (auto s = held->as_string()) w.caption = s->to_text();
          }
        }
      }
    }
    if (kind == FieldKind::List) w.list_rows = appearance::list_rows_of(doc, da, &field, dict);
    // Radio buttons are always round. A check box is round only if the private entry says true,
    // and other kinds keep the default.
    if (kind == FieldKind::Radio) {
      w.circular = true;
    } else if (kind == FieldKind::CheckBox) {
      if (const Object* round = dict.get(quarn_cos::private_keys::kXfaRound)) {
        auto held = doc.resolve(*round);
        w.circular = held->as_bool().value_or(false);
      }
    }
    return w;
  }

  // Merges the node's own entries over the inherited ones, then decides what the node is. If any
  // kid has a /T, it is a branch and the named kids are walked; otherwise it is a terminal field
  // and one Field is added to out, provided its type is known.
  void walk(ObjRef ref, const Inherited& parent, int depth) {
    // The node is marked before its kids are looked at, so a kid that points back to an ancestor
    // stops here.
    if (depth > kMaxDepth || !walked.insert(ref).second) return;
    auto obj = doc.get(ref);
    const Dict* dict = obj ? obj->dict_or_stream_dict() : nullptr;
    if (!dict) return;
    Inherited here = parent;
    if (const Object* t = dict->get("T")) {
      auto held = doc.resolve(*t);
      // The part "city" under "address" gives "address.city". At the top there is no dot, and a
      // node without /T keeps its parent's name.
      if (auto part = text_of(*held)) here.name = parent.name.empty() ? *part : parent.name + "." + *part;
    }
    if (const Object* ft = dict->get("FT")) {
      if (auto n = ft->as_name()) here.type = std::string(*n);
    }
    if (const Object* ff = dict->get("Ff")) {
      if (auto word = flag_word(*doc.resolve(*ff))) here.flags = word;
    }
    // Kept unresolved, so a value stored as a stream is not decoded for branch nodes.
    if (const Object* v = dict->get("V")) here.value = *v;
    if (const Object* dv = dict->get("DV")) here.default_value = *dv;
    if (const Object* da = dict->get("DA")) {
      if (auto text = text_of(*doc.resolve(*da))) here.da = std::move(text);
    }
    if (const Object* q = dict->get("Q")) {
      if (auto i = detail::whole_number(*doc.resolve(*q))) here.quadding = *i;
    }
    if (const Object* m = dict->get("MaxLen")) {
      if (auto i = detail::whole_number(*doc.resolve(*m))) {
        // Zero or a negative number lifts an inherited limit, while an entry that is not a whole
        // number leaves it in force.
        if (*i > 0)
          here.max_len = *i;
        else
          here.max_len.reset();
      }
    }

    std::vector<ObjRef> kids;
    bool any_named = false;
    if (const Object* k = dict->get("Kids")) {
      auto held = doc.resolve(*k);
      if (auto arr = held->as_array()) {
        for (const auto& e : *arr) {
          auto kref = e.as_ref();
          // Nodes and widgets are tracked by reference, so a kid written directly in the array is
          // passed over.
          if (!kref) continue;
          kids.push_back(*kref);
          auto kid = doc.get(*kref);
          const Dict* kd = kid ? kid->dict_or_stream_dict() : nullptr;
          if (kd && kd->contains("T")) any_named = true;
        }
      }
    }
    if (any_named) {
      // Kids without /T of a non-terminal node are read as nothing.
      for (auto kref : kids) {
        auto kid = doc.get(kref);
        const Dict* kd = kid ? kid->dict_or_stream_dict() : nullptr;
        if (kd && kd->contains("T")) walk(kref, here, depth + 1);
      }
      return;
    }
    const std::uint32_t flags = here.flags.value_or(0);
    auto kind = kind_of(here.type, flags);
    if (!kind) return;

    std::vector<ObjRef> refs;
    // A /Rect marks a field merged with its single widget. Without one, the unnamed kids are the
    // field's widgets.
    if (dict->contains("Rect"))
      refs.push_back(ref);
    else
      refs = kids;
    std::vector<ObjRef> kept;
    for (auto w : refs) {
      // Drops a widget that is listed twice in /Kids or already belongs to an earlier field.
      if (given.insert(w).second) kept.push_back(w);
    }

    Field f;
    f.object = ref;
    f.name = here.name;
    f.kind = *kind;
    f.flags = flags;
    f.da = here.da.value_or(std::string(kDefaultDa));
    f.actions = actions_of(doc, *dict, kept, scripts);
    if (*kind == FieldKind::PushButton) f.button_action = button_action(doc, *dict, kept, pages, scripts);
    f.xfa_script_button = false;
    for (auto w : kept) {
      // A merged field is its own widget: its object is in hand already.
      auto wobj = w == ref ? obj : doc.get(w);
      const Dict* wd = wobj ? wobj->dict_or_stream_dict() : nullptr;
      if (!wd) continue;
      f.widgets.push_back(widget(w, *wd, w == ref, *kind, flags, f.da, *dict));
    }
    if (const Object* opt = dict->get("Opt")) {
      auto held = doc.resolve(*opt);
      if (auto arr = held->as_array()) {
        for (const auto& e : *arr) {
          auto item = doc.resolve(e);
          if (auto pair = item->as_array()) {
            // A pair holds the export value and the shown text, and one with fewer than two
            // entries is skipped. [(us) (United States)] gives those two texts; a plain (Red)
            // serves as both.
            if (pair->size() < 2) continue;
            auto a = doc.resolve((*pair)[0]);
            auto b = doc.resolve((*pair)[1]);
            auto ta = text_of(*a);
            auto tb = text_of(*b);
            if (ta && tb) f.options.emplace_back(std::move(*ta), std::move(*tb));
          } else if (auto t = text_of(*item)) {
            f.options.emplace_back(*t, *t);
          }
        }
      }
    }
    // Uses the inherited value, so a terminal field without /V shows its nearest ancestor's.
    f.values = values_of(doc, here.value, values);
    f.defaults = values_of(doc, here.default_value, values);
    f.max_len = here.max_len;
    f.quadding = here.quadding.value_or(0);
    if (const Object* tu = dict->get("TU")) {
      auto held = doc.resolve(*tu);
      f.tooltip = text_of(*held);
    }
    out.push_back(std::move(f));
  }
};

// Each call of next() yields the next page reference in page-tree order.
class PageWalk {
 public:
  explicit PageWalk(const Document& doc) : doc_(doc) {
    auto root = doc.root();
    if (!root) return;
    auto catalog = doc.get(*root);
    const Dict* cd = catalog ? catalog->dict_or_stream_dict() : nullptr;
    if (!cd) return;
    auto pages = cd->reference("Pages");
    if (!pages) return;
    // The root is wrapped in an array of one, so next() treats it like any other kid. If the
    // catalog or /Pages is missing, the stack stays empty and the first call ends the walk.
    stack_.push_back({std::make_shared<const Object>(Object(quarn_cos::object::Array{Object(*pages)})), 0});
  }

  // Goes depth first with its own stack, so a deeply nested tree does not use up the call stack. A
  // page listed twice is given once.
  std::optional<ObjRef> next() {
    while (!stack_.empty()) {
      auto& top = stack_.back();
      const auto* arr = top.array->as_array();
      if (!arr || top.index >= arr->size()) {
        stack_.pop_back();
        continue;
      }
      // The index moves on before the kid is examined: the push further down may move the levels
      // in memory, after which top must not be used.
      const Object& e = (*arr)[top.index++];
      auto ref = e.as_ref();
      if (!ref) continue;
      if (visited_.size() > kMaxPageNodes) {
        stack_.clear();
        return std::nullopt;
      }
      if (!visited_.insert(*ref).second) continue;
      auto node = doc_.get(*ref);
      const Dict* d = node ? node->dict_or_stream_dict() : nullptr;
      if (!d) continue;
      const Object* kids = d->get("Kids");
      // A node without /Kids counts as a page whatever its /Type, and a node of type Page counts
      // even if it has /Kids.
      if (!kids || d->name("Type") == "Page") return *ref;
      auto held = doc_.resolve(*kids);
      // The level owns a copy of the array, since it must outlive this call. If /Kids is not an
      // array, the next round simply pops the level.
      stack_.push_back({std::make_shared<const Object>(*held), 0});
    }
    return std::nullopt;
  }

 private:
  struct Level {
    std::shared_ptr<const Object> array;
    std::size_t index = 0;
  };
  const Document& doc_;
  std::vector<Level> stack_;
  RefSet visited_;
};

}  // namespace

quarn_cos::budget::DecodeBudget script_allowance() {
  return quarn_cos::budget::DecodeBudget::new_(kScriptAllowance, std::numeric_limits<std::uint64_t>::max());
}

std::optional<Dict> acroform(const Document& document) { return detail::acro_form(document); }

std::vector<ObjRef> page_refs(const Document& document) {
  std::vector<ObjRef> out;
  PageWalk walk(document);
  while (auto r = walk.next()) out.push_back(*r);
  return out;
}

// Gives the texts of a field value: at most one for a name, string or stream, and any number for
// an array. A missing value or a stream that cannot be decoded gives an empty list.
std::vector<std::string> values_of(const Document& doc, const std::optional<Object>& value,
                                   quarn_cos::budget::DecodeBudget& allowance) {
  std::vector<std::string> out;
  if (!value) return out;
  auto resolved = doc.resolve(*value);
  if (resolved->as_name() || resolved->as_string()) {
    auto text = *text_of(*resolved);
    // Off is how a button says that nothing is selected, so it counts as no value, like an empty
    // text. Array entries are not filtered this way.
    if (!text.empty() && text != "Off") out.push_back(std::move(text));
  } else if (auto a = resolved->as_array()) {
    for (const auto& e : *a) {
      auto item = doc.resolve(e);
      if (auto t = text_of(*item)) out.push_back(std::move(*t));
    }
  } else if (auto stream = resolved->as_stream()) {
    auto bytes = allowance.decode(*stream);
    if (!bytes) return out;
    // Wrapping the bytes in a PdfString gives a stream's text the same decoding as a string's.
    quarn_cos::object::PdfString s{std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size())};
    out.push_back(s.to_text());
  }
  return out;
}

// Does the whole reading in a fixed order: places, /Fields tree, stray widgets, tab ranks.
// Unreadable parts are passed over rather than reported as errors.
std::expected<Fields, FormError> enumerate(const Document& document) {
  // A tree the opening read whole gives the pages without a walk, and
  // which of them have /Annots of their own: the others are not read.
  const auto* opened = document.pages_as_opened();
  Reader reader{document, opened ? opened->pages : page_refs(document)};
  auto form = detail::acro_form(document);
  const auto& pages = reader.pages;

  namespace page_tree = quarn_cos::document::page_tree;
  // A page whose /Annots the opening's glance listed (a direct array of
  // references alone) is not read again for them.
  const bool listed = opened && opened->annots_at.size() == pages.size() &&
                      opened->annots_from.size() == pages.size();
  // Gives the page's annotation array, or null if it has none. It comes from the opening's list
  // where possible, otherwise from the page object.
  auto annots_of = [&](std::size_t index, ObjRef page) -> std::shared_ptr<const Object> {
    if (listed && opened->annots_at[index] == page_tree::kAnnotsAsListed) {
      const std::size_t from = opened->annots_from[index];
      // A page's references end where the next page's begin, and the last page's at the end of the
      // list. Starts of 0, 2, 2 with five references give page 0 two, page 1 none and page 2
      // three.
      const std::size_t to = index + 1 < pages.size() ? opened->annots_from[index + 1] : opened->annots_refs.size();
      // Offsets that do not fit the list are not used; the page itself is read instead.
      if (from <= to && to <= opened->annots_refs.size()) {
        quarn_cos::object::Array refs;
        refs.reserve(to - from);
        for (std::size_t k = from; k < to; ++k) refs.emplace_back(opened->annots_refs[k]);
        return std::make_shared<const Object>(Object(std::move(refs)));
      }
    }
    auto obj = document.get(page);
    const Dict* d = obj ? obj->dict_or_stream_dict() : nullptr;
    if (!d) return nullptr;
    const Object* a = d->get("Annots");
    if (!a) return nullptr;
    auto held = document.resolve(*a);
    if (!held->as_array()) return nullptr;
    return std::make_shared<const Object>(*held);
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (opened &&
        !quarn_cos::document::page_tree::may_hold(*opened, i, quarn_cos::document::page_tree::kAnnots))
      continue;
    const auto list = annots_of(i, pages[i]);
    if (!list) continue;
    std::size_t position = 0;
    for (const auto& e : *list->as_array()) {
      if (auto r = e.as_ref()) reader.placed.push_back({*r, i, position});
      ++position;
    }
  }
  reader.order_placed();

  // The form's own /DA and /Q are the defaults for every root field. Without a form they stay
  // empty, and the page widgets are still examined.
  Inherited top;
  if (form) {
    if (const Object* da = form->get("DA")) top.da = text_of(*document.resolve(*da));
    if (const Object* q = form->get("Q")) top.quadding = detail::whole_number(*document.resolve(*q));
    if (const Object* fs = form->get("Fields")) {
      auto held = document.resolve(*fs);
      if (auto arr = held->as_array()) {
        for (const auto& f : *arr) {
          if (auto r = f.as_ref()) reader.walk(*r, top, 0);
        }
      }
    }
  }

  // Widgets on pages that the /Fields tree never reached. An annotation
  // listed again (pages copied from one source share theirs) is judged at
  // its first place only: what was passed over there is passed over again,
  // and what was walked is walked already.
  const std::size_t before = reader.out.size();
  {
    // Equal references are neighbours in by_ref with the earliest place first, so each one that
    // matches its predecessor is a repeat. For references 7, 5, 7 only index 2 is marked.
    std::vector<bool> repeated(reader.placed.size(), false);
    for (std::size_t k = 1; k < reader.by_ref.size(); ++k)
      if (reader.placed[reader.by_ref[k]].ref == reader.placed[reader.by_ref[k - 1]].ref)
        repeated[reader.by_ref[k]] = true;
    for (std::size_t index = 0; index < reader.placed.size(); ++index) {
      if (repeated[index]) continue;
      const std::optional<ObjRef> r = reader.placed[index].ref;
      if (reader.walked.contains(*r) || reader.given.contains(*r)) continue;
      // Most annotations of a book are links: a glance at the few entries
      // that tell a widget of a field is enough to pass them over.
      static constexpr std::string_view kWidgetKeys[] = {"Subtype", "FT", "T", "Parent"};
      // When the glance gives no result, the same tests are made below on the whole object.
      if (auto glanced = quarn_cos::document::object_peek::glance_entries(document, *r, kWidgetKeys)) {
        const Object* subtype = glanced->entries.get("Subtype");
        if (!subtype || subtype->as_name() != std::optional<std::string_view>("Widget")) continue;
        if (!glanced->entries.contains("FT") && !glanced->entries.contains("T") &&
            !glanced->entries.contains("Parent"))
          continue;
      }
      auto obj = document.get(*r);
      const Dict* d = obj ? obj->dict_or_stream_dict() : nullptr;
      if (!d) continue;
      const Object* subtype = d->get("Subtype");
      if (!subtype || subtype->as_name() != std::optional<std::string_view>("Widget")) continue;
      if (!d->contains("FT") && !d->contains("T") && !d->contains("Parent")) continue;
      // Climbs to the topmost parent and walks from there, so that the field gets its full name,
      // its inherited entries and its other widgets, not just this one.
      RefSet chain{*r};
      ObjRef at = *r;
      bool skip = false;
      while (true) {
        auto o = document.get(at);
        const Dict* od = o ? o->dict_or_stream_dict() : nullptr;
        if (!od) break;
        const Object* p = od->get("Parent");
        auto parent = p ? p->as_ref() : std::nullopt;
        if (!parent) break;
        // A loop, a chain that is too long, or a parent already walked rules the widget out. In
        // the last case walk has seen that node and passed this widget over.
        if (!chain.insert(*parent).second || chain.size() >= kMaxChain || reader.walked.contains(*parent)) {
          skip = true;
          break;
        }
        at = *parent;
      }
      if (skip || reader.walked.contains(at)) continue;
      reader.walk(at, top, 0);
    }
  }
  Fields out;
  // The adopted fields are the last ones in the list, since the second pass only appends.
  out.adopted = reader.out.size() - before;
  out.fields = std::move(reader.out);
  // The places of the fields' widgets, the only ones the tab order reads.
  tab_order::AnnotPositions positions;
  for (const Field& field : out.fields)
    for (const Widget& widget : field.widgets)
      if (const auto* p = reader.place_of(widget.object)) positions.emplace(widget.object, p->position);
  // Comes after the fields have been moved to out, because the ranks are set on the fields that
  // are returned.
  tab_order::rank_tabs(document, pages, out.fields, positions);
  return out;
}

// The result is used without a check because enumerate has no path that returns an error.
std::vector<Field> fields(const Document& document) { return std::move(enumerate(document)->fields); }

}  // namespace quarn_forms::read

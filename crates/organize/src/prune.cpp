#include "quarn_organize/prune.hpp"

#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_organize/import_walk.hpp"

namespace quarn_organize::prune {

namespace {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::ObjectPtr;
namespace held = quarn_cos::held;

// Operators parsed ahead of the walk that scans them.
constexpr std::size_t kWalkBatch = 512;

// The last reference of a chain of references and the object it holds, so
// that one dictionary reached through chains of different lengths is known
// by one reference. None for a chain longer than the object layer follows.
std::optional<std::pair<ObjRef, ObjectPtr>> settle(const Document& document, ObjRef ref) {
  for (int step = 0; step < 32; ++step) {
    ObjectPtr object = document.get(ref);
    auto next = object->as_ref();
    if (!next) return std::pair{ref, std::move(object)};
    ref = *next;
  }
  return std::nullopt;
}

// A resource dictionary with its holder, as a /Resources value gives them:
// a reference is the holder itself; a direct dictionary is held by `direct`.
struct Scope {
  held::HeldDict resources;
  std::optional<Owner> owner;
};

Scope scope_of(const Document& document, const Object& value, std::optional<Owner> direct) {
  if (auto ref = value.as_ref()) {
    auto settled = settle(document, *ref);
    if (!settled) return {};
    held::HeldDict dict = held::dict_of(settled->second);
    if (!dict) return {};
    return {std::move(dict), Owner::resources(settled->first)};
  }
  if (const Dict* d = value.dict_or_stream_dict()) return {held::HeldDict({}, d), direct};
  return {};
}

// Walks one content stream and the forms it draws, recording each name a Do
// draws under the subdictionary it is looked up in. The interpreter looks a
// form's names up in the form's own /Resources when that is a dictionary,
// else in its caller's; the scopes follow the same rule.
class Scan final : public quarn_content::Device {
 public:
  struct Frame {
    held::HeldDict resources;
    std::optional<Owner> owner;
    std::optional<XKey> key;
  };

  // `depth`: how deep below the page the content being walked lies.
  Scan(Pruner& pruner, Frame first, std::size_t depth) : pruner_(pruner), depth_(depth) {
    frames_.push_back(std::move(first));
  }

  void before(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState&) override {
    if (quarn_content::op_code(op.name) != quarn_content::OpCode::Do || !frames_.back().key) return;
    // Every name operand counts, whichever one a reader would draw.
    for (const Object& operand : op.operands)
      if (auto name = operand.as_name()) pruner_.used[*frames_.back().key].emplace(*name);
  }

  bool enter_form(const quarn_content::FormDraw& form) override {
    Frame frame{frames_.back().resources, frames_.back().owner, frames_.back().key};
    bool own = false;
    if (const Object* value = form.stream->dict.get("Resources")) {
      std::optional<Owner> direct;
      if (form.ref) direct = Owner::resources(*form.ref);
      Scope scope = scope_of(pruner_.document, *value, direct);
      if (scope.resources) {
        own = true;
        frame.resources = std::move(scope.resources);
        frame.owner = scope.owner;
        auto x = pruner_.xobjects(*frame.resources, frame.owner);
        frame.key = x ? std::optional<XKey>(x->second) : std::nullopt;
      } else if (!held::dict_in_place(pruner_.document, *value)) {
        // Not a dictionary: the interpreter falls back on the caller's.
      } else {
        // A dictionary we can't name a holder for: its names can't be told
        // apart from another holder's, so what it draws is kept.
        pruner_.protect_glyph_object(*value);
        return false;
      }
    }
    if (depth_ + form.depth > kMaxFormDepth) {
      pruner_.protect_type3_resources(*frame.resources, frame.owner);
      pruner_.distrust(*frame.resources, frame.owner);
      return false;
    }
    if (form.ref && !pruner_.forms_seen.emplace(*form.ref, frame.key).second) return false;
    if (own) {
      pruner_.protect_type3_resources(*frame.resources, frame.owner);
      pruner_.protect_unread(*frame.resources, frame.owner);
    }
    frames_.push_back(std::move(frame));
    return true;
  }

  void leave_form(const quarn_content::FormDraw&) override {
    if (frames_.size() > 1) frames_.pop_back();
  }

  void fault(const quarn_content::Fault& fault) override {
    using Kind = quarn_content::Fault::Kind;
    switch (fault.kind) {
      case Kind::MissingResource:  // a name nobody holds draws nothing
      case Kind::FormCycle:        // the form is being read already
        break;
      case Kind::Unreadable:
      case Kind::FormTooDeep:
        // Inside an unreadable form this is the form's scope.
        if (frames_.back().key) pruner_.distrusted.insert(*frames_.back().key);
        break;
      case Kind::TooManyForms:
      case Kind::TooComplex:
        pruner_.gave_up = true;
        break;
    }
  }

  bool done() const override { return pruner_.gave_up; }

 private:
  Pruner& pruner_;
  std::size_t depth_;
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<std::pair<held::HeldDict, XKey>> Pruner::xobjects(const Dict& resources,
                                                                std::optional<Owner> owner) const {
  const Object* value = resources.get("XObject");
  if (!value) return std::nullopt;
  if (auto ref = value->as_ref()) {
    auto settled = settle(document, *ref);
    if (!settled) return std::nullopt;
    held::HeldDict dict = held::dict_of(settled->second);
    if (!dict) return std::nullopt;
    return std::pair{std::move(dict), XKey::object(settled->first)};
  }
  const Dict* dict = value->dict_or_stream_dict();
  if (!dict || !owner) return std::nullopt;
  XKey key = owner->kind == Owner::Kind::Page ? XKey::page(owner->ref) : XKey::resources(owner->ref);
  return std::pair{held::HeldDict({}, dict), key};
}

void Pruner::distrust(const Dict& resources, std::optional<Owner> owner) {
  if (auto x = xobjects(resources, owner)) distrusted.insert(x->second);
}

void Pruner::content(std::span<const std::uint8_t> bytes, const Dict& resources, std::optional<Owner> owner,
                     std::size_t depth) {
  protect_type3_resources(resources, owner);
  protect_unread(resources, owner);
  auto x = xobjects(resources, owner);
  if (!x) return;
  if (depth > kMaxFormDepth) {
    distrusted.insert(x->second);
    return;
  }
  Scan scan(*this, {held::HeldDict({}, &resources), owner, x->second}, depth);
  quarn_content::Options options;
  options.read_text = false;
  options.read_paths = false;
  options.read_colour = false;
  // A damaged form read as far as it decodes could hide a use.
  options.strict_decode = true;
  options.max_form_depth = kMaxFormDepth - depth + 1;
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Interpreter interpreter(document, scan, budget, options);
  // The operators are read and walked a batch at a time, the walk's state
  // carried from one batch to the next, rather than all parsed first: the
  // scan only asks which names are drawn, and a page's parse is many times
  // its bytes, held by every thread pruning a part of a split at once.
  quarn_content::Ops reader(bytes);
  quarn_content::Carry carry;
  std::vector<quarn_content::Op> batch;
  batch.reserve(kWalkBatch);
  for (bool more = true; more && !gave_up;) {
    batch.clear();
    while (batch.size() < kWalkBatch) {
      auto op = reader.next();
      if (!op) {
        more = false;
        break;
      }
      batch.push_back(std::move(*op));
    }
    if (!batch.empty()) interpreter.run(batch, resources, carry);
  }
}

void Pruner::protect_type3_resources(const Dict& resources, std::optional<Owner> owner) {
  if (gave_up) return;
  held::HeldDict fonts = held::dict_in_place(document, resources.get("Font"));
  if (!fonts) return;
  if (fonts->size() > kMaxFonts) {
    gave_up = true;
    return;
  }
  for (const auto& [name, value] : *fonts) {
    if (gave_up) break;
    held::HeldDict font = held::dict_in_place(document, value);
    if (!font || font->name("Subtype") != "Type3") continue;
    if (const Object* own = font->get("Resources")) {
      if (auto ref = value.as_ref(); ref && !type3_seen.insert(*ref).second) continue;
      protect_glyph_object(*own);
    } else {
      // The glyphs draw with the resources of whoever shows the text.
      distrust(resources, owner);
      for (const auto& [category, entry] : resources) {
        if (gave_up) break;
        protect_glyph_object(entry);
      }
    }
  }
}

void Pruner::protect_form_like(const Object& value, const Dict* resources, std::optional<Owner> owner) {
  held::HeldStream stream = held::stream_in_place(document, value);
  if (!stream) return;
  if (const Object* own = stream->dict.get("Resources")) {
    // Its own resources reach the same objects wherever it is named.
    if (auto ref = value.as_ref(); ref && !unread_seen.insert(*ref).second) return;
    protect_glyph_object(*own);
  } else if (resources) {
    // Without resources of its own it may be drawn with these.
    distrust(*resources, owner);
  }
}

void Pruner::protect_unread(const Dict& resources, std::optional<Owner> owner) {
  if (gave_up) return;
  if (held::HeldDict patterns = held::dict_in_place(document, resources.get("Pattern")))
    for (const auto& [name, value] : *patterns) {
      if (gave_up) return;
      protect_form_like(value, &resources, owner);  // only tiling patterns are streams
    }
  if (held::HeldDict states = held::dict_in_place(document, resources.get("ExtGState")))
    for (const auto& [name, value] : *states) {
      if (gave_up) return;
      held::HeldDict state = held::dict_in_place(document, value);
      if (!state) continue;
      held::HeldDict mask = held::dict_in_place(document, state->get("SMask"));
      if (!mask) continue;
      if (const Object* group = mask->get("G")) protect_form_like(*group, &resources, owner);
    }
}

void Pruner::protect_appearances(const Dict& page, const Dict* resources, std::optional<Owner> owner) {
  held::HeldArray annots = held::array_in_place(document, page.get("Annots"));
  if (!annots) return;
  for (const Object& entry : *annots) {
    if (gave_up) return;
    held::HeldDict annot = held::dict_in_place(document, entry);
    if (!annot) continue;
    held::HeldDict ap = held::dict_in_place(document, annot->get("AP"));
    if (!ap) continue;
    for (const char* kind : {"N", "R", "D"}) {
      const Object* value = ap->get(kind);
      if (!value) continue;
      held::HeldObject resolved = held::resolve_in_place(document, *value);
      if (!resolved) continue;
      if (resolved->is_stream()) {
        protect_form_like(*value, resources, owner);
      } else if (const Dict* states = resolved->as_dict()) {
        for (const auto& [state, stream] : *states) protect_form_like(stream, resources, owner);
      }
    }
  }
}

void Pruner::protect_glyph_object(const Object& value) {
  std::vector<ObjRef> pending;
  protect_glyph_tree(value, pending);
  while (!gave_up && !pending.empty()) {
    ObjRef ref = pending.back();
    pending.pop_back();
    ObjectPtr object = document.get(ref);
    protect_glyph_tree(*object, pending);
  }
}

void Pruner::protect_glyph_tree(const Object& value, std::vector<ObjRef>& pending) {
  if (gave_up || budget == 0) {
    gave_up = true;
    return;
  }
  --budget;
  std::vector<const Object*> stack{&value};
  while (!stack.empty()) {
    const Object* object = stack.back();
    stack.pop_back();
    if (const auto* array = object->as_array()) {
      if (array->size() > budget) {
        gave_up = true;
        return;
      }
      budget -= array->size();
      for (const Object& element : *array) stack.push_back(&element);
    } else if (const Dict* dict = object->dict_or_stream_dict()) {
      if (dict->size() > budget) {
        gave_up = true;
        return;
      }
      budget -= dict->size();
      for (const auto& [key, entry] : *dict) stack.push_back(&entry);
    } else if (auto ref = object->as_ref()) {
      distrusted.insert(XKey::object(*ref));
      distrusted.insert(XKey::resources(*ref));
      distrusted.insert(XKey::page(*ref));
      if (glyph_seen.insert(*ref).second) pending.push_back(*ref);
    }
  }
}

std::expected<quarn_cos::Buffer, CosError> content_bytes(const Document& document, const Object& contents) {
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_cos::Buffer out;
  for (auto& part : budget.decode_contents(document, contents)) {
    if (!part) return std::unexpected(part.error());
    out.insert(out.end(), part->begin(), part->end());
    out.push_back(' ');
  }
  return out;
}

std::size_t drop_unused(Dict& dict, const std::set<std::string>& names) {
  std::vector<std::string> unused;
  for (const auto& [key, value] : dict)
    if (!names.contains(std::string(key))) unused.emplace_back(key);
  for (const auto& key : unused) dict.remove(key);
  return unused.size();
}

std::expected<void, CosError> filter_at(Document& document, const XKey& key, const std::set<std::string>& names) {
  ObjectPtr held_object = document.get(key.ref);
  switch (key.kind) {
    case XKey::Kind::Object: {
      Object object = *held_object;
      Dict* dict = object.dict_or_stream_dict_mut();
      if (!dict) return std::unexpected(CosError::not_dictionary(key.ref));
      // Unchanged objects are not stored again, so a save carries only what changed.
      if (drop_unused(*dict, names) == 0) return {};
      return document.set_existing(key.ref.num, key.ref.generation, std::move(object));
    }
    case XKey::Kind::Resources: {
      const Dict* resources = held_object->dict_or_stream_dict();
      if (!resources) return {};
      const Object* value = resources->get("XObject");
      const Dict* xobjects = value ? value->dict_or_stream_dict() : nullptr;
      if (!xobjects) return {};
      Dict filtered = *xobjects;
      if (drop_unused(filtered, names) == 0) return {};
      Object object = *held_object;
      object.dict_or_stream_dict_mut()->set("XObject", Object(std::move(filtered)));
      return document.set_existing(key.ref.num, key.ref.generation, std::move(object));
    }
    case XKey::Kind::Page: {
      const Dict* page = held_object->dict_or_stream_dict();
      if (!page) return {};
      const Object* value = page->get("Resources");
      const Dict* resources = value ? value->dict_or_stream_dict() : nullptr;
      if (!resources) return {};
      const Object* x = resources->get("XObject");
      const Dict* xobjects = x ? x->dict_or_stream_dict() : nullptr;
      if (!xobjects) return {};
      Dict filtered = *xobjects;
      if (drop_unused(filtered, names) == 0) return {};
      Dict changed = *resources;
      changed.set("XObject", Object(std::move(filtered)));
      return document.update_dict(key.ref.num, key.ref.generation,
                                  [&](Dict& d) { d.set("Resources", Object(std::move(changed))); });
    }
  }
  return {};
}

std::expected<void, OrganizeError> prune_xobjects(Document& document) {
  auto pages = walk(document);
  if (!pages) return std::unexpected(pages.error());
  Pruner pruner(document);
  for (const auto& [page_ref, inherited] : *pages) {
    if (pruner.gave_up) break;
    ObjectPtr page = document.get(page_ref);
    const Dict* own = page->dict_or_stream_dict();
    if (!own) continue;
    Scope scope;
    if (const Object* value = inherited.get("Resources")) scope = scope_of(document, *value, Owner::page(page_ref));
    // Appearances may draw from any subdictionary, the page's resources or not.
    pruner.protect_appearances(*own, scope.resources.get(), scope.owner);
    if (!scope.resources) continue;
    const Object* contents = own->get("Contents");
    if (!contents) continue;
    auto bytes = content_bytes(document, *contents);
    if (!bytes) {
      pruner.protect_type3_resources(*scope.resources, scope.owner);
      pruner.protect_unread(*scope.resources, scope.owner);
      pruner.distrust(*scope.resources, scope.owner);
      continue;
    }
    if (!bytes->empty()) pruner.content(*bytes, *scope.resources, scope.owner, 0);
  }
  if (pruner.gave_up) return {};
  for (const auto& [key, names] : pruner.used) {
    if (pruner.distrusted.contains(key)) continue;
    if (auto done = filter_at(document, key, names); !done)
      return std::unexpected(OrganizeError::cos(done.error()));
  }
  return {};
}

}  // namespace quarn_organize::prune

// Password values kept off disk: finding the password fields that hold a
// value, blanking them in a copy that is about to be written, and setting
// them again afterwards.

#include <algorithm>
#include <unordered_set>

#include "common.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"

namespace quarn_forms::values {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;
using namespace detail;

namespace {

// Counts the field itself, so a chain has at most 63 ancestors.
constexpr std::size_t kChainLimit = 64;
constexpr int kTreeDepthLimit = 64;

bool is_password_kind(const Field& field) {
  // The kind is tested too, because PDF gives the same flag bits other meanings in other field
  // types.
  return field.kind == FieldKind::Text && (field.flags & kFlagPassword);
}

// The Password bit in a node's own /Ff, read leniently.
bool own_password_flag(const Document& document, const Dict& node) {
  const Object* ff = node.get("Ff");
  if (!ff) return false;
  auto value = whole_number(*document.resolve(*ff));
  // The range is tested before the bit: -1 has all bits set and would otherwise pass as a password
  // flag.
  return value && *value >= 0 && *value <= 0xFFFFFFFFll && (*value & kFlagPassword);
}

bool holds_value(const Document& document, const Field& field) {
  bool typed = false;
  for (const auto& v : field.values) typed = typed || !v.empty();
  // A value equal to the default doesn't count, since clearing puts the default back anyway: "x"
  // with default "x" is left alone, "y" isn't. `typed` implies at least one value, so front() is
  // valid.
  if (typed && (field.defaults.empty() || field.values.front() != field.defaults.front())) return true;
  for (const Widget& w : field.widgets) {
    // A widget merged with its field was covered by the values above. A separate one with its own
    // /V counts even if the field is empty.
    if (w.object == field.object) continue;
    auto held = document.get(w.object);
    const Dict* dict = held->dict_or_stream_dict();
    if (dict && dict->contains("V")) return true;
  }
  return false;
}

// A cheap look for the Password flag anywhere in the form's nodes or in the
// chains of page annotations, so that documents without password fields are
// never read in full.
bool any_password_flag(const Document& document) {
  // Shared by both walks, so an annotation already met in the field tree isn't looked at twice.
  std::unordered_set<ObjRef> seen;
  if (auto form = read::acroform(document)) {
    if (const Object* fields = form->get("Fields")) {
      auto list = document.resolve(*fields);
      if (const auto* array = list->as_array()) {
        std::vector<std::pair<ObjRef, int>> stack;
        for (const Object& e : *array) {
          if (auto r = e.as_ref()) stack.emplace_back(*r, 0);
        }
        while (!stack.empty()) {
          auto [ref, depth] = stack.back();
          stack.pop_back();
          // The depth is tested first, so a node that lies too deep isn't marked as seen and can
          // still be examined through its page.
          if (depth > kTreeDepthLimit || !seen.insert(ref).second) continue;
          auto held = document.get(ref);
          const Dict* node = held->dict_or_stream_dict();
          if (!node) continue;
          // The field's kind isn't checked here. A hit only means that the full reading is worth
          // doing, and password_fields then decides.
          if (own_password_flag(document, *node)) return true;
          if (const Object* kids = node->get("Kids")) {
            auto kids_held = document.resolve(*kids);
            if (const auto* kid_array = kids_held->as_array()) {
              for (const Object& k : *kid_array) {
                if (auto r = k.as_ref()) stack.emplace_back(*r, depth + 1);
              }
            }
          }
        }
      }
    }
  }

  for (const ObjRef& page_ref : read::page_refs(document)) {
    auto page = document.get(page_ref);
    const Dict* page_dict = page->dict_or_stream_dict();
    if (!page_dict) continue;
    const Object* annots = page_dict->get("Annots");
    if (!annots) continue;
    auto annots_held = document.resolve(*annots);
    const auto* array = annots_held->as_array();
    if (!array) continue;
    for (const Object& e : *array) {
      auto ref = e.as_ref();
      if (!ref || !seen.insert(*ref).second) continue;
      // The flag can be inherited, so the annotation's ancestors are examined along with it. This
      // also reaches fields missing from the form's own list.
      for (const ObjRef& link : field_chain(document, *ref)) {
        if (!document.reference_matches(link.num, link.generation)) continue;
        auto held = document.get(link);
        const Dict* node = held->dict_or_stream_dict();
        if (node && own_password_flag(document, *node)) return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<ObjRef> field_chain(const Document& document, ObjRef field) {
  // The field is at index 0 and its ancestors follow, nearest first, so the result is never empty.
  // A parent is added before its object is looked at, so the last link may have no dictionary and
  // callers have to check.
  std::vector<ObjRef> chain{field};
  while (chain.size() < kChainLimit) {
    auto held = document.get(chain.back());
    const Dict* dict = held->dict_or_stream_dict();
    if (!dict) break;
    auto parent = dict->reference("Parent");
    if (!parent || std::find(chain.begin(), chain.end(), *parent) != chain.end()) break;
    chain.push_back(*parent);
  }
  return chain;
}

std::vector<Field> password_fields(const Document& document) {
  std::vector<Field> out;
  if (!any_password_flag(document)) return out;
  for (Field& f : read::fields(document)) {
    if (is_password_kind(f) && holds_value(document, f)) out.push_back(std::move(f));
  }
  return out;
}

bool has_password_values(const Document& document) { return !password_fields(document).empty(); }

// Has to be called before clear_password_values, which removes what is collected here. The first
// value is enough for a text field.
std::vector<std::pair<std::string, std::string>> password_values(const Document& document) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Field& f : password_fields(document)) {
    if (!f.values.empty()) out.emplace_back(f.name, f.values.front());
  }
  return out;
}

std::expected<std::size_t, FormError> clear_password_values(Document& document) {
  const std::vector<Field> targets = password_fields(document);
  if (targets.empty()) return 0;

  // Ancestors that other kinds of field inherit their value from keep it.
  std::unordered_set<ObjRef> shared;
  // Gathered before anything is cleared. A plain text field under the same parent as a password
  // field puts that parent into the set.
  for (const Field& f : read::fields(document)) {
    if (is_password_kind(f)) continue;
    for (const ObjRef& r : field_chain(document, f.object)) shared.insert(r);
  }

  const scripting::NoScripts none;
  auto drop_v = [](Dict& d) { d.remove("V"); };
  for (const Field& field : targets) {
    const std::vector<ObjRef> chain = field_chain(document, field.object);
    for (const Widget& w : field.widgets) {
      // Skipped here because a widget merged with the field is handled by the update after the
      // loop.
      if (w.object == field.object) continue;
      if (auto r = update(document, w.object, drop_v); !r) return std::unexpected(r.error());
    }
    if (auto r = update(document, field.object, drop_v); !r) return std::unexpected(r.error());

    bool needs_own = false;
    // Index 0 is the field itself, already cleared. Removing its own /V could otherwise uncover
    // one further up.
    for (std::size_t i = 1; i < chain.size(); ++i) {
      {
        auto held = document.get(chain[i]);
        const Dict* dict = held->dict_or_stream_dict();
        if (!dict || !dict->contains("V")) continue;
      }
      if (shared.contains(chain[i])) {
        // The kept value would now be inherited by the password field, so the field needs an entry
        // of its own to cover it.
        needs_own = true;
        continue;
      }
      if (auto r = update(document, chain[i], drop_v); !r) return std::unexpected(r.error());
    }

    // Setting the default gives the field its own /V, which also covers a shared ancestor's, so
    // needs_own matters only in the other branch.
    if (!field.defaults.empty()) {
      const std::string& first = field.defaults.front();
      auto r = update(document, field.object, [&](Dict& d) { d.set("V", Object(PdfString::text(first))); });
      if (!r) return std::unexpected(r.error());
      if (auto d = redraw(document, field, {first}, none); !d) return std::unexpected(d.error());
    } else {
      if (needs_own) {
        auto r = update(document, field.object, [](Dict& d) { d.set("V", Object(PdfString::text(""))); });
        if (!r) return std::unexpected(r.error());
      }
      // The old appearance was drawn from the value just removed, so it has to be drawn again.
      if (auto d = redraw(document, field, {}, none); !d) return std::unexpected(d.error());
    }
  }
  // Counts fields, not the entries removed: one field with a /V on two widgets counts once.
  return targets.size();
}

std::expected<void, FormError> restore_password_values(
    Document& document, const std::vector<std::pair<std::string, std::string>>& values) {
  const scripting::NoScripts none;
  for (const auto& [name, value] : values) {
    // Only password fields of that name take the value back: a plain
    // namesake would carry it into the next file written.
    const std::vector<Field> fields = read::fields(document);
    // Holds password fields alone, so both the target and the namesakes that fill picks from it
    // are password fields.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == name && is_password_kind(fields[i])) positions.push_back(i);
    }
    // A name without a password field is passed over, so the remaining values are still restored.
    if (positions.empty()) continue;
    auto r = fill(document, fields, positions, name, FieldValue::text(value), none);
    if (!r) {
      const auto kind = r.error().kind();
      // A field that can't take the value for these two reasons doesn't stop the others; any other
      // error ends the restoring.
      if (kind == FormErrorKind::NoField || kind == FormErrorKind::ReadOnly) continue;
      return r;
    }
    // Done after each value, so the next pass reads fields that are already recalculated.
    if (auto c = recalculate_with(document, none); !c) return std::unexpected(c.error());
  }
  return {};
}

}  // namespace quarn_forms::values

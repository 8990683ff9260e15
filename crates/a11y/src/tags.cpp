/*
 * Reads the structure tags of a document into plain records. tags() walks the tree through
 * alt::for_each_element and turns each element that has a type into a TagInfo, taking strings
 * through text() and table values through table_attribute(). tag_content() starts from one tag's
 * object number and lists its marked content together with the text found for it on the page. Both
 * name a page by its index in the page list, which page_map() finds from the page's reference.
 */
#include "quarn_a11y/tags.hpp"

#include <map>
#include <unordered_map>

#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/headings.hpp"
#include "quarn_model/page_tree.hpp"
#include "text_util.hpp"

namespace quarn_a11y::tags {

using quarn_cos::object::ObjectPtr;

std::string TagError::message() const {
  switch (kind_) {
    case Kind::NotReachable:
      return fmt::format("object {} is not a reachable indirect structure tag", reference_.display());
    case Kind::BadType:
      return "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or "
             "hyphen";
    case Kind::TooLong:
      return "tag property text is too long (maximum 65536 bytes)";
    case Kind::NotSiblings:
      return "both tags must be distinct, reachable, direct children of the same structure parent";
    case Kind::NotListedOnce:
      return "the parent must list each tag exactly once in its /K array";
    case Kind::AlreadyThere:
      return "the tag is already at the requested position";
    case Kind::WrongKind:
      return fmt::format("{} applies only to {} tags", property_, tag_type_);
    case Kind::BadScope:
      return "a scope must be Row, Column or Both";
    case Kind::Cos:
      return cos_ ? cos_->message() : std::string();
  }
  // Reached only if kind_ holds a value outside the listed kinds.
  return {};
}

namespace {

// If a reference turned up twice in the list, the later index would replace the earlier one.
std::unordered_map<ObjRef, std::size_t> page_map(const std::vector<quarn_model::Page>& pages) {
  std::unordered_map<ObjRef, std::size_t> map;
  for (std::size_t i = 0; i < pages.size(); ++i) map[pages[i].id] = i;
  return map;
}

using detail::utf8_lossy;

}  // namespace

// A missing key and a value that is not a string both give nullopt, while an empty string gives an
// empty text, so callers can tell "empty" from "absent".
std::optional<std::string> text(const Document& doc, const Dict& tag, std::string_view key) {
  const Object* v = tag.get(key);
  if (!v) return std::nullopt;
  ObjectPtr value = doc.resolve(*v);
  if (const auto* s = value->as_string()) return s->to_text();
  return std::nullopt;
}

// /A holds either one attribute object or an array in which an integer revision may follow the
// object it belongs to. [d1 2 d2] gives two entries, d1 with revision 2 and d2 with none. Objects
// are kept as written, so a reference stays a reference and an edit can put it back unchanged.
AttributeEntries attribute_entries(const Document& doc, const Dict& tag) {
  AttributeEntries out;
  const Object* a = tag.get("A");
  if (!a) return out;
  ObjectPtr value = doc.resolve(*a);
  if (const auto* array = value->as_array()) {
    out.was_array = true;
    for (const auto& item : *array) {
      // An integer is a revision only when the entry before it has none yet. A leading integer, or
      // one right after a revision, becomes an entry of its own, so writing the entries out in
      // order gives the same array again.
      if (item.kind() == Object::Kind::Integer && !out.entries.empty() && !out.entries.back().revision) {
        out.entries.back().revision = *item.as_int();
      } else {
        out.entries.push_back({item, std::nullopt});
      }
    }
  } else {
    out.entries.push_back({*a, std::nullopt});
  }
  return out;
}

// The first Table attribute that holds the key wins; one without the key does not end the search.
// The result may still be a reference, so callers resolve it.
std::optional<Object> table_attribute(const Document& doc, const Dict& tag, std::string_view key) {
  for (const auto& entry : attribute_entries(doc, tag).entries) {
    ObjectPtr value = doc.resolve(entry.object);
    const Dict* d = value->dict_or_stream_dict();
    if (!d || d->name("O") != "Table") continue;
    if (const Object* v = d->get(key)) return *v;
  }
  return std::nullopt;
}

std::vector<TagInfo> tags(const Document& doc) {
  std::vector<TagInfo> out;
  // The pages are looked up only once there is a tag to place.
  std::optional<std::unordered_map<ObjRef, std::size_t>> pages;
  // Each tag's dictionary is read where it lies, not copied out first.
  alt::for_each_element(doc, [&](const Dict& dict, ObjRef reference, std::uint64_t depth,
                                 const std::optional<ObjRef>& page, const std::optional<ObjRef>& parent) {
    auto s = dict.name("S");
    if (!s) return;
    if (!pages) pages = page_map(quarn_model::pages(doc));
    TagInfo info;
    info.reference = reference;
    info.parent = parent;
    info.depth = depth;
    // A page reference that is not in the page list leaves info.page unset, and the tag is still
    // listed.
    if (page)
      if (auto it = pages->find(*page); it != pages->end()) info.page = it->second;
    info.tag_type = utf8_lossy(*s);
    info.title = text(doc, dict, "T");
    info.actual_text = text(doc, dict, "ActualText");
    info.alternate_text = text(doc, dict, "Alt");
    info.language = text(doc, dict, "Lang");
    if (auto summary = table_attribute(doc, dict, "Summary")) {
      ObjectPtr v = doc.resolve(*summary);
      if (const auto* str = v->as_string()) info.summary = str->to_text();
    }
    // Scope is stored as a name and Summary as a string; a value of another kind leaves the field
    // unset.
    if (auto scope = table_attribute(doc, dict, "Scope")) {
      ObjectPtr v = doc.resolve(*scope);
      if (auto name = v->as_name()) info.scope = utf8_lossy(*name);
    }
    out.push_back(std::move(info));
  });
  return out;
}

std::expected<std::vector<TagContentItem>, TagError> tag_content(const Document& doc, std::uint32_t num,
                                                                 std::uint16_t generation) {
  ObjRef wanted{num, generation};
  auto all = alt::elements(doc);
  const alt::Element* element = nullptr;
  for (const auto& e : all)
    if (e.reference == wanted) {
      element = &e;
      break;
    }
  // Only an unknown tag is an error. A tag without /K or without marks gives an empty list.
  if (!element) return std::unexpected(TagError::not_reachable(wanted));

  std::vector<TagContentItem> out;
  const Object* k = element->dict.get("K");
  if (!k) return out;
  auto marks = alt::marks(doc, *k, element->page, false);
  if (marks.empty()) return out;

  auto pages = quarn_model::pages(doc);
  auto index = page_map(pages);
  // Keyed by page index, so the texts of a page are worked out once however many marks lie on it.
  std::map<std::size_t, std::map<std::int64_t, std::string>> texts;
  for (const auto& m : marks) {
    TagContentItem item;
    item.mcid = m.mcid;
    if (m.page)
      if (auto it = index.find(*m.page); it != index.end()) item.page = it->second;
    // A mark whose page or text cannot be found is still returned, with its MCID and those fields
    // unset.
    if (item.page) {
      auto cached = texts.find(*item.page);
      if (cached == texts.end())
        cached = texts.emplace(*item.page, headings::mcid_texts(doc, pages[*item.page])).first;
      if (auto t = cached->second.find(m.mcid); t != cached->second.end()) item.text = t->second;
    }
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace quarn_a11y::tags

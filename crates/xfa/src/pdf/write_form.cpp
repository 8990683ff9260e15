/*
 * Replaces a document's pages with those of a laid-out form and joins the new fields to its
 * AcroForm. It first reads what has to survive: pictures known by digest, signed signatures and
 * the names of existing fields. These go to the emitter, which writes the pages and gathers
 * fields, radio groups and parent fields as it goes. The groups' kids are stored only after the
 * last page, since a group can span pages. The page tree, the AcroForm and, where needed, the
 * catalog follow.
 */
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/private_keys.hpp"
#include "quarn_xfa/pdf/common.hpp"
#include "quarn_xfa/pdf/write.hpp"

namespace quarn_xfa::pdf {

namespace {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;
namespace items = layout::items;

constexpr std::string_view kXfaNode = quarn_cos::private_keys::kXfaNode;
constexpr std::size_t kMaxDigests = kMaxRememberedImages;

using Digest = std::array<std::uint8_t, 32>;

// Turns 64 hexadecimal digits of either case into 32 bytes; "a7" becomes 10 * 16 + 7 = 167.
// Another length or a stray character gives no digest, and the picture is then simply not indexed.
std::optional<Digest> digest_of(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Digest out{};
  for (std::size_t i = 0; i < 32; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

// The pictures an earlier layout embedded, found through the digest it
// recorded on each, so identical pictures are not embedded again. Only the
// root Pages node's own kids are looked at.
std::map<Digest, ObjRef> digest_index(const Document& doc, const Dict& pages) {
  std::map<Digest, ObjRef> index;
  const Object* kids_entry = pages.get("Kids");
  if (!kids_entry) return index;
  auto kids = doc.resolve(*kids_entry);
  const Array* array = kids->as_array();
  if (!array) return index;
  std::size_t scanned = 0;
  for (const Object& kid : *array) {
    if (index.size() >= kMaxDigests) break;
    const auto ref = kid.as_ref();
    if (!ref) continue;
    // Only kids that are references count towards this limit, which bounds the work on a document
    // with very many pages.
    if (++scanned > kMaxScannedPages) break;
    auto page = doc.get(*ref);
    const Dict* page_dict = page->dict_or_stream_dict();
    if (!page_dict) continue;
    const Object* res_entry = page_dict->get("Resources");
    if (!res_entry) continue;
    auto resources = doc.resolve(*res_entry);
    const Dict* res = resources->dict_or_stream_dict();
    const Object* xobj_entry = res ? res->get("XObject") : nullptr;
    if (!xobj_entry) continue;
    auto xobjects = doc.resolve(*xobj_entry);
    const Dict* xobj = xobjects->dict_or_stream_dict();
    if (!xobj) continue;
    for (const auto& [name, value] : *xobj) {
      if (index.size() >= kMaxDigests) break;
      const auto image_ref = value.as_ref();
      if (!image_ref) continue;
      auto image = doc.get(*image_ref);
      const auto* stream = image->as_stream();
      // Form XObjects sit in the same dictionary, so the subtype is checked before a digest is
      // looked for.
      if (!stream || stream->dict.name("Subtype") != std::optional<std::string_view>("Image")) continue;
      const Object* digest_entry = stream->dict.get(kImageDigest);
      const PdfString* text = digest_entry ? digest_entry->as_string() : nullptr;
      if (!text) continue;
      // The first picture found for a digest is kept; later copies of it are ignored.
      if (auto digest = digest_of(text->bytes)) index.emplace(*digest, *image_ref);
    }
  }
  return index;
}

// What walk_fields hands to the emitter. Signatures are keyed by SOM when an earlier layout wrote
// them and by full dotted name otherwise; the signature writer looks them up by the new widget's
// SOM.
struct Walked {
  std::map<std::string, Signed> signed_values;
  std::set<std::string> names;
};

// Gives nothing both when the key is missing and when its value is not a direct string.
std::optional<std::string> text_of(const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  const PdfString* s = v ? v->as_string() : nullptr;
  if (!s) return std::nullopt;
  return s->to_text();
}

// Signed signatures to carry over and the names the document's own fields
// hold. An explicit list taken from its end (last field first), with a visit
// limit and a depth limit, so a deep or looping tree cannot run away.
Walked walk_fields(const Document& doc, const Dict* acroform) {
  Walked out;
  if (!acroform) return out;
  const Object* fields_entry = acroform->get("Fields");
  if (!fields_entry) return out;
  auto fields = doc.resolve(*fields_entry);
  const Array* array = fields->as_array();
  if (!array) return out;

  // Each entry carries what its ancestors pass down: the dotted name so far, whether the inherited
  // type is a signature, and the depth.
  struct Entry {
    Object object;
    std::string parent;
    bool signature = false;
    std::size_t depth = 0;
  };
  std::vector<Entry> list;
  for (const Object& f : *array) list.push_back({f, {}, false, 0});
  auto push_kids = [&](const Dict& dict, const std::string& parent, bool signature, std::size_t depth) {
    // Fields at the depth limit are still read themselves; only their kids are left out.
    if (depth >= kMaxFieldDepth) return;
    const Object* kids_entry = dict.get("Kids");
    if (!kids_entry) return;
    auto kids = doc.resolve(*kids_entry);
    if (const Array* k = kids->as_array())
      for (const Object& kid : *k) list.push_back({kid, parent, signature, depth + 1});
  };
  // A signed field's V is a dictionary, so null or text does not count as signed. The lambda
  // dereferences V, so callers check that the entry exists first.
  auto signed_value = [&](const Dict& dict) {
    return doc.resolve(*dict.get("V"))->dict_or_stream_dict() != nullptr;
  };

  std::size_t visited = 0;
  // A loop in the tree would keep adding entries, so the visit count is what ends the walk.
  while (!list.empty() && visited < kMaxFieldsVisited) {
    Entry entry = std::move(list.back());
    list.pop_back();
    ++visited;
    auto held = doc.resolve(entry.object);
    const Dict* dict = held->dict_or_stream_dict();
    if (!dict) continue;
    // A parent made for a dotted signature name adds no name of its own, so this layout can make
    // the same parent again. Its kids are walked as if they were at the top.
    if (dict->contains(kXfaNode)) {
      push_kids(*dict, {}, false, entry.depth);
      continue;
    }
    if (dict->contains(quarn_cos::private_keys::kSom)) {
      // A widget of an earlier layout: only a signed signature matters, and
      // its kids are the layout's own.
      auto som = text_of(*dict, quarn_cos::private_keys::kSom);
      if (som && dict->name("FT") == std::optional<std::string_view>("Sig") && dict->get("V") &&
          signed_value(*dict)) {
        Signed s{*dict->get("V"), std::nullopt};
        if (const Object* ap = dict->get("AP")) s.appearance = *ap;
        // The first signature met for a SOM stays; a later one with the same SOM does not replace
        // it.
        out.signed_values.try_emplace(*som, std::move(s));
      }
      continue;
    }
    // The parent a and the T b give a.b. An entry without T, such as a bare widget, goes by its
    // parent's name.
    std::string full = entry.parent;
    if (auto t = text_of(*dict, "T")) full = entry.parent.empty() ? *t : entry.parent + "." + *t;
    if (!full.empty()) out.names.insert(full);
    bool signature = entry.signature;
    // The type is inheritable: a field's own FT replaces what the parent passed down, and without
    // one the parent's holds.
    if (auto ft = dict->name("FT")) signature = *ft == "Sig";
    if (signature && dict->get("V") && signed_value(*dict)) {
      Signed s{*dict->get("V"), std::nullopt};
      // A field merged with its widget has the appearance itself. When the two are separate
      // objects, the first kid that has one supplies it.
      if (const Object* ap = dict->get("AP")) {
        s.appearance = *ap;
      } else if (const Object* kids_entry = dict->get("Kids")) {
        auto kids = doc.resolve(*kids_entry);
        if (const Array* k = kids->as_array()) {
          for (const Object& kid : *k) {
            auto kid_held = doc.resolve(kid);
            const Dict* kid_dict = kid_held->dict_or_stream_dict();
            if (kid_dict && kid_dict->get("AP")) {
              s.appearance = *kid_dict->get("AP");
              break;
            }
          }
        }
      }
      out.signed_values.try_emplace(full, std::move(s));
    }
    push_kids(*dict, full, signature, entry.depth);
  }
  return out;
}

// The name each widget's field is written under, reserved before any page is
// written so that parent fields made for dotted names never take one.
void reserve_widget_names(const items::Form& form, std::set<std::string>& names, std::set<std::string>& reserved) {
  for (const items::Page& page : form.pages) {
    for (const items::Item& item : page.items) {
      const auto* boxed = std::get_if<std::unique_ptr<items::Widget>>(&item.value);
      if (!boxed || !*boxed) continue;
      const items::Widget& w = **boxed;
      // A name the document's own fields hold already is not reserved: the
      // widget's field then takes the next free one.
      const std::string& name =
          std::holds_alternative<items::WidgetKind::RadioButton>(w.kind.value)
              ? std::get<items::WidgetKind::RadioButton>(w.kind.value).group
              : w.name;
      // The name enters both sets, which is what lets unique_name give it out once unchanged.
      // Further widgets of the same name find it taken and add no second reservation.
      if (names.insert(name).second) reserved.insert(name);
    }
  }
}

// Reads a generated parent field, lets `edit` change its dictionary and
// stores it back under its own number.
std::expected<void, CosError> update_in_place(Document& doc, ObjRef ref,
                                              const std::function<void(Dict&)>& edit) {
  Object copy = *doc.get(ref);
  Dict* dict = copy.dict_or_stream_dict_mut();
  if (!dict) {
    // An object that reads as null because its number is not in the document is reported as
    // missing, anything else as the wrong type. In both cases edit is not called.
    if (copy.is_null() && !doc.reference_matches(ref.num, ref.generation))
      return std::unexpected(CosError::missing(ref.num));
    return std::unexpected(CosError::not_dictionary(ref));
  }
  edit(*dict);
  return doc.set_existing(ref.num, ref.generation, std::move(copy));
}

Array refs_array(const std::vector<ObjRef>& refs) {
  Array out;
  out.reserve(refs.size());
  for (const ObjRef& r : refs) out.emplace_back(r);
  return out;
}

// The direct value of `key` in `dict` resolved, when it is a dictionary.
Dict resolved_dict(const Document& doc, const Dict& dict, std::string_view key) {
  // Returns a copy, empty when the entry is missing or not a dictionary. Changes to it take effect
  // only when the caller sets it back.
  const Object* entry = dict.get(key);
  if (!entry) return {};
  auto held = doc.resolve(*entry);
  const Dict* d = held->dict_or_stream_dict();
  return d ? *d : Dict{};
}

Object layout_record(const Written& written) {
  Dict record;
  record.set("Pages", Object(static_cast<std::int64_t>(written.pages)));
  record.set("Fields", Object(static_cast<std::int64_t>(written.fields)));
  Array warnings;
  for (const std::string& w : written.warnings) warnings.emplace_back(PdfString::text(w));
  record.set("Warnings", Object(std::move(warnings)));
  return Object(std::move(record));
}

}  // namespace

// Works on a copy of the catalog, while pages and fields are added to the document directly. The
// numbered steps depend on their order: old content is read before it is replaced, and lists are
// stored after the pages have filled them.
std::expected<Written, XfaError> write_form(Document& doc, const items::Form& form) {
  // 1. Catalog.
  const auto root = doc.root();
  if (!root) return std::unexpected(XfaError(std::string("the document has no catalog")));
  Object catalog = *doc.get(*root);
  if (!catalog.dict_or_stream_dict())
    return std::unexpected(XfaError(std::string("the catalog is not a dictionary")));
  Dict& cat = *catalog.dict_or_stream_dict_mut();
  // Set when the catalog needs storing for the sake of its Pages entry; with an indirect AcroForm
  // it might otherwise stay as it is.
  bool catalog_changed = false;

  // 2. Pages node.
  std::optional<ObjRef> pages_ref;
  // An entry that is a direct object or does not lead to a dictionary is not used; a new node
  // takes its place.
  if (auto r = cat.reference("Pages"); r && doc.get(*r)->dict_or_stream_dict()) pages_ref = r;
  if (!pages_ref) {
    Dict fresh;
    fresh.set("Type", Object::name("Pages"));
    pages_ref = doc.add(Object(std::move(fresh)));
    cat.set("Pages", Object(*pages_ref));
    catalog_changed = true;
  }

  // 3, 4. What an earlier layout and the document's own fields leave.
  std::map<Digest, ObjRef> images;
  // Has to come before step 9, which replaces the kids this looks through.
  if (auto pages = doc.get(*pages_ref); const Dict* p = pages->dict_or_stream_dict())
    images = digest_index(doc, *p);
  // This pointer leads into the catalog copy and is used again in step 10, so the copy is left
  // unchanged until then.
  const Object* acro_entry = cat.get("AcroForm");
  auto acro_held = acro_entry ? doc.resolve(*acro_entry) : quarn_cos::object::null_ptr();
  Walked walked = walk_fields(doc, acro_held->dict_or_stream_dict());

  // 5, 6. The pages.
  Emitter emitter(doc);
  emitter.images = std::move(images);
  emitter.signed_values = std::move(walked.signed_values);
  emitter.names = std::move(walked.names);
  // The names of the document's own fields are already in the set, so a widget name that clashes
  // with one gets no reservation.
  reserve_widget_names(form, emitter.names, emitter.reserved);
  std::vector<ObjRef> written_pages;
  written_pages.reserve(form.pages.size());
  for (const items::Page& page : form.pages) {
    auto ref = emitter.page(page, *pages_ref);
    if (!ref) return std::unexpected(XfaError::cos(ref.error()));
    written_pages.push_back(*ref);
  }

  // 7, 8. Kids of the radio groups and field groups.
  for (const auto& [group, entry] : emitter.radio_groups) {
    // A group with no button on has no state here and keeps the Off it was made with.
    const auto state = emitter.states.find(group);
    auto done = update_in_place(doc, entry.first, [&](Dict& d) {
      d.set("Kids", Object(refs_array(entry.second)));
      if (state != emitter.states.end()) d.set("V", Object::name(state->second));
    });
    if (!done) return std::unexpected(XfaError::cos(done.error()));
  }
  for (const auto& [name, entry] : emitter.groups) {
    auto done =
        update_in_place(doc, entry.first, [&](Dict& d) { d.set("Kids", Object(refs_array(entry.second))); });
    if (!done) return std::unexpected(XfaError::cos(done.error()));
  }

  // 9. The page tree holds exactly the new pages. Attributes the root could
  // pass down (a turn, crop or media box) would change pages that carry
  // their own size, so they go with the old pages.
  auto tree_done = update_in_place(doc, *pages_ref, [&](Dict& d) {
    d.set("Type", Object::name("Pages"));
    d.set("Kids", Object(refs_array(written_pages)));
    // Each new page is a direct kid of the root, so the number of kids is also the total page
    // count.
    d.set("Count", Object(static_cast<std::int64_t>(written_pages.size())));
    for (std::string_view key : {"Parent", "Rotate", "CropBox", "MediaBox"}) d.remove(key);
  });
  if (!tree_done) return std::unexpected(XfaError::cos(tree_done.error()));

  // 10. The AcroForm.
  const std::optional<ObjRef> acro_ref = acro_entry ? acro_entry->as_ref() : std::nullopt;
  // A missing AcroForm, or one that is not a dictionary, is replaced by an empty one.
  Object acro_copy = acro_held->dict_or_stream_dict() ? *acro_held : Object(Dict{});
  Dict& acro = *acro_copy.dict_or_stream_dict_mut();
  // Existing entries stay in front and the new top-level fields follow; kids of groups and parents
  // are not listed here.
  Array fields;
  if (const Object* old = acro.get("Fields")) {
    auto held = doc.resolve(*old);
    if (const Array* a = held->as_array()) fields = *a;
  }
  for (const ObjRef& f : emitter.fields) fields.emplace_back(f);
  acro.set("Fields", Object(std::move(fields)));

  // Both are copies, so Font goes back into DR and DR into the AcroForm below. A font the document
  // already has under one of these names is kept, as its own fields may use it.
  Dict dr = resolved_dict(doc, acro, "DR");
  Dict fonts = resolved_dict(doc, dr, "Font");
  for (const auto& [resource, base] : common::all_faces())
    if (!fonts.contains(resource)) fonts.set(resource, common::standard_font(base));
  if (!fonts.contains("ZaDb")) {
    Dict zadb;
    zadb.set("Type", Object::name("Font"));
    zadb.set("Subtype", Object::name("Type1"));
    zadb.set("BaseFont", Object::name("ZapfDingbats"));
    fonts.set("ZaDb", Object(std::move(zadb)));
  }
  // Appearance strings name these fonts; as objects of their own they are
  // shared by every widget rather than copied into each.
  Dict indirect_fonts;
  for (const auto& [resource, value] : fonts) {
    // A font held as a direct dictionary becomes an object of its own, and one that is already a
    // reference keeps it.
    if (value.is_dict())
      indirect_fonts.set(resource, Object(doc.add(value)));
    else
      indirect_fonts.set(resource, value);
  }
  dr.set("Font", Object(std::move(indirect_fonts)));
  acro.set("DR", Object(std::move(dr)));
  // Size 0 lets the viewer choose a size that fits. A default the document brings along is not
  // replaced.
  if (!acro.contains("DA")) acro.set("DA", Object::string("/Helv 0 Tf 0 g"));

  Written written;
  // The record below is built from these values, so they are filled in first.
  written.warnings = std::move(emitter.notes);
  written.pages = static_cast<std::uint32_t>(written_pages.size());
  written.fields = emitter.field_count;
  acro.set(std::string(quarn_cos::private_keys::kXfaLayout), layout_record(written));

  // 11. Writing back.
  if (acro_ref) {
    // With the AcroForm stored under its own number, the catalog is written only if its Pages
    // entry or the usage rights changed.
    doc.set(acro_ref->num, acro_ref->generation, std::move(acro_copy));
    written.usage_rights_removed = strip::drop_usage_rights(doc, cat);
    if (written.usage_rights_removed || catalog_changed)
      doc.set(root->num, root->generation, std::move(catalog));
  } else {
    // A direct or new AcroForm lives inside the catalog, so here the catalog is always stored. The
    // usage rights are dropped first, while the copy is still at hand.
    cat.set("AcroForm", std::move(acro_copy));
    written.usage_rights_removed = strip::drop_usage_rights(doc, cat);
    doc.set(root->num, root->generation, std::move(catalog));
  }
  return written;
}

}  // namespace quarn_xfa::pdf

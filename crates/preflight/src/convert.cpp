/*
 * Repairs a document step by step, from the trailer and catalog out to the pages and then to the
 * listed objects. The catalog is edited as a local copy and stored once, after the output intent
 * and metadata have been put into it; the page loop and the two passes run only after that. They
 * share one set of counts, which becomes the closing lines of the report. A failed fetch or write
 * that is passed on ends the work at once, with earlier changes left in place. Verification comes
 * last, so it sees the repaired document.
 */
#include "quarn_preflight/convert.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "quarn_cos/holding.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_preflight/icc.hpp"
#include "quarn_preflight/probes.hpp"
#include "quarn_preflight/xmp.hpp"

namespace quarn_preflight {
namespace {

namespace held = quarn_cos::held;
using quarn_cos::CosError;
using quarn_cos::object::Array;
using quarn_cos::object::PdfString;
using quarn_cos::object::Stream;

using Done = std::expected<void, CosError>;

constexpr std::string_view kSrgbId = "sRGB IEC61966-2.1";

bool is_multimedia(std::string_view subtype) {
  return subtype == "3D" || subtype == "Sound" || subtype == "Movie" || subtype == "Screen" || subtype == "RichMedia";
}

// Annotations are recognised as verification recognises them, so nothing
// it calls fixable is passed over here.
bool is_annotation(const Dict& d) {
  // /Type /Annot settles it alone. Otherwise Subtype, Rect and P must all be there, so a link
  // without /Type still counts if it names its page.
  const auto type = d.name("Type");
  if (type && *type == "Annot") return true;
  return d.name("Subtype") && d.contains("Rect") && d.contains("P");
}

// A copy of the object's dictionary (a stream's own), or the error for it.
std::expected<ObjectPtr, CosError> fetch_dict(const Document& document, ObjRef ref) {
  // The object is returned rather than its dictionary because the dictionary lives inside it:
  // callers must keep the pointer while they read. A failed lookup is reported as "not a
  // dictionary" too.
  auto object = document.get(ref);
  if (!object || !object->dict_or_stream_dict()) return std::unexpected(CosError::not_dictionary(ref));
  return object;
}

// The object with its dictionary replaced.
Object with_dict(const Object& object, Dict dict) {
  // A stream keeps its data and stays a stream; anything else becomes a plain dictionary, so
  // callers pass only objects that have one.
  if (const auto* stream = object.as_stream()) {
    Stream copy = *stream;
    copy.dict = std::move(dict);
    return Object(std::move(copy));
  }
  return Object(std::move(dict));
}

// Removes AA and a forbidden A; whether either went.
bool drop_actions(const Document& document, Dict& d) {
  // AA goes whatever it holds, while A goes only when its chain is forbidden or it leads nowhere.
  bool changed = d.remove("AA").has_value();
  if (const Object* a = d.get("A"); a && forbidden(document, *a)) {
    d.remove("A");
    changed = true;
  }
  return changed;
}

// These count changed objects, not entries: an annotation that loses both AA and A adds one to
// `actions`.
struct Counts {
  std::size_t actions = 0, flags = 0, images = 0, multimedia = 0, filespecs = 0;
};

// Takes every reference to `annotation` out of the pages' /Annots, duplicates included. A page
// whose list does not hold it is not rewritten.
Done remove_from_pages(Document& document, const std::vector<ObjRef>& pages, ObjRef annotation) {
  for (const ObjRef& page : pages) {
    auto object = fetch_dict(document, page);
    if (!object) return std::unexpected(object.error());
    const Dict& d = *(*object)->dict_or_stream_dict();
    auto list = held::array_entry(document, d, "Annots");
    if (!list) continue;
    Array kept;
    bool found = false;
    for (const auto& item : *list) {
      // Only references can be matched; an annotation written directly into the array is kept.
      if (item.is_ref() && *item.as_ref() == annotation) {
        found = true;
      } else {
        kept.push_back(item);
      }
    }
    if (!found) continue;
    Dict copy = d;
    // The shortened list is stored in the page itself as a direct array, whatever form the entry
    // had before.
    copy.set("Annots", Object(std::move(kept)));
    if (auto w = document.set_existing(page.num, page.generation, with_dict(**object, std::move(copy))); !w) return w;
  }
  return {};
}

// One sweep over a list taken before any change, so writes inside the loop do not disturb it. Each
// object is handled by the first case that fits. A form field merged with its widget is therefore
// treated as an annotation, where its actions are dropped as well.
Done first_pass(Document& document, Level level, const std::vector<ObjRef>& pages, Counts& counts) {
  for (const auto& listed : objects(document)) {
    const Dict* d = listed.object ? listed.object->dict_or_stream_dict() : nullptr;
    if (!d) continue;
    const auto type = d->name("Type");
    const auto subtype = d->name("Subtype");
    const ObjRef ref = listed.ref;
    if (is_annotation(*d) && subtype && is_multimedia(*subtype)) {
      if (auto w = remove_from_pages(document, pages, ref); !w) return w;
      // The number stays in use with an empty object in it, so references from places other than
      // /Annots do not come to point at something else.
      document.set(ref.num, ref.generation, Object());
      ++counts.multimedia;
      continue;
    }
    if (is_annotation(*d)) {
      Dict copy = *d;
      bool changed = false;
      if (drop_actions(document, copy)) {
        ++counts.actions;
        changed = true;
      }
      if (!(subtype && *subtype == "Popup")) {
        const Object* f = copy.get("F");
        // A missing F, or one that is not an integer, reads as 0; `wanted` is then 4 and the entry
        // gets written.
        const std::int64_t flags = f && f->kind() == Object::Kind::Integer ? *f->as_int() : 0;
        // 39 is 1 + 2 + 4 + 32, in PDF the Invisible, Hidden, Print and NoView bits. All four are
        // cleared and Print is set again; other bits survive. F = 2 becomes 4, and F = 28 (4 + 8 +
        // 16) stays 28 and causes no write.
        const std::int64_t wanted = (flags & ~std::int64_t{39}) | 4;
        if (wanted != flags || !f || f->kind() != Object::Kind::Integer) {
          copy.set("F", Object(wanted));
          ++counts.flags;
          changed = true;
        }
      }
      if (changed) {
        if (auto w = document.set_existing(ref.num, ref.generation, with_dict(*listed.object, std::move(copy))); !w)
          return w;
      }
      continue;
    }
    // Fields that are not themselves annotations, such as a parent field whose widgets are
    // separate objects.
    if (d->contains("FT")) {
      Dict copy = *d;
      if (drop_actions(document, copy)) {
        ++counts.actions;
        if (auto w = document.set_existing(ref.num, ref.generation, with_dict(*listed.object, std::move(copy))); !w)
          return w;
      }
      continue;
    }
    if (listed.object->is_stream() && subtype && *subtype == "Image") {
      Dict copy = *d;
      bool changed = false;
      // Only a true value is changed; false or a missing entry already means no interpolation.
      if (const Object* i = copy.get("Interpolate"); i && i->as_bool() == true) {
        copy.set("Interpolate", Object(false));
        changed = true;
      }
      // |= evaluates its right side even when `changed` is already true; a short-circuiting ||
      // would skip the removal.
      changed |= copy.remove("Alternates").has_value();
      changed |= copy.remove("OPI").has_value();
      if (changed) {
        if (auto w = document.set_existing(ref.num, ref.generation, with_dict(*listed.object, std::move(copy))); !w)
          return w;
        ++counts.images;
      }
      continue;
    }
    // Only level 3b asks for the relationship, and only on file specifications that embed a file.
    // One already stated is left alone.
    if (level == Level::A3b && type && *type == "Filespec" && d->contains("EF") && !d->contains("AFRelationship")) {
      Dict copy = *d;
      copy.set("AFRelationship", Object::name("Unspecified"));
      if (auto w = document.set_existing(ref.num, ref.generation, with_dict(*listed.object, std::move(copy))); !w)
        return w;
      ++counts.filespecs;
    }
  }
  return {};
}

// S alone is not enough, since structure elements carry it too. A /Type name decides when there is
// one; without it, P and K together mark a structure element. A match is only a candidate:
// second_pass still asks chain_forbidden.
bool is_action(const Dict& d) {
  if (!d.contains("S")) return false;
  const Object* type = d.get("Type");
  if (type && type->as_name()) return *type->as_name() == "Action";
  return !(d.contains("P") && d.contains("K"));
}

// Reaches what the first pass does not: actions that are objects of their own, and actions written
// directly into other dictionaries, such as outline items. A widget whose /A refers to a forbidden
// action adds two to `actions`, one for the dropped entry and one for the emptied object.
Done second_pass(Document& document, Counts& counts) {
  for (const auto& listed : objects(document)) {
    const Dict* d = listed.object ? listed.object->as_dict() : nullptr;
    if (!d) continue;
    const ObjRef ref = listed.ref;
    if (is_action(*d)) {
      // The whole chain is judged, so an action of an allowed type goes too when its /Next leads
      // to a forbidden one.
      if (chain_forbidden(document, *d)) {
        document.set(ref.num, ref.generation, Object());
        ++counts.actions;
      }
      continue;
    }
    const Object* a = d->get("A");
    const Dict* action = a ? a->as_dict() : nullptr;
    if (action && chain_forbidden(document, *action)) {
      Dict copy = *d;
      copy.remove("A");
      if (auto w = document.set_existing(ref.num, ref.generation, Object(std::move(copy))); !w) return w;
      ++counts.actions;
    }
  }
  return {};
}

// Step 7: an sRGB intent with a profile of its own for a document without a
// PDF/A one, unless it draws in device CMYK. Intents of other kinds stay as
// they are, the new one appended after them.
void add_output_intent(Document& document, Dict& cat, std::vector<std::string>& changes) {
  if (pdfa_intent_profile(document).present) return;
  if (uses_device_colour(document, objects(document)).cmyk) return;
  Array intents;
  if (auto list = held::array_entry(document, cat, "OutputIntents")) intents = *list;
  Dict profile_dict;
  // Three components, to match the RGB profile in the stream.
  profile_dict.set("N", Object(3));
  const ObjRef profile = document.add(Object(Stream::flate(std::move(profile_dict), icc::srgb())));
  Dict intent;
  intent.set("Type", Object::name("OutputIntent"));
  intent.set("S", Object::name("GTS_PDFA1"));
  intent.set("OutputConditionIdentifier", Object(PdfString::text(kSrgbId)));
  intent.set("Info", Object(PdfString::text(kSrgbId)));
  intent.set("DestOutputProfile", Object(profile));
  intents.push_back(Object(std::move(intent)));
  // This changes only the caller's copy of the catalog; the intent takes effect when convert
  // stores that copy.
  cat.set("OutputIntents", Object(std::move(intents)));
  changes.emplace_back("Added an sRGB output intent");
}

}  // namespace

std::expected<Report, CosError> convert(Document& document, Level level) {
  Report report;
  auto& changes = report.changes;
  if (document.trailer.remove("Encrypt")) changes.emplace_back("Removed encryption");

  const Object* root_entry = document.trailer.get("Root");
  // The catalog is later written back under its object number, so /Root has to be a reference.
  if (!root_entry || !root_entry->is_ref()) return std::unexpected(CosError::syntax("no catalog", 0));
  const ObjRef root = *root_entry->as_ref();
  // From here until it is stored, catalog changes must go into `cat`; one made to the stored
  // catalog would be overwritten.
  Dict cat = catalog(document);

  if (cat.remove("AA")) changes.emplace_back("Removed the document's additional actions");
  if (const Object* open = cat.get("OpenAction")) {
    auto action = document.resolve(*open);
    // /OpenAction may also be a destination array, which holds no action and stays.
    if (action && action->as_dict() && forbidden(document, *open)) {
      cat.remove("OpenAction");
      changes.emplace_back("Removed the open action");
    }
  }
  if (auto names = held::dict_entry(document, cat, "Names")) {
    Dict copy = *names;
    if (copy.remove("JavaScript")) {
      // The edited dictionary goes into the catalog directly, even if /Names was a reference.
      cat.set("Names", Object(std::move(copy)));
      changes.emplace_back("Removed document-level JavaScript");
    }
  }
  if (const Object* form = cat.get("AcroForm")) {
    // A referenced form is changed in its own object, so the catalog's reference stays good; a
    // direct one is changed inside `cat`.
    if (form->is_ref()) {
      const ObjRef ref = *form->as_ref();
      auto object = fetch_dict(document, ref);
      if (!object) return std::unexpected(object.error());
      Dict copy = *(*object)->dict_or_stream_dict();
      const bool had = copy.remove("NeedAppearances").has_value();
      if (auto w = document.set_existing(ref.num, ref.generation, with_dict(**object, std::move(copy))); !w)
        return std::unexpected(w.error());
      if (had) changes.emplace_back("Cleared NeedAppearances");
    } else if (const Dict* direct = form->as_dict()) {
      Dict copy = *direct;
      if (copy.remove("NeedAppearances")) {
        cat.set("AcroForm", Object(std::move(copy)));
        changes.emplace_back("Cleared NeedAppearances");
      }
    }
  }

  add_output_intent(document, cat, changes);

  Dict metadata_dict;
  metadata_dict.set("Type", Object::name("Metadata"));
  metadata_dict.set("Subtype", Object::name("XML"));
  const std::string packet = xmp::packet(document, level);
  // Stored without compression, unlike the profile, so the packet can be found in the file as
  // plain text. The new stream takes the place of any earlier /Metadata entry.
  const ObjRef metadata = document.add(Object(Stream::from_raw(
      std::move(metadata_dict), quarn_cos::Buffer(packet.begin(), packet.end()))));
  cat.set("Metadata", Object(metadata));
  changes.push_back(fmt::format("Identified the file as {} in its XMP metadata", name(level)));

  auto root_object = fetch_dict(document, root);
  if (!root_object) return std::unexpected(root_object.error());
  // Must come before the passes: they read and rewrite stored objects, and a later write of `cat`
  // would undo what they did to the catalog.
  if (auto w = document.set_existing(root.num, root.generation, with_dict(**root_object, std::move(cat))); !w)
    return std::unexpected(w.error());

  Counts counts;
  const auto pages = quarn_model::page_refs(document).pages;
  // Neither pass removes AA from a page, so it is done here. Pages are written back even when
  // nothing was removed; `had` only keeps the count right.
  for (const ObjRef& page : pages) {
    auto object = fetch_dict(document, page);
    if (!object) return std::unexpected(object.error());
    Dict copy = *(*object)->dict_or_stream_dict();
    const bool had = copy.remove("AA").has_value();
    if (auto w = document.set_existing(page.num, page.generation, with_dict(**object, std::move(copy))); !w)
      return std::unexpected(w.error());
    if (had) ++counts.actions;
  }
  if (auto w = first_pass(document, level, pages, counts); !w) return std::unexpected(w.error());
  if (auto w = second_pass(document, counts); !w) return std::unexpected(w.error());

  const std::pair<std::size_t, std::string_view> lines[] = {
      {counts.actions, "removed forbidden or additional actions"},
      {counts.flags, "set annotations to print and show"},
      {counts.images, "cleared image interpolation and alternates"},
      {counts.multimedia, "removed multimedia annotations"},
      {counts.filespecs, "marked embedded files' relationship"},
  };
  // Kinds of repair that were not needed give no line; three corrected flags give "3: set
  // annotations to print and show".
  for (const auto& [count, what] : lines)
    if (count > 0) changes.push_back(fmt::format("{}: {}", count, what));
  report.issues = verify(document, level);
  return report;
}

}  // namespace quarn_preflight

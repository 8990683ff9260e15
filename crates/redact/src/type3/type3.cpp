// The document-wide Type 3 cleanup: which fonts there are, which of their
// glyphs anything still shows, and the per-content pruning of fonts that
// rewritten content no longer selects.
#include "quarn_redact/type3.hpp"

#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/prune.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_fonts/encodings.hpp"

namespace quarn_redact::type3 {

namespace {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Every message made by cleanup_refusal starts with this, which sets failures in collecting fonts
// or reading their encodings apart from the scan's own refusals.
constexpr std::string_view kCleanup = "redaction could not establish safe Type 3 font cleanup: ";

CosError refusal(std::string message) {
  return CosError::syntax(std::move(message), 0);
}
CosError cleanup_refusal(std::string_view why) {
  return refusal(std::string(kCleanup) + std::string(why));
}

// Subtype alone decides; Type is not consulted.
bool is_type3(const Dict& dict) {
  return dict.name("Subtype") == "Type3";
}

// Content that has no resources of its own and reads those of `holder`.
struct ScanJob {
  // The stream to read. It is listed here because nothing in its own dictionary says which
  // resources its names refer to.
  ObjRef ref{};
  Dict resources;
  // Identifies where the resources came from. The scan uses it in the keys that stop a form or
  // glyph from being read twice, so one stream read under two holders counts as two readings.
  ObjRef holder{};
};

// Everything with resources that can draw text: the page tree's holders,
// forms and tiling patterns with resources of their own, annotation
// appearances, and the resources of Type 3 fonts (which only name more).
struct Holders {
  std::vector<PageHolder> pages;
  std::vector<FormHolder> forms;
  // Used for finding further fonts, not as content to scan: glyph procedures are read by the scan
  // when a font's glyphs are shown.
  std::vector<Dict> font_resources;
  std::vector<ScanJob> jobs;
};

// Returns a copy, because the resolved handle ends with this call. An empty Resources dictionary
// is still a result, so callers don't fall back to a page's or an owner's resources for it; only a
// missing or non-dictionary value gives nullopt.
std::optional<Dict> resources_of(const Document& document, const Dict& dict) {
  const Object* value = dict.get("Resources");
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

std::optional<Dict> object_resources(const Document& document, ObjRef ref) {
  auto object = document.get(ref);
  const Dict* d = object->dict_or_stream_dict();
  if (!d) return std::nullopt;
  return resources_of(document, *d);
}

// The page-tree nodes with Resources, depth first; none when the catalog
// or its Pages is not reached through references.
std::optional<std::vector<PageHolder>> page_holders(const Document& document) {
  // Giving nullopt here differs from giving an empty list: unlink_type3 then returns success
  // without touching any font.
  const Object* root_value = document.trailer.get("Root");
  auto root = root_value ? root_value->as_ref() : std::nullopt;
  if (!root) return std::nullopt;
  ObjRef pages{};
  {
    auto catalog = document.get(*root);
    const Dict* d = catalog->dict_or_stream_dict();
    auto ref = d ? d->reference("Pages") : std::nullopt;
    if (!ref) return std::nullopt;
    pages = *ref;
  }
  std::vector<PageHolder> holders;
  // Each node travels with the index of the closest node above it that has Resources. An index is
  // kept rather than a pointer because holders grows during the walk and may move its elements.
  std::vector<std::pair<ObjRef, std::optional<std::size_t>>> stack{{pages, std::nullopt}};
  // A node is expanded once, so a loop in Kids ends, and a page listed under two parents is
  // credited to whichever entry is popped first.
  std::unordered_set<ObjRef> visited;
  while (!stack.empty()) {
    auto [ref, nearest] = stack.back();
    stack.pop_back();
    // Nodes past the cap are ignored: the cap bounds memory, not safety,
    // since a page the walk misses is still scanned through the page list.
    if (!visited.insert(ref).second || visited.size() > kMaxTreeNodes) continue;
    auto object = document.get(ref);
    const Dict* d = object->dict_or_stream_dict();
    if (!d) continue;
    // The presence of the key is enough, whatever it resolves to. A page whose own Resources is
    // malformed therefore becomes its own holder and ends up with empty resources instead of those
    // of an ancestor.
    if (d->contains("Resources")) {
      holders.push_back({ref, {}});
      nearest = holders.size() - 1;
    }
    auto type = d->name("Type");
    // Type decides where it is present and known. A node with Kids but no usable Type is taken as
    // an inner node, and everything else as a page.
    const bool inner = type == "Pages" || (d->contains("Kids") && type != "Page");
    if (!inner) {
      // A page with its own Resources is listed under itself, since nearest was just moved to its
      // own entry.
      if (nearest) holders[*nearest].pages.push_back(ref);
      continue;
    }
    const Object* kids = d->get("Kids");
    if (!kids) continue;
    auto held = document.resolve(*kids);
    if (const auto* array = held->as_array())
      for (const Object& kid : *array)
        if (auto kid_ref = kid.as_ref()) stack.push_back({*kid_ref, nearest});
  }
  return holders;
}

// Follows XObject, Pattern and Font resources from every root to find the
// streams and fonts with resources of their own.
std::expected<void, CosError> reachable_holders(const Document& document,
                                                std::vector<std::pair<ObjRef, Dict>> roots, Holders& out) {
  std::vector<std::pair<ObjRef, Dict>> stack = std::move(roots);
  // Shared by all three kinds of resource, so forms that name each other don't keep the loop
  // going.
  std::unordered_set<ObjRef> visited;
  while (!stack.empty()) {
    auto [owner, resources] = std::move(stack.back());
    stack.pop_back();
    for (std::string_view key : {"XObject", "Pattern", "Font"}) {
      for (const auto& [name, value] : res_dict(document, resources, key)) {
        auto ref = value.as_ref();
        // A direct value is passed over. Streams are always indirect, so this can only concern a
        // font, and collect_type3_fonts refuses a direct Type 3 font when it reads the same
        // resources.
        if (!ref || !visited.insert(*ref).second) continue;
        // The count covers every distinct reference, images and ordinary fonts included. Unlike
        // the node cap in page_holders, passing it is an error, because an unvisited form could
        // name fonts or show glyphs that would then go unnoticed.
        if (visited.size() > kMaxResourceRefs)
          return std::unexpected(refusal("redaction exceeded max depth inspecting form resources"));
        auto object = document.get(*ref);
        const Dict* d = object->dict_or_stream_dict();
        if (!d) continue;
        auto own = resources_of(document, *d);
        if (key == "Font") {
          if (!is_type3(*d) || !own) continue;
          // The copy has to be taken before the next line moves the dictionary onto the stack. The
          // forms below follow the same order.
          out.font_resources.push_back(*own);
          stack.emplace_back(*ref, std::move(*own));
          continue;
        }
        if (!object->is_stream()) continue;
        // Image XObjects and shading patterns have no content stream to read, so only forms and
        // patterns of type 1 pass.
        const bool content = key == "XObject" ? d->name("Subtype") == "Form" : d->integer("PatternType") == 1;
        if (!content) continue;
        if (own) {
          out.forms.push_back({*ref, *own});
          stack.emplace_back(*ref, std::move(*own));
        } else if (key == "Pattern") {
          // A form without resources is scanned where it is drawn; a
          // pattern cell is not drawn by Do, so it is read here with the
          // resources that name it.
          out.jobs.push_back({*ref, resources, owner});
        }
      }
    }
  }
  return {};
}

// A page sits under one holder at most, because the walk visits each node once, so the first match
// is the only one.
std::optional<std::size_t> holder_of(const std::vector<PageHolder>& holders, ObjRef page) {
  for (std::size_t i = 0; i < holders.size(); ++i)
    for (ObjRef p : holders[i].pages)
      if (p == page) return i;
  return std::nullopt;
}

// One lookup is enough for inheritance, since page_holders has already tied each page to its
// nearest holder. A page the walk missed and that has no resources of its own gets an empty
// dictionary.
Dict page_resources(const Document& document, const quarn_model::Page& page,
                    const std::vector<PageHolder>& holders) {
  if (auto own = resources_of(document, page.dict)) return *own;
  if (auto i = holder_of(holders, page.id))
    if (auto inherited = object_resources(document, holders[*i].ref)) return *inherited;
  return {};
}

std::expected<std::string, CosError> decode(const quarn_cos::object::Stream& stream) {
  auto decoded = stream.decoded_within(kStreamDecodeLimit);
  if (!decoded) return std::unexpected(decoded.error());
  return std::string(decoded->begin(), decoded->end());
}

// Scans one stream of `job` on its own, from no text font.
std::expected<void, CosError> scan_stream(ScanContext& context, ObjRef ref, const Dict& resources,
                                          ObjRef holder) {
  auto object = context.document.get(ref);
  const auto* stream = object->as_stream();
  // An object that is not a stream draws nothing, so it is no error.
  if (!stream) return {};
  auto bytes = decode(*stream);
  if (!bytes) return std::unexpected(bytes.error());
  // Depth starts at 0, so the forms drawn from here have the full nesting allowance, however deep
  // in the resources this stream was found.
  return scan_content_stream(context, {std::move(*bytes)}, holder, resources, {}, 0);
}

}  // namespace

// Font in an ExtGState is an array of font and size. The first element is returned unresolved,
// because callers need its reference to identify the font.
std::optional<Object> gs_font_object(const Document& document, const Object& ext_g_state) {
  auto held = document.resolve(ext_g_state);
  const Dict* d = held->dict_or_stream_dict();
  if (!d) return std::nullopt;
  const Object* font = d->get("Font");
  if (!font) return std::nullopt;
  auto array = document.resolve(*font);
  const auto* items = array->as_array();
  if (!items || items->empty()) return std::nullopt;
  return (*items)[0];
}

// Also true for a direct dictionary, unlike type3_key, which needs a reference to form a key.
bool is_type3_font(const Document& document, const Object& value) {
  auto held = document.resolve(value);
  const Dict* d = held->dict_or_stream_dict();
  return d && is_type3(*d);
}

// A font is known by its object number and generation, not by its resource name, so two names for
// one object share their shown glyphs. A direct font has no such identity and gives nullopt.
std::optional<FontKey> type3_key(const Document& document, const Object& value) {
  auto ref = value.as_ref();
  if (!ref) return std::nullopt;
  auto held = document.get(*ref);
  const Dict* d = held->dict_or_stream_dict();
  if (!d || !is_type3(*d)) return std::nullopt;
  return FontKey{ref->num, ref->generation};
}

// Looks in ExtGState as well as Font, since gs can select a font that no Font entry names.
std::expected<void, CosError> collect_type3_fonts(const Document& document, const Dict& resources,
                                                  Fonts& fonts) {
  auto consider = [&](const Object& value) -> std::expected<void, CosError> {
    auto held = document.resolve(value);
    const Dict* d = held->dict_or_stream_dict();
    if (!d || !is_type3(*d)) return {};
    auto ref = value.as_ref();
    // Without a reference there is no key to record shown glyphs under, so the whole cleanup is
    // refused rather than this font skipped.
    if (!ref) return std::unexpected(cleanup_refusal("a Type 3 font is not an indirect object"));
    // A font met again under another name or in other resources keeps its first entry.
    fonts.try_emplace(FontKey{ref->num, ref->generation}, *d);
    return {};
  };
  for (const auto& [name, value] : res_dict(document, resources, "Font"))
    if (auto done = consider(value); !done) return done;
  for (const auto& [name, value] : res_dict(document, resources, "ExtGState"))
    if (auto font = gs_font_object(document, value))
      if (auto done = consider(*font); !done) return done;
  return {};
}

// Differences are laid over a base encoding. An encoding that can't be read is an error, not an
// empty table: codes without names would leave shown glyphs looking unused.
std::expected<GlyphTable, CosError> glyph_table(const Document& document, const Dict& font) {
  const Object* encoding = font.get("Encoding");
  if (!encoding) return std::unexpected(cleanup_refusal("missing Encoding"));
  auto held = document.resolve(*encoding);
  // Stays in force for an encoding dictionary that has no BaseEncoding name.
  std::string base = "StandardEncoding";
  std::array<std::optional<std::string>, 256> differences;
  if (auto name = held->as_name()) {
    base = std::string(*name);
  } else if (const Dict* d = held->as_dict()) {
    if (auto name = d->name("BaseEncoding")) base = std::string(*name);
    if (const Object* diffs = d->get("Differences")) {
      auto list = document.resolve(*diffs);
      if (const auto* items = list->as_array()) {
        // Names that come before any number are counted from code 0.
        std::int64_t code = 0;
        for (const Object& item : *items) {
          auto element = document.resolve(item);
          if (element->kind() == Object::Kind::Integer) {
            // A number starts a new run: [65 /A /B 200 /x] sets 65 to A, 66 to B and 200 to x. If
            // a code is named twice, the later name wins.
            code = *element->as_int();
          } else if (auto glyph = element->as_name()) {
            // Names outside 0 to 255 are dropped but still advance the count: [254 /a /b /c] sets
            // 254 and 255, and c falls on 256 and is ignored.
            if (code >= 0 && code <= 255) differences[static_cast<std::size_t>(code)] = std::string(*glyph);
            // The number comes from the document and may be the largest 64-bit value, where
            // another increment would be signed overflow.
            if (code < std::numeric_limits<std::int64_t>::max()) ++code;
          }
        }
      }
    }
  } else {
    return std::unexpected(cleanup_refusal("invalid Encoding object"));
  }
  // An unknown base name is refused instead of read as StandardEncoding, because a wrong table
  // would mark the wrong glyphs as shown.
  const quarn_fonts::encodings::names::Table* table = nullptr;
  if (base == "StandardEncoding")
    table = &quarn_fonts::encodings::names::STANDARD;
  else if (base == "WinAnsiEncoding")
    table = &quarn_fonts::encodings::names::WIN_ANSI;
  else if (base == "MacRomanEncoding")
    table = &quarn_fonts::encodings::names::MAC_ROMAN;
  else if (base == "MacExpertEncoding")
    table = &quarn_fonts::encodings::names::MAC_EXPERT;
  else
    return std::unexpected(cleanup_refusal("unsupported BaseEncoding: " + quarn_platform::utf8::lossy(base)));
  GlyphTable out;
  // A code that neither Differences nor the base names stays empty, and the scan passes over it
  // when it is shown.
  for (std::size_t code = 0; code < 256; ++code) {
    if (differences[code])
      out[code] = differences[code];
    else if (!(*table)[code].empty())
      out[code] = std::string((*table)[code]);
  }
  return out;
}

// Works in a fixed order: find everything with resources, collect the fonts, build their tables,
// scan all content, and only then clean. A glyph counts as unused only once every scan has
// finished, so cleaning can't be mixed into the scanning.
std::expected<void, RedactError> unlink_type3(Document& document) {
  auto found = page_holders(document);
  if (!found) return {};
  Holders holders;
  holders.pages = std::move(*found);
  auto wrap = [](CosError e) { return std::unexpected(RedactError::cos(std::move(e))); };

  std::vector<std::pair<ObjRef, Dict>> roots;
  for (const PageHolder& holder : holders.pages)
    if (auto resources = object_resources(document, holder.ref))
      roots.emplace_back(holder.ref, std::move(*resources));

  // Annotation appearances draw on their pages too. One without resources
  // of its own is read with its page's.
  const auto pages = quarn_model::pages(document);
  std::unordered_set<ObjRef> appearances;
  for (const auto& page : pages) {
    for (const Object& entry : annots_of(document, page)) {
      auto annotation = document.resolve(entry);
      const Dict* d = annotation->dict_or_stream_dict();
      if (!d) continue;
      auto refs = appearance_refs(document, *d);
      // Fails the cleanup as a whole, since an appearance left out could be the one place a glyph
      // is shown.
      if (!refs) return wrap(cleanup_refusal("too many annotation appearances to inspect"));
      for (ObjRef ref : *refs) {
        auto object = document.get(ref);
        const auto* stream = object->as_stream();
        if (!stream) continue;
        if (auto own = resources_of(document, stream->dict)) {
          // An appearance shared by several annotations reads the same
          // resources wherever it is drawn.
          if (!appearances.insert(ref).second) continue;
          holders.forms.push_back({ref, *own});
          roots.emplace_back(ref, std::move(*own));
        } else {
          // Repeats are not filtered here: the same appearance used on two pages may meet
          // different fonts under the same name, so it is read with each page's resources.
          holders.jobs.push_back({ref, page_resources(document, page, holders.pages), page.id});
        }
      }
    }
  }
  // Has to run before fonts are collected, as it adds the forms, font resources and jobs that the
  // loops below go through.
  if (auto done = reachable_holders(document, std::move(roots), holders); !done) return wrap(done.error());

  Fonts fonts;
  for (const PageHolder& holder : holders.pages)
    if (auto resources = object_resources(document, holder.ref))
      if (auto done = collect_type3_fonts(document, *resources, fonts); !done) return wrap(done.error());
  for (const FormHolder& holder : holders.forms)
    if (auto done = collect_type3_fonts(document, holder.resources, fonts); !done) return wrap(done.error());
  for (const Dict& resources : holders.font_resources)
    if (auto done = collect_type3_fonts(document, resources, fonts); !done) return wrap(done.error());
  for (const ScanJob& job : holders.jobs)
    if (auto done = collect_type3_fonts(document, job.resources, fonts); !done) return wrap(done.error());
  // Without Type 3 fonts no content is decoded at all.
  if (fonts.empty()) return {};

  // The tables are complete before the first scan, because the scan treats a font without a table
  // as one outside the cleanup and records no shown glyphs for it.
  Tables tables;
  for (const auto& [key, font] : fonts) {
    auto table = glyph_table(document, font);
    if (!table) return wrap(table.error());
    tables.emplace(key, std::move(*table));
  }

  ShownGlyphs shown;
  // One context serves all the scans. They add to shown through it, and its remaining sets
  // remember across pages which forms and glyphs have been read.
  ScanContext context{document, tables, shown, {}, {}, {}};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto budget = quarn_cos::budget::DecodeBudget::page();
    auto streams = page_streams_within(document, pages[i].dict, i, budget);
    if (!streams) return std::unexpected(streams.error());
    const Dict resources = page_resources(document, pages[i], holders.pages);
    if (auto done = scan_content_stream(context, streams->decoded, pages[i].id, resources, {}, 0); !done)
      return wrap(done.error());
  }
  // Forms and patterns count whether or not anything draws them.
  for (const FormHolder& holder : holders.forms) {
    // Forms drawn by a page were entered in this set during the page scans, so only those not yet
    // read are scanned here, each with its own resources.
    if (!context.forms_read.insert(holder.ref).second) continue;
    if (auto done = scan_stream(context, holder.ref, holder.resources, holder.ref); !done)
      return wrap(done.error());
  }
  // Jobs are not checked against forms_read, since one stream may be listed several times with
  // different resources.
  for (const ScanJob& job : holders.jobs)
    if (auto done = scan_stream(context, job.ref, job.resources, job.holder); !done)
      return wrap(done.error());

  // Stands in for a font without an entry in shown, so that clean_type3_font is told none of its
  // glyphs are in use.
  static const std::set<std::string> kNone;
  for (const auto& [key, font] : fonts) {
    auto it = shown.find(key);
    if (auto done = clean_type3_font(document, holders.pages, holders.forms, key, font,
                                     it == shown.end() ? kNone : it->second);
        !done)
      return done;
  }
  return {};
}

std::expected<void, CosError> prune_type3_from_resources(const Document& document, Dict& resources,
                                                         const std::vector<std::string>& content) {
  // Edited as a separate copy and put back at the end, so a Font dictionary that other resources
  // refer to is not changed through this one.
  Dict fonts = res_dict(document, resources, "Font");
  // Without a font entry the content need not be read; with any entry it
  // is, so content that can't be read whole fails the pruning even where no
  // Type 3 font would have gone.
  if (fonts.empty()) return {};
  auto ops = interp::prune::resource_ops(document, resources, content);
  if (!ops) return std::unexpected(ops.error());
  const Dict gstates = res_dict(document, resources, "ExtGState");
  // Holds resource names, not font objects. If F1 and F2 name the same font and only F1 is used by
  // Tf, F2 is dropped and the font stays reachable through F1.
  std::unordered_set<std::string> selected;
  for (const auto& op : *ops) {
    if (op.operands.empty()) continue;
    auto name = op.operands[0].as_name();
    if (!name) continue;
    const quarn_content::OpCode code = quarn_content::op_code(op.name);
    if (code == quarn_content::OpCode::Tf) {
      selected.insert(std::string(*name));
    } else if (code == quarn_content::OpCode::gs) {
      const Object* state = gstates.get(*name);
      if (!state) continue;
      auto font = gs_font_object(document, *state);
      // An ExtGState refers to the font object and not to a name, so every Font entry with the
      // same reference is kept. A direct font matches no entry.
      auto ref = font ? font->as_ref() : std::nullopt;
      if (!ref) continue;
      for (const auto& [key, value] : fonts)
        if (value.as_ref() == ref) selected.insert(key);
    }
  }
  // Only Type 3 fonts are dropped: others stay whatever the content does.
  std::vector<std::string> gone;
  // Names are gathered first and removed afterwards, because removing entries would disturb the
  // iteration over fonts.
  for (const auto& [key, value] : fonts) {
    if (!selected.contains(key) && is_type3_font(document, value)) gone.push_back(key);
  }
  // Leaves resources exactly as they were, including a Font entry that is a reference.
  if (gone.empty()) return {};
  for (const auto& key : gone) fonts.remove(key);
  if (fonts.empty())
    resources.remove("Font");
  else
    resources.set("Font", Object(std::move(fonts)));
  return {};
}

}  // namespace quarn_redact::type3

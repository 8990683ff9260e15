/*
 * Rewrites a PDF document in place, step by step, and counts what changed in an OptimizeReport.
 * optimize_with_progress drives the run: it merges fragments and surveys images page by page,
 * recompresses the images, removes unused XObjects, applies the discard steps that the options
 * enable, and re-encodes streams last. The steps defined here edit a copy of an object and put it
 * back under its own number through store, so an unstored copy changes nothing. Fragment merging,
 * image work and the LZW conversion draw on one shared ImageBudget, so work done early leaves less
 * for later steps. An error or a cancel ends the run, and changes stored before it stay in the
 * document.
 */
#include "quarn_optimize/optimize.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_cos/serialize.hpp"
#include "quarn_filters/decode.hpp"
#include "quarn_filters/encode.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_optimize/images.hpp"
#include "quarn_optimize/links.hpp"
#include "quarn_optimize/unused.hpp"

namespace quarn_optimize {

namespace {

using quarn_cos::Buffer;
using quarn_cos::CosError;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

// A missing key and a value that is not a name both give false. An indirect reference also gives
// false, since there is no document here to follow it with.
bool name_is(const Dict& dict, std::string_view key, std::string_view want) {
  const Object* v = dict.get(key);
  auto n = v ? v->as_name() : std::nullopt;
  return n && *n == want;
}

// The names of /Filter when it is one name or an array of names only.
std::optional<std::vector<std::string>> filter_names(const Dict& dict) {
  const Object* f = dict.get("Filter");
  if (!f) return std::nullopt;
  std::vector<std::string> names;
  if (auto n = f->as_name()) {
    names.emplace_back(*n);
    return names;
  }
  const Array* a = f->as_array();
  if (!a) return std::nullopt;
  for (const auto& e : *a) {
    auto n = e.as_name();
    // One odd element rejects the whole list. Skipping it would shift the later names against
    // their DecodeParms entries, which callers pair by position.
    if (!n) return std::nullopt;
    names.emplace_back(*n);
  }
  // An empty array gives an empty list, not none, so callers must cope with zero names.
  return names;
}

OptimizeError cos(CosError e) {
  return OptimizeError::cos(std::move(e));
}

// Pages in order, or none when the catalog names no page tree. A page tree
// root that cannot be read still yields the page objects found by number,
// as the rest of the system shows them.
std::optional<std::vector<ObjRef>> page_refs(const Document& document) {
  auto root = document.root();
  if (!root) return std::nullopt;
  auto catalog = document.get(*root);
  const Dict* c = catalog->dict_or_stream_dict();
  if (!c || !c->reference("Pages")) return std::nullopt;
  std::vector<ObjRef> out;
  for (const auto& page : quarn_model::pages(document)) out.push_back(page.id);
  return out;
}

// Every object of the document under its current generation.
template <typename F>
std::expected<void, OptimizeError> each_object(Document& document, F&& fn) {
  for (std::uint32_t num : document.object_numbers()) {
    const std::uint16_t gen = document.generation(num);
    ObjectPtr object = document.get(num, gen);
    // The first failure ends the walk. Objects that fn has already rewritten stay rewritten.
    if (auto r = fn(ObjRef{num, gen}, *object); !r) return r;
  }
  return {};
}

// Takes the object by value so that callers can move their edited copy in, and turns a CosError
// into the error type of this library.
std::expected<void, OptimizeError> store(Document& document, ObjRef ref, Object object) {
  auto r = document.set_existing(ref.num, ref.generation, std::move(object));
  if (!r) return std::unexpected(cos(r.error()));
  return {};
}

// Returns a copy of the catalog. Edits reach the document only when the caller passes the copy to
// store with the same root.
std::expected<Dict, OptimizeError> catalog_dict(const Document& document, ObjRef root) {
  auto held = document.get(root);
  const Dict* d = held->as_dict();
  if (!d) return std::unexpected(cos(CosError::not_dictionary(root)));
  return *d;
}

// Pages without a /Thumb are not stored again. A page listed twice counts once, because the second
// visit finds the key already gone.
std::expected<void, OptimizeError> discard_thumbnails(Document& document, std::span<const ObjRef> pages,
                                                      OptimizeReport& report) {
  for (ObjRef page : pages) {
    Object copy = *document.get(page);
    Dict* d = copy.dict_or_stream_dict_mut();
    if (!d || !d->contains("Thumb")) continue;
    d->remove("Thumb");
    if (auto r = store(document, page, std::move(copy)); !r) return r;
    ++report.thumbnails;
  }
  return {};
}

std::expected<void, OptimizeError> discard_alternates(Document& document, OptimizeReport& report) {
  return each_object(document, [&](ObjRef ref, const Object& object) -> std::expected<void, OptimizeError> {
    const Stream* s = object.as_stream();
    // The subtype must be a direct /Image name. Streams that fail any of these tests are left
    // untouched and uncounted.
    if (!s || !name_is(s->dict, "Subtype", "Image") || !s->dict.contains("Alternates")) return {};
    Stream changed = *s;
    changed.dict.remove("Alternates");
    if (auto r = store(document, ref, Object(std::move(changed))); !r) return r;
    ++report.alternate_images;
    return {};
  });
}

// Sets the document version and drops the catalog's own /Version, which would override the header
// if it named a later one. The caller must filter out Retain first. The document version changes
// before the catalog is read, so it stays changed if the catalog turns out not to be a dictionary.
std::expected<void, OptimizeError> target_version(Document& document, ObjRef root, Compatibility level) {
  document.set_version(std::string(compatibility_name(level)));
  auto catalog = catalog_dict(document, root);
  if (!catalog) return std::unexpected(catalog.error());
  if (!catalog->contains("Version")) return {};
  catalog->remove("Version");
  return store(document, root, Object(std::move(*catalog)));
}

std::expected<void, OptimizeError> discard_tags(Document& document, ObjRef root,
                                                std::span<const ObjRef> pages, OptimizeReport& report) {
  auto catalog = catalog_dict(document, root);
  if (!catalog) return std::unexpected(catalog.error());
  // The structure tree decides whether there is anything to do. A catalog with /MarkInfo but no
  // /StructTreeRoot is left as it is, and tags_removed stays unset.
  if (!catalog->contains("StructTreeRoot")) return {};
  catalog->remove("StructTreeRoot");
  catalog->remove("MarkInfo");
  if (auto r = store(document, root, Object(std::move(*catalog))); !r) return r;
  for (ObjRef page : pages) {
    Object copy = *document.get(page);
    Dict* d = copy.dict_or_stream_dict_mut();
    if (!d || !d->contains("StructParents")) continue;
    // /StructParents is a key into the parent tree under the structure root. With the root gone it
    // would lead nowhere.
    d->remove("StructParents");
    if (auto r = store(document, page, std::move(copy)); !r) return r;
  }
  report.tags_removed = true;
  return {};
}

constexpr std::array<std::string_view, 7> kPrintKeys{
    "PrintScaling", "Duplex", "PickTrayByPDFSize", "PrintPageRange", "NumCopies", "PrintArea", "PrintClip"};

std::expected<void, OptimizeError> discard_print_settings(Document& document, ObjRef root,
                                                          OptimizeReport& report) {
  auto catalog = catalog_dict(document, root);
  if (!catalog) return std::unexpected(catalog.error());
  // The preferences can sit inside the catalog or in an object of their own. Whichever object
  // holds them is the one that gets stored.
  Object* prefs = catalog->get_mut("ViewerPreferences");
  if (!prefs) return {};
  auto strip = [&](Dict& d) {
    std::uint64_t n = 0;
    // remove hands back the old value if there was one, so only keys that were present count: a
    // dictionary with just Duplex and NumCopies gives 2.
    for (auto key : kPrintKeys) n += d.remove(key).has_value() ? 1 : 0;
    return n;
  };
  // d points into the local catalog copy, so stripping it edits that copy, and the whole catalog
  // has to be stored.
  if (Dict* d = prefs->as_dict_mut()) {
    std::uint64_t n = strip(*d);
    if (n == 0) return {};
    report.print_settings += n;
    return store(document, root, Object(std::move(*catalog)));
  }
  // Behind a reference only the target object is rewritten. The catalog keeps its reference and
  // needs no store.
  if (auto ref = prefs->as_ref()) {
    Object held = *document.get(*ref);
    Dict* d = held.as_dict_mut();
    if (!d) return {};
    std::uint64_t n = strip(*d);
    if (n == 0) return {};
    report.print_settings += n;
    return store(document, *ref, std::move(held));
  }
  return {};
}

// params_of reads integers only, so a value of another kind would be passed over and a default
// used in its place. Checking first lets lzw_replacement refuse such a stream instead of decoding
// it with wrong parameters. An empty dictionary passes.
bool integers_only(const Dict& dict) {
  return std::all_of(dict.begin(), dict.end(),
                     [](const auto& e) { return e.second.kind() == Object::Kind::Integer; });
}

// Keys that are absent keep the defaults of Params, and a null dictionary gives all defaults.
quarn_filters::Params params_of(const Dict* d) {
  quarn_filters::Params p;
  if (!d) return p;
  if (auto v = d->integer("Predictor")) p.predictor = *v;
  if (auto v = d->integer("Colors")) p.colors = *v;
  if (auto v = d->integer("BitsPerComponent")) p.bits_per_component = *v;
  if (auto v = d->integer("Columns")) p.columns = *v;
  if (auto v = d->integer("EarlyChange")) p.early_change = *v;
  return p;
}

// The stream stored with Flate in place of its LZW filter, or none.
std::optional<Stream> lzw_replacement(const Stream& stream, quarn_cos::budget::ImageBudget& budget,
                                      const Progress& progress, bool& cancelled) {
  const Dict& dict = stream.dict;
  // /F places the data in an external file, and object and cross-reference streams carry the
  // structure of the PDF itself, so none of these are converted.
  if (dict.contains("F") || name_is(dict, "Type", "ObjStm") || name_is(dict, "Type", "XRef"))
    return std::nullopt;
  auto names = filter_names(dict);
  if (!names) return std::nullopt;
  if (std::find(names->begin(), names->end(), "Crypt") != names->end()) return std::nullopt;
  // Everything up to and including the last LZW filter is undone and replaced by one Flate filter;
  // filters after it stay. For [ASCII85Decode LZWDecode DCTDecode] last is 1, and the result is
  // [FlateDecode DCTDecode].
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < names->size(); ++i) {
    if ((*names)[i] == "LZWDecode" || (*names)[i] == "LZW") last = i;
  }
  if (!last) return std::nullopt;

  // One parameter entry per filter; null where there is none.
  std::vector<Object> parms(names->size());
  if (const Object* dp = dict.get("DecodeParms"); dp && !dp->is_null()) {
    // An array must have one entry per filter, since the two are paired by position. A lone
    // dictionary is accepted only with a single filter, as with several it would not be clear
    // which one it belongs to.
    if (const Array* a = dp->as_array()) {
      if (a->size() != names->size()) return std::nullopt;
      for (std::size_t i = 0; i < a->size(); ++i) {
        if (!(*a)[i].is_null() && !(*a)[i].is_dict()) return std::nullopt;
        parms[i] = (*a)[i];
      }
    } else if (dp->is_dict() && names->size() == 1) {
      parms[0] = *dp;
    } else {
      return std::nullopt;
    }
  }
  // Only filters that will be undone need readable parameters. Entries after last are copied over
  // unread.
  for (std::size_t i = 0; i <= *last; ++i) {
    if (const Dict* d = parms[i].as_dict(); d && !integers_only(*d)) return std::nullopt;
  }

  // Progress is asked only once a stream has proved convertible in form. A cancel needs its own
  // flag because an empty result already means that the stream stays as it is.
  if (!progress(Stage::CleanUp{})) {
    cancelled = true;
    return std::nullopt;
  }

  quarn_filters::Chain undo;
  for (std::size_t i = 0; i <= *last; ++i) {
    undo.emplace_back(quarn_filters::Filter::from_name((*names)[i]), params_of(parms[i].as_dict()));
  }
  auto decoded = quarn_filters::spending(undo, stream.data.span(), kLzwOutputCap, budget.remaining, true);
  if (!decoded) return std::nullopt;
  // Each decoded byte costs 8 units, so 1000 bytes take 8000. If that is more than what remains,
  // the budget drops to zero, and from then on only a stream that decodes to nothing can pass this
  // test.
  const std::uint64_t cost = std::uint64_t{8} * decoded->size();
  if (budget.remaining < cost) {
    budget.remaining = 0;
    return std::nullopt;
  }
  budget.remaining -= cost;

  const Dict* lzw_parms = parms[*last].as_dict();
  // The predictor settings of the LZW filter carry over to Flate, so the encoder and the
  // dictionary written below must agree on them.
  const quarn_filters::Params p = params_of(lzw_parms);
  auto encoded = quarn_filters::encode(quarn_filters::FilterKind::Flate, p, *decoded);
  if (!encoded) return std::nullopt;
  // The new data is decoded again and compared before it may replace the old. The limit leaves
  // room above the expected size, and the added 1 keeps it above zero when the data is empty.
  quarn_filters::Chain check{{quarn_filters::FilterKind::Flate, p}};
  auto back = quarn_filters::decode(check, *encoded, decoded->size() * 2 + 1);
  if (!back || *back != *decoded) return std::nullopt;

  // Parameters survive only with a predictor of 2 or more, because 1 means no prediction and the
  // other keys then have no effect. EarlyChange applies to LZW alone and is dropped.
  Object flate_parms;
  if (lzw_parms && p.predictor >= 2) {
    Dict np = *lzw_parms;
    np.remove("EarlyChange");
    flate_parms = Object(std::move(np));
  }
  Dict out = dict;
  // The old length described the LZW data.
  out.remove("Length");
  if (*last + 1 < names->size()) {
    Array filters{Object::name("FlateDecode")};
    Array entries{flate_parms};
    // /DecodeParms is written only if at least one entry holds something. If all are null the key
    // is removed, which means the same.
    bool all_null = flate_parms.is_null();
    for (std::size_t i = *last + 1; i < names->size(); ++i) {
      filters.push_back(Object::name((*names)[i]));
      entries.push_back(parms[i]);
      all_null = all_null && parms[i].is_null();
    }
    out.set("Filter", Object(std::move(filters)));
    if (all_null) {
      out.remove("DecodeParms");
    } else {
      out.set("DecodeParms", Object(std::move(entries)));
    }
  } else {
    // With no filter left after the LZW one, a plain name and a single parameter dictionary take
    // the place of arrays.
    out.set("Filter", Object::name("FlateDecode"));
    if (flate_parms.is_null()) {
      out.remove("DecodeParms");
    } else {
      out.set("DecodeParms", std::move(flate_parms));
    }
  }
  return Stream::from_raw(std::move(out), std::move(*encoded));
}

std::expected<void, OptimizeError> compress_unencoded(Document& document, OptimizeReport& report) {
  return each_object(document, [&](ObjRef ref, const Object& object) -> std::expected<void, OptimizeError> {
    const Stream* s = object.as_stream();
    // Metadata stays uncompressed so that tools that do not parse PDF can still find it.
    // Cross-reference streams are needed to read the file at all.
    if (!s || name_is(s->dict, "Type", "Metadata") || name_is(s->dict, "Type", "XRef")) return {};
    if (s->data.size() < kMinCompressed) return {};
    std::optional<Stream> replacement;
    if (s->dict.contains("Filter")) {
      // A stream that already has a filter is not compressed again. The one thing tried on it is
      // taking off an outer ASCII encoding.
      replacement = strip_ascii_wrapper(*s);
    } else {
      Dict d = s->dict;
      d.remove("Length");
      Stream packed = Stream::flate(std::move(d), s->data.span());
      // Only the data sizes are compared here, and a tie keeps the original.
      if (packed.data.size() < s->data.size()) replacement = std::move(packed);
    }
    if (!replacement) return {};
    if (auto r = store(document, ref, Object(std::move(*replacement))); !r) return r;
    ++report.streams_compressed;
    return {};
  });
}

}  // namespace

// Gives the size of the serialized dictionary plus the data. /Length is set to the real size first
// so that its digits count too. The stream keywords are left out, which does not matter when two
// results are compared. A 120-byte dictionary with 1000 bytes of data gives 1120; a sum that would
// overflow gives none.
std::optional<std::uint64_t> stored_len(const Stream& stream) {
  Dict d = stream.dict;
  const std::uint64_t data = stream.data.size();
  d.set("Length", Object(static_cast<std::int64_t>(data)));
  Buffer out;
  quarn_cos::writer::serialize(Object(std::move(d)), out);
  const std::uint64_t head = out.size();
  if (head > UINT64_MAX - data) return std::nullopt;
  return head + data;
}

// Removes a leading ASCII85 or ASCIIHex filter and keeps the rest of the chain, so [ASCII85Decode
// FlateDecode] becomes [FlateDecode], still an array. Streams with /DecodeParms are refused
// because its entries match the filters by position and would no longer line up.
std::optional<Stream> strip_ascii_wrapper(const Stream& stream) {
  const Dict& dict = stream.dict;
  if (dict.contains("DecodeParms") || name_is(dict, "Type", "ObjStm") || name_is(dict, "Subtype", "Image"))
    return std::nullopt;
  const Object* f = dict.get("Filter");
  const Array* a = f ? f->as_array() : nullptr;
  // A lone ASCII filter is left alone, since removing it would leave the data with no filter at
  // all.
  if (!a || a->size() < 2) return std::nullopt;
  auto names = filter_names(dict);
  if (!names) return std::nullopt;
  if ((*names)[0] != "ASCII85Decode" && (*names)[0] != "ASCIIHexDecode") return std::nullopt;
  if (std::find(names->begin() + 1, names->end(), "Crypt") != names->end()) return std::nullopt;
  auto decoded = stream.decoded_first_filter_strict(quarn_cos::document::kStreamLimit);
  if (!decoded) return std::nullopt;
  Dict d = dict;
  d.remove("Length");
  Array rest;
  for (std::size_t i = 1; i < names->size(); ++i) rest.push_back(Object::name((*names)[i]));
  d.set("Filter", Object(std::move(rest)));
  Stream out = Stream::from_raw(std::move(d), std::move(*decoded));
  auto before = stored_len(stream);
  auto after = stored_len(out);
  // Whole stored sizes are compared, dictionary included, and the result must be strictly smaller.
  if (!before || !after || *after >= *before) return std::nullopt;
  return out;
}

// Converts LZW streams until the walk ends or progress cancels. A replacement is taken whatever
// its size, unlike in compress_unencoded. A cancel comes back as an error, and streams converted
// before it stay converted.
std::expected<void, OptimizeError> lzw_to_flate(Document& document, OptimizeReport& report,
                                                const Progress& progress,
                                                quarn_cos::budget::ImageBudget& budget) {
  return each_object(document, [&](ObjRef ref, const Object& object) -> std::expected<void, OptimizeError> {
    const Stream* s = object.as_stream();
    if (!s) return {};
    bool cancelled = false;
    auto replacement = lzw_replacement(*s, budget, progress, cancelled);
    if (cancelled) return std::unexpected(OptimizeError::cancelled());
    if (!replacement) return {};
    if (auto r = store(document, ref, Object(std::move(*replacement))); !r) return r;
    ++report.lzw_streams;
    return {};
  });
}

std::expected<OptimizeReport, OptimizeError> optimize_with_progress(Document& document,
                                                                    const OptimizeOptions& options,
                                                                    const Progress& progress) {
  auto pages = page_refs(document);
  if (!pages) return std::unexpected(OptimizeError::no_page_tree());
  // Dereferencing is sound because page_refs has already returned none for a document without a
  // root.
  const ObjRef root = *document.root();
  auto budget = quarn_cos::budget::ImageBudget::new_(document);
  OptimizeReport report;

  // Each page's content is read once: the survey of the images takes it
  // from the fragment merge when that left it unchanged. A page is surveyed
  // right after its merge; a later page's merge touches only its own
  // content and resources, and what it adds to a dictionary pages share the
  // survey notes the same from that page.
  images::PageSurvey survey(document);
  for (ObjRef page : *pages) {
    if (options.merge_fragments) {
      std::optional<images::ReadContent> read;
      auto merged = fragments::merge_page(document, page, report, progress, budget, &read);
      if (!merged) return std::unexpected(merged.error());
      report.fragments_merged += *merged;
      survey.page(page, read ? &*read : nullptr);
    } else {
      survey.page(page);
    }
  }
  // This has to wait until every page is surveyed, because finish ends the survey and hands over
  // its result.
  if (auto r = images::run_surveyed(document, std::move(survey).finish(), options, report, progress, budget); !r)
    return std::unexpected(r.error());
  if (!progress(Stage::CleanUp{})) return std::unexpected(OptimizeError::cancelled());
  // Unused XObjects are removed whatever the options say.
  auto unused = unused::remove_unused(document, *pages, progress);
  if (!unused) return std::unexpected(unused.error());
  report.unused_xobjects = *unused;

  if (options.discard_thumbnails) {
    if (auto r = discard_thumbnails(document, *pages, report); !r) return std::unexpected(r.error());
  }
  if (options.discard_alternate_images) {
    if (auto r = discard_alternates(document, report); !r) return std::unexpected(r.error());
  }
  if (options.compatibility != Compatibility::Retain) {
    if (auto r = target_version(document, root, options.compatibility); !r) return std::unexpected(r.error());
  }
  if (options.discard_tags) {
    if (auto r = discard_tags(document, root, *pages, report); !r) return std::unexpected(r.error());
  }
  if (options.discard_print_settings) {
    if (auto r = discard_print_settings(document, root, report); !r) return std::unexpected(r.error());
  }
  if (options.remove_invalid_links) {
    auto counts = links::remove_invalid(document, *pages);
    if (!counts) return std::unexpected(cos(counts.error()));
    report.invalid_links = counts->links;
    report.invalid_bookmarks = counts->bookmarks;
  }
  if (options.remove_unreferenced_dests) {
    auto n = links::remove_unreferenced_dests(document);
    if (!n) return std::unexpected(cos(n.error()));
    report.unreferenced_dests = *n;
  }
  // This runs before compress_unencoded, so [ASCII85Decode LZWDecode] becomes a single FlateDecode
  // and counts once, as an LZW stream. If the conversion is declined, the next pass can still
  // strip the ASCII filter.
  if (options.lzw_to_flate) {
    if (auto r = lzw_to_flate(document, report, progress, budget); !r) return std::unexpected(r.error());
  }
  if (options.flate_unencoded) {
    if (auto r = compress_unencoded(document, report); !r) return std::unexpected(r.error());
  }
  return report;
}

}  // namespace quarn_optimize

/*
 * Changes the XFA datasets inside a PDF and links the result back into the AcroForm dictionary.
 * Field values or data operations are first turned into ordered batches; the rewrite then decodes
 * the current packet, merges the batches, checks that the text can still be read, and stores it in
 * its former encoding. It handles an XFA entry that is an array of named packets or one single
 * stream, and creates a datasets packet when the array has none. Problems with the data come back
 * as warnings with `changed` left false, so callers must look at that flag and not only at the
 * error.
 */
#include "quarn_xfa/data/write.hpp"

#include <fmt/format.h>

#include <map>
#include <set>

#include "quarn_xfa/data/build.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_xfa::data::write {
namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

// 64 * 1024 * 1024 bytes, the cap on the decoded size, so a small compressed stream cannot expand
// without bound.
constexpr std::uint64_t kDecodeLimit = 67'108'864;

// A path as a key that keeps every step apart.
std::string path_key(const DataPath& path) {
  std::string out;
  for (const DataStep& s : path) out += fmt::format("{}:{}[{}]", s.name.size(), s.name, s.index);
  return out;
}

bool is_text(const Object& o, std::string_view text) {
  const auto* s = o.as_string();
  return s && s->to_text() == text;
}

// The catalog's reference and its AcroForm value (unresolved), if any.
struct Form {
  ObjRef catalog;
  Object acroform;
};

// The AcroForm value is copied unresolved because rewrite needs to know whether it is a reference,
// to be replaced as its own object, or a dictionary sitting in the catalog.
std::optional<Form> form_of(const Document& document) {
  const Object* root = document.trailer.get("Root");
  if (!root || !root->as_ref()) return std::nullopt;
  auto catalog = document.get(*root->as_ref());
  const Dict* dict = catalog->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  const Object* acroform = dict->get("AcroForm");
  if (!acroform) return std::nullopt;
  return Form{*root->as_ref(), *acroform};
}

std::optional<std::size_t> datasets_index(const Array& array) {
  // The array alternates names and packets, so only even positions are compared: ["template", a,
  // "datasets", b] gives 2. The bound i + 1 guarantees a packet after the name found, and a name
  // left over at the end is ignored.
  for (std::size_t i = 0; i + 1 < array.size(); i += 2) {
    if (is_text(array[i], "datasets")) return i;
  }
  return std::nullopt;
}

}  // namespace

// Returns the encoding along with the text so the caller can write the packet back the same way.
// Each failure adds one warning and gives nullopt, which rewrite takes as leaving the document
// unchanged.
std::optional<std::pair<std::string, packets::PacketEncoding>> packet_text(
    const Document& document, const Object& packet, std::vector<std::string>& warnings) {
  auto held = document.resolve(packet);
  const auto* stream = held->as_stream();
  if (!stream) {
    warnings.emplace_back("The XFA data packet is not a stream; the field values were not written to it");
    return std::nullopt;
  }
  auto bytes = stream->decoded_within(kDecodeLimit);
  if (!bytes) {
    warnings.push_back(
        fmt::format("The XFA data could not be decoded ({}); the field values were not written to it",
                    bytes.error().message()));
    return std::nullopt;
  }
  auto decoded = packets::decode(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
  if (!decoded) {
    warnings.emplace_back(
        "The XFA data is neither UTF-8 nor UTF-16; the field values were not written to it, so it stays as "
        "it was");
    return std::nullopt;
  }
  return std::pair{std::move(decoded->text), decoded->encoding};
}

ObjRef put_stream(Document& document, const Object& packet, std::optional<ObjRef> hint,
                  const std::vector<std::uint8_t>& bytes) {
  Object stream(quarn_cos::object::Stream::flate(Dict{}, bytes));
  if (auto ref = packet.as_ref()) {
    // The old object is overwritten only when the caller named it in `hint` or it was already
    // edited; otherwise the new stream becomes a separate object and the old one stays. The caller
    // must therefore store the returned reference, which may differ from the one it passed in.
    if ((hint && hint->num == ref->num && hint->generation == ref->generation) ||
        document.is_edited(ref->num)) {
      document.set(ref->num, ref->generation, std::move(stream));
      return *ref;
    }
  }
  return document.add(std::move(stream));
}

// Finds the stream that holds the datasets: the array element after the "datasets" name, or the
// whole XFA stream. A packet that is not held by reference gives nullopt, as does a missing one.
std::optional<ObjRef> datasets_stream_ref(const Document& document) {
  auto form = form_of(document);
  if (!form) return std::nullopt;
  auto acroform = document.resolve(form->acroform);
  const Dict* dict = acroform->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  const Object* xfa = dict->get("XFA");
  if (!xfa) return std::nullopt;
  auto resolved = document.resolve(*xfa);
  if (const Array* array = resolved->as_array()) {
    auto i = datasets_index(*array);
    if (!i) return std::nullopt;
    return (*array)[*i + 1].as_ref();
  }
  if (resolved->as_stream()) return xfa->as_ref();
  return std::nullopt;
}

// Works on copies of the AcroForm dictionary and the packet array and links them in only at the
// end. Returns taken before put_stream or add leave the document as it was. An error is returned
// only when the catalog update fails.
std::expected<DatasetsWrite, XfaError> rewrite(Document& document, const std::vector<DatasetsChange>& batches,
                                               std::optional<ObjRef> hint) {
  DatasetsWrite result;
  if (batches.empty()) return result;
  auto form = form_of(document);
  if (!form) return result;
  auto acroform_held = document.resolve(form->acroform);
  const Dict* acroform_dict = acroform_held->dict_or_stream_dict();
  if (!acroform_dict) return result;
  Dict acroform = *acroform_dict;
  const Object* xfa_entry = acroform.get("XFA");
  if (!xfa_entry) return result;
  // Copied out because acroform.set later replaces the entry that `xfa_entry` points to.
  const Object xfa = *xfa_entry;
  auto resolved = document.resolve(xfa);

  if (const Array* found = resolved->as_array()) {
    Array array = *found;
    if (auto i = datasets_index(array)) {
      auto text = packet_text(document, array[*i + 1], result.warnings);
      if (!text) return result;
      auto merged = merge::merge_all(text->first, false, batches, result.warnings);
      // The merged text must pass the readable check before anything is stored, so a bad merge
      // cannot replace a working packet.
      if (!merged || !merge::readable(*merged, false, result.warnings)) return result;
      const ObjRef ref = put_stream(document, array[*i + 1], hint, packets::encode(*merged, text->second));
      result.written = ref;
      // put_stream may have added a new object, so the array has to take the returned reference.
      array[*i + 1] = Object(ref);
    } else {
      // With no datasets packet, the first Values batch supplies the initial content. Batches
      // ahead of it are skipped, as there is no data yet for them to act on, and without a Values
      // batch no packet is created.
      auto first = std::find_if(batches.begin(), batches.end(), [](const DatasetsChange& b) {
        return std::holds_alternative<change::Values>(b);
      });
      if (first == batches.end()) return result;
      const std::string children =
          build::build_children(std::get<change::Values>(*first).wants, result.warnings);
      std::string text = fmt::format("<xfa:datasets xmlns:xfa=\"{}\"><xfa:data>{}</xfa:data></xfa:datasets>",
                                     located::kDataNs, children);
      // The first batch is already in the text, so only the later ones are merged. If that merge
      // gives nothing, the text built from the first batch is still the one written.
      const std::vector<DatasetsChange> rest(first + 1, batches.end());
      if (auto merged = merge::merge_all(text, false, rest, result.warnings)) text = std::move(*merged);
      if (!merge::readable(text, false, result.warnings)) return result;
      const std::vector<std::uint8_t> bytes(text.begin(), text.end());
      const ObjRef ref = document.add(Object(quarn_cos::object::Stream::flate(Dict{}, bytes)));
      result.written = ref;
      // The new pair goes in front of the postamble, which closes the XDP document, or at the end
      // if there is none.
      std::size_t at = array.size();
      for (std::size_t k = 0; k < array.size(); ++k) {
        if (is_text(array[k], "postamble")) {
          at = k;
          break;
        }
      }
      // Both inserts use the same position, so the stream goes in first and the name then pushes
      // it back: with `at` 4, the name ends up at 4 and the stream at 5.
      array.insert(array.begin() + static_cast<std::ptrdiff_t>(at), Object(ref));
      array.insert(array.begin() + static_cast<std::ptrdiff_t>(at),
                   Object(quarn_cos::object::PdfString{"datasets"}));
    }
    acroform.set("XFA", Object(std::move(array)));
  } else if (resolved->as_stream()) {
    auto text = packet_text(document, xfa, result.warnings);
    if (!text) return result;
    // Here the stream is the whole XFA document and not just the datasets packet, which the `true`
    // argument tells the merge and the check.
    auto merged = merge::merge_all(text->first, true, batches, result.warnings);
    if (!merged || !merge::readable(*merged, true, result.warnings)) return result;
    const ObjRef ref = put_stream(document, xfa, hint, packets::encode(*merged, text->second));
    result.written = ref;
    acroform.set("XFA", Object(ref));
  } else {
    return result;
  }

  // An AcroForm with its own object is replaced under the same number; one written directly in the
  // catalog can only be changed through the catalog.
  if (auto ref = form->acroform.as_ref()) {
    document.set(ref->num, ref->generation, Object(std::move(acroform)));
  } else {
    auto updated = document.update_dict(form->catalog.num, form->catalog.generation,
                                        [&](Dict& catalog) { catalog.set("AcroForm", Object(acroform)); });
    if (!updated) return std::unexpected(XfaError::cos(updated.error()));
  }
  result.changed = true;
  return result;
}

// A null `form` is replaced by the document's own template, which `read` keeps alive until the
// wants are built. Without either, paths are derived from the SOM expressions alone.
std::expected<DatasetsWrite, XfaError> write_datasets_with(Document& document, const model::Template* form,
                                                           const std::vector<values::FieldDatum>& fields,
                                                           std::optional<ObjRef> hint) {
  std::shared_ptr<const model::Template> read;
  if (!form) {
    if (auto t = script::template_of(document)) {
      read = *t;
      form = read.get();
    }
  }
  std::vector<DatasetsChange> batches;
  batches.emplace_back(change::Values{values::wanted(document, fields, form)});
  return rewrite(document, batches, hint);
}

// Turns a list of operations into batches that keep their order around removals. Values and new
// instances gather in `pending` and become one batch; a removal ends that batch, since paths after
// it refer to the data as it stands once the instance is gone.
std::expected<DatasetsWrite, XfaError> write_data_ops(Document& document,
                                                      const std::vector<DataOp>& operations,
                                                      std::optional<ObjRef> hint) {
  std::vector<values::Want> pending;
  std::vector<DatasetsChange> batches;
  std::size_t instance_wants = 0;
  // The next instance index to create, per parent path and name. Asking for 3 rows and later for 5
  // gives indices 0, 1, 2 and then just 3, 4.
  std::map<std::pair<std::string, std::string>, std::uint32_t> requested;
  bool limited = false;
  const auto close = [&] {
    if (pending.empty()) return;
    // The last want for each (structure flag, path) pair, in the order of those last wants.
    std::vector<values::Want> kept;
    std::set<std::pair<bool, std::string>> seen;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      // Walking backwards makes the last want for a path win: A=1, B=2, A=3 is kept as A=3, B=2
      // and reversed below to B=2, A=3. The flag is part of the key so that creating an instance
      // and setting a value at the same path both survive.
      if (seen.insert({it->structure_only, path_key(it->path)}).second) kept.push_back(std::move(*it));
    }
    std::reverse(kept.begin(), kept.end());
    batches.emplace_back(change::Values{std::move(kept)});
    pending.clear();
  };
  const auto som = [](const DataPath& path) {
    std::string out;
    for (const DataStep& s : path) {
      if (!out.empty()) out += '.';
      out += fmt::format("{}[{}]", s.name, s.index);
    }
    return out;
  };
  for (const DataOp& op : operations) {
    if (const auto* set = std::get_if<op::SetValue>(&op)) {
      if (!set->path.empty()) pending.push_back({som(set->path), set->path, set->value, false});
    } else if (const auto* ensure = std::get_if<op::EnsureInstances>(&op)) {
      std::uint32_t& entry = requested[{path_key(ensure->path), ensure->name}];
      const std::uint32_t target = std::min(ensure->count, kMaxInstancesPerOp);
      while (entry < target) {
        // This total covers the whole call and is not reset by removals, so alternating adds and
        // removes cannot grow the work without end. Reaching it stops new instances only; later
        // values and removals still go through.
        if (instance_wants >= kMaxInstanceWants) {
          limited = true;
          break;
        }
        DataPath path = ensure->path;
        path.push_back({ensure->name, entry});
        pending.push_back({fmt::format("{}[{}]", ensure->name, entry), std::move(path), {}, true});
        ++entry;
        ++instance_wants;
      }
    } else if (const auto* remove = std::get_if<op::RemoveInstance>(&op)) {
      if (remove->path.empty()) continue;
      close();
      // After a removal the earlier counts may no longer match the data, so the next request has
      // to start again at index 0.
      requested.clear();
      batches.emplace_back(change::Remove{remove->path});
    }
  }
  // Wants gathered after the last removal, or all of them if there was none, are still pending
  // here and would otherwise be lost.
  close();
  auto result = rewrite(document, batches, hint);
  if (result && limited) {
    result->warnings.push_back(
        fmt::format("XFA data instances not written past {}: the rows were added and removed too often",
                    kMaxInstanceWants));
  }
  return result;
}

}  // namespace quarn_xfa::data::write

/*
 * Takes the XFA out of a laid-out form and leaves the plain fields and pages behind. The strip
 * function edits copies of the catalog and the AcroForm, while field objects are rewritten in the
 * document as the walk reaches them. What is about to be lost is counted first, because the counts
 * read the template, the data and the layout record. The copies are stored next, and packet
 * streams are freed last, once nothing leads to them through the XFA entry. Stripped carries the
 * tallies through these steps, and its notes turn them into sentences for the user.
 */
#include "quarn_xfa/pdf/strip.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "quarn_cos/private_keys.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/nesting.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/pdf/common.hpp"
#include "quarn_xfa/script/bridge.hpp"
#include "quarn_xfdf/xml.hpp"
#include "text.hpp"

namespace quarn_xfa::pdf::strip {

namespace {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// The field keys a layout of this program adds that mean nothing without the
// XFA. The radio buttons' on values and the round-widget mark stay: field
// reading and appearances still use them.
namespace keys = quarn_cos::private_keys;
constexpr std::array<std::string_view, 5> kFieldKeys = {keys::kSom, keys::kXfaClick, keys::kXfaImage, keys::kXfaNode,
                                                        keys::kXfaItems};
// Both keys are in kFieldKeys too; strip_fields looks for them separately to tally buttons and
// images before the keys go.
constexpr std::string_view kClick = keys::kXfaClick;
constexpr std::string_view kImage = keys::kXfaImage;
constexpr std::string_view kOverrides = "TQXfaOverrides";

// Counts data values that no field shows. An empty result means the template gave nothing to
// compare with, which notes reports differently from 0; a form without data gives 0.
std::optional<std::uint64_t> unbound_count(const Document& doc) {
  auto form = script::template_of(doc);
  if (!form) return std::nullopt;
  const script::Data data = script::data_of(doc);
  if (!data) return 0;
  unbound_data::Bound bound;
  // Each field's SOM is turned into its data path, so the walk can test a leaf by looking its path
  // up in the set.
  for (const auto& [som, name] : script::fields_by_som(doc)) bound.insert(data::path::data_path(**form, som));
  std::uint64_t counter = 0;
  data::DataPath path;
  unbound_data::walk(*data, path, bound, counter, 0);
  return counter;
}

// The packet names of one XDP stream: the xdp root's element children, or
// the root itself when the stream holds a single packet.
std::vector<std::string> stream_packet_names(const quarn_cos::object::Stream& stream) {
  std::vector<std::string> names;
  std::string text;
  if (auto bytes = stream.decoded_within(kMaxPacketBytes)) {
    if (auto decoded = packets::decode(std::span<const std::uint8_t>(bytes->data(), bytes->size())))
      text = std::move(decoded->text);
  }
  // Nesting is measured on the raw text first, so text nested deeper than kMaxWrapperDepth never
  // gets to the parser.
  if (!text.empty() && xml_nesting_depth(text) <= kMaxWrapperDepth) {
    if (auto root = quarn_xfdf::xml::parse(text, kMaxWrapperNodes)) {
      if ((*root)->name == "xdp") {
        for (const auto* child : (*root)->elements()) {
          if (names.size() >= kMaxPacketNames) break;
          names.push_back(child->name);
        }
      } else {
        names.push_back((*root)->name);
      }
    }
  }
  if (names.empty()) names.emplace_back("xdp");
  return names;
}

struct PacketObjects {
  std::vector<std::string> names;
  std::vector<ObjRef> refs;
};

// Gathers the packet names for the notes and the references for free_packets. The two lists need
// not match in length: a name may lack a reference, and a reference may lack a name.
PacketObjects packet_objects(const Document& doc, const Object& xfa) {
  PacketObjects out;
  auto held = doc.resolve(xfa);
  if (const auto* stream = held->as_stream()) {
    out.names = stream_packet_names(*stream);
    if (auto r = xfa.as_ref()) out.refs.push_back(*r);
    return out;
  }
  const Array* array = held->as_array();
  if (!array) return out;
  // The array normally alternates names and references. A string takes the next element with it,
  // anything else is passed singly: [(template) 5 0 R 7 0 R] gives one name and the references 5
  // and 7.
  for (std::size_t i = 0; i < array->size();) {
    const Object& element = (*array)[i];
    if (const auto* s = element.as_string()) {
      out.names.push_back(s->to_text());
      if (i + 1 < array->size())
        if (auto r = (*array)[i + 1].as_ref()) out.refs.push_back(*r);
      i += 2;
      continue;
    }
    if (auto r = element.as_ref()) out.refs.push_back(*r);
    ++i;
  }
  return out;
}

struct RefHash {
  // Number and generation share one integer, so object 5 generation 1 hashes 5 * 65536 + 1 =
  // 327681.
  std::size_t operator()(const ObjRef& r) const {
    return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(r.num) << 16) | r.generation);
  }
};

// Counts and removes the private keys of every field reached from Fields
// through references; each object is visited once, however the tree loops.
std::expected<void, CosError> strip_fields(Document& doc, const Dict& acro, Stripped& out) {
  const Object* fields_entry = acro.get("Fields");
  if (!fields_entry) return {};
  auto fields = doc.resolve(*fields_entry);
  const Array* array = fields->as_array();
  if (!array) return {};
  std::vector<ObjRef> stack;
  std::unordered_set<ObjRef, RefHash> visited;
  auto push = [&](const Object& element) {
    auto r = element.as_ref();
    // Kids that are not references are passed over, and after kMaxStrippedFields distinct
    // references no more are taken, which bounds the walk.
    if (!r || visited.size() >= kMaxStrippedFields) return;
    if (visited.insert(*r).second) stack.push_back(*r);
  };
  for (const Object& element : *array) push(element);
  while (!stack.empty()) {
    const ObjRef ref = stack.back();
    stack.pop_back();
    // The kids are copied out so that the pushes below work on an array of their own once the held
    // object has gone out of scope.
    Array kids;
    {
      auto held = doc.get(ref);
      const Dict* dict = held->dict_or_stream_dict();
      if (!dict) continue;
      if (dict->contains(kClick)) ++out.buttons;
      if (dict->contains(kImage)) ++out.images;
      std::uint64_t present = 0;
      // Counts keys, not fields: a field with a SOM and a click mark adds 2 to keys_removed and 1
      // to buttons. Objects without any of the keys are not written again.
      for (std::string_view key : kFieldKeys) present += dict->contains(key) ? 1 : 0;
      if (present > 0) {
        out.keys_removed += present;
        Object copy = *doc.get(ref);
        Dict* d = copy.dict_or_stream_dict_mut();
        if (!d) return std::unexpected(CosError::not_dictionary(ref));
        for (std::string_view key : kFieldKeys) d->remove(key);
        if (auto stored = doc.set_existing(ref.num, ref.generation, std::move(copy)); !stored)
          return std::unexpected(stored.error());
      }
      if (const Object* kids_entry = dict->get("Kids")) {
        auto k = doc.resolve(*kids_entry);
        if (const Array* a = k->as_array()) kids = *a;
      }
    }
    for (const Object& kid : kids) push(kid);
  }
  return {};
}

// Frees the packet objects that are streams nothing else in the document
// still reaches. A packet reference may name anything (the catalog, the
// AcroForm, a page's content); freeing one of those would break the file.
// When the document's reach can't be worked out nothing is freed: the full
// rewrite keeps only what is reached anyway.
void free_packets(Document& doc, const std::vector<ObjRef>& refs) {
  if (refs.empty()) return;
  // This has to run after the AcroForm without its XFA entry is stored. Before that, each packet
  // would still count as reached and none would be freed.
  auto reachable = quarn_cos::writer::reachable_objects(doc);
  if (!reachable) return;
  std::unordered_set<ObjRef, RefHash> freed;
  for (const ObjRef& r : refs) {
    if (reachable->contains(r.num) || !freed.insert(r).second) continue;
    if (!doc.get(r)->is_stream()) continue;
    doc.free(r.num, r.generation);
  }
}

}  // namespace

namespace unbound_data {

// Orders paths step by step, by name and then by index, and puts a path before its own extensions.
// Bound relies on this order to find a path.
bool PathLess::operator()(const data::DataPath& a, const data::DataPath& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const data::DataStep& x, const data::DataStep& y) {
                                        return std::tie(x.name, x.index) < std::tie(y.name, y.index);
                                      });
}

// Adds to counter the leaves below node that hold more than white space and whose path is not
// bound. The path works as a stack: each child's step is pushed before it is looked at and popped
// after, so the caller gets it back unchanged.
void walk(const data::DataNode& node, data::DataPath& path, const Bound& bound, std::uint64_t& counter,
          std::size_t depth) {
  if (depth > kMaxDataDepth) return;
  std::unordered_map<std::string_view, std::uint32_t> seen;
  for (const data::DataNode& child : node.children) {
    // The index counts siblings of the same name only: children a, b, a become a 0, b 0 and a 1.
    path.push_back({child.name, seen[child.name]++});
    if (!child.children.empty()) {
      walk(child, path, bound, counter, depth + 1);
    } else if (!text::trim(child.value).empty() && !bound.contains(path)) {
      ++counter;
    }
    path.pop_back();
  }
}

}  // namespace unbound_data

// Builds one sentence for each thing that happened; a zero count or an empty list adds none.
std::vector<std::string> Stripped::notes() const {
  std::vector<std::string> out;
  if (!packets.empty()) {
    std::string joined;
    for (const std::string& p : packets) joined += (joined.empty() ? "" : ", ") + p;
    out.push_back("The XFA was taken out of the form: its " + joined +
                  " packet(s) are gone from the saved file");
  }
  if (!unbound) {
    out.emplace_back(
        "The template could not be read, so data the fields didn't show may be gone with the XFA");
  } else if (*unbound != 0) {
    out.push_back(std::to_string(*unbound) +
                  " value(s) the form's XFA data held that no field showed are gone with it");
  }
  // One sentence covers both counts, so either figure in it may be 0.
  if (buttons + images != 0) {
    out.push_back(std::to_string(buttons) + " button(s) that ran XFA scripts and " + std::to_string(images) +
                  " image field(s) do nothing now");
  }
  for (const std::string& k : kept) out.push_back("Kept as laid out: " + k);
  if (usage_rights_removed)
    out.emplace_back("Adobe Reader extended features were removed (changing the form voids them)");
  return out;
}

// Returns an untouched Stripped, with the document unchanged, when there is no catalog, AcroForm
// or XFA entry.
std::expected<Stripped, CosError> strip(Document& doc) {
  Stripped out;
  const auto root = doc.root();
  if (!root) return out;
  Object catalog = *doc.get(*root);
  Dict* cat = catalog.dict_or_stream_dict_mut();
  if (!cat) return out;
  const Object* acro_entry = cat->get("AcroForm");
  if (!acro_entry) return out;
  const std::optional<ObjRef> acro_ref = acro_entry->as_ref();
  Object acro_copy = *doc.resolve(*acro_entry);
  Dict* acro = acro_copy.dict_or_stream_dict_mut();
  if (!acro || !acro->contains("XFA")) return out;

  // These read the document itself, so they come before strip_fields and before the stripped
  // AcroForm is stored.
  out.unbound = unbound_count(doc);
  if (auto layout = existing_layout(doc)) out.kept = std::move(layout->warnings);
  PacketObjects packets = packet_objects(doc, *acro->get("XFA"));
  out.packets = std::move(packets.names);

  for (std::string_view key : {std::string_view("XFA"), std::string_view("NeedsRendering"),
                               quarn_cos::private_keys::kXfaLayout, kOverrides})
    acro->remove(key);

  if (auto done = strip_fields(doc, *acro, out); !done) return std::unexpected(done.error());

  // An AcroForm that is its own object keeps its number, so references to it stay valid; a direct
  // one goes back into the catalog copy.
  if (acro_ref)
    doc.set(acro_ref->num, acro_ref->generation, std::move(acro_copy));
  else
    cat->set("AcroForm", std::move(acro_copy));
  cat->remove("NeedsRendering");
  // May change the catalog copy, hence its place before the catalog is stored.
  out.usage_rights_removed = drop_usage_rights(doc, *cat);
  doc.set(root->num, root->generation, std::move(catalog));

  free_packets(doc, packets.refs);
  doc.needs_full_save = true;
  return out;
}

}  // namespace quarn_xfa::pdf::strip

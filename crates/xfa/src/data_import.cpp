/*
 * Moves form data between an XFA document and XML text. Export takes the decoded datasets packet,
 * leaves out password values, parses it and cuts the wanted element from the source by its
 * offsets, so markup is copied and not rebuilt. Import checks and parses a data file, copies its
 * elements into ImportNode trees under a budget of nodes and bytes, and hands them to
 * write::rewrite. A picture takes that same last step as base64 text. Failures come back as error
 * values, and a missing datasets packet is not one of them.
 */
#include "quarn_xfa/data_import.hpp"

#include <fmt/format.h>

#include "quarn_platform/base64.hpp"
#include "quarn_xfa/data/build.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/data/merge.hpp"
#include "quarn_xfa/data/passwords.hpp"
#include "quarn_xfa/nesting.hpp"
#include "quarn_xfa/packets.hpp"
#include "text.hpp"

namespace quarn_xfa::data::import {
namespace {

using located::Node;
using located::start_tag_end;
using located::Tree;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

// 64 MiB, counted on the decoded bytes, because a small compressed stream can unfold to far more
// than its stored size.
constexpr std::uint64_t kDecodeLimit = 67'108'864;
constexpr std::string_view kUnreadable = "the XFA data could not be read";

// whole_xdp is true when the XFA entry is a single stream, and false when the text is just the
// datasets part of an array. The flag goes to merge::merge with the text.
struct Packet {
  std::string text;
  bool whole_xdp = false;
};

const Dict* dict_of(const quarn_cos::object::ObjectPtr& held) {
  return held->dict_or_stream_dict();
}

// Walks from Root over AcroForm to XFA. An absent or wrongly typed step gives an empty optional,
// meaning no data; an error is kept for a stream that was found but could not be decoded.
std::expected<std::optional<Packet>, quarn_cos::CosError> packet_of(const Document& document) {
  const Object* root = document.trailer.get("Root");
  if (!root || !root->as_ref()) return std::nullopt;
  auto catalog = document.get(*root->as_ref());
  const Dict* catalog_dict = dict_of(catalog);
  if (!catalog_dict) return std::nullopt;
  const Object* acro_entry = catalog_dict->get("AcroForm");
  if (!acro_entry) return std::nullopt;
  auto acro = document.resolve(*acro_entry);
  const Dict* acro_dict = dict_of(acro);
  if (!acro_dict) return std::nullopt;
  const Object* xfa_entry = acro_dict->get("XFA");
  if (!xfa_entry) return std::nullopt;
  auto xfa = document.resolve(*xfa_entry);
  quarn_cos::object::ObjectPtr held;
  bool whole = false;
  if (const auto* array = xfa->as_array()) {
    // Names and streams take turns in the array. The bound skips a name without a partner: with 5
    // entries i takes 0 and 2, and entry 4 is not read.
    for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
      const auto* name = (*array)[i].as_string();
      if (name && name->to_text() == "datasets") {
        held = document.resolve((*array)[i + 1]);
        break;
      }
    }
    if (!held) return std::nullopt;
  } else {
    held = xfa;
    whole = true;
  }
  const auto* stream = held->as_stream();
  if (!stream) return std::nullopt;
  auto bytes = stream->decoded_within(kDecodeLimit);
  if (!bytes) return std::unexpected(bytes.error());
  const std::span<const std::uint8_t> span(bytes->data(), bytes->size());
  // As the packet reader does: strictly first, then leniently, so that a
  // packet with a stray byte still shows (and hides) its values.
  if (auto decoded = packets::decode(span)) return Packet{std::move(decoded->text), whole};
  return Packet{packets::to_text(span), whole};
}

std::string default_datasets() {
  return fmt::format("<xfa:datasets xmlns:xfa=\"{}\"><xfa:data>{}</xfa:data></xfa:datasets>",
                     located::kDataNs, "");
}

// Elements without a namespace pass as well as those in the XFA data namespace; a foreign
// namespace does not.
bool xfa_or_plain(const Node& n) {
  return n.ns.empty() || n.ns == located::kDataNs;
}

std::size_t child_named(const Tree& tree, std::size_t parent, std::string_view local) {
  for (std::size_t c : tree.elements(parent)) {
    if (tree.at(c).local == local && xfa_or_plain(tree.at(c))) return c;
  }
  return Node::npos;
}

// The parent itself is not copied, and its child elements start at depth 1 because it counts as
// level 0. They share one budget, so many siblings cannot each use up the full allowance.
std::expected<std::vector<ImportNode>, XfaError> import_children(const Tree& tree, std::size_t parent) {
  ImportBudget budget;
  std::vector<ImportNode> out;
  for (std::size_t c : tree.elements(parent)) {
    auto node = import_node(tree, c, 1, budget);
    if (!node) return std::unexpected(node.error());
    out.push_back(std::move(*node));
  }
  return out;
}

std::expected<void, XfaError> spend(ImportBudget& budget, std::size_t cost) {
  // Compared before subtracting, so the remainder cannot drop below zero.
  if (cost > budget.bytes)
    return std::unexpected(XfaError(fmt::format("the data file expands to more than {} MB", 64)));
  budget.bytes -= cost;
  return {};
}

}  // namespace

std::expected<std::optional<std::string>, quarn_cos::CosError> datasets_packet(const Document& document) {
  auto packet = packet_of(document);
  if (!packet) return std::unexpected(packet.error());
  if (!*packet) return std::nullopt;
  return std::move((*packet)->text);
}

// Cuts one element out of source as text that can stand alone. Prefixes declared on an ancestor
// would be lost by the cut, so those missing from the element's own start tag are written into it.
std::optional<std::string> element_markup(std::string_view source, const Tree& tree, std::size_t element) {
  const Node& node = tree.at(element);
  if (node.start >= node.end || node.end > source.size()) return std::nullopt;
  const std::string_view markup = source.substr(node.start, node.end - node.start);
  const auto gt = start_tag_end(source, node);
  if (!gt) return std::nullopt;
  const std::string_view start_tag = source.substr(node.start, *gt - node.start + 1);
  std::string added;
  for (const auto& [prefix, uri] : tree.in_scope(element)) {
    const std::string name = prefix.empty() ? "xmlns=" : "xmlns:" + prefix + "=";
    if (start_tag.find(name) != std::string_view::npos) continue;
    added += " " + name + "\"" + build::escape(uri).text + "\"";
  }
  if (added.empty()) return std::string(markup);
  auto name = merge::qname(source, node);
  if (!name) return std::nullopt;
  std::string out(markup);
  // The declarations go right after the name. For an element a:x that is index 4: one for the
  // opening bracket and 3 for the name.
  out.insert(1 + name->size(), added);
  return out;
}

// With xdp set, the result is the datasets element in an XDP wrapper that links to file_name.
// Otherwise it is the form data alone, or the datasets element when no data element was found.
std::expected<std::string, XfaError> export_data(const Document& document, bool xdp,
                                                 std::string_view file_name) {
  auto packets = packets::read_packets(document);
  if (!packets) return std::unexpected(packets.error());
  if (!*packets) return std::unexpected(XfaError::not_xfa());
  auto packet = packet_of(document);
  if (!packet) return std::unexpected(XfaError::cos(packet.error()));

  std::string datasets_markup = default_datasets();
  std::string data_markup;
  if (*packet) {
    std::string text = std::move((*packet)->text);
    // What a saved file would not hold, an export does not hold either.
    const auto secrets = passwords::password_dataset_wants(document);
    if (!secrets.empty()) {
      std::vector<std::string> warnings;
      auto cleared = merge::merge(text, (*packet)->whole_xdp, change::Values{secrets}, warnings);
      if (!cleared)
        return std::unexpected(XfaError("the form's password values could not be left out of the data"));
      text = std::move(*cleared);
    }
    if (xml_nesting_depth(text) > path::kMaxXmlDepth)
      return std::unexpected(XfaError(std::string(kUnreadable)));
    // Node offsets index into source, so it has to be the very string that was parsed. The retry
    // below therefore replaces source and tree together.
    std::string source = text;
    auto tree = located::parse(source, path::kMaxNodes);
    if (!tree) {
      source = merge::wrap_start() + text + std::string(merge::kWrapEnd);
      tree = located::parse(source, path::kMaxNodes);
      if (!tree) return std::unexpected(XfaError(std::string(kUnreadable)));
    }
    const std::size_t datasets = tree->find(tree->root, "datasets");
    if (datasets != Node::npos) {
      std::size_t data = Node::npos;
      for (std::size_t c : tree->elements(datasets)) {
        if (tree->at(c).local == "data") {
          data = c;
          break;
        }
      }
      if (data != Node::npos) {
        const auto children = tree->elements(data);
        // A single child of data is exported without the data element around it. With none or
        // several, the data element itself is taken, because an XML document needs exactly one
        // root.
        auto markup = element_markup(source, *tree, children.size() == 1 ? children[0] : data);
        if (!markup) return std::unexpected(XfaError(std::string(kUnreadable)));
        data_markup = std::move(*markup);
      }
      auto markup = element_markup(source, *tree, datasets);
      if (!markup) return std::unexpected(XfaError(std::string(kUnreadable)));
      datasets_markup = std::move(*markup);
    }
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (!xdp) {
    out += data_markup.empty() ? datasets_markup : data_markup;
    out += '\n';
    return out;
  }
  out += fmt::format("<xdp:xdp xmlns:xdp=\"{}\">\n", located::kXdpNs);
  out += datasets_markup;
  out += fmt::format("\n<pdf href=\"{}\" xmlns=\"{}\"/>\n</xdp:xdp>\n", build::escape(file_name).text,
                     kXdpPdfNs);
  return out;
}

// Copies an element and its subtree, calling itself for child elements. The budget is passed by
// reference, so the whole walk draws on the same counters, and the first failure ends it without a
// partial result.
std::expected<ImportNode, XfaError> import_node(const Tree& tree, std::size_t element, std::size_t depth,
                                                ImportBudget& budget) {
  if (depth > kMaxDataFileDepth) {
    return std::unexpected(
        XfaError(fmt::format("the data file nests more than {} levels deep", kMaxDataFileDepth)));
  }
  if (budget.nodes == 0) return std::unexpected(XfaError("the data file holds too many nodes"));
  --budget.nodes;
  const Node& n = tree.at(element);
  // Names are charged per element because the copy repeats them. A namespace of 1,000 bytes,
  // written once but inherited by 50,000 elements, costs 50,000,000 bytes here.
  if (auto spent = spend(budget, n.local.size() + n.ns.size()); !spent) return std::unexpected(spent.error());
  ImportNode out;
  out.name = std::string(n.local);
  if (!n.ns.empty()) out.ns = std::string(n.ns);
  for (const auto& a : tree.attributes(element)) {
    // Declarations are left out, since the copied names carry their resolved namespace.
    if (a.declaration || a.local == "xmlns" || a.ns == located::kXmlnsNs) continue;
    if (auto spent = spend(budget, a.local.size() + a.value.size() + a.ns.size()); !spent) {
      return std::unexpected(spent.error());
    }
    out.attributes.emplace_back(std::string(a.local),
                                a.ns.empty() ? std::nullopt : std::optional<std::string>(a.ns),
                                std::string(a.value));
  }
  for (std::size_t c : tree.children(element)) {
    const Node& child = tree.at(c);
    if (child.element()) {
      auto node = import_node(tree, c, depth + 1, budget);
      if (!node) return std::unexpected(node.error());
      out.children.push_back(std::move(*node));
    } else if (child.kind == Node::Kind::Text || child.kind == Node::Kind::Comment) {
      if (auto spent = spend(budget, child.text.size()); !spent) return std::unexpected(spent.error());
      out.text += child.text;
    }
  }
  // Blank text between child elements is indentation and is dropped. An element without children
  // keeps blank text, as that may be its value.
  if (!out.children.empty() && text::trim(out.text).empty()) out.text.clear();
  return out;
}

// Accepts an XDP, a datasets element, a data element or the form's own root. The first three give
// the children of data, the last gives one node for the root itself. Size and depth are checked on
// the raw text, before a tree is built.
std::expected<std::vector<ImportNode>, XfaError> parse_data_file(std::string_view text,
                                                                 std::optional<std::string_view> root_name) {
  if (text.size() > kMaxDataFileBytes)
    return std::unexpected(XfaError(fmt::format("the data file is larger than {} MB", 16)));
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (xml_nesting_depth(text) > kMaxDataFileDepth) {
    return std::unexpected(
        XfaError(fmt::format("the data file nests more than {} levels deep", kMaxDataFileDepth)));
  }
  auto tree = located::parse(text, path::kMaxNodes);
  if (!tree) return std::unexpected(XfaError(fmt::format("the data file is not XML: {}", tree.error())));
  const Node& root = tree->at(tree->root);
  if (root.local == "xdp") {
    const std::size_t datasets = child_named(*tree, tree->root, "datasets");
    if (datasets == Node::npos) return std::unexpected(XfaError("the XDP holds no datasets"));
    const std::size_t data = child_named(*tree, datasets, "data");
    if (data == Node::npos) return std::unexpected(XfaError("the datasets hold no data element"));
    return import_children(*tree, data);
  }
  if (root.local == "datasets" && xfa_or_plain(root)) {
    const std::size_t data = child_named(*tree, tree->root, "data");
    if (data == Node::npos) return std::unexpected(XfaError("the datasets hold no data element"));
    return import_children(*tree, data);
  }
  if (root.local == "data" && xfa_or_plain(root)) return import_children(*tree, tree->root);
  // A datasets or data root in a foreign namespace fails the tests above and is refused here too.
  if (!root.ns.empty())
    return std::unexpected(XfaError(fmt::format("<{}> is not XFA form data", root.local)));
  if (root_name && *root_name != root.local) {
    return std::unexpected(XfaError(
        fmt::format("the data file's root is <{}>; this form's data root is <{}>", root.local, *root_name)));
  }
  ImportBudget budget;
  auto node = import_node(*tree, tree->root, 0, budget);
  if (!node) return std::unexpected(node.error());
  return std::vector<ImportNode>{std::move(*node)};
}

std::expected<Imported, XfaError> import_data(Document& document, std::string_view text,
                                              std::optional<std::string_view> root_name,
                                              std::optional<quarn_cos::object::ObjRef> hint) {
  auto nodes = parse_data_file(text, root_name);
  if (!nodes) return std::unexpected(nodes.error());
  // Counted now, because the next statement moves the nodes away.
  const std::size_t nodes_in_file = import::count(*nodes);
  auto written = write::rewrite(document, {change::Import{std::move(*nodes)}}, hint);
  if (!written) return std::unexpected(written.error());
  // A rewrite can succeed and still change nothing. For an import that is an error, with the first
  // warning as its reason if there is one.
  if (!written->changed || !written->written) {
    return std::unexpected(XfaError(written->warnings.empty() ? std::string("the data could not be written")
                                                              : written->warnings.front()));
  }
  return Imported{std::move(written->warnings), nodes_in_file, *written->written};
}

// Sends two changes for the same path in one rewrite: first the Values change, then the Image
// change. The size limit applies to the raw bytes, and base64 makes 4 characters of every 3.
std::expected<write::DatasetsWrite, XfaError> write_data_image(
    Document& document, const DataPath& path, std::string_view content_type,
    const std::vector<std::uint8_t>& bytes, std::optional<quarn_cos::object::ObjRef> hint) {
  if (path.empty()) return std::unexpected(XfaError("a picture needs a data path"));
  if (bytes.size() > kMaxImageBytes)
    return std::unexpected(XfaError(fmt::format("the picture is larger than {} MB", 8)));
  std::string type;
  // Other characters are dropped and the type ends at 64 characters, so quotes, spaces and angle
  // brackets stay out of the data. For example, image/png; q=1 becomes image/pngq1.
  for (char c : content_type) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '-' || c == '.' || c == '/';
    if (keep && type.size() < 64) type += c;
  }
  std::vector<DatasetsChange> batches;
  batches.emplace_back(change::Values{{values::Want{"", path, "", true}}});
  batches.emplace_back(change::Image{path, std::move(type), quarn_platform::base64::encode(bytes)});
  return write::rewrite(document, batches, hint);
}

}  // namespace quarn_xfa::data::import

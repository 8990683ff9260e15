/*
 * Turns imported nodes back into XML text and counts them. Serialization runs depth first into one
 * output string, and an element declares the namespaces it uses on its own start tag, apart from
 * the xml one and the XFA data one. The caller must have the passed XFA prefix declared around the
 * output.
 */
#include "quarn_xfa/data/import_node.hpp"

#include "quarn_xfa/data/build.hpp"
#include "quarn_xfa/data/located.hpp"

namespace quarn_xfa::data::import {

std::size_t count(const std::vector<ImportNode>& nodes) {
  std::size_t n = 0;
  for (const ImportNode& node : nodes) n += 1 + count(node.children);
  return n;
}

namespace {

// The position in `declared` is the prefix number: an element's first new namespace gets n0, the
// second n1, and one already listed is reused.
std::string qualified(const std::optional<std::string>& ns, std::string_view local,
                      std::string_view xfa_prefix, std::vector<std::string>& declared) {
  const std::string name = build::xml_name(local);
  if (!ns) return name;
  if (*ns == located::kXmlNs) return "xml:" + name;
  if (*ns == located::kDataNs) return std::string(xfa_prefix) + ":" + name;
  std::size_t position = 0;
  while (position < declared.size() && declared[position] != *ns) ++position;
  if (position == declared.size()) declared.push_back(*ns);
  return "n" + std::to_string(position) + ":" + name;
}

}  // namespace

void serialize_node(const ImportNode& node, std::string_view xfa_prefix, std::string& out,
                    std::size_t depth) {
  if (depth > kMaxSerializeDepth) return;
  // Fresh for this element, so a child may bind n0 anew over its parent's n0. The names are
  // qualified before the tag is written, because the list of declarations is complete only then.
  std::vector<std::string> declared;
  const std::string name = qualified(node.ns, node.name, xfa_prefix, declared);
  std::vector<std::pair<std::string, const std::string*>> attributes;
  for (std::size_t i = 0; i < node.attributes.size() && i < kMaxAttributes; ++i) {
    const auto& [local, ns, value] = node.attributes[i];
    attributes.emplace_back(qualified(ns, local, xfa_prefix, declared), &value);
  }
  out += '<';
  out += name;
  for (std::size_t i = 0; i < declared.size(); ++i) {
    out += " xmlns:n" + std::to_string(i) + "=\"" + build::escape(declared[i]).text + "\"";
  }
  for (const auto& [qname, value] : attributes)
    out += " " + qname + "=\"" + build::escape(*value).text + "\"";
  if (node.text.empty() && node.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  out += build::escape(node.text).text;
  for (const ImportNode& child : node.children) serialize_node(child, xfa_prefix, out, depth + 1);
  out += "</" + name + ">";
}

}  // namespace quarn_xfa::data::import

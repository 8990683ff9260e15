/*
 * Turns a list of wanted values into the XML text of a data tree. build_children takes the wants
 * in order, has at find or create the node for each path within one shared budget, sets its value
 * and at the end writes the tree with write_children. Names pass through xml_name before they
 * become tags, and values through escape on the way out. A want that can't be placed or loses
 * characters doesn't stop the build; it is reported in the notes.
 */
#include "quarn_xfa/data/build.hpp"

#include "quarn_platform/utf8.hpp"
#include "quarn_xml/escape.hpp"
#include "quarn_xml/names.hpp"

namespace quarn_xfa::data::build {
namespace {

namespace utf8 = quarn_platform::utf8;

std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

// Names that xml_name turns into the same text share one count of instances. A missing instance is
// created with those before it: index 3 with one present needs 3 - 1 + 1 = 3 new nodes. Nodes made
// by earlier steps stay when a later step fails. Use the pointer before the next call, which may
// grow the vector it points into.
Build* Build::at(const DataPath& path, Budget& budget) {
  if (path.size() > kMaxPathSteps) return nullptr;
  Build* node = this;
  for (const DataStep& step : path) {
    if (step.index > kMaxIndex) return nullptr;
    std::string element = xml_name(step.name);
    auto& positions = node->index[element];
    if (step.index >= positions.size()) {
      const std::size_t needed = step.index - positions.size() + 1;
      if (needed > budget.nodes) return nullptr;
      // Dividing the budget avoids an overflow in needed times the name's size.
      if (element.size() != 0 && needed > budget.name_bytes / element.size()) return nullptr;
      budget.nodes -= needed;
      budget.name_bytes -= needed * element.size();
      for (std::size_t i = 0; i < needed; ++i) {
        positions.push_back(node->children.size());
        node->children.push_back(Build{element, {}, {}, {}});
      }
    }
    node = &node->children[positions[step.index]];
  }
  return node;
}

void Build::write_children(std::string& out) const {
  for (const Build& c : children) {
    out += '<';
    out += c.name;
    out += '>';
    // A node with children writes only those; a value set on it is left out.
    if (!c.children.empty()) {
      c.write_children(out);
    } else {
      out += escape(c.value).text;
    }
    out += "</";
    out += c.name;
    out += '>';
  }
}

std::string build_children(const std::vector<values::Want>& wants, std::vector<std::string>& notes) {
  Build root;
  Budget budget;
  for (const values::Want& want : wants) {
    if (Build* node = root.at(want.path, budget)) {
      node->value = want.value;
    } else {
      skipped(notes, kTooDeep, want.key);
    }
    if (escape(want.value).left_out) skipped(notes, kCharsLeftOut, want.key);
  }
  std::string out;
  root.write_children(out);
  return out;
}

Escaped escape(std::string_view text) {
  auto escaped = quarn_xml::escape(text);
  // Data files write a carriage return in hexadecimal. "&#13;" can only come
  // from one, since a literal "&" is written as "&amp;".
  std::string out;
  out.reserve(escaped.text.size());
  std::string_view rest = escaped.text;
  for (std::size_t at = rest.find("&#13;"); at != std::string_view::npos; at = rest.find("&#13;")) {
    out += rest.substr(0, at);
    out += "&#xD;";
    rest.remove_prefix(at + 5);
  }
  out += rest;
  return {std::move(out), escaped.left_out};
}

std::string xml_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 1);
  bool first = true;
  bool starts_well = false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const utf8::Step step = utf8::decode(name, pos);
    const bool keep = step.valid && quarn_xml::name_char(step.cp);
    // A kept character that can't start a name gets a "_" in front, so "1a" becomes "_1a". An
    // empty name ends as "_".
    if (first) starts_well = keep ? quarn_xml::name_start_char(step.cp) : true;  // "_" starts a name
    first = false;
    if (keep) {
      out += name.substr(pos, step.len);
    } else {
      out += '_';
    }
    pos += step.len;
  }
  if (!starts_well) out.insert(out.begin(), '_');
  return out;
}

void skipped(std::vector<std::string>& notes, std::string_view message, std::string_view label) {
  for (std::string& note : notes) {
    if (!note.starts_with(message)) continue;
    if (occurrences(note, ", ") > 3) {
      if (!note.ends_with("…")) note += ", …";
    } else {
      note += ", ";
      note += label;
    }
    return;
  }
  if (notes.size() >= 20) return;
  std::string note(message);
  note += ": ";
  note += label;
  notes.push_back(std::move(note));
}

}  // namespace quarn_xfa::data::build

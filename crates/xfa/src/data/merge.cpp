/*
 * Writes a batch of changes into XFA data by editing the XML text itself, so bytes outside the
 * edits stay as they were. merge() locates the datasets and data elements, turns the batch into
 * replacements of byte ranges, and lets apply() carry them out together. A datasets packet that
 * does not parse alone is tried inside a temporary wrapper element, which is cut off again at the
 * end. An empty result means that nothing was changed; where a reason is worth telling, it is
 * added to the warnings. Offsets belong to the text that was parsed, so merge_all() parses anew
 * for each batch.
 */
#include "quarn_xfa/data/merge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "quarn_xfa/data/build.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"
#include "quarn_xfa/nesting.hpp"
#include "text.hpp"

namespace quarn_xfa::data::merge {
namespace {

using located::Node;
using located::start_tag_end;
using located::Tree;

constexpr std::string_view kSameNode =
    "XFA data not written for fields bound to the same data node as another field";
constexpr std::string_view kStructured =
    "XFA data not written for fields whose data node holds structured content";

// The start of the run of Unicode white space that ends at `at`.
std::size_t white_run_start(std::string_view text, std::size_t at) {
  return quarn_platform::utf8::trim_white_space_end(text.substr(0, at)).size();
}

// The length of the Unicode white space character at `at`, or 0.
std::size_t white_at(std::string_view text, std::size_t at) {
  const auto step = quarn_platform::utf8::decode(text, at);
  return step.valid && text::is_white(step.cp) ? step.len : 0;
}

struct Parsed {
  Tree tree;
  // True when the tree's offsets count from the start of the wrapped text instead of the caller's.
  bool wrapped = false;
};

// Tries the text as it stands and, for a bare datasets packet, once more inside the wrapper, which
// supplies a single root and the usual prefixes. The tree then holds views into `wrapped_text`, so
// that string belongs to the caller and must outlive the result.
std::expected<Parsed, std::string> parse_text(std::string_view text, bool whole_xdp,
                                              std::string& wrapped_text) {
  auto first = located::parse(text, path::kMaxNodes);
  if (first) return Parsed{std::move(*first), false};
  if (whole_xdp) return std::unexpected(first.error());
  wrapped_text = wrap_start() + std::string(text) + std::string(kWrapEnd);
  auto second = located::parse(wrapped_text, path::kMaxNodes);
  // The first error is reported, since it speaks of the caller's own text and not of the wrapped
  // one.
  if (!second) return std::unexpected(first.error());
  return Parsed{std::move(*second), true};
}

std::size_t datasets_of(const Tree& tree) {
  const std::string_view ns = located::kDataNs;
  // An element in the data namespace wins over an earlier one that merely has the right local
  // name; without one, any namespace will do.
  const std::size_t hit = tree.find(tree.root, "datasets", &ns);
  return hit != Node::npos ? hit : tree.find(tree.root, "datasets");
}

std::size_t first_child(const Tree& tree, std::size_t parent, std::string_view local) {
  for (std::size_t c : tree.elements(parent)) {
    if (tree.at(c).local == local) return c;
  }
  return Node::npos;
}

// Replaces the element's content (`replace`) or adds to its end.
std::optional<Edit> content_edit(std::string_view text, const Node& element, std::string_view markup,
                                 bool replace) {
  const auto gt = start_tag_end(text, element);
  if (!gt) return std::nullopt;
  // A self-closing element has no end tag to write before, so its last two characters are replaced
  // by a bracket, the markup and a new end tag. For an element f of four bytes at offset 0, the
  // bracket is at 3 and the edit covers 2 to 4. The name is copied with its prefix so that both
  // tags match.
  if (*gt + 1 == element.end && *gt > element.start && text[*gt - 1] == '/') {
    auto name = qname(text, element);
    if (!name) return std::nullopt;
    return Edit{fmt::format(">{}</{}>", markup, *name), *gt - 1, element.end};
  }
  const std::string_view range = text.substr(element.start, element.end - element.start);
  // The range stops at the element's end, so the last end tag in it is the element's own and not a
  // child's.
  const std::size_t close = range.rfind("</");
  if (close == std::string_view::npos || element.start + close <= *gt) return std::nullopt;
  const std::size_t at = element.start + close;
  if (replace) return Edit{std::string(markup), *gt + 1, at};
  // An edit with equal start and end inserts without removing anything.
  return Edit{std::string(markup), at, at};
}

// Names a path for warnings, for example `a[0].b[2]`.
std::string path_text(const DataPath& path) {
  std::string out;
  for (const DataStep& step : path) {
    if (!out.empty()) out += '.';
    out += fmt::format("{}[{}]", step.name, step.index);
  }
  return out;
}

// The node the path names, children matched by local name (or by the element
// name made of the step's name).
std::size_t walk(const Tree& tree, std::size_t from, const DataPath& path, bool by_xml_name) {
  // An index counts only siblings of the same name: among children a, b, c, b the step b with
  // index 1 picks the fourth. A missing step ends the walk with npos, and an empty path gives
  // `from` itself.
  std::size_t node = from;
  for (const DataStep& step : path) {
    const std::string name = by_xml_name ? build::xml_name(step.name) : step.name;
    std::uint32_t seen = 0;
    std::size_t next = Node::npos;
    for (std::size_t c : tree.elements(node)) {
      if (tree.at(c).local != name) continue;
      if (seen++ == step.index) {
        next = c;
        break;
      }
    }
    if (next == Node::npos) return Node::npos;
    node = next;
  }
  return node;
}

bool boundary(std::string_view text, std::size_t at) {
  // A byte of the form 10xxxxxx continues a UTF-8 character, so an edit there would split it. The
  // end of the text counts as a boundary and is tested first, which keeps the index in range.
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Applies the edits; none when there are none, an error after a warning.
std::expected<std::optional<std::string>, bool> apply(std::string_view text, std::vector<Edit> edits,
                                                      std::vector<std::string>& warnings) {
  if (edits.empty()) return std::optional<std::string>();
  // The sort is stable so that insertions at one offset keep the order in which they were made.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return std::tie(a.start, a.end) < std::tie(b.start, b.end);
  });
  std::vector<Edit> kept;
  for (Edit& e : edits) {
    // Edits that merely touch are both kept: two insertions at offset 4 pass, since 4 is not below
    // 4. One that overlaps the previous kept edit is dropped, silently if its text is the same, as
    // when two fields with one value share a node, otherwise with a single warning.
    if (kept.empty() || e.start >= kept.back().end) {
      kept.push_back(std::move(e));
      continue;
    }
    if (e.text != kept.back().text &&
        std::find(warnings.begin(), warnings.end(), kSameNode) == warnings.end()) {
      warnings.emplace_back(kSameNode);
    }
  }
  std::string out(text);
  // Working from the back leaves the offsets of the edits still to come valid, because a
  // replacement shifts just the text behind it.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (it->start > it->end || it->end > out.size() || !boundary(out, it->start) || !boundary(out, it->end)) {
      warnings.emplace_back("The XFA data could not be updated; the field values were not written to it");
      return std::unexpected(false);
    }
    out.replace(it->start, it->end - it->start, it->text);
  }
  return std::optional<std::string>(std::move(out));
}

std::string import_content(const std::vector<import::ImportNode>& nodes, std::string_view prefix) {
  std::string out;
  for (const auto& node : nodes) import::serialize_node(node, prefix, out, 0);
  return out;
}

// The edits of a Values batch against the data element.
std::vector<Edit> value_edits(std::string_view text, const Tree& tree, std::size_t data,
                              const std::vector<values::Want>& wants, std::vector<std::string>& warnings) {
  std::vector<Edit> edits;
  // Child lists by name, filled the first time a node is visited, so that many fields under one
  // parent do not scan its children again. References into a std::map stay valid as others are
  // added, which lets children_named() return one.
  std::map<std::size_t, std::map<std::string, std::vector<std::size_t>, std::less<>>> index;
  const auto children_named = [&](std::size_t node,
                                  const std::string& name) -> const std::vector<std::size_t>& {
    auto [it, fresh] = index.try_emplace(node);
    if (fresh) {
      for (std::size_t c : tree.elements(node)) it->second[std::string(tree.at(c).local)].push_back(c);
    }
    return it->second[name];
  };
  // One build for each existing node that lacks children. Fields whose paths part ways below the
  // same node share it, and it becomes a single insertion.
  std::vector<std::pair<std::size_t, build::Build>> builds;
  build::Budget budget;
  for (const values::Want& want : wants) {
    const build::Escaped escaped = build::escape(want.value);
    std::size_t node = data;
    std::size_t matched = 0;
    std::size_t existing = 0;
    // Follows the path through nodes that exist. At the first missing step, `node` is the deepest
    // one found and `existing` is how many siblings of that name it already has.
    for (; matched < want.path.size(); ++matched) {
      const DataStep& step = want.path[matched];
      const auto& list = children_named(node, step.name);
      if (step.index >= list.size()) {
        existing = list.size();
        break;
      }
      node = list[step.index];
    }
    bool noted = false;
    if (matched < want.path.size()) {
      // An empty value does not create a node unless the batch asks for the structure.
      if (want.value.empty() && !want.structure_only) continue;
      DataPath rest(want.path.begin() + static_cast<std::ptrdiff_t>(matched), want.path.end());
      // The index is made relative to the nodes to be added: if the file has 2 rows and the path
      // asks for row 3, the build gets row 1.
      rest.front().index =
          rest.front().index >= existing ? rest.front().index - static_cast<std::uint32_t>(existing) : 0;
      auto found = std::find_if(builds.begin(), builds.end(), [&](const auto& b) { return b.first == node; });
      if (found == builds.end()) {
        builds.emplace_back(node, build::Build{});
        // emplace_back may move the elements, so the iterator is taken again.
        found = builds.end() - 1;
      }
      if (build::Build* made = found->second.at(rest, budget)) {
        made->value = want.value;
        noted = true;
      } else {
        build::skipped(warnings, build::kTooDeep, want.key);
      }
    } else {
      // The node is there already, which is what a structure request without a value needs; its
      // content is left alone.
      if (want.structure_only && want.value.empty()) continue;
      // Replacing the content would destroy the child elements, so the value is not written. There
      // is no warning when the text inside already amounts to it.
      if (!tree.elements(node).empty()) {
        if (std::string(text::trim(tree.deep_text(node))) != want.value) {
          build::skipped(warnings, kStructured, want.key);
        }
        continue;
      }
      // An unchanged value makes no edit, so a batch that changes nothing leaves the text
      // untouched.
      if (tree.own_text(node) == want.value) continue;
      if (auto edit = content_edit(text, tree.at(node), escaped.text, true)) {
        edits.push_back(std::move(*edit));
      } else {
        build::skipped(warnings, kStructured, want.key);
      }
      noted = true;
    }
    // Lost characters are reported just for values that were to be written, not for those skipped
    // above.
    if (escaped.left_out && noted) build::skipped(warnings, build::kCharsLeftOut, want.key);
  }
  for (const auto& [node, made] : builds) {
    std::string markup;
    made.write_children(markup);
    if (markup.empty()) continue;
    if (auto edit = append_edit(text, tree.at(node), markup)) {
      edits.push_back(std::move(*edit));
    } else {
      warnings.emplace_back("Some XFA data nodes could not be added; their field values were not written");
    }
  }
  return edits;
}

}  // namespace

// merge() calls this again to learn how many bytes to cut off, so it must give the same text on
// both calls.
std::string wrap_start() {
  return fmt::format("<quarn-wrap xmlns:xfa=\"{}\" xmlns:xdp=\"{}\">", located::kDataNs, located::kXdpNs);
}

// The name as written, prefix included. It ends at a slash, a bracket or white space; an empty
// name or one that runs to the element's end gives none.
std::optional<std::string> qname(std::string_view text, const Node& element) {
  std::size_t i = element.start + 1;
  const std::size_t begin = i;
  while (i < element.end && i < text.size()) {
    const char c = text[i];
    if (c == '/' || c == '>' || white_at(text, i) > 0) break;
    ++i;
  }
  if (i == begin || i >= element.end || i >= text.size()) return std::nullopt;
  return std::string(text.substr(begin, i - begin));
}

std::optional<Edit> append_edit(std::string_view text, const Node& element, std::string_view markup) {
  return content_edit(text, element, markup, false);
}

std::optional<std::string> xfa_prefix(const Tree& tree, std::size_t element) {
  for (const auto& [prefix, uri] : tree.in_scope(element)) {
    if (uri == located::kDataNs) {
      // A default declaration is of no use to the callers, who need a prefix to write: an
      // attribute without one would be in no namespace.
      if (prefix.empty()) return std::nullopt;
      return prefix;
    }
  }
  return std::nullopt;
}

std::optional<std::string> merge(std::string_view text, bool whole_xdp, const DatasetsChange& batch,
                                 std::vector<std::string>& warnings) {
  // The depth is measured before the text is parsed, so overly deep data gets its own warning.
  if (xml_nesting_depth(text) > path::kMaxXmlDepth) {
    warnings.emplace_back(
        "The XFA data nests XML elements deeper than the reader accepts; the field values were not written "
        "to it");
    return std::nullopt;
  }
  // Declared before `parsed` so that it is destroyed after the tree that may point into it.
  std::string wrapped_text;
  auto parsed = parse_text(text, whole_xdp, wrapped_text);
  if (!parsed) {
    warnings.push_back(fmt::format(
        "The XFA data could not be read ({}); the field values were not written to it", parsed.error()));
    return std::nullopt;
  }
  const Tree& tree = parsed->tree;
  const std::string_view source = parsed->wrapped ? std::string_view(wrapped_text) : text;
  const bool values = std::holds_alternative<change::Values>(batch);
  const bool import = std::holds_alternative<change::Import>(batch);
  // A function, not a value, because building the children can add warnings; it runs only in the
  // branches that create a new data element.
  const auto content = [&]() {
    if (values) return build::build_children(std::get<change::Values>(batch).wants, warnings);
    return import_content(std::get<change::Import>(batch).nodes, "xfa");
  };

  std::vector<Edit> edits;
  const std::size_t datasets = datasets_of(tree);
  if (datasets == Node::npos) {
    // A removal or an image needs a node that exists, so without datasets there is nothing to do
    // and nothing to warn of.
    if (!values && !import) return std::nullopt;
    if (!whole_xdp) {
      warnings.emplace_back(
          "The XFA datasets packet holds no datasets element; the field values were not written to it");
      return std::nullopt;
    }
    const std::string markup = fmt::format(
        "<xfa:datasets xmlns:xfa=\"{}\"><xfa:data>{}</xfa:data></xfa:datasets>", located::kDataNs, content());
    auto edit = append_edit(source, tree.at(tree.root), markup);
    if (!edit) {
      warnings.emplace_back(
          "The XFA packets could not be extended with data; the field values were not written");
      return std::nullopt;
    }
    edits.push_back(std::move(*edit));
  } else if (const std::size_t data = first_child(tree, datasets, "data"); data == Node::npos) {
    if (!values && !import) return std::nullopt;
    std::string prefix;
    if (auto name = qname(source, tree.at(datasets))) {
      // The colon is kept with the prefix: `xfa:datasets` gives `xfa:`, and a name without a
      // prefix gives an empty string, so the same format serves both.
      if (const std::size_t colon = name->find(':'); colon != std::string::npos)
        prefix = name->substr(0, colon + 1);
    }
    auto edit =
        append_edit(source, tree.at(datasets), fmt::format("<{}data>{}</{}data>", prefix, content(), prefix));
    if (!edit) {
      warnings.emplace_back(
          "The XFA datasets could not be extended with data; the field values were not written");
      return std::nullopt;
    }
    edits.push_back(std::move(*edit));
  } else if (values) {
    edits = value_edits(source, tree, data, std::get<change::Values>(batch).wants, warnings);
  } else if (const auto* remove = std::get_if<change::Remove>(&batch)) {
    const std::size_t node = walk(tree, data, remove->path, false);
    if (node == Node::npos) return std::nullopt;
    // The white space before the element goes with it, so that no blank line stays behind; what
    // follows the element is kept.
    const std::size_t from = white_run_start(source, tree.at(node).start);
    edits.push_back(Edit{{}, from, tree.at(node).end});
  } else if (import) {
    const std::string prefix = xfa_prefix(tree, data).value_or("xfa");
    auto edit = content_edit(source, tree.at(data),
                             import_content(std::get<change::Import>(batch).nodes, prefix), true);
    if (!edit) {
      warnings.emplace_back("The XFA data element could not be rewritten; the data was not imported");
      return std::nullopt;
    }
    edits.push_back(std::move(*edit));
  } else {
    const auto& image = std::get<change::Image>(batch);
    const std::size_t node = walk(tree, data, image.path, true);
    if (node == Node::npos) return std::nullopt;
    // As with plain values, an element that has child elements is not overwritten.
    if (!tree.elements(node).empty()) {
      build::skipped(warnings, kStructured, path_text(image.path));
      return std::nullopt;
    }
    const std::string name = qname(source, tree.at(node)).value_or("value");
    const std::string type = build::escape(image.content_type).text;
    const auto prefix = xfa_prefix(tree, node);
    // With no usable prefix in scope, the declaration is written on the element itself so that the
    // attribute resolves. The image data goes in unescaped and so must already be base64.
    const std::string attributes =
        prefix ? fmt::format("{}:contentType=\"{}\"", *prefix, type)
               : fmt::format("xmlns:xfa=\"{}\" xfa:contentType=\"{}\"", located::kDataNs, type);
    edits.push_back(Edit{fmt::format("<{0} {1}>{2}</{0}>", name, attributes, image.base64),
                         tree.at(node).start, tree.at(node).end});
  }

  auto applied = apply(source, std::move(edits), warnings);
  if (!applied || !*applied) return std::nullopt;
  std::string out = std::move(**applied);
  // The edits of a wrapped text lie at or below the datasets element, so the wrapper's two tags
  // are unchanged and their known lengths can be cut from both ends.
  if (parsed->wrapped) {
    const std::size_t head = wrap_start().size();
    if (out.size() < head + kWrapEnd.size()) return std::nullopt;
    out = out.substr(head, out.size() - head - kWrapEnd.size());
  }
  return out;
}

std::optional<std::string> merge_all(std::string_view text, bool whole_xdp,
                                     const std::vector<DatasetsChange>& batches,
                                     std::vector<std::string>& warnings) {
  std::optional<std::string> current;
  for (const DatasetsChange& batch : batches) {
    // A batch that yields nothing leaves the text so far in place and the next one goes on from
    // there. Later batches can therefore address nodes that earlier ones added.
    if (auto next = merge(current ? std::string_view(*current) : text, whole_xdp, batch, warnings)) {
      current = std::move(next);
    }
  }
  return current;
}

bool readable(std::string_view text, bool whole_xdp, std::vector<std::string>& warnings) {
  if (text.size() > kMaxStoredBytes) {
    // The 48 is written out and not computed from kMaxStoredBytes, so the two must be changed
    // together.
    warnings.push_back(fmt::format("The XFA data would be larger than {} MB; it was not written", 48));
    return false;
  }
  if (xml_nesting_depth(text) <= path::kMaxXmlDepth) {
    if (located::well_formed(text, path::kMaxNodes)) return true;
    // A datasets packet may pass in the wrapper, by the same rule as in parse_text(), so text that
    // merge() was able to read in that way is not refused here.
    if (!whole_xdp &&
        located::well_formed(wrap_start() + std::string(text) + std::string(kWrapEnd), path::kMaxNodes)) {
      return true;
    }
  }
  warnings.emplace_back("The XFA data would not be well-formed XML after this change; it was not written");
  return false;
}

}  // namespace quarn_xfa::data::merge

// The comment copy export, over the annotation writer.

#include "quarn_xfdf/comments.hpp"

#include <algorithm>
#include <unordered_set>

#include "quarn_model/page_tree.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/previews.hpp"

namespace quarn_xfdf::xfdf {

using quarn_cos::object::ObjRef;

namespace annots_with_replies {

// Lists the elements of each page's Annots array with page number and array index. Elements that
// are no dictionary are kept too, so an index here means the same place in the array as in the
// chosen pairs.
std::vector<Entry> entries(const quarn_cos::document::Document& document) {
  std::vector<Entry> out;
  const auto pages = quarn_model::pages(document);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const auto* annots = pages[p].dict.get("Annots");
    if (annots == nullptr) continue;
    const auto list = document.resolve(*annots);  // held while its elements are read
    const auto* array = list->as_array();
    if (array == nullptr) continue;
    for (std::size_t i = 0; i < array->size(); ++i) {
      const auto& element = (*array)[i];
      Entry entry{p, i, element.as_ref(), std::nullopt};
      const auto target = document.resolve(element);
      if (const auto* dict = target->dict_or_stream_dict()) {
        // A reply counts only when IRT is a reference; a parent written as a direct dictionary
        // leaves reply_to empty.
        if (const auto* irt = dict->get("IRT")) entry.reply_to = irt->as_ref();
      }
      out.push_back(entry);
    }
  }
  return out;
}

// Adds replies, and replies to replies, until nothing changes. If B answers A and C answers B,
// choosing A adds B in the first pass and C in the second; the third adds nothing and stops.
Selection with_replies(const std::vector<Entry>& entries,
                       const std::vector<std::pair<std::size_t, std::size_t>>& chosen) {
  Selection selection;
  for (const auto& pair : chosen) {
    for (const auto& entry : entries) {
      // A chosen pair that matches no entry is dropped.
      if (entry.page == pair.first && entry.index == pair.second) {
        selection.insert(pair);
        break;
      }
    }
  }
  // Each pass adds at least one entry or stops, so this many passes suffice.
  for (std::size_t pass = 0; pass < entries.size(); ++pass) {
    std::unordered_set<ObjRef> parents;
    for (const auto& entry : entries) {
      // An annotation without a reference of its own cannot be named as a parent.
      if (entry.own && selection.contains({entry.page, entry.index})) parents.insert(*entry.own);
    }
    bool added = false;
    for (const auto& entry : entries) {
      if (entry.reply_to && parents.contains(*entry.reply_to)) {
        // insert reports false for an entry already selected, so replies that form a circle still
        // end the loop.
        added |= selection.insert({entry.page, entry.index}).second;
      }
    }
    if (!added) break;
  }
  return selection;
}

}  // namespace annots_with_replies

std::string export_xfdf_comments(const quarn_cos::document::Document& document,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& chosen,
                                 std::string_view href) {
  const auto selection = annots_with_replies::with_replies(annots_with_replies::entries(document), chosen);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xmlns:quarn=\"";
  out += kQuarnNs;
  out += "\" xml:space=\"preserve\">\n<annots>\n";
  // The final true turns on the quarn:keys attributes, which need the prefix declared on the root
  // above.
  xfdf_annots(document, out, selection, true);
  out += "</annots>\n<f href=\"";
  out += common::esc(href);
  out += "\"/>\n</xfdf>\n";
  return out;
}

// Counts top-level comments. Unreadable text gives no nodes and so 0.
std::size_t comment_count(std::string_view text) {
  const auto nodes = comment_nodes(text);
  return static_cast<std::size_t>(
      std::ranges::count_if(nodes, [](const CommentNode& node) { return !node.reply_to.has_value(); }));
}

}  // namespace quarn_xfdf::xfdf

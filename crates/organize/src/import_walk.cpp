/*
 * Walks a document's page tree depth first and hands out one page per call, paired with the
 * resources, boxes and rotation it sets or inherits. An explicit stack stands in for recursion: a
 * frame holds one Kids array, the position in it and the nodes that last set the inheritable keys.
 * pages_root finds the reference to start from, walk collects the pages into a vector, and goes_to
 * tests whether a destination names one of the given pages.
 */
#include "quarn_organize/import_walk.hpp"

#include <string_view>

namespace quarn_organize {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

namespace {

constexpr std::array<std::string_view, 4> kInherited{"Resources", "MediaBox", "CropBox", "Rotate"};

}  // namespace

PageWalk::PageWalk(const Document& document, ObjRef root) : document_(&document) {
  // The root is wrapped in a one-element array, so next() puts it through the same checks as a
  // kid.
  WalkFrame first;
  first.kids = std::make_shared<const Object>(Array{Object(root)});
  stack.push_back(std::move(first));
}

std::optional<std::pair<ObjRef, Dict>> PageWalk::next() {
  while (!stack.empty()) {
    WalkFrame& frame = stack.back();
    const Array* kids = frame.kids ? frame.kids->as_array() : nullptr;
    if (!kids || frame.next >= kids->size()) {
      stack.pop_back();
      continue;
    }
    auto ref = (*kids)[frame.next].as_ref();
    ++frame.next;
    if (!ref) continue;
    if (visited.size() >= kWalkNodeLimit) {
      stack.clear();
      return std::nullopt;
    }
    // A node met a second time is skipped. This ends cycles, and a page listed twice comes out
    // once.
    if (!visited.insert(*ref).second) continue;
    ObjectPtr node = document_->get(*ref);
    const Dict* d = node->dict_or_stream_dict();
    if (!d) continue;
    // A holder is the nearest node that has the key, since a deeper node overwrites its ancestor:
    // with Rotate on both root and page, the page's value wins.
    std::array<ObjectPtr, 4> holders = frame.inherited;
    for (std::size_t i = 0; i < kInherited.size(); ++i)
      if (d->contains(kInherited[i])) holders[i] = node;
    auto type = d->name("Type");
    bool has_kids = d->contains("Kids");
    // A node with Kids but no Type counts as intermediate, while Type Page makes a leaf even when
    // Kids is present.
    bool intermediate = type == std::optional<std::string_view>("Pages") ||
                        (has_kids && type != std::optional<std::string_view>("Page"));
    if (intermediate) {
      if (!has_kids) continue;
      WalkFrame child;
      child.kids = document_->resolve(*d->get("Kids"));
      child.inherited = std::move(holders);
      stack.push_back(std::move(child));  // `frame` is not used past this point
      continue;
    }
    Dict attributes;
    for (std::size_t i = 0; i < kInherited.size(); ++i) {
      if (!holders[i]) continue;
      attributes.set(std::string(kInherited[i]), *holders[i]->dict_or_stream_dict()->get(kInherited[i]));
    }
    return std::make_pair(*ref, std::move(attributes));
  }
  return std::nullopt;
}

std::expected<ObjRef, OrganizeError> pages_root(const Document& document) {
  const Object* root = document.trailer.get("Root");
  auto root_ref = root ? root->as_ref() : std::nullopt;
  if (!root_ref) return std::unexpected(OrganizeError::no_page_tree());
  ObjectPtr catalog = document.get(*root_ref);
  const Dict* cd = catalog->dict_or_stream_dict();
  if (!cd) return std::unexpected(OrganizeError::no_page_tree());
  auto pages = cd->reference("Pages");
  if (!pages) return std::unexpected(OrganizeError::no_page_tree());
  return *pages;
}

std::expected<std::vector<std::pair<ObjRef, Dict>>, OrganizeError> walk(const Document& document) {
  auto root = pages_root(document);
  if (!root) return std::unexpected(root.error());
  std::vector<std::pair<ObjRef, Dict>> out;
  PageWalk pages(document, *root);
  while (auto page = pages.next()) out.push_back(std::move(*page));
  return out;
}

bool goes_to(const Document& document, const Object& destination, const std::vector<ObjRef>& pages) {
  // The array may stand alone or under D in a dictionary. A target that ends up as no array
  // matches nothing.
  ObjectPtr target = document.resolve(destination);
  if (const Dict* d = target->dict_or_stream_dict()) {
    const Object* inner = d->get("D");
    if (!inner) return false;
    target = document.resolve(*inner);
  }
  const Array* array = target->as_array();
  if (!array || array->empty()) return false;
  auto first = array->front().as_ref();
  if (!first) return false;
  for (const ObjRef& page : pages)
    if (page == *first) return true;
  return false;
}

}  // namespace quarn_organize

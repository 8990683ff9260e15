/*
 * Builds the page tree of a PDF document held as COS objects. Pages::of follows the trailer to the
 * tree root and copies its list of kids; add stores new page objects in the document but records
 * their references only in that copied list; finish writes the list back. Pages added without a
 * later finish are therefore not reachable from the tree. blank runs this sequence for equal empty
 * pages, while set_title touches only the trailer and a new info object.
 */
#include "quarn_create/pages.hpp"

#include <cmath>

namespace quarn_create {

using quarn_cos::document::Document;
using namespace quarn_cos::object;

namespace {
CreateError no_tree() { return CreateError("the new document has no page tree"); }
}  // namespace

// Root and Pages must both be indirect references, because finish later replaces the tree node by
// its object number.
std::expected<Pages, CreateError> Pages::of(const Document& document) {
  const Object* root_value = document.trailer.get("Root");
  if (!root_value || !root_value->is_ref()) return std::unexpected(no_tree());
  ObjectPtr catalog = document.get(*root_value->as_ref());
  const Dict* catalog_dict = catalog->as_dict();
  if (!catalog_dict) return std::unexpected(no_tree());
  const Object* pages_value = catalog_dict->get("Pages");
  if (!pages_value || !pages_value->is_ref()) return std::unexpected(no_tree());
  ObjRef root = *pages_value->as_ref();
  ObjectPtr tree = document.get(root);
  const Dict* tree_dict = tree->as_dict();
  if (!tree_dict) return std::unexpected(no_tree());
  Pages pages;
  pages.root = root;
  // Kids already in the tree are kept, so added pages follow them; without a Kids array the list
  // starts empty.
  if (const Object* kids = tree_dict->get("Kids"); kids && kids->as_array())
    pages.kids = *kids->as_array();
  return pages;
}

void Pages::add(Document& document, double width, double height, Dict resources,
                const std::optional<std::vector<std::uint8_t>>& contents) {
  std::optional<ObjRef> content_ref;
  // An empty but present buffer still gets a stream; only nullopt leaves the page without a
  // Contents entry.
  if (contents) content_ref = document.add(Object(Stream::flate(Dict(), *contents)));
  Dict page;
  page.set("Type", Object::name("Page"));
  page.set("Parent", Object(root));
  page.set("MediaBox", Object(Array{Object(0), Object(0), Object(width), Object(height)}));
  page.set("Resources", Object(std::move(resources)));
  if (content_ref) page.set("Contents", Object(*content_ref));
  kids.emplace_back(document.add(Object(std::move(page))));
}

std::expected<void, CreateError> Pages::finish(Document& document) const {
  auto current = document.try_get_reference(root.num, root.generation);
  if (!current) return std::unexpected(CreateError(current.error().message()));
  if ((*current)->is_null())
    return std::unexpected(CreateError(quarn_cos::CosError::missing(root.num).message()));
  const Dict* dict = (*current)->as_dict();
  if (!dict) return std::unexpected(CreateError(quarn_cos::CosError::not_dictionary(root).message()));
  // Edits a copy and then replaces the object, so other entries of the tree node survive.
  Dict tree = *dict;
  tree.set("Count", Object(static_cast<std::int64_t>(kids.size())));
  tree.set("Kids", Object(kids));
  document.set(root.num, root.generation, Object(std::move(tree)));
  return {};
}

std::expected<Document, CreateError> blank(double width, double height, std::uint32_t count) {
  // Limits are inclusive, and isfinite turns away NaN and infinities.
  auto size_ok = [](double v) { return std::isfinite(v) && v >= 3.0 && v <= 14400.0; };
  if (!size_ok(width) || !size_ok(height) || count < 1 || count > 10000)
    return std::unexpected(CreateError("invalid page size or count"));
  Document document = Document::new_empty();
  auto pages = Pages::of(document);
  if (!pages) return std::unexpected(pages.error());
  for (std::uint32_t i = 0; i < count; ++i) pages->add(document, width, height, Dict(), std::nullopt);
  if (auto done = pages->finish(document); !done) return std::unexpected(done.error());
  return document;
}

void set_title(Document& document, std::string_view title) {
  Dict info;
  info.set("Title", Object(PdfString::text(title)));
  info.set("Producer", Object(PdfString::text("QUARN")));
  ObjRef ref = document.add(Object(std::move(info)));
  // Replaces an earlier Info reference; entries of that older dictionary are not carried over.
  document.trailer.set("Info", Object(ref));
}

}  // namespace quarn_create

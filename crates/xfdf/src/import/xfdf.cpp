// Reading an XFDF document into an open document: its comments with their
// pop-ups and reply links first, then its field values.

#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "quarn_cos/object.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/import.hpp"
#include "quarn_xfdf/paste.hpp"
#include "quarn_xfdf/xml.hpp"
#include "shared.hpp"

namespace quarn_xfdf::import_detail {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

// A page index as the `page` attribute writes it: decimal digits, at most
// one leading "+", nothing else.
std::optional<std::size_t> page_index(const std::string* value) {
  // A missing attribute and an unreadable number both give no index, and the import loop then
  // skips that element instead of failing.
  if (value == nullptr) return std::nullopt;
  return quarn_platform::numbers::parse_int<std::size_t>(*value, quarn_platform::numbers::Plus::Allowed);
}

}  // namespace

// Comments go in as their elements are read, so an error part way through ends the import after
// some may already be placed. When `placed` is not null it receives the reference of each comment
// in element order, pop-ups left out, and keeps those gathered before an error.
std::expected<Report, DataError> import_xfdf(Document& document, std::string_view text,
                                             const xfdf::ImportOptions& given, std::vector<ObjRef>* placed) {
  xfdf::ImportOptions options = given;
  // Coordinates must stay finite; an offset that is not moves nothing.
  if (options.offset && !(std::isfinite(options.offset->first) && std::isfinite(options.offset->second)))
    options.offset.reset();

  // The nesting check works on the raw text and must come before the parse, which builds a tree of
  // at most `kMaxXmlNodes` nodes.
  if (auto depth = common::check_form_xml_depth(text); !depth) return std::unexpected(depth.error());
  auto root = xml::parse(text, common::kMaxXmlNodes);
  if (!root) return std::unexpected(DataError::unreadable(root.error()));
  if ((*root)->name != "xfdf") return std::unexpected(DataError::not_form_data());

  std::vector<ObjRef> pages;
  for (const auto& page : quarn_model::pages(document)) pages.push_back(page.id);
  // Page numbers are zero-based here but one-based in the message: index 3 in a three-page
  // document is refused as "page 4".
  if (options.page && *options.page >= pages.size())
    return std::unexpected(DataError::unreadable(fmt::format("page {} is not in the document", *options.page + 1)));

  Report report;
  AnnotMemo memo;
  if (const xml::Element* annots = (*root)->first_child("annots")) {
    const auto children = annots->elements();
    // The number counts child elements, including those skipped later, so both loops give element
    // `i` the same name: with seed "s" the first child is "s-1".
    const auto seeded = [&](std::size_t i) { return fmt::format("{}-{}", *options.seed, i + 1); };
    // A reply names its parent by the name in the file; the first element
    // holding a name decides what that name becomes.
    std::unordered_map<std::string, std::string> renamed;
    // This pass runs over the whole list first because a reply may stand before its parent. If the
    // first and third elements are both named "n", "n" stands for "s-1".
    if (options.seed)
      for (std::size_t i = 0; i < children.size(); ++i)
        if (const std::string* name = children[i]->attribute("name")) renamed.try_emplace(*name, seeded(i));

    std::unordered_map<std::string, ObjRef> placed_names;
    // Replies wait here with their parent's name until each comment is placed, since the parent
    // may come later in the file.
    std::vector<std::pair<ObjRef, std::string>> pending;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const xml::Element& element = *children[i];
      const auto subtype = subtype_for_element(element.name);
      if (!subtype) continue;
      // A page given in the options overrides the attribute. An element whose page is absent,
      // unreadable or past the end is skipped without an error.
      const auto page = options.page ? options.page : page_index(element.attribute("page"));
      if (!page || *page >= pages.size()) continue;
      const ObjRef page_ref = pages[*page];
      auto annotation = xfdf::annot_from_xml(element, *subtype, page_ref);
      if (!annotation) continue;
      std::optional<std::string> name;
      if (options.seed) {
        name = seeded(i);
        annotation->set("NM", Object(PdfString::text(*name)));
      } else if (const std::string* own = element.attribute("name")) {
        name = *own;
      }
      // The shift and the new name must be applied before `place`, because the annotation is moved
      // away there.
      if (options.offset) xfdf::translate(*annotation, *options.offset);
      auto ref = place(document, page_ref, std::move(*annotation), memo);
      if (!ref) return std::unexpected(DataError::cos(ref.error()));
      if (placed != nullptr) placed->push_back(*ref);
      // When a file repeats a name, the last comment placed under it becomes the parent of its
      // replies. Seeded names differ by their number, so they cannot collide within one file.
      if (name) placed_names.insert_or_assign(*name, *ref);
      if (const std::string* parent = element.attribute("inreplyto")) {
        if (!options.seed) {
          pending.emplace_back(*ref, *parent);
        } else if (const auto it = renamed.find(*parent); it != renamed.end()) {
          pending.emplace_back(*ref, it->second);
        }
      }
      if (const xml::Element* popup = element.first_child("popup")) {
        const std::string* rect = popup->attribute("rect");
        const auto r = rect ? common::csv(*rect) : std::vector<double>();
        // The pop-up's box is read separately from the annotation, so it needs its own shift: an
        // offset of (10, 5) turns 0,0,100,50 into 10,5,110,55. A box without exactly four numbers
        // means no pop-up is added.
        if (r.size() == 4) {
          std::array<double, 4> box{r[0], r[1], r[2], r[3]};
          if (options.offset) {
            box[0] += options.offset->first;
            box[2] += options.offset->first;
            box[1] += options.offset->second;
            box[3] += options.offset->second;
          }
          const std::string* open = popup->attribute("open");
          if (auto added = add_popup(document, page_ref, *ref, box, open != nullptr && *open == "yes", memo); !added)
            return std::unexpected(DataError::cos(added.error()));
        }
      }
      ++report.comments;
    }

    for (const auto& [reply, parent_name] : pending) {
      std::optional<ObjRef> parent;
      // Names from the file win; the document is searched only when the file placed no comment
      // under that name.
      if (const auto it = placed_names.find(parent_name); it != placed_names.end()) parent = it->second;
      if (!parent) parent = memo.by_name(document, parent_name);
      // A comment replying to itself would make every reply thread endless.
      if (!parent || *parent == reply) continue;
      if (auto linked = link_reply(document, reply, *parent, memo); !linked) return std::unexpected(linked.error());
    }
  }

  // Choosing a page, a seed or an offset makes this an import of comments alone. An offset dropped
  // above for not being finite counts as none, so field values are still read.
  if (!options.page && !options.seed && !options.offset) {
    if (const xml::Element* fields = (*root)->first_child("fields")) {
      std::vector<ValuePair> pairs;
      // The walk fills the whole list before any value is applied, so an error in the field tree
      // changes no field.
      if (auto walked = common::walk_xfdf(*fields, "", pairs, 0); !walked) return std::unexpected(walked.error());
      xfdf::apply_values(document, pairs, report);
    }
  }
  return report;
}

}  // namespace quarn_xfdf::import_detail

namespace quarn_xfdf::xfdf {

std::expected<Report, DataError> import_xfdf_with(quarn_cos::document::Document& document, std::string_view text,
                                                  const ImportOptions& options) {
  return import_detail::import_xfdf(document, text, options, nullptr);
}

}  // namespace quarn_xfdf::xfdf

// Importing an FDF file: its comments become annotations of their pages,
// with pop-ups and reply links, and then its field values are stored.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include "quarn_cos/document.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/fdf.hpp"
#include "quarn_xfdf/import.hpp"
#include "quarn_xfdf/xfdf.hpp"
#include "shared.hpp"

namespace quarn_xfdf::fdf {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Streams in the file are read up to this size.
constexpr std::uint64_t kStreamLimit = 1ull << 30;

// A 0-based page index below `count`: an integer, or a finite real without
// a fraction.
std::optional<std::size_t> page_of(const Object* value, std::size_t count) {
  if (value == nullptr) return std::nullopt;
  std::int64_t index = 0;
  if (value->kind() == Object::Kind::Integer) {
    index = *value->as_int();
  } else if (value->kind() == Object::Kind::Real) {
    const double d = *value->as_f64();
    // A negative real is no page; turning a huge one into an integer would
    // not be defined.
    if (!std::isfinite(d) || d != std::trunc(d) || d < 0) return std::nullopt;
    index = d >= 9.2233720368547758e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(d);
  } else {
    return std::nullopt;
  }
  if (index < 0 || static_cast<std::uint64_t>(index) >= count) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// The object layer refuses a file in which it finds no catalog before the
// FDF dictionary is looked for. Said that way, an FDF whose trailer simply
// lacks /Root would read as damaged PDF; its trailers tell which it is.
bool is_catalog_missing(const quarn_cos::CosError& error) {
  return error.kind() == quarn_cos::CosError::Kind::Syntax && error.msg() == "no document catalog found";
}

DataError catalog_refusal(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kTrailer = "trailer";
  const auto* at = bytes.data();
  const auto* end = bytes.data() + bytes.size();
  while ((at = std::search(at, end, kTrailer.begin(), kTrailer.end())) != end) {
    const std::size_t after = static_cast<std::size_t>(at - bytes.data()) + kTrailer.size();
    at += kTrailer.size();
    quarn_cos::parser::Lexer lexer(bytes, after);
    auto trailer = lexer.object();
    // A /Root that leads to no dictionary names no FDF dictionary either.
    if (trailer && trailer->is_dict() && trailer->as_dict()->reference("Root")) return DataError::not_form_data();
  }
  return DataError::unreadable("no /Root");
}

// Where a reply points in the file: the parent's reference there, and the
// name the parent carries, to find a comment already in the document.
struct ReplyLink {
  std::optional<ObjRef> parent;
  std::optional<std::string> name;
};

std::expected<void, DataError> import_annotations(Document& document, const Document& fdf, const Dict& body,
                                                  Budget& budget, Report& report) {
  const Object* annots = body.get("Annots");
  if (annots == nullptr) return {};
  const auto list = fdf.resolve(*annots);  // held for the whole walk
  const Array* array = list->as_array();
  if (array == nullptr) return {};

  std::vector<ObjRef> pages;
  for (const auto& page : quarn_model::pages(document)) pages.push_back(page.id);
  import_detail::AnnotMemo memo;
  std::unordered_map<ObjRef, ObjRef> placed;
  // By placed reference; a later placing under the same reference (a
  // namesake replaced) drops the earlier link.
  std::map<ObjRef, ReplyLink> links;

  for (const Object& element : *array) {
    const auto own = element.as_ref();
    Dict annotation;
    {
      const auto resolved = fdf.resolve(element);
      const Dict* dict = resolved->dict_or_stream_dict();
      if (dict == nullptr) continue;
      annotation = *dict;
    }
    std::optional<Object> irt = annotation.remove("IRT");
    std::optional<Dict> popup;
    if (auto value = annotation.remove("Popup")) {
      const auto resolved = fdf.resolve(*value);
      if (const Dict* dict = resolved->dict_or_stream_dict()) popup = *dict;
    }
    std::vector<ObjRef> visiting;
    if (own) visiting.push_back(*own);
    // Everything the comment carries comes along, made self-contained:
    // what it refers to in the file is copied in, and /P is set anew below.
    // Three kinds of entry stay behind: actions (a data file brings values
    // and comments, never something that runs when a comment is clicked),
    // /StructParent (a number into the other file's structure tree, which
    // here would name someone else's content) and the program's private
    // keys whose values cannot travel as text.
    for (auto key : {"A", "AA", "StructParent"}) annotation.remove(key);
    std::vector<std::string> private_keys;
    for (const auto& [key, value] : annotation)
      if (key.starts_with(quarn_cos::private_keys::kPrefix) && !xfdf::portable(value, 0)) private_keys.push_back(key);
    for (const auto& key : private_keys) annotation.remove(key);
    auto copied = deep(fdf, Object(std::move(annotation)), 0, visiting, budget);
    if (!copied) return std::unexpected(copied.error());
    Dict copy = std::move(*copied->as_dict_mut());
    const auto page = page_of(copy.get("Page"), pages.size());
    const auto subtype = copy.name("Subtype");
    if (!page || !subtype || !import_detail::is_comment_subtype(*subtype)) continue;
    copy.remove("Page");
    copy.set("P", Object(pages[*page]));

    auto ref = import_detail::place(document, pages[*page], std::move(copy), memo);
    if (!ref) return std::unexpected(DataError::cos(ref.error()));
    links.erase(*ref);
    if (popup) {
      if (const auto rect = common::rect_strict(fdf, popup->get("Rect"))) {
        bool open = false;
        if (const Object* value = popup->get("Open")) open = fdf.resolve(*value)->as_bool() == std::optional(true);
        if (auto added = import_detail::add_popup(document, pages[*page], *ref, *rect, open, memo); !added)
          return std::unexpected(DataError::cos(added.error()));
      }
    }
    if (own) placed.insert_or_assign(*own, *ref);
    if (irt) {
      ReplyLink link;
      link.parent = irt->as_ref();
      const auto target = fdf.resolve(*irt);
      if (const Dict* dict = target->dict_or_stream_dict()) link.name = common::text_of(fdf, *dict);
      links.insert_or_assign(*ref, std::move(link));
    }
    ++report.comments;
  }

  for (const auto& [reply, link] : links) {
    std::optional<ObjRef> parent;
    if (link.parent)
      if (const auto it = placed.find(*link.parent); it != placed.end()) parent = it->second;
    if (!parent && link.name) parent = memo.by_name(document, *link.name);
    if (!parent || *parent == reply) continue;
    if (auto linked = import_detail::link_reply(document, reply, *parent, memo); !linked)
      return std::unexpected(linked.error());
  }
  return {};
}

}  // namespace

std::expected<Report, DataError> import_fdf(Document& document, std::span<const std::uint8_t> bytes) {
  auto buffer = std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end());
  auto opened = Document::open_as(std::move(buffer), kStreamLimit);
  if (!opened) {
    if (is_catalog_missing(opened.error())) return std::unexpected(catalog_refusal(bytes));
    return std::unexpected(DataError::unreadable(opened.error().message()));
  }
  const Document& fdf = *opened;
  auto body = fdf_body(fdf);
  if (!body) return std::unexpected(body.error());

  Budget budget;
  std::vector<ValuePair> pairs;
  if (const Object* fields = body->get("Fields")) {
    const auto list = fdf.resolve(*fields);
    if (const Array* array = list->as_array()) {
      std::vector<ObjRef> visiting;
      if (auto walked = walk_fdf(fdf, *array, "", pairs, 0, visiting, budget); !walked)
        return std::unexpected(walked.error());
    }
  }

  Report report;
  if (auto annotations = import_annotations(document, fdf, *body, budget, report); !annotations)
    return std::unexpected(annotations.error());
  xfdf::apply_values(document, pairs, report);
  return report;
}

}  // namespace quarn_xfdf::fdf

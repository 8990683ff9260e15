#pragma once
// What the comment importers share: the comment vocabulary and a
// per-import memory of the annotations already read, so that no annotation
// is fetched and decoded again for every comment placed beside it.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_xfdf/error.hpp"
#include "quarn_xfdf/import.hpp"

namespace quarn_xfdf::import_detail {

// The PDF subtype of an XFDF comment element name (ASCII case ignored).
std::optional<std::string_view> subtype_for_element(std::string_view element);
// Whether the subtype (exact, with case) is one of the comment kinds.
bool is_comment_subtype(std::string_view subtype);

// What the importers need to know of one annotation object.
struct AnnotInfo {
  bool dict = false;
  // /NM resolved, when a string: its text.
  std::optional<std::string> nm_string;
  // /NM as a string or a name, as the lookup by name reads it.
  std::optional<std::string> nm_text;
  // A widget, a redaction, locked, or a field: never replaced by a namesake.
  bool protected_ = false;
  // A pop-up whose /Parent is stored directly as a reference.
  std::optional<quarn_cos::object::ObjRef> popup_parent;
};

// Every annotation object read during one import, read once. Each write the
// import makes to an annotation object forgets it.
class AnnotMemo {
 public:
  const AnnotInfo& info(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef ref);
  void forget(quarn_cos::object::ObjRef ref);

  // The first annotation listed by reference, in page order and /Annots
  // order, whose /NM reads as `name`. The index is built at the first call;
  // callers ask only once every comment of the import has been placed.
  std::optional<quarn_cos::object::ObjRef> by_name(const quarn_cos::document::Document& document,
                                                   std::string_view name);

 private:
  std::unordered_map<quarn_cos::object::ObjRef, AnnotInfo> seen_;
  std::optional<std::unordered_map<std::string, quarn_cos::object::ObjRef>> names_;
};

std::expected<quarn_cos::object::ObjRef, quarn_cos::CosError> place(quarn_cos::document::Document& document,
                                                                    quarn_cos::object::ObjRef page,
                                                                    quarn_cos::object::Dict annotation,
                                                                    AnnotMemo& memo);
std::expected<void, quarn_cos::CosError> add_popup(quarn_cos::document::Document& document,
                                                   quarn_cos::object::ObjRef page, quarn_cos::object::ObjRef parent,
                                                   const std::array<double, 4>& rect, bool open, AnnotMemo& memo);

// Sets the reply's /IRT to `parent`; the reply must be a dictionary.
std::expected<void, DataError> link_reply(quarn_cos::document::Document& document, quarn_cos::object::ObjRef reply,
                                          quarn_cos::object::ObjRef parent, AnnotMemo& memo);

// The XFDF import, also handing back every annotation placed (pop-ups not
// included), in document order.
std::expected<Report, DataError> import_xfdf(quarn_cos::document::Document& document, std::string_view text,
                                             const xfdf::ImportOptions& options,
                                             std::vector<quarn_cos::object::ObjRef>* placed);

}  // namespace quarn_xfdf::import_detail

/*
 * Reads two things out of a document's AcroForm dictionary without changing the document: the
 * state of its XFA form, and the report of a layout stored there under a private key. Both
 * functions walk from the root to the catalog and on to AcroForm, and give nullopt when a link
 * they test for is missing. They meet in the key kXfaLayout: xfa_shape only tells whether it is
 * present, while existing_layout reads the record behind it.
 */
#include "quarn_xfa/xfa.hpp"

#include <cmath>
#include <limits>
#include "quarn_cos/private_keys.hpp"

namespace quarn_xfa {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// A count stored as an integer or as a whole real number; anything else is 0.
// Out-of-range reals saturate before the limits apply.
std::uint32_t count_of(const Object* value, std::int64_t limit) {
  if (!value) return 0;
  std::int64_t n = 0;
  if (auto i = value->as_int()) {
    n = *i;
  } else if (auto f = value->as_f64(); f && std::isfinite(*f) && std::trunc(*f) == *f) {
    // Casting a double beyond the int64 range is undefined, so the bounds sit just inside 2^63,
    // about 9.223e18, and only values that fit reach the cast.
    if (*f >= 9.2e18) n = std::numeric_limits<std::int64_t>::max();
    else if (*f <= -9.2e18) n = std::numeric_limits<std::int64_t>::min();
    else n = static_cast<std::int64_t>(*f);
  }
  if (n < 1) return 0;
  // A stored 250000 pages with a limit of 100000 comes back as 100000; the limits passed here fit
  // 32 bits.
  return static_cast<std::uint32_t>(std::min(n, limit));
}

}  // namespace

namespace pdf::strip {

std::optional<XfaShape> xfa_shape(const Document& document) {
  auto root = document.root();
  if (!root) return std::nullopt;
  auto catalog = document.get(*root);
  const Dict* cat = catalog ? catalog->dict_or_stream_dict() : nullptr;
  if (!cat) return std::nullopt;
  const Object* form_entry = cat->get("AcroForm");
  if (!form_entry) return std::nullopt;
  auto form = document.resolve(*form_entry);
  const Dict* acro = form->dict_or_stream_dict();
  if (!acro || !acro->get("XFA")) return std::nullopt;
  // Only a resolved boolean true counts, and either the catalog or the AcroForm may carry it.
  auto is_true = [&](const Dict& d) {
    const Object* v = d.get("NeedsRendering");
    if (!v) return false;
    auto resolved = document.resolve(*v);
    return resolved->as_bool() == std::optional<bool>(true);
  };
  XfaShape shape;
  shape.needs_rendering = is_true(*cat) || is_true(*acro);
  if (const Object* fields = acro->get("Fields")) {
    auto resolved = document.resolve(*fields);
    const auto* array = resolved->as_array();
    shape.has_fields = array && !array->empty();
  }
  // Presence is enough here; existing_layout still gives nullopt when the entry is no dictionary.
  shape.laid_out = acro->get(private_keys::kXfaLayout) != nullptr;
  return shape;
}

std::optional<Report> existing_layout(const Document& document) {
  auto root = document.root();
  if (!root) return std::nullopt;
  auto catalog = document.get(*root);
  const Dict* cat = catalog->dict_or_stream_dict();
  if (!cat) return std::nullopt;
  const Object* form_entry = cat->get("AcroForm");
  if (!form_entry) return std::nullopt;
  auto form = document.resolve(*form_entry);
  const Dict* acro = form->dict_or_stream_dict();
  if (!acro) return std::nullopt;
  const Object* layout_entry = acro->get(private_keys::kXfaLayout);
  if (!layout_entry) return std::nullopt;
  auto layout = document.resolve(*layout_entry);
  const Dict* record = layout->dict_or_stream_dict();
  if (!record) return std::nullopt;

  Report report;
  if (const Object* w = record->get("Warnings")) {
    auto resolved = document.resolve(*w);
    if (const auto* array = resolved->as_array()) {
      // Array elements that are no strings are passed over.
      for (const auto& element : *array) {
        if (const auto* s = element.as_string()) report.warnings.push_back(s->to_text());
      }
    }
  }
  // Counts are taken as stored: a reference is not followed.
  report.page_count = count_of(record->get("Pages"), 100000);
  report.fields = count_of(record->get("Fields"), 1000000);
  return report;
}

}  // namespace pdf::strip


}  // namespace quarn_xfa

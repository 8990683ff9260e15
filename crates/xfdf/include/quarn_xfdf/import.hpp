#pragma once
// Bringing form data and comments into an open document: the entry that
// picks a reader by content, the XFDF, FDF and table readers, the step that
// stores field values, and the placing of imported comments on their pages.
//
// Every reader writes into the document as it goes and undoes nothing: the
// caller imports into a working copy and keeps it only on success.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/error.hpp"

namespace quarn_xfdf {

// What one import did.
struct Report {
  // Full names, in the order met, whose value the form refused.
  std::vector<std::string> unset;
  // Field values stored.
  std::size_t values = 0;
  // Annotations added.
  std::size_t comments = 0;

  bool operator==(const Report&) const = default;
};

// Imports a form-data file of any kind, found from its content (FDF, XFDF,
// plain XML, CSV or tab-separated text). An import that matched nothing
// fails with DataError::NoMatch.
std::expected<Report, DataError> import(quarn_cos::document::Document& document,
                                        std::span<const std::uint8_t> bytes);

// Field values from plain XML (one child element per field), CSV or
// tab-separated text (a header row and a value row).
std::expected<Report, DataError> import_table(quarn_cos::document::Document& document, std::string_view text);

// The pairs of tab-separated text: the first line names, the second values.
std::expected<std::vector<ValuePair>, DataError> tab_delimited(std::string_view text);

}  // namespace quarn_xfdf

namespace quarn_xfdf::xfdf {

// Stores each pair's value in the first field of that full name, with no
// document script run; read-only fields are filled and stay read-only.
// Names that match no field, push buttons and signatures are dropped;
// refused values are listed in `report.unset`. Every outcome is in the
// report: a flag that cannot be lifted or put back is passed over.
void apply_values(quarn_cos::document::Document& document, const std::vector<ValuePair>& pairs, Report& report);

// The first annotation, in page order and /Annots order, listed by reference
// and whose /NM (string or name) reads as `name`.
std::optional<quarn_cos::object::ObjRef> find_by_name(const quarn_cos::document::Document& document,
                                                      std::string_view name);

// Stores the annotation and lists it last on its page. A namesake (same /NM
// string) already on the page is replaced in place, under its own number,
// unless it is a widget, a redaction, locked or a field: then the new one
// loses its /NM instead. Redaction marks are made visible and given usable
// quadrilaterals. The appearance is generated where the drawing service can.
std::expected<quarn_cos::object::ObjRef, quarn_cos::CosError> place(quarn_cos::document::Document& document,
                                                                    quarn_cos::object::ObjRef page,
                                                                    quarn_cos::object::Dict annotation);

// Creates the pop-up of `parent`, linked both ways, and lists it on the page
// when the page's /Annots is a direct array.
std::expected<void, quarn_cos::CosError> add_popup(quarn_cos::document::Document& document,
                                                   quarn_cos::object::ObjRef page, quarn_cos::object::ObjRef parent,
                                                   const std::array<double, 4>& rect, bool open);

// How the comments of one XFDF import land. With none of them set the
// import reads field values as well.
struct ImportOptions {
  // Every comment goes to this page (0-based), whatever its `page` says.
  std::optional<std::size_t> page;
  // Comments are renamed "{seed}-{n}", n their position among the
  // `annots` children, and replies link only among themselves.
  std::optional<std::string> seed;
  // Added to every coordinate; both members finite.
  std::optional<std::pair<double, double>> offset;
};

std::expected<Report, DataError> import_xfdf_with(quarn_cos::document::Document& document, std::string_view text,
                                                  const ImportOptions& options);

}  // namespace quarn_xfdf::xfdf

#pragma once
// Reading the field tree of a document's interactive form. The reader only
// reads and never fails: what is missing or damaged is skipped, and every
// walk is bounded so a hostile file cannot make it loop or exhaust memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::read {

struct Fields {
  // Depth-first through /Fields, then the adopted ones.
  std::vector<Field> fields;
  // How many of them (at the end) were found only through page widgets.
  std::size_t adopted = 0;
};
using Enumeration = Fields;

// A document without a form answers an empty list; the error side is never
// taken and is kept so callers pass reads through like every other step.
std::expected<Fields, FormError> enumerate(const quarn_cos::document::Document& document);
std::vector<Field> fields(const quarn_cos::document::Document& document);

// The references of all pages in page-tree order: the page index of the
// form code is a position in this list.
std::vector<quarn_cos::object::ObjRef> page_refs(const quarn_cos::document::Document& document);

// A copy of the catalog's /AcroForm dictionary.
std::optional<quarn_cos::object::Dict> acroform(const quarn_cos::document::Document& document);

// Script streams decoded during one read share this many bytes, so a hostile
// form cannot make a read decode without end; value streams have as much.
inline constexpr std::uint64_t kScriptAllowance = 64ull << 20;
quarn_cos::budget::DecodeBudget script_allowance();

// The texts of a stored /V or /DV.
std::vector<std::string> values_of(const quarn_cos::document::Document& document,
                                   const std::optional<quarn_cos::object::Object>& value,
                                   quarn_cos::budget::DecodeBudget& allowance);

// The JavaScript of an action dictionary (/JS as a text string, or a stream
// decoded under the allowance and read as UTF-8).
std::optional<std::string> script(const quarn_cos::document::Document& document,
                                  const quarn_cos::object::Object& action,
                                  quarn_cos::budget::DecodeBudget& allowance);

// The standard actions of a field: its own /AA, or the /AA of its only widget.
af::Actions actions_of(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& field,
                       const std::vector<quarn_cos::object::ObjRef>& widgets,
                       quarn_cos::budget::DecodeBudget& allowance);

}  // namespace quarn_forms::read

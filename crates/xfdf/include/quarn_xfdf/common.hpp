#pragma once
// Small helpers shared by the form-data readers and writers: XML escaping,
// number text, number lists, colours, rectangles, annotation names, the
// nesting pre-check every XML reader runs, and the XFDF fields walk.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_xfdf/error.hpp"
#include "quarn_xfdf/xml.hpp"

namespace quarn_xfdf {

// A full field name with its value texts.
using ValuePair = std::pair<std::string, std::vector<std::string>>;

}  // namespace quarn_xfdf

namespace quarn_xfdf::common {

// Deepest element nesting any XML reader of form data accepts.
inline constexpr std::size_t kMaxXmlDepth = 1024;
// Node allowance of the XML tree reader.
inline constexpr std::size_t kMaxXmlNodes = 2'000'000;
// Deepest `field` nesting the fields walk accepts.
inline constexpr std::size_t kMaxFieldDepth = 64;

// The text without leading and trailing Unicode white space.
std::string_view trim_space(std::string_view text);

// Escapes for element content and double-quoted attributes; characters XML
// cannot hold are dropped.
std::string esc(std::string_view text);
// Fixed point with at most four decimals, trailing zeros dropped, never "-0".
std::string n(double value);
// Numbers separated by commas, semicolons or spaces; pieces that are not
// numbers are skipped; any non-finite number empties the whole list.
std::vector<double> csv(std::string_view text);
std::vector<double> nums_of(const quarn_cos::document::Document& document,
                            const quarn_cos::object::Object* object);
// Exactly four finite numbers, in stored order.
std::optional<std::array<double, 4>> rect_strict(const quarn_cos::document::Document& document,
                                                 const quarn_cos::object::Object* object);
// The annotation's /NM as text.
std::optional<std::string> text_of(const quarn_cos::document::Document& document,
                                   const quarn_cos::object::Dict& dict);
// "#RRGGBB" (any number of leading "#") as three channels in 0..1.
std::optional<std::array<double, 3>> parse_hex(std::string_view text);
// Measures element nesting without building a tree, so that a deeply nested
// file is refused before the tree reader recurses into it.
std::expected<void, DataError> check_form_xml_depth(std::string_view xml);

// Appends the value pairs of a `fields` (or `field`) element's `field`
// children, depth first.
std::expected<void, DataError> walk_xfdf(const xml::Element& element, const std::string& prefix,
                                         std::vector<ValuePair>& pairs, std::size_t depth);

}  // namespace quarn_xfdf::common

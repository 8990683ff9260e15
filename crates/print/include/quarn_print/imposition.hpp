#pragma once
// The print-ready PDF: a new file whose pages are the physical sheet sides
// of a print run, each drawing its cells through one Form XObject per
// printed source page (its content plus the appearances of the annotations
// that print). Also the annotation print filter that printing as pictures
// applies before rendering.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_print/error.hpp"
#include "quarn_print/settings.hpp"

namespace quarn_print::imposition {

// Mixed into the identifier of every file the print library writes, so the
// same run gives the same bytes.
inline constexpr std::uint64_t kIdSeed = 0x7175'6172'6e70'7274ull;  // "quarnprt"

// The print-ready PDF of the document with the settings. The source is not
// changed; its outline, information dictionary and old page tree are not
// carried over, its optional-content properties are.
std::expected<std::vector<std::uint8_t>, PrintError> impose(const quarn_cos::document::Document& document,
                                                            const settings::Settings& settings);

// Whether the annotation prints with that content choice: its flags say
// print and not hidden, its type belongs to the choice, and no
// optional-content group it belongs to is off in the document's default
// view (which printing sets from the layers the user sees).
bool prints(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& annotation,
            settings::Content content);

// Every page's /Annots reduced to the annotations that print, and with
// FormFieldsOnly the page content taken out.
void keep_printed(quarn_cos::document::Document& document, settings::Content content);

// The page's content streams decoded and joined, each followed by a space;
// empty for a page without /Contents. A stream that fails to decode is left
// out while the budget lasts; none once the budget is used up.
std::optional<std::vector<std::uint8_t>> decoded_contents(const quarn_cos::document::Document& document,
                                                          const quarn_cos::object::Dict& page,
                                                          quarn_cos::budget::DecodeBudget& budget);

// A content stream of the print-ready PDF, Flate-compressed whatever its
// length, so that every sheet and form carries the same filter.
quarn_cos::object::Stream content_stream(quarn_cos::object::Dict dict, std::span<const std::uint8_t> data);

// Four decimals at most, no trailing zeros or point, never "-0".
std::string n(double value);
// The object layer's text of the number as a real.
std::string geometry_number(double value);

}  // namespace quarn_print::imposition

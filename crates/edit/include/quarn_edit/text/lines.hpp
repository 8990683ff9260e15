#pragma once
// The door to a page's content for the editing components: the page by
// index, its content streams decoded under one allowance, the content unit
// of an operator, form XObjects named by `Do` resolved under nesting and
// volume limits, the rebuilt `Contents` after rewriting; and the page's
// text read into lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <utility>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_model/page.hpp"

namespace quarn_edit::text::lines {

inline constexpr std::size_t kFormNesting = 50;
inline constexpr std::uint64_t kFormsPerReading = 50000;

// (Contents entry as written, decoded bytes); the bytes are empty when the
// entry is not a stream or could not be decoded.
using ContentStreams = std::vector<std::pair<quarn_cos::object::Object, quarn_cos::Buffer>>;

struct FormCall {
  quarn_cos::Buffer data;
  quarn_cos::object::ObjectPtr form;
  // Only when the form's Resources is written as an indirect reference.
  quarn_cos::object::ObjectPtr resources;
  quarn_content::Matrix matrix;
  std::optional<quarn_cos::object::ObjRef> reference;
};

struct FormBudget {
  quarn_cos::budget::DecodeBudget budget = quarn_cos::budget::DecodeBudget::page();
  std::uint64_t forms_entered = 0;
  bool limited = false;
};

std::expected<quarn_model::Page, EditError> page_dict(const quarn_cos::document::Document& document,
                                                      std::size_t page);

std::expected<ContentStreams, EditError> content_streams(const quarn_cos::document::Document& document,
                                                         const quarn_cos::object::Dict& dict);
std::expected<ContentStreams, EditError> content_streams_within(const quarn_cos::document::Document& document,
                                                                const quarn_cos::object::Dict& dict,
                                                                quarn_cos::budget::DecodeBudget& budget);

// The page's content streams joined as one content, for parsing and splicing.
quarn_content::Pieces join(const ContentStreams& streams);

std::size_t unit_of_op(const std::vector<quarn_content::Op>& ops, const quarn_content::Pieces& joined,
                       std::size_t op);

std::optional<FormCall> form_call(const quarn_cos::document::Document& document,
                                  const quarn_cos::object::Dict& resources, std::string_view name,
                                  const quarn_content::Matrix& ctm,
                                  const std::vector<quarn_cos::object::ObjRef>& form_stack, FormBudget& budget);

quarn_cos::object::Object rewritten_contents(quarn_cos::document::Document& document, const ContentStreams& streams,
                                             const std::vector<std::string>& contents);

// What a splice does at one operator index: the operators written before
// (or, when `goes`, in place of) that operator.
struct SpliceChoice {
  std::vector<quarn_content::Op> replacement;
  bool goes = false;
};

// Applies the choices to the joined content and returns one byte string per
// content stream; bytes outside the edited operators are copied unchanged.
// The choice function is asked once for every index from 0 to the operator
// count (the last call stands for the place after the last operator).
std::vector<std::string> splice(const quarn_content::Pieces& joined, const std::vector<quarn_content::Op>& ops,
                                const std::function<SpliceChoice(std::size_t)>& choice);

// The page's text lines in content order (its own content streams only).
std::expected<std::vector<TextLine>, EditError> text_lines(const quarn_cos::document::Document& document,
                                                           std::size_t page);
// What a reading of the lines keeps beyond their text.
struct LineReading {
  // Every run of a line also keeps its glyphs' boxes.
  bool glyph_boxes = false;
  // The text of the forms the page draws is read too, at the page's Do that
  // drew each, whose content stream and operator its lines take. Forms are
  // followed under the page's decode allowance, kFormNesting deep and
  // kFormsPerReading in all; a form past those is not read.
  bool forms = false;
};
// With `use_properties`, the page's /Properties resource gives the property
// lists that marked content names (a form's, that form's own).
std::expected<std::vector<TextLine>, EditError> text_lines_in(const quarn_cos::document::Document& document,
                                                              const quarn_model::Page& page,
                                                              bool use_properties, LineReading reading = {});
// The lines as the redaction audit reads them: text_lines_in without the
// properties flag, every run keeping its glyphs' boxes, the forms read too.
std::expected<std::vector<TextLine>, EditError> glyph_text_lines(const quarn_cos::document::Document& document,
                                                                 const quarn_model::Page& page);

// Whether a string from another text object may continue the line.
bool compatible_word(const TextLine& line, const interp::Shown& shown);
std::array<double, 3> fill_color(const std::vector<quarn_content::Op>& ops);
bool same_font(const TextLine& line, const interp::Shown& shown);
bool same_style(const TextLine& line, const interp::Shown& shown);

// All the text a page shows, forms included, in drawing order; the flag
// tells whether a limit refused a form.
std::expected<std::pair<std::vector<TextLine>, bool>, EditError> reading_lines(
    const quarn_cos::document::Document& document, std::size_t page);
// The same, reading the fonts named by reference once for all the pages
// walked with one store (see quarn_content::FontStore).
std::expected<std::pair<std::vector<TextLine>, bool>, EditError> reading_lines(
    const quarn_cos::document::Document& document, std::size_t page, quarn_content::FontStore* fonts);

// A page's content decoded, joined and parsed once for several readings of
// the page (its text, its pictures, its background): each reading starts
// from `budget` as its own decoding of the content would have left it, so
// it reads what it reads alone, and the page's operators are held once
// instead of once per reading.
struct PageContent {
  quarn_model::Page page;
  std::size_t streams = 0;  // the /Contents entries joined
  quarn_content::Pieces joined;
  quarn_content::Parsed parsed;
  quarn_cos::budget::DecodeBudget budget = quarn_cos::budget::DecodeBudget::page();
};
std::expected<PageContent, EditError> page_content(const quarn_cos::document::Document& document,
                                                   std::size_t page);
// The same, decoded and joined but not parsed yet (`parsed` is empty until
// the caller sets it to `joined.parse()`): for a caller that weighs a page's
// bytes before it holds their parse, which is many times their size.
std::expected<PageContent, EditError> page_content_unparsed(const quarn_cos::document::Document& document,
                                                            std::size_t page);
// reading_lines of a page whose content was read before; one whose parse
// is not held is read as it is parsed, a batch at a time.
std::expected<std::pair<std::vector<TextLine>, bool>, EditError> reading_lines(
    const quarn_cos::document::Document& document, const PageContent& content, quarn_content::FontStore* fonts);

// The operators a reader of unparsed content holds at once.
constexpr std::size_t kReadBatch = 512;
// The page's operators in order: those of `parsed` in one batch, or, while
// it is empty, those of `joined` as they are parsed, kReadBatch at a time
// (the parse of a page is many times its bytes), until `fn` answers false.
void each_batch(const PageContent& content, const std::function<bool(std::span<const quarn_content::Op>)>& fn);

}  // namespace quarn_edit::text::lines

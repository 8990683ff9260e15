/*
 * Puts a new stream after a page's content without letting that content's leftovers affect it.
 * place_on_top first runs the page through an interpreter with OpenAtEnd as its device, which
 * counts the graphics states and marked sections still open at the end. It then builds a new
 * Contents array: the old entries, bracketed by two wrapper streams if anything was left open, and
 * the new stream last. The page dictionary is changed only as the final step.
 */
#include "flatten_place.hpp"

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_edit::flatten::detail {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

std::string number(double value) {
  // The negated comparison also catches NaN, which is written as "0".
  if (!(std::fabs(value) >= 0.0005)) return "0";
  std::string text = quarn_platform::numbers::format_fixed(value, 3);
  // Zeros are stripped only behind a point: "12.500" becomes "12.5" and "3.000" becomes "3", while
  // the zeros of a text like "100" must stay.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text == "-0") return "0";
  return text;
}

namespace {

// What the page's own content leaves open at its end: q operators and
// marked-content sections. Forms are not entered: whatever they open they
// close themselves.
class OpenAtEnd : public quarn_content::Device {
 public:
  // Overwritten after each operator, so the value that remains is the depth at the end of the
  // content.
  void after(std::size_t, const quarn_content::Op&, const quarn_content::GraphicsState& state) override {
    saved = state.depth;
  }
  bool enter_form(const quarn_content::FormDraw&) override { return false; }
  void unsaved(std::size_t, const quarn_content::Op&) override { ++past_limit; }
  void begin_marked(const quarn_content::Marked&) override { ++marked; }
  void end_marked(const quarn_content::Marked&, std::size_t) override {
    // A surplus end is ignored; the unsigned count would otherwise wrap around.
    if (marked > 0) --marked;
  }

  std::size_t saved = 0;
  std::size_t marked = 0;
  std::size_t past_limit = 0;
};

ObjRef add_tagged(Document& document, std::string_view kind, std::string_view text) {
  Dict dict;
  dict.set(std::string(quarn_cos::private_keys::kMark), Object::name(kind));
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return document.add(Object(Stream::flate(std::move(dict), bytes)));
}

}  // namespace

std::expected<void, EditError> place_on_top(Document& document, ObjRef page_ref, const Dict& page,
                                            std::string_view kind, std::string_view content) {
  OpenAtEnd open;
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Options options;
  options.read_text = false;
  options.read_paths = false;
  options.read_colour = false;
  {
    quarn_content::Interpreter interpreter(document, open, budget, options);
    interpreter.run_page(page);
  }
  if (open.past_limit > 0) {
    return std::unexpected(EditError("the page's marked content is nested too deeply to add anything on top of it"));
  }

  Array entries;
  if (const Object* contents = page.get("Contents")) {
    auto resolved = document.resolve(*contents);
    if (const Array* list = resolved->as_array()) {
      // An array is copied entry by entry, while a single stream keeps its original reference. A
      // missing or null Contents leaves the list empty.
      entries = *list;
    } else if (!contents->is_null()) {
      entries.push_back(*contents);
    }
  }

  Array result;
  const bool wrap = open.saved > 0 || open.marked > 0;
  if (wrap) result.push_back(Object(add_tagged(document, "Wrap", "q %QUARN\n")));
  for (auto& entry : entries) result.push_back(std::move(entry));
  if (wrap) {
    std::string close;
    // Sections are closed before states, and the last Q matches the wrapper's own q. With one
    // section and two states open this gives EMC, Q, Q, Q.
    for (std::size_t i = 0; i < open.marked; ++i) close += "\nEMC";
    for (std::size_t i = 0; i < open.saved; ++i) close += "\nQ";
    close += "\nQ %QUARN\n";
    result.push_back(Object(add_tagged(document, "Wrap", close)));
  }
  result.push_back(Object(add_tagged(document, kind, content)));

  auto written = document.update_dict(page_ref.num, page_ref.generation,
                                      [&](Dict& d) { d.set("Contents", Object(std::move(result))); });
  if (!written) return std::unexpected(EditError(written.error().message()));
  return {};
}

}  // namespace quarn_edit::flatten::detail

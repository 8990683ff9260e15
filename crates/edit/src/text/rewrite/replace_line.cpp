// Replacing the text of one line in place. The line's show operators go and
// the new text is shown where the first of them stood, under the state that
// operator ran in: the line keeps its position, its size and its spacing,
// and the font that follows is the line's own again.

#include <fmt/format.h>

#include <string>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/geometry.hpp"
#include "quarn_edit/text/indic.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_edit/text/rewrite_block.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_edit/text/standard_font.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_edit::text::rewrite {

using quarn_content::Op;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Name;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

namespace {

// The codes are copied byte for byte, zero bytes included; they are font codes, not text to be
// converted.
Object bytes_operand(const std::vector<std::uint8_t>& bytes) {
  return Object(PdfString{std::string(bytes.begin(), bytes.end()), false});
}

Object name_operand(std::string_view name) {
  return Object(Name{std::string(name)});
}

}  // namespace

// Reported when a line's operator indices no longer fit the operators parsed from the page.
EditError content_changed() {
  return EditError("the page's content changed");
}

// A name that is absent and an entry that is no dictionary both give nullopt.
std::optional<Dict> font_resource(const Document& document, const Dict& fonts, std::string_view name) {
  const Object* value = fonts.get(name);
  if (!value) return std::nullopt;
  return document.dict(*value);
}

std::optional<interp::Metrics> font_metrics(const Document& document, const Dict& fonts,
                                            std::string_view name) {
  auto font = font_resource(document, fonts, name);
  if (!font) return std::nullopt;
  return interp::Metrics::from_dict(document, *font);
}

// Walks back from index to the nearest Tf: with Tf at 1 and 3 and index 5, the one at 3 decides.
// If that one has no numeric size the result is nullopt, and earlier ones are not tried.
std::optional<double> font_size_before(std::span<const Op> ops, std::size_t count, std::size_t index) {
  index = std::min({index, count, ops.size()});
  for (std::size_t i = index; i-- > 0;) {
    if (quarn_content::op_code(ops[i].name) != quarn_content::OpCode::Tf) continue;
    if (ops[i].operands.size() < 2) return std::nullopt;
    const Object& size = ops[i].operands[1];
    if (auto n = size.as_f64()) return *n;
    return std::nullopt;
  }
  return std::nullopt;
}

// Returns the name of the substitute font, or nullopt when the line's own font shows the text. The
// page dictionary is changed only by the update at the end, so an earlier error leaves its
// Contents and Resources as they were.
std::expected<std::optional<std::string>, EditError> replace_line_with_limit(Document& document,
                                                                             std::size_t page,
                                                                             std::size_t line,
                                                                             std::string_view text) {
  // One line of text, and the line itself.
  std::string t1(text);
  // Each break character becomes one space, so a CR LF pair gives two.
  for (char& c : t1)
    if (c == '\n' || c == '\r') c = ' ';
  auto read = lines::text_lines(document, page);
  if (!read) return std::unexpected(read.error());
  // Arguments count from 0, the message from 1.
  if (line >= read->size())
    return std::unexpected(EditError(fmt::format("page {} has no line {}", page + 1, line + 1)));
  const TextLine l = (*read)[line];
  if (l.encoding_error) return std::unexpected(EditError(*l.encoding_error));

  // What goes with it.
  DropSet drop = coincident_ops(*read, {&(*read)[line]});
  // The line's own operators are always in the set, which the splice below relies on to remove the
  // first show.
  drop.insert(l.ops.begin(), l.ops.end());
  if (auto r = refuse_clipping_text(*read, drop); !r) return std::unexpected(r.error());

  // The page, its fonts and its operators.
  auto page_entry = lines::page_dict(document, page);
  if (!page_entry) return std::unexpected(page_entry.error());
  // Both dictionaries are working copies; font entries added to them reach the page only through
  // the final update.
  Dict resources = place::resource_dict(document, page_entry->dict, "Resources");
  Dict fonts = place::resource_dict(document, resources, "Font");
  auto streams = lines::content_streams(document, page_entry->dict);
  if (!streams) return std::unexpected(streams.error());
  const auto joined = lines::join(*streams);
  const auto parsed = joined.parse();
  const std::vector<Op>& ops = parsed.ops;
  // The indices come from reading the lines, while ops is parsed separately here, so the first one
  // is checked before it is used.
  if (l.ops.empty() || l.ops.front() >= ops.size()) return std::unexpected(content_changed());
  const std::size_t first_show = l.ops.front();

  // Whether the line's own font shows the text.
  const auto metrics = font_metrics(document, fonts, l.font_resource);
  // v, with the indic step, is what the line's own font is given. The substitute fonts below start
  // again from t1 without that step.
  const std::string t2 = (metrics && metrics->legacy_indic) || l.legacy_indic ? indic::to_visual(t1) : t1;
  const std::string v = bidi::to_visual(t2);
  // The metrics test has to come first, as the other two dereference them.
  const bool usable = metrics && fallback::source_encodes(*metrics, v) &&
                      fallback::source_holds(*metrics, t1, fallback::shown_in(*read, l.font_resource));

  // The line move and spacing the removed operator carried.
  std::vector<Op> emitted;
  const Op& shown = ops[first_show];
  const quarn_content::OpCode shown_code = quarn_content::op_code(shown.name);
  // The double quote operator sets word and character spacing, moves to the next line and then
  // shows. Its settings outlast it, so with operands 2 and 0.5 the replacement starts with 2 Tw,
  // 0.5 Tc and T*, or later text would change. A missing operand reads as 0.
  if (shown_code == quarn_content::OpCode::dquote) {
    auto operand = [&](std::size_t i) { return i < shown.operands.size() ? shown.operands[i] : Object(0); };
    emitted.push_back(Op::make("Tw", {operand(0)}));
    emitted.push_back(Op::make("Tc", {operand(1)}));
    emitted.push_back(Op::make("T*", {}));
  } else if (shown_code == quarn_content::OpCode::quote) {
    // Later line moves count from the start of this line, so without T* they would all land one
    // line off.
    emitted.push_back(Op::make("T*", {}));
  }

  // Also tells the final update whether Resources has to be written.
  std::optional<std::string> label;
  if (usable) {
    // The line's own font.
    const double size = l.state.font ? l.state.size : l.size;
    const double space = fallback::source_space(document, fonts.entries(), *metrics);
    auto show = fallback::source_show(*metrics, v, size, space, l.state.char_spacing, l.state.word_spacing);
    if (!show) return std::unexpected(show.error());
    emitted.insert(emitted.end(), show->begin(), show->end());
  } else {
    // A standard font of the line's family, else fallback glyphs.
    const std::string v0 = bidi::to_visual(t1);
    // The size becomes a Tf operand, so it is taken from the Tf before the line; l.size serves
    // only when none can be read.
    const double size = font_size_before(ops, ops.size(), first_show).value_or(l.size);
    if (!fallback::needs_type3(t1)) {
      const auto bytes = quarn_fonts::win_ansi(v0);
      const auto chars = quarn_fonts::pdf::decode_utf8(v0);
      // A question mark in the bytes means a character without a code, unless the text itself has
      // one there: "a?" passes, but a character that merely turned into "?" is refused.
      for (std::size_t i = 0; i < chars.size() && i < bytes.size(); ++i)
        if (chars[i] != U'?' && bytes[i] == '?')
          return std::unexpected(
              EditError(fmt::format("\"{}\" has characters neither {} nor Helvetica can show", t1, l.font)));
      const std::string base(added::types::base_font(fallback::source_family(l.font), l.bold, l.italic));
      // A new entry goes into the local fonts, which is why they are stored whenever label is set.
      const std::string resource = add_standard_font(document, fonts, "TQEd", base);
      emitted.push_back(Op::make("Tf", {name_operand(resource), interp::number(size)}));
      emitted.push_back(Op::make("Tj", {bytes_operand(bytes)}));
      // Tf stays in force after the show, so the line's font is selected again; otherwise
      // following text without its own Tf would be drawn in the substitute.
      emitted.push_back(Op::make("Tf", {name_operand(l.font_resource), interp::number(size)}));
      label = base;
    } else {
      auto built = fallback::type3_font(document, fonts, t1, l.bold);
      if (!built) return std::unexpected(built.error());
      // The font is built from the characters in t1, but the codes follow the visual order in v0.
      auto runs = fallback::type3_encode(*built, v0);
      if (!runs)
        return std::unexpected(
            EditError(fmt::format("\"{}\" can't be shown by the {} fallback", t1, built->family)));
      for (const auto& run : *runs) {
        // Runs can name different font resources, so each selects its own.
        emitted.push_back(Op::make("Tf", {name_operand(run.resource), interp::number(size)}));
        emitted.push_back(Op::make("Tj", {bytes_operand(run.codes)}));
      }
      emitted.push_back(Op::make("Tf", {name_operand(l.font_resource), interp::number(size)}));
      label = fmt::format("{} Type3", built->family);
    }
  }

  // The splice, and the page changed in one step.
  auto rewritten = lines::splice(joined, ops, [&](std::size_t i) {
    // With line operators 4 and 6, the new text replaces 4 and 6 just disappears. Dropped
    // operators of other lines get no replacement either.
    lines::SpliceChoice c;
    if (i == first_show) c.replacement = emitted;
    c.goes = drop.contains(i);
    return c;
  });
  Object contents = lines::rewritten_contents(document, *streams, rewritten);
  if (label) resources.set("Font", Object(fonts));
  // Contents and Resources change in the same update, so the page never selects a substitute font
  // that its resources lack.
  auto stored = document.update_dict(page_entry->id.num, page_entry->id.generation, [&](Dict& d) {
    d.set("Contents", std::move(contents));
    if (label) d.set("Resources", Object(resources));
  });
  if (!stored) return std::unexpected(EditError::cos(stored.error()));
  return label;
}

// Pruning has to follow the replacement, since only then is a fallback font that just the old text
// selected unused. It reports nothing, so the result is that of the replacement alone.
std::expected<std::optional<std::string>, EditError> replace_line(Document& document, std::size_t page,
                                                                  std::size_t line, std::string_view text) {
  auto replaced = replace_line_with_limit(document, page, line, text);
  if (replaced) fallback::drop_unused_fallback_fonts(document, page);
  return replaced;
}

}  // namespace quarn_edit::text::rewrite

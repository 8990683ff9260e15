/*
 * Shows and measures replacement text with a font the document already uses. Text the font can
 * encode whole goes out as one string; otherwise it is cut at its spaces, the pieces are encoded
 * one by one and the gaps between them become position adjustments. source_width follows the same
 * two paths as source_show, so both have to change together. The width of a gap is passed in, and
 * source_space finds one in the font or in a namesake. Checks of whether the font can carry a
 * text, and helpers for font names and embedded programs, complete the code.
 */
#include "quarn_edit/text/source_font.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "quarn_edit/text/interp.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/pdf/embedded.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::fallback {

using quarn_content::Op;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// Pieces of the text between U+0020 spaces; consecutive spaces give empty
// pieces, so n spaces always give n + 1 pieces.
std::vector<std::string_view> space_pieces(std::string_view text) {
  // For example, "a  b" gives "a", "" and "b", and an empty text gives one empty piece.
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(' ', from);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(from));
      return pieces;
    }
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

Op shown(const std::vector<std::uint8_t>& bytes) {
  return Op::make("Tj", {Object::string(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))});
}

// The advance of encoded bytes, each code adding its width and the
// character spacing.
double encoded_width(const SourceMetrics& metrics, const std::vector<std::uint8_t>& bytes, double size,
                     double char_spacing, double word_spacing, bool word_spaces) {
  double width = 0;
  for (const auto& [code, length] : metrics.codes(bytes)) {
    // Widths are fractions of the font size: a width of 0.5 at size 10 with a character spacing of
    // 0.2 adds 5.2.
    width += metrics.width(code) * size + char_spacing;
    // Word spacing applies to the single-byte code 32 only, never to a
    // multi-byte code that happens to have that value.
    if (word_spaces && length == 1 && code == 32) width += word_spacing;
  }
  return width;
}

// The advance of a single space, when the font encodes one.
std::optional<double> space_width(const SourceMetrics& metrics) {
  auto bytes = metrics.encode(" ");
  if (!bytes) return std::nullopt;
  double width = 0;
  for (const auto& [code, length] : metrics.codes(*bytes)) width += metrics.width(code);
  return width;
}

std::string_view after_last_plus(std::string_view name) {
  const auto plus = name.rfind('+');
  return plus == std::string_view::npos ? name : name.substr(plus + 1);
}

bool has_subset_tag(std::string_view name) {
  if (name.size() <= 6 || name[6] != '+') return false;
  for (std::size_t i = 0; i < 6; ++i)
    if (name[i] < 'A' || name[i] > 'Z') return false;
  return true;
}

bool contains_any(std::string_view name, std::initializer_list<std::string_view> keys) {
  for (auto key : keys)
    if (name.find(key) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::expected<std::vector<Op>, EditError> source_show(const SourceMetrics& metrics, std::string_view text,
                                                      double size, double space, double char_spacing,
                                                      double word_spacing) {
  if (auto bytes = metrics.encode(text)) return std::vector<Op>{shown(*bytes)};
  // A TJ number is in thousandths of the font size and moves backwards when positive, hence the
  // minus sign. Neither spacing is applied to a TJ number, so both are added in here. At size 10,
  // a space of 0.25 with a word spacing of 1 gives -350, which moves on by 3.5.
  const double gap = -1000.0 * ((word_spacing + char_spacing) / size + space);
  // A size of zero ends here, since the division then gives infinity or NaN.
  if (!std::isfinite(gap)) return std::unexpected(EditError(kInvalidSpaceAdvance));
  const Object gap_number = interp::number(gap);
  std::vector<Op> ops;
  bool first = true;
  for (auto piece : space_pieces(text)) {
    // Every space gets its own adjustment, so two spaces in a row give two of them with no string
    // between.
    if (!first) ops.push_back(Op::make("TJ", {Object(quarn_cos::object::Array{gap_number})}));
    first = false;
    if (piece.empty()) continue;
    auto bytes = metrics.encode(piece);
    if (!bytes) return std::unexpected(EditError(kCannotShowReplacement));
    ops.push_back(shown(*bytes));
  }
  return ops;
}

double source_width(const SourceMetrics& metrics, std::string_view text, double size, double space,
                    double char_spacing, double word_spacing) {
  if (auto bytes = metrics.encode(text)) return encoded_width(metrics, *bytes, size, char_spacing, word_spacing, true);
  double width = 0;
  std::size_t spaces = 0;
  for (auto piece : space_pieces(text)) {
    // A piece the font cannot encode adds no width here, whereas source_show returns an error for
    // it.
    if (auto bytes = metrics.encode(piece)) width += encoded_width(metrics, *bytes, size, char_spacing, 0, false);
  }
  for (char c : text) spaces += c == ' ';
  // This is the same gap source_show writes: size 10, space 0.25 and word spacing 1 again give 3.5
  // per space.
  return width + static_cast<double>(spaces) * (size * space + char_spacing + word_spacing);
}

double source_space(const quarn_cos::document::Document& document, PageFonts fonts, const SourceMetrics& metrics) {
  // The font's own space comes first, then that of a font in the list with the same name once any
  // subset tag is cut off, and kDefaultSpace last.
  if (auto own = space_width(metrics)) return *own;
  const std::string_view wanted = after_last_plus(metrics.font_name);
  for (const auto& [name, value] : fonts) {
    const auto held = document.resolve(value);
    const Dict* dict = held->dict_or_stream_dict();
    if (!dict) continue;
    const auto other = SourceMetrics::from_dict(document, *dict);
    if (after_last_plus(other.font_name) != wanted) continue;
    if (auto width = space_width(other)) return *width;
  }
  return kDefaultSpace;
}

bool source_encodes(const SourceMetrics& metrics, std::string_view text) {
  // A substituted font is drawn by the viewer with a face of its own through
  // WinAnsi, whatever the font's encoding claims.
  if (metrics.unembedded && !metrics.legacy_indic) {
    for (char32_t ch : quarn_platform::utf8::decode_lossy(text))
      if (ch != U'\t' && !quarn_fonts::win_ansi_byte(ch)) return false;
  }
  // Spaces need no code of their own, because source_show can replace them with gaps.
  for (auto piece : space_pieces(text))
    if (!metrics.encode(piece)) return false;
  return true;
}

std::u32string shown_in(std::span<const TextLine> lines, std::string_view resource) {
  std::u32string shown;
  for (const TextLine& line : lines)
    if (line.font_resource == resource) shown += quarn_platform::utf8::decode_lossy(line.text);
  // source_holds looks characters up by binary search, so the result has to be sorted.
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  return shown;
}

bool source_holds(const SourceMetrics& metrics, std::string_view text, std::u32string_view shown) {
  // A font that is no subset, and any composite font, passes without a look at the characters. For
  // the rest, every character other than white space has to be among those already shown.
  if (!metrics.subset || metrics.composite) return true;
  for (char32_t ch : quarn_platform::utf8::decode_lossy(text)) {
    if (interp::is_white(ch)) continue;
    if (!std::binary_search(shown.begin(), shown.end(), ch)) return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> source_program(const quarn_cos::document::Document& document,
                                                        const Dict& fonts, std::string_view resource) {
  const Object* entry = fonts.get(resource);
  if (!entry) return std::nullopt;
  const auto held = document.resolve(*entry);
  const Dict* font = held->dict_or_stream_dict();
  if (!font) return std::nullopt;
  // A subset lacks the glyphs of characters the old text did not use.
  if (has_subset_tag(SourceMetrics::from_dict(document, *font).font_name)) return std::nullopt;
  auto program = quarn_fonts::pdf::embedded_sfnt(document, *font);
  if (!program || !quarn_fonts::embedding::validate(*program)) return std::nullopt;
  return program;
}

added::types::Family source_family(std::string_view name) {
  const std::string lower = quarn_platform::ascii::lower(name);
  using added::types::Family;
  // The order decides names with several matches: "dejavu sans mono" meets "mono" first, and
  // "sans-serif" meets "sans" before "serif".
  if (contains_any(lower, {"courier", "mono", "consolas", "menlo", "monaco", "lucida console"})) return Family::Courier;
  if (contains_any(lower, {"sans"})) return Family::Helvetica;
  if (contains_any(lower, {"times", "serif", "roman", "mincho", "cambria", "georgia", "palatino", "garamond"}))
    return Family::Times;
  return Family::Helvetica;
}

std::string_view strip_subset_tag(std::string_view name) {
  if (!has_subset_tag(name)) return name;
  // Cutting before a continuation byte would leave a broken character.
  if (name.size() > 7 && (static_cast<unsigned char>(name[7]) & 0xC0) == 0x80) return name;
  return name.substr(7);
}

}  // namespace quarn_edit::text::fallback

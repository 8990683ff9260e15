/*
 * Judges whether a paragraph's own font can carry its new text, and builds the encoder that turns
 * pieces of text into runs of a font resource name and bytes. source_font does the judging: it
 * reads the font's metrics, tests the text against the encoding and, for a Type 3 font, against
 * the glyph procedures. choose_font makes the encoder from what its request holds: metrics of a
 * source font first, then a Type 3 fallback, then a standard font it adds itself. It does not call
 * source_font, so the caller carries the verdict from one to the other. The encoders own what they
 * capture and do not depend on the request staying alive.
 */
#include "quarn_edit/text/font_choice.hpp"

#include "quarn_edit/text/standard_font.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/text/indic.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_edit/text/standard_font.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_edit::text::rewrite {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_fonts::pdf::Metrics;

namespace {

// Glyph procedures one program test may decode in all.
constexpr std::uint64_t kGlyphBudget = 1073741824;

// Operators that draw a glyph's own shape: building or painting a path
// (an outline may be painted by the text render mode), an inline image or a
// shading. A procedure that only closes a path, places an XObject or shows
// text of its own does not count as drawing the glyph.
bool paints(const std::string& name) {
  static constexpr std::string_view kDrawing[] = {"B", "B*", "BI", "b", "b*", "c", "f", "f*",
                                                  "l", "m",  "re", "S", "s",  "sh", "v", "y"};
  return std::find(std::begin(kDrawing), std::end(kDrawing), name) != std::end(kDrawing);
}

// Code to glyph name from a Type 3 font's Differences.
std::map<std::uint32_t, std::string> glyph_names(const quarn_cos::document::Document& document, const Dict& font) {
  std::map<std::uint32_t, std::string> names;
  const Object* encoding = font.get("Encoding");
  if (!encoding) return names;
  const auto held = document.resolve(*encoding);
  const Dict* dict = held->as_dict();
  if (!dict) return names;
  const Object* differences = dict->get("Differences");
  if (!differences) return names;
  const auto held_differences = document.resolve(*differences);
  const auto* array = held_differences->as_array();
  if (!array) return names;
  std::optional<std::int64_t> code;
  // A number sets the current code, and each name takes that code and moves it on by one: [65 /A
  // /B 97 /a] gives 65 A, 66 B and 97 a. Names before the first number, or past code 255, are
  // skipped. A negative code is counted but not stored, and a code named twice keeps the later
  // name.
  for (const Object& element : *array) {
    if (auto number = element.as_int(); number && element.kind() == Object::Kind::Integer) {
      code = *number;
    } else if (auto name = element.as_name()) {
      if (!code || *code > 255) continue;
      if (*code >= 0) names.insert_or_assign(static_cast<std::uint32_t>(*code), std::string(*name));
      ++*code;
    }
  }
  return names;
}

// Whether the font's glyph procedures draw every code of the text. Only a
// Type 3 font can fail: its glyphs are content of its own, and a glyph that
// is missing or draws nothing would show the new text as blanks.
bool program_shows(const quarn_cos::document::Document& document, const Dict& font, const Metrics& metrics,
                   std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t from = 0;
  // Words are encoded one by one and the spaces left out, so a font without a glyph for the space
  // is not failed for it. A word that can't be encoded adds no codes here; source_font tests that
  // separately with source_encodes.
  while (from <= text.size()) {
    auto at = text.find(' ', from);
    if (at == std::string_view::npos) at = text.size();
    if (at > from) {
      if (auto piece = metrics.encode(text.substr(from, at - from))) bytes.insert(bytes.end(), piece->begin(), piece->end());
    }
    from = at + 1;
  }
  if (font.name("Subtype") != std::optional<std::string_view>("Type3")) return true;
  std::set<std::uint32_t> codes;
  for (const auto& [code, length] : metrics.codes(bytes)) codes.insert(code);
  // Text that is empty or all spaces leaves nothing to look up, so it passes.
  if (codes.empty()) return true;
  const auto names = glyph_names(document, font);
  const Object* procs_entry = font.get("CharProcs");
  if (!procs_entry) return false;
  const auto held_procs = document.resolve(*procs_entry);
  const Dict* procs = held_procs->as_dict();
  if (!procs) return false;
  std::uint64_t budget = kGlyphBudget;
  std::set<std::string> drawing;
  for (std::uint32_t code : codes) {
    auto name = names.find(code);
    if (name == names.end()) return false;
    // Codes that share a glyph name need its procedure decoded once only. The set holds just the
    // names that passed, since the first failure returns at once.
    if (drawing.contains(name->second)) continue;
    const Object* proc = procs->get(name->second);
    if (!proc) return false;
    const auto held = document.resolve(*proc);
    const auto* stream = held->as_stream();
    if (!stream) return false;
    auto body = stream->decoded_within(budget);
    if (!body) return false;
    // The budget is shared by the procedures of one test, so many middling glyphs can use it up as
    // one huge glyph would. Taking the minimum keeps the unsigned subtraction from wrapping round.
    budget -= std::min<std::uint64_t>(budget, body->size());
    bool marks = false;
    for (const auto& op : quarn_content::parse(*body).ops) marks = marks || paints(op.name);
    if (!marks) return false;
    drawing.insert(name->second);
  }
  return true;
}

}  // namespace

// Returns a result without metrics when the resource is missing or is not a dictionary, so callers
// must check before using them. Otherwise the metrics and the space are filled in even if the font
// turns out not to be usable. Any choice of face or boldness rules the font out, however well it
// could show the text.
SourceFont source_font(const quarn_cos::document::Document& document, const Dict& fonts, std::string_view resource,
                       bool visual, std::string_view text, const std::optional<blocks::Face>& style_choice,
                       std::optional<bool> bold_choice, std::u32string_view shown) {
  SourceFont result;
  std::optional<Dict> font;
  if (const Object* entry = fonts.get(resource)) {
    const auto held = document.resolve(*entry);
    if (const Dict* dict = held->dict_or_stream_dict()) font = *dict;
  }
  if (!font) return result;
  result.metrics = Metrics::from_dict(document, *font);
  const Metrics& metrics = *result.metrics;
  // Legacy Indic fonts are tested with the text in visual order, while source_holds below still
  // gets the text as it was passed in.
  const std::string test = metrics.legacy_indic || visual ? indic::to_visual(text) : std::string(text);
  const bool shows = program_shows(document, *font, metrics, test);
  const bool chosen = style_choice.has_value() || bold_choice.has_value();
  result.usable = !chosen && shows && fallback::source_encodes(metrics, test) &&
                  fallback::source_holds(metrics, text, shown);
  result.space = fallback::source_space(document, fonts.entries(), metrics);
  return result;
}

// Tries the three routes in order and returns from the first that applies. Only the last one
// changes the fonts dictionary. An encoder returns nullopt when its font can't write the piece.
std::expected<FontChoice, EditError> choose_font(const quarn_cos::document::Document& document,
                                                 const FontRequest& request, Dict& fonts) {
  if (request.source) {
    FontChoice choice;
    choice.resource = std::string(request.resource);
    // The metrics are copied into shared ownership, so the encoder can be copied cheaply and
    // outlive the request.
    auto metrics = std::make_shared<const Metrics>(*request.source);
    choice.encoder = [resource = choice.resource,
                      metrics](std::string_view piece) -> std::optional<std::vector<EncodedRun>> {
      auto bytes = metrics->encode(piece);
      if (!bytes) return std::nullopt;
      return std::vector<EncodedRun>{{resource, std::move(*bytes)}};
    };
    return choice;
  }

  if (request.fallback) {
    auto fallback = std::make_shared<const fallback::Type3Fallback>(*request.fallback);
    if (fallback->fonts.empty()) return std::unexpected(fallback::japanese_face_missing());
    FontChoice choice;
    // The first font only stands for the choice as a whole. Each run from the encoder names its
    // own resource, so one piece of text may be spread over several Type 3 fonts.
    choice.resource = fallback->fonts.front();
    choice.substitute = fallback->family + " Type3";
    choice.encoder = [fallback](std::string_view piece) -> std::optional<std::vector<EncodedRun>> {
      auto runs = fallback::type3_encode(*fallback, piece);
      if (!runs) return std::nullopt;
      std::vector<EncodedRun> out;
      out.reserve(runs->size());
      for (auto& run : *runs) out.emplace_back(std::move(run.resource), std::move(run.codes));
      return out;
    };
    return choice;
  }

  const std::string base(
      added::types::base_font(static_cast<added::types::Family>(request.family), request.bold, request.italic));
  // win_ansi writes "?" for what it cannot hold, so a "?" of the text itself
  // proves nothing and is passed over.
  const auto encoded = quarn_fonts::win_ansi(request.text);
  const auto chars = quarn_fonts::pdf::decode_utf8(request.text);
  for (std::size_t i = 0; i < std::min(encoded.size(), chars.size()); ++i) {
    if (chars[i] == U'?') continue;
    if (encoded[i] == '?')
      return std::unexpected(EditError("\"" + std::string(request.text) + "\" has characters neither " +
                                       std::string(request.base_font) + " nor " + base + " can show"));
  }

  // This comes after the check above, so refused text adds no font to the page.
  const std::string resource = add_standard_font(document, fonts, "TQEd", base);

  FontChoice choice;
  choice.resource = resource;
  // A substitute is reported only when the style was not chosen in the request; a chosen one is no
  // surprise to the user.
  if (!request.style_chosen) choice.substitute = base;
  // This encoder never returns nullopt: a character outside WinAnsi would come out as "?". It must
  // therefore be given pieces of the text checked above.
  choice.encoder = [resource](std::string_view piece) -> std::optional<std::vector<EncodedRun>> {
    return std::vector<EncodedRun>{{resource, quarn_fonts::win_ansi(piece)}};
  };
  return choice;
}

}  // namespace quarn_edit::text::rewrite

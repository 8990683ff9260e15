#pragma once
// Type 3 fonts after a redaction: glyph procedures that nothing shows any
// more are removed, emptied fonts go, and rewritten content drops the Type 3
// fonts it no longer selects.
//
// "Shown" is decided over everything that can still draw a glyph: page
// content, the forms it draws, forms and tiling patterns named by any
// resources, annotation appearances, and the glyph procedures of shown
// glyphs themselves. Shared dictionaries are never changed in place: the
// object being changed receives a direct copy of what it keeps.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"
#include "quarn_redact/prune.hpp"

namespace quarn_redact::type3 {

// A Type 3 font's identity: the reference that names it.
struct FontKey {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  auto operator<=>(const FontKey&) const = default;
};

inline constexpr std::size_t kMaxTreeNodes = 1'000'000;
inline constexpr std::size_t kMaxResourceRefs = 1'000'000;
inline constexpr unsigned kMaxScanDepth = 64;
inline constexpr std::uint64_t kStreamDecodeLimit = 1ULL << 30;

// A page-tree node with a Resources entry, and the pages that take their
// resources from it.
struct PageHolder {
  quarn_cos::object::ObjRef ref{};
  std::vector<quarn_cos::object::ObjRef> pages;
};
// A stream (form, tiling pattern or appearance) with resources of its own.
struct FormHolder {
  quarn_cos::object::ObjRef ref{};
  quarn_cos::object::Dict resources;
};

// A glyph name per character code; none where the encoding has no name.
using GlyphTable = std::array<std::optional<std::string>, 256>;
using Fonts = std::map<FontKey, quarn_cos::object::Dict>;
using Tables = std::map<FontKey, GlyphTable>;
using ShownGlyphs = std::map<FontKey, std::set<std::string>>;
// The fonts that may be the text font when content starts, sorted.
using Candidates = std::vector<FontKey>;

// What one cleanup has read, so that a form or glyph procedure reached again
// under the same circumstances is read once.
struct ScanContext {
  const quarn_cos::document::Document& document;
  const Tables& tables;
  ShownGlyphs& shown;
  // (text fonts on entry, form, holder whose resources the form reads)
  std::set<std::tuple<Candidates, quarn_cos::object::ObjRef, quarn_cos::object::ObjRef>> forms;
  // Every form read through a Do, whatever the circumstances.
  std::set<quarn_cos::object::ObjRef> forms_read;
  // (font, glyph name, holder whose resources the glyph reads)
  std::set<std::tuple<FontKey, std::string, quarn_cos::object::ObjRef>> glyphs;
};

// The resource names a font's remaining glyph procedures use, per category.
struct UsedInGlyphs {
  std::set<std::string> xobjects, color_spaces, patterns, shadings, ext_g_states, fonts, properties;
};

// The value under `key` resolved: a copy of a dictionary (or of a stream's
// dictionary), else an empty dictionary.
inline quarn_cos::object::Dict res_dict(const quarn_cos::document::Document& document,
                                        const quarn_cos::object::Dict& dict, std::string_view key) {
  return interp::prune::category(document, dict, key);
}
// The font of an ExtGState's [font size] Font entry, as stored.
std::optional<quarn_cos::object::Object> gs_font_object(const quarn_cos::document::Document& document,
                                                        const quarn_cos::object::Object& ext_g_state);
// Whether a Font resource value, as stored, is a Type 3 font.
bool is_type3_font(const quarn_cos::document::Document& document, const quarn_cos::object::Object& value);
// The font key of a value naming a Type 3 font by reference; none otherwise.
std::optional<FontKey> type3_key(const quarn_cos::document::Document& document,
                                 const quarn_cos::object::Object& value);

// Adds the Type 3 fonts that the resource dictionary names (Font entries and
// ExtGState fonts); refuses one held directly.
std::expected<void, quarn_cos::CosError> collect_type3_fonts(const quarn_cos::document::Document& document,
                                                             const quarn_cos::object::Dict& resources,
                                                             Fonts& fonts);
// The font's code-to-glyph-name table, from its Encoding.
std::expected<GlyphTable, quarn_cos::CosError> glyph_table(const quarn_cos::document::Document& document,
                                                           const quarn_cos::object::Dict& font);

// Records the glyph names one shown string shows with `font`.
void mark_shown(const Tables& tables, ShownGlyphs& shown, std::optional<FontKey> font,
                std::string_view bytes);
// Records what the content shows with Type 3 fonts, following the forms it
// draws and the glyph procedures of what it shows. `holder` is the object
// whose resources `resources` are; `start` the text fonts on entry.
std::expected<void, quarn_cos::CosError> scan_content_stream(ScanContext& context,
                                                             const std::vector<std::string>& content,
                                                             quarn_cos::object::ObjRef holder,
                                                             const quarn_cos::object::Dict& resources,
                                                             const Candidates& start, unsigned depth);

// Brings one font down to the glyphs in `shown`, prunes its resources to what
// the remaining glyph procedures use, and strips a font left with none.
std::expected<void, RedactError> clean_type3_font(quarn_cos::document::Document& document,
                                                  const std::vector<PageHolder>& page_holders,
                                                  const std::vector<FormHolder>& form_holders, FontKey key,
                                                  const quarn_cos::object::Dict& font,
                                                  const std::set<std::string>& shown);
// Removes the Font entries naming the font by reference from a copy of one
// holder's resources; gives whether the copy changed.
bool remove_font_from_holders(FontKey key, const quarn_cos::document::Document& document,
                              quarn_cos::object::Dict& resources);

std::expected<void, RedactError> unlink_type3(quarn_cos::document::Document& document);
std::expected<void, quarn_cos::CosError> prune_type3_from_resources(
    const quarn_cos::document::Document& document, quarn_cos::object::Dict& resources,
    const std::vector<std::string>& content);

}  // namespace quarn_redact::type3

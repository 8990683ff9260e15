/*
 * Finds a font resource for each character of a paragraph's new text, adding fonts to the page
 * where the present ones do not serve. run() walks the pieces and hands characters other than line
 * breaks to character(), which tries the chosen font, the page's fonts, matching faces, the source
 * font's own program, a standard font and finally Type 3 glyphs. Type 3 characters are stored
 * without a font name; write_fallback_fonts fills it in after the walk, when the glyph sets are
 * complete. Added fonts are entered in the caller's fonts dictionary and metrics, which change
 * even if a later character makes the edit fail.
 */
#include "quarn_edit/text/regions/prepare.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

#include "quarn_edit/added/types.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_edit/text/standard_font.hpp"
#include "quarn_fonts/pdf/standard.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/embedding/writer.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::regions::styled {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_fonts::pdf::Metrics;
using quarn_fonts::weft::WeftFont;
namespace utf8 = quarn_platform::utf8;

namespace {

// One fallback glyph limit per font, and 64 fonts' worth per paragraph: the
// bound on the outline work one edit may cause.
constexpr std::size_t kFallbackFontsPerParagraph = 64;

// A UTF-8 continuation byte has the form 10xxxxxx. In the bytes C3 A9 offset 1 is no boundary,
// because A9 & C0 is 80; offsets 0 and 2 are.
bool on_boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// A font resource read back from the fonts dictionary, as a dictionary.
std::optional<Dict> resource_dict(const quarn_cos::document::Document& document, const Dict& fonts,
                                  std::string_view name) {
  const Object* entry = fonts.get(name);
  if (!entry) return std::nullopt;
  return document.dict(*entry);
}

// The characters one fallback face shows, with the glyphs made for them.
struct FallbackGroup {
  std::vector<fallback::Type3Glyph> glyphs;
  // Indices into the prepared characters whose font name is still to be filled in.
  std::vector<std::size_t> positions;
  const WeftFont* face = nullptr;
  // The characters that already have an entry in glyphs, so a repeated one costs no second
  // outline.
  std::unordered_set<char32_t> chars;
};

struct FallbackKey {
  std::string base_font;
  bool bold = false;
  bool operator==(const FallbackKey&) const = default;
};

struct FallbackKeyHash {
  std::size_t operator()(const FallbackKey& key) const noexcept {
    return std::hash<std::string>{}(key.base_font) ^ (key.bold ? 0x9e3779b9u : 0u);
  }
};

// The work of one prepare() call: its caches live exactly as long as it.
class Preparation {
 public:
  // The lower bound of 1 keeps the modulo that numbers the glyphs from dividing by zero. With 240
  // glyphs per font the paragraph may use 64 * 240 = 15360.
  explicit Preparation(const CharacterPreparation& request)
      : r_(request),
        per_font_(std::clamp<std::size_t>(request.glyphs_per_font, 1, fallback::kGlyphsPerFont)),
        limit_(kFallbackFontsPerParagraph * per_font_),
        resolver_(request.document, request.fonts, request.metrics) {}

  std::expected<Prepared, EditError> run() {
    const std::string_view text = r_.text;
    for (const Piece& piece : r_.pieces) {
      if (piece.end <= piece.start || piece.end > text.size() || !on_boundary(text, piece.start) ||
          !on_boundary(text, piece.end))
        continue;
      // A slot past the lines takes the default look, but the prepared character keeps its slot
      // number.
      const TextLine& look = piece.slot < r_.lines.size() ? r_.lines[piece.slot] : r_.default_line;
      std::size_t at = piece.start;
      while (at < piece.end) {
        const std::size_t from = at;
        auto ch = utf8::next(text, at);
        // Ill-formed bytes have no character to give a font; guessing one
        // would write text the user did not type.
        if (!ch) return std::unexpected(EditError("the replacement text is not valid UTF-8"));
        if (*ch == U'\n') {
          push(piece.slot, U'\n', look.font_resource);
          continue;
        }
        if (*ch == U'\r') {
          // A pair must stay one break: "a\r\nb" gives a, CR, LF, b, with the LF pushed on the
          // next pass, while a lone CR in "a\rb" becomes LF.
          const bool pair = at < text.size() && text[at] == '\n';
          push(piece.slot, pair ? U'\r' : U'\n', look.font_resource);
          continue;
        }
        // White space is shown as the plain space it stands for, as the
        // single-style rewrite shows it; the offsets stay those of the text.
        const char32_t shown = interp::plain_space(*ch);
        const std::string_view shown_utf8 = shown == *ch ? text.substr(from, at - from) : std::string_view(" ");
        auto step = character(piece.slot, look, shown, shown_utf8);
        if (!step) return std::unexpected(step.error());
      }
    }
    // Has to follow the walk, since a face's fonts are written once with the glyphs that all
    // pieces asked for.
    auto written = write_fallback_fonts();
    if (!written) return std::unexpected(written.error());
    return Prepared{std::move(out_), std::move(substitute_)};
  }

 private:
  void push(std::size_t slot, char32_t ch, std::string font) {
    out_.push_back(PreparedChar{slot, ch, std::move(font)});
  }

  // Whether the page font under `resource` shows the character: encodes
  // it and, a subset, already shows it in the paragraph's lines.
  bool shows(std::string_view resource, const Metrics& metrics, std::string_view utf8_char) {
    // Gathering the characters goes through the paragraph's lines, so it is done once per resource
    // and kept for the whole call.
    auto seen = shown_.find(resource);
    if (seen == shown_.end()) seen = shown_.emplace(std::string(resource), fallback::shown_in(r_.lines, resource)).first;
    return fallback::source_encodes(metrics, utf8_char) && fallback::source_holds(metrics, utf8_char, seen->second);
  }

  bool encodes(std::string_view resource, std::string_view utf8_char) {
    // A resource without metrics counts as unable to show the character, so a chosen font that is
    // missing from them is refused.
    auto it = r_.metrics.find(resource);
    return it != r_.metrics.end() && shows(resource, it->second, utf8_char);
  }

  // The first step of the cascade that yields a resource decides.
  std::expected<void, EditError> character(std::size_t slot, const TextLine& look, char32_t ch,
                                           std::string_view utf8_char) {
    // A font the user chose shows the character or the edit is refused:
    // putting it in another font would silently undo the choice.
    const std::optional<std::string>* chosen = nullptr;
    // The font of a range goes before that of the whole paragraph.
    if (auto range = r_.ranges.find(slot); range != r_.ranges.end() && range->second.font_resource)
      chosen = &range->second.font_resource;
    else if (r_.style.font_resource)
      chosen = &r_.style.font_resource;
    if (chosen) {
      if (!encodes(**chosen, utf8_char))
        return std::unexpected(EditError(fmt::format("the selected font resource {} cannot show U+{:04X}",
                                                     **chosen, static_cast<std::uint32_t>(ch))));
      push(slot, ch, **chosen);
      return {};
    }

    // The source line's own font comes first, so text it can show keeps its look and adds nothing
    // to the page.
    if (encodes(look.font_resource, utf8_char)) {
      push(slot, ch, look.font_resource);
      return {};
    }

    // A page font of the same face. Fonts without a name are no face at
    // all, so two of them are never taken for the same one.
    const std::string key = quarn_fonts::embedding::face_key(look.font);
    if (!key.empty()) {
      for (const auto& [name, metrics] : r_.metrics) {
        if (quarn_fonts::embedding::face_key(metrics.font_name) == key && shows(name, metrics, utf8_char)) {
          push(slot, ch, name);
          return {};
        }
      }
    }

    // The first matching face that covers the character is taken. If embedding it fails, the edit
    // fails too; the later steps are not tried.
    for (const WeftFont* face : quarn_fonts::embedding::matching_faces(look.font)) {
      if (!quarn_fonts::embedding::covers(face->program, utf8_char)) continue;
      auto resource = resolver_.embed_face(fmt::format("{} {}", face->family, face->style), face->program,
                                           face->family, "the full source font could not be loaded");
      if (!resource) return std::unexpected(resource.error());
      push(slot, ch, std::move(*resource));
      return {};
    }

    // The checks above ask what the page font encodes and already shows. Its program may still
    // cover the character, and is then embedded anew as a font of its own.
    const auto& program = source_program(look.font_resource);
    if (program && quarn_fonts::embedding::covers(*program, utf8_char)) {
      std::string embed_key = "source " + look.font_resource;
      // Asked before embed_face so that the program's names are read just once.
      if (const std::string* cached = resolver_.cached(embed_key)) {
        push(slot, ch, *cached);
        return {};
      }
      std::string name = look.font;
      if (auto names = quarn_fonts::embedding::names(*program); names && !names->family.empty())
        name = names->family;
      auto resource =
          resolver_.embed_face(std::move(embed_key), *program, name, "the source font could not be loaded");
      if (!resource) return std::unexpected(resource.error());
      push(slot, ch, std::move(*resource));
      return {};
    }

    // The standard fonts are used for characters WinAnsi can encode and for the tab; the rest need
    // drawn glyphs.
    if (ch == U'\t' || quarn_fonts::win_ansi_byte(ch)) {
      push(slot, ch, standard_font(look));
      return {};
    }

    return type3_fallback(slot, look, ch, utf8_char);
  }

  // A font without a usable program is stored as null, so the failed search is not repeated. The
  // returned reference stays valid when the map grows, as unordered_map does not move its
  // elements.
  const std::shared_ptr<const quarn_cos::Contents>& source_program(const std::string& resource) {
    auto it = programs_.find(resource);
    if (it == programs_.end()) {
      auto program = fallback::source_program(r_.document, r_.fonts, resource);
      std::shared_ptr<const quarn_cos::Contents> held;
      if (program) held = std::make_shared<const quarn_cos::Contents>(std::move(*program));
      it = programs_.emplace(resource, std::move(held)).first;
    }
    return it->second;
  }

  // A standard Type 1 font of the look's family, weight and slant, under a
  // name that holds no other font of the page.
  std::string standard_font(const TextLine& look) {
    const std::string base(
        added::types::base_font(fallback::source_family(look.font), look.bold, look.italic));
    const std::string resource = rewrite::add_standard_font(r_.document, r_.fonts, "TQEd", base);
    if (r_.metrics.find(resource) == r_.metrics.end())
      r_.metrics.emplace(resource, Metrics::from_dict(r_.document, quarn_fonts::pdf::standard_font_dict(base)));
    // The last substitute wins: a later standard font replaces this name, and so does any Type 3
    // family written at the end.
    substitute_ = base;
    return resource;
  }

  std::expected<void, EditError> type3_fallback(std::size_t slot, const TextLine& look, char32_t ch,
                                                std::string_view utf8_char) {
    FallbackKey key{look.font, look.bold};
    std::size_t index = 0;
    if (auto hit = fallback_cache_.find(key); hit != fallback_cache_.end()) {
      index = hit->second;
    } else {
      auto faces = fallback::type3_faces(utf8_char, look.bold);
      if (!faces) return std::unexpected(faces.error());
      if (faces->faces.empty()) return std::unexpected(fallback::no_fallback_font(utf8_char));
      // The first face is taken unless a face in the list has a glyph for this very character.
      const WeftFont* face = faces->faces.front();
      for (const WeftFont* candidate : faces->faces) {
        if (quarn_fonts::script::glyph_in_face(candidate->program, ch)) {
          face = candidate;
          break;
        }
      }
      // Looks with different names or weights may arrive at the same face; they then share one
      // group and its glyphs.
      auto same = std::find_if(groups_.begin(), groups_.end(),
                               [&](const FallbackGroup& g) { return g.face == face; });
      if (same == groups_.end()) {
        groups_.push_back(FallbackGroup{{}, {}, face, {}});
        same = groups_.end() - 1;
      }
      // An index stays right when groups_ grows, where a pointer or iterator could be left
      // dangling.
      index = static_cast<std::size_t>(same - groups_.begin());
      fallback_cache_.emplace(std::move(key), index);
    }

    FallbackGroup& group = groups_[index];
    if (!group.chars.contains(ch)) {
      // The limit counts glyphs made over all faces together; characters that already have one
      // pass freely.
      if (made_ >= limit_)
        return std::unexpected(
            EditError(fmt::format("the replacement needs more than {} fallback glyphs; edit a smaller "
                                  "paragraph or load a complete font",
                                  limit_)));
      auto glyph = fallback::type3_glyph(*group.face, ch);
      if (!glyph) return std::unexpected(glyph.error());
      if (!*glyph) return std::unexpected(fallback::no_glyph_for(*group.face, ch));
      fallback::Type3Glyph made = std::move(**glyph);
      made.character = ch;
      // Codes run from 1 and start again with each font: at 240 per font, glyph 0 gets code 1,
      // glyph 239 gets 240 and glyph 240 gets 1 in the next font. The writer is given the same
      // per_font_, so both split the glyphs alike.
      made.code = static_cast<std::uint8_t>(group.glyphs.size() % per_font_ + 1);
      group.glyphs.push_back(std::move(made));
      group.chars.insert(ch);
      ++made_;
    }
    // Must come before the push, while size() is still the index the character will get.
    group.positions.push_back(out_.size());
    push(slot, ch, std::string());
    return {};
  }

  std::expected<void, EditError> write_fallback_fonts() {
    for (const FallbackGroup& group : groups_) {
      const fallback::Type3Fallback written =
          fallback::write_type3_glyphs(r_.document, r_.fonts, *group.face, false, group.glyphs, per_font_);
      for (const std::string& name : written.fonts) {
        auto font = resource_dict(r_.document, r_.fonts, name);
        if (!font) return std::unexpected(EditError("the fallback font could not be loaded"));
        // The caller measures rows through these metrics and refuses a run whose font has none.
        r_.metrics.insert_or_assign(name, Metrics::from_dict(r_.document, *font));
      }
      for (std::size_t position : group.positions) {
        // The checks here turn a mismatch between glyphs and characters into a refusal, so no
        // character leaves with an empty font name.
        if (position >= out_.size()) return std::unexpected(EditError("the fallback character is missing"));
        auto code = written.codes.find(out_[position].ch);
        if (code == written.codes.end()) return std::unexpected(EditError("the fallback glyph is missing"));
        if (code->second.first >= written.fonts.size())
          return std::unexpected(EditError("the fallback font is missing"));
        out_[position].font = written.fonts[code->second.first];
      }
      substitute_ = written.family;
    }
    return {};
  }

  // The request is const, but the document, fonts and metrics it refers to belong to the caller
  // and are changed through it.
  const CharacterPreparation& r_;
  const std::size_t per_font_;
  const std::size_t limit_;
  FontResolver resolver_;
  std::vector<PreparedChar> out_;
  // Stays empty when neither a standard nor a Type 3 font was needed; embedded faces are not
  // reported here.
  std::optional<std::string> substitute_;
  std::unordered_map<std::string, std::shared_ptr<const quarn_cos::Contents>> programs_;
  std::unordered_map<FallbackKey, std::size_t, FallbackKeyHash> fallback_cache_;
  std::vector<FallbackGroup> groups_;
  std::size_t made_ = 0;
  // The characters each page font already shows in the paragraph's lines.
  std::map<std::string, std::u32string, std::less<>> shown_;
};

}  // namespace

// Null means that nothing has been embedded under this key yet.
const std::string* FontResolver::cached(std::string_view key) const {
  auto it = embedded_.find(std::string(key));
  return it == embedded_.end() ? nullptr : &it->second;
}

// Embeds a program at most once per key; the same key again returns the earlier resource, whatever
// program or name comes with it.
std::expected<std::string, EditError> FontResolver::embed_face(std::string key,
                                                               std::span<const std::uint8_t> program,
                                                               std::string_view name,
                                                               std::string_view failure) {
  if (const std::string* done = cached(key)) return *done;
  auto resource = quarn_fonts::embedding::embed(document_, fonts_, program, name);
  if (!resource) return std::unexpected(EditError(resource.error().message()));
  // The new font is read back as a dictionary because its metrics are built from that.
  auto font = resource_dict(document_, fonts_, *resource);
  if (!font) return std::unexpected(EditError(std::string(failure)));
  metrics_.insert_or_assign(*resource, Metrics::from_dict(document_, *font));
  // Recorded last, so a font that failed to load is not taken for a finished one.
  embedded_.emplace(std::move(key), *resource);
  return std::move(*resource);
}

// Each call starts with empty caches, which hold results for this document and these fonts alone.
std::expected<Prepared, EditError> CharacterPreparation::prepare() const {
  return Preparation(*this).run();
}

}  // namespace quarn_edit::text::regions::styled

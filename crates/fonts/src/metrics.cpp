/*
 * Reads a PDF font dictionary into a Metrics value that can measure codes, turn them into text and
 * turn text back into codes. from_dict() fills that value in a fixed order: widths and code space,
 * then style and name, then the text of codes, and last the reverse map from characters to codes.
 * The const methods only read the result. shows() ties them together, because both the reverse map
 * and encode() accept a code only if it agrees.
 */
#include "quarn_fonts/pdf/metrics.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_fonts/encodings.hpp"
#include "quarn_fonts/pdf/values.hpp"
#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf16.hpp"
#include "sfnt.hpp"

namespace quarn_fonts::pdf {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

// Decoding limits for the streams a font dictionary refers to.
constexpr std::uint64_t kStreamLimit = 16777216;
// Room for 65536 CIDs at two bytes each, which is as far as cids_with_outlines() reads.
constexpr std::uint64_t kCidToGidLimit = 131072;
// Applied separately to the mappings and to the code space ranges; entries beyond it are still
// parsed but dropped.
constexpr std::size_t kCMapEntries = 65536;
constexpr std::size_t kWidthRanges = 1048576;

// A missing key gives the null object, so callers can dereference the result and ask for its type
// without a check of their own.
ObjectPtr entry_of(const Document& doc, const Dict& d, std::string_view key) {
  const auto* v = d.get(key);
  return v ? doc.resolve(*v) : quarn_cos::object::null_ptr();
}

std::optional<double> number_of(const Object& o) {
  if (o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real) return o.as_f64();
  return std::nullopt;
}

// Casting a double outside the target range is undefined in C++, so NaN and negatives become 0 and
// large values stop at the maximum first. Fractions are cut: 12.9 gives 12.
std::uint32_t clamp32(double v) {
  if (std::isnan(v) || v < 0) return 0;
  if (v > 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

std::string name_text(std::string_view bytes) {
  std::string out;
  for (auto c : decode_utf8(bytes)) append_utf8(out, c);
  return out;
}

// An object that is no stream and a stream that does not decode within the limit both give
// nothing, so callers treat them alike, as absent.
std::optional<std::vector<std::uint8_t>> decoded(const Object& o, std::uint64_t limit) {
  const auto* s = o.as_stream();
  if (!s) return std::nullopt;
  auto data = s->decoded_within(limit);
  if (!data) return std::nullopt;
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

// Big-endian: the bytes 41 42 give 0x4142. With more than four bytes only the last four survive
// the shift.
std::uint32_t code_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t code = 0;
  for (auto b : bytes) code = (code << 8) | b;
  return code;
}

// Flags truncated to a 64-bit integer, used only within 32 bits.
std::uint32_t flags_of(const Object& o) {
  auto v = number_of(o);
  if (!v || std::isnan(*v)) return 0;
  const double t = std::trunc(*v);
  if (t < 0 || t > 4294967295.0) return 0;
  return static_cast<std::uint32_t>(t);
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Collects the CIDs whose TrueType glyph has an outline, as a bit set. An empty result covers a
// program that is missing or unreadable as well as one with no outlines; shows() takes it as no
// information and falls back to other evidence.
std::vector<std::uint64_t> cids_with_outlines(const Document& doc, const Dict& descendant,
                                              const std::optional<Dict>& descriptor) {
  if (!descriptor) return {};
  auto program = decoded(*entry_of(doc, *descriptor, "FontFile2"), kStreamLimit);
  if (!program) return {};
  auto font = sfnt::Font::parse(*program);
  if (!font) return {};
  auto head = font->table(sfnt::tag("head"));
  auto loca = font->table(sfnt::tag("loca"));
  // The size test makes the read of the offset format at byte 50 of the head table valid.
  if (!head || head->size() < 54 || !loca) return {};
  const bool long_offsets = sfnt::s16(*head, 50) == 1;
  std::vector<std::uint32_t> offsets;
  if (long_offsets) {
    if (loca->size() % 4 != 0) return {};
    for (std::size_t i = 0; i < loca->size(); i += 4) offsets.push_back(sfnt::u32(*loca, i));
  } else {
    if (loca->size() % 2 != 0) return {};
    // The short form of the table stores offsets halved, so they are doubled here to match the
    // long form.
    for (std::size_t i = 0; i < loca->size(); i += 2) offsets.push_back(2u * sfnt::u16(*loca, i));
  }
  const std::size_t entries = offsets.size();
  // The table has one more entry than there are glyphs, and a glyph's data runs from its own
  // offset to the next. Equal offsets mean an empty glyph, and a glyph without a following entry
  // counts as having none.
  auto has_outline = [&](std::uint32_t g) { return g + 1 < entries && offsets[g] < offsets[g + 1]; };

  std::vector<std::uint32_t> cids;
  auto map = entry_of(doc, descendant, "CIDToGIDMap");
  // Without a map, or with a named one, the CID is itself the glyph index. A stream instead holds
  // one big-endian glyph index per CID, so bytes 6 and 7 belong to CID 3.
  if (map->is_null() || map->as_name()) {
    const std::size_t n = std::min<std::size_t>(entries == 0 ? 0 : entries - 1, 65536);
    for (std::uint32_t cid = 0; cid < n; ++cid) {
      if (has_outline(cid)) cids.push_back(cid);
    }
  } else if (map->is_stream()) {
    auto bytes = decoded(*map, kCidToGidLimit);
    if (!bytes) return {};
    for (std::size_t i = 0; i + 1 < bytes->size() && i / 2 < 65536; i += 2) {
      if (has_outline(sfnt::u16(*bytes, i))) cids.push_back(static_cast<std::uint32_t>(i / 2));
    }
  } else {
    return {};
  }
  return bit_set_below_64k(cids);
}

// Takes the widths of the 256 single-byte codes from the embedded program, for a simple font that
// gave none. It reads the encoding texts and the subset mark, so both must be settled before the
// call. The first program that parses wins; if none does, the widths stay empty and width() uses
// the standard table.
void embedded_widths(const Document& doc, const std::optional<Dict>& descriptor, Metrics& m) {
  if (!descriptor) return;
  for (const char* key : {"FontFile2", "FontFile3"}) {
    auto program = decoded(*entry_of(doc, *descriptor, key), kStreamLimit);
    if (!program) continue;
    auto font = sfnt::Font::parse(*program);
    if (!font || font->units_per_em() == 0) continue;
    auto cmap = font->unicode_cmap();
    std::vector<double> widths(256, 0);
    for (std::uint32_t code = 0; code < 256; ++code) {
      std::uint32_t glyph = 0;
      auto base = m.unicode.encoding_texts.find(code);
      std::optional<char32_t> ch;
      if (base != m.unicode.encoding_texts.end()) ch = single_char(base->second);
      if (ch && cmap) glyph = font->glyph_for_char(*cmap, *ch);
      // A program whose maps hold no Unicode map for the character (a Mac
      // Roman map only, say) still finds its glyph under the code itself.
      if (glyph == 0) {
        for (std::uint32_t area : {0u, 0xF000u, 0xF100u, 0xF200u}) {
          if ((glyph = font->lookup_any(code + area)) != 0) break;
        }
      }
      // In a subset a code without a glyph keeps width 0, which makes shows() refuse it, the space
      // code aside. In a full font it gets the advance of glyph 0.
      if (glyph == 0 && m.subset) continue;
      // Converts font units to thousandths of an em: an advance of 1024 at 2048 units per em gives
      // 500.
      widths[code] = font->advance(glyph).value_or(0) * 1000.0 / font->units_per_em();
    }
    m.widths = std::move(widths);
    m.first_char = 0;
    return;
  }
}

// The subset tag is removed first, since the last two tests look only at the start of the name:
// "ABCDEF+APS-X" is compared as "aps-x".
bool legacy_family(std::string_view name) {
  if (name.size() >= 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    name.remove_prefix(7);
  }
  const auto n = lower_ascii(name);
  for (const char* family : {"kruti", "devlys", "chanakya", "shusha", "shivaji", "walkman", "akruti"}) {
    if (n.find(family) != std::string::npos) return true;
  }
  return n.starts_with("aps-") || n.starts_with("dv-");
}

// The range runs from the Devanagari block through the Malayalam block.
bool indic(std::string_view text) {
  for (auto c : decode_utf8(text)) {
    if (c >= 0x0900 && c <= 0x0D7F) return true;
  }
  return false;
}

}  // namespace

// Value v is bit v % 64 of word v / 64, so 130 sets bit 2 of word 2. The largest value alone fixes
// the length of the result, so callers have to keep values small. Duplicates do no harm.
std::vector<std::uint64_t> bit_set_below_64k(std::span<const std::uint32_t> values) {
  if (values.empty()) return {};
  const auto largest = *std::max_element(values.begin(), values.end());
  std::vector<std::uint64_t> bits(largest / 64 + 1, 0);
  for (auto v : values) bits[v / 64] |= std::uint64_t{1} << (v % 64);
  return bits;
}

// Scans for three kinds of section and skips other tokens; an entry with operands of the wrong
// type is passed over without ending its section. The range entry <0041> <005A> 34 is stored as
// 0x41, 0x5A, 34. Mappings do not keep the byte length of their codes, so <41> and <0041> become
// the same code.
ParsedCMap parse_cmap(std::span<const std::uint8_t> bytes) {
  ParsedCMap out;
  Lexer lexer(bytes);
  while (auto tok = lexer.next()) {
    const auto* w = std::get_if<Word>(&*tok);
    if (!w) continue;
    if (w->bytes == "begincidchar") {
      while (auto e = entry<2>(lexer, "endcidchar")) {
        const auto* code = std::get_if<Hex>(&(*e)[0]);
        auto cid = number((*e)[1]);
        if (code && cid && out.mappings.size() < kCMapEntries) {
          const auto c = code_of(code->bytes);
          out.mappings.emplace_back(c, c, *cid);
        }
      }
    } else if (w->bytes == "begincidrange") {
      while (auto e = entry<3>(lexer, "endcidrange")) {
        const auto* lo = std::get_if<Hex>(&(*e)[0]);
        const auto* hi = std::get_if<Hex>(&(*e)[1]);
        auto cid = number((*e)[2]);
        if (lo && hi && cid && out.mappings.size() < kCMapEntries) {
          out.mappings.emplace_back(code_of(lo->bytes), code_of(hi->bytes), *cid);
        }
      }
    } else if (w->bytes == "begincodespacerange") {
      while (auto e = entry<2>(lexer, "endcodespacerange")) {
        const auto* lo = std::get_if<Hex>(&(*e)[0]);
        const auto* hi = std::get_if<Hex>(&(*e)[1]);
        // Both ends need the same length because codes() indexes low and high with the one length
        // stored for the range.
        if (lo && hi && lo->bytes.size() == hi->bytes.size() && out.code_space.size() < kCMapEntries) {
          out.code_space.push_back(CodeRange{lo->bytes.size(), lo->bytes, hi->bytes});
        }
      }
    }
  }
  // Shortest first is a rule others depend on: codes() tries ranges in this order and takes its
  // default length from the front, while from_dict() reads the longest length from the back.
  std::stable_sort(out.code_space.begin(), out.code_space.end(),
                   [](const CodeRange& a, const CodeRange& b) { return a.length < b.length; });
  return out;
}

Metrics Metrics::fallback() {
  Metrics m;
  m.font_name = "Helvetica";
  m.std14 = std14::Std14(std14::Std14::Helvetica);
  for (std::uint32_t c = 32; c <= 126; ++c) {
    m.unicode.encoding_texts[c] = std::string(1, static_cast<char>(c));
    m.char_codes[static_cast<char32_t>(c)] = c;
  }
  return m;
}

Metrics Metrics::from_dict(const Document& doc, const Dict& font) {
  // The font, name, texts and codes that fallback() sets are cleared again, so only the plain
  // defaults of Metrics carry over to fields the dictionary does not fill.
  Metrics m = fallback();
  m.std14.reset();
  m.unicode = Unicode{};
  m.char_codes.clear();
  m.font_name.clear();

  auto subtype_obj = entry_of(doc, font, "Subtype");
  const std::string subtype(subtype_obj->as_name().value_or("Type1"));
  const bool type3 = subtype == "Type3";
  std::optional<Dict> descriptor;
  Dict descendant;

  if (subtype == "Type0") {
    // ---- Composite fonts ----
    m.composite = true;
    m.missing_width = 1000;
    // Two bytes per code holds unless an embedded CMap stream declares code space ranges. With a
    // named encoding cid_ranges also stays empty, and cid_of() then returns the code itself as the
    // CID.
    m.code_space = TwoByte{};
    auto encoding = entry_of(doc, font, "Encoding");
    if (auto bytes = decoded(*encoding, kStreamLimit)) {
      auto cmap = parse_cmap(*bytes);
      if (!cmap.code_space.empty()) m.code_space = Ranges{std::move(cmap.code_space)};
      for (auto [lo, hi, cid] : cmap.mappings) m.cid_ranges.ranges.emplace_back(lo, hi, cid);
      m.cid_ranges.build();
    }
    auto descendants = entry_of(doc, font, "DescendantFonts");
    // If there is no usable descendant the dictionary stays empty, and the lookups below simply
    // find nothing.
    if (const auto* array = descendants->as_array(); array && !array->empty()) {
      if (auto d = dict(doc, &array->front())) descendant = std::move(*d);
    }
    if (auto dw = number_of(*entry_of(doc, descendant, "DW"))) {
      m.missing_width = *dw;
      // Recorded apart from the value, because shows() treats a stated default width as weak
      // evidence that a subset draws a CID.
      m.dw_given = true;
    }
    auto w = entry_of(doc, descendant, "W");
    if (const auto* array = w->as_array()) {
      std::size_t p = 0;
      while (p < array->size()) {
        auto first = number_of(*doc.resolve((*array)[p]));
        if (!first) break;
        const std::uint32_t c_first = clamp32(*first);
        if (p + 1 >= array->size()) break;
        auto second = doc.resolve((*array)[p + 1]);
        // The array mixes two forms. 10 [500 600] gives CID 10 width 500 and CID 11 width 600, and
        // moves on by two elements; 20 29 700 gives CIDs 20 to 29 width 700 and moves on by three.
        // A list element that is not a number still uses up its CID, and an incomplete triple at
        // the end is ignored.
        if (const auto* list = second->as_array()) {
          for (std::size_t i = 0; i < list->size(); ++i) {
            // Summed in 64 bits so that a huge first CID ends the list instead of wrapping round
            // to CID 0.
            if (std::uint64_t{c_first} + i > 0xFFFFFFFFull) break;
            if (auto width = number_of(*doc.resolve((*list)[i]))) {
              m.cid_widths[static_cast<std::uint32_t>(c_first + i)] = *width;
            }
          }
          p += 2;
        } else {
          if (p + 2 < array->size()) {
            auto last = number_of(*second);
            auto width = number_of(*doc.resolve((*array)[p + 2]));
            if (last && width && m.range_widths.ranges.size() < kWidthRanges) {
              m.range_widths.ranges.emplace_back(c_first, clamp32(*last), *width);
            }
          }
          p += 3;
        }
      }
      m.range_widths.build();
    }
    descriptor = dict(doc, descendant.get("FontDescriptor"));
  } else {
    // ---- Simple fonts ----
    if (auto first = number_of(*entry_of(doc, font, "FirstChar"))) m.first_char = clamp32(*first);
    m.widths = nums(doc, font.get("Widths"));
    descriptor = dict(doc, font.get("FontDescriptor"));
    m.missing_width = descriptor ? number_of(*entry_of(doc, *descriptor, "MissingWidth")).value_or(0) : 0;
    // Type 3 widths are in the font's own glyph space, so the matrix supplies the scale. With 0.01
    // in the matrix, a box from -20 to 80 gives descent -0.2 and ascent 0.8. Ascent is at least
    // 0.5 and descent at most -0.1. NaN is tested first because std::max and std::min would hand
    // it on.
    if (type3) {
      auto matrix = nums(doc, font.get("FontMatrix"));
      if (matrix.size() == 6) {
        m.scale = matrix[0];
        auto bbox = nums(doc, font.get("FontBBox"));
        if (bbox.size() == 4 && matrix[3] != 0) {
          const double top = bbox[3] * matrix[3], bottom = bbox[1] * matrix[3];
          m.ascent = std::isnan(top) ? 0.5 : std::max(top, 0.5);
          m.descent = std::isnan(bottom) ? -0.1 : std::min(bottom, -0.1);
        }
      }
    }
  }

  auto base_font = entry_of(doc, font, "BaseFont");
  const std::string base_name = base_font->as_name() ? name_text(*base_font->as_name()) : std::string();
  const auto recognised = std14::Std14::recognise(base_name);

  // A set std14 means that the font brought no widths. It later triggers embedded_widths() and
  // lets width() use the standard tables; an unknown name is measured as Helvetica.
  if (!m.composite && !type3 && m.widths.empty()) {
    m.std14 = recognised ? recognised->first : std14::Std14(std14::Std14::Helvetica);
  }

  // With a descriptor, a font counts as unembedded only if it is not flagged symbolic and none of
  // the three program keys holds a stream.
  if (!m.composite && !type3 && !m.widths.empty()) {
    if (!descriptor) {
      m.unembedded = true;
    } else {
      const auto flags_obj = entry_of(doc, *descriptor, "Flags");
      auto flags = number_of(*flags_obj);
      bool symbolic = false;
      if (flags && !std::isnan(*flags)) {
        const double t = std::trunc(*flags);
        symbolic = t >= 0 && t <= 4294967295.0 && (static_cast<std::uint32_t>(t) & 4);
      }
      const bool embedded = entry_of(doc, *descriptor, "FontFile")->is_stream() ||
                            entry_of(doc, *descriptor, "FontFile2")->is_stream() ||
                            entry_of(doc, *descriptor, "FontFile3")->is_stream();
      m.unembedded = !symbolic && !embedded;
    }
  }

  if (descriptor) {
    const auto flags = flags_of(*entry_of(doc, *descriptor, "Flags"));
    const auto angle = number_of(*entry_of(doc, *descriptor, "ItalicAngle"));
    if ((flags & 64) || (angle && std::fabs(*angle) > 0.1)) m.italic = true;
    const auto weight = number_of(*entry_of(doc, *descriptor, "FontWeight"));
    if ((flags & 262144) || (weight && *weight >= 600)) m.bold = true;

    // Values are in thousandths: 718 becomes 0.718 and 2000 is cut to 1.5, while 0 or a missing
    // entry is replaced by 0.9. Descent works the same way, so a positive value becomes -0.25 and
    // -900 becomes -0.6. A Type 3 font without these entries keeps what its bounding box gave.
    const auto asc = number_of(*entry_of(doc, *descriptor, "Ascent"));
    const auto desc = number_of(*entry_of(doc, *descriptor, "Descent"));
    if (!type3 || asc) {
      const double a = asc.value_or(0) / 1000.0;
      m.ascent = a > 0.3 ? std::min(a, 1.5) : 0.9;
    }
    if (!type3 || desc) {
      const double d = desc.value_or(0) / 1000.0;
      m.descent = d < -0.05 ? std::max(d, -0.6) : -0.25;
    }
  }

  if (base_font->as_name()) {
    m.font_name = base_name;
  } else if (type3 && descriptor) {
    auto font_name = entry_of(doc, *descriptor, "FontName");
    if (auto n = font_name->as_name()) m.font_name = name_text(*n);
  }
  const auto& fname = m.font_name;
  m.subset = fname.size() >= 8 && fname[6] == '+' &&
             std::all_of(fname.begin(), fname.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
  {
    // The tag is cut off before the search so that its letters are not read as a style:
    // "BOLDAB+Foo" is not bold. Words in the name only add to the style; they never undo what the
    // descriptor set.
    auto style = lower_ascii(fname);
    if (auto plus = style.find('+'); plus != std::string::npos) style.erase(0, plus + 1);
    for (const char* w : {"bold", "black", "heavy", "semibold", "demi"}) {
      if (style.find(w) != std::string::npos) m.bold = true;
    }
    for (const char* w : {"italic", "oblique", "slanted"}) {
      if (style.find(w) != std::string::npos) m.italic = true;
    }
  }

  // Has to come before the reverse map is built, since shows() consults these bits.
  if (m.composite && m.subset) m.outline_cids = cids_with_outlines(doc, descendant, descriptor);

  // Ranges is only stored when non-empty and its entries are sorted by length, so the back one is
  // the longest.
  if (const auto* r = std::get_if<Ranges>(&m.code_space)) m.code_bytes = r->ranges.back().length;
  else if (std::holds_alternative<TwoByte>(m.code_space)) m.code_bytes = 2;
  else m.code_bytes = 1;

  // ---- Text of codes ----
  if (!m.composite) {
    // Symbol and ZapfDingbats have encodings of their own, so no Latin table is assumed for them,
    // though an encoding named in the dictionary still overrides that. An unknown encoding name
    // leaves the choice as it stands. With no table, texts come only from Differences and
    // ToUnicode.
    const std::array<char32_t, 256>* table = &encodings::STANDARD;
    if (recognised && (recognised->first == std14::Std14(std14::Std14::Symbol) ||
                       recognised->first == std14::Std14(std14::Std14::ZapfDingbats))) {
      table = nullptr;
    }
    auto encoding = entry_of(doc, font, "Encoding");
    std::optional<std::string_view> base_encoding = encoding->as_name();
    const Dict* enc_dict = encoding->as_dict();
    ObjectPtr base_obj;
    if (enc_dict) {
      base_obj = entry_of(doc, *enc_dict, "BaseEncoding");
      base_encoding = base_obj->as_name();
    }
    if (base_encoding) {
      if (*base_encoding == "WinAnsiEncoding") table = &encodings::WIN_ANSI;
      else if (*base_encoding == "StandardEncoding") table = &encodings::STANDARD;
      else if (*base_encoding == "MacRomanEncoding") table = &encodings::MAC_ROMAN;
      else if (*base_encoding == "MacExpertEncoding") table = nullptr;
    }
    if (table) {
      for (std::uint32_t code = 0; code < 256; ++code) {
        if ((*table)[code] != 0) {
          std::string t;
          append_utf8(t, (*table)[code]);
          m.unicode.encoding_texts[code] = std::move(t);
        }
      }
    }
    if (enc_dict) {
      auto differences = entry_of(doc, *enc_dict, "Differences");
      if (const auto* array = differences->as_array()) {
        // A number sets the code and the names after it take consecutive codes: 65 /B /C 97 /a
        // sets 65 to B, 66 to C and 97 to a. A name that cannot be read erases the text of its
        // code, so the base encoding does not supply a character the font has replaced. The
        // counter stops at its maximum instead of wrapping to 0.
        std::uint32_t code = 0;
        for (const auto& element : *array) {
          auto value = doc.resolve(element);
          if (value->kind() == Object::Kind::Integer) {
            code = clamp32(static_cast<double>(*value->as_int()));
          } else if (auto name = value->as_name()) {
            if (auto text = glyph_text(*name)) m.unicode.encoding_texts[code] = std::move(*text);
            else m.unicode.encoding_texts.erase(code);
            if (code != 0xFFFFFFFFu) ++code;
          }
        }
      }
    }
  }
  auto to_unicode = entry_of(doc, font, "ToUnicode");
  if (auto bytes = decoded(*to_unicode, kStreamLimit)) {
    parse_to_unicode(*bytes, m.unicode);
  } else if (m.composite && to_unicode->as_name() &&
             (*to_unicode->as_name() == "Identity-H" || *to_unicode->as_name() == "Identity-V")) {
    parse_to_unicode(identity_to_unicode(), m.unicode);
  }

  // Placed after the texts, which it uses to find glyphs, and before the reverse map, which needs
  // the widths it stores.
  if (m.std14) embedded_widths(doc, descriptor, m);

  // Builds the reverse map from codes that stand for exactly one character and that shows()
  // accepts. Ranges are left out because they can span very many codes; encode() searches them for
  // just the characters it needs.
  for (const auto& [code, entry] : m.unicode.explicit_) {
    if (auto ch = single_char(entry.second); ch && m.shows(code, *ch)) keep(m.char_codes, *ch, code);
  }
  for (const auto& [code, text] : m.unicode.encoding_texts) {
    if (auto ch = single_char(text); ch && m.shows(code, *ch)) keep(m.char_codes, *ch, code);
  }

  // The name alone is not enough: some text mapping must also yield an Indic character. For ranges
  // only the starting units are tested, not the whole span.
  if (legacy_family(m.font_name)) {
    bool any = false;
    for (const auto& [code, entry] : m.unicode.explicit_) any = any || indic(entry.second);
    for (const auto& [code, text] : m.unicode.encoding_texts) any = any || indic(text);
    for (const auto& r : m.unicode.ranges) {
      for (auto u : r.base) any = any || (u >= 0x0900 && u <= 0x0D7F);
    }
    m.legacy_indic = any;
  }
  return m;
}

// With the range 0x20 to 0x7E starting at CID 1, code 0x41 gives CID 34. A code outside the ranges
// gives nothing when strict and CID 0 otherwise, so measuring still gets a width while shows() can
// refuse the code. The sum is made in 64 bits and capped.
std::optional<std::uint32_t> Metrics::cid_of(std::uint32_t code, bool strict) const {
  if (cid_ranges.ranges.empty()) return code;
  const auto* r = cid_ranges.find(code);
  if (!r) return strict ? std::nullopt : std::optional<std::uint32_t>(0);
  const std::uint64_t offset = code >= std::get<0>(*r) ? code - std::get<0>(*r) : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset + std::get<2>(*r), 0xFFFFFFFFull));
}

double Metrics::width(std::uint32_t code) const {
  if (composite) {
    // The non-strict form always holds a value, so it can be dereferenced directly. A width listed
    // for the single CID wins over a range, and the default comes last.
    const auto cid = *cid_of(code, false);
    if (auto it = cid_widths.find(cid); it != cid_widths.end()) return it->second * scale;
    if (const auto* r = range_widths.find(cid)) return std::get<2>(*r) * scale;
    return missing_width * scale;
  }
  if (code >= first_char && code - first_char < widths.size()) return widths[code - first_char] * scale;
  if (std14) {
    // The standard tables are indexed by WinAnsi byte, so a code is first translated through its
    // character: code 1 mapped to A is measured as byte 65. Symbol and ZapfDingbats are indexed by
    // the code itself. A zero entry counts as no width and falls through to the missing width.
    std::uint32_t byte = code;
    if (*std14 != std14::Std14(std14::Std14::Symbol) && *std14 != std14::Std14(std14::Std14::ZapfDingbats) &&
        !unicode.encoding_texts.empty()) {
      if (auto it = unicode.encoding_texts.find(code); it != unicode.encoding_texts.end()) {
        if (auto ch = single_char(it->second)) {
          if (auto b = win_ansi_byte(*ch)) byte = *b;
        }
      }
    }
    if (byte <= 255 && std14_metrics::WIDTHS[std14->index()][byte] != 0) {
      return std14_metrics::WIDTHS[std14->index()][byte] / 1000.0;
    }
  }
  return missing_width * scale;
}

std::vector<std::pair<std::uint32_t, std::size_t>> Metrics::codes(std::span<const std::uint8_t> bytes) const {
  std::vector<std::pair<std::uint32_t, std::size_t>> out;
  std::size_t p = 0;
  while (p < bytes.size()) {
    std::size_t g = 1;
    if (std::holds_alternative<TwoByte>(code_space)) {
      g = 2;
    } else if (const auto* r = std::get_if<Ranges>(&code_space)) {
      // If no range matches, the shortest length is used. A match needs every byte within its own
      // bounds, not just the number as a whole: 82 30 lies outside <8140> to <9FFC> because 30 is
      // below 40.
      g = r->ranges.front().length;
      for (const auto& range : r->ranges) {
        if (p + range.length > bytes.size()) continue;
        bool match = true;
        for (std::size_t j = 0; j < range.length && match; ++j) {
          match = bytes[p + j] >= range.low[j] && bytes[p + j] <= range.high[j];
        }
        if (match) {
          g = range.length;
          break;
        }
      }
    }
    // A code cut off by the end of the string is made from the bytes that remain. The minimum of
    // one keeps the loop advancing even when a range of length zero matched.
    const std::size_t take = std::max<std::size_t>(1, std::min(g, bytes.size() - p));
    out.emplace_back(code_of(bytes.subspan(p, take)), take);
    p += take;
  }
  return out;
}

// Decides whether a code stands for exactly this character and the font appears able to draw it. A
// simple font needs a positive width, except for code 32; a code outside a given width list is
// refused. Without any widths only a font that is not a subset passes.
bool Metrics::shows(std::uint32_t code, char32_t ch) const {
  auto text = unicode.text(code);
  if (!text || single_char(*text) != ch) return false;
  if (!composite) {
    if (code >= first_char && code - first_char < widths.size()) {
      return widths[code - first_char] > 0 || code == 32;
    }
    return widths.empty() && !subset;
  }
  // Strict, so a code the CMap does not cover is refused along with CID 0, the missing glyph.
  // After that a listed width is enough, and a full font is taken to hold the CID.
  const auto cid = cid_of(code, true);
  if (!cid || *cid == 0) return false;
  if (cid_widths.contains(*cid) || range_widths.find(*cid)) return true;
  if (!subset) return true;
  // CID 200 is bit 8 of word 3. A CID past the last word has no outline, so the length is tested
  // before the word is read.
  if (!outline_cids.empty()) {
    return *cid / 64 < outline_cids.size() && (outline_cids[*cid / 64] >> (*cid % 64) & 1);
  }
  return dw_given;
}

// Codes without text are left out silently, so the result can be shorter than the number of codes.
std::string Metrics::decode(std::span<const std::uint8_t> bytes) const {
  std::string out;
  for (auto [code, len] : codes(bytes)) {
    if (auto t = unicode.text(code)) out += *t;
  }
  return out;
}

// All or nothing: one character without a usable code makes the whole call return nothing, while
// empty text gives an empty result. Candidates come from the reverse map and from the ranges, and
// keep() settles between them.
std::optional<std::vector<std::uint8_t>> Metrics::encode(std::string_view text) const {
  const auto chars = decode_utf8(text);
  std::unordered_map<char32_t, std::uint32_t> best;
  for (auto ch : chars) {
    if (best.contains(ch)) continue;
    if (auto it = char_codes.find(ch); it != char_codes.end()) best[ch] = it->second;
  }
  auto offer = [&](char32_t ch, std::uint32_t code) {
    if (!shows(code, ch)) return false;
    keep(best, ch, code);
    return true;
  };
  std::vector<char32_t> distinct(chars.begin(), chars.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (const auto& r : unicode.ranges) {
    // A reversed range would make the unsigned span wrap to a huge number and accept almost any
    // offset.
    if (r.first > r.last) continue;
    const std::uint32_t span = r.last - r.first;
    for (auto ch : distinct) {
      if (r.base.size() == 1) {
        if (ch > 0xFFFF) continue;
        const std::uint16_t u = r.base[0];
        if (ch == 0xFFFD) {
          // The offsets whose unit decodes as U+FFFD: the surrogate block and
          // U+FFFD itself, tried in increasing order.
          std::vector<std::uint32_t> offsets;
          for (std::uint32_t k = 0; k < 0x800; ++k) offsets.push_back((0xD800u + k - u) & 0xFFFF);
          offsets.push_back((0xFFFDu - u) & 0xFFFF);
          std::sort(offsets.begin(), offsets.end());
          for (auto off : offsets) {
            if (off <= span && offer(ch, r.first + off)) break;
          }
          continue;
        }
        // Inverts a range that counts up from one UTF-16 unit: with first code 0x10 and base 0x41,
        // the character 0x43 is at offset 2 and gets code 0x12. The mask keeps the arithmetic
        // within 16 bits, as units wrap.
        const std::uint32_t off = (ch - u) & 0xFFFF;
        if (off <= span) offer(ch, r.first + off);
      } else if (r.base.size() == 2) {
        if (ch < 0x10000) continue;
        // In a surrogate pair only the second unit counts up, so the first must match exactly.
        // With base D83D DE00, U+1F603 is D83D DE03 and lies at offset 3.
        const auto pair = quarn_platform::utf16::encode(ch);
        if (pair.count != 2 || pair.unit[0] != r.base[0]) continue;
        const std::uint32_t off = static_cast<std::uint16_t>(pair.unit[1] - r.base[1]);
        if (off <= span) offer(ch, r.first + off);
      }
    }
  }
  // Codes are written at one fixed length, most significant byte first, which is the order
  // code_of() reads: 0x41 at two bytes becomes 00 41. Four is the limit because a code has 32
  // bits, and zero is raised to one so that something is written.
  const std::size_t w = code_bytes == 0 ? 1 : std::min<std::size_t>(code_bytes, 4);
  std::vector<std::uint8_t> out;
  for (auto ch : chars) {
    auto it = best.find(ch);
    if (it == best.end()) return std::nullopt;
    for (std::size_t k = w; k-- > 0;) out.push_back(static_cast<std::uint8_t>(it->second >> (8 * k)));
  }
  return out;
}

}  // namespace quarn_fonts::pdf

/*
 * Embeds a font program in a PDF document as a composite font with two-byte codes, and returns the
 * resource name to draw with. embed takes its pairs of text and glyph from the font's Unicode map,
 * embed_for_text from the characters of one text, and both hand them to embed_mapping, which does
 * the writing. A pair's place in the mapping fixes its code, starting at 1. Before adding objects,
 * embed_mapping looks for an identical resource and then for an identical program, using
 * ProgramMatch to compare the bytes. Fonts with a glyf table and other fonts take different routes
 * from code to glyph.
 */
#include "quarn_fonts/embedding/writer.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "quarn_fonts/pdf.hpp"
#include "quarn_platform/utf16.hpp"
#include "sfnt.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_fonts::embedding {

namespace private_keys = quarn_cos::private_keys;

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;
using quarn_cos::object::Stream;

// Bounds of the reuse searches, so that a document with many fonts or
// objects cannot make embedding expensive.
constexpr std::size_t kResourcesExamined = 256;
constexpr std::size_t kObjectsExamined = 8192;
// Counted per ProgramMatch. Once it is used up, further candidates count as different, which costs
// at worst a second copy of the program.
constexpr std::size_t kMaxDecodes = 16;
// Codes run from 1 to the pair count, so the highest is 65534 (FFFE) and fits in two bytes, with 0
// kept for the missing glyph.
constexpr std::size_t kMaxPairs = 65534;
// Measured in UTF-8 bytes for the text of one pair.
constexpr std::size_t kMaxPairText = 4096;

std::unexpected<FontError> fail(std::string text) { return std::unexpected(FontError(std::move(text))); }

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Recognises the prefix that embed_mapping gives its resource names; other fonts are passed over
// and don't count towards kResourcesExamined.
bool is_private_key(std::string_view key) { return key.size() >= 6 && key.starts_with(private_keys::kFullFontResource); }

const char* kFrameHead =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
const char* kFrameTail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// Values are in font units, except the angle, which is in degrees; embed_mapping scales the
// lengths to thousandths of an em.
struct Global {
  double ascender = 0, descender = 0, cap_height = 0, italic_angle = 0;
  std::optional<std::array<double, 4>> bbox;
};

// Each table is optional and its size is checked before fixed offsets are read, so a short or
// absent table leaves the defaults standing.
Global global_metrics(const sfnt::Font& font) {
  Global g;
  auto hhea = font.table(sfnt::tag("hhea"));
  auto os2 = font.table(sfnt::tag("OS/2"));
  if (hhea && hhea->size() >= 36) {
    g.ascender = sfnt::s16(*hhea, 4);
    g.descender = sfnt::s16(*hhea, 6);
  }
  // A face whose horizontal header leaves the vertical metrics empty takes
  // them from its typographic values.
  if (g.ascender == 0 && g.descender == 0 && os2 && os2->size() >= 72) {
    g.ascender = sfnt::s16(*os2, 68);
    g.descender = sfnt::s16(*os2, 70);
  }
  g.cap_height = g.ascender;
  // The capital height field exists from version 2 of the OS/2 table; for older tables or a zero
  // value the ascender stands in.
  if (os2 && os2->size() >= 90 && sfnt::u16(*os2, 0) >= 2 && sfnt::s16(*os2, 88) != 0) {
    g.cap_height = sfnt::s16(*os2, 88);
  }
  if (auto post = font.table(sfnt::tag("post")); post && post->size() >= 8) {
    // The angle is a signed 16.16 fixed-point number, so the cast has to come before the division:
    // FFF40000 gives -12 degrees.
    g.italic_angle = static_cast<std::int32_t>(sfnt::u32(*post, 4)) / 65536.0;
  }
  if (auto head = font.table(sfnt::tag("head")); head && head->size() >= 54) {
    std::array<double, 4> b{double(sfnt::s16(*head, 36)), double(sfnt::s16(*head, 38)),
                            double(sfnt::s16(*head, 40)), double(sfnt::s16(*head, 42))};
    // A box shrunk to a single point is treated as none, and embed_mapping then refuses the font.
    if (b[0] != b[2] || b[1] != b[3]) g.bbox = b;
  }
  return g;
}

}  // namespace

// Tells whether an object holds exactly this program. The tests go from cheap to costly: the
// private marker, the declared length, and last the decoded bytes. Verdicts are remembered by
// reference, so the later searches in embed_mapping don't decode the same stream again.
bool ProgramMatch::is(const Document& doc, std::uint32_t num, std::uint16_t generation, const Object& object) {
  const ObjRef ref{num, generation};
  if (auto it = verdicts_.find(ref); it != verdicts_.end()) return it->second;
  bool verdict = false;
  if (const auto* s = object.as_stream(); s && s->dict.contains(private_keys::kFullFont)) {
    std::optional<std::int64_t> length1;
    if (const auto* l = s->dict.get("Length1")) {
      auto value = doc.resolve(*l);
      if (value->kind() == Object::Kind::Integer) {
        length1 = value->as_int();
      } else if (value->kind() == Object::Kind::Real) {
        const double d = *value->as_f64();
        // A length written as a real counts if it is whole: 1234.0 is accepted, 1234.5 is not.
        if (std::isfinite(d) && std::trunc(d) == d) {
          // Clamping comes first because converting a double outside the 64-bit range is undefined
          // behaviour.
          length1 = d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : static_cast<std::int64_t>(d);
        }
      }
    }
    if (length1 && *length1 >= 0 && static_cast<std::uint64_t>(*length1) == program_.size() &&
        decodes_ < kMaxDecodes) {
      ++decodes_;
      // The expected length serves as the decoding limit, so a stream that understates its length
      // can't expand freely; the size is compared again because the data may also be shorter.
      auto data = s->decoded_within(static_cast<std::uint64_t>(*length1));
      verdict = data && data->size() == program_.size() &&
                std::equal(data->begin(), data->end(), program_.begin());
    }
  }
  // A refusal caused by the decode budget is stored as well, and stays false for the life of this
  // object.
  verdicts_[ref] = verdict;
  return verdict;
}

// Follows a font resource down through its first descendant and descriptor to the program, and
// gives nothing as soon as a link is missing. The parts are returned as copies, for embed_mapping
// to compare.
std::optional<Written> written(const Document& doc, std::string_view key, const Object& value) {
  auto font = doc.dict(value);
  if (!font) return std::nullopt;
  const auto* descendants_entry = font->get("DescendantFonts");
  if (!descendants_entry) return std::nullopt;
  auto descendants = doc.resolve(*descendants_entry);
  const auto* array = descendants->as_array();
  if (!array || array->empty()) return std::nullopt;
  auto descendant = doc.dict(array->front());
  if (!descendant) return std::nullopt;
  const auto* descriptor_entry = descendant->get("FontDescriptor");
  if (!descriptor_entry) return std::nullopt;
  auto descriptor = doc.dict(*descriptor_entry);
  if (!descriptor) return std::nullopt;
  const Object* program = descriptor->get("FontFile2");
  if (!program) program = descriptor->get("FontFile3");
  // The program must be an indirect reference, since the callers look it up and match it by object
  // number.
  if (!program || !program->as_ref()) return std::nullopt;
  std::string resource;
  for (auto c : pdf::decode_utf8(key)) pdf::append_utf8(resource, c);
  Object ref = *program;
  return Written{std::move(resource), std::move(*font), std::move(*descendant), std::move(*descriptor), std::move(ref)};
}

// Stores the bytes unfiltered as a new object and returns a reference to it, ready to be put in a
// dictionary.
Object stream(Document& doc, std::span<const std::uint8_t> bytes) {
  return Object(doc.add(Object(Stream::from_raw(Dict{}, quarn_cos::Buffer(bytes.begin(), bytes.end())))));
}

// Compares decoded content, so a stream that was compressed since it was written still matches. A
// missing entry or a non-stream is a mismatch.
bool stream_is(const Document& doc, const Object* object, std::span<const std::uint8_t> expected) {
  if (!object) return false;
  auto resolved = doc.resolve(*object);
  const auto* s = resolved->as_stream();
  if (!s) return false;
  auto data = s->decoded_within(expected.size());
  return data && data->size() == expected.size() && std::equal(data->begin(), data->end(), expected.begin());
}

// Returns the key under which the font stands in resources, either a new one or that of an
// identical font found there. Every error return comes before the first object is added, so a
// failed call leaves the document and resources as they were. Keep new checks above that point.
std::expected<std::string, FontError> embed_mapping(Document& doc, Dict& resources, Program program,
                                                    std::string_view name, const Mapping& mapping) {
  if (auto ok = validate(program); !ok) return std::unexpected(ok.error());
  if (mapping.size() > kMaxPairs) return fail("shaped font mapping exceeds its budget");
  for (const auto& [text, glyph] : mapping) {
    if (text.size() > kMaxPairText) return fail("shaped font mapping exceeds its budget");
  }
  if (auto open = sfnt::open_check(program); !open) return fail(open.error());
  // The dereference is unchecked and relies on open_check having accepted the same bytes.
  const auto font = *sfnt::Font::parse(program);
  // This choice runs through the rest: with a glyf table CIDs are the codes and a map leads to
  // glyphs, otherwise the encoding CMap turns codes straight into glyph numbers.
  const bool truetype = font.has(sfnt::tag("glyf"));
  const double scale = 1000.0 / font.units_per_em();
  const auto glyph_count = font.glyph_count();
  const Global global = global_metrics(font);

  // Two bytes per CID, high byte first. The initial pair sends CID 0 to glyph 0 and puts the entry
  // for code c at offset 2c.
  std::vector<std::uint8_t> cid_to_gid = {0, 0};
  Array code_widths;
  std::map<std::uint32_t, double> glyph_widths;
  std::string glyph_blocks, unicode_blocks;
  for (std::size_t i = 0; i < mapping.size(); ++i) {
    const auto& [text, glyph] = mapping[i];
    const std::size_t code = i + 1;
    if (glyph >= 65536) return fail("font glyph limit");
    if (glyph == 0 || glyph >= glyph_count) return fail("font contains an unavailable shaped glyph");
    // Advances are scaled to thousandths of an em: 1024 units in a font of 2048 per em give 500.
    const double width = font.advance(glyph).value_or(0) * scale;
    if (!std::isfinite(width) || width < 0 || width > 16000) return fail("font contains an invalid advance");
    cid_to_gid.push_back(static_cast<std::uint8_t>(glyph >> 8));
    cid_to_gid.push_back(static_cast<std::uint8_t>(glyph));
    code_widths.push_back(Object::real(width));
    // Keyed by glyph, so a glyph used by several codes has one entry, and the widths come out in
    // ascending glyph order.
    glyph_widths[glyph] = width;
    // A CMap block may hold at most 100 entries, so 250 pairs are written as blocks of 100, 100
    // and 50, each opening with its own count.
    if (i % 100 == 0) {
      const std::size_t n = std::min<std::size_t>(100, mapping.size() - i);
      glyph_blocks += fmt::format("{} begincidchar\n", n);
      unicode_blocks += fmt::format("{} beginbfchar\n", n);
    }
    // If the first pair is "A" with glyph 36, code 0001 maps to 36 here and to 0041 in the Unicode
    // map. A ligature's text may have several characters: "fi" gives 00660069.
    glyph_blocks += fmt::format("<{:04X}> {}\n", code, glyph);
    unicode_blocks += fmt::format("<{:04X}> <{}>\n", code, quarn_platform::utf16::to_hex(text));
    if (i % 100 == 99 || i + 1 == mapping.size()) {
      glyph_blocks += "endcidchar\n";
      unicode_blocks += "endbfchar\n";
    }
  }
  // Reuse compares this text byte for byte, so a change in its wording or spacing stops fonts
  // already in a document from matching.
  const auto frame = [](const char* name_line, const char* type_line, const std::string& blocks) {
    return std::string(kFrameHead) + name_line + type_line + "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           blocks + kFrameTail;
  };
  const std::string glyph_cmap = frame("/CMapName /TQGlyphs def\n", "/CMapType 1 def\n", glyph_blocks);
  const std::string unicode_cmap = frame("/CMapName /TQUnicode def\n", "/CMapType 2 def\n", unicode_blocks);

  // Reduces the family name to characters that need no escaping in a PDF name: "Noto Sans" becomes
  // "NotoSans". A name with no ASCII letter, digit, hyphen or underscore ends up empty and is
  // refused.
  std::string base;
  for (char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      base.push_back(c);
    }
  }
  if (base.empty() || base.size() > 128) return fail("the font family name is invalid");

  ProgramMatch match(program);
  const auto mapping_bytes = truetype ? std::span<const std::uint8_t>(cid_to_gid) : bytes_of(glyph_cmap);

  // Whole-resource reuse: everything this call would write is already there.
  {
    std::size_t seen = 0;
    for (const auto& [key, value] : resources) {
      if (!is_private_key(key)) continue;
      // The counter moves for private keys alone, so other fonts in the resources don't use up the
      // limit.
      if (seen++ >= kResourcesExamined) break;
      auto w = written(doc, key, value);
      if (!w) continue;
      if (w->font.name("BaseFont") != std::optional<std::string_view>(base)) continue;
      if (!stream_is(doc, w->font.get("ToUnicode"), bytes_of(unicode_cmap))) continue;
      // Picks the stream that leads from code to glyph: the CID map if the font has one, else its
      // encoding.
      const Object* map_entry =
          w->descendant.contains("CIDToGIDMap") ? w->descendant.get("CIDToGIDMap") : w->font.get("Encoding");
      if (!stream_is(doc, map_entry, mapping_bytes)) continue;
      const auto ref = *w->program_ref.as_ref();
      // The program comes last because comparing it may mean decoding a whole font, and the number
      // of decodes is limited.
      if (!match.is(doc, ref.num, ref.generation, *doc.get(ref))) continue;
      return key;
    }
  }

  Dict descriptor;
  descriptor.set("Type", Object::name("FontDescriptor"));
  descriptor.set("FontName", Object::name(base));
  descriptor.set("FontFamily", Object(PdfString::text(name)));
  descriptor.set("Flags", Object(4));
  // An angle, so unlike the lengths below it isn't scaled.
  descriptor.set("ItalicAngle", Object::real(global.italic_angle));
  descriptor.set("Ascent", Object::real(global.ascender * scale));
  descriptor.set("Descent", Object::real(global.descender * scale));
  descriptor.set("CapHeight", Object::real(global.cap_height * scale));
  descriptor.set("StemV", Object(80));
  if (!global.bbox) return fail("font has no outline bounds");
  Array bbox;
  for (double v : *global.bbox) bbox.push_back(Object::real(v * scale));
  descriptor.set("FontBBox", Object(std::move(bbox)));

  // Program reuse: a byte-identical program already in the document.
  std::optional<Object> program_ref;
  {
    // Reached when the mapping or name differs, though the program may still be the same. The
    // resources at hand are tried first, as the likelier and shorter list.
    std::size_t seen = 0;
    for (const auto& [key, value] : resources) {
      if (!is_private_key(key)) continue;
      if (seen++ >= kResourcesExamined) break;
      auto w = written(doc, key, value);
      if (!w) continue;
      const auto ref = *w->program_ref.as_ref();
      if (match.is(doc, ref.num, ref.generation, *doc.get(ref))) {
        program_ref = w->program_ref;
        break;
      }
    }
  }
  if (!program_ref) {
    // Next come the document's objects at large, which finds programs used by other resource
    // dictionaries. Beyond the limit the rest go unexamined and the program is stored anew.
    auto numbers = doc.object_numbers();
    if (numbers.size() > kObjectsExamined) numbers.resize(kObjectsExamined);
    for (auto num : numbers) {
      const auto generation = doc.generation(num);
      auto object = doc.get(num, generation);
      if (match.is(doc, num, generation, *object)) {
        program_ref = Object(ObjRef{num, generation});
        break;
      }
    }
  }
  if (!program_ref) {
    Dict stream_dict;
    // The uncompressed size and the private marker are what ProgramMatch::is looks for; without
    // either, later calls couldn't find this program.
    stream_dict.set("Length1", Object(static_cast<std::int64_t>(program.size())));
    // A program under FontFile3 has to state its format, while FontFile2 implies TrueType.
    if (!truetype) stream_dict.set("Subtype", Object::name("OpenType"));
    stream_dict.set(std::string(private_keys::kFullFont), Object(true));
    program_ref = Object(doc.add(Object(Stream::flate(std::move(stream_dict), program))));
  }
  descriptor.set(truetype ? "FontFile2" : "FontFile3", *program_ref);
  const Object descriptor_ref(doc.add(Object(std::move(descriptor))));

  std::optional<Object> cid_map_ref;
  if (truetype) cid_map_ref = stream(doc, cid_to_gid);

  Dict system_info;
  system_info.set("Registry", Object::string("Adobe"));
  system_info.set("Ordering", Object::string("Identity"));
  system_info.set("Supplement", Object(0));
  // Widths are listed by CID. With a glyf table these are the codes, so one run starting at 1
  // covers them in order; otherwise they are glyph numbers, each with its own list, such as 36
  // [500].
  Array w;
  if (truetype) {
    w.push_back(Object(1));
    w.push_back(Object(std::move(code_widths)));
  } else {
    for (const auto& [glyph, width] : glyph_widths) {
      w.push_back(Object(static_cast<std::int64_t>(glyph)));
      w.push_back(Object(Array{Object::real(width)}));
    }
  }
  Dict cid_font;
  cid_font.set("Type", Object::name("Font"));
  cid_font.set("Subtype", Object::name(truetype ? "CIDFontType2" : "CIDFontType0"));
  cid_font.set("BaseFont", Object::name(base));
  cid_font.set("CIDSystemInfo", Object(std::move(system_info)));
  cid_font.set("FontDescriptor", descriptor_ref);
  if (cid_map_ref) cid_font.set("CIDToGIDMap", *cid_map_ref);
  cid_font.set("W", Object(std::move(w)));
  const Object cid_font_ref(doc.add(Object(std::move(cid_font))));

  std::optional<Object> encoding_ref;
  if (!truetype) encoding_ref = stream(doc, bytes_of(glyph_cmap));
  const Object to_unicode_ref = stream(doc, bytes_of(unicode_cmap));

  Dict type0;
  type0.set("Type", Object::name("Font"));
  type0.set("Subtype", Object::name("Type0"));
  type0.set("BaseFont", Object::name(base));
  // Identity-H passes the two-byte code on as the CID, for CIDToGIDMap to translate. The other
  // route has no such map, so its encoding must already give the glyph.
  type0.set("Encoding", truetype ? Object::name("Identity-H") : *encoding_ref);
  type0.set("DescendantFonts", Object(Array{cid_font_ref}));
  type0.set("ToUnicode", to_unicode_ref);

  std::string resource;
  // Takes the lowest free number: with 0 and 2 in use, the new font gets 1.
  for (std::uint64_t n = 0;; ++n) {
    resource = fmt::format("{}{}", private_keys::kFullFontResource, n);
    if (!resources.contains(resource)) break;
  }
  resources.set(resource, Object(doc.add(Object(std::move(type0)))));
  return resource;
}

// Makes a code for each character in the font's Unicode map. A font without such a map goes on
// with an empty mapping.
std::expected<std::string, FontError> embed(Document& doc, Dict& resources, Program program, std::string_view name) {
  if (auto ok = validate(program); !ok) return std::unexpected(ok.error());
  if (auto open = sfnt::open_check(program); !open) return fail(open.error());
  const auto font = *sfnt::Font::parse(program);
  Mapping mapping;
  if (auto cmap = font.unicode_cmap()) {
    font.for_each_mapping(*cmap, [&](std::uint32_t code, std::uint32_t glyph) {
      // Surrogates and values beyond Unicode are skipped, as they can't be written as UTF-8;
      // returning true carries on with the next entry.
      if (!quarn_platform::utf8::is_scalar(code)) return true;
      std::string text;
      pdf::append_utf8(text, code);
      mapping.emplace_back(std::move(text), glyph);
      // Lets the mapping grow one past the limit before stopping, so embed_mapping reports an
      // error instead of embedding a silently shortened font.
      return mapping.size() <= kMaxPairs;
    });
  }
  return embed_mapping(doc, resources, program, name, mapping);
}

// Embeds just the mapping one text needs. The result gives, for each of its characters, the code
// to write and the advance in ems.
std::expected<TextEmbedding, FontError> embed_for_text(Document& doc, Dict& resources, Program program,
                                                       std::string_view text) {
  if (auto ok = validate(program); !ok) return std::unexpected(ok.error());
  if (auto open = sfnt::open_check(program); !open) return fail(open.error());
  const auto font = *sfnt::Font::parse(program);
  const double upem = font.units_per_em();
  auto n = names(program);
  const std::string name = n ? n->family : "AddedText";
  const auto cmap = font.unicode_cmap();

  auto glyph_of = [&](char32_t ch) { return cmap ? font.glyph_for_char(*cmap, ch) : 0u; };
  std::vector<std::pair<char32_t, std::uint32_t>> glyphs;
  std::map<char32_t, std::size_t> position;
  TextEmbedding out;
  for (auto c : pdf::decode_utf8(text)) {
    if (c == '\r' || c == '\n' || out.codes.contains(c)) continue;
    // A character the font lacks is drawn as '?', sharing its code. If the font lacks U+4E00, "a?"
    // followed by it gets codes 1, 2 and 2.
    const char32_t drawing = glyph_of(c) != 0 ? c : U'?';
    if (!position.contains(drawing)) {
      const auto glyph = glyph_of(drawing);
      // Reached when '?' itself has no glyph either.
      if (glyph == 0) return fail("the font cannot draw the text");
      if (glyphs.size() >= kMaxPairs) return fail("the text needs too many distinct glyphs");
      position[drawing] = glyphs.size();
      glyphs.emplace_back(drawing, glyph);
    }
    const auto p = position[drawing];
    // Divided by units per em alone, so 1024 of 2048 is 0.5 here, where embed_mapping would have
    // 500.
    double width = font.advance(glyphs[p].second).value_or(0) / upem;
    if (!std::isfinite(width)) width = 0;
    // Must agree with the numbering in embed_mapping, where the pair at index p gets code p + 1.
    // The kMaxPairs check above keeps the sum within 16 bits.
    out.codes[c] = {static_cast<std::uint16_t>(p + 1), std::max(width, 0.0)};
  }
  if (glyphs.empty()) return fail("the text has no characters to draw");
  Mapping mapping;
  // Pairs keep the order in which positions were given out; reordering them would make the codes
  // point at other glyphs. A replaced character is recorded as '?', so that is what text
  // extraction yields.
  for (auto [ch, glyph] : glyphs) {
    std::string t;
    pdf::append_utf8(t, ch);
    mapping.emplace_back(std::move(t), glyph);
  }
  auto resource = embed_mapping(doc, resources, program, name, mapping);
  if (!resource) return std::unexpected(resource.error());
  out.resource = std::move(*resource);
  return out;
}

}  // namespace quarn_fonts::embedding

// The font code's readers of untrusted bytes: ToUnicode CMaps (first byte
// even) and embedded font programs (first byte odd), the latter through the
// embedded-program finder and the face checks that read sfnt tables.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quarn_cos/document.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/pdf/embedded.hpp"
#include "quarn_fonts/script.hpp"

namespace {

void to_unicode(std::span<const std::uint8_t> data) {
  quarn_fonts::pdf::Unicode u;
  quarn_fonts::pdf::parse_to_unicode(data, u);
  // The codes sit at the edges of the integer widths: 0xFFFF and 0x10000 straddle 16 bits, and
  // 0xFFFFFFFF is the largest a uint32_t holds, where adding one wraps to 0.
  for (std::uint32_t code : {0u, 1u, 0x41u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) (void)u.text(code);
  // The last code lies farthest from the start of its range, so any offset arithmetic is at its
  // largest here.
  for (const auto& r : u.ranges) (void)r.text_at(r.last);
}

// The bytes go in twice, wrapped in a font dictionary and then bare, so the face readers run even
// when the finder returns nothing.
void program(std::span<const std::uint8_t> data) {
  using namespace quarn_cos::object;
  auto doc = quarn_cos::document::Document::new_empty();
  Dict stream_dict;
  // The stream dictionary stays empty: with no Filter entry the input is the font program itself,
  // not encoded data.
  const auto file = doc.add(Object(Stream::from_raw(std::move(stream_dict), quarn_cos::Buffer(data.begin(), data.end()))));
  Dict descriptor;
  descriptor.set("Type", Object::name("FontDescriptor"));
  descriptor.set("FontFile2", Object(file));
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("TrueType"));
  font.set("Encoding", Object::name("WinAnsiEncoding"));
  font.set("FontDescriptor", Object(std::move(descriptor)));
  (void)quarn_fonts::pdf::embedded_sfnt(doc, font);

  (void)quarn_fonts::embedding::validate(data);
  (void)quarn_fonts::embedding::names(data);
  (void)quarn_fonts::embedding::covers(data, "Az\xD0\x96");
  (void)quarn_fonts::embedding::face_text_width(data, "Az", 12);
  (void)quarn_fonts::script::glyph_in_face(data, U'A');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // This must come first, since size - 1 would wrap for an empty input.
  if (size == 0) return 0;
  const std::span<const std::uint8_t> data(bytes + 1, size - 1);
  // The selector byte is not passed on: 42 00 hands the single byte 00 to the CMap reader.
  if (bytes[0] % 2 == 0) to_unicode(data);
  else program(data);
  return 0;
}

// The writing direction of a composite font whose embedded CMap is
// arbitrary bytes. The first byte chooses the shape of the encoding: an
// embedded CMap by reference or direct, one that names itself through
// UseCMap, a chain of UseCMap streams deeper than the limit, a WMode entry of
// some type, a predefined name taken from the bytes, or a simple font (always
// horizontal). The text reader then shows a string in that font, which asks
// the same question while it caches the font.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/rewrite.hpp"

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

Stream raw(std::string_view data, Dict dict) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  return Stream::from_raw(std::move(dict), quarn_cos::Buffer(p, p + data.size()));
}

Stream cmap(std::string_view data, Dict dict = {}) {
  dict.set("Type", Object::name("CMap"));
  return raw(data, std::move(dict));
}

Object wmode(std::uint8_t choice, Document& doc) {
  switch (choice % 8) {
    case 0:
      return Object(0);
    case 1:
      return Object(1);
    case 2:
      return Object(2);
    case 3:
      return Object(1.0);
    case 4:
      return Object(0.5);
    case 5:
      return Object::name("1");
    case 6:
      return Object(doc.add(Object(1)));
    default:
      return Object(-1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > (256u << 10)) return 0;
  const std::uint8_t mode = data[0] % 8;
  const std::uint8_t variant = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  Document doc = Document::new_empty();
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name(mode == 7 ? "TrueType" : "Type0"));
  font.set("BaseFont", Object::name("X"));
  switch (mode) {
    case 0:
    case 7:
      font.set("Encoding", Object(doc.add(Object(cmap(bytes)))));
      break;
    case 1:
      font.set("Encoding", Object(cmap(bytes)));
      break;
    case 2: {
      const ObjRef self = ObjRef{doc.allocate_num(), 0};
      Dict dict;
      dict.set("UseCMap", Object(self));
      doc.set(self.num, 0, Object(cmap(bytes, std::move(dict))));
      font.set("Encoding", Object(self));
      break;
    }
    case 3: {
      // Each CMap uses the next; the last names a predefined one.
      Object next = Object::name(variant % 2 ? "Identity-V" : "Identity-H");
      for (int i = 0; i < 1 + variant % 12; ++i) {
        Dict dict;
        dict.set("UseCMap", next);
        next = Object(doc.add(Object(cmap(bytes, std::move(dict)))));
      }
      font.set("Encoding", next);
      break;
    }
    case 4: {
      Dict dict;
      dict.set("WMode", wmode(variant, doc));
      font.set("Encoding", Object(doc.add(Object(cmap(bytes, std::move(dict))))));
      break;
    }
    case 5:
      font.set("Encoding", Object::name(bytes.substr(0, 64)));
      break;
    default:
      // A reference to a name, or to an object of another kind.
      font.set("Encoding", Object(doc.add(variant % 2 ? Object::name(bytes.substr(0, 64))
                                                      : Object(Array{Object::name("Identity-V")}))));
      break;
  }
  Dict descendant;
  descendant.set("Type", Object::name("Font"));
  descendant.set("Subtype", Object::name("CIDFontType2"));
  descendant.set("BaseFont", Object::name("X"));
  font.set("DescendantFonts", Object(Array{Object(doc.add(Object(std::move(descendant))))}));

  auto vertical = quarn_edit::text::rewrite::vertical_encoding(doc, font);
  if (mode == 7 && vertical != false) __builtin_trap();
  if (mode == 5 && vertical != (bytes.substr(0, 64).size() >= 2 && bytes.substr(0, 64).ends_with("-V")))
    __builtin_trap();

  if (variant & 0x80) {
    Dict fonts;
    fonts.set("F", Object(doc.add(Object(std::move(font)))));
    Dict resources;
    resources.set("Font", Object(std::move(fonts)));
    const std::string text = "BT /F 12 Tf 72 700 Td <00410042> Tj ET";
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(ObjRef{1, 0}));
    page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
    page.set("Resources", Object(std::move(resources)));
    page.set("Contents", Object(doc.add(Object(raw(text, Dict{})))));
    const ObjRef page_ref = doc.add(Object(std::move(page)));
    Dict pages;
    pages.set("Type", Object::name("Pages"));
    pages.set("Kids", Object(Array{Object(page_ref)}));
    pages.set("Count", Object(1));
    doc.set(1, 0, Object(std::move(pages)));
    (void)quarn_edit::text::lines::text_lines(doc, 0);
  }
  return 0;
}

// Reading back an added item whose TQAdded settings are parsed from
// arbitrary bytes; bytes after the settings become the data of the font
// file stream 4 0. The settings are also an object of their own (6 0), so
// they can name themselves; 3 0 is an image and 5 0 a text string.
//
// The marker scan finds the item exactly when the settings can be read, and
// settings written back from what was read read back the same. Finding,
// deleting and isolating the item answer or refuse, never crash.
//
// With QUARN_EDIT_SEEDS=DIR set, the program writes seed settings to DIR
// instead: items as the editor stores them, each followed by font bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/added/store.hpp"
#include "quarn_edit/added/stored.hpp"
#include "quarn_edit/place.hpp"

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
namespace types = quarn_edit::added::types;

constexpr ObjRef kImage{3, 0}, kFontFile{4, 0}, kText{5, 0}, kSettings{6, 0};

Stream raw(std::string_view data, Dict dict) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  return Stream::from_raw(std::move(dict), quarn_cos::Buffer(p, p + data.size()));
}

// What a stored item keeps whatever the layout: the text box's rectangle is
// rewritten from its laid-out lines, a picture's put in corner order.
bool same_settings(const quarn_edit::added::Content& a, const quarn_edit::added::Content& b) {
  if (a.index() != b.index()) return false;
  if (const auto* t = std::get_if<types::AddedText>(&a)) {
    const auto& u = std::get<types::AddedText>(b);
    const bool fonts = (!t->font && !u.font) || (t->font && u.font && *t->font == *u.font);
    return t->text == u.text && t->aligns == u.aligns && t->size == u.size && t->color == u.color &&
           t->char_spacing == u.char_spacing && fonts && t->bold == u.bold && t->italic == u.italic &&
           t->family == u.family && t->align == u.align;
  }
  auto p = std::get<types::AddedImage>(a);
  const auto& q = std::get<types::AddedImage>(b);
  p.rect = {std::min(p.rect[0], p.rect[2]), std::min(p.rect[1], p.rect[3]), std::max(p.rect[0], p.rect[2]),
            std::max(p.rect[1], p.rect[3])};
  return p == q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (64u << 10)) return 0;
  namespace store = quarn_edit::added::store;
  namespace stored = quarn_edit::added::stored;
  quarn_cos::parser::Lexer lexer(std::span<const std::uint8_t>(data, size), 0);
  auto settings = lexer.object();
  if (!settings) return 0;
  const std::string_view font_file(reinterpret_cast<const char*>(data) + lexer.position,
                                   size - lexer.position);

  Document doc = Document::new_empty();
  Dict image;
  image.set("Type", Object::name("XObject"));
  image.set("Subtype", Object::name("Image"));
  image.set("Width", Object(1));
  image.set("Height", Object(1));
  image.set("BitsPerComponent", Object(8));
  image.set("ColorSpace", Object::name("DeviceGray"));
  if (doc.add(Object(raw("\x80", std::move(image)))) != kImage) __builtin_trap();
  if (doc.add(Object(raw(font_file, Dict{}))) != kFontFile) __builtin_trap();
  if (doc.add(Object::string("two\nlines")) != kText) __builtin_trap();
  if (doc.add(*settings) != kSettings) __builtin_trap();
  Dict item = quarn_edit::place::tagged("Added");
  item.set(std::string(quarn_cos::private_keys::kAdded), *settings);
  const Dict item_dict = item;
  const ObjRef item_ref = doc.add(Object(raw("q Q", std::move(item))));
  // A direct stream is never an item, whatever it says.
  Dict direct = item_dict;
  Array contents{Object(doc.add(Object(raw("q Q", quarn_edit::place::tagged("Watermark"))))),
                 Object(item_ref), Object(raw("q Q", std::move(direct)))};
  const double user_unit = size % 2 ? 2.5 : 1;
  Dict page;
  page.set("Type", Object::name("Page"));
  page.set("Parent", Object(ObjRef{1, 0}));
  page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
  if (user_unit != 1) page.set("UserUnit", Object(user_unit));
  page.set("Contents", Object(std::move(contents)));
  const ObjRef page_ref = doc.add(Object(std::move(page)));
  Dict pages;
  pages.set("Type", Object::name("Pages"));
  pages.set("Kids", Object(Array{Object(page_ref)}));
  pages.set("Count", Object(1));
  doc.set(1, 0, Object(std::move(pages)));

  const auto scan = store::scan_markers(doc);
  if (scan.kinds != std::vector{quarn_edit::marks::MarkKind::Watermark} || scan.items.size() > 1)
    __builtin_trap();
  const auto read = stored::read_item(doc, item_dict, user_unit);
  if (read.has_value() != (scan.items.size() == 1)) __builtin_trap();
  auto found = store::find(doc, 0, 0);
  if (found.has_value() != read.has_value()) __builtin_trap();
  if (!read) return 0;
  const auto& added = scan.items[0];
  if (added.page != 0 || added.stream != item_ref || !(added.content == *read)) __builtin_trap();
  if (const auto* text = std::get_if<types::AddedText>(&*read)) {
    const std::size_t lines =
        static_cast<std::size_t>(std::count(text->text.begin(), text->text.end(), '\n')) + 1;
    if (text->aligns.size() > lines || (!text->aligns.empty() && !text->aligns.back())) __builtin_trap();
    if (std::any_of(text->aligns.begin(), text->aligns.end(),
                    [&](const auto& a) { return a == text->align; }))
      __builtin_trap();
    const auto style = types::font_style(types::base_font(text->family, text->bold, text->italic));
    if (style.family != text->family || style.bold != text->bold || style.italic != text->italic)
      __builtin_trap();
  } else if (std::get<types::AddedImage>(*read).quarter_turns > 3) {
    __builtin_trap();
  }

  {
    // Written back under the page's user unit and read again.
    Document copy = doc.clone();
    const Dict written = stored::item_dict(copy, *read, 1, user_unit);
    const auto again = stored::read_item(copy, written, user_unit);
    if (!again || !same_settings(*read, *again)) __builtin_trap();
  }
  {
    Document copy = doc.clone();
    if (!store::delete_content(copy, 0, 0) || !store::list_added(copy).empty()) __builtin_trap();
  }
  {
    Document copy = doc.clone();
    if (!store::isolate_content(copy, 0, 0) || store::list_added(copy).size() != 1) __builtin_trap();
  }
  return 0;
}

// Called once after start-up, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("QUARN_EDIT_SEEDS");
  if (!dir) return 0;
  std::vector<quarn_edit::added::Content> items;
  types::AddedText text;
  text.text = "two\nlines";
  text.aligns = {types::Align::Center};
  text.rect = {72, 700, 300, 740};
  text.color = {0, 0, 1};
  text.char_spacing = 0.5;
  text.family = types::Family::Times;
  text.bold = true;
  items.push_back(text);
  text.font = std::make_shared<const quarn_cos::Contents>(quarn_cos::Buffer{0, 1, 0, 0, 0, 0});
  text.aligns.clear();
  text.align = types::Align::Justify;
  items.push_back(text);
  types::AddedImage image;
  image.rect = {300, 300, 100, 100};
  image.crop = {0.1, 0, 0, 0.2};
  image.image = kImage;
  image.quarter_turns = 3;
  image.flip_v = true;
  items.push_back(image);
  std::size_t n = 0;
  for (const auto& item : items) {
    for (double unit : {1.0, 2.5}) {
      // A font file goes in as 4 0, as the target's document numbers it.
      Document doc = Document::new_empty();
      (void)doc.add(Object(0));
      const Dict dict = quarn_edit::added::stored::item_dict(doc, item, 2, unit);
      const Object* settings = dict.get(quarn_cos::private_keys::kAdded);
      if (!settings) continue;
      quarn_cos::Buffer out;
      quarn_cos::writer::serialize(*settings, out);
      out.push_back('\n');
      if (std::holds_alternative<types::AddedText>(item)) out.insert(out.end(), {0, 1, 0, 0, 0, 0});
      std::ofstream(std::filesystem::path(dir) / ("added-" + std::to_string(n++)), std::ios::binary)
          .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    }
  }
  std::ofstream(std::filesystem::path(dir) / ("added-" + std::to_string(n++)), std::ios::binary) << "6 0 R";
  std::fprintf(stderr, "wrote %zu seeds to %s\n", n, dir);
  std::exit(n > 1 ? 0 : 1);
}

// Writing one added item: the checks its settings must pass, then its
// drawing, the page resources it names and its tagged stream, either new on
// top of the page's content or in place of the item's own stream.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include <unicode/uchar.h>

#include "layout_internal.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_edit/added/draw.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/added/store.hpp"
#include "quarn_edit/added/stored.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"
#include "store_detail.hpp"

namespace quarn_edit::added::store {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
using types::AddedImage;
using types::AddedText;

constexpr double kMaxSize = 500;
constexpr double kMaxSpacing = 500;

std::unexpected<EditError> refuse(std::string message) {
  return std::unexpected(EditError(std::move(message)));
}


bool white(char32_t c) {
  return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool direction_control(char32_t c) {
  return c == 0x061C || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Hebrew and Thai letters that the built-in faces shape and draw.
bool face_covers(char32_t c, const layout::Faces& faces) {
  if (layout::detail::in_hebrew_range(c)) return faces.has(layout::ShapedScript::Hebrew, c);
  if (layout::is_thai(c)) return faces.has(layout::ShapedScript::Thai, c);
  return false;
}

// Thai is shaped with the build's Thai face; without one, no Thai text can
// be drawn at all, which says more than naming one of its letters.
bool thai_face_missing(const std::u32string& chars, const layout::Faces& faces) {
  for (char32_t c : chars) {
    if (!layout::is_thai(c) || faces.has(layout::ShapedScript::Thai, c)) continue;
    std::string one;
    quarn_platform::utf8::append(one, c);
    auto shaped = faces.shape(one, false, layout::ShapedScript::Thai);
    return !shaped && shaped.error() == layout::ShapeError::NoFace;
  }
  return false;
}

std::expected<void, EditError> validate_text(const AddedText& t, const layout::Faces& faces) {
  const std::u32string chars = quarn_platform::utf8::decode_lossy(t.text);
  if (std::ranges::all_of(chars, white)) return refuse("type some text first");
  if (!(std::isfinite(t.size) && t.size >= 1 && t.size <= kMaxSize))
    return refuse("the font size must be between 1 and 500 points");
  if (!(std::isfinite(t.char_spacing) && std::fabs(t.char_spacing) <= kMaxSpacing))
    return refuse(fmt::format("the character spacing must be between {} and {} points", -kMaxSpacing, kMaxSpacing));
  if (std::fabs(t.rect[2] - t.rect[0]) < 1) return refuse("the text box is too narrow");

  if (std::ranges::any_of(chars, layout::is_thai) && thai_face_missing(chars, faces))
    return std::unexpected(layout::thai_error(0, t.text));

  if (std::ranges::any_of(chars, layout::shaped_arabic)) {
    // Arabic letters pass here whatever the face: shaping them names the
    // missing face or glyph more precisely than this check could.
    for (char32_t c : chars) {
      if (c == '\n') continue;
      bool passes = layout::shaped_arabic(c) || direction_control(c) || c == '\t' ||
                    quarn_fonts::win_ansi_byte(c).has_value() || face_covers(c, faces);
      if (!passes) return std::unexpected(place::undrawable(c));
    }
    return {};
  }
  if (auto c = layout::first_undrawable(t, faces)) return std::unexpected(place::undrawable(*c));
  return {};
}

// A dictionary copy of dict[key], resolved; empty when missing or not a
// dictionary.
Dict sub_dict(const Document& document, const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  if (value == nullptr) return {};
  ObjectPtr held = document.resolve(*value);
  const Dict* found = held ? held->as_dict() : nullptr;
  return found ? *found : Dict{};
}

// The page's resources as a dictionary copy (a stream's dictionary counts).
Dict page_resources(const Document& document, const Dict& page) {
  const Object* value = page.get("Resources");
  if (value == nullptr) return {};
  ObjectPtr held = document.resolve(*value);
  const Dict* found = held ? held->dict_or_stream_dict() : nullptr;
  return found ? *found : Dict{};
}

// Whether anything but the item itself (its stream and, when stored apart,
// its settings) refers to object `num`. A font file copied along with an
// item (a duplicated page, say) is shared, and freeing it would leave the
// other copy reading a missing object.
bool referenced_elsewhere(const Document& document, std::uint32_t num, std::span<const std::uint32_t> own) {
  bool found = false;
  auto look = [&](const ObjRef& ref) { found = found || ref.num == num; };
  for (const auto& [key, value] : document.trailer) quarn_cos::writer::collect_refs(value, look);
  auto scan = document.scan_objects();
  while (!found) {
    auto next = scan.next();
    if (!next) break;
    const auto& [ref, object] = *next;
    if (ref.num == num || std::ranges::find(own, ref.num) != own.end() || !object) continue;
    quarn_cos::writer::collect_refs(*object, look);
  }
  return found;
}

// Frees the font file of the item stored in `stream` when nothing else
// uses it: the rewritten item stores its font afresh.
void free_font_file(Document& document, ObjRef stream) {
  ObjectPtr held = document.get(stream);
  const Dict* dict = held ? held->dict_or_stream_dict() : nullptr;
  if (dict == nullptr) return;
  const Object* settings = dict->get(quarn_cos::private_keys::kAdded);
  if (settings == nullptr) return;
  std::vector<std::uint32_t> own{stream.num};
  ObjectPtr settings_held;
  if (settings->is_ref()) {
    own.push_back(settings->as_ref()->num);
    settings_held = document.resolve(*settings);
    settings = settings_held.get();
  }
  const Dict* values = settings ? settings->as_dict() : nullptr;
  const Object* file = values ? values->get("FontFile") : nullptr;
  if (file == nullptr || !file->is_ref()) return;
  const ObjRef font = *file->as_ref();
  if (referenced_elsewhere(document, font.num, own)) return;
  document.free(font.num, font.generation);
}

std::size_t laid_lines(const Content& content) {
  const auto* text = std::get_if<AddedText>(&content);
  return text ? layout::lines(*text).size() : 0;
}

}  // namespace

std::expected<void, EditError> validate(const Content& content, const layout::Faces& faces) {
  const auto& rect = std::visit([](const auto& c) -> const std::array<double, 4>& { return c.rect; }, content);
  if (!std::ranges::all_of(rect, [](double v) { return std::isfinite(v); })) return refuse("invalid position");
  if (const auto* image = std::get_if<AddedImage>(&content)) {
    const auto& r = image->rect;
    if (std::fabs(r[2] - r[0]) < 1 || std::fabs(r[3] - r[1]) < 1) return refuse("the image is too small");
    return {};
  }
  return validate_text(std::get<AddedText>(content), faces);
}

std::expected<ObjRef, EditError> write(Document& document, std::size_t page_index, const Content& content,
                                       std::optional<ObjRef> replace) {
  if (auto valid = validate(content); !valid) return std::unexpected(valid.error());
  auto pages = quarn_model::pages(document);
  if (page_index >= pages.size()) return std::unexpected(EditError::no_page(page_index));
  const auto& page = pages[page_index];
  const quarn_geom::Matrix view = page.view_matrix(document);
  const double user_unit = page.user_unit(document);
  // A page copied with its content may draw the very same item stream as
  // the page it came from; rewriting that stream would change the other
  // page's item too, so this page gets a stream of its own instead.
  bool shared = false;
  if (replace) {
    for (const auto& item : scan_markers(document).items)
      shared = shared || (item.stream == *replace && item.page != page_index);
  }
  // The old stream keeps its font file while another page draws it.
  if (replace && !shared) free_font_file(document, *replace);
  Dict resources = page_resources(document, page.dict);
  // The old drawing's shaped-text fonts were its own; the new drawing adds
  // what it needs.
  if (replace) drop_fonts(document, resources, own_fonts(document, *replace));

  auto drawing = draw::draw(document, content, view, sub_dict(document, resources, "Font"), draw::builtin_layout());
  if (!drawing) return std::unexpected(drawing.error());
  // What the check reads serves the placing below, so the page's content is
  // parsed once.
  std::optional<place::Checked> read;
  if (!replace)
    if (auto checked = place::check_on_top(document, page.id, &read); !checked) return std::unexpected(checked.error());

  for (const auto& [category, entries] : drawing->resources) {
    Dict merged = sub_dict(document, resources, category);
    if (const Dict* added = entries.as_dict())
      for (const auto& [name, value] : *added) merged.set(name, value);
    resources.set(category, Object(std::move(merged)));
  }

  ObjectPtr page_held = document.get(page.id);
  const Dict* page_object = page_held ? page_held->as_dict() : nullptr;
  if (page_object == nullptr) return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(page.id)));
  Dict page_dict = *page_object;
  page_held.reset();
  page_dict.set("Resources", Object(std::move(resources)));
  if (auto stored = document.set_existing(page.id.num, page.id.generation, Object(page_dict)); !stored)
    return std::unexpected(EditError::cos(stored.error()));

  Dict stream_dict = stored::item_dict(document, content, laid_lines(content), user_unit);
  Stream stream = Stream::flate(std::move(stream_dict), drawing->content);

  if (replace && !shared) {
    document.set(replace->num, replace->generation, Object(std::move(stream)));
    return *replace;
  }
  if (replace) {
    const ObjRef own = document.add(Object(std::move(stream)));
    auto list = detail::contents(document, page.id);
    if (!list) return std::unexpected(list.error());
    for (auto& entry : *list)
      if (entry.is_ref() && *entry.as_ref() == *replace) entry = Object(own);
    auto updated = document.update_dict(page.id.num, page.id.generation,
                                        [&](Dict& d) { d.set("Contents", Object(std::move(*list))); });
    if (!updated) return std::unexpected(EditError::cos(updated.error()));
    return own;
  }

  std::string_view drawn(reinterpret_cast<const char*>(drawing->content.data()), drawing->content.size());
  if (auto placed = place::place_tagged(document, page.id, "Added", drawn, false, read ? &*read : nullptr); !placed)
    return std::unexpected(placed.error());
  // The placed stream carries only its tag; the item's settings go with the
  // stream stored under its number.
  auto list = detail::contents(document, page.id);
  if (!list) return std::unexpected(list.error());
  if (list->empty() || !list->back().is_ref()) return refuse("could not add the content");
  const ObjRef added = *list->back().as_ref();
  document.set(added.num, added.generation, Object(std::move(stream)));
  return added;
}

}  // namespace quarn_edit::added::store

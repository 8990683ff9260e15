// The pictures a page draws, listed, hit-tested, changed and saved; with
// them the flattening of comments and fields and the font files a text edit
// may load, list and load into a page.
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_automation/view_geometry.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/image_edit.hpp"
#include "quarn_engine/text_editor_fonts.hpp"
#include "quarn_engine/text_fonts.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using quarn_edit::images::PageImage;
using quarn_engine::doc_state::ImageEdit;
using quarn_render::inspect::model::PageInfo;

// ---- images ----

std::expected<std::vector<PageImage>, ToolError> images_of(const quarn_engine::document::Document& d,
                                                           std::size_t page) {
  // The order of this list is what the agent's image numbers refer to: page_images and image_hit
  // report a position plus one, and target subtracts the one again. Each tool reads the list anew.
  auto images = d.page_images(page);
  if (!images) return std::unexpected(error::failed(images.error()));
  return std::move(*images);
}

// Image boxes are held in the page's user space, while the agent works in coordinates of the
// displayed page. This converts outward for replies; user_box goes the other way for arguments.
Json view_rect(const PageInfo& page, const quarn_content::Rect& r) {
  return json::rect_json(json::rect_to_view(page, {static_cast<float>(r.x0), static_cast<float>(r.y0),
                                                   static_cast<float>(r.x1), static_cast<float>(r.y1)}));
}

Output page_images(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto images = images_of(**d, *page);
  if (!images) return std::unexpected(images.error());
  const PageInfo& info = (*d)->info().pages[*page];
  Json list = Json::array();
  std::size_t number = 0;
  // A page without images is no error: the reply then has a count of 0 and an empty array.
  // visible_rect is null when the engine gives no visible part, so a reader must expect both
  // forms.
  for (const auto& image : *images) {
    list.push_back(Json{{"has_editor_crop", image.has_editor_crop()},
                        {"image", ++number},
                        {"kind", image.is_form ? "form" : "image"},
                        {"name", image.name},
                        {"pixels", Json::array({image.width, image.height})},
                        {"rect", view_rect(info, image.bbox)},
                        {"visible_rect", image.visible ? view_rect(info, *image.visible) : Json(nullptr)}});
  }
  return one(Json{{"count", images->size()}, {"images", std::move(list)}, {"page", *page + 1}});
}

// Reports each image whose area holds the point, in list order, and does not pick one where
// several overlap. An empty array means the point hit nothing.
Output image_hit(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  const Json* point = Args(args).get("point");
  // The bound keeps the later narrowing from double to float within float's range. It also rejects
  // NaN and infinity, since neither compares as at most 1e9.
  auto coordinate = [](const Json& v) { return v.is_number() && std::fabs(v.get<double>()) <= 1e9; };
  if (!point || !point->is_array() || point->size() != 2 || !coordinate((*point)[0]) ||
      !coordinate((*point)[1]))
    return std::unexpected(ToolError::invalid("point must contain two finite coordinates"));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The point arrives in view coordinates but contains() tests against boxes in user space, so it
  // is converted once here, before the loop.
  auto [x, y] = (*d)->info().pages[*page].view_to_user(static_cast<float>((*point)[0].get<double>()),
                                                     static_cast<float>((*point)[1].get<double>()));
  auto images = images_of(**d, *page);
  if (!images) return std::unexpected(images.error());
  Json hits = Json::array();
  for (std::size_t i = 0; i < images->size(); ++i)
    if ((*images)[i].contains(x, y)) hits.push_back(i + 1);
  return one(Json{{"images", std::move(hits)}, {"page", *page + 1}});
}

// Page index and the image's position in the page's list, from the
// agent's 1-based numbers.
struct Target {
  // Both fields count from zero: page 3, image 2 from the agent becomes {2, 1}.
  std::size_t page = 0;
  std::size_t image = 0;
};

// Shared by image_edit and image_save, so both refuse a bad number in the same words. The result
// is a position in the list as read during this call, not a lasting identity for the image.
std::expected<Target, ToolError> target(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto images = images_of(**d, *page);
  if (!images) return std::unexpected(images.error());
  auto image = Args(args).int_("image");
  if (!image) return std::unexpected(image.error());
  // The signed test has to stay beside the unsigned one: 0 is not greater than the size and would
  // otherwise pass, then wrap around in the subtraction below. On a page without images even 1 is
  // refused, as 1 > 0.
  if (*image < 1 || static_cast<std::uint64_t>(*image) > images->size())
    return std::unexpected(ToolError::invalid(
        fmt::format("image {} is out of range: page {} has {} images", *image, *page + 1, images->size())));
  return Target{*page, static_cast<std::size_t>(*image - 1)};
}

// The box of "move" and "crop": the numbers of the array, whatever else it
// holds, must be exactly four.
std::expected<std::array<double, 4>, ToolError> view_box(const Json& args, std::string_view message) {
  const Json* rect = Args(args).get("rect");
  if (!rect || !rect->is_array()) return std::unexpected(ToolError::invalid(std::string(message)));
  std::vector<double> numbers;
  for (const auto& item : *rect)
    if (item.is_number()) numbers.push_back(item.get<double>());
  // Items that are not numbers were skipped, not refused: [10, "x", 20, 110, 70] passes with 10,
  // 20, 110, 70, while [10, 20, 110, null] leaves three numbers and fails.
  if (numbers.size() != 4) return std::unexpected(ToolError::invalid(std::string(message)));
  return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Reads the box and converts it from the displayed page to user space, which the move and crop
// edits are built with. The caller passes the message so that the refusal names its own action.
std::expected<std::array<double, 4>, ToolError> user_box(Automation& a, const Json& args, std::size_t page,
                                                         std::string_view message) {
  auto box = view_box(args, message);
  if (!box) return std::unexpected(box.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& v = *box;
  auto r = (*d)->info().pages[page].view_rect_to_user(static_cast<float>(v[0]), static_cast<float>(v[1]),
                                                    static_cast<float>(v[2]), static_cast<float>(v[3]));
  return std::array<double, 4>{r[0], r[1], r[2], r[3]};
}

// Turns the action name and its arguments into one edit value without touching the document. A
// refusal here therefore leaves nothing to undo. The page is the zero-based index that target has
// already checked.
std::expected<ImageEdit, ToolError> image_change(Automation& a, const Json& args, std::size_t page) {
  auto action_text = Args(args).str("action");
  if (!action_text) return std::unexpected(action_text.error());
  const std::string_view action = *action_text;
  if (action == "move" || action == "crop") {
    const bool move = action == "move";
    auto box = user_box(a, args, page,
                        move ? "move needs rect: 4 numbers" : "crop needs rect: 4 numbers, the part to keep");
    if (!box) return std::unexpected(box.error());
    if (move) return ImageEdit{ImageEdit::Move{*box}};
    return ImageEdit{ImageEdit::Crop{*box}};
  }
  if (action == "rotate") {
    // Without the argument the image turns by one quarter. A negative count wraps in the unsigned
    // conversion: -1 becomes 4294967295, whose remainder by 4 is 3, and three quarters one way
    // equal one quarter the other way.
    auto quarters = Args(args).opt_int("quarters");
    if (!quarters) return std::unexpected(quarters.error());
    // Only the count modulo 4 matters, and 2^32 is a multiple of 4.
    return ImageEdit{ImageEdit::Turn{static_cast<std::uint32_t>(quarters->value_or(1))}};
  }
  if (action == "rotate_by") {
    // Unlike quarters, the angle has no default, and its absence is refused. The value is passed
    // on as given, with no reduction to a single turn.
    const Json* degrees = Args(args).get("degrees");
    if (!degrees || !degrees->is_number())
      return std::unexpected(ToolError::invalid("rotate_by needs degrees: a number (clockwise)"));
    return ImageEdit{ImageEdit::Rotate{degrees->get<double>()}};
  }
  if (action == "transform") {
    const Json* matrix = Args(args).get("matrix");
    std::array<double, 6> view{};
    // The flag also guards the loop: with a missing matrix, a value that is no array or a wrong
    // length, it is false at once and no element is read. Later, the first item that is not a
    // number ends the loop.
    bool usable = matrix && matrix->is_array() && matrix->size() == 6;
    for (std::size_t i = 0; usable && i < 6; ++i) {
      usable = (*matrix)[i].is_number();
      if (usable) view[i] = (*matrix)[i].get<double>();
    }
    if (!usable)
      return std::unexpected(ToolError::invalid("transform needs matrix: 6 numbers [a, b, c, d, e, f]"));
    auto d = a.doc(args);
    if (!d) return std::unexpected(d.error());
    // The six numbers describe a transform on the displayed page, so they are rewritten for user
    // space first. The conversion can refuse a matrix, and its own text then becomes the argument
    // error.
    auto user = dispatch::view_transform_to_user((*d)->info().pages[page], view);
    if (!user) return std::unexpected(ToolError::invalid(user.error()));
    return ImageEdit{ImageEdit::Transform{*user}};
  }
  if (action == "flip_horizontal" || action == "flip_vertical") {
    auto d = a.doc(args);
    if (!d) return std::unexpected(d.error());
    // The flip is meant on the displayed page; turned a quarter, its
    // left-right axis is the page's own vertical one.
    const auto rotation = (*d)->info().pages[page].rotation;
    // Flip receives true for the page's own horizontal flip. At rotation 0, flip_horizontal gives
    // true != false, so true; at 90 it gives true != true, so false, and flip_vertical gives true
    // instead. A rotation of 180 keeps the axes and needs no swap.
    const bool quarter = rotation == 90 || rotation == 270;
    return ImageEdit{ImageEdit::Flip{(action == "flip_horizontal") != quarter}};
  }
  if (action == "replace") {
    auto text = Args(args).str("path");
    if (!text) return std::unexpected(text.error());
    // The resolved path, not the agent's text, is what gets read, so a refusal comes before the
    // file is opened. Both flags are false for the paths read in these tools and true for the one
    // image_save writes.
    auto path = a.resolve_for(*text, false, false);
    if (!path) return std::unexpected(path.error());
    auto bytes = a.read_input(*path);
    if (!bytes) return std::unexpected(bytes.error());
    std::string name = path->has_filename() ? path_text(path->filename()) : std::string();
    // The bytes are moved into a shared constant buffer, so copies of the edit can share one block
    // instead of duplicating the picture.
    return ImageEdit{ImageEdit::Replace{std::make_shared<const quarn_cos::Contents>(std::move(*bytes)),
                                        std::move(name)}};
  }
  if (action == "delete") return ImageEdit{ImageEdit::Delete{}};
  if (action == "remove_crop") return ImageEdit{ImageEdit::RemoveCrop{}};
  // The position in this table is the value handed to Arrange: send_to_back is 1 and send_backward
  // is 3. Reordering the names would change what each action does, and the loop bound must match
  // the number of names.
  static constexpr std::string_view kArrange[] = {"bring_to_front", "send_to_back", "bring_forward",
                                                  "send_backward"};
  for (std::uint8_t i = 0; i < 4; ++i)
    if (action == kArrange[i]) return ImageEdit{ImageEdit::Arrange{i}};
  return std::unexpected(ToolError::invalid("unknown action " + quote_name(action)));
}

// The target and the whole change are checked before apply is called, so a wrong number, argument
// or input file is reported without an edit being attempted.
Output image_edit(Automation& a, const Json& args) {
  auto at = target(a, args);
  if (!at) return std::unexpected(at.error());
  auto change = image_change(a, args, at->page);
  if (!change) return std::unexpected(change.error());
  auto applied = a.apply(args, quarn_engine::edit::PageImage{std::move(*change), at->page, at->image});
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// The error_code overload does not throw on a file system error. A path that is missing or cannot
// be examined counts as no folder.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

Output image_save(Automation& a, const Json& args) {
  auto at = target(a, args);
  if (!at) return std::unexpected(at.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The picture is fetched before the path is handled because its extension may be needed to
  // complete the file name.
  auto file = (*d)->page_image_file(at->page, at->image);
  if (!file) return std::unexpected(error::failed(file.error()));
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto folder = [](const fs::path& path) {
    return ToolError::failure(fmt::format("{}: is a folder, not a file", path.string()));
  };
  auto path = a.resolve_for(*text, true, true);
  if (!path) return std::unexpected(path.error());
  // This test precedes the adding of an extension, so a path naming an existing folder "out" is
  // refused instead of quietly becoming a file "out.png" beside it.
  if (is_folder(*path)) return std::unexpected(folder(*path));
  // An extension the agent supplies is kept, even where it differs from the picture's format; the
  // reply's "format" tells which one the bytes have.
  if (!path->has_extension()) {
    // The extension is part of the name that is confined: the file written
    // is the one the roots were checked for, never a sibling of it.
    const fs::path given(*text);
    // The name is taken from the agent's text because a path such as "out/" has an empty last
    // part. Appending there would give "out/.png", and ".." would turn into "...png", so these
    // forms are left as resolved.
    const auto name = given.filename();
    if (!name.empty() && name != "." && name != "..") {
      path = a.resolve_for(std::string(*text) + "." + file->extension, true, true);
      if (!path) return std::unexpected(path.error());
      // The completed name is a different path, and "scan.png" may be a folder even though "scan"
      // was not, hence the second test.
      if (is_folder(*path)) return std::unexpected(folder(*path));
    }
  }
  // A new file: an existing one, the document's own above all, is refused.
  if (auto claimed = claim_copy(a, path_text(*path), *path, **d); !claimed)
    return std::unexpected(claimed.error());
  if (auto written = write_new_output(a, *path, file->bytes); !written)
    return std::unexpected(written.error());
  // The path in the reply is the resolved one, with any extension added above, so the agent learns
  // where the file really went.
  return one(Json{{"bytes", file->bytes.size()}, {"format", file->extension}, {"path", path_text(*path)}});
}

// ---- flattening ----

Output doc_flatten(Automation& a, const Json& args) {
  auto comments = Args(args).opt_bool("comments");
  if (!comments) return std::unexpected(comments.error());
  auto fields = Args(args).opt_bool("fields");
  if (!fields) return std::unexpected(fields.error());
  // Each kind is flattened unless it is switched off: no arguments means both, and comments set to
  // false leaves just the fields. Switching off both is refused before any edit is applied.
  const bool c = comments->value_or(true), f = fields->value_or(true);
  if (!c && !f) return std::unexpected(ToolError::invalid("nothing to flatten"));
  auto applied = a.apply(args, quarn_engine::edit::Flatten{c, f});
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// The conversion of an XFA form into the static form its pages show; the
// engine answers for a document without one.
Output xfa_to_static(Automation& a, const Json& args) {
  auto applied = a.apply(args, quarn_engine::edit::MakeStaticForm{});
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// ---- fonts ----

std::expected<std::vector<fs::path>, ToolError> font_folders(Automation& a, const Json& args) {
  namespace text_fonts = quarn_engine::text_fonts;
  const Json* given = Args(args).get("directories");
  std::vector<fs::path> folders;
  // Without the argument the folders come from the tightest setting present: the read root, else
  // the single root, else the installed font directories. An empty array is different: it passes
  // the checks below and yields no folders at all.
  if (!given) {
    if (a.automation_roots) {
      const auto& read = a.automation_roots->read;
      // Without read access the roots refuse, in their own words.
      if (!read) return std::unexpected(a.check_roots("installed fonts", fs::path(), false).error());
      auto folder = a.resolve_for(read->path.string(), false, false);
      if (!folder) return std::unexpected(folder.error());
      folders.push_back(std::move(*folder));
    } else if (a.root) {
      folders.push_back(*a.root);
    } else {
      folders = text_fonts::installed_directories();
    }
    return folders;
  }
  // Sixteen entries are accepted and seventeen refused. One bad entry fails the whole call, so a
  // shorter list is not searched in its place.
  if (!given->is_array() || given->size() > 16)
    return std::unexpected(ToolError::invalid("directories must be at most 16 paths"));
  for (const auto& item : *given) {
    if (!item.is_string()) return std::unexpected(ToolError::invalid("directory must be a path"));
    auto folder = a.resolve_for(item.get_ref<const std::string&>(), false, false);
    if (!folder) return std::unexpected(folder.error());
    folders.push_back(std::move(*folder));
  }
  return folders;
}

Output text_font_files(Automation& a, const Json& args) {
  auto folders = font_folders(a, args);
  if (!folders) return std::unexpected(folders.error());
  Json fonts = Json::array();
  for (const auto& font : quarn_engine::text_fonts::discover(*folders))
    fonts.push_back(Json{{"family", font.family}, {"font", font.font}, {"path", path_text(font.path)}});
  return one(Json{{"fonts", std::move(fonts)}});
}

// ---- fonts of the paragraph editor ----

// Loaded whole faces and the program's own preview faces are told apart by
// their resource names, which the embedding and the editor choose.
constexpr std::string_view kFullFace = "TQFull";
// Both names are matched as prefixes, so whatever follows them in a resource name is ignored. A
// font with neither prefix is listed with both flags false.
constexpr std::string_view kPreviewFace = "TQApproved";
// This is 16 * 1024 * 1024 bytes; the refusal in text_font_import spells out 16 MiB and has to
// change with it.
constexpr std::uint64_t kFontInputLimit = 16777216;

std::expected<std::vector<quarn_edit::text::editor::TextEditorFont>, ToolError> editor_fonts(
    const quarn_engine::document::Document& d, std::size_t page) {
  auto fonts = quarn_engine::document::text_editor_fonts(d, page);
  if (!fonts) return std::unexpected(error::failed(fonts.error()));
  return std::move(*fonts);
}

Output text_fonts(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // A document open for viewing only cannot have its page fonts read: that
  // fails with the reason, as an unreadable page does.
  auto listed = editor_fonts(**d, *page);
  if (!listed) return std::unexpected(listed.error());
  Json list = Json::array();
  for (const auto& font : *listed)
    list.push_back(Json{{"font", font.face},
                        {"full_face", font.resource.starts_with(kFullFace)},
                        {"preview_only", font.resource.starts_with(kPreviewFace)},
                        {"resource", font.resource}});
  return one(Json{{"fonts", std::move(list)}});
}

Output text_font_import(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, false, false);
  if (!path) return std::unexpected(path.error());
  // The limit goes into the read itself. Passing it is reported as a wrong argument, while other
  // read errors are failures with the reader's own message.
  auto bytes = a.read_file(*path, {.max_bytes = kFontInputLimit});
  if (!bytes) {
    if (bytes.error().kind() == quarn_platform::files::FileError::Kind::TooLarge)
      return std::unexpected(ToolError::invalid("font input exceeds 16 MiB"));
    return std::unexpected(ToolError::failure(bytes.error().message()));
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The list must be taken before the edit, since the loaded face is recognised by its absence
  // here. If the fonts cannot be read, the call also ends before the document is changed.
  auto before = editor_fonts(**d, *page);
  if (!before) return std::unexpected(before.error());
  auto shared = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
  auto applied = a.apply(args, quarn_engine::edit::LoadDocumentFont{std::move(shared), *page});
  if (!applied) return std::unexpected(applied.error());
  // Applying an edit may replace the session's document object.
  auto changed = a.doc(args);
  if (!changed) return std::unexpected(changed.error());
  auto after = editor_fonts(**changed, *page);
  // The face is loaded and its undo step taken: a listing that fails now
  // leaves the result without the new resource rather than failing a call
  // whose change stays.
  if (!after) {
    // Indexing creates a null entry when the reply has no warnings yet, and the type test turns
    // that into an array. Warnings already there are kept and this one is appended.
    Json& warnings = (*applied)["warnings"];
    if (!warnings.is_array()) warnings = Json::array();
    warnings.push_back("the loaded face could not be named: " + after.error().message());
    return one(std::move(*applied));
  }
  // Finds the first resource that was not there before: with A and B earlier and A, B and C now, C
  // is reported. Preview faces are passed over even when new. If nothing new turns up, the reply
  // simply has no "resource" or "font".
  for (const auto& font : *after) {
    if (font.resource.starts_with(kPreviewFace)) continue;
    bool known = false;
    for (const auto& old : *before) known = known || old.resource == font.resource;
    if (known) continue;
    (*applied)["resource"] = font.resource;
    (*applied)["font"] = font.face;
    break;
  }
  return one(std::move(*applied));
}

}  // namespace

// The tool functions are local to this source file, so this registration is how the rest of the
// program reaches them. A new tool needs its entry here as well.
void add_images(Table& t) {
  t.insert({"page_images", page_images});
  t.insert({"image_hit", image_hit});
  t.insert({"image_edit", image_edit});
  t.insert({"image_save", image_save});
  t.insert({"doc_flatten", doc_flatten});
  t.insert({"xfa_to_static", xfa_to_static});
  t.insert({"text_font_files", text_font_files});
  t.insert({"text_fonts", text_fonts});
  t.insert({"text_font_import", text_font_import});
}

}  // namespace quarn_automation::families

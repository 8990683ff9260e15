// The bookmark tools: listing, export and import of bookmark trees as JSON,
// copying between documents, the single-bookmark edits and the outlines made
// from tagged headings or text styles. Every change is one undo step.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "bookmark_io.hpp"
#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_organize/outline_io.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using bookmark_io::Node;
namespace edit = quarn_engine::edit;

// Stands for "after the last child" wherever a 0-based insert position is expected; write_tree and
// insert_position both use it when the caller gives none.
constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();

// An engine refusal names bookmarks by 0-based paths; callers count from 1.
ToolError engine_refusal(const ToolError& e) {
  // Other kinds of error pass through with their message untouched.
  if (e.kind() != ToolError::Kind::Failed) return e;
  return ToolError::failure(bookmark_io::with_one_based_path(e.message()));
}

// The edits in these tools go through this wrapper instead of calling a.apply directly; otherwise
// a refusal would show the caller 0-based paths.
std::expected<Json, ToolError> apply(Automation& a, const Json& args, edit::Edit change) {
  auto out = a.apply(args, std::move(change));
  if (!out) return std::unexpected(engine_refusal(out.error()));
  return out;
}

// ---- the tree as JSON ----

// The outline of an editable open document, or the subtree at a 0-based path.
std::expected<quarn_organize::outline_io::OutlineTree, ToolError> outline_of(
    const Automation& a, std::int64_t id, const std::vector<std::size_t>& path) {
  // Stays null when no open document has this id. The id >= 0 test in the loop keeps a negative
  // number from being cast to a huge unsigned id and matched.
  const quarn_engine::document::Document* found = nullptr;
  for (const auto& d : a.session.documents)
    if (id >= 0 && d.id().value == static_cast<std::uint64_t>(id)) found = &d;
  // The result has two layers. The outer one fails when the document is missing or can't be read
  // for editing; the inner one, tested further down, fails when the outline itself or the
  // requested path is the problem.
  auto read =
      found ? found->outline_tree(path) : std::unexpected(quarn_engine::error::EditError::no_such_document());
  if (!read)
    return std::unexpected(ToolError::failure(
        fmt::format("document {} is not open, or its bookmarks can't be read for editing", id)));
  auto& tree = *read;
  if (!tree) {
    // A missing bookmark gets its own message, with the path turned back into the caller's
    // counting from 1. Other outline errors keep their own text.
    if (tree.error().kind() == quarn_organize::outline::OutlineError::Kind::NotFound)
      return std::unexpected(ToolError::failure(
          fmt::format("there is no bookmark at {}", bookmark_io::path_text(bookmark_io::one_based(path)))));
    return std::unexpected(ToolError::failure(tree.error().message()));
  }
  return std::move(*tree);
}

// Inserts the nodes into the document named by "doc" as one undo step.
std::expected<Json, ToolError> write_tree(Automation& a, const Json& args, std::vector<Node> nodes) {
  // Shared by import and copy. A missing parent becomes the empty path and a missing replace
  // counts as false, so by default nothing is replaced.
  auto parent = Args(args).opt_path("parent");
  if (!parent) return std::unexpected(parent.error());
  std::size_t position = kEnd;
  if (const Json* v = Args(args).get("position")) {
    auto n = json::as_int(*v);
    if (!n) return std::unexpected(ToolError::invalid("position must be an integer"));
    // Callers count from 1: position 3 becomes index 2, while 1, 0 and negative numbers all become
    // index 0. Without a position, kEnd stays in place.
    position = *n >= 2 ? static_cast<std::size_t>(*n - 1) : 0;
  }
  auto replace = Args(args).opt_bool("replace");
  if (!replace) return std::unexpected(replace.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Has to be worked out before the edit, because the next statement moves the nodes away. It is
  // measured against the page count of the receiving document.
  auto unmapped = quarn_organize::outline_io::unmapped(nodes, (*d)->info().pages.size());
  auto out = apply(a, args,
                   edit::ImportBookmarks{parent->value_or(std::vector<std::size_t>{}), std::move(nodes),
                                         position, replace->value_or(false)});
  if (!out) return out;
  Json paths = Json::array();
  // The paths go back to the caller, so they are converted to counting from 1.
  for (const auto& p : unmapped) paths.push_back(bookmark_io::one_based(p));
  (*out)["unmapped"] = std::move(paths);
  return out;
}

// ---- listing ----

std::expected<Json, ToolError> bookmark_listing(Automation& a, const Json& args) {
  // The id is only checked here, to give a clear message for a negative one; a.doc below finds the
  // document from the same arguments.
  auto id = Args(args).int_("doc");
  if (!id) return std::unexpected(id.error());
  if (*id < 0) return std::unexpected(ToolError::invalid("doc must be positive"));
  // Used when the caller names no window: the first 100 rows.
  std::size_t offset = 0, limit = 100;
  if (const Json* v = Args(args).get("offset")) {
    auto n = json::as_int(*v);
    if (!n) return std::unexpected(ToolError::invalid("offset must be an integer"));
    // The sign is tested before the cast, since -1 would turn into an enormous offset.
    if (*n < 0) return std::unexpected(ToolError::invalid("offset must be 0 or more"));
    offset = static_cast<std::size_t>(*n);
  }
  if (const Json* v = Args(args).get("limit")) {
    auto n = json::as_int(*v);
    if (!n) return std::unexpected(ToolError::invalid("limit must be an integer"));
    // Refuses a limit outside the range instead of clamping it, so a caller never gets fewer rows
    // than asked for without being told why.
    if (*n < 1 || *n > 1000) return std::unexpected(ToolError::invalid("limit must be from 1 to 1000"));
    limit = static_cast<std::size_t>(*n);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto page = a.session.bookmark_page((*d)->id(), offset, limit);
  if (!page) return std::unexpected(ToolError::failure("the document is no longer open"));
  // A null next tells the caller that there are no more rows to fetch.
  return Json{{"bookmarks", json::nest_rows(page->rows, (*d)->info().pages)},
              {"next", page->more ? Json(page->next) : Json(nullptr)},
              {"truncated", page->truncated}};
}

// Only wraps the listing as a tool result. The plain JSON form is kept separate because
// new_outline merges it into the answer of an edit.
Output bookmark_list(Automation& a, const Json& args) {
  auto out = bookmark_listing(a, args);
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// Without "out" the tree is only returned. With it, the tree is also written to a file, and the
// answer still carries the full tree plus the resolved path.
Output bookmark_export(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto path = Args(args).opt_path("path");
  if (!path) return std::unexpected(path.error());
  // A missing path becomes the empty path, which selects the whole outline. The id is cast to
  // signed because outline_of also takes ids straight from a caller, as in bookmark_copy.
  auto tree =
      outline_of(a, static_cast<std::int64_t>((*d)->id().value), path->value_or(std::vector<std::size_t>{}));
  if (!tree) return std::unexpected(tree.error());
  Json out{{"bookmarks", bookmark_io::nodes_json(tree->nodes)}, {"truncated", tree->truncated}};
  const Json* target = Args(args).get("out");
  if (!target) return one(std::move(out));
  if (!target->is_string()) return std::unexpected(ToolError::invalid("out must be a string"));
  auto resolved = a.resolve_for(target->get_ref<const std::string&>(), true, true);
  if (!resolved) return std::unexpected(resolved.error());
  // The file named is replaced in one step, but never a PDF that is open:
  // the document's own file or another's would be lost under the tree.
  std::vector<fs::path> inputs;
  // A document may have no path, in which case there is no file of its own to protect.
  if ((*d)->path()) inputs.emplace_back(*(*d)->path());
  if (auto claimed = claim_output(a, target->get_ref<const std::string&>(), *resolved, inputs, std::nullopt, true);
      !claimed)
    return std::unexpected(claimed.error());
  // The file has the shape bookmark_import reads: an object with a "bookmarks" list. The truncated
  // flag is written only when true, and import takes its absence as false.
  Json file{{"bookmarks", out["bookmarks"]}};
  if (tree->truncated) file["truncated"] = true;
  std::string text = json::pretty(file);
  // Folders are made only once the output has been accepted, so a refused request leaves none
  // behind.
  if (auto made = make_output_folders(a, *resolved); !made) return std::unexpected(made.error());
  // The span only points into text, so text has to stay alive and unchanged until the write
  // returns.
  if (auto written =
          a.write_atomic(*resolved, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      !written)
    return std::unexpected(written.error());
  out["path"] = path_text(*resolved);
  return one(std::move(out));
}

// Puts every complaint about the content of an import file under the same opening words, whether
// the JSON is broken or the list is missing.
ToolError not_a_bookmark_file(std::string_view why) {
  return ToolError::failure(fmt::format("not a bookmark file: {}", why));
}

ToolError no_bookmarks_list() {
  return not_a_bookmark_file("it has no \"bookmarks\" list");
}

// The reader's own description of a JSON fault, with its line and column.
std::expected<Json, std::string> parse_file(const std::vector<std::uint8_t>& bytes) {
  // Turns the library's exception into an ordinary error value, so malformed input comes back as a
  // tool error and does not unwind through the caller.
  try {
    return Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::parse_error& e) {
    // Copied, because the text belongs to the exception and is gone once the handler ends.
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
      what.erase(0, tag + 2);
    return std::unexpected(std::move(what));
  }
}

// Takes the tree from the request or from a file, turns either into the same node list, and leaves
// the insertion to write_tree. Nothing in the document changes until the whole list has been read
// successfully.
Output bookmark_import(Automation& a, const Json& args) {
  const Json* inline_tree = Args(args).get("bookmarks");
  const Json* file = Args(args).get("file");
  if (file && !file->is_string()) return std::unexpected(ToolError::invalid("file must be a string"));
  // The two sides are equal when both sources are given and when neither is, so this one test
  // demands exactly one.
  if (!inline_tree == !file) return std::unexpected(ToolError::invalid("give either bookmarks or file"));
  std::size_t count = 0;
  bool truncated = false;
  std::expected<std::vector<Node>, ToolError> nodes;
  if (inline_tree) {
    // An inline tree has no place for a truncated flag, so the answer reports false for it.
    nodes = bookmark_io::list_of(*inline_tree, {}, count);
  } else {
    auto path = a.resolve_for(file->get_ref<const std::string&>(), false, false);
    if (!path) return std::unexpected(path.error());
    auto bytes = a.read_input(*path);
    if (!bytes) return std::unexpected(bytes.error());
    auto parsed = parse_file(*bytes);
    if (!parsed) return std::unexpected(not_a_bookmark_file(parsed.error()));
    // A bare array is refused as well: the list has to sit under "bookmarks". The check also means
    // the [] lookup below finds an existing key and does not add a null one.
    if (!parsed->is_object() || !parsed->contains("bookmarks")) return std::unexpected(no_bookmarks_list());
    nodes = bookmark_io::list_of((*parsed)["bookmarks"], {}, count);
    auto flag = parsed->find("truncated");
    // A missing flag or one that isn't a boolean counts as false and doesn't stop the import. A
    // true one is repeated in the answer, so the caller learns that the exported tree was already
    // cut short.
    truncated = flag != parsed->end() && flag->is_boolean() && flag->get<bool>();
  }
  if (!nodes) return std::unexpected(nodes.error());
  auto out = write_tree(a, args, std::move(*nodes));
  if (!out) return std::unexpected(out.error());
  (*out)["truncated"] = truncated;
  return one(std::move(*out));
}

// Two documents are involved: "from" and "path" choose what is read, while write_tree takes "doc",
// "parent" and "position" from the same arguments to decide where it goes.
Output bookmark_copy(Automation& a, const Json& args) {
  auto from = Args(args).int_("from");
  if (!from) return std::unexpected(from.error());
  if (*from < 0) return std::unexpected(ToolError::invalid("from must be positive"));
  auto path = Args(args).opt_path("path");
  if (!path) return std::unexpected(path.error());
  auto tree = outline_of(a, *from, path->value_or(std::vector<std::size_t>{}));
  if (!tree) return std::unexpected(tree.error());
  // Only the nodes are moved out, so tree->truncated can still be read for the answer below.
  auto out = write_tree(a, args, std::move(tree->nodes));
  if (!out) return std::unexpected(out.error());
  (*out)["truncated"] = tree->truncated;
  return one(std::move(*out));
}

// ---- single bookmarks ----

// An insert position among the parent's children: 1-based, a value below 1
// counting as 1, none meaning after the last child.
std::expected<std::size_t, ToolError> insert_position(const Json& args) {
  auto n = Args(args).opt_int("position");
  if (!n) return std::unexpected(n.error());
  // The outer layer has already dealt with a wrong type; an empty inner value means that no
  // position was given.
  if (!*n) return kEnd;
  // 3 becomes 2, while 1, 0 and -4 all become 0. Testing before subtracting also keeps the
  // smallest integer from overflowing.
  return **n < 1 ? std::size_t{0} : static_cast<std::size_t>(**n - 1);
}

// All arguments are read and checked before the edit is built, so a bad title or coordinate leaves
// the document as it was.
Output bookmark_add(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto parent = Args(args).opt_path("parent");
  if (!parent) return std::unexpected(parent.error());
  auto position = insert_position(args);
  if (!position) return std::unexpected(position.error());
  auto title = Args(args).str("title");
  if (!title) return std::unexpected(title.error());
  auto left = Args(args).bookmark_coordinate("left");
  if (!left) return std::unexpected(left.error());
  auto top = Args(args).bookmark_coordinate("top");
  if (!top) return std::unexpected(top.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The two empty values are left and top. They stay unset unless the conversion below yields a
  // number.
  edit::AddBookmark change{parent->value_or(std::vector<std::size_t>{}),
                           *position,
                           std::string(*title),
                           *page,
                           std::nullopt,
                           std::nullopt};
  // Guards the lookup into pages. An index past the end skips the conversion, and the edit goes to
  // apply without coordinates.
  if (*page < (*d)->info().pages.size()) {
    // View coordinates become user space; on a rotated page the view's
    // left may be the destination's top.
    auto [l, t] = (*d)->info().pages[*page].xyz_for_view(*left, *top);
    // Each coordinate is filled in on its own, so a missing one stays unset and does not become 0.
    if (l) change.left = *l;
    if (t) change.top = *t;
  }
  auto out = apply(a, args, std::move(change));
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// The path is read with path(), not opt_path(): here a missing path is an error, since there must
// be a bookmark to act on.
Output bookmark_rename(Automation& a, const Json& args) {
  auto path = Args(args).path();
  if (!path) return std::unexpected(path.error());
  auto title = Args(args).str("title");
  if (!title) return std::unexpected(title.error());
  auto out = apply(a, args, edit::RenameBookmark{std::move(*path), std::string(*title)});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

Output bookmark_delete(Automation& a, const Json& args) {
  auto path = Args(args).path();
  if (!path) return std::unexpected(path.error());
  auto out = apply(a, args, edit::DeleteBookmark{std::move(*path)});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// A missing parent becomes the empty path and a missing position becomes kEnd, so with only "path"
// given the bookmark goes to the end of the top level.
Output bookmark_move(Automation& a, const Json& args) {
  auto path = Args(args).path();
  if (!path) return std::unexpected(path.error());
  auto parent = Args(args).opt_path("parent");
  if (!parent) return std::unexpected(parent.error());
  auto position = insert_position(args);
  if (!position) return std::unexpected(position.error());
  auto out = apply(
      a, args, edit::MoveBookmark{std::move(*path), parent->value_or(std::vector<std::size_t>{}), *position});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// The page is the same 0-based index that bookmark_add uses to look into pages. No coordinates are
// read or passed on, only the page.
Output bookmark_set_page(Automation& a, const Json& args) {
  auto path = Args(args).path();
  if (!path) return std::unexpected(path.error());
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto out = apply(a, args, edit::SetBookmarkDestination{std::move(*path), *page});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// Colour, bold and italic are each optional, but at least one is needed. What was left out stays
// distinguishable from what was set to false all the way into the edit.
Output bookmark_set_style(Automation& a, const Json& args) {
  auto path = Args(args).path();
  if (!path) return std::unexpected(path.error());
  std::optional<edit::Colour> colour;
  if (const Json* v = Args(args).get("color")) {
    // One message for every way the value can be wrong: not an array, not three long, not numbers,
    // or out of range.
    auto wrong = [] {
      return std::unexpected(ToolError::invalid("color must be [r, g, b], each from 0 to 1"));
    };
    if (!v->is_array() || v->size() != 3) return wrong();
    edit::Colour c{};
    for (std::size_t i = 0; i < 3; ++i) {
      if (!(*v)[i].is_number()) return wrong();
      c[i] = (*v)[i].get<double>();
      // Written as a negated range so that NaN, for which both comparisons are false, is refused
      // too.
      if (!(c[i] >= 0 && c[i] <= 1)) return wrong();
    }
    colour = c;
  }
  auto bold = Args(args).opt_bool("bold");
  if (!bold) return std::unexpected(bold.error());
  auto italic = Args(args).opt_bool("italic");
  if (!italic) return std::unexpected(italic.error());
  // Tests whether bold and italic were given, not what they say: a request with only "bold": false
  // is valid and turns bold off.
  if (!colour && !*bold && !*italic) return std::unexpected(ToolError::invalid("give color, bold or italic"));
  std::vector<edit::Edit> edits;
  // The path is copied, not moved, because the style edit below may need it as well. The check
  // above guarantees that at least one edit is added, so taking the front element later is valid.
  if (colour) edits.push_back(edit::SetBookmarkColour{colour, *path});
  if (*bold || *italic) {
    // Three states in one byte: 1 for on, 0 for off, 2 for not given. Bold true with no italic
    // yields 1 and 2.
    auto byte = [](const std::optional<bool>& v) -> std::uint8_t { return v ? (*v ? 1 : 0) : 2; };
    edits.push_back(edit::SetBookmarkStyle{*path, byte(*bold), byte(*italic)});
  }
  // Both changes are one step, so a single undo takes back both.
  edit::Edit change =
      edits.size() == 1 ? std::move(edits.front()) : edit::Edit(edit::Batch{"Style", std::move(edits)});
  auto out = apply(a, args, std::move(change));
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// ---- outlines made for the whole document ----

// One style per bookmark level, as text_styles lists them.
std::expected<std::vector<quarn_engine::text_style_bookmarks::TextStyle>, ToolError> text_style_levels(
    const Json& args) {
  auto levels = args.is_object() ? args.find("levels") : args.end();
  // is_object is tested first, so the iterator is compared and followed only when it came from a
  // real lookup.
  if (!args.is_object() || levels == args.end() || !levels->is_array())
    return std::unexpected(ToolError::invalid("levels must list a style for each bookmark level"));
  constexpr std::size_t kMaxLevels = 9;
  if (levels->empty() || levels->size() > kMaxLevels)
    return std::unexpected(ToolError::invalid(fmt::format("levels must list 1 to {} styles", kMaxLevels)));
  std::vector<quarn_engine::text_style_bookmarks::TextStyle> out;
  // Order matters: the result has one style per entry, in the order given, and that place is what
  // ties a style to its level. One bad entry refuses the whole list.
  for (std::size_t i = 0; i < levels->size(); ++i) {
    const Json& level = (*levels)[i];
    // Names the entry by its array index, so a fault in the first style is reported as levels[0].
    auto fail = [i](std::string_view reason) {
      return std::unexpected(ToolError::invalid(fmt::format("levels[{}]: {}", i, reason)));
    };
    quarn_engine::text_style_bookmarks::TextStyle style;
    // An entry that isn't an object never reaches the iterator tests, as the condition below stops
    // at its first part.
    auto font = level.is_object() ? level.find("font") : level.end();
    if (!level.is_object() || font == level.end() || !font->is_string() ||
        font->get_ref<const std::string&>().empty())
      return fail("font must be a font name from text_styles");
    style.font = font->get<std::string>();
    auto size = level.find("size");
    // The type is tested before the value is read, because get<double> throws on a string. Zero,
    // negative and non-finite sizes are all refused.
    if (size == level.end() || !size->is_number() || !std::isfinite(size->get<double>()) ||
        !(size->get<double>() > 0))
      return fail("size must be a positive number");
    style.size = size->get<double>();
    for (const char* key : {"bold", "italic"}) {
      auto v = level.find(key);
      bool value = false;
      // A missing or null flag counts as false. Anything else must be a real boolean: 1 or "true"
      // is refused, not converted.
      if (v != level.end() && !v->is_null()) {
        if (!v->is_boolean()) return fail(fmt::format("{} must be true or false", key));
        value = v->get<bool>();
      }
      (std::string_view(key) == "bold" ? style.bold : style.italic) = value;
    }
    out.push_back(std::move(style));
  }
  return out;
}

// The edit is committed before the outline is listed: a listing that fails
// then is reported beside the applied change, not as the tool's failure, so
// a caller that retries does not add the bookmarks a second time.
Output new_outline(Automation& a, const Json& args, edit::Edit change) {
  // A refusal here is the one way this function fails, and at that point nothing has been added.
  auto out = apply(a, args, std::move(change));
  if (!out) return std::unexpected(out.error());
  // Works from the same arguments, so offset and limit also shape this listing. They are checked
  // only now: a limit of 5000 gives a warning beside the applied change.
  auto listing = bookmark_listing(a, args);
  if (listing) {
    (*out)["bookmarks"] = (*listing)["bookmarks"];
    (*out)["next"] = (*listing)["next"];
  } else {
    (*out)["bookmarks"] = nullptr;
    (*out)["next"] = nullptr;
    // Looking up a missing key creates it as null, which the next line turns into an empty array.
    // Warnings that are already there are kept and this one is added after them.
    Json& warnings = (*out)["warnings"];
    if (!warnings.is_array()) warnings = Json::array();
    warnings.push_back(
        fmt::format("the bookmarks were added, but they could not be listed: {}", listing.error().message()));
  }
  return one(std::move(*out));
}

// Passes an edit without settings; apart from the document, the arguments only affect the listing
// that follows.
Output bookmark_from_structure(Automation& a, const Json& args) {
  return new_outline(a, args, edit::BookmarksFromStructure{});
}

// The levels are checked in full before new_outline runs, so a faulty style can't leave a partly
// made outline.
Output bookmark_from_text_styles(Automation& a, const Json& args) {
  auto levels = text_style_levels(args);
  if (!levels) return std::unexpected(levels.error());
  return new_outline(a, args, edit::BookmarksFromTextStyles{std::move(*levels)});
}

// Reports each style under the keys text_style_levels reads, so a returned entry can be passed
// back as a level. The additional keys, such as lines and sample, are ignored there.
Output text_styles(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto styles = (*d)->text_styles();
  if (!styles) return std::unexpected(error::failed(styles.error()));
  Json list = Json::array();
  for (const auto& use : *styles) {
    // JSON has no NaN or infinity, so a size that isn't finite is given as null. Such an entry
    // can't be used as a level, since a level needs a positive number.
    list.push_back(Json{{"bold", use.style.bold},
                        {"font", use.style.font},
                        {"italic", use.style.italic},
                        {"lines", use.lines},
                        {"pages", use.pages},
                        {"sample", use.sample},
                        {"size", std::isfinite(use.style.size) ? Json(use.style.size) : Json(nullptr)}});
  }
  return one(Json{{"styles", std::move(list)}});
}

}  // namespace

// The handlers are in an unnamed namespace, so a new tool in this family can be called from
// elsewhere only once it is added here.
void add_bookmarks(Table& t) {
  t.insert({"bookmark_list", bookmark_list});
  t.insert({"bookmark_export", bookmark_export});
  t.insert({"bookmark_import", bookmark_import});
  t.insert({"bookmark_copy", bookmark_copy});
  t.insert({"bookmark_add", bookmark_add});
  t.insert({"bookmark_rename", bookmark_rename});
  t.insert({"bookmark_delete", bookmark_delete});
  t.insert({"bookmark_move", bookmark_move});
  t.insert({"bookmark_set_page", bookmark_set_page});
  t.insert({"bookmark_set_style", bookmark_set_style});
  t.insert({"bookmark_from_structure", bookmark_from_structure});
  t.insert({"bookmark_from_text_styles", bookmark_from_text_styles});
  t.insert({"text_styles", text_styles});
}

}  // namespace quarn_automation::families

// Tools that make new documents from files and pages: create, combine,
// insert from a file, extract, split and create from several files. New
// documents leave through one delivery: written to a file, opened as an
// unsaved document, or both.
#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <system_error>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_create/source.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using quarn_engine::doc_state::SharedBytes;

// The vector is moved into a shared, read-only buffer, so the caller's copy is given up and later
// holders share one block of bytes rather than copying it.
SharedBytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

// The file name of a path as text; empty when it has none.
std::string file_name(const fs::path& path) {
  // A path that ends in a separator has no file name, so "scans/" gives an empty string rather
  // than an error.
  return path.has_filename() ? path_text(path.filename()) : std::string();
}

// The part of a file name before its last dot; a name whose only dot leads
// (".notes") and ".." stay whole.
std::string stem_of(const fs::path& path) {
  // Only the last extension goes: "report.v2.pdf" gives "report.v2". An empty result is possible,
  // and callers that build file names put their own fallback word in its place.
  fs::path name = path.filename();
  return name.empty() ? std::string() : path_text(name.stem());
}

// A quoted, escaped JSON string, as values appear in messages.
std::string json_text(std::string_view text) { return json::compact(Json(std::string(text))); }

}  // namespace

// ---- delivery ----

// Delivers a new document's bytes as "out" and "open" ask, read in that
// order once the bytes exist: the file is written first, so a wrong "open"
// is reported with the written file left in place. A file of the name is
// replaced, but never one of the call's `inputs` or an open document's file.
std::expected<Json, ToolError> deliver(Automation& a, const Json& args, std::span<const fs::path> inputs,
                                       std::string name, SharedBytes bytes) {
  // The size is recorded now because `bytes` is moved away when the document is opened further
  // down.
  Json result{{"bytes", bytes->size()}};
  const Json* out = Args(args).get("out");
  if (out) {
    if (!out->is_string()) return std::unexpected(ToolError::invalid("out must be a string"));
    const auto& text = out->get_ref<const std::string&>();
    // Output paths in these tools are resolved with both flags true and input paths with both
    // false; keep to that pairing when adding a call.
    auto target = a.resolve_for(text, true, true);
    if (!target) return std::unexpected(target.error());
    // The claim comes before the write, so a refused target ends the call while the file on disk
    // is still untouched.
    if (auto slot = claim_output(a, text, *target, inputs, std::nullopt, true); !slot)
      return std::unexpected(slot.error());
    if (auto written = write_replacing(a, *target, *bytes); !written) return std::unexpected(written.error());
    result["path"] = path_text(*target);
  }
  // Without "out" the document opens by default, and with "out" it is only written. An explicit
  // "open" overrides either default, so "out" with open true does both, and open false without
  // "out" returns just the byte count.
  bool open = !out;
  if (const Json* given = Args(args).get("open")) {
    if (!given->is_boolean()) return std::unexpected(ToolError::invalid("open must be true or false"));
    open = given->get<bool>();
  }
  if (!open) return result;
  // Room matters only for a document that will stay open, so a call that just writes a file never
  // gets this far. The size has to be read before the next line moves the bytes.
  if (auto room = a.room_for(bytes->size()); !room) return std::unexpected(room.error());
  auto id = a.session.open_new(std::move(name), std::move(bytes));
  if (!id) return std::unexpected(error::failed(id.error()));
  const auto* d = a.session.get(*id);
  if (!d) return std::unexpected(ToolError::failure("the document vanished"));
  result["document"] = json::summary(*d);
  return result;
}

namespace {

// ---- doc_create ----

Output doc_create(Automation& a, const Json& args) {
  // Each source fills `bytes` and `name`, and the shared tail opens the result as an unsaved
  // document. This tool doesn't go through `deliver`, so it reads neither "out" nor "open".
  Args in(args);
  auto from = in.str("from");
  if (!from) return std::unexpected(from.error());
  SharedBytes bytes;
  std::string name;
  if (*from == "blank") {
    std::int64_t count = 1;
    if (const Json* v = in.get("pages")) {
      auto n = json::as_int(*v);
      if (!n) return std::unexpected(ToolError::invalid("pages must be an integer"));
      // Out-of-range counts are pulled in rather than refused: 0 becomes 1 and 50000 becomes
      // 10000. The clamp also guarantees that the later cast to 32 bits loses nothing, even for a
      // negative argument.
      count = std::clamp<std::int64_t>(*n, 1, 10000);
    }
    auto width = in.opt_num("width");
    if (!width) return std::unexpected(width.error());
    auto height = in.opt_num("height");
    if (!height) return std::unexpected(height.error());
    // Each side falls back separately, so a call giving only a width of 300 makes pages of 300 by
    // 792.
    auto made = a.session.create_blank(width->value_or(612.0), height->value_or(792.0),
                                       static_cast<std::uint32_t>(count));
    if (!made) return std::unexpected(error::failed(made.error()));
    bytes = std::move(*made);
    name = "Untitled.pdf";
  } else if (*from == "images") {
    std::optional<double> dpi;
    if (const Json* v = in.get("dpi")) {
      if (!v->is_number()) return std::unexpected(ToolError::invalid("dpi must be a number"));
      dpi = v->get<double>();
    }
    auto list = in.strs("paths");
    if (!list) return std::unexpected(list.error());
    std::vector<quarn_engine::convert::ImageInput> images;
    // Images are read in the order listed, and all of them are held in memory before the document
    // is made. The first path that can't be resolved or read ends the call with nothing created.
    for (const auto& text : *list) {
      auto path = a.resolve_for(text, false, false);
      if (!path) return std::unexpected(path.error());
      auto read = a.read_input(*path);
      if (!read) return std::unexpected(read.error());
      images.emplace_back(file_name(*path), std::move(*read));
    }
    auto made = a.session.create_from_images_with_resolution(images, dpi);
    if (!made) return std::unexpected(error::failed(made.error()));
    bytes = std::move(*made);
    // A single image lends its name to the document, so "scan.v2.png" becomes "scan.v2.pdf". Any
    // other count takes the general name, which also keeps `front()` from being called on an empty
    // list.
    if (images.size() == 1) {
      const std::string& image = images.front().first;
      auto dot = image.rfind('.');
      name = (dot == std::string::npos ? image : image.substr(0, dot)) + ".pdf";
    } else {
      name = "Images.pdf";
    }
  } else if (*from == "text") {
    std::optional<std::string> text;
    if (const Json* v = in.get("text")) {
      if (!v->is_string()) return std::unexpected(ToolError::invalid("text must be a string"));
      text = v->get<std::string>();
    }
    // "path" is checked for its type even when "text" is given and the path will not be used.
    auto path_arg = in.opt_str("path");
    if (!path_arg) return std::unexpected(path_arg.error());
    // Inline text wins over a path: when both are given the file is never read. An empty string
    // still counts as given, because the test is on presence and not on length.
    if (text) {
      name = "Text.pdf";
    } else if (*path_arg) {
      auto path = a.resolve_for(**path_arg, false, false);
      if (!path) return std::unexpected(path.error());
      auto read = a.read_input(*path);
      if (!read) return std::unexpected(read.error());
      text = quarn_create::decode_text(*read);
      name = stem_of(*path) + ".pdf";
    } else {
      return std::unexpected(ToolError::invalid("text needs `text` or `path`"));
    }
    // The text document is built under its default name. A "name" argument is read later and
    // changes only the name it is opened under.
    auto made = a.session.create_from_text(name, *text);
    if (!made) {
      // Text the standard fonts cannot set is the caller's to change.
      if (made.error().kind() == quarn_engine::error::EditErrorKind::Create)
        return std::unexpected(ToolError::invalid(made.error().message()));
      return std::unexpected(error::failed(made.error()));
    }
    bytes = std::move(*made);
  } else {
    return std::unexpected(ToolError::invalid(fmt::format("unknown source {}", json_text(*from))));
  }
  auto given = in.opt_str("name");
  if (!given) return std::unexpected(given.error());
  // The caller's name replaces the default as it stands; no ".pdf" is added to it.
  if (*given) name = std::string(**given);
  // The size is known only once the document has been made, so the room check can't come any
  // earlier than this.
  if (auto room = a.room_for(bytes->size()); !room) return std::unexpected(room.error());
  auto id = a.session.open_new(name, std::move(bytes));
  if (!id) return std::unexpected(error::failed(id.error()));
  const auto* d = a.session.get(*id);
  if (!d) return std::unexpected(ToolError::failure("the document vanished"));
  return one(json::summary(*d));
}

// ---- doc_combine ----

Output doc_combine(Automation& a, const Json& args) {
  // The optional lists are checked against the number of paths before any file is touched. Files
  // are then loaded in order, every entry gets a group number, and the session combines them. One
  // bad file ends the whole call.
  Args in(args);
  auto list = in.strs("paths");
  if (!list) return std::unexpected(list.error());
  if (list->size() < 2) return std::unexpected(ToolError::invalid("combine needs at least two files"));
  const std::size_t n = list->size();

  // `ranges` runs parallel to the paths, and an empty entry stands for a null or for no "pages"
  // argument at all. Range strings go to the session unparsed, so a malformed one isn't caught in
  // this loop.
  std::vector<std::optional<std::string>> ranges(n);
  if (const Json* pages = in.get("pages")) {
    if (!pages->is_array() || pages->size() != n)
      return std::unexpected(ToolError::invalid("pages must list a range (or null) for each path"));
    for (std::size_t i = 0; i < n; ++i) {
      const Json& v = (*pages)[i];
      if (v.is_string())
        ranges[i] = v.get<std::string>();
      else if (!v.is_null())
        return std::unexpected(ToolError::invalid(fmt::format("pages[{}] must be a range string or null", i)));
    }
  }

  // The outer optional says whether "groups" was passed at all, the inner one whether an entry has
  // a number. Both levels matter, since a list of nulls is still a list and takes the numbering
  // path below.
  std::optional<std::vector<std::optional<std::uint64_t>>> groups;
  if (const Json* g = in.get("groups")) {
    auto bad = [] { return std::unexpected(ToolError::invalid("groups must list a number (or null) for each path")); };
    if (!g->is_array() || g->size() != n) return bad();
    groups.emplace();
    // The unsigned test must come first: the JSON library also counts unsigned values as integers,
    // and reading one above the signed maximum as signed would turn it negative. The signed branch
    // accepts non-negative values stored as signed. So 3 passes, while -1 and 1.5 are refused.
    for (const auto& v : *g) {
      if (v.is_null())
        groups->push_back(std::nullopt);
      else if (v.is_number_unsigned())
        groups->push_back(v.get<std::uint64_t>());
      else if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        groups->push_back(static_cast<std::uint64_t>(v.get<std::int64_t>()));
      else
        return bad();
    }
  }

  bool merge = false;
  if (const Json* fc = in.get("field_conflicts")) {
    if (!fc->is_string()) return std::unexpected(ToolError::invalid("field_conflicts must be a string"));
    const auto text = fc->get<std::string>();
    if (text == "merge")
      merge = true;
    else if (text != "rename")
      return std::unexpected(
          ToolError::invalid(fmt::format("field_conflicts must be \"rename\" or \"merge\", not {}", json_text(text))));
  }

  // Remembers the first file seen for a group and where its bytes sit in `inputs`, so that later
  // entries of the group can reuse them.
  struct GroupRow {
    std::uint64_t group;
    fs::path path;
    std::size_t entry;
  };
  std::vector<GroupRow> table;
  std::vector<quarn_engine::session::CombineInput> inputs;
  // Each file is resolved as its turn comes, then read.
  std::vector<fs::path> sources;
  // Every pass adds one entry to `sources` and one to `inputs`, so both stay in step with the
  // paths. `deliver` later receives `sources`, which keeps "out" from replacing a file that was
  // combined.
  for (std::size_t i = 0; i < n; ++i) {
    auto resolved = a.resolve_for((*list)[i], false, false);
    if (!resolved) return std::unexpected(resolved.error());
    sources.push_back(std::move(*resolved));
    // This pointer is good only for the current pass, because the next `push_back` may move the
    // vector's elements.
    const fs::path* path = &sources.back();
    const std::string title = stem_of(*path);
    if (groups && (*groups)[i]) {
      const auto group = *(*groups)[i];
      auto row = std::find_if(table.begin(), table.end(), [&](const GroupRow& r) { return r.group == group; });
      // Entries of one group must name the same file, which is then read and converted once. With
      // paths a, b, a and groups 1, null, 1, the third entry takes its bytes from the first but
      // keeps its own page range.
      if (row != table.end()) {
        if (row->path != *path)
          return std::unexpected(ToolError::invalid(fmt::format("groups[{}]: group {} is {}, not {}", i, group,
                                                                path_text(row->path), path_text(*path))));
        // The new entry is built as a temporary, with the bytes copied into it, before `push_back`
        // can reallocate `inputs`; referring to an element of the same vector is therefore sound
        // here.
        inputs.push_back({title, inputs[row->entry].bytes, ranges[i]});
        continue;
      }
      // `inputs.size()` is the index the entry will have once it is pushed below, so the row has
      // to be added first. If the read or conversion fails in between, the whole call ends and the
      // row is never used.
      table.push_back({group, *path, inputs.size()});
    }
    auto read = a.read_input(*path);
    if (!read) return std::unexpected(read.error());
    auto pdf = a.session.as_pdf(file_name(*path), share(std::move(*read)));
    if (!pdf) return std::unexpected(error::failed(pdf.error()));
    inputs.push_back({title, std::move(*pdf), ranges[i]});
  }

  // Without groups every entry is a file of its own.
  std::vector<std::uint64_t> numbers(n);
  // Entries without a group get fresh numbers above the largest one given, so they can't join a
  // group by accident. Groups 5, null, 2, null become 5, 6, 2, 7. When every entry is null,
  // numbering starts at 0.
  if (groups) {
    std::optional<std::uint64_t> largest;
    for (const auto& g : *groups)
      if (g) largest = std::max(largest.value_or(0), *g);
    std::uint64_t next = 0;
    bool exhausted = false;
    if (largest) {
      // Adding one to the largest 64-bit value would wrap to 0, a number that another entry may
      // already use.
      if (*largest == std::numeric_limits<std::uint64_t>::max())
        exhausted = true;
      else
        next = *largest + 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if ((*groups)[i]) {
        numbers[i] = *(*groups)[i];
        continue;
      }
      // Running out is an error only when an entry still needs a number. A list that uses the
      // largest value but has no nulls passes, and the largest value itself can still be handed
      // out once.
      if (exhausted) return std::unexpected(ToolError::invalid("group numbers are too large"));
      numbers[i] = next;
      if (next == std::numeric_limits<std::uint64_t>::max())
        exhausted = true;
      else
        ++next;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) numbers[i] = i;
  }

  auto combined = a.session.combine_grouped_reporting(inputs, numbers, merge);
  if (!combined) return std::unexpected(error::failed(combined.error()));
  // Only the bytes are moved out of the pair; the list of renamed fields in `first` stays intact
  // and is read just below.
  auto result = deliver(a, args, sources, "Combined", std::move(combined->second));
  if (!result) return std::unexpected(result.error());
  // "renamed_fields" appears only when something was renamed, as pairs of old and new name, so
  // callers must treat a missing key as no renames.
  if (!combined->first.empty()) {
    Json renamed = Json::array();
    for (const auto& [old_name, new_name] : combined->first) renamed.push_back(Json::array({old_name, new_name}));
    (*result)["renamed_fields"] = std::move(renamed);
  }
  return one(std::move(*result));
}

// ---- page_insert_file ----

Output page_insert_file(Automation& a, const Json& args) {
  // The document is looked up first so that a bad reference fails before the source file is read.
  // The pointer isn't kept, as `apply` is given the same arguments.
  if (auto d = a.doc(args); !d) return std::unexpected(d.error());
  auto at = a.opt_position(args, "at");
  if (!at) return std::unexpected(at.error());
  // The shared position reader treats "at" as optional, but this tool requires it, so absence is
  // turned into an error here.
  if (!*at) return std::unexpected(ToolError::invalid("missing argument at"));
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, false, false);
  if (!path) return std::unexpected(path.error());
  auto read = a.read_input(*path);
  if (!read) return std::unexpected(read.error());
  auto numbers = Args(args).opt_ints("pages");
  if (!numbers) return std::unexpected(numbers.error());
  std::optional<quarn_engine::edit::Pages> pages;
  // Leaving out "pages" keeps `pages` unset, whereas an empty list is refused. Listed numbers
  // count from 1 and are turned into indexes from 0 before they reach the edit.
  if (*numbers) {
    auto indexes = json::one_based(**numbers);
    if (!indexes) return std::unexpected(ToolError::invalid(indexes.error()));
    if (indexes->empty()) return std::unexpected(ToolError::invalid("pages must list at least one page"));
    pages = std::move(*indexes);
  }
  quarn_engine::edit::InsertPagesFromFile edit;
  // The edit carries only the file's name, while its contents travel in `bytes`, so the full path
  // is not part of the edit.
  edit.path = file_name(*path);
  edit.source_pages = std::move(pages);
  edit.bytes = share(std::move(*read));
  edit.index = **at;
  edit.keep_field_names = false;
  auto applied = a.apply(args, std::move(edit));
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// ---- page_insert_blank ----

Output page_insert_blank(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto at = a.opt_position(args, "at");
  if (!at) return std::unexpected(at.error());
  if (!*at) return std::unexpected(ToolError::invalid("missing argument at"));
  // The new page matches its neighbour as shown: the page it follows, or
  // the first page when it becomes page 1.
  double width = 612, height = 792;
  const auto& shown = (*d)->info().pages;
  if (!shown.empty()) {
    // With "at" 3 the size comes from index 2, the page before the gap. Zero is handled apart
    // because subtracting 1 from an unsigned 0 would wrap and the `min` would then pick the last
    // page. The `min` also keeps a position past the end inside the list.
    const auto& near = shown[std::min(**at == 0 ? 0 : **at - 1, shown.size() - 1)];
    width = near.size[0];
    height = near.size[1];
  }
  // Each argument overwrites its default through the pointer, so giving only "height" keeps the
  // neighbour's width.
  for (auto [key, value] : {std::pair<std::string_view, double*>{"width", &width}, {"height", &height}}) {
    const Json* v = Args(args).get(key);
    if (!v) continue;
    if (!v->is_number()) return std::unexpected(ToolError::invalid(fmt::format("{} must be a number", key)));
    *value = v->get<double>();
  }
  // The test is written as a negated range so that NaN, which fails every comparison, is refused
  // as well. It also covers sizes taken from the neighbour: a page wider than 14400 can't be
  // matched without passing a width.
  if (!(width >= 1 && width <= 14400 && height >= 1 && height <= 14400))
    return std::unexpected(ToolError::invalid("width and height must be between 1 and 14400 points"));
  auto applied = a.apply(args, quarn_engine::edit::InsertBlankPage{**at, width, height});
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// ---- page_extract ----

Output page_extract(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  const std::string name = (*d)->name();
  std::string stem = stem_of(fs::path(name));
  // This stem begins each separate file's name, as in "Report-page3.pdf", so it must be neither
  // empty nor "..".
  if (stem.empty() || stem == "..") stem = "page";

  auto pages = a.pages(args);
  if (!pages) return std::unexpected(pages.error());
  Args in(args);
  auto separate = in.opt_bool("separate");
  if (!separate) return std::unexpected(separate.error());
  std::vector<fs::path> sources;
  // The document's own file is protected as an input, so extracted pages can't be written over it.
  // A document without a path adds nothing to the list.
  if ((*d)->path()) sources.emplace_back(*(*d)->path());

  Json result;
  if (!separate->value_or(false)) {
    auto bytes = a.session.extract(id, *pages);
    if (!bytes) return std::unexpected(error::failed(bytes.error()));
    auto delivered = deliver(a, args, sources, name + " (extract)", std::move(*bytes));
    if (!delivered) return std::unexpected(delivered.error());
    result = std::move(*delivered);
  } else {
    const Json* dir = in.get("out_dir");
    // "out_dir" is required only for separate files; the single-file form takes "out" and "open"
    // through `deliver` instead.
    if (!dir || !dir->is_string()) return std::unexpected(ToolError::invalid("separate files need out_dir"));
    auto folder = a.resolve_for(dir->get<std::string>(), true, true);
    if (!folder) return std::unexpected(folder.error());
    // Every page's file is claimed before the first is written, so a name
    // that is taken leaves nothing half done.
    std::vector<fs::path> targets;
    for (auto index : *pages) {
      fs::path target = paths::child(*folder, fmt::format("{}-page{}.pdf", stem, index + 1));
      // A page listed twice leads to the same file name, which needs claiming only once.
      if (std::find(targets.begin(), targets.end(), target) != targets.end()) continue;
      if (auto slot = claim_output(a, path_text(target), target, sources, std::nullopt, true); !slot)
        return std::unexpected(slot.error());
      targets.push_back(std::move(target));
    }
    std::error_code ec;
    // The folder is made after the claims, so a refused name doesn't leave a new empty folder
    // behind. A folder that already exists is not an error here.
    fs::create_directories(*folder, ec);
    if (ec) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path_text(*folder), ec.message())));
    Json files = Json::array();
    std::vector<fs::path> written_files;
    for (auto index : *pages) {
      fs::path target = paths::child(*folder, fmt::format("{}-page{}.pdf", stem, index + 1));
      // Pages are extracted one at a time, so only one page's bytes are held at once. If a later
      // page fails, the files already written stay.
      auto bytes = a.session.extract(id, {index});
      if (!bytes) return std::unexpected(error::failed(bytes.error()));
      auto written = write_replacing(a, target, **bytes);
      if (!written) return std::unexpected(written.error());
      written_files.push_back(target);
      files.push_back(path_text(target));
    }
    result = Json{{"files", std::move(files)}};
  }
  // Read only once the output exists: a wrong "delete" leaves it in place.
  auto remove = in.opt_bool("delete");
  if (!remove) return std::unexpected(remove.error());
  if (remove->value_or(false)) {
    // The pages are removed from the open document through an ordinary edit, whose result is
    // returned under "original" beside the extracted output.
    auto deleted = a.apply(args, quarn_engine::edit::DeletePages{*pages});
    if (!deleted) return std::unexpected(deleted.error());
    result["original"] = std::move(*deleted);
  }
  return one(std::move(result));
}

// ---- doc_split ----

// Letters and numbers of any script stay in a file name taken from a
// bookmark title, with a few harmless marks; everything else becomes "_".
std::string clean_title(std::string_view title) {
  std::string out;
  std::size_t pos = 0;
  while (pos < title.size()) {
    // `next_lossy` moves `pos` past the character it returns, which is what ends the loop. Working
    // on whole characters rather than bytes keeps accented and non-Latin letters in one piece.
    char32_t c = quarn_platform::utf8::next_lossy(title, pos);
    const auto u = static_cast<UChar32>(c);
    // "Q1: Plan/Draft" becomes "Q1_ Plan_Draft". Since slashes are replaced, a title can't point
    // into another folder. Dots stay, but the caller puts the document's stem and a dash in front,
    // so the name is never just "..".
    bool keep = u_isUAlphabetic(u) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE ||
                c == U' ' || c == U'-' || c == U'_' || c == U'.' || c == U',' || c == U'(' || c == U')';
    if (keep)
      quarn_platform::utf8::append(out, c);
    else
      out += '_';
  }
  return out;
}

// The longest prefix of at most `limit` bytes that ends between characters.
std::string cut_utf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Reading `text[end]` is in bounds because shorter strings have already returned. If that byte
  // continues a character, the cut steps back to the character's first byte and drops it whole: a
  // two-byte letter at bytes 199 and 200 with a limit of 200 leaves 199 bytes.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

// Names differing only in case collide as they would on a case-insensitive
// file system.
namespace {

// Runs in a fixed order: pick one rule, build all the parts in memory, create the folder, choose
// and claim every name, then write. A wrong rule or a failed split therefore leaves the disk
// untouched.
Output doc_split(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  std::string stem = fs::path((*d)->name()).has_filename() ? stem_of(fs::path((*d)->name())) : std::string();
  if (stem.empty()) stem = "part";

  Args in(args);
  bool bookmarks = false;
  if (const Json* v = in.get("bookmarks")) {
    if (!v->is_boolean()) return std::unexpected(ToolError::invalid("bookmarks must be true or false"));
    bookmarks = v->get<bool>();
  }
  std::optional<double> max_mb;
  if (const Json* v = in.get("max_mb")) {
    if (!v->is_number()) return std::unexpected(ToolError::invalid("max_mb must be a number"));
    max_mb = v->get<double>();
  }
  const bool every_given = in.get("every") != nullptr;
  const bool before_given = in.get("before") != nullptr;
  // "bookmarks" counts only when true, so false may accompany another rule. The other three count
  // by being present, whatever their value, and a useless value such as "every" 0 is reported
  // further down.
  if (int(every_given) + int(before_given) + int(bookmarks) + int(max_mb.has_value()) != 1)
    return std::unexpected(ToolError::invalid(
        "pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb"));

  std::vector<quarn_engine::session::SplitPart> parts;
  std::vector<quarn_engine::session::BookmarkSplit> points;
  if (max_mb) {
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(*max_mb > 0)) return std::unexpected(ToolError::invalid("max_mb must be positive"));
    const double limit = *max_mb * 1048576.0;
    // A limit of 1.5 gives 1572864 bytes. Casting a double of 2^64 or more to 64 bits is
    // undefined, so such limits become the largest value; the literal itself rounds to exactly
    // 2^64, which is why the test uses >=.
    const std::uint64_t bytes = limit >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                : static_cast<std::uint64_t>(limit);
    auto split = a.session.split_by_size(id, bytes);
    if (!split) return std::unexpected(error::failed(split.error()));
    parts = std::move(*split);
  } else {
    auto every = in.opt_int("every");
    if (!every) return std::unexpected(every.error());
    auto before = in.opt_ints("before");
    if (!before) return std::unexpected(before.error());
    // The starting value is a placeholder: each branch below either replaces it or returns an
    // error.
    quarn_engine::session::SplitRule rule{quarn_engine::session::SplitRule::Every{1}};
    // An "every" below 1 falls through to the last branch. As exactly one rule was given, there is
    // then no "before" and no true "bookmarks", so that branch reports the bad count.
    if (*every && **every >= 1) {
      rule.value = quarn_engine::session::SplitRule::Every{static_cast<std::size_t>(**every)};
    } else if (*before) {
      // With "before" 4 and 7 in a ten-page document, the indexes are 3 and 6 and the files hold
      // pages 1-3, 4-6 and 7-10.
      auto indexes = json::one_based(**before);
      if (!indexes) return std::unexpected(ToolError::invalid(indexes.error()));
      // An empty list, like one of only ignored numbers, cuts nothing: one
      // file of every page.
      rule.value = quarn_engine::session::SplitRule::Before{std::move(*indexes)};
    } else {
      if (!bookmarks) return std::unexpected(ToolError::invalid("every must be a positive page count"));
      // `points` outlives this block because the titles name the files later. It stays empty for
      // the other rules, which is how they end up with numbered names.
      points = a.session.bookmark_splits(id);
      if (points.empty()) return std::unexpected(ToolError::failure("the document has no top-level bookmarks"));
      std::vector<std::size_t> starts;
      for (const auto& [page, title] : points) starts.push_back(page);
      rule.value = quarn_engine::session::SplitRule::Before{std::move(starts)};
    }
    auto split = a.session.split(id, rule);
    if (!split) return std::unexpected(error::failed(split.error()));
    parts = std::move(*split);
  }

  auto dir_text = in.str("out_dir");
  if (!dir_text) return std::unexpected(dir_text.error());
  auto folder = a.resolve_for(*dir_text, true, true);
  if (!folder) return std::unexpected(folder.error());
  // The parts are written to, and reported by, their full path, whatever
  // folder the server runs in.
  if (std::error_code full_ec; folder->is_relative()) {
    // If the absolute path can't be worked out, the relative folder is kept and the call goes on;
    // this step alone never fails the split.
    const fs::path full = fs::absolute(*folder, full_ec);
    if (!full_ec) folder = paths::lexical(full).value_or(full);
  }
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path_text(*folder), ec.message())));

  auto current = a.doc(args);
  if (!current) return std::unexpected(current.error());
  // Holds the lower-case form of each name chosen in this call, so "Intro.pdf" and "intro.pdf"
  // count as the same.
  std::set<std::string> used;
  std::vector<fs::path> targets;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const auto& part = parts[k];
    std::string base = fmt::format("{}-part{}", stem, k + 1);
    for (const auto& [page, title] : points)
      if (page + 1 == part.first) {
        // Bookmark pages count from 0 and parts from 1, hence the added 1 in the match. When
        // several bookmarks share a page, the first names the file. A part that no bookmark
        // starts, such as pages ahead of the first one, keeps its "-part" name.
        base = stem + "-" + clean_title(title);
        break;
      }
    // The cut comes before the extension and any number are added, so both survive in full. It
    // leaves room within the 255-byte name limit common to many file systems.
    base = cut_utf8(std::move(base), 200);
    std::string chosen = base + ".pdf";
    // Bookmarks "Intro" and "intro" in "Book.pdf" give "Book-Intro.pdf" and "Book-intro-2.pdf".
    // Every candidate is checked again, since a numbered name may already have been taken by
    // another title.
    for (std::uint64_t n = 2; used.contains(lower(chosen)); ++n) chosen = fmt::format("{}-{}.pdf", base, n);
    used.insert(lower(chosen));
    targets.push_back(paths::child(*folder, chosen));
    // Every part's name is claimed before the first is written: a file of
    // that name is replaced, but never the document's own or another open
    // document's file.
    if (auto claimed = claim_copy(a, path_text(targets.back()), targets.back(), **current, true); !claimed)
      return std::unexpected(claimed.error());
  }
  Json files = Json::array();
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // A failed write ends the call at once, and parts written before it stay in the folder.
    if (auto written = write_replacing(a, targets[k], *parts[k].bytes); !written)
      return std::unexpected(written.error());
    files.push_back(Json{{"first_page", parts[k].first}, {"last_page", parts[k].last}, {"path", path_text(targets[k])}});
  }
  return one(Json{{"files", std::move(files)}});
}

// ---- doc_create_multiple ----

Output create_separate(Automation& a, const Json& args, const std::vector<std::string>& list) {
  // Problems with a single input are recorded in its own entry and the loop moves on, so a
  // finished call returns one entry per path in the order given. A bad folder or a refused write
  // ends the whole call instead.
  const Json* dir = Args(args).get("out_dir");
  if (!dir || !dir->is_string()) return std::unexpected(ToolError::invalid("mode \"separate\" needs out_dir"));
  auto folder = a.resolve_for(dir->get<std::string>(), true, true);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path_text(*folder), ec.message())));
  Json files = Json::array();
  for (const auto& text : list) {
    auto path = a.resolve_for(text, false, false);
    if (!path) {
      files.push_back(Json{{"error", path.error().message()}, {"path", text}});
      continue;
    }
    // This read returns a plain error that can be put in the entry's message, unlike the
    // `read_input` used where a failed read ends the call.
    auto read = a.read_input_bytes(*path);
    if (!read) {
      files.push_back(Json{{"error", fmt::format("{}: {}", path_text(*path), read.error())}, {"path", text}});
      continue;
    }
    auto converted = a.session.convert_to_pdf(file_name(*path), share(std::move(*read)));
    if (!converted) {
      files.push_back(Json{{"error", converted.error().message()}, {"path", text}});
      continue;
    }
    // The kind comes from the conversion result and not from the extension. A file that is already
    // a PDF is reported as skipped and no copy is written.
    if (converted->kind == quarn_create::SourceKind::Pdf) {
      files.push_back(Json{{"path", text}, {"skipped", "already a PDF"}});
      continue;
    }
    std::string stem = stem_of(*path);
    if (stem.empty()) stem = "document";
    // Names are tried as "a.pdf", "a (2).pdf" and so on up to 9999. Two inputs with the same stem
    // thus get separate files, where the other tools here would replace an existing one.
    auto target = publish_numbered(
        a, *converted->bytes, 9999,
        [&](int n) { return paths::child(*folder, n == 1 ? stem + ".pdf" : fmt::format("{} ({}).pdf", stem, n)); });
    // A refused write ends the call; every numbered name taken is this
    // input's own problem.
    if (!target) return std::unexpected(target.error());
    if (!*target) {
      files.push_back(Json{{"error", fmt::format("{}: every name from {}.pdf to {} (9999).pdf is taken",
                                                 path_text(*folder), stem, stem)},
                           {"path", text}});
      continue;
    }
    files.push_back(Json{{"bytes", converted->bytes->size()}, {"output", path_text(**target)}, {"path", text}});
  }
  return one(Json{{"files", std::move(files)}});
}

// Combining is the default mode. It differs from `doc_combine` in accepting a single path,
// converting inputs that aren't PDFs, and not reading "groups" or "field_conflicts".
Output doc_create_multiple(Automation& a, const Json& args) {
  Args in(args);
  auto list = in.strs("paths");
  if (!list) return std::unexpected(list.error());
  if (list->empty()) return std::unexpected(ToolError::invalid("paths must list at least one file"));
  if (const Json* mode = in.get("mode")) {
    if (!mode->is_string()) return std::unexpected(ToolError::invalid("mode must be a string"));
    const auto text = mode->get<std::string>();
    // Separate mode leaves before "pages" is looked at, so page ranges have no effect there.
    if (text == "separate") return create_separate(a, args, *list);
    if (text != "combine")
      return std::unexpected(
          ToolError::invalid(fmt::format("mode must be \"combine\" or \"separate\", not {}", json_text(text))));
  }
  const std::size_t n = list->size();
  std::vector<std::optional<std::string>> ranges(n);
  if (const Json* pages = in.get("pages")) {
    if (!pages->is_array() || pages->size() != n)
      return std::unexpected(ToolError::invalid("pages must list a range (or null) for each path"));
    for (std::size_t i = 0; i < n; ++i)
      if ((*pages)[i].is_string()) ranges[i] = (*pages)[i].get<std::string>();
  }
  std::vector<fs::path> sources;
  // All paths are resolved before the first file is read, so a bad path at the end of the list
  // fails before any conversion work is done.
  for (const auto& text : *list) {
    auto path = a.resolve_for(text, false, false);
    if (!path) return std::unexpected(path.error());
    sources.push_back(std::move(*path));
  }
  std::vector<quarn_engine::session::CombineInput> inputs;
  std::vector<std::uint64_t> groups;
  for (std::size_t i = 0; i < n; ++i) {
    const fs::path* path = &sources[i];
    auto read = a.read_input(*path);
    if (!read) return std::unexpected(read.error());
    auto converted = a.session.convert_to_pdf(file_name(*path), share(std::move(*read)));
    if (!converted) return std::unexpected(error::failed(converted.error()));
    inputs.push_back({stem_of(*path), std::move(converted->bytes), std::move(ranges[i])});
    // Every entry is its own group, even when a path is listed twice.
    groups.push_back(i);
  }
  auto combined = a.session.combine_grouped(inputs, groups);
  if (!combined) return std::unexpected(error::failed(combined.error()));
  auto result = deliver(a, args, sources, "Combined", std::move(*combined));
  if (!result) return std::unexpected(result.error());
  return one(std::move(*result));
}

}  // namespace

// The strings are the names the handlers are registered under. `create_separate` is missing on
// purpose, being reached through the "mode" of `doc_create_multiple`. The handlers are local to
// this source file, so a new tool must be added here to be reachable.
void add_assembly(Table& t) {
  t.insert({"doc_create", doc_create});
  t.insert({"doc_combine", doc_combine});
  t.insert({"page_insert_file", page_insert_file});
  t.insert({"page_insert_blank", page_insert_blank});
  t.insert({"page_extract", page_extract});
  t.insert({"doc_split", doc_split});
  t.insert({"doc_create_multiple", doc_create_multiple});
}

}  // namespace quarn_automation::families

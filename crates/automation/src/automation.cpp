/*
 * Routes a tool call by name to its handler and gives the handlers what they share: finding the
 * document and pages an argument object means, applying edits, and reading and writing files. A
 * path text first goes through resolve_for, which settles which file it names and whether that
 * file is allowed. The read and write methods then take the resolved path and ask confining_root
 * whether it must be opened beneath a folder. Document lookups return pointers into the session,
 * so an edit in between means looking the document up again by its id. room_for weighs the open
 * documents against the session's limits.
 */
#include "quarn_automation/automation.hpp"

#include "quarn_platform/mapped_file.hpp"

#include "families.hpp"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "quarn_automation/call_control.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/tools.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_automation {

namespace fs = std::filesystem;
using error::ToolError;
using json::Args;

Automation::Automation() {
  session.last_id = 0;
  session.clock = nullptr;
}

// The order of the checks decides which error a caller sees. A listed tool without a handler is
// reported first, then arguments of the wrong JSON type, and only then an unknown name. Past those
// checks both def and handler are non-null.
dispatch::Output Automation::call(std::string_view name, const Json& arguments) {
  const tools::ToolDef* def = tools::find(name);
  const dispatch::Handler* handler = dispatch::handler(name);
  // A listed tool this build lacks says so whatever its arguments are.
  if (def && !handler) return std::unexpected(ToolError::not_available(name));
  if (!arguments.is_null() && !arguments.is_object())
    return std::unexpected(ToolError::invalid("arguments must be a JSON object"));
  // args is a reference, so the object standing in for null arguments is static and outlives the
  // handler's work. A call with null thus behaves exactly like one with {}.
  static const Json empty = Json::object();
  const Json& args = arguments.is_null() ? empty : arguments;
  if (!def) return std::unexpected(ToolError::unknown_tool(std::string(name)));
  // The entry compares names only; each value is judged by the tool that
  // reads it, in its own order and sentences. A few tools say in their own
  // words what a missing required value means, or only after the checks that
  // come before it (the documents, the page, the other arguments, the work
  // itself): the entry leaves those keys to them.
  static const std::map<std::string_view, std::vector<std::string_view>> told_by_tool = {
      {"accessibility_report", {"path"}},
      {"accessibility_review_html", {"path"}},
      {"accessibility_review_record", {"path"}},
      {"accessibility_review_save", {"decisions", "path"}},
      {"comment_add", {"type"}},
      {"comments_copy", {"comments"}},
      {"comments_paste", {"xfdf"}},
      {"doc_compare", {"other"}},
      {"doc_compare_mark", {"other"}},
      {"doc_compare_report", {"other", "path"}},
      {"doc_open_revision", {"revision"}},
      {"doc_split", {"out_dir"}},
      {"fill_sign_add", {"at", "type"}},
      {"form_add_field", {"rect", "type"}},
      {"form_add_field_table", {"rect", "rows"}},
      {"form_delete_field", {"doc", "field"}},
      {"form_fill", {"values"}},
      {"form_merge_data", {"path"}},
      {"form_actions", {"field"}},
      {"form_set_actions", {"actions", "doc", "field"}},
      {"form_set_script", {"doc", "event", "field"}},
      {"link_add", {"rect"}},
      {"measure_area", {"points"}},
      {"measure_distance", {"points"}},
      {"measure_perimeter", {"points"}},
      {"measure_snap", {"at"}},
      {"model_add", {"path", "rect"}},
      {"page_insert_blank", {"at"}},
      {"page_insert_file", {"at", "path"}},
      {"stamp_custom", {"path"}},
      {"view_reading_colors", {"mode"}},
  };
  const auto own = told_by_tool.find(name);
  // An empty span for a tool that is not in the map, so the entry answers for all of its keys. For
  // doc_split the span holds out_dir, so doc_split itself answers when that key is missing. The
  // span points into the static map and stays valid after this call.
  const std::span<const std::string_view> own_keys =
      own == told_by_tool.end() ? std::span<const std::string_view>{} : std::span(own->second);
  if (auto checked = json::check_arguments(name, def->input_schema, args, own_keys); !checked)
    return std::unexpected(ToolError::invalid(std::move(checked.error())));
  return (*handler)(*this, args);
}

// The pointer leads into session.documents and holds only until the session's documents change. A
// caller that edits must keep the id and search again, as apply does.
std::expected<const quarn_engine::document::Document*, ToolError> Automation::doc(const Json& args) const {
  auto id = Args(args).int_("doc");
  if (!id) return std::unexpected(id.error());
  // Refused before the cast below, which would turn -1 into the largest unsigned value and search
  // for that id.
  if (*id < 0) return std::unexpected(ToolError::invalid("doc must be positive"));
  for (const auto& d : session.documents)
    if (d.id().value == static_cast<std::uint64_t>(*id)) return &d;
  // The hint names a tool only when first_available finds one of the two; otherwise the plain
  // message below is used.
  if (auto lister = dispatch::first_available({"doc_list", "doc_inspect"}))
    return std::unexpected(
        ToolError::failure(fmt::format("no open document with id {} (see {})", *id, *lister)));
  return std::unexpected(ToolError::failure(fmt::format("no open document with id {}", *id)));
}

// Callers count pages from 1 and the result counts from 0: with 3 pages, 1 to 3 are accepted and 3
// gives index 2. A document without pages refuses every number.
std::expected<std::size_t, ToolError> Automation::page(const Json& args) const {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto page = Args(args).int_("page");
  if (!page) return std::unexpected(page.error());
  std::size_t n = (*d)->info().pages.size();
  // The test for less than 1 comes first, so a negative number never reaches the unsigned
  // comparison.
  if (*page < 1 || static_cast<std::uint64_t>(*page) > n)
    return std::unexpected(
        ToolError::invalid(fmt::format("page {} is out of range: the document has {} pages", *page, n)));
  return static_cast<std::size_t>(*page - 1);
}

std::expected<std::vector<std::size_t>, ToolError> Automation::pages(const Json& args) const {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  return families::page_list(args, **d);
}

namespace families {

std::expected<std::vector<std::size_t>, ToolError> page_list(const Json& args,
                                                             const quarn_engine::document::Document& d) {
  // Two layers to unwrap: the outer one fails when the value is not a list of integers, the inner
  // one is empty when the key is absent. Only the second is reported as a missing argument.
  auto numbers = Args(args).opt_ints("pages");
  if (!numbers) return std::unexpected(numbers.error());
  if (!*numbers) return std::unexpected(ToolError::invalid("missing argument pages"));
  auto indexes = json::one_based(**numbers);
  if (!indexes) return std::unexpected(ToolError::invalid(indexes.error()));
  if (indexes->empty()) return std::unexpected(ToolError::invalid("pages must list at least one page"));
  // From here the entries are 0-based, so n itself is already too large, and the message adds 1 to
  // show the number the caller gave. One bad page refuses the whole list.
  std::size_t n = d.info().pages.size();
  for (auto i : *indexes)
    if (i >= n)
      return std::unexpected(
          ToolError::invalid(fmt::format("page {} is out of range: the document has {} pages", i + 1, n)));
  return std::move(*indexes);
}

}  // namespace families

// A position is a gap between pages, so it has one more value than a page number. With 3 pages, 1
// to 4 are accepted and become 0 to 3, where 3 stands after the last page. An absent key gives an
// empty optional without the document being looked up, so a bad doc argument goes unreported here
// in that case.
std::expected<std::optional<std::size_t>, ToolError> Automation::opt_position(const Json& args,
                                                                              std::string_view key) const {
  const Json* v = Args(args).get(key);
  if (!v) return std::optional<std::size_t>();
  auto value = json::as_int(*v);
  if (!value) return std::unexpected(Args::wrong(key, "an integer"));
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  std::size_t n = (*d)->info().pages.size();
  if (*value < 1 || static_cast<std::uint64_t>(*value) > n + 1)
    return std::unexpected(ToolError::invalid(
        fmt::format("{} must be between 1 and {} (the document has {} pages)", key, n + 1, n)));
  return std::optional<std::size_t>(static_cast<std::size_t>(*value - 1));
}

// The required form of opt_position, fixed to the key "to": an absent key, which opt_position lets
// pass, is an error here.
std::expected<std::size_t, ToolError> Automation::position(const Json& args) const {
  auto p = opt_position(args, "to");
  if (!p) return std::unexpected(p.error());
  if (!*p) return std::unexpected(ToolError::invalid("missing argument to"));
  return **p;
}

std::expected<Json, ToolError> Automation::apply(const Json& args, quarn_engine::edit::Edit edit,
                                                 quarn_engine::session::ChangeReport* report) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // Copied before the edit, because the pointer in d may no longer be valid once session.apply has
  // run.
  auto id = (*d)->id();
  auto applied = session.apply(id, std::move(edit));
  if (!applied) return std::unexpected(error::failed(applied.error()));
  // The document the edit went to, found again by its id: applying may
  // have moved it.
  const quarn_engine::document::Document* after = nullptr;
  for (const auto& open : session.documents)
    if (open.id() == id) after = &open;
  if (!after) return std::unexpected(ToolError::failure(fmt::format("no open document with id {}", id.value)));
  // Taken from the document as it stands after the edit. The warnings key is added only when there
  // is something to warn about, first from the edit's notices, then from the script notes appended
  // behind them.
  Json out = json::summary(*after);
  if (!applied->notices.empty()) {
    Json warnings = Json::array();
    for (const auto& notice : applied->notices) warnings.push_back(notice.message());
    out["warnings"] = std::move(warnings);
  }
  families::take_script_notes(*this, id, out);
  // Moved out last, since the notices above are still read from it. A failed edit returns earlier
  // and leaves the caller's report untouched.
  if (report) *report = std::move(*applied);
  return out;
}

namespace families {

// The records a change added, as pointers into the document's own annotation list, valid only
// while that list stays as it is. They come grouped in the order of the report's pages and, within
// a page, in list order. The binary search relies on each page's added indexes being sorted
// ascending.
std::vector<const quarn_render::inspect::model::Annotation*> added_records(
    const quarn_engine::document::Document& d, const quarn_engine::session::ChangeReport& report) {
  std::vector<const quarn_render::inspect::model::Annotation*> out;
  for (const auto& page : report.comments)
    for (const auto& r : d.info().annotations)
      if (r.page == page.page && std::binary_search(page.added.begin(), page.added.end(), r.index)) out.push_back(&r);
  return out;
}

// Takes the notes from the document rather than copying them, so they are meant to be shown once.
// A document that is no longer open simply yields none.
void take_script_notes(Automation& a, quarn_engine::doc_state::DocId id, Json& out) {
  auto* held = a.session.get_mut(id);
  auto notes = held ? held->take_script_notes() : std::vector<std::string>{};
  if (!notes.empty()) {
    // Indexing creates the member as null when it is absent, and the next line turns that into an
    // array. An array already there is kept, so earlier warnings stay in front of the notes.
    Json& warnings = out["warnings"];
    if (!warnings.is_array()) warnings = Json::array();
    for (auto& note : notes) warnings.push_back(std::move(note));
  }
}

}  // namespace families

// Without automation roots the path passes unchanged. With them, the checked path they answer
// replaces the one given, so callers must go on with the result and not with their own path.
std::expected<fs::path, ToolError> Automation::check_roots(std::string_view text, const fs::path& path,
                                                           bool write) const {
  if (!automation_roots) return path;
  auto checked = automation_roots->check_path(text, path, write);
  if (!checked) return std::unexpected(ToolError::failure(checked.error()));
  return std::move(*checked);
}

// Turns a path text into the path to open. With a root it walks up to the nearest existing folder,
// resolves links there, checks that the result lies within the root and puts the missing names
// back. With root /r, text a/b/c.pdf and only /r/a existing, missing holds c.pdf then b, and the
// result is /r/a/b/c.pdf when may_be_missing is set.
std::expected<fs::path, ToolError> Automation::resolve_for(std::string_view text, bool write,
                                                           bool may_be_missing) const {
  // The system names a file by a text that ends at its first U+0000, so a
  // path holding one would open or write a file of another name than the
  // one the call gave and reported.
  if (text.find('\0') != std::string_view::npos)
    return std::unexpected(ToolError::failure(
        fmt::format("{} cannot name a file: a path cannot hold the character U+0000", quote_name(text))));
  if (!root) return check_roots(text, fs::path(text), write);
  const std::string shown_root = root->string();
  auto outside = [&] {
    return std::unexpected(
        ToolError::failure(fmt::format("{} is outside the allowed directory {}", text, shown_root)));
  };
  // Joining with an absolute text drops the root and keeps the text alone. Such a path is
  // therefore not refused here but judged by the containment test further down.
  fs::path joined = *root / fs::path(text);
  auto normal = paths::lexical(joined);
  if (!normal) return outside();
  fs::path current = *normal;
  std::vector<fs::path> missing;
  while (true) {
    std::error_code ec;
    if (fs::exists(current, ec)) break;
    struct stat st {};
    // exists follows links, so a link whose target is missing looks like a missing name. Without
    // this test it would be added to the missing names and put back as if it were a new file,
    // though opening it would lead wherever the link points.
    if (::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return outside();
    fs::path last = current.filename();
    // The parent of the topmost folder is that folder itself, so this also ends the walk when
    // nothing on the way up exists.
    if (!current.has_parent_path() || current.parent_path() == current) return outside();
    // A text ending in a separator ("newdir/") has an empty last name: the
    // walk goes on from the folder it names, and the separator is put back
    // so that the writer or the reader answers for a path naming no file.
    if (last.empty() && !missing.empty()) return outside();
    missing.push_back(last);
    current = current.parent_path();
  }
  std::error_code ec;
  fs::path ancestor = fs::canonical(current, ec);
  // Checked after links are resolved: a link inside the root that leads to a folder elsewhere
  // passes the lexical step but is refused here.
  if (ec || !file_access::contains(*root, ancestor)) return outside();
  fs::path candidate;
  if (may_be_missing || missing.empty()) {
    candidate = ancestor;
    // The names were gathered from the last one upwards, so they are put back in reverse.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) candidate /= *it;
  } else {
    // Some name was missing during the walk, but the caller needs an existing file. Resolving the
    // whole path supplies the system's reason for the message. If the file has appeared in the
    // meantime this succeeds, and containment is tested again because its last names were not
    // resolved before.
    fs::path whole = fs::canonical(*normal, ec);
    if (ec) {
      if (ec == std::errc::no_such_file_or_directory)
        return std::unexpected(ToolError::failure(
            fmt::format("{} not found (looked for {}, --root {})", text, normal->string(), shown_root)));
      return std::unexpected(ToolError::failure(fmt::format("{}: {} (looked for {}, --root {})", text,
                                                            ec.message(), normal->string(), shown_root)));
    }
    if (!file_access::contains(*root, whole)) return outside();
    candidate = whole;
  }
  // The automation roots judge the resolved path, so both limits must agree when a root is set as
  // well.
  return check_roots(text, candidate, write);
}

// Writes an output in one of three ways: staged beneath the confining folder, straight through a
// link when nothing confines the tools, or staged beside the target. On success it returns the
// resolved path, which can differ from the text.
std::expected<fs::path, ToolError> Automation::write_output(std::string_view text,
                                                            std::span<const std::uint8_t> bytes) const {
  auto resolved = resolve_for(text, true, true);
  if (!resolved) return resolved;
  // The output the user named is written over what is there. Confined, it
  // is staged beneath its root and renamed over the target, so a link
  // swapped in cannot lead the write out.
  if (confining_root(*resolved, true)) {
    if (auto written = write_atomic(*resolved, bytes); !written) return std::unexpected(written.error());
    return resolved;
  }
  auto fail = [&](const std::string& detail) {
    return std::unexpected(ToolError::failure(fmt::format("{}: {}", text, detail)));
  };
  struct stat st {};
  if (!root && !automation_roots && ::lstat(resolved->c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Nothing confines the tools: a link is written through, so the file
    // it leads to takes the new bytes and the link stays.
    quarn_platform::files::Fd fd(::open(resolved->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return fail(quarn_platform::staging::system_text(errno));
    // One write may take fewer bytes than offered, so the loop goes on with the remainder: of 10
    // bytes with 4 taken, 6 are left. A call interrupted by a signal is simply repeated.
    for (std::span<const std::uint8_t> rest = bytes; !rest.empty();) {
      const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(quarn_platform::staging::system_text(errno));
      rest = rest.subspan(static_cast<std::size_t>(n));
    }
    // The result of closing counts too, since some file systems report a failed write only then.
    if (fd.reset() != 0) return fail(quarn_platform::staging::system_text(errno));
    return resolved;
  }
  // Otherwise the one checked writer: a folder or a read-only file named
  // as the output is refused before anything is staged.
  if (auto written = paths::write_atomic(*resolved, bytes); !written) return std::unexpected(written.error());
  return resolved;
}

// The deepest folder that holds the path, or nothing when none does. Depth is counted in path
// components, not characters: with root /r and a write root /r/out, the path /r/out/x.pdf is
// confined to /r/out. The path must already be resolved, as containment is judged on the path as
// given.
std::optional<fs::path> Automation::confining_root(const fs::path& path, bool write) const {
  std::optional<fs::path> best;
  auto consider = [&](const fs::path& folder) {
    if (!file_access::contains(folder, path)) return;
    if (!best || std::distance(folder.begin(), folder.end()) > std::distance(best->begin(), best->end()))
      best = folder;
  };
  if (root) consider(*root);
  if (automation_roots) {
    // Reads and writes may have different roots, so the same path can be confined for one and not
    // for the other. A kind that is not set adds no folder.
    const auto& kind = write ? automation_roots->write : automation_roots->read;
    if (kind) consider(kind->path);
  }
  return best;
}

std::expected<std::vector<std::uint8_t>, std::string> Automation::read_input_bytes(const fs::path& path,
                                                                                   std::uint64_t limit,
                                                                                   std::string_view too_large) const {
  if (auto folder = confining_root(path, false)) return paths::read_input_bytes_beneath(*folder, path, limit, too_large);
  return paths::read_input_bytes(path, limit, too_large);
}

std::expected<std::vector<std::uint8_t>, ToolError> Automation::read_input(const fs::path& path) const {
  auto bytes = read_input_bytes(path);
  if (!bytes) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path.string(), bytes.error())));
  return std::move(*bytes);
}

namespace {
// Files from this size on are mapped by read_document_input: below it,
// reading the whole file costs less than the mapping and its faults (as
// for the commands of quarn-cli).
constexpr std::uint64_t kMapFrom = 64u << 10;
}  // namespace

// Gives a document's bytes either as an owned copy or as a view of the mapped file. With
// map_inputs off the file is always read whole; otherwise files below kMapFrom come back as plain
// bytes and are owned as well.
std::expected<std::shared_ptr<const quarn_cos::Contents>, ToolError> Automation::read_document_input(
    const fs::path& path) {
  if (!map_inputs) {
    auto bytes = read_input(path);
    if (!bytes) return std::unexpected(bytes.error());
    return std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
  }
  auto folder = confining_root(path, false);
  auto got = folder ? paths::map_input_beneath(*folder, path, kMapFrom) : paths::map_input(path, kMapFrom);
  if (!got) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path.string(), got.error())));
  if (!got->mapping) return std::make_shared<const quarn_cos::Contents>(std::move(got->bytes));
  const auto& mapping = got->mapping;
  // Recorded so that inputs_unchanged can ask about this file later. Inputs that were read into
  // memory are not recorded, as a later change to the file cannot reach them.
  mapped_.emplace_back(path, mapping);
  // Both callbacks receive the keeper as an untyped pointer and cast it back, so the keeper passed
  // to viewing must be the MappedFile itself.
  auto let_go = [](const void* keeper) { static_cast<const quarn_platform::files::MappedFile*>(keeper)->let_go(); };
      auto copy = [](const void* keeper, std::uint64_t at, std::span<std::uint8_t> into) {
        return static_cast<const quarn_platform::files::MappedFile*>(keeper)->read_at(at, into);
      };
  return quarn_cos::Contents::viewing(mapping->bytes(), mapping, let_go, copy);
}

// Names the first mapped input that has changed and succeeds when nothing was mapped. Mapped bytes
// are not a private copy, so work built on them is only settled once this has been asked after the
// reading.
std::expected<void, ToolError> Automation::inputs_unchanged() const {
  for (const auto& [path, mapping] : mapped_)
    if (mapping->changed())
      return std::unexpected(ToolError::failure(fmt::format("{}: the file changed while it was read", path.string())));
  return {};
}

std::expected<void, ToolError> Automation::write_atomic(const fs::path& path,
                                                        std::span<const std::uint8_t> bytes) const {
  if (auto folder = confining_root(path, true)) return paths::write_atomic_beneath(*folder, path, bytes);
  return paths::write_atomic(path, bytes);
}

std::expected<std::vector<std::uint8_t>, quarn_platform::files::FileError> Automation::read_file(
    const fs::path& path, const quarn_platform::files::ReadOptions& options) const {
  if (auto folder = confining_root(path, false)) return paths::read_file_beneath(*folder, path, options);
  return quarn_platform::files::read_file(path, options);
}

std::expected<quarn_platform::files::Fd, quarn_platform::files::FileError> Automation::open_input(
    const fs::path& path, int flags) const {
  if (auto folder = confining_root(path, false)) return paths::open_beneath(*folder, path, flags);
  quarn_platform::files::Fd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd) {
    // Saved at once, because the calls that build the error may overwrite errno. Only ENOENT
    // becomes NotFound; every other reason is Io with the number kept.
    const int err = errno;
    using quarn_platform::files::FileError;
    return std::unexpected(FileError(err == ENOENT ? FileError::Kind::NotFound : FileError::Kind::Io, path,
                                     std::strerror(err), 0, err));
  }
  return fd;
}

std::expected<void, quarn_platform::files::FileError> Automation::write_new(const fs::path& path,
                                                                            std::span<const std::uint8_t> bytes) const {
  auto written = [&] {
    if (auto folder = confining_root(path, true)) return paths::write_new_beneath(*folder, path, bytes);
    return quarn_platform::files::write_atomic(path, bytes, quarn_platform::files::Mode::NeverReplace);
  }();
  // Reported only after a successful write. A target that already existed makes the write fail, so
  // it is never reported as created by this call.
  if (written) call_control::created(path);
  return written;
}

std::uint64_t Automation::estimated_memory(std::uint64_t file_bytes) {
  // A 27 MB file took about 125 MB once open: its bytes, the parsed
  // objects, the page records and the display copy.
  constexpr std::uint64_t kHeldPerFileByte = 5;
  constexpr std::uint64_t kFixed = std::uint64_t{1} << 20;
  // For a file of 27,000,000 bytes this gives about 136 MB, somewhat above the measured figure.
  // The fixed part makes even an empty file count as 1 MiB.
  return file_bytes * kHeldPerFileByte + kFixed;
}

// To be asked before a document is opened, with the size of its file. The count is tested first,
// and reaching the limit already refuses, since the new document would be one more.
std::expected<void, ToolError> Automation::room_for(std::uint64_t file_bytes) const {
  const std::size_t open = session.documents.size();
  if (open >= limits.documents)
    return std::unexpected(ToolError::failure(
        open == 1 ? std::string("cannot open another document: 1 document is open, the most this session "
                                "allows; close it with doc_close")
                  : fmt::format("cannot open another document: {} documents are open, the most this session "
                                "allows; close one with doc_close",
                                open)));
  // A render worker a document started holds its stack and its own heap
  // arena (8 and 64 MiB of address space) while the document is open; the
  // workers start only with pages drawn in the background, so most
  // documents here hold none.
  constexpr std::uint64_t kPerWorker = std::uint64_t{72} << 20;
  // Starts with the file about to be opened and adds each open document. A new 4 MiB file counts
  // 21 MiB; an open 10 MiB document with two running workers adds 51 and 144, 216 MiB in all. A
  // document without current bytes counts only the fixed part.
  std::uint64_t held = estimated_memory(file_bytes);
  for (const auto& d : session.documents)
    held += estimated_memory(d.current_bytes() ? d.current_bytes()->size() : 0) +
            d.render_pool().running_threads() * kPerWorker;
  if (held > limits.memory) {
    // The held amount is rounded up, so one byte over a limit of 512 MiB reads as 513 against 512
    // and not as two equal numbers.
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    return std::unexpected(ToolError::failure(fmt::format(
        "cannot open another document: the open documents would hold about {} MiB of memory, more than the "
        "{} MiB this session allows; close one with doc_close",
        (held + kMiB - 1) / kMiB, limits.memory / kMiB)));
  }
  return {};
}

}  // namespace quarn_automation

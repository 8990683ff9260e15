// Bates numbering across files: one continuous number sequence stamped in
// the footer of an ordered list of PDF files, each written to a new file.
// Every entry is checked and every file's interval computed before anything
// is written; the numbered outputs are held in memory until all of them are
// made, and no existing file is ever replaced.
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <system_error>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
template <typename T>
using Read = std::expected<T, ToolError>;

// The highest number a page can carry. preflight compares against the room left below it instead
// of adding first, so no sum can wrap.
constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();
// Inputs are read whole and outputs held until publishing: both bounded.
constexpr std::uint64_t kByteLimit = 536'870'912;
// validate compares each output with every input and every earlier output, so its work grows with
// the square of this count.
constexpr std::size_t kMaxFiles = 1000;
// Counted in bytes, not characters, and applied to the prefix and the suffix separately.
constexpr std::size_t kMaxAffix = 128;

// For work that can't be done. Malformed arguments are reported with ToolError::invalid instead.
ToolError failed(std::string text) {
  return ToolError::failure(std::move(text));
}

// The checked settings of one request. Once read_numbering returns, start is at least 1, digits is
// from 1 to 12, and neither affix can break the footer macro.
struct Numbering {
  std::uint64_t start = 1;
  std::int64_t digits = 6;
  std::string prefix, suffix;
  bool dry_run = false;
};

// Keeps the caller's spelling beside the resolved path: the text goes into messages and the dry
// run, the path is what the file system sees.
struct Entry {
  std::string input_text, output_text;
  fs::path input, output;
};

// One file's share of the sequence. The interval includes both ends, so last is first + pages - 1:
// starting at 1, files of 3 and 5 pages get 1 to 3 and 4 to 8.
struct FilePlan {
  std::string input_text;
  fs::path input, output;
  std::uint64_t pages = 0, first = 0, last = 0;
};

Read<Numbering> read_numbering(const Json& args) {
  const Args in(args);
  Numbering n;
  if (const Json* v = in.get("start_number")) {
    // Only a JSON integer counts: 2.0 and 1e3 arrive as floating point.
    std::uint64_t value = 0;
    // Unsigned values are taken whole, up to the 64-bit maximum; signed ones only when positive. A
    // negative number, a fraction or a string leaves value at 0, so the one test below refuses
    // them all.
    if (v->is_number_unsigned())
      value = v->get<std::uint64_t>();
    else if (v->is_number_integer() && v->get<std::int64_t>() > 0)
      value = static_cast<std::uint64_t>(v->get<std::int64_t>());
    if (value == 0)
      return std::unexpected(ToolError::invalid("start_number must be a whole number of at least 1"));
    n.start = value;
  }
  auto digits = in.opt_int("digits");
  if (!digits) return std::unexpected(digits.error());
  // The default is filled in before the range check, so a missing value passes as 6.
  n.digits = digits->value_or(6);
  if (n.digits < 1 || n.digits > 12)
    return std::unexpected(ToolError::invalid("digits must be from 1 to 12"));
  auto prefix = in.opt_str("prefix");
  if (!prefix) return std::unexpected(prefix.error());
  auto suffix = in.opt_str("suffix");
  if (!suffix) return std::unexpected(suffix.error());
  n.prefix = std::string(prefix->value_or(""));
  n.suffix = std::string(suffix->value_or(""));
  // The affixes sit inside the footer macro, whose fields "#" separates and
  // ">>" closes.
  for (const std::string* affix : {&n.prefix, &n.suffix})
    if (affix->size() > kMaxAffix || affix->find('#') != std::string::npos ||
        affix->find(">>") != std::string::npos)
      return std::unexpected(
          ToolError::invalid("prefix and suffix must be at most 128 bytes and cannot contain # or >>"));
  auto dry = in.opt_bool("dry_run");
  if (!dry) return std::unexpected(dry.error());
  n.dry_run = dry->value_or(false);
  return n;
}

// Each entry's paths, checked so that nothing is read while any output is
// still unusable.
Read<std::vector<Entry>> validate(const Automation& a, const Json& files) {
  std::vector<Entry> entries;
  for (const Json& file : files) {
    // An entry that isn't an object gives a null pointer and is refused on the next line, so the
    // output lookup further down runs on objects only.
    const Json* input = file.is_object() ? Args(file).get("input") : nullptr;
    if (!input || !input->is_string() || input->get_ref<const std::string&>().empty())
      return std::unexpected(ToolError::invalid("each file needs a non-empty input path"));
    const Json* output = Args(file).get("output");
    if (!output || !output->is_string() || output->get_ref<const std::string&>().empty())
      return std::unexpected(ToolError::invalid("each file needs a non-empty output path"));
    Entry e{input->get<std::string>(), output->get<std::string>(), {}, {}};
    auto in_path = a.resolve_for(e.input_text, false, false);
    if (!in_path) return std::unexpected(in_path.error());
    auto out_path = a.resolve_for(e.output_text, true, true);
    if (!out_path) return std::unexpected(out_path.error());
    e.input = std::move(*in_path);
    e.output = std::move(*out_path);
    // Anything at all under the name, a dangling link included, is refused.
    struct stat st {};
    // Any lstat failure counts as a free name here. The name can still be taken before the output
    // is written, which is why publish_new handles that case again.
    if (::lstat(e.output.c_str(), &st) == 0)
      return std::unexpected(
          failed(fmt::format("output already exists; refusing to replace it: {}", e.output_text)));
    // An empty path has no relative part and stops here; otherwise the fallback below would take
    // its empty parent for the working folder.
    if (!e.output.has_relative_path())
      return std::unexpected(failed(fmt::format("output has no parent directory: {}", e.output_text)));
    // A bare file name (no root folder set) lands in the working folder,
    // where publishing would create it.
    const fs::path parent = e.output.parent_path().empty() ? fs::path(".") : e.output.parent_path();
    std::error_code ec;
    // With an error code the test returns false instead of throwing, so a parent that can't be
    // examined is refused like a missing one. No folder is created for the caller.
    if (!fs::is_directory(parent, ec))
      return std::unexpected(failed(fmt::format("output directory does not exist: {}", path_text(parent))));
    entries.push_back(std::move(e));
  }
  // The resolved paths are compared; the message names the output as the
  // caller wrote it, so it can be found in the request.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const fs::path& out = entries[i].output;
    const std::string& asked = entries[i].output_text;
    // This needs the complete list: the first file's output may be the third file's input, and
    // writing it would collide with a source. An entry whose output is its own input is caught
    // too.
    for (const Entry& e : entries)
      if (out == e.input)
        return std::unexpected(
            failed(fmt::format("output {} names an input file; choose a separate output path", asked)));
    // Looking only at earlier entries still meets every pair once. Repeated inputs are allowed:
    // each entry gets an interval of its own.
    for (std::size_t j = 0; j < i; ++j)
      if (out == entries[j].output)
        return std::unexpected(failed(fmt::format("two files use the same output path: {}", asked)));
  }
  return entries;
}

// A path ending in a separator has no file name and gives an empty string.
std::string name_of(const fs::path& path) {
  return path.has_filename() ? path_text(path.filename()) : std::string();
}

// Opens the input's bytes as a document of the session for the length of
// one step; closed again when the holder goes.
class Opened {
 public:
  Opened(quarn_engine::session::Session& session, quarn_engine::doc_state::DocId id)
      : session_(session), id_(id) {}
  ~Opened() { session_.close(id_); }
  // A copy would close the same id a second time. Deleting the copy also leaves the class without
  // a move, which is why open_input hands it out behind a unique_ptr.
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  quarn_engine::doc_state::DocId id() const { return id_; }
  // The page count, or nothing when the document is gone.
  std::optional<std::uint64_t> pages() const {
    const auto* doc = session_.get(id_);
    if (!doc) return std::nullopt;
    return doc->info().pages.size();
  }

 private:
  // Held by reference, so the session must outlive the holder.
  quarn_engine::session::Session& session_;
  quarn_engine::doc_state::DocId id_;
};

// The holder is made only after the session has accepted the bytes, so a failed open leaves
// nothing to close.
Read<std::unique_ptr<Opened>> open_input(Automation& a, const fs::path& path,
                                         std::vector<std::uint8_t> bytes) {
  auto shared = std::make_shared<const quarn_cos::Contents>(std::move(bytes));
  auto id = a.session.open(name_of(path), path_text(path), std::move(shared));
  if (!id) return std::unexpected(error::failed(id.error()));
  return std::make_unique<Opened>(a.session, *id);
}

// Reads and opens each input in turn to count its pages, then gives it the next free interval.
// Plan i belongs to entry i, which the dry run relies on. The bytes are not kept; number_file
// reads the file again.
Read<std::vector<FilePlan>> preflight(Automation& a, const std::vector<Entry>& entries, std::uint64_t start) {
  std::vector<FilePlan> plans;
  std::uint64_t next = start;
  std::uint64_t total = 0;
  const ToolError too_big = failed("combined Bates input exceeds the 512 MiB safety limit");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    std::error_code ec;
    // The size is looked up first so that an oversized file is refused without being loaded.
    const std::uintmax_t size = fs::file_size(e.input, ec);
    if (ec) return std::unexpected(failed(ec.message()));
    const std::uint64_t before = total;
    // total never passes kByteLimit, so the subtraction can't wrap, while adding a huge size to
    // total could. Reaching the limit exactly is allowed.
    if (size > kByteLimit - total) return std::unexpected(too_big);
    total += size;
    auto bytes = a.read_input(e.input);
    if (!bytes) return std::unexpected(bytes.error());
    // The file may have changed size since it was looked at.
    if (bytes->size() > kByteLimit - before) return std::unexpected(too_big);
    // Counts the bytes really read, in place of the size looked up earlier.
    total = before + bytes->size();
    std::uint64_t pages = 0;
    {
      // The enclosing block closes this document before the next input is opened.
      auto opened = open_input(a, e.input, std::move(*bytes));
      if (!opened) return std::unexpected(opened.error());
      auto count = (*opened)->pages();
      if (!count) return std::unexpected(failed("opened document disappeared during Bates preflight"));
      pages = *count;
    }
    // Must come before the subtraction below, where 0 - 1 would wrap to the largest value.
    if (pages == 0) return std::unexpected(failed(fmt::format("{} has no pages to number", e.input_text)));
    // With next one below the maximum, two pages pass (1 > 1 is false) and end exactly on it;
    // three are refused (2 > 1).
    if (pages - 1 > kMaxNumber - next)
      return std::unexpected(failed(fmt::format("Bates number range overflows for {}", e.input_text)));
    const std::uint64_t last = next + (pages - 1);
    plans.push_back({e.input_text, e.input, e.output, pages, next, last});
    // Only a following file needs another number, so the last file may end on the maximum. For an
    // earlier file, last + 1 would wrap to 0.
    if (i + 1 < entries.size()) {
      if (last == kMaxNumber)
        return std::unexpected(failed(fmt::format("Bates sequence overflows after {}", e.input_text)));
      next = last + 1;
    }
  }
  return plans;
}

// With 6 digits, first number 1, prefix "A-" and no suffix this gives "<<Bates Number#6#1#A-#>>".
// It escapes nothing and depends on read_numbering having refused "#" and ">>" in the affixes.
std::string footer_text(const Numbering& n, std::uint64_t first) {
  return fmt::format("<<Bates Number#{}#{}#{}#{}>>", n.digits, first, n.prefix, n.suffix);
}

// The numbered document's bytes, or the message of the step that failed.
std::expected<quarn_engine::doc_state::SharedBytes, std::string> number_file(Automation& a,
                                                                             const FilePlan& plan,
                                                                             const Numbering& n) {
  auto bytes = a.read_input(plan.input);
  if (!bytes) return std::unexpected(bytes.error().message());
  auto opened = open_input(a, plan.input, std::move(*bytes));
  if (!opened) return std::unexpected(opened.error().message());
  // The planned interval holds only for this page count. A document that is gone gives an empty
  // optional, which also compares unequal and ends here.
  if ((*opened)->pages() != plan.pages)
    return std::unexpected("input changed after preflight; page count differs");
  quarn_engine::edit::SetHeaderFooter edit;
  // Lists every page by its 0-based index.
  edit.pages.resize(plan.pages);
  for (std::size_t i = 0; i < edit.pages.size(); ++i) edit.pages[i] = i;
  edit.settings.footer_center = footer_text(n, plan.first);
  edit.update = false;
  if (auto done = a.session.apply((*opened)->id(), std::move(edit)); !done)
    return std::unexpected(done.error().message());
  // Must happen while opened is alive, since its destructor closes the document that carries the
  // edit.
  auto saved = a.session.save_full_bytes((*opened)->id());
  if (!saved) return std::unexpected(saved.error().message());
  return std::move(*saved);
}

// A failed file still reports its planned interval. Those numbers are not handed to later files,
// so a failure leaves a gap instead of shifting the sequence.
Json file_result(const FilePlan& plan, const std::optional<std::string>& problem) {
  Json out{{"first", plan.first}, {"input", plan.input_text},
           {"last", plan.last},   {"output", path_text(plan.output)},
           {"pages", plan.pages}, {"status", problem ? "error" : "ok"}};
  if (problem) out["error"] = *problem;
  return out;
}

}  // namespace

// Has external linkage, so it repeats the path check that validate makes for the Bates outputs. An
// Exists error gets its own message, because it means the name was taken after the earlier check.
std::expected<void, ToolError> publish_new(const Automation& a, const fs::path& target,
                                           std::span<const std::uint8_t> bytes) {
  if (!target.has_relative_path()) return std::unexpected(failed("output has no parent directory"));
  auto written = a.write_new(target, bytes);
  if (written) return {};
  if (written.error().kind() == quarn_platform::files::FileError::Kind::Exists)
    return std::unexpected(failed(
        fmt::format("output appeared after preflight; refusing to replace it: {}", path_text(target))));
  return std::unexpected(failed(written.error().message()));
}

namespace {

// Up to and including preflight, the first error ends the whole call with nothing written. After
// that, errors are recorded per file in problems and the other files carry on.
Output bates_multi(Automation& a, const Json& args) {
  const Json* files = Args(args).get("files");
  if (!files || !files->is_array()) return std::unexpected(ToolError::invalid("files must be an array"));
  if (files->empty() || files->size() > kMaxFiles)
    return std::unexpected(ToolError::invalid("files must contain 1 to 1000 entries"));
  auto numbering = read_numbering(args);
  if (!numbering) return std::unexpected(numbering.error());
  auto entries = validate(a, *files);
  if (!entries) return std::unexpected(entries.error());
  auto plans = preflight(a, *entries, numbering->start);
  if (!plans) return std::unexpected(plans.error());

  // The inputs have been read and counted by now, so the intervals are real. Outputs are shown as
  // the caller wrote them, whereas file_result shows the resolved path.
  if (numbering->dry_run) {
    Json list = Json::array();
    for (std::size_t i = 0; i < plans->size(); ++i) {
      const FilePlan& p = (*plans)[i];
      list.push_back(Json{{"first", p.first},
                          {"input", p.input_text},
                          {"last", p.last},
                          {"output", (*entries)[i].output_text},
                          {"pages", p.pages}});
    }
    return one(Json{{"dry_run", true}, {"files", std::move(list)}});
  }

  // Every file is numbered before the first is written.
  std::vector<std::optional<std::string>> problems(plans->size());
  // Each result carries its plan index, because a failed file makes positions here differ from
  // those in plans.
  std::vector<std::pair<std::size_t, quarn_engine::doc_state::SharedBytes>> staged;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < plans->size(); ++i) {
    auto bytes = number_file(a, (*plans)[i], *numbering);
    if (!bytes) {
      problems[i] = std::move(bytes.error());
      continue;
    }
    const std::uint64_t size = (*bytes)->size();
    // Testing size first keeps kByteLimit - size from wrapping. With 500 MiB staged, a 20 MiB
    // result is refused, yet a later one of 10 MiB still fits.
    if (size > kByteLimit || total > kByteLimit - size) {
      problems[i] = "combined Bates output exceeds the 512 MiB safety limit";
      continue;
    }
    total += size;
    staged.emplace_back(i, std::move(*bytes));
  }
  for (auto& [i, bytes] : staged) {
    auto written = publish_new(a, (*plans)[i].output, *bytes);
    if (!written) problems[i] = written.error().message();
    // Gives up this reference as soon as the file is dealt with, written or not, instead of
    // holding every output to the end.
    bytes.reset();
  }
  Json list = Json::array();
  std::size_t completed = 0;
  // Runs over the plans, not the staged results, so the list keeps the request's order and
  // includes the failed files.
  for (std::size_t i = 0; i < plans->size(); ++i) {
    if (!problems[i]) ++completed;
    list.push_back(file_result((*plans)[i], problems[i]));
  }
  return one(Json{{"completed", completed},
                  {"dry_run", false},
                  {"failed", plans->size() - completed},
                  {"files", std::move(list)}});
}

}  // namespace

void add_bates(Table& t) {
  // bates_multi is in an unnamed namespace, so code elsewhere reaches it through this table.
  t.emplace("doc_bates_multi", bates_multi);
}

}  // namespace quarn_automation::families

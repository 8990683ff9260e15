// The batch tool: a recipe of convert and optimise steps run over every
// file found under a list of files and folders, one file at a time, each
// result published into an output folder without ever replacing a file.
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "batch.hpp"
#include "families.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_automation::families {

// Tries name(1), name(2) and so on up to last, and stops at the first write that succeeds. The
// result has three outcomes: a path when a file was written, an empty optional when every name was
// taken, and an error when a write failed for a reason other than an occupied name. A last below 1
// writes nothing and gives the empty optional. batch::publish builds on this and turns the empty
// optional into an error.
std::expected<std::optional<std::filesystem::path>, error::ToolError> publish_numbered(
    const Automation& a, std::span<const std::uint8_t> bytes, int last, const std::function<std::filesystem::path(int)>& name) {
  for (int n = 1; n <= last; ++n) {
    const std::filesystem::path target = name(n);
    auto written = a.write_new(target, bytes);
    if (written) return std::optional<std::filesystem::path>(target);
    // A folder, a link or any other entry under the name takes it as well.
    struct stat st {};
    // Two signs of a taken name move on to the next number: the Exists error, or an entry that
    // lstat finds after some other failure. lstat does not follow links, so a link to nothing
    // still counts as taken. Only a failure with no entry under the name ends the search.
    if (written.error().kind() == quarn_platform::files::FileError::Kind::Exists ||
        ::lstat(target.c_str(), &st) == 0)
      continue;
    return std::unexpected(error::ToolError::failure(written.error().message()));
  }
  return std::optional<std::filesystem::path>();
}

}  // namespace quarn_automation::families

namespace quarn_automation::batch {

namespace {

using error::ToolError;
using Json = nlohmann::json;
namespace fs = std::filesystem;

ToolError failed(std::string text) { return ToolError::failure(std::move(text)); }

// strerror may return a buffer that a later call reuses, so the text is copied into an owned
// string at once.
std::string system_error(int err) { return std::strerror(err); }

}  // namespace

// Compares whole path components, not characters, so /out does not contain /output. A folder is
// inside itself, which callers rely on: same_parts tests equality by asking in both directions.
bool inside(const fs::path& folder, const fs::path& path) {
  auto f = folder.begin(), p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    // A path such as /out/ ends in an empty component. Stopping there lets /out/ match /out/a.pdf
    // and also /out itself.
    if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

// The absolute, link-free form of a path whose last parts need not exist.
std::expected<fs::path, ToolError> absolute(const fs::path& given) {
  fs::path current = given;
  std::vector<fs::path> missing;
  while (true) {
    std::error_code ec;
    // exists follows links, so a link to nothing looks missing here. The lstat further down sees
    // the link itself and refuses it; otherwise its name would be kept as an ordinary missing part
    // and the result would not be link-free.
    if (fs::exists(current, ec)) {
      fs::path whole = fs::canonical(current, ec);
      if (ec) return std::unexpected(failed(ec.message()));
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) whole /= *it;
      auto normal = paths::lexical(whole);
      if (!normal) return std::unexpected(failed("invalid batch path"));
      return *normal;
    }
    struct stat st {};
    if (::lstat(current.c_str(), &st) == 0) return std::unexpected(failed("broken link in batch path"));
    fs::path last = current.filename();
    // Only plain names can be put back after the resolved ancestor. A missing part that is empty,
    // "." or ".." has no fixed meaning there, so it is refused.
    if (last.empty() || last == "." || last == "..") return std::unexpected(failed("invalid batch path"));
    missing.push_back(last);
    fs::path parent = current.parent_path();
    // A relative path runs out of parents, as with plain "new", so the search goes on from the
    // current directory, which is then resolved to its absolute form.
    current = parent.empty() || parent == current ? fs::path(".") : parent;
  }
}

// ---- discovery ----

std::expected<void, ToolError> Discovery::walk(const fs::path& path, const fs::path& relative,
                                               const fs::path& out_dir, bool recursive, std::size_t depth) {
  // Counted before any filter, so entries that are later ignored or skipped still use up the
  // limit.
  ++count;
  if (count > kMaxEntries || depth > kMaxDepth)
    return std::unexpected(failed("batch discovery exceeds 10000 entries or 64 folder levels"));
  // An output folder may lie within an input folder; passing over it keeps earlier results from
  // being taken as new input. The root itself, at depth 0, is exempt, so a file named directly is
  // accepted even if it lies in the output folder.
  if (depth != 0 && inside(out_dir, path)) return {};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return std::unexpected(failed(fmt::format("{}: {}", families::path_text(path), system_error(errno))));
  // Links are never followed, and a FIFO, socket or device is no input:
  // reading one would block or never end.
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    skipped.push_back(Json{{"path", families::path_text(path)}, {"reason", "link or special file"}, {"status", "skipped"}});
    return {};
  }
  const bool folder = S_ISDIR(st.st_mode);
  // This return must come before the path is marked as reached. A subfolder passed over in a
  // non-recursive run can then still be walked when it is also given as a root of its own.
  if (folder && depth != 0 && !recursive) return {};
  // Overlapping roots yield each path once, and the first visit decides its relative path. With
  // roots /in/sub and then /in, walked recursively, /in/sub/a.png keeps the relative path a.png,
  // not sub/a.png.
  if (!reached.insert(path).second) return {};
  if (!folder) {
    files.emplace(path, relative);
    return {};
  }
  // What is left of the entry limit caps how many names are read from this folder, so a huge
  // folder fails while being listed rather than after all its names are in memory. With a limit of
  // 10000 and only the root counted so far, 9999 entries fit.
  const std::uint64_t budget = count > kMaxEntries ? 0 : kMaxEntries - count;
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return std::unexpected(failed(ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (entries.size() >= budget) return std::unexpected(failed("batch discovery exceeds 10000 entries"));
    entries.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if the
  // folder were finished. Checking ec here tells a read error from a complete listing.
  if (ec) return std::unexpected(failed(ec.message()));
  // The directory iterator gives no fixed order. Sorting makes the order of visits, and so the
  // order of the skipped records, repeatable.
  std::stable_sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    fs::path name = entry.filename();
    if (name.empty()) return std::unexpected(failed("entry has no name"));
    if (auto done = walk(entry, relative / name, out_dir, recursive, depth + 1); !done) return done;
  }
  return {};
}

// ---- publishing ----

std::expected<fs::path, ToolError> publish(const Automation& a, const fs::path& target,
                                           std::span<const std::uint8_t> bytes) {
  const fs::path folder = target.parent_path();
  if (folder.empty()) return std::unexpected(failed("output has no parent"));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(failed(ec.message()));
  if (target.stem().empty()) return std::unexpected(failed("output has no stem"));
  const std::string stem = families::path_text(target.stem());
  auto written = families::publish_numbered(a, bytes, 10000, [&](int n) {
    return n == 1 ? target : folder / fs::path(fmt::format("{} ({}).pdf", stem, n));
  });
  if (!written) return std::unexpected(written.error());
  if (!*written) return std::unexpected(failed("all 10000 output names are occupied"));
  return **written;
}

}  // namespace quarn_automation::batch

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using quarn_engine::doc_state::SharedBytes;
using batch::inside;

ToolError failed(std::string text) { return ToolError::failure(std::move(text)); }

std::string system_error(int err) { return std::strerror(err); }

// Equality by components, which ignores a trailing separator: /a/b/ and /a/b are the same here.
bool same_parts(const fs::path& a, const fs::path& b) { return inside(a, b) && inside(b, a); }

// ---- recipe ----

struct Recipe {
  std::vector<std::string> steps;
  quarn_optimize::OptimizeOptions optimize;
  quarn_engine::ocr::OcrSettings ocr;

  bool has(std::string_view step) const { return std::find(steps.begin(), steps.end(), step) != steps.end(); }

  // Judges by the name alone, without opening the file. Case does not matter, so Scan.PDF passes.
  // A name whose only dot comes first, such as .pdf, has no extension and is refused. Images and
  // text need the convert step, so a PNG is skipped when the recipe is just ocr.
  bool accepts(const fs::path& path) const {
    const std::string name = path.filename().string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return false;
    const std::string ext = quarn_platform::ascii::lower(name.substr(dot + 1));
    if (!quarn_platform::utf8::valid(ext)) return false;
    if (ext == "pdf") return true;
    static const std::set<std::string> converted = {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp",
                                                    "jp2", "j2k", "jpx",  "pcx", "txt",  "text"};
    return has("convert") && converted.contains(ext);
  }

  struct Processed {
    SharedBytes bytes;
    Json reports = Json::array();
  };

  // In a session of its own, so no file sees another's documents or the
  // server's.
  std::expected<Processed, ToolError> process(const Automation& a, const quarn_engine::session::Session& like,
                                              const fs::path& path) const {
    quarn_engine::session::Session session;
    // The new session starts with its own defaults, so the settings of the calling session are
    // carried over one by one. A further session setting that should affect batch results has to
    // be copied here too.
    session.date_format = like.date_format;
    session.date_language = like.date_language;
    session.script_time_scale = like.script_time_scale;
    session.clock = like.clock;
    session.utc_offset = like.utc_offset;
    session.scripts_off = like.scripts_off;
    auto read = a.read_input_bytes(path);
    if (!read) return std::unexpected(failed(read.error()));
    const std::string name = path.filename().string();
    if (name.empty() || !quarn_platform::utf8::valid(name)) return std::unexpected(failed("input name is not UTF-8"));
    Processed out;
    out.bytes = std::make_shared<const quarn_cos::Contents>(std::move(*read));
    for (const auto& step : steps) {
      const std::size_t before = out.bytes->size();
      if (step == "convert") {
        auto converted = session.convert_to_pdf(name, out.bytes);
        if (!converted) return std::unexpected(error::failed(converted.error()));
        out.bytes = std::move(converted->bytes);
      } else if (step == "ocr") {
        auto recognizer = quarn_engine::ocr::lumo_recognizer();
        if (!recognizer) return std::unexpected(failed(recognizer.error()));
        auto read = quarn_engine::ocr::recognize_file(name, out.bytes, ocr, **recognizer);
        if (!read) return std::unexpected(failed(read.error()));
        // A page that carries an error does not fail the step; it is only counted in the report.
        const auto skipped = static_cast<std::size_t>(
            std::count_if(read->pages.begin(), read->pages.end(),
                          [](const quarn_engine::ocr::OcrPage& p) { return p.error.has_value(); }));
        out.bytes = std::move(read->bytes);
        out.reports.push_back(Json{{"skipped_pages", skipped}, {"step", step}, {"words", read->words()}});
        // The ocr step has already added a report of its own shape, so the size report after the
        // branches is passed over.
        continue;
      } else if (step == "optimize") {
        auto id = session.open(name, std::nullopt, out.bytes);
        if (!id) return std::unexpected(error::failed(id.error()));
        auto optimized = session.optimized_bytes(*id, optimize, {});
        // Closed before the result is checked, so the document is released on failure as well.
        session.close(*id);
        if (!optimized) return std::unexpected(error::failed(optimized.error()));
        // An optimise step never makes an output larger.
        if (optimized->first->size() < before) out.bytes = std::move(optimized->first);
      } else {
        return std::unexpected(failed("unknown batch step"));
      }
      out.reports.push_back(Json{{"bytes_after", out.bytes->size()}, {"bytes_before", before}, {"step", step}});
    }
    return out;
  }
};

// ---- the tool ----

Output doc_batch(Automation& a, const Json& args) {
  Args in(args);
  auto steps = in.strs("steps");
  if (!steps) return std::unexpected(steps.error());
  if (steps->empty() || steps->size() > 3)
    return std::unexpected(ToolError::invalid("steps must be one to three unique steps: convert, ocr, optimize"));
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const auto& step = (*steps)[i];
    bool known = step == "convert" || step == "ocr" || step == "optimize";
    // Searches only the steps before position i; a hit means the step is repeated. For ocr, ocr
    // the second entry finds the first and the recipe is refused.
    bool repeated = std::find(steps->begin(), steps->begin() + static_cast<std::ptrdiff_t>(i), step) !=
                    steps->begin() + static_cast<std::ptrdiff_t>(i);
    if (!known || repeated || (step == "convert" && i > 0))
      return std::unexpected(
          ToolError::invalid("steps must be unique convert/ocr/optimize steps, with convert first when present"));
  }
  Recipe recipe{*steps, {}, {}};
  // A setting without its step is refused rather than ignored, so the caller learns that it would
  // have had no effect.
  if (!recipe.has("optimize") && (in.get("ppi") || in.get("quality")))
    return std::unexpected(failed("ppi/quality settings need the optimize step"));
  if (!recipe.has("ocr") && (in.get("dpi") || in.get("language") || in.get("skip_text_pages")))
    return std::unexpected(failed("dpi/language/skip_text_pages settings need the ocr step"));
  double ppi = 150;
  if (const Json* v = in.get("ppi")) {
    if (!v->is_number()) return std::unexpected(ToolError::invalid("ppi must be a number"));
    ppi = v->get<double>();
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(ppi >= 9 && ppi <= 1600)) return std::unexpected(ToolError::invalid("ppi must be 9 to 1600"));
  }
  auto quality = in.opt_int("quality");
  if (!quality) return std::unexpected(quality.error());
  if (*quality && (**quality < 1 || **quality > 100))
    return std::unexpected(ToolError::invalid("quality must be 1 to 100"));
  // The OCR reading would bring a resolution into range; the batch refuses one outside it.
  if (const Json* v = in.get("dpi")) {
    if (!v->is_number()) return std::unexpected(ToolError::invalid("dpi must be a number"));
    const double dpi = v->get<double>();
    if (!(dpi >= 72 && dpi <= 600)) return std::unexpected(ToolError::invalid("dpi must be 72 to 600"));
  }
  auto settings = ocr_settings(args);
  if (!settings) return std::unexpected(settings.error());
  recipe.ocr = std::move(*settings);
  auto recursive = in.opt_bool("recursive");
  if (!recursive) return std::unexpected(recursive.error());
  auto stop_on_error = in.opt_bool("stop_on_error");
  if (!stop_on_error) return std::unexpected(stop_on_error.error());
  auto roots_text = in.strs("paths");
  if (!roots_text) return std::unexpected(roots_text.error());
  if (roots_text->empty() || roots_text->size() > 1000)
    return std::unexpected(ToolError::invalid("paths must be 1 to 1000 files or folders"));
  auto out_text = in.str("out_dir");
  if (!out_text) return std::unexpected(out_text.error());

  // The standard preset with the batch's resolution and quality.
  recipe.optimize = quarn_optimize::Preset::options(quarn_optimize::Preset::Standard);
  // The cast cannot cut the value: quality was checked to be 1 to 100, and 60 stands in when none
  // is given.
  const auto q = static_cast<std::uint8_t>(quality->value_or(60));
  for (auto* images : {&recipe.optimize.color, &recipe.optimize.gray}) {
    images->downsample = true;
    images->ppi = ppi;
    // The threshold follows the target: the default 150 gives 225.
    images->above_ppi = 1.5 * ppi;
    images->compression = quarn_optimize::ColorCompression::jpeg(q);
  }
  recipe.optimize.mono.downsample = true;
  // Mono images get at least 300 whatever ppi asks for. With ppi 150 the values are 300 and 450;
  // with ppi 600 they are 600 and 900.
  recipe.optimize.mono.ppi = std::max(ppi, 300.0);
  recipe.optimize.mono.above_ppi = 1.5 * recipe.optimize.mono.ppi;

  auto out_resolved = a.resolve_for(*out_text, true, true);
  if (!out_resolved) return std::unexpected(out_resolved.error());
  auto out_dir = batch::absolute(*out_resolved);
  if (!out_dir) return std::unexpected(out_dir.error());

  std::vector<fs::path> roots;
  for (const auto& text : *roots_text) {
    auto resolved = a.resolve_for(text, false, false);
    if (!resolved) return std::unexpected(resolved.error());
    // The path is rebuilt from the caller's text so that lstat sees a link as a link.
    // batch::absolute resolves links, so its result could no longer show one. An absolute text
    // replaces the root when joined with the path operator.
    const fs::path given = a.root ? *a.root / fs::path(text) : fs::path(text);
    struct stat st {};
    if (::lstat(given.c_str(), &st) != 0)
      return std::unexpected(failed(fmt::format("{}: {}", path_text(given), system_error(errno))));
    if (S_ISLNK(st.st_mode)) return std::unexpected(failed("input roots must be regular files or folders, not links"));
    auto root = batch::absolute(*resolved);
    if (!root) return std::unexpected(root.error());
    std::error_code ec;
    // The walk ignores everything below out_dir, so an input folder in there would yield nothing.
    // The opposite nesting is allowed: with input /d and output /d/out, only /d/out is passed
    // over.
    if (fs::is_directory(*root, ec) && inside(*out_dir, *root))
      return std::unexpected(failed("out_dir must not contain an input folder or equal it"));
    roots.push_back(std::move(*root));
  }

  batch::Discovery found;
  for (const auto& root : roots) {
    std::error_code ec;
    // Stays empty for a folder, so its contents land directly in out_dir without the folder's own
    // name. A file root uses its bare name, since an empty relative path would give its output no
    // name.
    fs::path relative;
    if (!fs::is_directory(root, ec)) {
      if (!root.has_filename()) return std::unexpected(failed("input has no name"));
      relative = root.filename();
    }
    if (auto walked = found.walk(root, relative, *out_dir, recursive->value_or(false), 0); !walked)
      return std::unexpected(walked.error());
  }

  // Starts with the entries discovery refused, so the answer and the final skipped count include
  // them.
  Json records = found.skipped;
  std::size_t completed = 0, failures = 0;
  bool stop = false;
  for (const auto& [path, relative] : found.files) {
    const std::string shown = path_text(path);
    // After a stop the loop still runs to the end, so every remaining file gets a record and none
    // vanishes from the answer.
    if (stop) {
      records.push_back(Json{{"path", shown}, {"reason", "stopped after error"}, {"status", "skipped"}});
      continue;
    }
    if (!recipe.accepts(path)) {
      records.push_back(Json{{"path", shown}, {"reason", "unsupported input extension"}, {"status", "skipped"}});
      continue;
    }
    // Handles one file from renewed checks to publishing, and is called within the same loop turn,
    // so its references stay valid. Time passes between discovery and this file's turn, so the
    // path is looked up again and must still resolve to the same place without being a link.
    auto one_file = [&, &path = path, &relative = relative]() -> std::expected<Json, ToolError> {
      const std::string text = path.string();
      if (!quarn_platform::utf8::valid(text)) return std::unexpected(failed("input path is not UTF-8"));
      auto resolved = a.resolve_for(text, false, false);
      if (!resolved) return std::unexpected(resolved.error());
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0)
        return std::unexpected(failed(fmt::format("{}: {}", shown, system_error(errno))));
      if (S_ISLNK(st.st_mode)) return std::unexpected(failed("input path changed after discovery"));
      auto now = batch::absolute(*resolved);
      if (!now) return std::unexpected(now.error());
      if (!same_parts(*now, path)) return std::unexpected(failed("input path changed after discovery"));
      auto processed = recipe.process(a, a.session, *resolved);
      if (!processed) return std::unexpected(processed.error());
      fs::path output = *out_dir / relative;
      // Replaces only the last extension: sub/a.b.txt becomes sub/a.b.pdf.
      output.replace_extension("pdf");
      const std::string output_text = output.string();
      if (!quarn_platform::utf8::valid(output_text)) return std::unexpected(failed("output path is not UTF-8"));
      auto target = a.resolve_for(output_text, true, true);
      if (!target) return std::unexpected(target.error());
      // Checked on the resolved target, since that is the path which gets written.
      if (!inside(*out_dir, *target)) return std::unexpected(failed("output path leaves out_dir"));
      auto written = batch::publish(a, *target, *processed->bytes);
      if (!written) return std::unexpected(written.error());
      return Json{{"bytes", processed->bytes->size()},
                  {"output", path_text(*written)},
                  {"path", shown},
                  {"status", "ok"},
                  {"steps", std::move(processed->reports)}};
    };
    // The guard keeps a breakdown in one file from ending the whole batch. An empty guard result
    // is turned into an ordinary error below, so it is recorded and obeys stop_on_error like the
    // others.
    auto guarded = quarn_platform::guard("a batch file", one_file);
    std::expected<Json, ToolError> result =
        guarded ? std::move(*guarded)
                : std::expected<Json, ToolError>(
                      std::unexpected(failed("batch conversion panicked; no output was published")));
    if (result) {
      records.push_back(std::move(*result));
      ++completed;
    } else {
      records.push_back(Json{{"error", result.error().message()}, {"path", shown}, {"status", "error"}});
      ++failures;
      // Set on any failure when asked for, even on the last file, so "stopped" can be true with no
      // file left out.
      stop = stop_on_error->value_or(false);
    }
  }
  const std::size_t total = records.size();
  // Whatever neither completed nor failed was skipped. One refused link plus three files, of which
  // one succeeds, one fails and one is stopped, gives 4 records and 2 skipped.
  const std::size_t skipped = total > completed + failures ? total - completed - failures : 0;
  return one(Json{{"completed", completed},
                  {"failed", failures},
                  {"files", std::move(records)},
                  {"skipped", skipped},
                  {"stopped", stop}});
}

}  // namespace

void add_batch(Table& t) { t.insert({"doc_batch", doc_batch}); }

}  // namespace quarn_automation::families

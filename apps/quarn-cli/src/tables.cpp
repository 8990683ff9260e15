// `quarn-cli ocr-tables`: jobs from the command line or a task file, each
// exported by the engine's table export into {name}-{n}.xlsx / .ods.

#include "quarn_cli/tables.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quarn_automation/table_report.hpp"
#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_engine/ocr/tables.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_cli::tables {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
namespace engine = quarn_engine::ocr::tables;

// Limits the pages that one page text or one task list may name: 10000 pass, 10001 are refused.
constexpr std::size_t kMaxPages = 10000;
constexpr std::size_t kMaxScanned = 10000;
// A page index no document reaches.
constexpr std::size_t kNoPage = std::numeric_limits<std::size_t>::max();
// A file read whole for one export; larger inputs are refused before reading.
constexpr std::uint64_t kMaxInputBytes = std::uint64_t{2} << 30;

// The second member says whether the next argument is the option's value. Options that run() reads
// with flag() need true, and switches it tests with has() need false. A wrong entry would make
// positional() take a value for an input file, or swallow an input as a value.
constexpr options::OptionSpec kOptions[] = {
    {"--root", true},          {"--out-dir", true},        {"--pages", true},       {"--pages-file", true},
    {"--task", true},          {"--format", true},         {"--ignore-stamp", false}, {"--merge-similar", false},
    {"--careful-ocr", false},  {"--ppocr-det", false},     {"--join-tables", false}, {"--highlight-uncertain", false},
    {"--highlight-below", true}, {"--no-dictionary", false}, {"--stamp-zone", true}, {"--table-zone", true},
    {"--language", true},      {"--dpi", true},            {"--report", true},      {"--recursive", false},
    {"--stop-on-error", false},
};

// Gives the error side alone, which converts to std::expected of any value type, so every helper
// here can return it whatever it yields on success.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Pieces and fields are trimmed of every Unicode white space character,
// so that a no-break space pasted around a number is no fault of its own.
std::string_view trim(std::string_view s) { return quarn_platform::utf8::trim_white_space(s); }

// Anything but digits and plus signs is turned away before parsing, so `-3` and ` 3` fail and
// callers trim first. Zero passes here, because parse_pages answers it with a message of its own.
std::optional<std::size_t> page_number(std::string_view s) {
  if (s.empty() || s.find_first_not_of("+0123456789") != std::string_view::npos) return std::nullopt;
  return quarn_platform::numbers::parse_int<std::size_t>(s, quarn_platform::numbers::Plus::Allowed);
}

std::optional<float> finite_float(std::string_view s) {
  auto v = quarn_platform::numbers::parse_double(trim(s), quarn_platform::numbers::Plus::Allowed);
  // The test is made on the narrowed float, since that is what callers get: 1e39 is finite as a
  // double but not as a float, and is refused.
  if (!v || !std::isfinite(static_cast<float>(*v))) return std::nullopt;
  return static_cast<float>(*v);
}

// For messages and the JSON report, not for opening files. A file name may hold any bytes, while
// the JSON library's dump() throws on a string that is not valid UTF-8.
std::string path_string(const fs::path& p) { return quarn_platform::utf8::lossy(p.string()); }

bool has_pdf_extension(const fs::path& name) {
  const std::string n = name.filename().string();
  const auto dot = n.rfind('.');
  // A leading dot starts a hidden name and no extension, so `.pdf` is not a PDF here while `a.PDF`
  // and `a.b.pdf` are. Just the last extension counts: `a.pdf.txt` is refused.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = n.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "pdf";
}

// The file's text, or why it could not be read: "{path}: {system error}".
std::expected<std::string, std::string> read_text(const fs::path& path) {
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = 64 << 20});
  if (!bytes) return fail(fmt::format("{}: {}", path_string(path), file_error_text(bytes.error())));
  return std::string(bytes->begin(), bytes->end());
}

// The path's components, "." dropped.
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  // The root slash is dropped as well, so an absolute and a relative spelling give the same list.
  // `..` is kept as an ordinary component.
  for (const auto& c : p)
    if (c != "." && !c.empty() && c != "/") out.push_back(c.string());
  return out;
}

bool ends_with_components(const fs::path& file, const fs::path& name) {
  const auto f = components(file), n = components(name);
  // The length test has to come before std::equal, which takes just the start of the second range
  // and would run past a shorter file path. Compared from the end, `b/x.pdf` matches `a/b/x.pdf`
  // but not `a/bb/x.pdf`.
  if (n.empty() || n.size() > f.size()) return false;
  return std::equal(n.rbegin(), n.rend(), f.rbegin());
}

Json report_entry(const Job& job, const engine::TableExportReport& r,
                  const std::optional<std::vector<std::pair<std::size_t, std::size_t>>>& auto_pages) {
  Json entry = quarn_automation::table_report(r);
  // The command lists the page numbers under "pages" and the page objects
  // under "pages_report".
  entry["pages_report"] = std::move(entry["pages"]);
  // Overwrites the key, so the page objects have to be moved to their new place before this.
  entry["pages"] = Json::array();
  for (const auto& p : r.page_reports) entry["pages"].push_back(p.page);
  entry["file"] = path_string(job.file);
  // Null means that no page search supplied the pages; an array lists the pages the search found,
  // each with its number of tables.
  entry["auto_pages"] = nullptr;
  if (auto_pages) {
    entry["auto_pages"] = Json::array();
    for (const auto& [page, tables] : *auto_pages) entry["auto_pages"].push_back(Json{{"page", page}, {"tables", tables}});
  }
  return entry;
}

}  // namespace

// Reads a comma-separated list of 1-based pages, ranges and at most one open range. `2-4, 3, 7-`
// gives pages {2, 3, 4} and open_from 7: the second 3 is a duplicate. Empty pieces are skipped,
// but a text that names nothing at all is an error.
std::expected<PageSelection, std::string> parse_pages(std::string_view text) {
  PageSelection sel;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const std::string_view piece = trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                            : comma - start));
    // After the last piece start goes one past the size, which ends the loop. A trailing comma
    // leaves start equal to the size, giving one more, empty piece.
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (piece.empty()) continue;
    const auto dash = piece.find('-');
    std::size_t first = 0, last = 0;
    if (dash == std::string_view::npos) {
      auto n = page_number(piece);
      if (!n) return fail(fmt::format("ocr-tables: bad page number `{}`", piece));
      if (*n == 0) return fail("ocr-tables: pages are numbered from 1");
      first = last = *n;
    } else {
      auto left = page_number(trim(piece.substr(0, dash)));
      if (!left) return fail(fmt::format("ocr-tables: bad page range `{}`", piece));
      if (*left == 0) return fail("ocr-tables: pages are numbered from 1");
      const auto right_text = trim(piece.substr(dash + 1));
      if (right_text.empty()) {
        if (sel.open_from) return fail(fmt::format("ocr-tables: only one open page range is allowed (`{}`)", piece));
        // An open range is kept apart from the list because the document's length is not known
        // here. Other pieces may still follow it.
        sel.open_from = *left;
        continue;
      }
      auto right = page_number(right_text);
      if (!right) return fail(fmt::format("ocr-tables: bad page range `{}`", piece));
      if (*right < *left) return fail(fmt::format("ocr-tables: page range `{}` ends before it starts", piece));
      first = *left;
      last = *right;
    }
    for (std::size_t p = first; p <= last; ++p) {
      // Pages stay in the order of their first mention: `5,1-5` gives 5, 1, 2, 3, 4.
      if (std::find(sel.pages.begin(), sel.pages.end(), p) == sel.pages.end()) sel.pages.push_back(p);
      // Tested after each page and not after the range, so `1-4000000000` stops at 10001 entries
      // instead of filling the memory.
      if (sel.pages.size() > kMaxPages) return fail("ocr-tables: too many pages in --pages");
      if (p == last) break;  // no wrap at the largest number
    }
  }
  if (sel.pages.empty() && !sel.open_from) return fail("ocr-tables: --pages names no page");
  return sel;
}

// Gathers every occurrence of the option, unlike options::flag, which gives the first alone. An
// option that does not occur yields an empty list, not an error.
std::expected<std::vector<Rect>, std::string> collect_rects(std::span<const std::string> args,
                                                            std::string_view option) {
  std::vector<Rect> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != option) continue;
    if (i + 1 >= args.size()) return fail(fmt::format("ocr-tables: {} needs x0,y0,x1,y1", option));
    const std::string& value = args[++i];
    std::vector<float> numbers;
    std::size_t start = 0;
    while (true) {
      const auto comma = value.find(',', start);
      auto n = finite_float(std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos
                                                                                             : comma - start));
      if (!n) return fail(fmt::format("ocr-tables: {} needs four numbers, not `{}`", option, value));
      numbers.push_back(*n);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // The count is tested first, because the comparisons index up to numbers[3]. `10,20,110,60`
    // passes; `10,20,10,60` has no width and is refused, as is a list of five numbers.
    if (numbers.size() != 4 || !(numbers[2] > numbers[0]) || !(numbers[3] > numbers[1]))
      return fail(fmt::format("ocr-tables: {} needs x0,y0,x1,y1 with x1 > x0 and y1 > y0", option));
    out.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
  }
  return out;
}

// Without a root the text is taken as it stands. With one, the path is built below the root in two
// steps: the spelling is checked component by component, then the real locations are compared. The
// path returned is the joined one, with its links unresolved.
std::expected<fs::path, std::string> resolve(const std::optional<fs::path>& root, std::string_view text) {
  if (!root) return fs::path(text);
  const fs::path given(text);
  if (text.starts_with('/') || text.starts_with('\\') || given.has_root_name())
    return fail(fmt::format("ocr-tables: `{}` is rooted; with --root give a path inside it", text));
  fs::path out = *root;
  for (const auto& c : given) {
    if (c == "." || c.empty()) continue;
    // Refused wherever it occurs, even in `a/../b`, which would end inside the root: after a link,
    // `..` need not lead back to where the text suggests.
    if (c == "..") return fail(fmt::format("ocr-tables: `{}` leaves --root", text));
    out /= c;
  }
  // A link inside the root may still lead out of it: compare where the
  // deepest existing part really is.
  std::error_code ec;
  const auto real_root = fs::weakly_canonical(*root, ec);
  const auto real = ec ? fs::path() : fs::weakly_canonical(out, ec);
  if (!ec) {
    // The real path must begin with all of the root's components. Comparing components and not
    // characters keeps `/data/in2` from counting as inside `/data/in`. The end test stands before
    // the dereference because the real path may be the shorter one.
    auto r = real_root.begin(), p = real.begin();
    for (; r != real_root.end(); ++r, ++p)
      if (p == real.end() || *p != *r) return fail(fmt::format("ocr-tables: `{}` leaves --root", text));
  }
  return out;
}

// Appends the PDFs of a folder to out, going down into subfolders when recursive is set. The
// caller starts with depth 0. Entries come in the order the file system lists them, and run()
// numbers its outputs in that same order.
std::expected<void, std::string> collect_pdfs(const fs::path& folder, bool recursive, int depth,
                                              std::vector<fs::path>& out) {
  // Reaching a limit is no error: the scan just adds nothing more. Depths 0 to 8 are read, that is
  // the given folder and eight levels below it. Since links to folders are followed, this also
  // ends a link that leads back to its own parent.
  if (depth >= 9 || out.size() > kMaxScanned) return {};
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(fmt::format("{}: {}", path_string(folder), system_error_text(ec.value())));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(fmt::format("{}: {}", path_string(folder), system_error_text(ec.value())));
    const auto path = folder / it->path().filename();
    // A failed status does not stop the scan: the entry counts as no directory and is judged by
    // its name. A dangling link called x.pdf therefore becomes an input, and its read error is
    // reported for that job alone.
    std::error_code st;
    if (fs::is_directory(fs::status(path, st))) {
      if (!recursive) continue;
      if (auto inner = collect_pdfs(path, recursive, depth + 1, out); !inner) return inner;
      continue;
    }
    if (has_pdf_extension(path)) out.push_back(path);
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop at once;
  // the error has to be looked at here or a partial listing would pass for a whole one.
  if (ec) return fail(fmt::format("{}: {}", path_string(folder), system_error_text(ec.value())));
  return {};
}

// Turns a JSON array into jobs, in file order. The first bad entry refuses the whole task, and as
// run() reads it before any export, nothing has been written by then. Keys not looked up here are
// ignored.
std::expected<std::vector<Job>, std::string> read_task(const fs::path& path) {
  auto text = read_text(path);
  if (!text) return fail(text.error());
  Json task;
  try {
    task = Json::parse(*text);
  } catch (const Json::parse_error& e) {
    return fail(fmt::format("{}: {}", path_string(path), e.what()));
  }
  if (!task.is_array()) return fail("ocr-tables: --task must hold a JSON array of jobs");
  if (task.empty()) return fail("ocr-tables: --task holds no jobs");
  std::vector<Job> jobs;
  for (const auto& entry : task) {
    if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string())
      return fail("ocr-tables: every task job needs `file`");
    Job job;
    job.file = entry["file"].get<std::string>();
    if (auto p = entry.find("pages"); p != entry.end()) {
      if (p->is_string()) {
        // A string follows the same rules as --pages, open range included, except for `auto`:
        // run() handles that word itself, and here it is a bad page number.
        auto sel = parse_pages(p->get<std::string>());
        if (!sel) return fail(sel.error());
        job.pages = std::move(sel->pages);
        job.open_from = sel->open_from;
      } else if (p->is_array()) {
        for (const auto& n : *p) {
          // The parser stores 3 as unsigned, -3 as signed and 3.0 as floating point, so the last
          // two are refused. Zero is let through and mapped by run(). Unlike parse_pages, a list
          // keeps its duplicates.
          if (!n.is_number_unsigned() && !(n.is_number_integer() && n.get<std::int64_t>() >= 0))
            return fail("ocr-tables: `pages` must be numbers");
          job.pages.push_back(n.get<std::size_t>());
        }
        if (job.pages.size() > kMaxPages) return fail("ocr-tables: too many pages in --pages");
      } else {
        return fail(fmt::format("ocr-tables: `pages` must be a string or a list, not {}", p->dump()));
      }
    }
    if (auto v = entry.find("ignore_stamp"); v != entry.end() && v->is_boolean()) job.ignore_stamp = v->get<bool>();
    if (auto z = entry.find("stamp_zones"); z != entry.end() && z->is_array()) {
      for (const auto& rect : *z) {
        std::vector<float> numbers;
        if (rect.is_array())
          for (const auto& n : rect)
            if (n.is_number()) numbers.push_back(n.get<float>());
        // An entry that is not an array leaves numbers empty and so fails this test too.
        if (numbers.size() != 4) return fail("ocr-tables: every `stamp_zones` entry needs x0,y0,x1,y1");
        job.stamp_zones.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
      }
    }
    if (auto o = entry.find("out"); o != entry.end() && o->is_string()) {
      // An output name, never a path: it must not place the workbook
      // outside the output folder.
      const std::string name = o->get<std::string>();
      // Both kinds of slash are refused on every platform. A NUL byte would end the name early
      // once it reaches a system call.
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
          name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return fail(fmt::format("ocr-tables: task `out` must be a plain file name, not {}", Json(name).dump()));
      job.out = name;
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Gives single jobs their own pages, one `name; pages` per line. From `b/x.pdf; 1-3; note # later`
// the name is `b/x.pdf` and the pages are `1-3`; a second semicolon ends the pages text. Lines
// without a semicolon are skipped, but a name that matches no job is an error.
std::expected<void, std::string> apply_pages_file(const fs::path& path, std::vector<Job>& jobs) {
  auto text = read_text(path);
  if (!text) return fail(text.error());
  std::size_t start = 0;
  while (start < text->size()) {
    auto end = text->find('\n', start);
    std::string line = text->substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text->size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const std::string_view body = trim(line);
    const auto semi = body.find(';');
    if (body.empty() || semi == std::string_view::npos) continue;
    const auto name = trim(body.substr(0, semi));
    auto rest = body.substr(semi + 1);
    const auto pages_text = trim(rest.substr(0, rest.find(';')));
    auto sel = parse_pages(pages_text);
    if (!sel) return fail(sel.error());
    // Whole components first over every job, then the plain text ending.
    auto it = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return ends_with_components(j.file, fs::path(name)); });
    // Runs only when no job matched by components, so the looser test cannot win over an exact
    // name: with the jobs `11.pdf` and `a/1.pdf`, the name `1.pdf` picks the second.
    if (it == jobs.end())
      it = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.file.string().ends_with(name); });
    if (it == jobs.end())
      return fail(fmt::format("ocr-tables: --pages-file names `{}`, which is not one of the inputs", name));
    // Both fields are replaced together, so an open range from --pages does not survive a line
    // that names plain pages. When several lines match the same job, the last one holds.
    it->pages = std::move(sel->pages);
    it->open_from = sel->open_from;
  }
  return {};
}

// Checks the options, builds the job list, applies the pages file and creates the output folder,
// in that order; an error in these steps ends the run before any export. After that a failing job
// becomes an entry in the JSON report and the next job still runs, unless --stop-on-error is
// given.
std::expected<void, CliError> run(std::span<const std::string> args) {
  auto err = [](std::string text) { return std::unexpected(CliError(std::move(text))); };
  if (auto ok = options::validate_options("ocr-tables", args, kOptions); !ok) return ok;
  std::optional<fs::path> root;
  if (auto r = options::flag(args, "--root")) root = fs::path(*r);
  const auto out_dir_text = options::flag(args, "--out-dir");
  if (!out_dir_text) return err("ocr-tables: missing --out-dir");
  engine::TableFormat format = engine::TableFormat::Both;
  if (auto f = options::flag(args, "--format")) {
    auto parsed = engine::parse_table_format(*f);
    if (!parsed) return err(fmt::format("ocr-tables: --format must be xlsx, ods or both, not `{}`", *f));
    format = *parsed;
  }
  std::string language = "ru";
  if (auto l = options::flag(args, "--language")) {
    if (*l != "en" && *l != "ru" && *l != "es")
      return err(fmt::format("ocr-tables: unknown language `{}` (en, ru or es)", *l));
    language = std::string(*l);
  }
  float dpi = 300;
  if (auto d = options::flag(args, "--dpi")) {
    // Any number goes on as given, an infinite or too large one included:
    // the engine keeps the render resolution within its own limits. A NaN
    // is no resolution it could keep within them.
    auto v = commands::parse_float(trim(*d));
    if (!v || std::isnan(*v)) return err("ocr-tables: --dpi needs a number");
    dpi = *v;
  }
  PageSelection selection;
  bool find_pages = false;
  if (auto p = options::flag(args, "--pages")) {
    // The lowered copy serves only the comparison with `auto`; parse_pages gets the text as given,
    // so its messages quote what the user typed.
    std::string lowered(trim(*p));
    for (auto& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lowered == "auto") {
      find_pages = true;
    } else {
      auto sel = parse_pages(*p);
      if (!sel) return err(sel.error());
      selection = std::move(*sel);
    }
  }
  auto stamp_zones = collect_rects(args, "--stamp-zone");
  if (!stamp_zones) return err(stamp_zones.error());
  auto table_zones = collect_rects(args, "--table-zone");
  if (!table_zones) return err(table_zones.error());
  auto has = [&](std::string_view name) { return std::find(args.begin(), args.end(), name) != args.end(); };
  float highlight_below = 60;
  if (auto h = options::flag(args, "--highlight-below")) {
    // Any number, an infinite one too, is held to 50..90; only a text that
    // is no number (or NaN) is refused.
    auto v = commands::parse_float(trim(*h));
    if (!v || std::isnan(*v))
      return err(fmt::format("ocr-tables: --highlight-below must be a number 50..90, not `{}`", *h));
    // 30 becomes 50 and infinity becomes 90. NaN has to be refused beforehand, because clamp
    // compares and would hand it back unchanged.
    highlight_below = std::clamp(*v, 50.0f, 90.0f);
  }

  std::vector<Job> jobs;
  // A task replaces the positional inputs. Its jobs carry their own pages, stamp zones and stamp
  // setting; the command line's --pages, --stamp-zone, --table-zone and --ignore-stamp go only to
  // the jobs built in the other branch.
  if (auto task = options::flag(args, "--task")) {
    auto read = read_task(fs::path(*task));
    if (!read) return err(read.error());
    jobs = std::move(*read);
  } else {
    std::vector<fs::path> inputs;
    for (auto input : options::positional(args, kOptions)) {
      auto path = resolve(root, input);
      if (!path) return err(path.error());
      std::error_code ec;
      // Folders are expanded to the PDFs in them. Any other path is taken as given, whatever its
      // extension and even if it does not exist; a missing file then fails as its own job.
      if (fs::is_directory(*path, ec)) {
        if (auto scanned = collect_pdfs(*path, has("--recursive"), 0, inputs); !scanned) return err(scanned.error());
      } else {
        inputs.push_back(*path);
      }
    }
    if (inputs.empty()) return err("ocr-tables: no input files (give PDFs, folders, or --task)");
    for (auto& path : inputs) {
      Job job;
      job.file = std::move(path);
      job.open_from = selection.open_from;
      job.pages = selection.pages;
      job.find_pages = find_pages;
      job.ignore_stamp = has("--ignore-stamp");
      job.stamp_zones = *stamp_zones;
      job.table_zones = *table_zones;
      if (table_zones->size() == 1) job.table_zone = table_zones->front();
      jobs.push_back(std::move(job));
    }
  }
  // Comes after both ways of building jobs, because lines are matched against job.file and are
  // meant to override pages set there.
  if (auto pages_file = options::flag(args, "--pages-file")) {
    if (auto applied = apply_pages_file(fs::path(*pages_file), jobs); !applied) return err(applied.error());
  }
  auto out_dir = resolve(root, *out_dir_text);
  if (!out_dir) return err(out_dir.error());
  {
    std::error_code ec;
    fs::create_directories(*out_dir, ec);
    if (ec) return err(fmt::format("{}: {}", path_string(*out_dir), system_error_text(ec.value())));
  }

  Json entries = Json::array();
  std::size_t failed = 0;
  // The index is part of the output name, so two inputs called x.pdf give x-0 and x-1 and do not
  // overwrite each other. A job that fails still uses up its number.
  for (std::size_t n = 0; n < jobs.size(); ++n) {
    const Job& job = jobs[n];
    // Adds the entry and raises the count together, which keeps `failed` in step with the report.
    // It does not leave the job's pass: callers must skip the rest themselves.
    auto failure = [&](std::string text) {
      entries.push_back(Json{{"error", std::move(text)}, {"file", path_string(job.file)}});
      ++failed;
    };
    std::vector<std::size_t> pages;
    // Jobs hold 1-based pages and the engine takes 0-based indices: 1 becomes 0. Zero can come
    // from a task list and is kept at 0, since subtracting would wrap to the largest number.
    for (std::size_t p : job.pages) pages.push_back(p == 0 ? 0 : p - 1);
    const std::string stem = job.file.stem().string();
    const std::string name = job.out ? *job.out : quarn_platform::utf8::valid(stem) ? stem : "tables";
    // The export replaces the extension it is given: the dummy one keeps
    // dots inside the name (scan.2024 gives scan.2024-0.xlsx).
    const fs::path base = *out_dir / fmt::format("{}-{}.xlsx", name, n);
    auto bytes = quarn_platform::files::read_file(job.file, {.max_bytes = kMaxInputBytes});
    if (!bytes) {
      failure(fmt::format("{}: {}", path_string(job.file), file_error_text(bytes.error())));
    } else {
      // The contents are shared by pointer, so the page search and the export work on the same
      // bytes from a single read.
      const auto shared = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
      const std::string file_name = job.file.filename().string();
      const std::string doc_name =
          !file_name.empty() && quarn_platform::utf8::valid(file_name) ? file_name : "input.pdf";
      std::optional<std::vector<std::pair<std::size_t, std::size_t>>> found;
      bool run_export = true;
      // Pages named for the job take precedence over the search.
      if (job.find_pages && pages.empty()) {
        std::vector<std::pair<std::size_t, std::string>> unreadable;
        auto hits = engine::find_table_pages_bytes(doc_name, shared, 120, &unreadable);
        if (!hits) {
          failure(hits.error());
          run_export = false;
        } else if (hits->empty()) {
          // Pages that could not be looked at are no proof of "no table":
          // the entry stays a note, and each such page is named.
          for (const auto& [page, why] : unreadable)
            stderr_line(fmt::format("warning: {}: page {} could not be read for tables: {}", path_string(job.file),
                                    page, why));
          // This entry does not count as a failure, so `failed` and the command's result are
          // unaffected. It has no call to report_entry behind it and spells out the empty counts
          // itself.
          entries.push_back(Json{{"auto_pages", Json::array()},
                                 {"file", path_string(job.file)},
                                 {"files", Json::array()},
                                 {"note", "no page with a ruled table"},
                                 {"pages_report", Json::array()},
                                 {"sheets", 0},
                                 {"tables", 0},
                                 {"words", 0}});
          run_export = false;
        } else {
          // The search answers with 1-based pages. The indices have to be taken before the next
          // line moves the list away; found keeps the 1-based numbers for the report.
          for (const auto& [page, tables] : *hits) pages.push_back(page - 1);
          found = std::move(*hits);
        }
      }
      if (run_export) {
        engine::TableExportSettings settings;
        settings.open_from = job.open_from;
        settings.ocr.language = language;
        settings.ocr.dpi = dpi;
        settings.ocr.ppocr_det = has("--ppocr-det");
        settings.stamp_zones = job.stamp_zones;
        settings.table_zones = job.table_zones;
        settings.table_zone = job.table_zone;
        settings.highlight_below = highlight_below;
        settings.ignore_stamp = job.ignore_stamp;
        settings.merge_similar = has("--merge-similar");
        settings.careful_ocr = has("--careful-ocr");
        settings.join_tables = has("--join-tables");
        settings.highlight_uncertain = has("--highlight-uncertain");
        settings.use_dictionary = !has("--no-dictionary");
        settings.format = format;
        // No page named, no open range and nothing searched selects no
        // page at all (the engine would read an empty list as every page):
        // an index past every page opens the file and exports nothing.
        std::vector<std::size_t> selected = pages;
        // An open range is a selection by itself, so the list may then stay empty.
        if (selected.empty() && !job.open_from) selected.push_back(kNoPage);
        auto report = engine::export_tables_bytes(doc_name, shared, selected, settings, base);
        if (!report)
          failure(report.error());
        else
          entries.push_back(report_entry(job, *report, found));
      }
    }
    // Looked at once the job's entry has been added, so the report ends with the failed job; the
    // jobs after it are not listed.
    if (has("--stop-on-error") && failed > 0) break;
  }
  const std::string text = Json{{"failed", failed}, {"files", std::move(entries)}, {"ok", failed == 0}}.dump(2);
  if (auto printed = stdout_line(text); !printed) return printed;
  // The JSON is already on standard output at this point, so a refused path or a failed write does
  // not lose the results. Either error is returned in place of the failure count below.
  if (auto r = options::flag(args, "--report")) {
    auto report_path = resolve(root, *r);
    if (!report_path) return err(report_path.error());
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (auto written = quarn_platform::files::write_atomic(*report_path, bytes, quarn_platform::files::Mode::Replace);
        !written)
      return err(fmt::format("{}: {}", path_string(*report_path), file_error_text(written.error())));
  }
  // Last of all, so that the report is written even when jobs failed. One failed job is enough to
  // make the command return an error, though the other workbooks remain.
  if (failed > 0) return err(fmt::format("ocr-tables: {} file(s) failed; see the JSON report", failed));
  return {};
}

}  // namespace quarn_cli::tables

/*
 * Turns typed text, document names and page choices into file names and page lists, and reads
 * picked files together with a name to show. The name functions share the character tests at the
 * top and work on decoded characters, going back to UTF-8 bytes where a length limit applies. The
 * ranges for rotating and replacing count pages from 1, while the lists made from them count from
 * 0. Installed fonts are the one piece of shared state: a background scan fills a record guarded
 * by a mutex, and windows that asked for it are woken when it ends.
 */
#include "quarn_desktop/files/files.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "i18n/case_map.hpp"
#include "files/read_text.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::files {

namespace utf8 = quarn_platform::utf8;

namespace {

bool is_white(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
// The C0 controls, DEL and the C1 controls.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
bool is_forbidden(char32_t c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return false;
  }
}
bool is_bidi_format(char32_t c) {
  // Invisible characters that steer the direction of text. In a file name they can make its ending
  // look like a different one.
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C;
}

// The characters of UTF-8 text, invalid sequences replaced.
std::u32string chars(std::string_view s) { return utf8::decode_lossy(s); }

std::string trim_start(std::u32string_view s, bool (*drop)(char32_t)) {
  std::size_t i = 0;
  while (i < s.size() && drop(s[i])) ++i;
  return utf8::encode(s.substr(i));
}

std::u32string trim_white(std::u32string s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_white(s[a])) ++a;
  while (b > a && is_white(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9; with `superscripts` also COM and LPT
// followed by superscript one, two or three.
bool is_reserved_device(std::string_view base, bool superscripts) {
  // Windows takes these names for devices even with an extension, so callers pass the part before
  // the first dot.
  for (std::string_view plain : {"CON", "PRN", "AUX", "NUL"})
    if (quarn_platform::ascii::equal_fold(base, plain)) return true;
  if (base.size() < 4) return false;
  std::string_view head = base.substr(0, 3);
  if (!quarn_platform::ascii::equal_fold(head, "COM") && !quarn_platform::ascii::equal_fold(head, "LPT")) return false;
  std::string_view tail = base.substr(3);
  if (tail.size() == 1 && tail[0] >= '1' && tail[0] <= '9') return true;
  // The superscript digits are two bytes long in UTF-8, so they fail the one-byte test above and
  // are compared as whole strings.
  return superscripts && (tail == "\u00B9" || tail == "\u00B2" || tail == "\u00B3");
}

// Cuts UTF-8 text to at most `limit` bytes on a character boundary.
std::string cut_bytes(std::string s, std::size_t limit) {
  if (s.size() <= limit) return s;
  // Steps back over continuation bytes to the start of the character that would be split. For
  // "aé", three bytes, and a limit of 2, the cut moves from 2 to 1 and "a" is left.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}

void drop_trailing_dots_and_spaces(std::u32string& s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ' || is_white(s.back()))) s.pop_back();
}

}  // namespace

// ---- Purposes and picking ----

platform::pickers::Dialog files_picker(FilePurpose purpose) {
  using Kind = FilePurpose::Kind;
  platform::pickers::Dialog dialog;
  // Replacing pages and recognizing text work from PDF files alone, so the mixed filter is left
  // out for them.
  if (purpose.kind != Kind::ReplacePages && purpose.kind != Kind::RecognizeText)
    platform::pickers::add_filter_any_case(dialog, i18n::t("PDF, images and text"),
                                           {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k",
                                            "jpx", "pcx", "txt", "text"});
  platform::pickers::add_filter_any_case(dialog, "PDF", {"pdf"});
  return dialog;
}

std::string picked_name(const std::filesystem::path& path) {
  auto last = path.filename();
  if (last.empty()) return "file.pdf";
  return utf8::lossy(last.native());
}

namespace {

std::expected<PickedFile, ReadFailure> read_picked(const std::filesystem::path& path,
                                                   const quarn_platform::files::ReadOptions& options) {
  // The name is worked out before the read, so that a failure can carry it as well.
  std::string name = picked_name(path);
  auto bytes = quarn_platform::files::read_file(path, options);
  if (!bytes) return std::unexpected(ReadFailure{std::move(name), detail::read_error_text(bytes.error())});
  return PickedFile{std::move(name), std::move(*bytes)};
}

}  // namespace

std::expected<PickedFile, ReadFailure> read_named(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_picked(path, {.max_bytes = max_bytes});
}

std::expected<PickedFile, ReadFailure> read_named_head(const std::filesystem::path& path, std::uint64_t at_most) {
  return read_picked(path, {.max_bytes = at_most, .keep_head = true});
}

// ---- Output names ----

bool is_plain_file_name(std::string_view name) {
  // Windows drops trailing spaces and dots, so the file written would not have the name that was
  // asked for.
  if (name.empty() || name.back() == ' ' || name.back() == '.') return false;
  // Other control characters are fine in a file name, but a NUL byte would
  // end the name early and write some other file.
  for (char32_t c : chars(name))
    if (c == '/' || c == '\\' || c == ':' || c == 0) return false;
  return true;
}

// Makes a file stem from what the user typed: " Q1: plan.PDF " becomes "Q1_ plan". The result is
// empty when nothing usable was typed, which extract_names takes to mean that no name was chosen.
std::string file_stem_from_user(std::string_view text) {
  std::string s = utf8::encode(trim_white(chars(text)));
  if (s.size() >= 4 && quarn_platform::ascii::equal_fold(std::string_view(s).substr(s.size() - 4), ".pdf")) s.resize(s.size() - 4);
  std::u32string mapped = chars(s);
  for (char32_t& c : mapped)
    if (is_control(c) || is_forbidden(c)) c = '_';
  // Counted in bytes, not characters. 200 leaves room below the 255 that file systems allow for
  // additions such as " (page 12).pdf".
  std::u32string cut = chars(cut_bytes(utf8::encode(mapped), 200));
  // Trimmed once more, since the cut or the removed ending can leave white space or dots at the
  // end.
  cut = trim_white(std::move(cut));
  drop_trailing_dots_and_spaces(cut);
  std::string result = trim_start(cut, is_white);
  // Only the part before the first dot decides: "con.txt" gives "con" and comes back as
  // "_con.txt". Without a dot the whole name is tested.
  std::string_view base = std::string_view(result).substr(0, result.find('.'));
  if (is_reserved_device(base, false)) return "_" + result;
  return result;
}

// Cleans a name that comes from inside a document before it is used for a file. Control and
// direction characters vanish, while forbidden ones become underscores, so "a/b.txt" turns into
// "a_b.txt" and cannot lead into another folder.
std::string attachment_file_name(std::string_view name) {
  std::u32string kept;
  for (char32_t c : chars(name)) {
    if (is_control(c) || is_bidi_format(c)) continue;
    kept.push_back(is_forbidden(c) ? U'_' : c);
  }
  // Done after the filtering, as a dropped character may have hidden a dot or space at the end.
  drop_trailing_dots_and_spaces(kept);
  std::string result = trim_start(kept, is_white);
  if (result.empty()) return "attachment";
  std::string base = result.substr(0, result.find('.'));
  {
    // White space before the dot is ignored for the test, so "NUL .txt" is still recognized as a
    // device name.
    std::u32string b = chars(base);
    while (!b.empty() && is_white(b.back())) b.pop_back();
    base = utf8::encode(b);
  }
  // The underscore is added before the length is checked, so that its byte is counted too.
  if (is_reserved_device(base, true)) result = "_" + result;
  // At most 255 bytes, as file systems allow: the stem gives way, the
  // extension stays when it is short enough to keep.
  constexpr std::size_t kMax = 255;
  if (result.size() > kMax) {
    // A 300-byte name ending in ".pdf" keeps those 4 bytes and has its stem cut to 251. An
    // extension of more than 32 bytes, dot included, or a dot at the very start is not kept apart,
    // and the name is simply cut at 255.
    const std::size_t dot = result.rfind('.');
    std::string extension = dot != std::string::npos && dot > 0 && result.size() - dot <= 32 ? result.substr(dot) : "";
    std::string stem = cut_bytes(result.substr(0, result.size() - extension.size()), kMax - extension.size());
    result = stem + extension;
  }
  return result;
}

std::string document_stem(std::string_view name) {
  if (name.ends_with(".pdf") || name.ends_with(".PDF")) name.remove_suffix(4);
  return std::string(name);
}

std::string name_stem(std::string_view name) {
  // Only the last ending goes: "a.tar.gz" gives "a.tar", and a name without a dot is returned
  // whole.
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string numbered_pdf_name(std::string_view stem, std::size_t k) {
  // The first copy has no number: 0 and 1 both give "a.pdf", and 2 gives "a (2).pdf".
  if (k <= 1) return std::string(stem) + ".pdf";
  return std::string(stem) + " (" + std::to_string(k) + ").pdf";
}

std::string left_out_entry(std::string_view name, std::string_view reason) {
  return std::string(name) + " (" + std::string(reason) + ")";
}

// ---- Extract ----

std::expected<std::vector<std::size_t>, std::string> ExtractDraft::pages_to_extract(
    const std::vector<std::size_t>& selected, std::size_t page_count) const {
  // With no range typed, or only white space, the current selection is used as it stands.
  if (trim_white(chars(ranges)).empty()) return selected;
  auto picked = quarn_print::range::select_pages(page_count, ranges, {}, quarn_print::range::Subset::All, false);
  if (!picked) {
    if (picked.error().kind() == quarn_print::PrintErrorKind::NoPages) return std::unexpected(i18n::t("No pages selected"));
    return std::unexpected(picked.error().said(i18n::words));
  }
  // Overlapping ranges can name a page twice. The first mention keeps its place and later ones are
  // skipped, so 3, 1, 3 becomes 3, 1.
  std::vector<std::size_t> out;
  std::set<std::size_t> seen;
  for (std::uint64_t p : *picked)
    if (seen.insert(static_cast<std::size_t>(p)).second) out.push_back(static_cast<std::size_t>(p));
  return out;
}

namespace {

// The stem for extracted files, and whether the user really chose it or merely left the document's
// own name.
struct ExtractNames {
  std::string base;
  bool chosen = false;
};

ExtractNames extract_names(std::string_view document_name, std::string_view typed) {
  const std::string stem = document_stem(document_name);
  const std::string user = file_stem_from_user(typed);
  // The document's name goes through the same cleaning before the comparison. For "a:b.pdf", a
  // typed "a_b" is therefore not taken as a choice, since that is what the document's name cleans
  // to.
  return {user.empty() ? stem : user, !user.empty() && user != file_stem_from_user(stem)};
}

}  // namespace

std::string extract_document_name(std::string_view document_name, std::string_view typed) {
  const ExtractNames n = extract_names(document_name, typed);
  // Without a chosen name the addition keeps the new document apart from its source: "Report.pdf"
  // gives "Report (extract).pdf".
  return n.chosen ? n.base + ".pdf" : document_stem(document_name) + " (extract).pdf";
}

std::vector<std::string> extract_file_names(std::string_view document_name, std::string_view typed,
                                            const std::vector<std::size_t>& pages) {
  const ExtractNames n = extract_names(document_name, typed);
  std::vector<std::string> out;
  // A chosen name is used alone only for a single page; several pages need their numbers to stay
  // distinct.
  if (n.chosen && pages.size() == 1) return {n.base + ".pdf"};
  // Indexes count from 0 and names from 1, so index 4 becomes "(page 5)".
  for (std::size_t page : pages) out.push_back(n.base + " (page " + std::to_string(page + 1) + ").pdf");
  return out;
}

// ---- Split ----

std::string split_part_name(std::string_view stem, std::size_t first, std::size_t last,
                            const std::optional<std::string>& bookmark) {
  if (bookmark) {
    std::u32string title = chars(*bookmark);
    for (char32_t& c : title) {
      // Letters and digits of every script are kept, along with a few marks; the title "A/B: x"
      // becomes "A_B_ x".
      const bool keep = u_isalnum(static_cast<UChar32>(c)) || c == ' ' || c == '-' || c == '_' || c == '.' ||
                        c == ',' || c == '(' || c == ')';
      if (!keep) c = '_';
    }
    return std::string(stem) + " - " + utf8::encode(title) + ".pdf";
  }
  // The page numbers are printed as given, so they must already count from 1.
  if (first == last) return std::string(stem) + " (page " + std::to_string(first) + ").pdf";
  return std::string(stem) + " (pages " + std::to_string(first) + "-" + std::to_string(last) + ").pdf";
}

// The first holder of a name keeps it and later ones are numbered: "a.pdf", "A.pdf" gives "a.pdf",
// "A (2).pdf".
void make_unique_names(std::vector<std::string>& names) {
  std::set<std::string> used;
  for (std::string& name : names) {
    // Compared in lower case, because on file systems that ignore case two names differing only in
    // case would be the same file.
    if (used.insert(i18n::to_lower(name)).second) continue;
    std::string base = name;
    while (base.ends_with(".pdf")) base.resize(base.size() - 4);
    for (std::size_t k = 2;; ++k) {
      std::string candidate = numbered_pdf_name(base, k);
      // Each numbered name is recorded as used as well, so a later entry that already has that
      // name gets a number of its own.
      if (used.insert(i18n::to_lower(candidate)).second) {
        name = std::move(candidate);
        break;
      }
    }
  }
}

// ---- Installed fonts ----

namespace {

// What is known about the installed fonts, shared by all windows and the scanning thread.
// Everything in it is read and written under the mutex.
struct Discovery {
  std::mutex mutex;
  std::optional<std::vector<quarn_engine::text_fonts::FontFile>> files;
  bool scanning = false;  // a scan was started and has not stored its list yet
  // A forget (tests only) during a scan makes its answer stale.
  std::uint64_t generation = 0;
  std::vector<std::shared_ptr<weft_ui::tk::RepaintSignal>> waiting;
};

// Never destroyed: a discovery still running at exit must not find its
// record gone.
Discovery& discovery() {
  static Discovery* d = new Discovery;
  return *d;
}

}  // namespace

// Returns the list when it is there, and otherwise nothing, after making sure that a scan is under
// way. It does not wait for the scan; the caller asks again once it has been woken.
std::optional<std::vector<quarn_engine::text_fonts::FontFile>> installed_font_files(weft_ui::tk::Context& ctx) {
  Discovery& d = discovery();
  std::lock_guard lock(d.mutex);
  if (d.files) return d.files;
  // One wake-up per window, however many frames ask meanwhile.
  auto signal = ctx.repaint_signal();
  if (signal && std::find(d.waiting.begin(), d.waiting.end(), signal) == d.waiting.end())
    d.waiting.push_back(std::move(signal));
  if (d.scanning) return std::nullopt;
  d.scanning = true;
  // Copied under the lock, so the thread can tell later whether the list was forgotten while it
  // scanned.
  const std::uint64_t generation = d.generation;
  try {
    // The scan itself runs without the lock, so frames that ask meanwhile are not held up. The
    // thread takes the lock only to store its result, which cannot happen before this function has
    // let go of it.
    quarn_platform::thread::spawn("document-font-discovery", [&d, generation] {
      auto found = quarn_engine::text_fonts::discover_system();
      std::lock_guard lock(d.mutex);
      // A stale answer is dropped; the next ask scans again.
      if (generation == d.generation) d.files = std::move(found);
      d.scanning = false;
      // Windows are woken after a stale scan too; their next ask then starts a new one.
      for (auto& s : d.waiting) s->request();
      d.waiting.clear();
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread there is no list to wait for: no installed fonts are
    // offered, and no scan is tried again.
    d.files.emplace();
    d.scanning = false;
    d.waiting.clear();
    return d.files;
  }
  return std::nullopt;
}

void testing::forget_installed_fonts() {
  Discovery& d = discovery();
  std::lock_guard lock(d.mutex);
  d.files.reset();
  // A running scan now finds a different number and drops its answer. Its scanning flag stays set,
  // so no second scan starts beside it.
  ++d.generation;
}

// ---- Rotating ----

std::vector<std::size_t> RotateChoices::candidates(const std::vector<std::size_t>& selected,
                                                   std::size_t page_count) const {
  std::vector<std::size_t> pages;
  switch (scope) {
    case Scope::All:
      for (std::size_t page = 0; page < page_count; ++page) pages.push_back(page);
      break;
    case Scope::Selection:
      // A selected index past the last page is left out.
      for (std::size_t page : selected)
        if (page < page_count) pages.push_back(page);
      break;
    case Scope::Range: {
      // The range counts from 1 and includes both ends: 2 to 4 of 10 pages gives the indexes 1, 2
      // and 3. A start of 0 is taken as 1, and a start past the end gives no pages.
      const std::size_t first = from == 0 ? 0 : from - 1;
      const std::size_t end = std::min(to, page_count);
      for (std::size_t page = first; page < end; ++page) pages.push_back(page);
      break;
    }
  }
  return pages;
}

std::uint64_t split_budget(double megabytes) {
  const double bytes = megabytes * 1'048'576.0;
  // Written as a negation so that NaN, for which every comparison is false, also gives 0.
  if (!(bytes > 0.0)) return 0;
  // 2^64 as a double: anything at or past it does not fit.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  // Fractions of a byte are cut off: 1.5 megabytes gives 1572864. The check above is needed
  // because converting a double that does not fit is undefined.
  return static_cast<std::uint64_t>(bytes);
}

std::size_t ReplaceDraft::count() const {
  // Both ends count, so 3 to 5 is 3 pages. A range that runs backwards counts as 1, which also
  // keeps the unsigned subtraction from wrapping.
  if (use_range) return to_page >= from_page ? to_page - from_page + 1 : 1;
  return std::max<std::size_t>(targets.size(), 1);
}

std::size_t ReplaceDraft::last_start() const {
  const std::size_t n = count();
  // The last page, counted from 1, from which the file can still supply enough pages: with 10
  // pages and 3 needed it is 8. A file that is too short gives 1.
  return file_pages < n ? 1 : file_pages - n + 1;
}

std::vector<std::size_t> ReplaceDraft::replaced() const {
  if (!use_range) return targets;
  std::vector<std::size_t> pages;
  // The start is raised to at least 1, so taking 1 off for the index cannot wrap; 3 to 5 gives 2,
  // 3 and 4.
  for (std::size_t page = std::max<std::size_t>(from_page, 1); page <= to_page; ++page) pages.push_back(page - 1);
  return pages;
}

std::vector<std::size_t> ReplaceDraft::replacements() const {
  std::vector<std::size_t> pages;
  // Consecutive pages, as many as count() says: starting at page 4 with a count of 2 gives the
  // indexes 3 and 4. The file's length is not looked at here; last_start() gives the limit for the
  // start.
  const std::size_t first = std::max<std::size_t>(source_first, 1) - 1;
  for (std::size_t i = 0; i < count(); ++i) pages.push_back(first + i);
  return pages;
}

}  // namespace quarn_desktop::files

#pragma once
// What the desktop's file workflows share: what a feature asks files for,
// reading what was picked, the names given to what is written, and the
// drafts of the page dialogs (extract, split, replace, rotate).
//
// The pure helpers live here as free functions; the steps that need the
// window (asking for a folder, opening a tab, applying an edit) are the file
// workflows part's (workflows/file_work/file_work.hpp). They all run on the
// UI thread; only the native dialogs run on the picker's worker.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_desktop/platform/pickers/pickers.hpp"
#include "quarn_engine/text_fonts.hpp"

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::files {

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

// ---- What files are wanted for ----

// A request for files carries one of these, or none (the chosen files then
// open as documents). Only ParagraphFont carries data: the zero-based page
// of the paragraph being edited.
struct FilePurpose {
  enum class Kind : std::uint8_t {
    ParagraphFont,
    TextBoxFont,
    Combine,
    InsertPages,
    ReplacePages,
    RecognizeText,
    CreateCombined,
    CreateSeparate,
    RedactWordList,
  };
  Kind kind = Kind::Combine;
  std::size_t page = 0;  // ParagraphFont only

  static FilePurpose of(Kind kind) { return FilePurpose{kind, 0}; }
  static FilePurpose paragraph_font(std::size_t page) { return FilePurpose{Kind::ParagraphFont, page}; }
  bool operator==(const FilePurpose&) const = default;
};

// The several-files dialog of a purpose: "PDF, images and text" (14
// extensions) then "PDF" for most; "PDF" alone for replacing pages and
// recognising text. Extensions match in any letter case. No title and no
// start folder: the picker service decides where it opens.
platform::pickers::Dialog files_picker(FilePurpose purpose);

// The most a picked file may hold before it is refused unread; fonts and
// word lists have tighter limits of their own.
inline constexpr std::uint64_t kPickedFileLimit = std::uint64_t{1} << 30;
// How much of a picked font file is read: one byte over what the font
// check accepts, so that a larger file is refused there with its reason.
inline constexpr std::uint64_t kFontHeadBytes = 16'777'217;
// No limit: the whole file, however large.
inline constexpr std::uint64_t kWholeFile = UINT64_MAX;
// A word list larger than this is refused with a notice.
inline constexpr std::uint64_t kWordListLimit = 1'048'576;

// A file read into memory under the name it is shown by.
struct PickedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
// A file that could not be read: its name and the reason as a sentence.
struct ReadFailure {
  std::string name;
  std::string error;
};

// The name a picked file is shown by: its last path component as text,
// invalid UTF-8 replaced; "file.pdf" for a path without one.
std::string picked_name(const std::filesystem::path& path);
// Reads the whole file, refusing anything but a regular file (a FIFO would
// block the UI thread) and anything over `max_bytes`. A failure carries the
// system's reason alone: the notices that show it name the file already.
std::expected<PickedFile, ReadFailure> read_named(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes = kPickedFileLimit);
// As read_named, keeping the first `at_most` bytes of a longer file.
std::expected<PickedFile, ReadFailure> read_named_head(const std::filesystem::path& path, std::uint64_t at_most);

// ---- Output names ----

// Whether the name can be joined to a folder as one file name: not empty,
// not ending in a space or ".", and free of "/", "\", ":" and NUL. Other
// control characters, "*", "?" and the like and device names pass.
bool is_plain_file_name(std::string_view name);
// A safe stem (no extension) from what a user typed as an output name:
// trimmed, one final ".pdf" (any case) dropped, control and forbidden
// characters made "_", cut to 200 bytes on a character boundary, trailing
// dots and spaces dropped, a reserved device name prefixed with "_". May
// be empty: callers then use a default.
std::string file_stem_from_user(std::string_view text);
// A safe file name (extension kept) from an attachment's name as the
// document gives it: control and bidirectional formatting characters
// dropped, forbidden characters made "_", trailing dots and spaces
// dropped, a reserved device name prefixed with "_", at most 255 bytes
// with the extension kept; "attachment" when nothing is left.
std::string attachment_file_name(std::string_view name);
// The document's name with a final ".pdf" or ".PDF" removed (only those two
// spellings).
std::string document_stem(std::string_view name);
// The part of a file name before its last "."; the whole name without one.
std::string name_stem(std::string_view name);
// "{stem}.pdf" for k = 1, "{stem} ({k}).pdf" after.
std::string numbered_pdf_name(std::string_view stem, std::size_t k);

// One file to write into a chosen folder: a plain name and its bytes.
struct OutputFile {
  std::string name;
  SharedBytes bytes;
};

// ---- Extract ----

// The Extract dialog's working copy, kept by the application between uses.
struct ExtractDraft {
  std::string file_name;  // typed output name; prefilled with the document stem
  std::string ranges;     // blank: the selected pages
  bool separate_files = false;
  bool delete_after = false;

  // The zero-based pages the choices take, in order, repeats dropped;
  // `selected` (ascending, never empty) when `ranges` is blank; else the
  // error text to show.
  std::expected<std::vector<std::size_t>, std::string> pages_to_extract(const std::vector<std::size_t>& selected,
                                                                       std::size_t page_count) const;
};

// The names of extracted pages: one new document, or one file per page.
// `document_name` is the tab's name, `typed` the draft's file name.
std::string extract_document_name(std::string_view document_name, std::string_view typed);
std::vector<std::string> extract_file_names(std::string_view document_name, std::string_view typed,
                                            const std::vector<std::size_t>& pages);

// ---- Split ----

// How the Split dialog wants the document cut.
struct SplitPlan {
  // Every N pages, or before the listed zero-based pages.
  struct Pages {
    std::variant<std::size_t, std::vector<std::size_t>> rule;
  };
  struct BySize {
    std::uint64_t max_bytes = 0;
  };
  struct Bookmarks {};
  std::variant<Pages, BySize, Bookmarks> value;
};

// The Split dialog's methods and settings, kept for the rest of the run.
enum class SplitMode : std::uint8_t { PageCount, BeforeSelected, FileSize, Bookmarks };
struct SplitSettings {
  std::size_t pages_per_file = 1;
  double max_mb = 2.0;
  SplitMode mode = SplitMode::PageCount;
};
// The byte budget of a file-size split of `megabytes` MB: truncated, never
// below 0, the largest count for what does not fit.
std::uint64_t split_budget(double megabytes);

// A part's name before it is made unique: "{stem} - {title}.pdf" when a
// bookmark leads to its first page (the title's characters other than
// letters, digits, space and "-_.,()" made "_"), else "{stem} (page n).pdf"
// or "{stem} (pages a-b).pdf".
std::string split_part_name(std::string_view stem, std::size_t first, std::size_t last,
                            const std::optional<std::string>& bookmark);
// Makes the names unique ignoring case: a repeat gets " (2)", " (3)" …
// before ".pdf".
void make_unique_names(std::vector<std::string>& names);

// ---- Creating PDFs ----

// The left-out entry of a batch: "{name} ({reason})".
std::string left_out_entry(std::string_view name, std::string_view reason);

// ---- Replacing and rotating pages ----

// The Replace Pages dialog's working copy: which pages of which document
// the picked PDF's pages are to take the place of.
struct ReplaceDraft {
  // The document's change counter when the draft was made; none when the
  // document was not in the session.
  std::optional<std::uint64_t> expected_change;
  std::uint64_t document_id = 0;
  std::string file_name;
  std::vector<std::size_t> targets;  // 0-based, ascending, never empty
  SharedBytes replacement;
  std::size_t file_pages = 0;
  std::size_t from_page = 1;  // 1-based
  std::size_t to_page = 1;    // 1-based
  std::size_t source_first = 1;
  bool use_range = false;

  // How many pages are replaced: the range once it was edited, else the
  // proposed pages.
  std::size_t count() const;
  // The highest first replacement page that still leaves `count()` pages.
  std::size_t last_start() const;
  // The zero-based pages replaced, and those of the picked file that take
  // their place.
  std::vector<std::size_t> replaced() const;
  std::vector<std::size_t> replacements() const;
};

// What the Rotate Pages dialog chooses; kept for the rest of the run.
struct RotateChoices {
  enum class Scope : std::uint8_t { All, Selection, Range };
  enum class Parity : std::uint8_t { Both, Even, Odd };
  enum class Orientation : std::uint8_t { Any, Landscape, Portrait };
  int angle = 90;  // 90, 180 or 270, clockwise
  Scope scope = Scope::All;
  std::size_t from = 1;  // 1-based
  std::size_t to = 1;
  Parity parity = Parity::Both;
  Orientation orientation = Orientation::Any;

  // The 0-based pages the scope takes before filtering, in order: every
  // page, the `selected` pages (ascending, the current page when none), or
  // from..to cut to the page count (a 0 start is page 1).
  std::vector<std::size_t> candidates(const std::vector<std::size_t>& selected, std::size_t page_count) const;
};

// ---- Installed fonts ----

// The installed font files, found once per process on a background thread
// ("document-font-discovery") started by the first call; none while that runs. The
// context is asked to repaint when the answer is ready.
std::optional<std::vector<quarn_engine::text_fonts::FontFile>> installed_font_files(weft_ui::tk::Context& ctx);
namespace testing {
// Drops the list found, so that the next call looks for the fonts anew: the
// program itself looks once per process, but tests of one process set up
// folders of fonts of their own.
void forget_installed_fonts();
}  // namespace testing

}  // namespace quarn_desktop::files

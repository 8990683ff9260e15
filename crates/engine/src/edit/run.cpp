// Carrying one edit out on a working copy: each kind meets the component
// that does the work, and its failure becomes the engine's error. A kind
// whose component this build lacks is refused by name, never reported done.

#include "quarn_engine/edit/run.hpp"

#include "run_detail.hpp"
#include "run_added.hpp"
#include "run_paste.hpp"
#include "run_paste_comments.hpp"
#include "run_text_edit.hpp"
#include "run_text_font.hpp"
#include "run_flatten.hpp"
#include "run_images.hpp"
#include "run_redact.hpp"
#include "run_marks.hpp"
#include "run_comments.hpp"
#include "run_links.hpp"
#include "run_forms.hpp"
#include "run_threed.hpp"
#include "run_a11y.hpp"
#include "run_report.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "quarn_a11y/headings.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/scan_clean.hpp"
#include "quarn_engine/sources.hpp"
#include "quarn_engine/text_style_bookmarks.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_measure/annotation.hpp"
#include "quarn_measure/scale.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/attachments.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/info.hpp"
#include "quarn_organize/insert_file.hpp"
#include "quarn_organize/labels.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/outline_edit.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_organize/page_ops.hpp"
#include "quarn_organize/transition.hpp"
#include "quarn_organize/view.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_preflight/convert.hpp"

namespace quarn_engine::edit::run {

using quarn_cos::document::Document;
using error::EditError;
using Done = std::expected<void, EditError>;

namespace {

// The step between successive inputs to mix. It is odd, so its multiples modulo 2^64 do not repeat
// until the counter has run through all 2^64 values.
constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

// Scrambles a 64-bit value so that neighbouring inputs give unrelated-looking outputs. Right-shift
// xors and multiplications by odd constants can all be undone, so two different inputs never give
// the same result. The products rely on unsigned wrap-around.
std::uint64_t mix(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ULL;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return z;
}

}  // namespace

// Makes the name and date for a new item. The name depends on nothing but name_seed and
// name_counter, so the same seed and the same order of calls give the same names again. Adding,
// dropping or reordering a call changes each name made after it.
std::pair<std::string, std::optional<std::string>> EditCtx::meta() {
  const std::uint64_t x = name_seed + name_counter * kGamma;
  // Two values are drawn for each name, so the counter moves by two: a call at 0 uses multiples 1
  // and 2 of kGamma, the next uses 3 and 4. A step of one would reuse the second value as the next
  // name's first.
  name_counter += 2;
  const std::uint64_t a = mix(x + kGamma);
  const std::uint64_t b = mix(x + 2 * kGamma);
  // Lays the two values out as a version 4 UUID. The fixed 4 is the version digit, and masking
  // with 0x3FFF before setting 0x8000 keeps the fourth group between 8000 and bfff, as the variant
  // requires. Four bits of a and two of b are dropped to make room.
  auto name = fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xFFFF, a & 0xFFF,
                          ((b >> 48) & 0x3FFF) | 0x8000, b & 0xFFFFFFFFFFFFULL);
  return {std::move(name), mod_date};
}

namespace {

// ---- Error mapping ----

template <typename T>
Done organize(const std::expected<T, quarn_organize::OrganizeError>& r) {
  // The success value is dropped, whatever its type, because an edit reports only that it worked.
  // A step that needs the value, such as the renamed fields of an insertion, has to read it before
  // or instead of calling this.
  if (!r) return std::unexpected(EditError::organize(r.error()));
  return {};
}

// A bookmark failure keeps the outline error whole; one caused by the page
// tree still holds its organisation error inside.
template <typename T>
Done outline(const std::expected<T, quarn_organize::outline::OutlineError>& r) {
  if (!r) return std::unexpected(EditError::outline(r.error()));
  return {};
}



// The same narrowing for the measuring component, which has its own error type and so its own
// EditError maker.
template <typename T>
Done measure(const std::expected<T, quarn_measure::MeasureError>& r) {
  if (!r) return std::unexpected(EditError::measure(r.error()));
  return {};
}

// ---- Source files ----

// Why a named source file could not be read, in the engine's wording.
EditError unreadable_source(const std::string& path, const quarn_platform::files::FileError& e) {
  using Kind = quarn_platform::files::FileError::Kind;
  // The sentence is built from the kind of failure where the cause can be said plainly. The other
  // kinds fall back on the error's detail, and on its general message when the detail is empty.
  std::string reason;
  switch (e.kind()) {
    case Kind::NotFound:
      reason = "the file does not exist";
      break;
    case Kind::NotRegular:
      reason = "it is not a regular file";
      break;
    case Kind::Link:
      reason = "it is a symbolic link";
      break;
    case Kind::TooLarge:
      // The limit comes from the error itself, so the sentence stays right if kMaxSourceFile
      // changes.
      reason = fmt::format("the file is larger than {} bytes", e.limit());
      break;
    default:
      reason = e.detail().empty() ? e.message() : e.detail();
      break;
  }
  return EditError::couldnt_use(fmt::format("{}: {}", path, reason));
}

// The other PDF a page edit takes pages from: read from a regular file (no
// final link, within the size limit), parsed by the engine's source service.
std::expected<Document, EditError> open_source_file(const std::string& path) {
  quarn_platform::files::ReadOptions options;
  options.max_bytes = kMaxSourceFile;
  // A path whose last part is a symbolic link is refused instead of followed, which is what leads
  // to the Link wording in unreadable_source.
  options.follow_links = false;
  auto bytes = quarn_platform::files::read_file(path, options);
  if (!bytes) return std::unexpected(unreadable_source(path, bytes.error()));
  // The bytes are moved into shared, read-only storage, the form that open_source_with also takes
  // for bytes a caller supplies, so both ways in end at the same parser call.
  auto shared = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
  return sources::open_source_with(path, shared);
}

// The bookmark title of inserted pages: the file's stem, or the whole path
// text when it has none.
std::string source_title(const std::string& path) {
  // For "a/report.pdf" the title is "report". A path that ends in a slash has an empty stem, so
  // its whole text is used and the title is not blank.
  auto stem = std::filesystem::path(path).stem().string();
  return stem.empty() ? path : stem;
}

// ---- Bookmarks made from the document ----

constexpr std::string_view kUntitled = "Untitled";

// Copies each tagged heading into an outline entry, in the order the headings come. The title can
// be moved out because the list is a temporary made for this loop; the element is kept so the
// entry can refer to the structure as well as the page.
Done bookmarks_from_structure(Document& document) {
  std::vector<quarn_organize::outline::OutlineEntry> entries;
  for (auto& h : quarn_a11y::headings::headings(document)) {
    quarn_organize::outline::OutlineEntry entry;
    entry.title = std::move(h.title);
    entry.page = h.page;
    entry.element = h.element;
    entry.level = h.level;
    entries.push_back(std::move(entry));
  }
  return outline(quarn_organize::outline::add_bookmark_tree(document, kUntitled, entries));
}

// Two levels whose styles can't be told apart would claim the same lines.
bool same_style(const text_style_bookmarks::TextStyle& a, const text_style_bookmarks::TextStyle& b) {
  // Sizes count as equal up to a quarter unit apart, so 12 and 12.25 clash while 12 and 12.5 do
  // not. The tiny extra term keeps a difference of exactly 0.25 from slipping past through
  // floating-point rounding.
  return a.font == b.font && a.bold == b.bold && a.italic == b.italic && std::abs(a.size - b.size) <= 0.25 + 1e-9;
}

}  // namespace

// Refuses an empty or ambiguous choice before searching the text, and a search that finds nothing
// before any bookmark is added. The position in styles is the bookmark level, so the order of the
// vector matters.
Done bookmarks_from_text_styles(Document& document, const std::vector<text_style_bookmarks::TextStyle>& styles) {
  if (styles.empty()) return std::unexpected(EditError::failed("choose a text style for at least one bookmark level"));
  for (std::size_t i = 0; i < styles.size(); ++i) {
    // Each pair is compared once. The message counts levels from one, so a clash between indexes 0
    // and 2 is reported as levels 1 and 3.
    for (std::size_t j = i + 1; j < styles.size(); ++j) {
      if (same_style(styles[i], styles[j])) {
        return std::unexpected(EditError::failed(fmt::format(
            "bookmark levels {} and {} have the same text style: choose a different one for each level", i + 1,
            j + 1)));
      }
    }
  }
  auto found = text_style_bookmarks::headings(document, styles);
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::unexpected(EditError::failed("no text is set in the chosen styles"));
  return outline(quarn_organize::outline::add_bookmark_tree(document, kUntitled, *found));
}

// Centres a box of the given size on a page, shrinking it in proportion to fit within 80 percent
// of the page's width and height. On a 600 by 800 page, 1200 by 400 gives scales 0.4 and 1.6; the
// smaller wins, the box becomes 480 by 160, and the result is (60, 320, 540, 480).
std::expected<Placement, EditError> centred_placement(const Document& document, std::size_t page, double width,
                                                      double height) {
  auto pages = quarn_model::pages(document);
  // Page indexes start at zero, so an index equal to the page count is already refused. The check
  // must come before pages[page] is read.
  if (page >= pages.size()) return std::unexpected(EditError::organize(quarn_organize::OrganizeError::no_such_page(page)));
  auto [pw, ph] = pages[page].display_size(document);
  double s = 0.8 * pw / width;
  const double by_height = 0.8 * ph / height;
  // Zero page height over zero item height is not a number; in that case the scale from the width
  // stands alone.
  if (!std::isnan(by_height)) s = std::min(s, by_height);
  // Items are never enlarged: 100 by 100 on a 600 by 800 page would allow 4.8, but stays at its
  // own size. The limit also brings down the infinite scale that a zero width or height gives on a
  // page of positive size.
  s = std::min(s, 1.0);
  return Placement{(pw - s * width) / 2, (ph - s * height) / 2, (pw + s * width) / 2, (ph + s * height) / 2};
}


namespace {

// ---- The kinds this build serves, one overload each ----

// The information component judges the key, removes the entry for a blank
// value and keeps the XMP packet in step with the dictionary.
Done run_kind(Document& document, const SetDocumentInfo& edit, EditCtx&) {
  return organize(quarn_organize::set_info(document, edit.key, edit.value));
}

// This and the overloads like it only unpack the payload and translate the error. Judging page
// numbers and angles is left to the component, whose refusal is passed on whole.
Done run_kind(Document& document, const RotatePages& edit, EditCtx&) {
  return organize(quarn_organize::rotate_pages(document, edit.pages, edit.degrees));
}

Done run_kind(Document& document, const DeletePages& edit, EditCtx&) {
  return organize(quarn_organize::delete_pages(document, edit.pages));
}

Done run_kind(Document& document, const MovePages& edit, EditCtx&) {
  return organize(quarn_organize::move_pages(document, edit.pages, edit.destination));
}

Done run_kind(Document& document, const ReversePages& edit, EditCtx&) {
  return organize(quarn_organize::reverse_pages(document, edit.pages));
}

Done run_kind(Document& document, const InsertBlankPage& edit, EditCtx&) {
  return organize(quarn_organize::insert_blank_page(document, edit.index, edit.width, edit.height));
}

Done run_kind(Document& document, const DuplicatePages& edit, EditCtx&) {
  return organize(quarn_organize::duplicate_pages(document, edit.pages, edit.index));
}

// The source comes as the bytes the caller read, or is read here from its
// path.
std::expected<Document, EditError> source_of(const std::string& path, const SharedBytes& bytes) {
  // Bytes win when both are given: the path is then passed along with them, but open_source_file
  // does not read it.
  if (bytes) return sources::open_source_with(path, bytes);
  return open_source_file(path);
}

Done run_kind(Document& document, const ReplacePages& edit, EditCtx&) {
  // The source is opened before the document is touched, so an unreadable file ends the edit with
  // no page replaced.
  auto source = source_of(edit.path, edit.bytes);
  if (!source) return std::unexpected(source.error());
  return organize(quarn_organize::replace_pages(document, edit.pages, *source, edit.source_pages));
}

Done run_kind(Document& document, const SetPageBox& edit, EditCtx&) {
  return organize(quarn_organize::boxes::set_page_box(document, edit.pages, edit.box, edit.geometry));
}

Done run_kind(Document& document, const SetPageTransitions& edit, EditCtx&) {
  return organize(quarn_organize::transition::set_transition(document, edit.pages, edit.spec));
}

Done run_kind(Document& document, const InsertPagesFromFile& edit, EditCtx& ctx) {
  auto source = source_of(edit.path, edit.bytes);
  if (!source) return std::unexpected(source.error());
  std::vector<std::size_t> pages;
  // No list means the whole file, while a list that is present but empty is passed on as it is.
  // For a source of three pages the missing list becomes 0, 1, 2.
  if (edit.source_pages) {
    pages = *edit.source_pages;
  } else {
    auto count = quarn_organize::page_count(*source);
    if (!count) return std::unexpected(EditError::organize(count.error()));
    pages.resize(*count);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
  }
  auto inserted = quarn_organize::import::insert_file_pages(document, *source, source_title(edit.path), pages,
                                                            edit.index, edit.keep_field_names);
  if (!inserted) return std::unexpected(EditError::organize(inserted.error()));
  // Assigned only once the insertion has worked, and it replaces what the context held. The pair's
  // second part is read here because organize would have dropped it.
  ctx.renamed_fields = std::move(inserted->second);
  return {};
}

Done run_kind(Document& document, const AddBookmark& edit, EditCtx&) {
  return outline(quarn_organize::outline::add_bookmark_at(document, edit.parent, edit.index, edit.title, edit.page,
                                                          edit.left, edit.top));
}

Done run_kind(Document& document, const RenameBookmark& edit, EditCtx&) {
  return outline(quarn_organize::outline::rename_bookmark(document, edit.path, edit.title));
}

Done run_kind(Document& document, const DeleteBookmark& edit, EditCtx&) {
  return outline(quarn_organize::outline::delete_bookmark(document, edit.path));
}

Done run_kind(Document& document, const MoveBookmark& edit, EditCtx&) {
  return outline(quarn_organize::outline::move_bookmark(document, edit.path, edit.new_parent, edit.position));
}

Done run_kind(Document& document, const SetBookmarkDestination& edit, EditCtx&) {
  return outline(quarn_organize::outline::set_bookmark_page(document, edit.path, edit.page));
}

Done run_kind(Document& document, const SetBookmarkColour& edit, EditCtx&) {
  return outline(quarn_organize::outline::set_bookmark_color(document, edit.path, edit.colour));
}

// The payload's byte: 0 clear, 1 set, 2 leave unchanged.
std::optional<quarn_organize::outline::StyleChange> style_change(std::uint8_t byte) {
  using quarn_organize::outline::StyleChange;
  // An unknown byte gives no value instead of a default, so the caller can refuse it and quote the
  // number.
  switch (byte) {
    case 0:
      return StyleChange::Clear;
    case 1:
      return StyleChange::Set;
    case 2:
      return StyleChange::Unchanged;
    default:
      return std::nullopt;
  }
}

Done run_kind(Document& document, const SetBookmarkStyle& edit, EditCtx&) {
  auto bold = style_change(edit.bold);
  auto italic = style_change(edit.italic);
  // Both bytes are checked before either style is applied. The optionals are tested for holding a
  // value, not for being set, so a Clear passes. The message quotes the first bad byte: bold 1
  // with italic 7 reports 7, bold 5 with italic 7 reports 5.
  if (!bold || !italic) {
    return std::unexpected(EditError::failed(
        fmt::format("a bookmark style change is 0 (clear), 1 (set) or 2 (leave), not {}", bold ? edit.italic : edit.bold)));
  }
  return outline(quarn_organize::outline::set_bookmark_style(document, edit.path, *bold, *italic));
}

Done run_kind(Document& document, const ImportBookmarks& edit, EditCtx&) {
  return outline(quarn_organize::outline_io::import_outline(document, edit.path, edit.position, edit.tree, edit.flag));
}

Done run_kind(Document& document, const BookmarksFromStructure&, EditCtx&) { return bookmarks_from_structure(document); }

Done run_kind(Document& document, const BookmarksFromTextStyles& edit, EditCtx&) {
  // The checks live in the shared function, which is outside the unnamed namespace, so a direct
  // caller gets the same refusals as this edit.
  return bookmarks_from_text_styles(document, edit.styles);
}

Done run_kind(Document& document, const NumberPages& edit, EditCtx&) {
  using quarn_organize::labels::LabelStyle;
  // The raw byte must be checked before the cast below, since an enum can hold a number that names
  // no style. The test takes PrefixOnly as the highest value; a style added after it would be
  // refused until this bound moves.
  if (edit.style > static_cast<std::uint8_t>(LabelStyle::PrefixOnly)) {
    return std::unexpected(
        EditError::organize(quarn_organize::OrganizeError(fmt::format("numbering style {} is not known", edit.style))));
  }
  return organize(quarn_organize::labels::number_pages(document, edit.first, edit.last,
                                                       static_cast<LabelStyle>(edit.style), edit.prefix, edit.start));
}

Done run_kind(Document& document, const AddMeasurement& edit, EditCtx& ctx) {
  // The name is drawn before the component runs, so the counter advances even when adding then
  // fails.
  auto [name, date] = ctx.meta();
  return measure(quarn_measure::add(document, edit.measurement, quarn_measure::Meta{std::move(name), std::move(date)}));
}

Done run_kind(Document& document, const AddComment& edit, EditCtx& ctx) {
  // Takes its name from the same counter as measurements do, so the two kinds can be mixed in one
  // batch without drawing the same pair of values.
  auto [name, date] = ctx.meta();
  return annot(quarn_annot::create::add_annotation(document, edit.annotation,
                                                   quarn_annot::types::Meta{std::move(name), std::move(date)}));
}

Done run_kind(Document& document, const SetMeasurementScale& edit, EditCtx&) {
  const auto& v = edit.viewport;
  return measure(quarn_measure::set_scale(document, edit.page, v.x0, v.y0, v.x1, v.y1, edit.text, edit.scale));
}

// The comment component's information change takes no flag: the author and
// subject are written, the note icon left as it is.
Done run_kind(Document& document, const SetCommentInfo& edit, EditCtx& ctx) {
  // The target is resolved to its place on the page first; a target that can't be found returns
  // before a name is drawn.
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  // Only the date is wanted, but the call still advances the name counter. Reading mod_date
  // directly would change the names of the items made after this one in the same run.
  auto date = ctx.meta().second;
  return annot(quarn_annot::info::set_info(document, edit.target.page, *at, edit.author, edit.subject,
                                           std::nullopt, date));
}

Done run_kind(Document& document, const AddAttachment& edit, EditCtx& ctx) {
  // Guards the dereference below. Only a null pointer is refused here; an empty file that does
  // have a buffer goes on to the component.
  if (!edit.bytes) return std::unexpected(EditError::failed(fmt::format("{} has no contents to attach", edit.file_name)));
  // The date is read straight from the context, so an attachment uses up no name.
  return organize(quarn_organize::attachments::add_attachment(document, edit.file_name, *edit.bytes, edit.description,
                                                              edit.media_type, ctx.mod_date));
}

Done run_kind(Document& document, const DeleteAttachment& edit, EditCtx&) {
  return organize(quarn_organize::attachments::delete_attachment(document, edit.key));
}

// 0 names PDF/A, anything else PDF/X.
Done run_kind(Document& document, const RemoveStandardId& edit, EditCtx&) {
  return organize(quarn_organize::remove_standard_id(document, edit.standard != 0));
}

Done run_kind(Document& document, const SetInitialView& edit, EditCtx&) {
  return organize(quarn_organize::view::set_initial_view(document, edit.view));
}

Done run_kind(Document& document, const SetTabOrder& edit, EditCtx&) {
  return form(quarn_forms::tab_order::set_tab_order(document, edit.pages, edit.order));
}

// The runner keeps success alone; what remains to fix is for a fresh
// verification to tell.
Done run_kind(Document& document, const ConvertToPdfA& edit, EditCtx&) {
  // Level 0 asks for A2b and every other number is taken as A3b, so no value is refused here.
  const auto level = edit.level == 0 ? quarn_preflight::Level::A2b : quarn_preflight::Level::A3b;
  if (auto report = quarn_preflight::convert(document, level); !report)
    return std::unexpected(EditError::failed(report.error().message()));
  return {};
}

// ---- Recognised text ----

Done run_kind(Document& document, const AddTextLayer& edit, EditCtx&) {
  auto r = ocr::layer::add_text(document, edit.page, edit.words, edit.flag);
  if (!r) return std::unexpected(EditError::edit(r.error()));
  return {};
}

Done run_kind(Document& document, const CleanScans& edit, EditCtx&) {
  // The result is returned as it stands, because write_back already reports in the engine's own
  // error type.
  return scan_clean::write_back(document, edit.images);
}

}  // namespace

// Every kind is carried out in this build; a kind whose component a build
// leaves out would be named here, so its refusal says what is missing.
std::optional<std::string_view> unavailable(std::size_t) { return std::nullopt; }

// Picks the step for one edit by its payload type and records what moved. Batches call back into
// this function with the same context, so names keep counting and each inner edit is followed on
// its own, against the document as the edits before it left it.
Done run_edit(Document& document, const Edit& edit, EditCtx& ctx) {
  return std::visit(
      [&](const auto& kind) -> Done {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Batch>) {
          // The first failure ends the batch; the caller discards the copy.
          for (const auto& e : kind.edits) {
            // Edits run in list order, and those done before a failure are not undone here. An
            // empty batch succeeds.
            if (auto r = run_edit(document, e, ctx); !r) return r;
          }
          return {};
        } else if constexpr (requires { run_kind(document, kind, ctx); }) {
          // The kinds that move pages or change comments say what they did.
          if constexpr (kMovesPages<Kind>) {
            // The page list has to be taken before the step runs, as it can't be rebuilt
            // afterwards. The two lists are compared only on success.
            auto before = page_objects(document);
            auto done = run_kind(document, kind, ctx);
            if (done) follow_pages(ctx, before, page_objects(document));
            return done;
          } else {
            // Also taken before the step. When there are no lists for this edit, the step still
            // runs and nothing is followed.
            auto lists = comment_lists(document, edit);
            auto done = run_kind(document, kind, ctx);
            if (done && lists) follow_comments(ctx, document, *lists);
            return done;
          }
        } else {
          // Reached by a kind for which no run_kind overload is visible. That is settled at
          // compile time without an error, so dropping the include that declares an overload turns
          // its kinds into this refusal instead of breaking the build.
          auto what = unavailable(edit.number()).value_or("this change");
          return std::unexpected(EditError::failed(fmt::format("{} is not available in this build", what)));
        }
      },
      edit.value);
}

}  // namespace quarn_engine::edit::run

#pragma once
// The redaction walk of page content: a device of the one content
// interpreter that, against a set of mark areas, cuts the glyphs, paths,
// images and inline images that meet a mark, fences every shading off from
// the marks (one a mark covers goes), clears image samples
// under a mark, and redraws a form whose content changed as a new object
// under a fresh name (the stored form may be shared). In verify mode it
// changes nothing and counts what is still drawn under a mark.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_content {
class FontStore;
}

namespace quarn_redact::interp {

// What the walks of one run removed; no caller needs them beyond tests and
// logs.
struct Counters {
  std::uint64_t glyphs_cut = 0;
  std::uint64_t paths_dropped = 0;
  std::uint64_t shadings_dropped = 0;
  std::uint64_t images_removed = 0;
  std::uint64_t images_cleared = 0;
  std::uint64_t forms_rewritten = 0;
  std::uint64_t marked_content = 0;
  // XObjects other than images removed whole: forms that can't be read,
  // and XObjects of other kinds under a mark.
  std::uint64_t xobjects_removed = 0;
};

// A resource name not in `resources` and not in `made`: TQRedacted followed
// by a number, counting on from the names made so far. It joins `made`.
std::string fresh_name(const quarn_cos::object::Dict& resources, std::set<std::string>& made);

// One page walk's settings and shared state; nested form walks use the same.
class Scope {
 public:
  Scope(std::span<const Area> marks, bool verify, Counters& counters, quarn_cos::budget::DecodeBudget& budget,
        quarn_cos::budget::ImageBudget& images);

  std::span<const Area> marks() const { return marks_; }
  bool verify() const { return verify_; }
  Counters& counters() { return counters_; }
  quarn_cos::budget::DecodeBudget& budget() { return budget_; }
  quarn_cos::budget::ImageBudget& images() { return images_; }

  // Some single mark contains the box within 0.01 on every side.
  bool covered(const Area& box) const;
  // The box overlaps some mark with positive area (an edge does not count).
  bool meets(const Area& box) const;

  // A resource name not in `resources` and not made before in this scope:
  // TQRedacted followed by a number.
  std::string fresh_name(const quarn_cos::object::Dict& resources);

  // The page walked (from 0), for the refusals' sentences; without it they
  // speak of "a marked page".
  std::optional<std::size_t> page;

  // Fonts shared with the other page walks of the same pass (none: each walk
  // reads its own). A pass gives one store to walks between which no font
  // object changes.
  quarn_content::FontStore* fonts = nullptr;

 private:
  std::vector<Area> marks_;  // normalised copies
  bool verify_;
  Counters& counters_;
  quarn_cos::budget::DecodeBudget& budget_;
  quarn_cos::budget::ImageBudget& images_;
  std::set<std::string> names_;
};

// A form the walk redrew as a new object.
struct FormTags {
  quarn_cos::object::ObjRef old_ref{};
  quarn_cos::object::ObjRef new_ref{};
  // The marked-content identifiers of the form's own content whose sections
  // changed, and those left empty.
  std::unordered_set<std::int64_t> changed, emptied;
};

struct Output {
  // One per input stream, in order: the new bytes, or none when unchanged.
  std::vector<std::optional<std::string>> streams;
  // XObjects added under fresh names; the caller enters them in its XObject
  // resources.
  std::vector<std::pair<std::string, quarn_cos::object::ObjRef>> new_xobjects;
  // XObject names the new content no longer draws (removed or replaced),
  // and the references of those XObjects, nested forms' included.
  std::vector<std::string> removed_names;
  std::vector<quarn_cos::object::ObjRef> removed_refs;
  // Pattern names selected by scn/SCN, and those in effect whenever
  // something was painted.
  std::vector<std::string> colour_patterns;
  std::vector<std::string> painted_patterns;
  // Objects that property pruning of rewritten forms retired.
  std::vector<quarn_cos::object::Object> retired;
  std::vector<FormTags> form_tags;
  // A failure that must fail the whole run.
  std::optional<quarn_cos::CosError> error;
  // Verify mode: items still drawn under a mark; and what they are, for
  // the refusal's sentence.
  std::uint64_t found = 0;
  std::vector<std::string> found_items;
  bool type3_drew = false;  // a Type 3 font without resources drew text
  bool vertical = false;    // vertical text was shown while a mark is pending
  bool unreadable = false;  // the content could not be parsed completely
  // A refusal of the whole run with its own sentence (a soft-mask group
  // meeting a mark, a limit passed).
  std::optional<RedactError> refused;
};

// Walks a page's decoded content streams (in page order) with its resources,
// through every form they draw. Changes the document only by adding objects
// (redrawn forms, cleared images); `resources` stay as they are: the caller
// enters Output::new_xobjects. Verify mode changes nothing.
Output process(quarn_cos::document::Document& document, Scope& scope, const std::vector<std::string>& streams,
               quarn_cos::object::Dict& resources);

namespace testing {
// Tests only: the next `items` glyph runs, paths or images the mark pass
// would cut are left in place, so that the verification pass must refuse.
void leave_next(std::uint64_t items);
}  // namespace testing

}  // namespace quarn_redact::interp

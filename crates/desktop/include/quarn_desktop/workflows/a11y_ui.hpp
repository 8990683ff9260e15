#pragma once
// The accessibility screens: the checker's options dialog, the results
// view of the Inspector, and the alternate-text dialog. They only read and
// change their own state here; what they ask for (a new check, the report,
// a fix, an edit) is returned and carried out by the application once the
// frame has drawn.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/rules.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_render/inspect/model.hpp"
#include "quarn_render/raster.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::theme {
struct Tokens;
}

namespace quarn_desktop::workflows::a11y_ui {

using quarn_a11y::Rule;
using quarn_a11y::RuleCategory;
using quarn_a11y::Status;
using quarn_engine::doc_state::DocId;

// The latest report, the one before it (same document, same options) and
// the view's own display state.
struct A11yState {
  std::optional<std::pair<DocId, quarn_a11y::Report>> report;
  std::optional<std::pair<DocId, quarn_a11y::Report>> previous;
  std::optional<quarn_a11y::Options> last_options;
  std::set<RuleCategory> collapsed;
  std::set<Rule> expanded;
  std::optional<Rule> explained;
};

// What the checker runs, kept for the program's run (never saved).
struct CheckerOptions {
  std::set<Rule> rules = quarn_a11y::Options::defaults().rules;
  std::size_t from_page = 1;  // 1-based
  std::size_t to_page = 1;
  RuleCategory category = RuleCategory::Document;
  bool all_pages = true;
  bool create_report = false;
  bool show_on_start = true;
};

// What the results view asks for; at most one per frame.
namespace action {
struct ShowTag {
  std::optional<std::size_t> page;
  std::optional<quarn_a11y::Box> rect;
  quarn_cos::object::ObjRef element;
};
struct Fix {
  Rule rule;
};
struct SkipRule {
  Rule rule;
};
struct CheckAgain {};
struct ShowReport {};
struct OpenOptions {};
struct GoToPage {
  std::size_t page = 0;
  std::optional<quarn_a11y::Box> rect;
};
}  // namespace action
using A11yAction = std::variant<action::ShowTag, action::Fix, action::SkipRule, action::CheckAgain,
                                action::ShowReport, action::OpenOptions, action::GoToPage>;

// The alternate-text dialog's draft: one text and one decorative flag per
// figure, all saved together.
struct AltDraft {
  DocId doc{};
  std::vector<quarn_a11y::alt::Figure> figures;
  std::vector<std::string> texts;
  std::vector<bool> decorative;
  std::size_t index = 0;
  // The shown figure's picture, loaded by the application; `preview_index`
  // is the figure it shows (also when it could not be drawn).
  std::optional<std::size_t> preview_index;
  std::optional<weft_ui::tk::TextureId> preview;
  weft_ui::tk::Vec2 preview_pixels{};
};

// ---- Rules of the workflow, kept apart from drawing ----

// The options a check runs with: the chosen rules and, unless every page
// is checked, the range limited to the document (zero pages count as one).
quarn_a11y::Options check_options(const CheckerOptions& options, std::size_t page_count);
// Limits the range to the document as the dialog shows it.
void clamp_range(CheckerOptions& options, std::size_t page_count);
bool same_options(const quarn_a11y::Options& a, const quarn_a11y::Options& b);
// The toast after a check: counts are of rules, not findings.
std::string check_toast(const quarn_a11y::Report& report);
// The summary line of the results view.
std::string summary_label(const quarn_a11y::Report& report);
// "Compare" lines: the four status counts, then each rule whose status or
// number of findings changed.
std::vector<std::string> compare_lines(const quarn_a11y::Report& before, const quarn_a11y::Report& now);
// The report's file name: trailing ".pdf", then trailing ".PDF", removed.
std::string report_file_name(std::string_view document_name);
// The batch that saves the draft, or none when nothing changed.
std::optional<quarn_engine::edit::Edit> alt_edit(const AltDraft& draft);
// The part of the page a figure's preview draws: the figure's box as the
// page is shown (turned with it), at a scale that fits 380 x 220 points,
// as a pixel tile of the whole page at that scale. None when the box is
// not on the page.
std::optional<quarn_render::raster::RenderRequest> preview_request(const quarn_render::inspect::model::PageInfo& page,
                                                                   std::size_t index, const quarn_a11y::Box& rect,
                                                                   float pixels_per_point);
// Whether "Fix" offers itself for the rule in this state.
bool fix_offered(Rule rule, Status status);
// The header of a category: its name with the number of failed rules.
std::string category_label(RuleCategory category, std::size_t failed);

// ---- Drawing ----

struct OptionsResult {
  bool start = false;
  bool cancel = false;
};
// The checker options dialog's body; edits `options` in place.
OptionsResult options_body(weft_ui::tk::Ui& ui, CheckerOptions& options, std::size_t page_count);

struct AltResult {
  bool save = false;
  bool close = false;
};
AltResult alt_body(weft_ui::tk::Ui& ui, AltDraft& draft);

// The results view for the active document.
std::optional<A11yAction> panel(weft_ui::tk::Ui& ui, const theme::Tokens& tokens, A11yState& state, DocId active);

}  // namespace quarn_desktop::workflows::a11y_ui

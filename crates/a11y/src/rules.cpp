/*
 * Holds the wording and grouping of the accessibility rules and the text handling for findings. A
 * compile-time table carries one row per rule, and small lookup functions read it by the rule's
 * numeric value, so table order and enum order have to agree. Findings keep both a filled-in
 * English text and the template with its arguments, which lets them be worded again later in
 * another language. Report lookups and the default rule selection build on the same types.
 */
#include "quarn_a11y/rules.hpp"

#include <algorithm>

namespace quarn_a11y {
namespace {

// The id is the text form that rule_from_id reads back, so two rows must not share one: the
// earlier would win. Name and description are also what the HTML report passes to its translator,
// so a reworded string reaches it as a different input.
struct RuleText {
  Rule rule;
  std::string_view id;
  RuleCategory category;
  std::string_view name;
  std::string_view description;
  std::string_view explanation;
};

using C = RuleCategory;

// Rows stand in enum order, because row() indexes by the rule's value and never looks at the rule
// field. Swapping two rows would give both rules the other's texts, while rule_from_id would still
// return the rule written in the row. Too many rows fail to compile, but a missing one leaves an
// empty last row without an error.
constexpr std::array<RuleText, kRuleCount> kTable{{
    {Rule::PermissionFlag, "permission-flag", C::Document, "Accessibility permission flag",
     "Accessibility permission flag is set",
     "Security settings must allow assistive technology to read the content (\"Enable text access for "
     "screen reader devices\"). Change the document's security to allow it."},
    {Rule::ImageOnly, "image-only", C::Document, "Image-only PDF", "Document is not image-only PDF",
     "Pages that are only pictures of text can't be read aloud or searched. Recognize text (OCR) to add a "
     "text layer."},
    {Rule::TaggedPdf, "tagged-pdf", C::Document, "Tagged PDF", "Document is tagged PDF",
     "Tags give the document a logical structure that assistive technology follows. Tag the document "
     "(Automatically tag PDF)."},
    {Rule::LogicalReadingOrder, "logical-reading-order", C::Document, "Logical Reading Order",
     "Document structure provides a logical reading order",
     "Check that the tags read in the order a sighted reader would. Use the Reading Order tool or the Tags "
     "panel to correct it."},
    {Rule::PrimaryLanguage, "primary-language", C::Document, "Primary language", "Text language is specified",
     "Screen readers choose their voice from the document's language. Set it in Document Properties > "
     "Advanced > Language."},
    {Rule::Title, "title", C::Document, "Title", "Document title is showing in title bar",
     "The window should show a meaningful title rather than the file name. Set a title and Initial View > "
     "Show: Document Title."},
    {Rule::Bookmarks, "bookmarks", C::Document, "Bookmarks", "Bookmarks are present in large documents",
     "Documents of more than 20 pages need bookmarks for navigation. Add bookmarks for the main sections."},
    {Rule::ColorContrast, "color-contrast", C::Document, "Color contrast",
     "Document has appropriate color contrast",
     "Text must contrast enough with its background for people with low vision. Check the colours by eye "
     "or with a contrast tool."},
    {Rule::TaggedContent, "tagged-content", C::PageContent, "Tagged content", "All page content is tagged",
     "Everything on a page must be tagged or marked as an artifact (decoration, headers, footers). Tag the "
     "untagged content."},
    {Rule::TaggedAnnotations, "tagged-annotations", C::PageContent, "Tagged annotations",
     "All annotations are tagged",
     "Comments, links and fields must be in the tag tree to be announced. Tag the annotations."},
    {Rule::TabOrder, "tab-order", C::PageContent, "Tab order", "Tab order is consistent with structure order",
     "Pages with links, comments or fields should tab in structure order. The fix sets each page's tab "
     "order to Use Document Structure."},
    {Rule::CharacterEncoding, "character-encoding", C::PageContent, "Character encoding",
     "Reliable character encoding is provided",
     "Fonts must map their characters to Unicode so text can be read and copied. Fix the fonts or recreate "
     "the PDF."},
    {Rule::TaggedMultimedia, "tagged-multimedia", C::PageContent, "Tagged multimedia",
     "All multimedia objects are tagged",
     "Video, sound and rich media must be tagged to be announced. Tag the multimedia annotations."},
    {Rule::ScreenFlicker, "screen-flicker", C::PageContent, "Screen flicker",
     "Page will not cause screen flicker",
     "Animation that flashes can cause seizures. Check scripts and media for flicker."},
    {Rule::Scripts, "scripts", C::PageContent, "Scripts", "No inaccessible scripts",
     "Scripted content must be usable with a keyboard and assistive technology. Check the document's "
     "scripts."},
    {Rule::TimedResponses, "timed-responses", C::PageContent, "Timed responses",
     "Page does not require timed responses",
     "People may need more time to respond. Check that nothing has a time limit."},
    {Rule::NavigationLinks, "navigation-links", C::PageContent, "Navigation links",
     "Navigation links are not repetitive",
     "Repeated navigation links should be skippable. Check links that appear on every page."},
    {Rule::TaggedFormFields, "tagged-form-fields", C::Forms, "Tagged form fields",
     "All form fields are tagged",
     "Form fields must be in the tag tree (Form tags) to be announced. Tag the form fields."},
    {Rule::FieldDescriptions, "field-descriptions", C::Forms, "Field descriptions",
     "All form fields have description",
     "Each field needs a tooltip that says what to enter. Add one in Field Properties > General > "
     "Tooltip."},
    {Rule::FiguresAltText, "figures-alt-text", C::AlternateText, "Figures alternate text",
     "Figures require alternate text",
     "Pictures need alternate text that describes them, or must be marked decorative. Add alternate text "
     "to each figure."},
    {Rule::NestedAltText, "nested-alt-text", C::AlternateText, "Nested alternate text",
     "Alternate text that will never be read",
     "Alternate text inside an element that already has alternate text is never read. Remove the inner "
     "alternate text."},
    {Rule::AltTextAssociated, "alt-text-associated", C::AlternateText, "Associated with content",
     "Alternate text must be associated with some content",
     "Alternate text on an element without page content is never reached. Remove it or attach the element "
     "to content."},
    {Rule::AltTextHidesAnnotation, "alt-text-hides-annotation", C::AlternateText, "Hides annotation",
     "Alternate text should not hide annotation",
     "Alternate text on an element that contains a link or field hides that annotation from assistive "
     "technology. Move the alternate text."},
    {Rule::OtherElementsAltText, "other-elements-alt-text", C::AlternateText, "Other elements alternate text",
     "Other elements that require alternate text",
     "Formulas and similar non-text elements need alternate text. Add alternate text to them."},
    {Rule::TableRows, "table-rows", C::Tables, "Rows", "TR must be a child of Table, THead, TBody, or TFoot",
     "Table rows belong directly in a table or its head, body or foot. Fix the table's tags."},
    {Rule::TableCells, "table-cells", C::Tables, "TH and TD", "TH and TD must be children of TR",
     "Table cells belong in a row. Fix the table's tags."},
    {Rule::TableHeaders, "table-headers", C::Tables, "Headers", "Tables should have headers",
     "Header cells (TH) tell listeners what each column or row holds. Mark the header cells."},
    {Rule::TableRegularity, "table-regularity", C::Tables, "Regularity",
     "Tables must contain the same number of columns in each row and rows in each column",
     "Irregular tables confuse cell navigation. Give every row the same number of cells (counting "
     "spans)."},
    {Rule::TableSummary, "table-summary", C::Tables, "Summary", "Tables must have a summary",
     "A summary describes the table's purpose and layout. Add a Summary attribute to each table."},
    {Rule::ListItems, "list-items", C::Lists, "List items", "LI must be a child of L",
     "List items belong in a list. Fix the list's tags."},
    {Rule::LblLBody, "lbl-lbody", C::Lists, "Lbl and LBody", "Lbl and LBody must be children of LI",
     "List labels and bodies belong in a list item. Fix the list's tags."},
    {Rule::HeadingNesting, "heading-nesting", C::Headings, "Appropriate nesting", "Appropriate nesting",
     "Heading levels shouldn't skip (an H1 followed by an H3). Retag the headings."},
}};

// Counts up from 0, which relies on the rules being numbered 0 to kRuleCount - 1 without gaps. It
// is a constant of static lifetime, so the span handed out by all_rules stays valid for the whole
// run.
constexpr std::array<Rule, kRuleCount> kRules = [] {
  std::array<Rule, kRuleCount> rules{};
  for (std::size_t i = 0; i < kRuleCount; ++i) rules[i] = static_cast<Rule>(i);
  return rules;
}();

// The order here is the order of the sections in the HTML report; a category left out would drop
// its rules' results from the tables there.
constexpr std::array<RuleCategory, kCategoryCount> kCategories{
    C::Document, C::PageContent, C::Forms, C::AlternateText, C::Tables, C::Lists, C::Headings};

// Maps a rule to its table row. A value past the end, such as one cast from a bad number, falls
// back to row 0, so the lookups below return the first rule's data instead of reading outside the
// table.
const RuleText& row(Rule rule) {
  auto i = static_cast<std::size_t>(rule);
  return kTable[i < kRuleCount ? i : 0];
}

}  // namespace

std::span<const Rule> all_rules() {
  return kRules;
}
std::span<const RuleCategory> all_categories() {
  return kCategories;
}

std::string_view name(Rule rule) {
  return row(rule).name;
}
std::string_view description(Rule rule) {
  return row(rule).description;
}
std::string_view explanation(Rule rule) {
  return row(rule).explanation;
}
RuleCategory category(Rule rule) {
  return row(rule).category;
}
std::string_view id(Rule rule) {
  return row(rule).id;
}

std::optional<Rule> rule_from_id(std::string_view text) {
  for (const auto& r : kTable)
    if (r.id == text) return r.rule;
  return std::nullopt;
}

// Numbers are zero-based, so kRuleCount itself is already refused; the range is checked before the
// cast.
std::optional<Rule> rule_from_number(std::size_t number) {
  if (number >= kRuleCount) return std::nullopt;
  return static_cast<Rule>(number);
}

bool fixable(Rule rule) {
  return rule == Rule::PrimaryLanguage || rule == Rule::Title || rule == Rule::TabOrder;
}

std::string_view name(RuleCategory category) {
  switch (category) {
    case C::Document:
      return "Document";
    case C::PageContent:
      return "Page Content";
    case C::Forms:
      return "Forms";
    case C::AlternateText:
      return "Alternate Text";
    case C::Tables:
      return "Tables";
    case C::Lists:
      return "Lists";
    case C::Headings:
      return "Headings";
  }
  return "Document";
}

// Untranslated identifier for a status. The HTML report uses it as a CSS class, so each name must
// stay free of spaces and match the style sheet there; "Needs manual check" from display_name
// would split into three classes.
std::string_view debug_name(Status status) {
  switch (status) {
    case Status::Passed:
      return "Passed";
    case Status::Failed:
      return "Failed";
    case Status::Manual:
      return "Manual";
    case Status::Skipped:
      return "Skipped";
  }
  return "Passed";
}

std::string_view display_name(Status status) {
  switch (status) {
    case Status::Passed:
      return "Passed";
    case Status::Failed:
      return "Failed";
    case Status::Manual:
      return "Needs manual check";
    case Status::Skipped:
      return "Skipped";
  }
  return "Passed";
}

// Fills {name} placeholders in one left-to-right pass. With the arguments {n}=3 and {d}=1, "H{n}
// follows an H{d}" becomes "H3 follows an H1". Argument names include their braces, and the first
// of two equal names wins. Inserted values aren't scanned again, so a brace inside a value stays
// as it is.
std::string say(std::string_view template_text, const Args& args) {
  std::string out;
  std::string_view rest = template_text;
  while (true) {
    auto open = rest.find('{');
    if (open == std::string_view::npos) {
      out += rest;
      break;
    }
    out += rest.substr(0, open);
    auto close = rest.find('}', open);
    if (close == std::string_view::npos) {
      // An opening brace without a closing one is ordinary text, so the remainder is kept as it
      // stands.
      out += rest.substr(open);
      break;
    }
    std::string_view key = rest.substr(open, close - open + 1);
    auto pair = std::find_if(args.begin(), args.end(), [&](const auto& p) { return p.first == key; });
    // An unknown placeholder stays visible with its braces instead of vanishing from the sentence.
    out += pair != args.end() ? std::string_view(pair->second) : key;
    rest = rest.substr(close + 1);
  }
  return out;
}

namespace {

// Replaces from left to right and continues after the inserted text, so a replacement that
// contains the searched text is not expanded again. The searched text must not be empty: it would
// be found at the same position forever.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    auto found = text.find(what, at);
    if (found == std::string_view::npos) break;
    out += text.substr(at, found - at);
    out += with;
    at = found + what.size();
  }
  out += text.substr(at);
  return out;
}

// Stands for the inner sentence of a nested finding, and is also the argument name by which said()
// recognises one.
constexpr std::string_view kWhat = "{what}";

}  // namespace

// The English text has to be built before the arguments and the template are moved into the
// finding, since their contents can't be relied on afterwards.
Finding Finding::make(std::optional<std::size_t> page, std::string template_text, Args args) {
  Finding f;
  f.page = page;
  f.text = say(template_text, args);
  f.args = std::move(args);
  f.template_ = std::move(template_text);
  return f;
}

// Makes a finding whose template holds a second template in {what}. The inner one is inserted
// first and the placeholders are filled afterwards, so that those inside it are filled too: "{ty}
// element: {what}" with "H{n} follows an H{d}" becomes "H3 element: H3 follows an H1".
Finding Finding::nested(std::optional<std::size_t> page, std::string template_text, std::string_view what,
                        Args args) {
  Finding f;
  f.page = page;
  f.text = say(replace_all(template_text, kWhat, what), args);
  // Keeps the inner template unfilled among the arguments, where said() finds it and can translate
  // it on its own.
  args.emplace_back(std::string(kWhat), std::string(what));
  f.args = std::move(args);
  f.template_ = std::move(template_text);
  return f;
}

// Repeats the wording in another language from the stored template. Outer and inner template are
// translated separately while their placeholders are still in place, so the translator sees the
// same fixed sentences whatever the page or element; the values go in last.
std::string Finding::said(const Translate& translate) const {
  std::string text = translate(template_);
  auto what = std::find_if(args.begin(), args.end(), [](const auto& p) { return p.first == kWhat; });
  if (what != args.end()) text = replace_all(text, kWhat, translate(what->second));
  return say(text, args);
}

std::size_t Report::count(Status status) const {
  return static_cast<std::size_t>(
      std::count_if(results.begin(), results.end(), [&](const RuleResult& r) { return r.status == status; }));
}

// Returns the first match, or null when the rule has no result. The pointer leads into the
// report's own results, so it goes stale once they are changed or destroyed.
const RuleResult* Report::result(Rule rule) const {
  for (const auto& r : results)
    if (r.rule == rule) return &r;
  return nullptr;
}

// Selects from kRules, so a newly added rule is switched on unless it is excluded here as
// ColorContrast is.
Options Options::defaults() {
  Options o;
  for (Rule r : kRules)
    if (r != Rule::ColorContrast) o.rules.insert(r);
  return o;
}

}  // namespace quarn_a11y

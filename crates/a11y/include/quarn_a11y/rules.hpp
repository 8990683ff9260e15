#pragma once
// The vocabulary of the accessibility checker: the fixed table of rules with
// their texts, the statuses a rule ends in, findings worded from templates,
// per-rule results, the report and the options that choose what to check.
// Nothing here reads a document.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/object_ref.hpp"

namespace quarn_a11y {

// Values 0 to 31; rules sort in table order.
enum class Rule : std::uint8_t {
  PermissionFlag,
  ImageOnly,
  TaggedPdf,
  LogicalReadingOrder,
  PrimaryLanguage,
  Title,
  Bookmarks,
  ColorContrast,
  TaggedContent,
  TaggedAnnotations,
  TabOrder,
  CharacterEncoding,
  TaggedMultimedia,
  ScreenFlicker,
  Scripts,
  TimedResponses,
  NavigationLinks,
  TaggedFormFields,
  FieldDescriptions,
  FiguresAltText,
  NestedAltText,
  AltTextAssociated,
  AltTextHidesAnnotation,
  OtherElementsAltText,
  TableRows,
  TableCells,
  TableHeaders,
  TableRegularity,
  TableSummary,
  ListItems,
  LblLBody,
  HeadingNesting,
};

inline constexpr std::size_t kRuleCount = 32;

enum class RuleCategory : std::uint8_t {
  Document,
  PageContent,
  Forms,
  AlternateText,
  Tables,
  Lists,
  Headings,
};

inline constexpr std::size_t kCategoryCount = 7;

enum class Status : std::uint8_t {
  Passed,
  Failed,
  Manual,
  Skipped,
};

// Every rule in table order; a rule's position is its number.
std::span<const Rule> all_rules();
// Every category in display order.
std::span<const RuleCategory> all_categories();

std::string_view name(Rule rule);
std::string_view description(Rule rule);
std::string_view explanation(Rule rule);
RuleCategory category(Rule rule);
// The identifier the automation tools name the rule by ("tagged-pdf").
std::string_view id(Rule rule);
std::optional<Rule> rule_from_id(std::string_view id);
// The rule with the given number, 0 to 31.
std::optional<Rule> rule_from_number(std::size_t number);
// Rules the document fixes can repair: primary language, title, tab order.
bool fixable(Rule rule);

std::string_view name(RuleCategory category);

// "Passed", "Failed", "Manual", "Skipped".
std::string_view debug_name(Status status);
// "Passed", "Failed", "Needs manual check", "Skipped".
std::string_view display_name(Status status);

using Args = std::vector<std::pair<std::string, std::string>>;
using Translate = std::function<std::string(std::string_view)>;
// left, bottom, right, top in user space.
using Box = std::array<double, 4>;

// Fills braced placeholders from the pairs: the first pair whose placeholder
// (braces included) matches wins; an unmatched placeholder stays; inserted
// values are not scanned again.
std::string say(std::string_view template_text, const Args& args);

struct Finding {
  std::optional<std::size_t> page;
  std::optional<Box> rect;
  std::string text;
  Args args;
  // The English template; also the translation key.
  std::string template_;
  std::optional<quarn_cos::object::ObjRef> element;

  // A finding made from a template and pairs; `text` is filled in.
  static Finding make(std::optional<std::size_t> page, std::string template_text, Args args);
  // A template holding "{what}": the text for it goes in before the other
  // placeholders are filled, and is kept as the pair "{what}".
  static Finding nested(std::optional<std::size_t> page, std::string template_text, std::string_view what,
                        Args args);

  // The sentence in the user's language: the template and the "{what}" text
  // are translated, the other values are inserted as they are.
  std::string said(const Translate& translate) const;

  bool operator==(const Finding&) const = default;
};

struct RuleResult {
  std::vector<Finding> findings;
  Status status = Status::Passed;
  Rule rule = Rule::PermissionFlag;
};

struct Report {
  std::vector<RuleResult> results;

  // Number of results (not findings) with the status.
  std::size_t count(Status status) const;
  const RuleResult* result(Rule rule) const;
};

struct Options {
  // Zero-based page indices; absent means every page.
  std::optional<std::vector<std::size_t>> pages;
  std::set<Rule> rules;

  // Every page, every rule except ColorContrast.
  static Options defaults();
};

}  // namespace quarn_a11y

#pragma once
// The editable copy of one form field behind the field properties sheet.
// The sheet's controls edit only the draft; confirming it turns what differs
// from the copy taken at opening into one set of field-property changes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_forms/actions.hpp"
#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/author/look.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_desktop::tools::prepare::draft {

// Field flags the Options tab edits (values in /Ff).
inline constexpr std::uint32_t kPassword = 8192;
inline constexpr std::uint32_t kEdit = 262144;
inline constexpr std::uint32_t kSort = 524288;
inline constexpr std::uint32_t kFileSelect = 1048576;
inline constexpr std::uint32_t kMultiSelect = 2097152;
inline constexpr std::uint32_t kDoNotSpellCheck = 4194304;
inline constexpr std::uint32_t kDoNotScroll = 8388608;
inline constexpr std::uint32_t kComb = 16777216;
inline constexpr std::uint32_t kRichText = 33554432;  // RadiosInUnison on radio buttons
inline constexpr std::uint32_t kCommitOnSelChange = 67108864;

// The action being composed in the Actions tab: a trigger (0 Mouse Up …
// 5 On Blur), a kind (0 JavaScript, 1 web link, 2 reset, 3 menu item,
// 4 page, 5 show, 6 hide, 7 submit) and the value typed for it.
struct ActionDraft {
  std::uint8_t trigger = 0;
  std::uint8_t kind = 0;
  std::string text;
  // What the last Add or Update refused, and why: shown while the editor
  // still holds that trigger, kind and value.
  struct Refused {
    std::uint8_t trigger = 0, kind = 0;
    std::string text, message;
    bool of(const ActionDraft& d) const { return d.trigger == trigger && d.kind == kind && d.text == text; }
  };
  std::optional<Refused> refused;

  // The action the draft stands for, or the message that says what is
  // missing ("Enter a URL", "Enter a page number", "Enter the field names").
  std::variant<quarn_forms::actions::FieldAction, std::string> action() const;
};

struct FieldDraft {
  std::string full_name;  // the field at opening; not edited
  std::string name;
  std::string tooltip;
  std::string caption;
  std::vector<std::string> items;
  std::string new_item;
  std::string default_value;
  std::string on_state;
  std::string export_value;
  std::vector<std::string> other_names;
  // The field's mouse and focus actions, at most one per trigger once
  // edited, kept in trigger order; how many more each trigger's chain held.
  std::vector<quarn_forms::actions::TriggerAction> actions;
  ActionDraft action_draft;
  std::vector<quarn_forms::actions::ChainCount> chains;
  // The action of `actions` being edited, by its trigger.
  std::optional<quarn_forms::actions::Trigger> editing;
  quarn_forms::af::Format format;
  quarn_forms::af::Validate validate;
  quarn_forms::af::Calculate calculate;
  std::optional<quarn_forms::author::look::Look> look;
  std::size_t widget = 0;
  std::uint32_t max_len = 0;
  bool limit = false;
  std::uint32_t alignment = 0;
  double font_size = 0;
  double left = 0, bottom = 0, width = 0, height = 0;
  std::uint32_t rotation = 0;
  std::uint32_t flags = 0;
  bool read_only = false;
  bool required = false;
  bool multiline = false;
  bool locked = false;
  quarn_forms::FieldKind kind = quarn_forms::FieldKind::Text;
  std::optional<quarn_forms::author::look::CheckStyle> check_style;
  std::uint8_t tab = 0;
  // The document the sheet edits, and its change counter when it opened.
  std::uint64_t document = 0;
  std::uint64_t revision = 0;
  // The draft as it was at opening: the base of `props`.
  std::shared_ptr<const FieldDraft> baseline;

  // The draft of widget `widget` of `field`, its baseline a copy of it.
  static FieldDraft of(const quarn_forms::Field& field, std::size_t widget);
  // Takes a fresh baseline from the draft as it stands (after the opener
  // filled in the look, the check style and the other names).
  void settle();
  // What differs from the baseline; none when nothing does.
  std::optional<quarn_forms::author::FieldProps> props() const;
  // The comb's conditions, kept while the Comb flag is set: a limit (10
  // when there was none), and no multi-line, password or file selection.
  void keep_comb();
};

// The size before the last "Tf" of a default-appearance text; 0 (automatic)
// when there is none or it is not a finite, non-negative number.
double da_size(std::string_view da);
// The font resource name before the last "Tf", without its slashes; "Helv"
// without any.
std::string da_font(std::string_view da);

}  // namespace quarn_desktop::tools::prepare::draft

#pragma once
// The actions of form fields: what a field's widgets do on mouse and focus
// triggers (listed, described and replaced as FieldAction values), and the
// reading of the standard actions and push-button actions that the field
// reader puts into each Field record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_forms::actions {

enum class Trigger : std::uint8_t { MouseUp, MouseDown, MouseEnter, MouseExit, OnFocus, OnBlur };

// Every listing walks the triggers in this order.
inline constexpr std::array<Trigger, 6> kTriggers{Trigger::MouseUp,   Trigger::MouseDown, Trigger::MouseEnter,
                                                  Trigger::MouseExit, Trigger::OnFocus,   Trigger::OnBlur};

// The id the automation tools use ("mouse_up", "on_blur", ...).
std::string_view id(Trigger trigger);
// The trigger of an id, compared exactly; none for any other text.
std::optional<Trigger> from_id(std::string_view id);

struct FieldAction {
  struct JavaScript {
    std::string script;
    bool operator==(const JavaScript&) const = default;
  };
  struct Uri {
    std::string url;
    bool operator==(const Uri&) const = default;
  };
  // An empty list resets every field.
  struct ResetForm {
    std::vector<std::string> fields;
    bool operator==(const ResetForm&) const = default;
  };
  // A menu item such as "Print" or "NextPage".
  struct Named {
    std::string name;
    bool operator==(const Named&) const = default;
  };
  struct GoTo {
    std::size_t page = 0;  // 0-based
    bool operator==(const GoTo&) const = default;
  };
  struct Hide {
    std::vector<std::string> fields;
    bool hide = true;  // false shows the fields
    bool operator==(const Hide&) const = default;
  };
  struct SubmitForm {
    std::string url;
    bool operator==(const SubmitForm&) const = default;
  };
  // An action this program does not model (or cannot read); it is kept as
  // it stands when actions are written back.
  struct Other {
    std::string type;  // the /S name as text
    bool operator==(const Other&) const = default;
  };

  std::variant<JavaScript, Uri, ResetForm, Named, GoTo, Hide, SubmitForm, Other> value;

  // One line for the user, such as "Open a web link: https://example.com".
  std::string describe() const;

  bool operator==(const FieldAction&) const = default;
};

using TriggerAction = std::pair<Trigger, FieldAction>;
using ChainCount = std::pair<Trigger, std::size_t>;

// The action an action dictionary stands for; none when the object is not
// a dictionary with a direct /S name, or for a go-to whose destination is
// not a page of the document (a named destination, say). Field lists keep
// only their strings, and a script that does not decode is the empty one.
std::optional<FieldAction> read(const quarn_cos::document::Document& document,
                                const quarn_cos::object::Object& action,
                                const std::vector<quarn_cos::object::ObjRef>& pages,
                                quarn_cos::budget::DecodeBudget& budget);

// The string texts of a string or array object (other elements skipped).
std::vector<std::string> texts(const quarn_cos::document::Document& document,
                               const quarn_cos::object::Object& object);

// The action dictionary written for an action (without /Next); a go-to
// beyond the last page is refused. `Other` cannot be written.
std::expected<quarn_cos::object::Dict, FormError> write(const FieldAction& action,
                                                        const std::vector<quarn_cos::object::ObjRef>& pages);

// The trigger actions of the field's first widget, in trigger order. An
// action that cannot be read is listed as `Other`, so that writing the
// listing back leaves it as it is.
std::expected<std::vector<TriggerAction>, FormError> field_actions(
    const quarn_cos::document::Document& document, std::string_view name);

// Per trigger of the first widget, how many further actions are chained
// behind its action through /Next (at most 1000; each object counted once).
std::expected<std::vector<ChainCount>, FormError> field_action_chains(
    const quarn_cos::document::Document& document, std::string_view name);

// Replaces the trigger actions of every widget of the field: a trigger
// without an entry loses its action, `Other` keeps the present one, an
// action equal to the present one changes nothing, and a replaced action
// keeps the /Next chain that followed it. The first entry of a trigger
// counts.
std::expected<void, FormError> set_field_actions(quarn_cos::document::Document& document,
                                                 std::string_view name,
                                                 const std::vector<TriggerAction>& actions);

}  // namespace quarn_forms::actions

namespace quarn_forms::af {
struct ButtonAction;
}  // namespace quarn_forms::af

namespace quarn_forms::read {

// The JavaScript of an action dictionary: /JS as a text string, or a stream
// decoded under the allowance and read as UTF-8. The action type is not
// looked at.
std::optional<std::string> script(const quarn_cos::document::Document& document,
                                  const quarn_cos::object::Object& action,
                                  quarn_cos::budget::DecodeBudget& allowance);

// The standard format, keystroke, validation and calculation actions of a
// field: its own /AA, or the /AA of its only widget.
af::Actions actions_of(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& field,
                       const std::vector<quarn_cos::object::ObjRef>& widgets,
                       quarn_cos::budget::DecodeBudget& allowance);

// What pressing a push button does: its own /A or /AA /U, else those of its
// first widget that has one.
std::optional<af::ButtonAction> button_action(const quarn_cos::document::Document& document,
                                              const quarn_cos::object::Dict& field,
                                              const std::vector<quarn_cos::object::ObjRef>& widgets,
                                              const std::vector<quarn_cos::object::ObjRef>& pages,
                                              quarn_cos::budget::DecodeBudget& allowance);

// The full field name an item of an action's field list stands for: a
// string or name as it is, a reference to a field dictionary as the partial
// names of it and its ancestors joined by ".".
std::optional<std::string> field_list_name(const quarn_cos::document::Document& document,
                                           const quarn_cos::object::Object& item);

}  // namespace quarn_forms::read

#pragma once
// What crosses between the XFA runner and one XFA script run: the form tree
// the script may see and change, the event it runs for, the document facts,
// the effects it leaves behind, and the outcome of the run. Plain values: a
// run works on its own copy and hands copies back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_js/clip.hpp"

#include "quarn_js/model.hpp"

namespace quarn_js::xfa::model {

// Node kinds; their numbers are their positions.
enum class NodeKind : std::uint8_t { Form, Subform, Field, ExclGroup, Draw, Area };

// Unicode White_Space, and a text without it at either end (an ill-formed
// byte is not white space).
bool is_white(char32_t cp);
std::string_view trim_white(std::string_view text);

// The script class name of a kind: "form", "subform", "field", "exclGroup",
// "draw", "area".
std::string_view class_name(NodeKind kind);

// One form object handed to a script run. A node with only a name, a kind and
// children is valid: every other part may stay empty.
struct XfaNode {
  std::string name;                       // empty for an unnamed object
  std::string som;                        // full SOM path, with instance indexes
  std::string value;                      // data text; empty when none
  std::optional<std::string> formatted;   // the value through the display picture
  std::string presence;                   // empty means visible
  std::string access;                     // empty means open
  std::vector<XfaNode> children;          // document order
  std::optional<std::uint64_t> occur_max;  // absent: unbounded
  std::uint64_t occur_min = 0;
  std::uint64_t instance_index = 0;       // among the instances of its name, from 0
  bool numeric = false;                   // the value reads as a number when it parses as one
  bool repeatable = false;                // an instance of a repeatable subform
  std::optional<NodeKind> kind;           // absent counts as subform
};

// The event a script runs for, four texts in this order.
struct XfaEvent {
  std::string activity;   // the event name, such as "click"
  std::string target;     // SOM path of the node whose script runs
  std::string new_text;   // the field's new text
  std::string prev_text;  // the field's previous text
};

// The document facts scripts see; the pages count from 0.
struct HostInfo {
  std::string title;
  std::uint64_t current_page = 0;
  std::uint64_t page_count = 0;

  bool operator==(const HostInfo&) const = default;
};

// The effects a script records, one struct per kind.
namespace effect {
struct SetValue {
  std::string path;
  std::string value;
  bool operator==(const SetValue&) const = default;
};
struct SetPresence {
  std::string path;
  std::string presence;
  bool operator==(const SetPresence&) const = default;
};
struct SetAccess {
  std::string path;
  std::string access;
  bool operator==(const SetAccess&) const = default;
};
struct AddInstance {
  std::string path;  // of the new instance
  bool operator==(const AddInstance&) const = default;
};
struct RemoveInstance {
  std::string path;  // of the removed instance
  bool operator==(const RemoveInstance&) const = default;
};
// An alert: text, optional title, icon and button type, as the form-script
// host keeps it.
using Message = quarn_js::model::Message;
struct ResetData {
  std::vector<std::string> names;  // empty: no name given
  bool operator==(const ResetData&) const = default;
};
struct ShowPanel {
  std::uint8_t panel = 0;  // the panel of a show-or-hide menu item, 0 to 4
  bool operator==(const ShowPanel&) const = default;
};
struct Print {
  bool operator==(const Print&) const = default;
};
struct Save {
  bool operator==(const Save&) const = default;
};
struct GotoUrl {
  std::string url;
  bool operator==(const GotoUrl&) const = default;
};
struct SetFocus {
  std::string path;  // SOM path, or the text the script gave
  bool operator==(const SetFocus&) const = default;
};
struct Beep {
  bool operator==(const Beep&) const = default;
};
struct Recalculate {
  bool operator==(const Recalculate&) const = default;
};
struct Relayout {
  bool operator==(const Relayout&) const = default;
};
}  // namespace effect

// The alternatives keep the kinds' order: `index()` is the kind number
// (SetValue 0 ... Relayout 14).
using XfaEffect = std::variant<effect::SetValue, effect::SetPresence, effect::SetAccess,
                               effect::AddInstance, effect::RemoveInstance, effect::Message,
                               effect::ResetData, effect::ShowPanel, effect::Print, effect::Save,
                               effect::GotoUrl, effect::SetFocus, effect::Beep, effect::Recalculate,
                               effect::Relayout>;

// The bytes an effect charges to the run's text budget: its texts' byte
// lengths, each reset name 24 more; saturating.
std::uint64_t text_size(const XfaEffect& effect);

// The result of one XFA script run.
struct XfaOutcome {
  std::vector<XfaEffect> effects;    // in the order the host kept them
  std::vector<std::string> console;  // lines the script printed
  std::vector<std::string> notes;    // one per cap hit, then the result cut
  std::optional<std::string> error;  // the script could not run or failed
  std::optional<std::string> value;  // the final value as text
  bool abandoned = false;            // set only by the session
  std::optional<bool> truthy;        // the final value as a condition, where the language gives one
};

// Cuts the outcome's value to 65,536 characters; a cut adds the note
// "the script's result was longer than 65536 characters; it was cut".
void clip_result(XfaOutcome& outcome);

// The node names of a reset-data argument: comma-separated, each trimmed of
// Unicode white space and clipped, empty pieces and repeats left out, at
// most 200,000 names.
std::vector<std::string> reset_names(std::string_view text);

}  // namespace quarn_js::xfa::model

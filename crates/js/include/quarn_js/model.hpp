#pragma once
// What crosses between the engine and a form-script run: the fields as a
// script sees them, the document facts, the event, and everything the run
// hands back. Plain values: a run works on copies and returns copies.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quarn_js::model {

// One form field as a script sees it.
struct FieldState {
  std::string name;                 // full dotted name
  std::uint8_t kind = 0;            // see FieldKind names below
  std::vector<std::string> values;  // check boxes: the on-state that is on
  std::vector<std::string> defaults;
  std::vector<std::pair<std::string, std::string>> items;  // (export value, display text)
  std::optional<std::uint64_t> char_limit;
  std::optional<std::vector<std::string>> text_color;  // set by a script only
  std::optional<std::vector<std::string>> fill_color;
  std::uint32_t display = 0;  // 0 visible, 1 hidden, 2 noPrint, 3 noView
  bool readonly = false;
  bool required = false;

  bool operator==(const FieldState&) const = default;
};

// The kinds' numbers and the words scripts see for them.
inline constexpr const char* kKindNames[] = {"text",    "checkbox", "radiobutton", "combobox",
                                             "listbox", "button",   "signature"};

// The list a run reads; shared so that a caller can hand one list to many
// runs and keep the very list a run saw.
using Fields = std::vector<FieldState>;
using SharedFields = std::shared_ptr<const Fields>;

struct DocInfo {
  std::string file_name;
  std::vector<std::pair<std::string, std::string>> info;  // document information entries
  std::uint64_t page_count = 0;
  std::uint64_t page = 0;  // current page, from 0
  bool xfa = false;

  bool operator==(const DocInfo&) const = default;
};

// One alert.
struct Message {
  std::string text;
  std::optional<std::string> title;  // absent rather than empty
  std::uint8_t icon = 0;             // 0..3
  std::uint8_t type = 0;             // 0..3

  bool operator==(const Message&) const = default;
};

// Something the script asks the application to do after the run.
namespace request {
struct ResetForm {
  std::vector<std::string> names;  // empty: no names given
  bool operator==(const ResetForm&) const = default;
};
struct Print {
  bool operator==(const Print&) const = default;
};
struct GoToPage {
  std::uint64_t page = 0;
  bool operator==(const GoToPage&) const = default;
};
struct LaunchUrl {
  std::string url;
  bool operator==(const LaunchUrl&) const = default;
};
struct SubmitForm {
  std::string url;
  bool operator==(const SubmitForm&) const = default;
};
struct FocusField {
  std::string name;
  bool operator==(const FocusField&) const = default;
};
struct Beep {
  bool operator==(const Beep&) const = default;
};
struct SaveAs {
  bool operator==(const SaveAs&) const = default;
};
enum class Panel : std::uint8_t {
  Bookmarks = 0,
  Thumbnails = 1,
  Attachments = 2,
  Signatures = 3,
  Layers = 4
};
struct ShowPanel {
  Panel panel = Panel::Bookmarks;
  bool operator==(const ShowPanel&) const = default;
};
}  // namespace request

// The alternatives keep their tags' order (ResetForm is 0, ShowPanel is 8).
using Request = std::variant<request::ResetForm, request::Print, request::GoToPage, request::LaunchUrl,
                             request::SubmitForm, request::FocusField, request::Beep, request::SaveAs,
                             request::ShowPanel>;

// What the request costs of the run's text budget: the bytes of the texts
// it carries (24 more per reset name), saturating.
std::uint64_t request_cost(const Request& request);

// The event a script runs for.
struct Event {
  std::string name;
  std::string type;
  std::string value;
  std::string change;
  std::optional<std::string> target;  // full field name
  bool will_commit = false;

  static Event doc(std::string name);
  static Event field(std::string name, std::string target, std::string value);

  bool operator==(const Event&) const = default;
};

// Everything one run did. A run never fails: refusals, engine failures and
// script errors come back in `error`, with what was collected before them.
struct Outcome {
  std::string value;
  std::string change;
  std::vector<FieldState> changes;  // ascending field order, each once
  std::vector<Message> messages;
  std::vector<std::string> console;
  std::vector<Request> requests;
  std::vector<std::string> script_errors;  // by document-script position
  std::optional<std::string> error;
  std::optional<std::string> result;  // completion value as text; absent for undefined
  bool rc = true;
  // The error is the host's, not the script's: the engine could not start
  // or its worker crashed, so the script may not have run at all.
  bool host_failed = false;
};

}  // namespace quarn_js::model

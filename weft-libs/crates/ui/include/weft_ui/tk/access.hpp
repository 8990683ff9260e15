#pragma once
// The accessibility tree: one node per widget that reported itself this
// frame, rebuilt every frame. The control channel reports it and routes
// actions on nodes back as input events (event::Access).

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"

namespace weft_ui::tk {

enum class Role : std::uint8_t {
  Unknown,
  Window,
  Pane,
  Group,
  Label,
  Button,
  CheckBox,
  RadioButton,
  ComboBox,
  ListBox,
  ListBoxOption,
  Menu,
  MenuBar,
  MenuItem,
  MenuItemCheckBox,
  MenuItemRadio,
  Splitter,
  ScrollBar,
  Image,
  Tab,
  TextInput,
  Tooltip,
  ProgressIndicator,  // a bar of work done; its numeric value is the percentage
  Slider,             // a value moved along a range: numeric value within min and max
};
std::string_view role_name(Role role);

enum class Orientation : std::uint8_t { Horizontal, Vertical };

struct AccessNode {
  Id id;
  std::optional<Id> parent;
  Role role = Role::Unknown;
  std::string label;
  std::string value;                       // text value
  std::optional<std::string> description;  // e.g. a rail badge's text
  std::optional<std::string> access_key;   // mnemonic letter as one character
  std::optional<std::string> shortcut;     // keyboard-shortcut text
  std::optional<bool> toggled;
  bool toggled_mixed = false;  // a three-state control neither on nor off
  std::optional<bool> expanded;
  std::optional<bool> selected;
  std::optional<double> numeric_value;
  std::optional<double> min_value;
  std::optional<double> max_value;
  std::optional<double> step;
  std::optional<Orientation> orientation;
  std::optional<Id> labelled_by;
  Rect bounds = Rect::nothing();
  bool enabled = true;
  bool focusable = false;
  bool focused = false;
};

class AccessTree {
 public:
  // The node of `id`, created (in frame order) on first use this frame.
  AccessNode& node(Id id);
  AccessNode* find(Id id);
  const AccessNode* find(Id id) const;
  const std::vector<AccessNode>& nodes() const { return nodes_; }
  void clear();

 private:
  std::vector<AccessNode> nodes_;
  std::unordered_map<Id, std::size_t, IdHash> index_;
};

}  // namespace weft_ui::tk

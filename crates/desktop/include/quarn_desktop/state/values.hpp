#pragma once
// The values the application's state is named by: the left panel shown,
// the tool a pointer on the page drives, and the small choices dialogs and
// panels keep; the records that hold them belong to the options.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "quarn_desktop/prefs/values.hpp"
#include "quarn_desktop/state/comment_tool.hpp"

namespace quarn_desktop::state {

using Mode = prefs::Mode;

namespace left {
struct AllTools {
  bool operator==(const AllTools&) const = default;
};
struct Tool {
  std::string id;  // a tool-group id ("organize", "ocr_tables", …)
  bool operator==(const Tool&) const = default;
};
struct CalculationOrder {
  bool operator==(const CalculationOrder&) const = default;
};
}  // namespace left
using LeftPanel = std::variant<left::AllTools, left::Tool, left::CalculationOrder>;

// The tools a pointer on the page drives. The comment, measuring, Fill &
// Sign, form-field and stamp tools are named by their identifiers ("highlight",
// "area", "check", "checkbox", "TQSignHere") until their own modules give
// them types.
namespace tool {
#define QUARN_UNIT_TOOL(Name) \
  struct Name {               \
    bool operator==(const Name&) const = default; \
  }
QUARN_UNIT_TOOL(Select);
QUARN_UNIT_TOOL(Hand);
QUARN_UNIT_TOOL(Crop);
QUARN_UNIT_TOOL(EnhanceCamera);
QUARN_UNIT_TOOL(Redact);
QUARN_UNIT_TOOL(AddText);
QUARN_UNIT_TOOL(EditText);
QUARN_UNIT_TOOL(Link);
QUARN_UNIT_TOOL(MarqueeZoom);
QUARN_UNIT_TOOL(Snapshot);
QUARN_UNIT_TOOL(ColumnSelect);
#undef QUARN_UNIT_TOOL
struct Comment {
  state::comments::CommentTool tool;
  bool operator==(const Comment&) const = default;
};
struct Measure {
  std::string name;  // "distance", "perimeter", "area", "calibrate"
  bool operator==(const Measure&) const = default;
};
struct Fill {
  std::string name;  // "text", "check", …, "initials"
  bool operator==(const Fill&) const = default;
};
struct Field {
  std::string name;  // "text", "checkbox", …, "signature"
  bool operator==(const Field&) const = default;
};
struct Stamp {
  std::string kind;  // the stamp kind's full name, "TQSignHere", "Approved"
  bool operator==(const Stamp&) const = default;
};
struct CustomStamp {
  std::size_t index;  // into the preference custom_stamps
  bool operator==(const CustomStamp&) const = default;
};
struct SignArea {
  bool certify = false;
  bool operator==(const SignArea&) const = default;
};
}  // namespace tool

using QuickTool = std::variant<tool::Select, tool::Hand, tool::Comment, tool::Measure, tool::Crop, tool::EnhanceCamera,
                               tool::Fill, tool::Field, tool::Redact, tool::AddText, tool::EditText, tool::Stamp,
                               tool::CustomStamp, tool::Link, tool::SignArea, tool::MarqueeZoom, tool::Snapshot,
                               tool::ColumnSelect>;

// The payloads of the properties, page-marks and export dialogs, kept in
// the open dialog's payload byte.
enum class PropsTab : std::uint8_t { Description, InitialView, Security, Fonts, Custom, Advanced, SpaceAudit };
enum class MarkKind : std::uint8_t { HeaderFooter, Watermark, Background };
enum class ExportKind : std::uint8_t { Image, Text, AllImages };

enum class Side { Left, Right };

}  // namespace quarn_desktop::state

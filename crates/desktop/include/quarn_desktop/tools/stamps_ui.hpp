#pragma once
// Custom stamps: any PDF or picture file kept in the preferences as a
// reusable stamp, the "Create Custom Stamp" dialog that names one, the
// palette section that lists and arms them, and placing the armed one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/options/state.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::stamps_ui {

// One type for the stored record and the palette's entry.
using CustomStamp = prefs::CustomStamp;

// The largest stamp file kept: the preferences carry its bytes.
inline constexpr std::uint64_t kMaxStampBytes = prefs::kMaxCustomStampBytes;

// The stamp being created: the file, and the name and category the dialog
// edits.
struct StampDraft {
  std::string file;
  std::string category;
  std::string name;
  std::shared_ptr<const quarn_cos::Contents> bytes;
};

// The file name up to its last ".", or all of it without one.
std::string stamp_name(std::string_view file);

// The distinct categories in byte order.
std::vector<std::string> categories(std::span<const CustomStamp> stamps);

// A draft of the file for the list: the category of the newest stamp, or
// "My stamps" for the first.
StampDraft draft_for(std::string file, std::shared_ptr<const quarn_cos::Contents> bytes,
                     std::span<const CustomStamp> stamps);

// The record the draft becomes: name and category trimmed, page 0; none
// while either is blank.
std::optional<CustomStamp> stamp_of(const StampDraft& draft);

// The dialog's body: (OK clicked, Cancel clicked).
std::pair<bool, bool> create_body(weft_ui::tk::Ui& ui, StampDraft& draft, std::span<const CustomStamp> stamps,
                                  weft_ui::tk::Color32 note);

// What the palette section was asked this frame.
struct PaletteAsks {
  std::optional<std::size_t> arm;
  std::optional<std::size_t> remove;
  bool create = false;
};
PaletteAsks palette_section(weft_ui::tk::Ui& ui, std::span<const CustomStamp> stamps, const state::QuickTool& tool,
                            weft_ui::tk::Color32 caption);

}  // namespace quarn_desktop::tools::stamps_ui

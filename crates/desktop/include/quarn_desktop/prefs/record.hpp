#pragma once
// The preferences record: every user preference with the remembered recent
// files, views, last session, signature, stamps and actions, as one JSON
// object written compactly with its members in byte order of their keys.
//
// Reading is tolerant: each member is read on its own, and a missing or
// unreadable member keeps its default; unknown members are ignored; text
// that is not JSON changes nothing. Preferences never stop the program from
// starting.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_desktop/prefs/last_session.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/prefs/values.hpp"

namespace quarn_desktop::prefs {

inline constexpr std::size_t kMaxRecentLimit = 50;
inline constexpr std::size_t kMaxPinnedFolders = 8;
inline constexpr std::size_t kMaxRecentFonts = 10;
inline constexpr std::size_t kAuthorChars = 200;

using Bytes = std::shared_ptr<const quarn_cos::Contents>;

struct Preferences {
  // Carried for the subsystems that own their form: each owner writes its
  // value here before persisting and reads it back after restoring.
  nlohmann::json side_panels;   // the side panels' layout
  nlohmann::json ocr;           // the Recognize Text dialog's settings (null when missing)
  nlohmann::json redact_prefs;  // the redaction mark settings
  std::optional<bool> tools_open;  // the side panels' switch, when the stored layout says

  std::optional<std::size_t> docking_right;  // index into kRightPanels
  std::optional<std::string> dialog_dir;
  std::vector<RecentFile> recent;
  bool reopen_last_session = false;
  bool restore_last_view = true;
  std::vector<prefs::last_view::LastView> last_views;
  prefs::last_session::LastSession last_session;
  bool reload_changed_files = true;
  bool system_title_bar = false;
  std::vector<std::string> pinned_folders;
  ThemePreference theme = ThemePreference::System;
  bool dark = false;  // the theme in force
  ScrollSpeed scroll_speed = ScrollSpeed::Normal;
  bool invert_middle_drag = false;
  AnimationEffects animation_effects = AnimationEffects::System;
  Mode default_mode = Mode::AllTools;
  Display default_layout{false, true};
  Zoom default_zoom;  // fit width
  bool always_default_view = false;
  bool highlight_fields = true;
  Unit units = Unit::Millimetres;
  std::string language = "auto";
  std::optional<ReadingColors> reading_colors;
  std::optional<float> ui_scale;
  bool flatten_fill_sign = false;
  float fill_text_size = 10;
  float fill_text_border = 0;
  std::optional<Color> fill_text_border_color;
  BorderShape fill_text_border_shape = BorderShape::Rectangle;
  std::string date_format = "m/d/yyyy";
  std::optional<std::string> date_language;
  std::string author;
  CommentStyles comment_styles = default_comment_styles();
  // The comment tool chosen last in each group (notes, text markup,
  // drawing) by its command id, which the hotbar's group buttons show. The
  // hotbar owns it while the program runs and checks each tool's group.
  std::array<std::string, 3> group_tools{"comment.note", "comment.highlight", "comment.ink"};
  std::optional<SavedSig> signature;
  std::optional<SavedSig> initials;
  std::vector<CustomStamp> custom_stamps;
  std::vector<quarn_engine::actions::Action> actions;
  bool javascript = true;
  CombineColumns combine_columns;
  bool combine_grid = true;  // "grid", else "list"
  float combine_zoom = 1;
  bool comments_panel_closed = false;
  bool right_panel_closed = false;
  OcrBeforeEdit ocr_before_edit = OcrBeforeEdit::Never;
  std::string ocr_language = "auto";
  bool diagnostic_log = false;
  bool default_page_gaps = true;
  std::uint32_t recent_limit = 12;
  Color fill_text_color{0, 0, 0};
  std::vector<std::string> pinned_tools;
  bool hide_empty_highlight_hover = false;
  bool show_page_edge_shadows = true;
  bool update_check_at_start = true;
  Hotbar hotbar;
  bool comment_tool_pinned = false;
  bool show_secured_notice = true;
  float organize_zoom = 1;
  std::optional<std::size_t> print_paper = kPaperA4;  // index into kPapers
  std::vector<FontFace> recent_fonts;
  std::optional<FontFace> default_font;
  Bytes default_font_bytes;  // the default font's file, read when restored

  // The defaults of a fresh application: the author from the first non-blank
  // of USER, USERNAME, LOGNAME (else "Guest"), the unit the system suits.
  static Preferences defaults(Unit system_unit);
};

// What restoring asks of the subsystems that own a member's inner form or
// its check. An empty function falls back as its comment says.
struct Services {
  // The side panels read the whole record: their layout, an optional switch
  // and whether the layout already fixes the right-hand dock. Fallback: the
  // record's "side_panels" object is carried as it is.
  struct SidePanelsRestored {
    nlohmann::json layout;
    std::optional<bool> tools_open;
    bool fixes_right_dock = false;
  };
  std::function<SidePanelsRestored(const nlohmann::json& record)> restore_side_panels;
  // A pinned folder cleaned, or none to drop it. Fallback: a non-empty text.
  std::function<std::optional<std::string>(std::string_view)> clean_folder;
  // Whether the tool catalogue knows the identifier as a tool group.
  // Fallback: the catalogue's group identifiers as they stand.
  std::function<bool(std::string_view)> is_tool_group;
  // The hotbar made consistent (known tools, in order, no repeats).
  // Fallback: repeats dropped.
  std::function<void(Hotbar&)> normalize_hotbar;
  // The redaction settings' reader: false when it rejects the value.
  // Fallback: any object.
  std::function<bool(const nlohmann::json&)> accept_redact_prefs;
  // The action wizard's decoder: false drops the entry. Fallback: the
  // entry's structure alone. (A custom stamp's decoding is whole in
  // CustomStamp::from_json, its size cap included.)
  std::function<bool(const quarn_engine::actions::Action&)> accept_action;
  // The engine's date settings: an error means refused (and dropped).
  // Fallback: every format and language is kept.
  std::function<std::expected<void, std::string>(std::string_view)> set_date_format;
  std::function<std::expected<void, std::string>(std::optional<std::string_view>)> set_date_language;
  // The engine's process-wide diagnostic logging switch.
  std::function<void(bool)> set_diagnostics;
  // The bytes of a font face's file. Fallback: the whole file, which must be
  // a regular file.
  std::function<std::optional<Bytes>(const FontFace&)> read_face_bytes;
};

// What restoring did beyond setting preferences, for the application to act on.
struct Restored {
  bool pinned_folders_replaced = false;  // drop the home screen's folder listings
  std::vector<std::string> recent_check;  // restored recent paths for the background check
};

// Applies the stored text to freshly created preferences. Text that is not
// JSON changes nothing; a value that is not an object reads every member as
// missing.
Restored restore(Preferences& prefs, std::string_view text, const Services& services = {});

// What persisting takes from the running application besides the record.
struct PersistContext {
  std::vector<prefs::last_view::LastView> open_views;  // view of each open tab, tab order
  std::optional<prefs::last_session::LastSession> open_session;
  bool closing = false;
  std::optional<prefs::last_session::LastSession> captured_session;  // recorded when closing began
};

// The record as one compact JSON text, members sorted by key at every level.
std::string persist(const Preferences& prefs, const PersistContext& context = {});
nlohmann::ordered_json to_json(const Preferences& prefs, const PersistContext& context = {});

}  // namespace quarn_desktop::prefs

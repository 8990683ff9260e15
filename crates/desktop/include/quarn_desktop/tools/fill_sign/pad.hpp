#pragma once
// The signature pad: the body of the signature dialog, where a signature or
// initials are typed, drawn or taken from a picture, and the reading of a
// picked picture file. The dialog applies what the pad reports.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/options/state.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/fill_sign/scan.hpp"
#include "quarn_engine/signature_image.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::fill_sign {

enum class PadTab : std::uint8_t { Type, Draw, Image, Scan };

// A picked file is read at most one byte past 4 MiB, so a larger one is
// told apart as too large rather than cut short.
inline constexpr std::uint64_t kMaxPickBytes = 4ull * 1024 * 1024 + 1;
// The longest typed name the pad takes, in characters.
inline constexpr std::size_t kMaxTypedChars = 256;
// The pad records a point once the pointer moved this share of its width.
inline constexpr float kMinPointStep = 0.002f;

// The initials a name suggests: the first character of each of its words,
// joined as they are written ("Ada Lovelace" gives "AL").
std::string initials_of(std::string_view name);
// Undo of the Draw tab: strokes go from the end until one of at least two
// points has gone, so dots left on the way go with it.
void undo_stroke(prefs::Strokes& strokes);
// Whether the pointer moved far enough from the stroke's last point to add one.
bool far_enough(const std::array<float, 2>& last, const std::array<float, 2>& point);

// A picture of a typed signature: RGBA pixels, not premultiplied, row by
// row from the top.
struct ScriptPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
// The text in the script face filled in opaque black on transparency,
// centred both ways and as large as 95 % of the width and 90 % of the
// height allow.
ScriptPicture script_preview(std::string_view text, std::uint32_t width, std::uint32_t height);
// The same for closed paths already made (points in text units, y up) and
// their box: left, bottom, right, top.
ScriptPicture script_fill(const std::vector<std::vector<std::pair<double, double>>>& paths,
                          const std::array<double, 4>& box, std::uint32_t width, std::uint32_t height);

struct SigDraft {
  bool initials = false;
  bool changing = false;  // made from a saved value
  PadTab tab = PadTab::Type;
  std::string typed;
  prefs::Strokes strokes;
  bool drawing = false;  // a stroke is being drawn
  std::optional<quarn_engine::signature_image::SignatureImage> image;
  // Counts the draft's openings, so a picker answer for an older one is dropped.
  std::uint64_t generation = 0;
  // The Scan tab: the chosen photo (for its texture), its number, and the
  // scan whose results land in `image`.
  std::optional<quarn_engine::signature_scan::SignaturePhoto> photo;
  std::uint64_t photo_number = 0;
  std::optional<scan::ScanDraft> scan;
  bool sliding = false;
  // The window's repaint handle, which the scan threads use to wake it.
  std::shared_ptr<weft_ui::tk::RepaintSignal> repaint;

  // A chosen photo: the frame found around its ink (the photo turned when
  // the signature lies on its side), and a first final scan.
  void use_photo(quarn_engine::signature_scan::SignaturePhoto chosen);
  // A quarter turn of the chosen photo and its frame, then a final scan.
  void turn_photo(bool counterclockwise);

  // A new draft, the typed text prefilled from the author's name.
  static SigDraft fresh(bool initials, std::string_view author);
  // A draft on the saved value, its tab chosen by the kind.
  static SigDraft of(const prefs::SavedSig& saved, bool initials);
  // Shows a tab; the Scan tab, shown again, asks for a final scan of the
  // photo's frame and sensitivity.
  void show_tab(PadTab shown);
  // Whether Apply can take the shown tab's content.
  bool ready() const;
  // The shown tab's content as a saved value, ready or not: the strokes as
  // they are, the text trimmed; none without a picture, and on Scan none
  // until the scan is final. Storing it still waits for `ready`.
  std::optional<prefs::SavedSig> saved() const;
};

struct PadResult {
  bool apply = false;
  bool cancel = false;
  bool open_picker = false;  // the Image tab's "Browse…", the Scan tab's "Choose photo…"
};

PadResult signature_pad(weft_ui::tk::Ui& ui, SigDraft& draft, const theme::Tokens& tokens);

// The saved signature's and initials' entries of the Fill & Sign panel:
// "Add …" when nothing is saved, else the preview (placing it), change and
// remove; the command chosen, if any.
std::optional<std::string> signature_entries(weft_ui::tk::Ui& ui, const prefs::SavedSig* signature,
                                             const prefs::SavedSig* initials, const state::QuickTool& tool,
                                             const theme::Tokens& tokens);

// Reads a picked photo the same way; the failure as the scan's sentence.
std::expected<quarn_engine::signature_scan::SignaturePhoto, std::string> read_signature_photo(
    const std::filesystem::path& path);

// Reads a picked picture through the one file reader: regular files only,
// at most kMaxPickBytes; the failure as the sentence the pad shows.
std::expected<quarn_engine::signature_image::SignatureImage, std::string> read_signature_image(
    const std::filesystem::path& path);

// A picked picture made ready for the draft: its white paper turned
// transparent (full from level 245, fading over 35 levels below); the
// failure as the sentence the pad shows.
inline constexpr std::uint8_t kPaperWhite = 245;
inline constexpr std::uint8_t kPaperRamp = 35;
std::expected<quarn_engine::signature_image::SignatureImage, std::string> without_paper(
    const quarn_engine::signature_image::SignatureImage& picture);

}  // namespace quarn_desktop::tools::fill_sign

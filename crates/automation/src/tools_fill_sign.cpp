// Fill & Sign tools: one item (typed text, today's date, a mark, a typed or
// picture signature) put on a page of a form that has no fields, and the
// session's date format and language those dates follow. Every argument is
// read and checked before the edit is built, so a refusal leaves the
// document as it was and a success is one undo step.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "families.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/dates.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/fill_sign.hpp"
#include "quarn_engine/signature_image.hpp"
#include "quarn_engine/signature_scan.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/quote.hpp"
#include "readers.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
using quarn_geom::Point;
using quarn_geom::Rect;
namespace types = quarn_annot::types;
namespace dates = quarn_engine::dates;
template <typename T>
using Read = std::expected<T, ToolError>;

// Marks a refusal as invalid, the kind used when the caller's arguments are at fault. A file that
// can't be opened or isn't a regular file is reported with ToolError::failure instead, so the two
// kinds stay distinguishable.
ToolError bad(std::string sentence) {
  return ToolError::invalid(std::move(sentence));
}

// Stands in when `author` is absent from the call.
constexpr std::string_view kDefaultAuthor = "QUARN";

// The same reading of `border_shape` as the comment tools.
std::string_view trimmed(std::string_view s) {
  // The six ASCII blanks are spelled out, so the result doesn't depend on the C locale and the
  // bytes of a UTF-8 letter are never taken for blanks.
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  // Still a view into the caller's characters, valid only as long as they are; an input of nothing
  // but blanks comes back empty.
  return s;
}

// Accepts the word in any letter case and with blanks around it, so " Auto " counts.
// fill_sign_date_format uses this to turn the word into "no language chosen" before the session
// sees it.
bool is_auto(std::string_view s) {
  s = trimmed(s);
  return quarn_platform::ascii::equal_fold(s, "auto");
}

// The typewriter box holding `text` with its top-left corner, as the page
// is shown, at the user-space point. Measured as the appearance draws the
// text: letters outside WinAnsi that the built-in face has are drawn in that
// face, wider than the "?" they would be in Helvetica, so a box measured in
// Helvetica would wrap and cut them.
Rect text_box(std::string_view text, double size, std::optional<types::BorderShape> shape, double border,
              Point at, int rotation) {
  // Built once from the whole text and used for both the line widths and the wrapping below, so
  // the two can't disagree about the faces.
  const quarn_annot::appearance::TextMeasure measure(text);
  double widest = 0;
  std::size_t start = 0;
  // The test is <= so that empty text, or the empty line after a final newline, is still visited.
  // For "ab\n" the passes start at 0 and 3; the second finds no newline, measures an empty line
  // and moves start to 4, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Text with CRLF line ends leaves the carriage return on the line, where it would be measured
    // as a character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    widest = std::max(widest, measure.width(line, size));
    start = end + 1;
  }
  // An absent shape compares unequal to Circle, so it gets the 20 pt minimum like the other
  // outlines; a circle may shrink to its text.
  const double minimum = shape == types::BorderShape::Circle ? 0 : 20;
  // Empty text gives 20 wide, or 8 for a circle. A widest line of 700 gives 708, cut to 600, and
  // such text then has to wrap.
  const double width = std::min(std::max(minimum, widest + 8), 600.0);
  // Below the 600 cap the wrapping width is at least 4 more than the widest line, so rounding
  // doesn't break a line that was measured to fit.
  const auto lines = measure.wrap(text, size, width - 4).size();
  // Counts at least one line, so empty text still gets a box of usable height. Two lines at size
  // 10 make 2 × 10 × 1.2 + 6 = 30.
  const double height = static_cast<double>(std::max<std::size_t>(lines, 1)) * size * 1.2 + 6;
  // The remainder keeps its sign in C++, so -90 stays -90 and becomes 270 in the next step, while
  // 450 becomes 90. Anything that isn't a quarter turn, such as 45, is treated as unturned.
  int turn = rotation % 360;
  if (turn < 0) turn += 360;
  if (turn != 90 && turn != 180 && turn != 270) turn = 0;
  // When no turned box can be made, or one of its corners isn't finite, an unturned box is used.
  // User space grows upwards, so a box hanging from its top-left corner runs from at.y - height to
  // at.y.
  auto placed = quarn_engine::fill_sign::text_box_at(turn, at, width, height);
  Rect r = placed ? *placed : Rect{at.x, at.y - height, at.x + width, at.y};
  if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1))
    r = Rect{at.x, at.y - height, at.x + width, at.y};
  // The border is added outside the measured box, so it takes no room from the text: with a border
  // of 2, a box of 100 by 18 becomes 104 by 22.
  return Rect{r.x0 - border, r.y0 - border, r.x1 + border, r.y1 + border};
}

// The ink of a photographed signature, framed as found, at the working
// size the tools use.
std::expected<quarn_engine::signature_image::SignatureImage, std::string> scanned_signature(int fd,
                                                                                            std::uint8_t sensitivity) {
  constexpr std::size_t kWorkSide = 2400;
  auto photo = quarn_engine::signature_scan::SignaturePhoto::read(fd);
  if (!photo) return std::unexpected(photo.error().message());
  const auto frame = photo->auto_frame();
  auto image = photo->scan(frame, sensitivity, kWorkSide);
  if (!image) return std::unexpected(image.error().message());
  return std::move(*image);
}

// Returns the same type as scanned_signature, with the engine's error reduced to its message, so
// that picture_signature can choose between the two in one conditional expression.
std::expected<quarn_engine::signature_image::SignatureImage, std::string> picture_signature_file(int fd) {
  auto image = quarn_engine::signature_image::SignatureImage::read(fd);
  if (!image) return std::unexpected(image.error().message());
  return std::move(*image);
}

// A picture signature: the checked picture placed as a picture stamp in one
// batch.
Output picture_signature(Automation& a, const Json& args, std::string_view type, bool has_text,
                         std::string_view path, bool scan, std::optional<std::int64_t> sensitivity,
                         std::size_t page, const readers::PageView& view, Point at, std::string_view author) {
  // An unknown type given together with `path` is refused here too, with this sentence, because
  // fill_sign_add hands over to this function before it matches the type.
  if ((type != "signature" && type != "initials") || has_text)
    return std::unexpected(bad("path is only for an image signature or initials; pass either path or text"));
  auto resolved = a.resolve_for(path, false, false);
  if (!resolved) return std::unexpected(resolved.error());
  // Non-blocking, so that a FIFO standing at the path cannot hang the call;
  // anything but a regular file is refused before reading.
  auto opened = a.open_input(*resolved, O_RDONLY | O_NONBLOCK);
  // A path outside the allowed folders is answered with the error's own message; the other open
  // errors are worded from their system error number, after the path.
  if (!opened && opened.error().kind() == quarn_platform::files::FileError::Kind::Outside)
    return std::unexpected(ToolError::failure(opened.error().message()));
  if (!opened)
    return std::unexpected(ToolError::failure(
        fmt::format("{}: {}", path_text(*resolved), std::system_category().message(opened.error().os_error()))));
  // The descriptor is only borrowed: `opened` has to stay in scope until the picture has been
  // decoded.
  const int fd = opened->get();
  struct stat st {};
  // Asks about the open descriptor and not the path, so the file that is checked is the one that
  // is read, even if the path is replaced in between.
  if (::fstat(fd, &st) != 0)
    return std::unexpected(ToolError::failure(
        fmt::format("{}: {}", path_text(*resolved), std::system_category().message(errno))));
  // A folder opens but can't be read, and a FIFO or device is never read
  // (it could hang the call): either is a picture that couldn't be read.
  if (!S_ISREG(st.st_mode)) {
    // Opening a folder for reading succeeds and sets no error, so the usual system wording for a
    // folder is looked up by hand.
    const std::string why =
        S_ISDIR(st.st_mode) ? std::system_category().message(EISDIR) : std::string("not a regular file");
    return std::unexpected(ToolError::failure(
        fmt::format("{}: {}", scan ? "Couldn't read the photo" : "Couldn't read the signature image", why)));
  }
  if (scan) {
    // The range has to be checked before the cast below, since 256 would wrap to 0 in eight bits.
    // An absent sensitivity means 50 in both places.
    const std::int64_t n = sensitivity.value_or(50);
    if (n < 0 || n > 100) return std::unexpected(bad(fmt::format("sensitivity must be 0–100, got {}", n)));
  }
  auto image = scan ? scanned_signature(fd, static_cast<std::uint8_t>(sensitivity.value_or(50)))
                    : picture_signature_file(fd);
  // A file that opened but can't be used as a picture counts as a bad argument, unlike the open
  // and stat errors above.
  if (!image) return std::unexpected(bad(image.error()));
  auto edit = image->edit(page, view, at, type == "initials", author);
  if (!edit) return std::unexpected(bad("at must be finite"));
  auto out = a.apply(args, std::move(*edit));
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// ---- fill_sign_add ----

Output fill_sign_add(Automation& a, const Json& args) {
  // The arguments that apply whatever the type are read first, then those tied to certain types. A
  // picture signature leaves at `path`; every other type builds a shape in user space, which is
  // wrapped in one annotation and applied once at the end.
  const Args in(args);
  // An absent shape stays absent until the annotation is built, where it becomes Rectangle.
  // Filling it in here would make every check mark look as if it had been given a border_shape,
  // which is refused below.
  auto outline = border_shape(in);
  if (!outline) return std::unexpected(outline.error());

  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const readers::PageView view = (*d)->info().pages[*page];

  auto at_given = in.nums("at", 2);
  if (!at_given) return std::unexpected(at_given.error());
  if (!*at_given) return std::unexpected(bad("Fill & Sign needs `at`"));
  // `at` arrives in the coordinates of the page as shown and is converted once. From here on
  // points are in user space, and the page's rotation is passed along separately where a shape
  // must stand upright.
  const auto [ux, uy] = readers::to_user(view, (**at_given)[0], (**at_given)[1]);
  const Point at{ux, uy};

  auto author_given = in.opt_str("author");
  if (!author_given) return std::unexpected(author_given.error());
  const std::string author(author_given->value_or(kDefaultAuthor));
  // The type, the sizes and the sensitivity are judged below in the tool's
  // own words and order.
  auto type_given = in.str("type");
  if (!type_given) return std::unexpected(type_given.error());
  const std::string type(*type_given);
  auto scan_given = in.opt_bool("scan");
  if (!scan_given) return std::unexpected(scan_given.error());
  const bool scan = scan_given->value_or(false);
  auto sensitivity = in.opt_int("sensitivity");
  if (!sensitivity) return std::unexpected(sensitivity.error());

  const Json* path_value = in.get("path");
  const bool has_path = path_value && !path_value->is_null();
  // Tests presence, not value: a sensitivity of 0 counts as given, while scan: false counts as not
  // asking for a scan.
  if (*sensitivity || scan) {
    if (!has_path)
      return std::unexpected(bad("scan and sensitivity need path, a photo of a signature on paper"));
    if (*sensitivity && !scan) return std::unexpected(bad("sensitivity is only for scan: true"));
  }

  // These two types become a typewriter box, the only shape here that takes a colour, a font size
  // or a border.
  const bool boxed = type == "text" || type == "date";
  auto color = readers::color(in, "color");
  if (!color) return std::unexpected(color.error());
  if (*color && !boxed) return std::unexpected(bad("color is only for type text or date"));

  auto size_given = in.opt_num("font_size");
  if (!size_given) return std::unexpected(size_given.error());
  if (*size_given && !boxed) return std::unexpected(bad("font_size is only for type text or date"));
  const double font_size = size_given->value_or(10);
  // Written as a negated range so that NaN is refused as well: comparisons with NaN are false, and
  // a plain "below 4 or above 300" would let it through. The border check has the same form.
  if (!(font_size >= 4 && font_size <= 300)) return std::unexpected(bad("font_size must be 4–300 pt"));

  auto border_given = in.opt_num("border");
  if (!border_given) return std::unexpected(border_given.error());
  if (*border_given && !boxed) return std::unexpected(bad("border is only for type text or date"));
  const double border = border_given->value_or(0);
  if (!(border >= 0 && border <= 12)) return std::unexpected(bad("border must be 0–12 pt"));

  auto border_color_text = in.opt_str("border_color");
  if (!border_color_text) return std::unexpected(border_color_text.error());
  std::optional<readers::Colour> border_color;
  if (*border_color_text) {
    auto parsed = readers::parse_color(**border_color_text);
    if (!parsed) return std::unexpected(parsed.error());
    if (border == 0) return std::unexpected(bad("border_color needs a border"));
    border_color = *parsed;
  }

  if (*outline) {
    if (!boxed) return std::unexpected(bad("border_shape is only for type text or date"));
    // Rectangle without a border is accepted because it is what an absent border_shape means
    // anyway; another outline would have no line to show it.
    if (**outline != types::BorderShape::Rectangle && border == 0)
      return std::unexpected(bad("border_shape needs a border"));
  }

  // Comes after the checks above so that a stray color, font_size or border is refused for a
  // picture too. A `text` of null counts as not given, but an empty string counts as given.
  if (has_path) {
    auto path = in.str("path");
    if (!path) return std::unexpected(path.error());
    const Json* text_value = in.get("text");
    return picture_signature(a, args, type, text_value && !text_value->is_null(), *path, scan, *sensitivity,
                             *page, view, at, author);
  }

  const int rotation = view.rotation;
  std::optional<types::Shape> shape;
  std::string contents;
  std::optional<types::FillMark> mark;
  if (type == "check")
    mark = types::FillMark::Check;
  else if (type == "cross")
    mark = types::FillMark::Cross;
  else if (type == "dot")
    mark = types::FillMark::Dot;
  else if (type == "line")
    mark = types::FillMark::Line;
  if (mark) {
    const auto r = types::rect_at(*mark, {at.x, at.y}, rotation);
    shape = types::Shape{types::Shape::FillMark{*mark, Rect{r[0], r[1], r[2], r[3]}}};
  } else if (type == "text") {
    auto text = in.str("text");
    if (!text) return std::unexpected(text.error());
    contents = std::string(*text);
    shape = types::Shape{
        types::Shape::Typewriter{font_size, text_box(contents, font_size, *outline, border, at, rotation)}};
  } else if (type == "date") {
    auto language = in.opt_str("language");
    if (!language) return std::unexpected(language.error());
    // Checked here so that the refusal can point to the tool that lists the languages. An absent
    // language or format is passed on as absent, leaving the choice to the session.
    if (*language && !dates::date_language(**language))
      return std::unexpected(
          bad(fmt::format("unknown date language {} (see fill_sign_date_format)", quote_name(**language))));
    auto format = in.opt_str("format");
    if (!format) return std::unexpected(format.error());
    auto today = a.session.today_text_for_pdf(*format, *language);
    if (!today) return std::unexpected(bad(today.error()));
    contents = std::move(*today);
    shape = types::Shape{
        types::Shape::Typewriter{font_size, text_box(contents, font_size, *outline, border, at, rotation)}};
  } else if (type == "signature" || type == "initials") {
    // A signature with nothing to draw says so, an empty one included.
    auto text = in.str("text");
    if (!text) return std::unexpected(text.error());
    // The character is shown both escaped and as a code point, because an invisible or look-alike
    // letter couldn't be recognised from the quotation alone.
    if (auto missing = quarn_fonts::script::script_missing(*text)) {
      std::string c;
      quarn_platform::quote::append_escaped(c, *missing);
      return std::unexpected(
          bad(fmt::format("the signature script font can't draw \"{}\" (U+{:04X}); type the {} in Latin, "
                          "Cyrillic or Greek letters, or pass `path` to a PNG or JPEG image of it instead of "
                          "`text`",
                          c, static_cast<std::uint32_t>(*missing), type)));
    }
    // Full signatures are set at 32 and initials at 24. An empty result means the text leaves no
    // ink, which is refused below.
    shape =
        quarn_engine::fill_sign::typed_signature_shape(at, *text, type == "signature" ? 32 : 24, rotation);
    if (!shape) return std::unexpected(bad("text has nothing to draw"));
  } else {
    return std::unexpected(bad(fmt::format("unknown type {}", quote_name(type))));
  }

  // The index of the shape's alternative picks the default style, so this has to run before the
  // shape is moved into the annotation.
  types::Style style = types::Style::default_for(shape->value.index(), 0);
  if (boxed) {
    if (*color) style.color = **color;
    style.width = border;
    style.border_color = border_color;
  }
  types::NewAnnotation annotation{*page,
                                  std::move(*shape),
                                  std::move(style),
                                  outline->value_or(types::BorderShape::Rectangle),
                                  std::move(contents),
                                  author};
  auto out = a.apply(args, quarn_engine::edit::AddComment{std::move(annotation)});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// ---- fill_sign_date_format ----

Output fill_sign_date_format(Automation& a, const Json& args) {
  // Read by hand so that arguments which aren't an object count as empty; null counts as absent
  // for both keys, which makes a call without either a plain query.
  const Json* format = args.is_object() && args.contains("format") ? &args["format"] : nullptr;
  if (format && format->is_null()) format = nullptr;
  if (format && !format->is_string()) return std::unexpected(bad("format must be a string"));
  const Json* language = args.is_object() && args.contains("language") ? &args["language"] : nullptr;
  if (language && language->is_null()) language = nullptr;
  if (language && !language->is_string()) return std::unexpected(bad("language must be a string"));

  if (format) {
    // The format is judged before the language is stored, so a bad format doesn't leave the
    // session with only half of the change. It is stored further down, once the language has been
    // accepted.
    auto checked = dates::check_date_format(format->get_ref<const std::string&>());
    if (!checked) return std::unexpected(bad(checked.error()));
  }
  if (language) {
    const auto& code = language->get_ref<const std::string&>();
    auto set = is_auto(code) ? a.session.set_date_language(std::nullopt) : a.session.set_date_language(code);
    if (!set) return std::unexpected(bad(set.error()));
  }
  if (format) {
    auto set = a.session.set_date_format(format->get_ref<const std::string&>());
    if (!set) return std::unexpected(bad(set.error()));
  }
  // With neither override given, the date is written with the settings just stored, so the answer
  // previews what the next date will look like. No argument can be at fault by now, hence a
  // failure and not an invalid argument.
  auto today = a.session.today_text(std::nullopt, std::nullopt);
  if (!today) return std::unexpected(ToolError::failure(today.error()));

  Json languages = Json::array();
  for (const auto& l : dates::DATE_LANGUAGES)
    languages.push_back({{"code", std::string(l.code)}, {"name", std::string(l.name)}});
  // Suggestions for the caller only: a format needs to pass check_date_format, not to be in this
  // list.
  static constexpr std::string_view kPresets[] = {
      "m/d/yyyy",    "mm/dd/yyyy",  "d/m/yyyy",     "dd/mm/yyyy",        "dd.mm.yyyy",
      "yyyy-mm-dd",  "yyyy.mm.dd.", "yyyy/mm/dd",   "yyyy/m/d",          "d mmm yyyy",
      "d mmmm yyyy", "mmm d, yyyy", "mmmm d, yyyy", "dddd, mmmm d, yyyy"};
  Json presets = Json::array();
  for (auto p : kPresets) presets.push_back(std::string(p));
  // Settings that were never made are reported by their effective names: the default format, and
  // "auto", the same word this tool accepts to clear the language.
  Json out{{"format", a.session.date_format.value_or(std::string(dates::kDefaultFormat))},
           {"language", a.session.date_language.value_or("auto")},
           {"languages", std::move(languages)},
           {"presets", std::move(presets)},
           {"today", *today},
           {"unwritable", dates::unwritable(*today)}};
  return one(std::move(out));
}

}  // namespace

// The handlers are local to their file, so the rest of the program reaches them through this
// table, under these names.
void add_fill_sign(Table& t) {
  t.emplace("fill_sign_add", fill_sign_add);
  t.emplace("fill_sign_date_format", fill_sign_date_format);
}

}  // namespace quarn_automation::families

/*
 * Translates structured preference values to and from JSON, from recent files and the hotbar to
 * signatures, stamps and font faces. The readers differ in strictness: some refuse a value with
 * one bad member, while comment styles, action steps and combine columns drop the bad part and
 * keep the rest. They share small helpers that look up members without throwing, and bring numbers
 * into range before they are converted. A maintainer adding a member has to change its reader and
 * its writer together.
 */
#include "quarn_desktop/prefs/nested.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quarn_engine/signature_image.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_desktop::prefs {

using nlohmann::json;

// JSON has no NaN or infinity, so both are written as null, which the readers here don't accept as
// a number.
json float_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The double the JSON writer prints, so 0.6f is written "0.6".
  return quarn_platform::numbers::decimal_double(value);
}

// Converting a double beyond float's range is undefined in C++, so such values become infinity
// first: 1e300 gives infinity. The value must already be known to be a number, as get() throws
// otherwise.
float as_float(const json& v) {
  const double d = v.get<double>();
  if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

json color_json(const Color& c) { return json::array({float_json(c[0]), float_json(c[1]), float_json(c[2])}); }

std::array<double, 3> decimal_color(const Color& c) {
  using quarn_platform::numbers::decimal_double;
  return {decimal_double(c[0]), decimal_double(c[1]), decimal_double(c[2])};
}

// Needs exactly three numbers, but pulls them into range instead of refusing them: [1.5, -0.2,
// 0.5] reads as 1, 0, 0.5.
std::optional<Color> read_color_clamped(const json& v) {
  if (!v.is_array() || v.size() != 3) return std::nullopt;
  Color c{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>())) return std::nullopt;
    // Written to a local colour, so a bad third channel can't leave a caller with two new channels
    // and an old one.
    c[i] = std::clamp(as_float(v[i]), 0.0f, 1.0f);
  }
  return c;
}

// The JSON library stores parsed non-negative integers as unsigned, but values built in code may
// be signed, so both are accepted. -1, 3.0 and "3" give nothing.
std::optional<std::uint64_t> read_integer(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

namespace {

// Returns null both for a missing key and for a value that isn't an object. A key holding JSON
// null still gives a pointer, so callers can tell absent from null. The pointer refers into obj
// and lasts only as long as it.
const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const json& obj, const char* key) {
  const json* m = member(obj, key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

json optional_float(const std::optional<float>& v) { return v ? float_json(*v) : json(nullptr); }
json optional_color(const std::optional<Color>& v) { return v ? color_json(*v) : json(nullptr); }

}  // namespace

// ---- Recent entry ----

std::optional<RecentFile> RecentFile::from_json(const json& v) {
  // All four members are required, and string_member() and member() give nothing for a value that
  // isn't an object, so no separate test is needed.
  auto name = string_member(v, "name");
  auto path = string_member(v, "path");
  const json* pages = member(v, "pages");
  const json* size = member(v, "size");
  if (!name || !path || pages == nullptr || size == nullptr) return std::nullopt;
  auto p = read_integer(*pages);
  auto s = read_integer(*size);
  if (!p || !s) return std::nullopt;
  return RecentFile{std::move(*name), std::move(*path), *p, *s};
}

json RecentFile::to_json() const { return {{"name", name}, {"path", path}, {"pages", pages}, {"size", size}}; }

// ---- Hotbar ----

namespace {

// One hotbar member: true when it is absent or reads, false when present
// with the wrong form (the whole hotbar then does not read).
bool read_hotbar_member(Hotbar& h, std::size_t index, const json& v) {
  // The case numbers are positions in kHotbarKeys and also in the array form, so the three orders
  // must change together.
  switch (index) {
    case 0: {
      if (!v.is_array()) return false;
      std::vector<std::string> tools;
      for (const auto& t : v) {
        if (!t.is_string()) return false;
        tools.push_back(t.get<std::string>());
      }
      // Assigned only after the last element has passed, so a list with one bad entry never
      // replaces the tools in part.
      h.tools = std::move(tools);
      return true;
    }
    case 1:
      if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
      h.position = {as_float(v[0]), as_float(v[1])};
      return true;
    case 2:
      if (!v.is_boolean()) return false;
      h.vertical = v.get<bool>();
      return true;
    case 3:
      if (!v.is_number()) return false;
      h.button_size = as_float(v);
      return true;
    case 4:
      // Null is a valid dock and means undocked; to_json() writes it for an empty dock.
      if (v.is_null()) {
        h.dock.reset();
        return true;
      }
      if (!v.is_string()) return false;
      h.dock = v.get<std::string>();
      return true;
    case 5:
      if (!v.is_boolean()) return false;
      h.full_side = v.get<bool>();
      return true;
    case 6:
      if (!v.is_boolean()) return false;
      h.placed = v.get<bool>();
      return true;
  }
  return false;
}

// The index of a name here selects the case in read_hotbar_member(). The loop in
// Hotbar::from_json() runs to a literal 7, which has to match the length.
constexpr const char* kHotbarKeys[] = {"tools", "position", "vertical", "button_size", "dock", "full_side", "placed"};

}  // namespace

// Accepts an object read by key, where absent members keep their defaults, or an array read by
// position, which may be shorter than seven. One malformed member refuses the whole hotbar.
std::optional<Hotbar> Hotbar::from_json(const json& v) {
  Hotbar h;
  bool has_placed = false;
  if (v.is_object()) {
    for (std::size_t i = 0; i < 7; ++i) {
      const json* m = member(v, kHotbarKeys[i]);
      if (m == nullptr) continue;
      if (!read_hotbar_member(h, i, *m)) return std::nullopt;
      if (i == 6) has_placed = true;
    }
  } else if (v.is_array()) {
    if (v.size() > 7) return std::nullopt;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!read_hotbar_member(h, i, v[i])) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!has_placed) {
    // Written before the user could place the hotbar: the old default spot
    // (undocked, horizontal, top centre) means it was never moved.
    if (!h.dock && !h.vertical && h.position[0] == 0.5f && h.position[1] == 0.0f) {
      // For example, an object with position [0.5, 0], no dock and no "placed" ends up vertical at
      // [0, 0], while one at [0.3, 0] keeps its spot and counts as placed. Comparing floats
      // exactly works here because 0.5 and 0 have exact binary forms.
      h.position = {0, 0};
      h.vertical = true;
      h.full_side = false;
      h.placed = false;
    } else {
      h.placed = true;
    }
  }
  return h;
}

// "placed" is always written, so an object saved here doesn't go through the rule for older files
// when it is read again.
json Hotbar::to_json() const {
  json tools_json = json::array();
  for (const auto& t : tools) tools_json.push_back(t);
  return {{"tools", tools_json},
          {"position", json::array({float_json(position[0]), float_json(position[1])})},
          {"vertical", vertical},
          {"button_size", float_json(button_size)},
          {"dock", dock ? json(*dock) : json(nullptr)},
          {"full_side", full_side},
          {"placed", placed}};
}

// ---- Reading colours ----

namespace {
// Takes a pointer so that the result of member() can be passed straight in, null included. Unlike
// read_color_clamped() it refuses out-of-range values: 256 in one channel rejects the colour.
std::optional<std::array<std::uint8_t, 3>> read_rgb255(const json* v) {
  if (v == nullptr || !v->is_array() || v->size() != 3) return std::nullopt;
  std::array<std::uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = read_integer((*v)[i]);
    if (!n || *n > 255) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(*n);
  }
  return out;
}
}  // namespace

std::optional<ReadingColors> ReadingColors::from_json(const json& v) {
  auto text = read_rgb255(member(v, "text"));
  auto background = read_rgb255(member(v, "background"));
  const json* only_black = member(v, "only_black");
  const json* line_art = member(v, "line_art");
  // The pointers are tested for null before they are used, and a single missing or mistyped member
  // refuses the whole set.
  if (!text || !background || only_black == nullptr || !only_black->is_boolean() || line_art == nullptr ||
      !line_art->is_boolean())
    return std::nullopt;
  return ReadingColors{*text, *background, only_black->get<bool>(), line_art->get<bool>()};
}

json ReadingColors::to_json() const {
  return {{"text", json::array({text[0], text[1], text[2]})},
          {"background", json::array({background[0], background[1], background[2]})},
          {"only_black", only_black},
          {"line_art", line_art}};
}

// ---- Comment styles ----

namespace {
// These two lists decide which tools may keep a stored fill or text opacity; for other tools
// apply_comment_style() leaves it empty.
bool has_fill_opacity(std::string_view tool) {
  return tool == "comment.freetext" || tool == "comment.square" || tool == "comment.circle" ||
         tool == "comment.polygon" || tool == "comment.cloud" || tool == "comment.callout";
}
bool has_text_opacity(std::string_view tool) { return tool == "comment.freetext" || tool == "comment.callout"; }
}  // namespace

CommentStyles default_comment_styles() {
  struct Default {
    std::string_view tool;
    Color color;
    float opacity, width;
  };
  constexpr Color red{0.89f, 0.13f, 0.13f}, blue{0.0f, 0.47f, 0.84f}, ink{0.0f, 0.4f, 0.87f}, black{0, 0, 0},
      yellow{1.0f, 0.94f, 0.0f};
  // Listed in the order the styles list is written in.
  const Default defaults[] = {
      {"comment.freehand_highlight", yellow, 0.35f, 14},
      {"comment.eraser", ink, 1, 2},
      {"comment.replace", red, 1, 1},
      {"comment.attach", blue, 1, 1},
      {"comment.polygon", red, 1, 2},
      {"comment.polyline", red, 1, 2},
      {"comment.cloud", red, 1, 2},
      {"comment.callout", black, 1, 1},
      {"comment.caret", blue, 1, 1},
      {"comment.note", {1.0f, 0.82f, 0.0f}, 1, 1},
      {"comment.freetext", black, 1, 0},
      {"comment.highlight", yellow, 1, 1},
      {"comment.underline", blue, 1, 1},
      {"comment.strikeout", red, 1, 1},
      {"comment.squiggly", {0.18f, 0.62f, 0.36f}, 1, 1},
      {"comment.ink", ink, 1, 2},
      {"comment.line", red, 1, 2},
      {"comment.arrow", red, 1, 2},
      {"comment.square", red, 1, 2},
      {"comment.circle", red, 1, 2},
  };
  // Rows are matched to kCommentTools by name, so the two lists may be ordered differently. A tool
  // without a row above keeps the initial values of CommentStyle, and a row whose name isn't in
  // kCommentTools has no effect.
  CommentStyles styles{};
  for (const Default& d : defaults)
    for (std::size_t i = 0; i < kCommentTools.size(); ++i)
      if (kCommentTools[i] == d.tool) {
        styles[i].color = d.color;
        styles[i].opacity = d.opacity;
        styles[i].width = d.width;
      }
  return styles;
}

// Lays one stored entry over the styles already there. False means only that the tool is missing
// or unknown, and then nothing has changed; bad members inside a known tool's entry are not
// reported.
bool apply_comment_style(CommentStyles& styles, const json& entry) {
  auto tool = string_member(entry, "tool");
  if (!tool) return false;
  const auto it = std::find(kCommentTools.begin(), kCommentTools.end(), *tool);
  if (it == kCommentTools.end()) return false;
  // A reference into the caller's styles, so the assignments below take effect at once. The
  // position in kCommentTools is also the index into styles.
  CommentStyle& s = styles[static_cast<std::size_t>(it - kCommentTools.begin())];

  // A missing or malformed colour, opacity or width keeps the value it had, normally the default.
  if (const json* m = member(entry, "color"))
    if (auto c = read_color_clamped(*m)) s.color = *c;
  // The floor of 0.1 keeps a comment from becoming invisible: 0.02 reads as 0.1, and 3 reads as 1.
  if (const json* m = member(entry, "opacity"); m != nullptr && m->is_number())
    s.opacity = std::clamp(as_float(*m), 0.1f, 1.0f);
  // Cleared before reading, so a missing or mistyped value, or a tool without a fill, ends with no
  // fill opacity of its own. The same goes for the text opacity below.
  s.fill_opacity.reset();
  if (const json* m = member(entry, "fill_opacity"); m != nullptr && m->is_number() && has_fill_opacity(*tool))
    s.fill_opacity = std::clamp(as_float(*m), 0.0f, 1.0f);
  s.text_opacity.reset();
  if (const json* m = member(entry, "text_opacity"); m != nullptr && m->is_number() && has_text_opacity(*tool))
    s.text_opacity = std::clamp(as_float(*m), 0.1f, 1.0f);
  // A text box's border starts at 0 (none), which reads back as itself.
  if (const json* m = member(entry, "width"); m != nullptr && m->is_number())
    s.width = *tool == "comment.freetext" && as_float(*m) == 0.0f ? 0.0f : std::clamp(as_float(*m), 0.5f, 100.0f);
  // Three outcomes: absent or null clears the colour, a readable one replaces it, and a malformed
  // one leaves it as it was.
  for (auto [key, slot] : {std::pair{"fill", &s.fill}, std::pair{"border_color", &s.border_color}}) {
    const json* m = member(entry, key);
    if (m == nullptr || m->is_null()) {
      slot->reset();
    } else if (auto c = read_color_clamped(*m)) {
      *slot = *c;
    }
  }
  // An unknown shape name changes nothing. A known one counts only for the text box; for other
  // tools it sets a rectangle whatever the name.
  if (const json* m = member(entry, "border_shape"); m != nullptr && m->is_string())
    if (auto shape = parse_border_shape(m->get<std::string>()))
      s.border_shape = *tool == "comment.freetext" ? *shape : BorderShape::Rectangle;
  return true;
}

// Writes one entry per name in kCommentStyleOrder, with unset optional values as null.
json comment_styles_json(const CommentStyles& styles) {
  json out = json::array();
  for (std::string_view tool : kCommentStyleOrder) {
    // The result of the search is used as an index without a test, so each name in
    // kCommentStyleOrder must also be in kCommentTools.
    const auto i = static_cast<std::size_t>(std::find(kCommentTools.begin(), kCommentTools.end(), tool) -
                                            kCommentTools.begin());
    const CommentStyle& s = styles[i];
    out.push_back({{"tool", tool},
                   {"color", color_json(s.color)},
                   {"opacity", float_json(s.opacity)},
                   {"fill_opacity", optional_float(s.fill_opacity)},
                   {"text_opacity", optional_float(s.text_opacity)},
                   {"width", float_json(s.width)},
                   {"fill", optional_color(s.fill)},
                   {"border_color", optional_color(s.border_color)},
                   {"border_shape", name(s.border_shape)}});
  }
  return out;
}

// ---- Saved signature ----

std::optional<Strokes> read_strokes(const json& v) {
  // The number of strokes is tested before the walk begins, and one bad point later refuses the
  // whole drawing.
  if (!v.is_array() || v.size() > kMaxSignatureStrokes) return std::nullopt;
  Strokes strokes;
  // The point limit applies to all strokes together, not to each.
  std::size_t total = 0;
  for (const auto& stroke : v) {
    if (!stroke.is_array()) return std::nullopt;
    // Added up before the reserve below, so an oversized stroke is refused without memory being
    // set aside for it.
    total += stroke.size();
    if (total > kMaxSignaturePoints) return std::nullopt;
    auto& points = strokes.emplace_back();
    points.reserve(stroke.size());
    for (const auto& p : stroke) {
      if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return std::nullopt;
      const float x = as_float(p[0]), y = as_float(p[1]);
      // A coordinate like 1e300 is a valid JSON number but comes out of as_float() as infinity, so
      // it is refused here.
      if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
      points.push_back({x, y});
    }
  }
  return strokes;
}

json strokes_json(const Strokes& strokes) {
  json out = json::array();
  for (const auto& stroke : strokes) {
    json points = json::array();
    for (const auto& p : stroke) points.push_back(json::array({float_json(p[0]), float_json(p[1])}));
    out.push_back(std::move(points));
  }
  return out;
}

std::expected<SavedSig, std::string> SavedSig::from_json(const json& v) {
  // The single key names the kind and its value holds the content, as in {"Typed": "some text"}. A
  // second key would make the kind ambiguous, so the size must be exactly one.
  if (!v.is_object() || v.size() != 1)
    return std::unexpected(
        std::string("a saved signature is an object with one of \"Drawn\", \"Typed\" or \"Image\""));
  const auto it = v.begin();
  const std::string& key = it.key();
  const json& value = it.value();
  if (key == "Drawn") {
    if (auto s = read_strokes(value)) return SavedSig{Drawn{std::move(*s)}};
    return std::unexpected(fmt::format("the drawing is not at most {} strokes of at most {} finite points in all",
                                       kMaxSignatureStrokes, kMaxSignaturePoints));
  }
  if (key == "Typed") {
    if (value.is_string()) return SavedSig{Typed{value.get<std::string>()}};
    return std::unexpected(std::string("the typed signature is not a text"));
  }
  if (key == "Image") {
    namespace si = quarn_engine::signature_image;
    if (!value.is_string()) return std::unexpected(std::string("the picture is not a Base64 text"));
    // Base64 of 4 MiB is 5,592,408 characters; the picture must also be one
    // the signature code accepts, or placing it later would fail, and its
    // refusal is the reason the entry is not read.
    if (value.get_ref<const std::string&>().size() >= kMaxSignatureImageBase64)
      return std::unexpected(si::SignatureImageError::too_large().message());
    // Decoding follows the length test, so an overlong text is turned away before its bytes are
    // unpacked.
    auto bytes = quarn_platform::base64::decode(value.get<std::string>());
    if (!bytes) return std::unexpected(std::string("the picture is not a Base64 text"));
    // The parsed picture serves only as a test and is then dropped. The decoded bytes themselves
    // are stored, and to_json() encodes those.
    if (auto picture = si::SignatureImage::from_bytes(*bytes); !picture)
      return std::unexpected(picture.error().message());
    return SavedSig{Image{std::move(*bytes)}};
  }
  return std::unexpected(fmt::format("unknown kind of saved signature \"{}\"", key));
}

// The last line is reached for an Image only. A further kind added to the variant needs its own
// branch, or std::get would throw.
json SavedSig::to_json() const {
  if (auto* d = std::get_if<Drawn>(&value)) return {{"Drawn", strokes_json(d->strokes)}};
  if (auto* t = std::get_if<Typed>(&value)) return {{"Typed", t->text}};
  return {{"Image", quarn_platform::base64::encode(std::get<Image>(value).bytes)}};
}

// ---- Custom stamp, action ----

std::optional<CustomStamp> CustomStamp::from_json(const json& v) {
  // These pointers bring the array and object forms to one shape, so the checks below are written
  // once. They refer into v and copy nothing.
  const json* category = nullptr;
  const json* stamp_name = nullptr;
  const json* file = nullptr;
  const json* page = nullptr;
  const json* data = nullptr;
  if (v.is_array()) {
    if (v.size() != 5) return std::nullopt;
    // The array form has fixed places: category, name, file, page, data. All five must be there,
    // page included.
    category = &v[0], stamp_name = &v[1], file = &v[2], page = &v[3], data = &v[4];
  } else if (v.is_object()) {
    category = member(v, "category"), stamp_name = member(v, "name"), file = member(v, "file");
    page = member(v, "page"), data = member(v, "data");
  } else {
    return std::nullopt;
  }
  // The page is left out of this test because it isn't a text and may be absent from the object
  // form.
  for (const json* text : {category, stamp_name, file, data})
    if (text == nullptr || !text->is_string()) return std::nullopt;
  // An absent page reads as 0, but one that is present and not a non-negative integer refuses the
  // stamp.
  std::uint64_t p = 0;
  if (page != nullptr) {
    auto read = read_integer(*page);
    if (!read) return std::nullopt;
    p = *read;
  }
  const auto& base64 = data->get_ref<const std::string&>();
  auto bytes = quarn_platform::base64::decode(base64);
  // The limit applies to the decoded bytes, not to the longer Base64 text.
  if (!bytes || bytes->size() > kMaxCustomStampBytes) return std::nullopt;
  return CustomStamp{category->get<std::string>(), stamp_name->get<std::string>(), file->get<std::string>(), p,
                     std::make_shared<const quarn_cos::Contents>(std::move(*bytes))};
}

// Two stamps are equal when their bytes are equal, even if held in separate buffers. A stamp
// without data equals only another without data.
bool CustomStamp::operator==(const CustomStamp& other) const {
  if (category != other.category || name != other.name || file != other.file || page != other.page) return false;
  // Settles the cases with a null pointer, so both can be dereferenced below.
  if (!data || !other.data) return !data && !other.data;
  return std::ranges::equal(data->span(), other.data->span());
}

json CustomStamp::to_json() const {
  const std::string base64 = data ? quarn_platform::base64::encode(data->copy()) : std::string();
  return {{"category", category}, {"name", name}, {"file", file}, {"page", page}, {"data", base64}};
}

// The name and the list of steps are required; a missing or mistyped description just becomes
// empty.
std::optional<quarn_engine::actions::Action> action_from_json(const json& v) {
  auto action_name = string_member(v, "name");
  const json* steps = member(v, "steps");
  if (!action_name || steps == nullptr || !steps->is_array()) return std::nullopt;
  auto description = string_member(v, "description");
  quarn_engine::actions::Action a{std::move(*action_name), description ? std::move(*description) : std::string(),
                                  {}, false};
  // A step this program does not know is skipped, not the action: the user's
  // other steps stay, and an action left with none says so in the wizard.
  for (const auto& step : *steps) {
    // A step is an array of an id and an optional text, so an id alone is enough. An entry of
    // another form is passed over.
    if (!step.is_array() || step.empty() || !step[0].is_string()) continue;
    const std::string text = step.size() > 1 && step[1].is_string() ? step[1].get<std::string>() : std::string();
    if (auto decoded = quarn_engine::actions::Step::from_id(step[0].get<std::string>(), text))
      a.steps.push_back(std::move(*decoded));
  }
  return a;
}

// Writes each step as the pair of id and text that action_from_json() expects, with the text
// present even when it is empty.
json action_to_json(const quarn_engine::actions::Action& action) {
  json steps_json = json::array();
  for (const auto& s : action.steps) steps_json.push_back(json::array({std::string(s.id()), s.text}));
  return {{"name", action.name}, {"description", action.description}, {"steps", steps_json}};
}

// ---- Combine columns ----

CombineColumns CombineColumns::read(const json& v) {
  // Order and widths are judged separately, so a bad order doesn't cost the user the saved widths.
  // Within each, one bad element leaves the default for the whole list.
  CombineColumns c;
  if (!v.is_object()) return c;
  if (const json* order = member(v, "order"); order != nullptr && order->is_array() && order->size() == 5) {
    std::array<std::string, 5> names;
    bool ok = true;
    // The loop stops at the first element that isn't a text, and ok stays false through the check
    // that follows.
    for (std::size_t i = 0; i < 5 && ok; ++i) {
      ok = (*order)[i].is_string();
      if (ok) names[i] = (*order)[i].get<std::string>();
    }
    // Five names, each column exactly once.
    for (auto col : kCombineColumns) ok = ok && std::count(names.begin(), names.end(), col) == 1;
    // Five names with each column counted once leave no room for an unknown or repeated name,
    // provided kCombineColumns holds five distinct ones.
    if (ok) c.order = std::move(names);
  }
  if (const json* widths = member(v, "widths"); widths != nullptr && widths->is_array() && widths->size() == 5) {
    std::array<float, 5> w{};
    bool ok = true;
    for (std::size_t i = 0; i < 5 && ok; ++i) {
      ok = (*widths)[i].is_number();
      if (ok) w[i] = as_float((*widths)[i]);
      // Tested before the clamp, which would turn infinity into the maximum. So 1e300 discards all
      // five widths, while a finite width that is merely too large is cut to the limit.
      ok = ok && std::isfinite(w[i]);
      // A width a hand-edited file makes too small or huge comes back
      // within the column's own bounds, and is saved so.
      if (ok) w[i] = std::clamp(w[i], kMinimumWidths[i], kMaximumWidth);
    }
    if (ok) c.widths = w;
  }
  return c;
}

json CombineColumns::to_json() const {
  json order_json = json::array();
  for (const auto& o : order) order_json.push_back(o);
  // Automatic widths are written as null.
  json widths_json = nullptr;
  // Null isn't an array, so read() leaves the widths unset and the automatic choice survives
  // saving.
  if (widths) {
    widths_json = json::array();
    for (float w : *widths) widths_json.push_back(float_json(w));
  }
  return json{{"order", std::move(order_json)}, {"widths", std::move(widths_json)}};
}

// ---- Font face ----

std::expected<FontFace, std::string> FontFace::from_json(const json& v) {
  constexpr std::string_view kShape = "a font face is an object with \"path\", \"family\" and \"face\" "
                                      "or an array of three strings";
  // Also written as the array [path, family, face].
  if (v.is_array()) {
    // Wrong length and wrong element types share one message, which describes both accepted forms.
    if (v.size() != 3 || !v[0].is_string() || !v[1].is_string() || !v[2].is_string())
      return std::unexpected(std::string(kShape));
    return FontFace{v[0].get<std::string>(), v[1].get<std::string>(), v[2].get<std::string>()};
  }
  if (!v.is_object()) return std::unexpected(std::string(kShape));
  std::array<std::string, 3> values;
  constexpr std::array<const char*, 3> kMembers = {"path", "family", "face"};
  // Members are checked in the order path, family, face, and the first problem ends the reading
  // with a message that names the member. Other keys are ignored.
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    const json* m = member(v, kMembers[i]);
    if (m == nullptr) return std::unexpected(fmt::format("missing member \"{}\"", kMembers[i]));
    if (!m->is_string()) return std::unexpected(fmt::format("member \"{}\" is not a string", kMembers[i]));
    values[i] = m->get<std::string>();
  }
  return FontFace{std::move(values[0]), std::move(values[1]), std::move(values[2])};
}

// The ordered type keeps members as inserted; plain json would sort the keys and put "face" before
// "path".
nlohmann::ordered_json FontFace::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = path;
  out["family"] = family;
  out["face"] = face;
  return out;
}

}  // namespace quarn_desktop::prefs

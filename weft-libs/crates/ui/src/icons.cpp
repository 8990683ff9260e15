/*
 * Turns a table of SVG texts into named image sources with one colour and, optionally, one stroke
 * width. The recolouring is plain text replacement done once in the constructor; lookups then
 * share the finished text through a shared pointer. The program's own set is built on first use
 * from the embedded table.
 */
#include "weft_ui/icons.hpp"

#include "icon_data.hpp"
#include "quarn_platform/utf8.hpp"

namespace weft_ui::icons {

namespace {

// The search resumes after each match in the old text, so inserted text is never searched again.
// An empty pattern would match at the same place forever, hence the early return.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string utf8_lossy(std::string_view s) { return quarn_platform::utf8::lossy(s); }

SvgIconSet::SvgIconSet(const std::vector<std::pair<std::string, std::string>>& icons, const Recolor& recolor,
                       std::string prefix, std::string fallback)
    : prefix_(std::move(prefix)), fallback_(std::move(fallback)) {
  for (const auto& [name, bytes] : icons) {
    std::string text = utf8_lossy(bytes);
    replace_all(text, "currentColor", recolor.color);
    if (recolor.stroke_width)
      replace_all(text, "stroke-width=\"2\"", "stroke-width=\"" + *recolor.stroke_width + "\"");
    icons_.insert_or_assign(name, std::make_shared<const std::string>(std::move(text)));
  }
}

// The URI carries the name asked for even when the fallback's text is served; with neither present
// the text is empty.
tk::ImageSource SvgIconSet::source(std::string_view name) const {
  std::shared_ptr<const std::string> bytes;
  if (auto it = icons_.find(name); it != icons_.end()) bytes = it->second;
  else if (auto fb = icons_.find(std::string_view(fallback_)); fb != icons_.end()) bytes = fb->second;
  else {
    static const auto empty = std::make_shared<const std::string>();
    bytes = empty;
  }
  std::string uri;
  uri.reserve(prefix_.size() + name.size() + 4);
  uri.append(prefix_).append(name).append(".svg");
  return {std::move(uri), std::move(bytes)};
}

// The view points into the set's own key, so it may outlive the argument but not the set.
std::optional<std::string_view> SvgIconSet::canonical_name(std::string_view name) const {
  auto it = icons_.find(name);
  if (it == icons_.end()) return std::nullopt;
  return std::string_view(it->first);
}

const SvgIconSet& program_set() {
  // A function-local static: concurrent first uses wait for the one build.
  static const SvgIconSet set = [] {
    std::vector<std::pair<std::string, std::string>> list;
    for (const EmbeddedIcon& icon : embedded_icons()) list.emplace_back(std::string(icon.name), std::string(icon.svg));
    return SvgIconSet(list, Recolor{"#ffffff", std::string("1.75")}, "bytes://icons/", "square");
  }();
  return set;
}

std::vector<std::string_view> program_icon_names() {
  std::vector<std::string_view> names;
  for (const EmbeddedIcon& icon : embedded_icons()) names.push_back(icon.name);
  return names;
}

}  // namespace weft_ui::icons

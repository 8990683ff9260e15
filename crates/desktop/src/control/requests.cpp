// The request router: one authenticated request's method and params become
// an answer now, or input batches, frames or a screenshot to wait for.
// Every parameter is read before anything is queued or changed.

#include <cmath>
#include <unordered_set>

#include "quarn_desktop/control/control.hpp"
#include "quarn_platform/case_map.hpp"

namespace quarn_desktop::control {

using nlohmann::json;
using quarn_platform::utf8::lower;

namespace {

using Batches = std::vector<std::vector<tk::Event>>;

// The text inside double quotes, with quotes and backslashes escaped.
std::string quote_name(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool ascii_equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

json number(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr); }
json real(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

const json* member(const json& params, const char* name) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(name);
  return it == params.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> string_param(const json& params, const std::string& method, const char* name) {
  const json* v = member(params, name);
  if (!v || !v->is_string()) return std::unexpected(method + ": missing string parameter " + name);
  return v->get<std::string>();
}

std::optional<std::string> only_params(const json& params, const std::string& method,
                                       std::initializer_list<std::string_view> allowed) {
  if (allowed.size() == 0 && (params.is_null() || (params.is_object() && params.empty()))) return std::nullopt;
  if (!params.is_object()) return method + ": params must be an object";
  for (const auto& [key, value] : params.items()) {
    (void)value;
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      return method + ": unknown parameter " + quote_name(key);
  }
  return std::nullopt;
}

std::expected<tk::PointerButton, std::string> pointer_button(const json& params, const std::string& method) {
  const json* v = member(params, "button");
  if (!v || !v->is_string()) return tk::PointerButton::Primary;
  const std::string name = v->get<std::string>();
  if (name == "primary" || name == "left") return tk::PointerButton::Primary;
  if (name == "secondary" || name == "right") return tk::PointerButton::Secondary;
  if (name == "middle") return tk::PointerButton::Middle;
  return std::unexpected(method + ": unknown button " + quote_name(name) + " (primary, secondary, middle)");
}

std::expected<tk::Modifiers, std::string> modifiers(const json* value, const std::string& method) {
  tk::Modifiers m;
  if (!value || value->is_null()) return m;
  // Any other form (an object of flags, a bare name) would otherwise be
  // dropped and the gesture run without the keys the caller meant to hold.
  if (!value->is_array())
    return std::unexpected(method + ": modifiers must be an array of names, such as [\"shift\"] (command, shift, alt, ctrl)");
  for (const json& e : *value) {
    const std::string name = e.is_string() ? e.get<std::string>() : std::string();
    if (name == "alt" || name == "option") m.alt = true;
    // Control is this platform's command key: a real Control press sets
    // both, and shortcuts and chords read the command flag.
    else if (name == "ctrl" || name == "control") m.ctrl = m.command = true;
    else if (name == "shift") m.shift = true;
    else if (name == "cmd" || name == "command") m.command = m.ctrl = true;
    else if (name == "mac_cmd") m.mac_cmd = true;
    else return std::unexpected("ui.key: unknown modifier " + quote_name(name) + " (command, shift, alt, ctrl)");
  }
  return m;
}

tk::Event set_modifiers(tk::Modifiers m) { return tk::event::HeldModifiers{m}; }

Batches key_batches(tk::Key key, tk::Modifiers m) {
  Batches out(2);
  if (m.any()) out[0].push_back(set_modifiers(m));
  out[0].push_back(tk::event::Key{key, true, false, m});
  out[1].push_back(tk::event::Key{key, false, false, m});
  if (m.any()) out[1].push_back(set_modifiers(tk::Modifiers::none()));
  return out;
}

std::expected<tk::Rect, std::string> rect_param(const json& value) {
  std::vector<float> n;
  if (value.is_array())
    for (const json& e : value)
      if (e.is_number()) n.push_back(e.get<float>());
  if (n.size() != 4 || !(n[0] < n[2]) || !(n[1] < n[3])) return std::unexpected(std::string("region must be [x0, y0, x1, y1] in points"));
  return tk::Rect{{n[0], n[1]}, {n[2], n[3]}};
}

std::optional<std::uint64_t> widget_id(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    return i < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(i));
  }
  if (!v.is_string()) return std::nullopt;
  std::string_view s = v.get_ref<const std::string&>();
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(out, 10, &out) || __builtin_add_overflow(out, static_cast<std::uint64_t>(c - '0'), &out))
      return std::nullopt;
  }
  return out;
}

// Roles as the accessibility model spells them ("Button", "CheckBox").
std::string_view role_text(tk::Role role) {
  static constexpr std::string_view names[] = {
      "Unknown", "Window", "Pane", "Group", "Label", "Button", "CheckBox", "RadioButton", "ComboBox", "ListBox",
      "ListBoxOption", "Menu", "MenuBar", "MenuItem", "MenuItemCheckBox", "MenuItemRadio", "Splitter", "ScrollBar",
      "Image", "Tab", "TextInput", "Tooltip", "ProgressIndicator", "Slider"};
  const auto i = static_cast<std::size_t>(role);
  return i < std::size(names) ? names[i] : "Unknown";
}

json rect_json(const tk::Rect& r) { return json::array({number(r.min.x), number(r.min.y), number(r.max.x), number(r.max.y)}); }

constexpr const char* kUnknownMethod =
    " (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, ui.drag, ui.type, ui.key, ui.command, "
    "ui.commands, ui.set, ui.open, ui.screenshot)";

outcome::Error error(std::string text) { return {std::move(text)}; }

}  // namespace

Outcome Control::handle(const std::string& method, const json& params, Host& host, tk::Context& ctx,
                        Clock::time_point received) {
  auto queue = [&](Batches batches, json answer) -> Outcome {
    auto queued = after_input(std::move(batches), std::move(answer), received);
    if (!queued) return error(queued.error());
    return std::move(*queued);
  };

  if (method == "ui.state") {
    json state = host.state();
    const screenshot::Geometry g = screenshot::Geometry::current(ctx, host.capture_epoch());
    state["window"] = json{{"width", number(g.width)}, {"height", number(g.height)}, {"pixels_per_point", number(g.pixels_per_point)}};
    return outcome::Now{std::move(state)};
  }

  if (method == "ui.inspect") {
    const json empty = json::object();
    const json& p = params.is_object() ? params : empty;
    std::optional<std::string> query, role;
    std::optional<bool> focused;
    std::uint64_t limit = 500;
    if (auto* q = member(p, "query"); q && q->is_string()) query = lower(q->get<std::string>());
    if (auto* r = member(p, "role"); r && r->is_string()) role = lower(r->get<std::string>());
    if (auto* f = member(p, "focused"); f && f->is_boolean()) focused = f->get<bool>();
    if (auto* l = member(p, "limit"); l && (l->is_number_unsigned() || (l->is_number_integer() && l->get<std::int64_t>() >= 0)))
      limit = l->get<std::uint64_t>();
    std::lock_guard lock(state_->mutex);
    const Shared& s = state_->shared;
    if (!s.root) return outcome::Now{json{{"widgets", json::array()}, {"count", 0}, {"truncated", false}}};
    json widgets = json::array();
    std::uint64_t count = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stack{{*s.root, 0}};
    // Each node is visited once, so a tree whose parents loop still ends.
    std::unordered_set<std::uint64_t> visited;
    while (!stack.empty()) {
      auto [id, depth] = stack.back();
      stack.pop_back();
      auto it = s.nodes.find(id);
      if (it == s.nodes.end() || !visited.insert(id).second) continue;
      const Node& n = it->second;
      for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.emplace_back(*c, depth + 1);
      if (id == *s.root) continue;
      const std::string role_name(role_text(n.role));
      if (role && lower(role_name) != *role) continue;
      if (query && lower(n.label.value_or("") + " " + n.value.value_or("") + " " + n.description.value_or("")).find(*query) ==
                       std::string::npos)
        continue;
      const bool is_focused = s.focus && *s.focus == id;
      if (focused && *focused != is_focused) continue;
      ++count;
      if (widgets.size() >= limit) continue;
      json w{{"id", std::to_string(id)}, {"role", role_name}, {"depth", depth}, {"enabled", !n.disabled},
             {"clickable", n.click}, {"focusable", n.focus}};
      if (n.label) w["label"] = *n.label;
      if (n.value) w["value"] = *n.value;
      if (n.description) w["description"] = *n.description;
      if (n.bounds) w["rect"] = rect_json(*n.bounds);
      if (n.toggled_mixed) w["toggled"] = "mixed";
      else if (n.toggled) w["toggled"] = *n.toggled ? "true" : "false";
      if (n.selected) w["selected"] = *n.selected;
      if (n.numeric_value) w["numeric_value"] = real(*n.numeric_value);
      if (n.min_value) w["min_value"] = real(*n.min_value);
      if (n.max_value) w["max_value"] = real(*n.max_value);
      if (is_focused) w["focused"] = true;
      widgets.push_back(std::move(w));
    }
    const bool truncated = widgets.size() < count;
    return outcome::Now{json{{"widgets", std::move(widgets)}, {"count", count}, {"truncated", truncated}}};
  }

  if (method == "ui.click") {
    const json* x = member(params, "x");
    const json* y = member(params, "y");
    if (x && y && x->is_number() && y->is_number()) {
      const float fx = x->get<float>(), fy = y->get<float>();
      if (!std::isfinite(fx)) return error("ui.click: x must be a finite coordinate in points");
      if (!std::isfinite(fy)) return error("ui.click: y must be a finite coordinate in points");
      auto button = pointer_button(params, method);
      if (!button) return error(button.error());
      const tk::Vec2 at{fx, fy};
      // The pointer arrives first, so the widget under it is hovered when
      // the press and its release come in the next frame.
      Batches batches{{tk::event::PointerMoved{at}},
                      {tk::event::PointerButton{at, *button, true, {}}, tk::event::PointerButton{at, *button, false, {}}}};
      return queue(std::move(batches), json{{"clicked", json::array({*x, *y})}});
    }
    auto button = pointer_button(params, method);
    if (!button) return error(button.error());
    std::uint64_t target = 0;
    std::optional<std::string> label;
    std::optional<tk::Rect> bounds;
    {
      std::lock_guard lock(state_->mutex);
      const Shared& s = state_->shared;
      const json* id = member(params, "id");
      const json* by_label = member(params, "label");
      if (!id && !(by_label && by_label->is_string())) return error("ui.click: pass id, label, or x and y");
      if (!id) {
        const std::string wanted = by_label->get<std::string>();
        const std::string folded = lower(wanted);
        std::vector<std::uint64_t> matches;
        for (const auto& [nid, n] : s.nodes)
          if (n.click && !n.disabled && n.label && lower(*n.label) == folded) matches.push_back(nid);
        if (matches.empty()) return error("ui.click: no enabled clickable widget labelled " + quote_name(wanted) + " (try ui.inspect with query)");
        if (matches.size() > 1)
          return error("ui.click: " + std::to_string(matches.size()) + " widgets are labelled " + quote_name(wanted) + "; click one by id");
        target = matches.front();
      } else {
        auto read = widget_id(*id);
        if (!read) return error("ui.click: id must be a widget id from ui.inspect");
        target = *read;
      }
      auto it = s.nodes.find(target);
      if (it == s.nodes.end()) return error("ui.click: no widget with id " + std::to_string(target) + " on screen (run ui.inspect again)");
      if (it->second.disabled)
        return error("ui.click: widget " + std::to_string(target) + " (" + it->second.label.value_or("unlabelled") + ") is disabled");
      label = it->second.label;
      bounds = it->second.bounds;
    }
    const json answer{{"clicked", std::to_string(target)}, {"label", label ? json(*label) : json(nullptr)}};
    // The accessibility click is always a primary one; another button is
    // pressed with the pointer at the widget's centre, as a user would.
    if (*button != tk::PointerButton::Primary) {
      if (!bounds)
        return error("ui.click: widget " + std::to_string(target) +
                     " has no place on screen to click with another button; pass x and y");
      const tk::Vec2 at = bounds->center();
      Batches batches{{tk::event::PointerMoved{at}},
                      {tk::event::PointerButton{at, *button, true, {}}, tk::event::PointerButton{at, *button, false, {}}}};
      return queue(std::move(batches), answer);
    }
    Batches batches{{tk::event::Access{tk::Id::from_raw(target), tk::AccessAction::Click, std::nullopt}}};
    return queue(std::move(batches), answer);
  }

  if (method == "ui.focus") {
    if (auto bad = only_params(params, method, {"id", "label"})) return error(*bad);
    std::uint64_t target = 0;
    {
      std::lock_guard lock(state_->mutex);
      const Shared& s = state_->shared;
      const json* id = member(params, "id");
      const json* label = member(params, "label");
      if (id && !label) {
        auto read = widget_id(*id);
        if (!read) return error("ui.focus: id must be a widget id from ui.inspect");
        auto it = s.nodes.find(*read);
        if (it == s.nodes.end()) return error("ui.focus: no widget with id " + std::to_string(*read) + " on screen (run ui.inspect again)");
        if (it->second.disabled || !it->second.focus) return error("ui.focus: widget " + std::to_string(*read) + " is disabled or not focusable");
        target = *read;
      } else if (label && !id && label->is_string()) {
        const std::string wanted = label->get<std::string>();
        std::vector<std::uint64_t> matches;
        for (const auto& [nid, n] : s.nodes)
          if (n.focus && !n.disabled && n.label && ascii_equal_fold(*n.label, wanted)) matches.push_back(nid);
        if (matches.empty()) return error("ui.focus: no enabled focusable widget labelled " + quote_name(wanted));
        if (matches.size() > 1)
          return error("ui.focus: " + std::to_string(matches.size()) + " widgets are labelled " + quote_name(wanted) + "; use a widget id");
        target = matches.front();
      } else {
        return error("ui.focus: pass exactly one widget id or label");
      }
    }
    Batches batches{{tk::event::Access{tk::Id::from_raw(target), tk::AccessAction::Focus, std::nullopt}}};
    return queue(std::move(batches), json{{"focus_requested", std::to_string(target)}});
  }

  if (method == "ui.resize") {
    if (auto bad = only_params(params, method, {"width", "height"})) return error(*bad);
    float size[2] = {0, 0};
    const char* names[2] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
      const json* v = member(params, names[i]);
      const double d = v && v->is_number() ? v->get<double>() : NAN;
      if (!std::isfinite(d) || d < 320 || d > 8192)
        return error(std::string("ui.resize: ") + names[i] + ", must be between 320 and 8192 logical points");
      size[i] = static_cast<float>(d);
    }
    host.resize(size[0], size[1]);
    ctx.request_repaint();
    return outcome::AfterFrames{json{{"requested", json::array({number(size[0]), number(size[1])})}}, 2};
  }

  if (method == "ui.quit") {
    if (auto bad = only_params(params, method, {})) return error(*bad);
    const bool quitting = host.quit(ctx);
    return outcome::Now{json{{"quitting", quitting}, {"needs_confirmation", !quitting}}};
  }

  if (method == "ui.move") {
    float at[2] = {0, 0};
    const char* names[2] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
      const json* v = member(params, names[i]);
      const float f = v && v->is_number() ? v->get<float>() : NAN;
      if (!std::isfinite(f)) return error(std::string("ui.move: ") + names[i] + " must be a finite coordinate in points");
      at[i] = f;
    }
    return queue(Batches{{tk::event::PointerMoved{{at[0], at[1]}}}}, json{{"moved", json::array({number(at[0]), number(at[1])})}});
  }

  if (method == "ui.drag") {
    auto point = [&](const char* name) -> std::expected<tk::Vec2, std::string> {
      const json* v = member(params, name);
      std::vector<double> n;
      if (v && v->is_array())
        for (const json& e : *v)
          if (e.is_number()) n.push_back(e.get<double>());
      if (!v || !v->is_array() || n.size() != 2) return std::unexpected("ui.drag: " + std::string(name) + " must be [x, y] in points");
      const tk::Vec2 p{static_cast<float>(n[0]), static_cast<float>(n[1])};
      if (!p.is_finite()) return std::unexpected("ui.drag: " + std::string(name) + " must be [x, y], finite coordinates in points");
      return p;
    };
    auto from = point("from");
    if (!from) return error(from.error());
    auto to = point("to");
    if (!to) return error(to.error());
    const float dx = to->x - from->x, dy = to->y - from->y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return error("ui.drag: from and to must be a finite distance apart, in points");
    std::uint64_t steps = 8;
    if (const json* s = member(params, "steps"); s && (s->is_number_unsigned() || (s->is_number_integer() && s->get<std::int64_t>() >= 0))) {
      steps = s->get<std::uint64_t>();
      if (steps == 0) steps = 1;
      if (steps > 200) steps = 200;
    }
    auto mods = modifiers(member(params, "modifiers"), method);
    if (!mods) return error(mods.error());
    auto button = pointer_button(params, method);
    if (!button) return error(button.error());
    Batches batches;
    auto batch = [&](tk::Event e) {
      std::vector<tk::Event> b;
      if (mods->any()) b.push_back(set_modifiers(*mods));
      b.push_back(std::move(e));
      batches.push_back(std::move(b));
    };
    batch(tk::event::PointerMoved{*from});
    batch(tk::event::PointerButton{*from, *button, true, *mods});
    for (std::uint64_t i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      batch(tk::event::PointerMoved{{from->x + dx * t, from->y + t * dy}});
    }
    batch(tk::event::PointerButton{*to, *button, false, *mods});
    // A button let go outside the window ends the window system's hold on
    // the pointer, and the window hears the pointer leave with the release.
    if (!ctx.input().screen_rect.contains(*to)) batches.back().push_back(tk::event::PointerGone{});
    if (mods->any()) batches.push_back({set_modifiers(tk::Modifiers::none())});
    return queue(std::move(batches),
                 json{{"dragged", json::array({json::array({number(from->x), number(from->y)}),
                                               json::array({number(to->x), number(to->y)})})}});
  }

  if (method == "ui.type") {
    auto text = string_param(params, method, "text");
    if (!text) return error(text.error());
    return queue(Batches{{tk::event::Text{*text}}}, json{{"typed", true}});
  }

  if (method == "ui.key") {
    auto name = string_param(params, method, "key");
    if (!name) return error(name.error());
    std::optional<tk::Key> key = tk::key_from_name(*name);
    if (!key)
      return error("ui.key: unknown key " + quote_name(*name) +
                   " (key names are like A, Enter, Escape, ArrowDown, F5; F26 to F35 cannot be sent to this window)");
    auto mods = modifiers(member(params, "modifiers"), method);
    if (!mods) return error(mods.error());
    return queue(key_batches(*key, *mods), json{{"key", *name}});
  }

  if (method == "ui.command") {
    auto id = string_param(params, method, "id");
    if (!id) return error(id.error());
    if (*id == "ui.panel") {
      const json* inner = member(params, "params");
      return outcome::Now{host.side_panel(false, inner ? *inner : params)};
    }
    return outcome::Now{host.command(*id)};
  }

  if (method == "ui.commands") return outcome::Now{host.commands()};

  if (method == "ui.set") {
    const json* value = member(params, "value");
    if (!value) return error("ui.set: missing parameter value");
    const std::string text = value->is_string() ? value->get<std::string>() : value->dump(-1, ' ', false, json::error_handler_t::replace);
    auto key = string_param(params, method, "key");
    if (!key) return error(key.error());
    return outcome::Now{host.set(*key, text)};
  }

  if (method == "ui.open") {
    auto path = string_param(params, method, "path");
    if (!path) return error(path.error());
    return outcome::Now{host.open(*path)};
  }

  if (method == "ui.screenshot") {
    std::optional<tk::Rect> region;
    if (const json* r = member(params, "region"); r && !r->is_null()) {
      auto rect = rect_param(*r);
      if (!rect) return error(rect.error());
      region = *rect;
    }
    ctx.request_repaint();
    return outcome::Screenshot{region};
  }

  if (method == "ui.panel") return outcome::Now{host.side_panel(false, params)};
  if (method == "ui.dock.reset") return outcome::Now{host.side_panel(true, params)};

  return error("unknown method " + quote_name(method) + kUnknownMethod);
}

}  // namespace quarn_desktop::control

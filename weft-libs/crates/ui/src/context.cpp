#include "weft_ui/tk/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/svg.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui::tk {

namespace {

// How far an italic glyph leans: about 12 degrees, the slant of a typical
// oblique face, so a slanted sans reads as italic rather than as falling over.
constexpr float kItalicSlant = 0.2126f;

struct LayerHash {
  std::size_t operator()(LayerId l) const noexcept {
    return static_cast<std::size_t>(l.id.value() ^ (static_cast<std::uint64_t>(l.order) << 56));
  }
};

// Textures for contexts without a renderer: identifiers only, pixels kept so
// tests can look at what would have been uploaded.
class MemoryTextures final : public TextureManager {
 public:
  TextureId upload(const ColorImage& image) override {
    images_[next_] = image;
    return next_++;
  }
  void update(TextureId id, const ColorImage& image) override { images_[id] = image; }
  const ColorImage* pixels(TextureId id) const {
    auto it = images_.find(id);
    return it == images_.end() ? nullptr : &it->second;
  }
  void free(TextureId id) override { images_.erase(id); }

 private:
  std::map<TextureId, ColorImage> images_;
  TextureId next_ = 1;
};

}  // namespace

struct Context::Impl {
  std::optional<FontDefinitions> pending_fonts;
  struct Layer {
    std::unique_ptr<ImDrawList> list;
    std::optional<Rect> rect;  // what it covered when last shown
    std::uint64_t shown_pass = 0;
  };
  std::unordered_map<LayerId, Layer, LayerHash> layers;
  std::vector<LayerId> stacking;  // bottom to top within each order
  // Sub-layers with their parents, in the order they were made (a few:
  // the pane splitters).
  std::vector<std::pair<LayerId, LayerId>> sublayers;

  std::vector<WidgetRecord> widgets_this;
  std::vector<WidgetRecord> widgets_last;
  std::unordered_map<Id, std::size_t, IdHash> widget_index_this;
  std::unordered_map<Id, std::size_t, IdHash> widget_index_last;

  std::vector<std::pair<Id, std::optional<Id>>> popups;  // open, in opening order
  // Layers with a row or button clicked this frame by a key or an
  // accessibility action rather than the pointer.
  std::vector<LayerId> activated_this;
  // The person pressed, released, typed, scrolled, dragged or acted
  // through the accessibility tree this frame.
  bool acted = false;
  mutable std::vector<Id> popup_ids;

  bool press_this_frame = false;
  bool press_claimed = false;
  bool release_this_frame = false;
  Vec2 press_pos;
  float drag_distance = 0.0f;
  bool drag_started_now = false;

  std::optional<Id> focused_last_frame;
  std::uint64_t focus_given_pass = 0;  // the pass in which the focus was last given
  std::unordered_map<Id, bool, IdHash> focus_seen;  // focus of each widget when last shown
  std::vector<Id> focus_seen_this;
  std::optional<Id> arrow_lock_id;
  bool arrow_lock_h = false, arrow_lock_v = false;
  std::optional<Id> arrow_lock_next;
  bool arrow_lock_next_h = false, arrow_lock_next_v = false;

  std::optional<double> repaint_after;

  std::shared_ptr<TextureManager> textures = std::make_shared<MemoryTextures>();
  std::map<std::pair<std::string, int>, TextureId> svg_cache;
  std::map<TextureId, std::string> labels;  // textures of load_texture
  bool font_uploaded = false;

  // Every text of the context is laid out and rasterised here.
  std::unique_ptr<Fonts> fonts = std::make_unique<Fonts>();

  ImDrawData draw_data;
  std::vector<ImDrawList*> draw_lists;
  ImFont* font = nullptr;

  std::optional<LayerId> parent_of(LayerId id) const {
    for (const auto& [child, parent] : sublayers)
      if (child == id) return parent;
    return std::nullopt;
  }
  // The layers bottom to top: by order, within an order as raised, each
  // followed at once by its sub-layers.
  std::vector<LayerId> ordered() const {
    std::vector<LayerId> out;
    out.reserve(stacking.size());
    if (sublayers.empty()) {
      out = stacking;
      std::stable_sort(out.begin(), out.end(), [](LayerId a, LayerId b) { return a.order < b.order; });
      return out;
    }
    std::vector<LayerId> tops;
    for (LayerId id : stacking)
      if (!parent_of(id)) tops.push_back(id);
    std::stable_sort(tops.begin(), tops.end(), [](LayerId a, LayerId b) { return a.order < b.order; });
    // Sub-layers of sub-layers, a few levels deep at most.
    const auto put = [&](auto&& self, LayerId id, int depth) -> void {
      out.push_back(id);
      if (depth >= 4) return;
      for (const auto& [child, parent] : sublayers)
        if (parent == id) self(self, child, depth + 1);
    };
    for (LayerId id : tops) put(put, id, 0);
    return out;
  }
  // The layer a press raises: the one at the bottom of a sub-layer chain.
  LayerId root_of(LayerId id) const {
    for (int i = 0; i < 4; ++i) {
      auto parent = parent_of(id);
      if (!parent) break;
      id = *parent;
    }
    return id;
  }

  Layer& layer(LayerId id) {
    auto [it, fresh] = layers.try_emplace(id);
    if (fresh) {
      it->second.list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
      stacking.push_back(id);
    }
    return it->second;
  }
};

namespace {

// The immediate-mode library's own atlas serves only its built-in tools and
// the white pixel of filled shapes: the small embedded face, baked once per
// process. Our text never goes through it.
ImFontAtlas* shared_atlas(ImFont** font) {
  static ImFont* baked = nullptr;
  static ImFontAtlas* atlas = [] {
    auto* a = new ImFontAtlas();
    baked = a->AddFontDefault();
    a->Build();
    return a;
  }();
  *font = baked;
  return atlas;
}

}  // namespace

Context::Context() : impl_(std::make_unique<Impl>()) {
  imgui_ = ImGui::CreateContext(shared_atlas(&impl_->font));
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the framework's own store keeps what must persist
  io.LogFilename = nullptr;
  content_rect_ = input_.screen_rect;
  impl_->fonts->set_texture_manager(impl_->textures.get());
}

Context::~Context() {
  for (auto& [key, tex] : impl_->svg_cache) impl_->textures->free(tex);
  impl_->layers.clear();
  ImGui::DestroyContext(imgui_);
}

Ui Context::root_ui() {
  return Ui(*this, LayerId::background(), Id::from("root"), content_rect_, input_.screen_rect);
}

void Context::set_texture_manager(std::shared_ptr<TextureManager> manager) {
  impl_->textures = std::move(manager);
  impl_->svg_cache.clear();
  impl_->labels.clear();
  impl_->font_uploaded = false;
  impl_->fonts->set_texture_manager(impl_->textures.get());
}

bool Context::add_plugin(std::shared_ptr<Plugin> plugin) {
  if (!plugin || has_plugin(plugin->name())) return false;
  plugins_.push_back(std::move(plugin));
  return true;
}

bool Context::has_plugin(std::string_view name) const {
  for (const auto& plugin : plugins_)
    if (plugin->name() == name) return true;
  return false;
}

void Context::begin_frame(RawInput raw) {
  ImGui::SetCurrentContext(imgui_);
  ++pass_;
  keyboard_at_start_ = wants_keyboard_input();
  in_frame_ = true;
  // A plug-in may add plug-ins; those see the next pass.
  const std::vector<std::shared_ptr<Plugin>> plugins = plugins_;
  for (const auto& plugin : plugins) plugin->on_input(*this, raw);
  input_.begin(std::move(raw));
  impl_->acted = std::any_of(input_.events.begin(), input_.events.end(), [&](const Event& e) {
    if (std::holds_alternative<event::PointerMoved>(e)) return input_.any_down();
    return !std::holds_alternative<event::PointerGone>(e) && !std::holds_alternative<event::HeldModifiers>(e);
  });
  for (const auto& plugin : plugins) plugin->on_begin_pass(*this);
  content_rect_ = input_.screen_rect;
  access_.clear();
  cursor_ = CursorIcon::Default;
  commands_.clear();
  events_.clear();
  impl_->repaint_after.reset();
  if (impl_->pending_fonts) {
    impl_->fonts->set_definitions(std::move(*impl_->pending_fonts));
    impl_->pending_fonts.reset();
  }
  impl_->fonts->begin_frame();

  // Arrow locks registered last frame apply to this one.
  impl_->arrow_lock_id = impl_->arrow_lock_next;
  impl_->arrow_lock_h = impl_->arrow_lock_next_h;
  impl_->arrow_lock_v = impl_->arrow_lock_next_v;
  impl_->arrow_lock_next.reset();

  impl_->widgets_last = std::move(impl_->widgets_this);
  impl_->widget_index_last = std::move(impl_->widget_index_this);
  impl_->widgets_this.clear();
  impl_->widget_index_this.clear();
  impl_->activated_this.clear();

  // Pointer press: the last widget of the previous frame that lies under the
  // press in the topmost layer there claims it, so overlapping widgets resolve
  // the way they were painted.
  impl_->press_this_frame = input_.pressed(PointerButton::Primary);
  impl_->release_this_frame = input_.released(PointerButton::Primary);
  impl_->press_claimed = false;
  impl_->drag_started_now = false;
  if (impl_->press_this_frame && input_.press_origin) {
    impl_->press_pos = *input_.press_origin;
    impl_->drag_distance = 0.0f;
    active_.reset();
    dragging_ = false;
    press_button_ = PointerButton::Primary;
    auto top = layer_at(impl_->press_pos);
    // A press raises the window it lands on above its siblings.
    if (top && impl_->root_of(*top).order == Order::Middle) move_to_top(impl_->root_of(*top));
    for (auto it = impl_->widgets_last.rbegin(); it != impl_->widgets_last.rend(); ++it) {
      if (!it->enabled || !(it->sense.click || it->sense.drag)) continue;
      if (top && !(it->layer == *top)) continue;
      if (!it->rect.contains(impl_->press_pos)) continue;
      active_ = it->id;
      impl_->press_claimed = true;
      dragging_ = it->sense.drag && !it->sense.click;
      impl_->drag_started_now = dragging_;
      break;
    }
  }
  // A secondary press with nothing else held goes to the topmost widget
  // under it that lets the secondary button drag it; it becomes a drag once
  // the pointer has moved, and until then stays a secondary click.
  bool secondary_press = false;
  if (!active_ && !input_.is_down(PointerButton::Primary) && input_.pressed(PointerButton::Secondary)) {
    std::optional<Vec2> at;
    for (const Event& e : input_.events)
      if (const auto* b = std::get_if<event::PointerButton>(&e);
          b && b->pressed && b->button == PointerButton::Secondary && b->pos.is_finite())
        at = b->pos;
    if (at) {
      auto top = layer_at(*at);
      for (auto it = impl_->widgets_last.rbegin(); it != impl_->widgets_last.rend(); ++it) {
        if (!it->enabled || !it->sense.drag || !it->sense.secondary_drag) continue;
        if (top && !(it->layer == *top)) continue;
        if (!it->rect.contains(*at)) continue;
        active_ = it->id;
        press_button_ = PointerButton::Secondary;
        impl_->press_pos = *at;
        impl_->drag_distance = 0.0f;
        dragging_ = false;
        secondary_press = true;
        break;
      }
    }
  }
  const bool held = input_.is_down(press_button_);
  const bool pressed_now = press_button_ == PointerButton::Primary ? impl_->press_this_frame : secondary_press;
  if (active_ && held && !pressed_now) {
    impl_->drag_distance += std::hypot(input_.pointer_delta.x, input_.pointer_delta.y);
    // Widgets that also take clicks start dragging only once the pointer
    // has really moved, so a slightly shaky click stays a click.
    const WidgetRecord* w = widget(*active_);
    if (!dragging_ && w && w->sense.drag && impl_->drag_distance > InputState::drag_threshold) {
      dragging_ = true;
      impl_->drag_started_now = true;
    }
  }

  // Layers start each frame empty.
  for (auto& [id, layer] : impl_->layers) {
    layer.list->_ResetForNewFrame();
    layer.list->PushClipRectFullScreen();
    layer.list->PushTextureID(ImGui::GetIO().Fonts->TexID);
  }
  impl_->layer(LayerId::background()).rect = input_.screen_rect;

  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(input_.screen_rect.width(), input_.screen_rect.height());
  io.DeltaTime = input_.dt > 0.0f ? input_.dt : 1.0f / 60.0f;
  if (input_.pointer_pos) io.MousePos = ImVec2(input_.pointer_pos->x, input_.pointer_pos->y);
  else io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  for (int b = 0; b < pointer_button_count; ++b) io.MouseDown[b] = input_.down[b];
  if (!impl_->font_uploaded) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ColorImage atlas{static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), {}};
    atlas.pixels.resize(static_cast<std::size_t>(w) * h);
    std::memcpy(atlas.pixels.data(), pixels, atlas.pixels.size() * 4);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(impl_->textures->upload(atlas)));
    impl_->font_uploaded = true;
    for (auto& [id, layer] : impl_->layers) {
      layer.list->_ResetForNewFrame();
      layer.list->PushClipRectFullScreen();
      layer.list->PushTextureID(io.Fonts->TexID);
    }
  }
  ImGui::NewFrame();
  // Layers created during the frame need the font texture too.
}

void Context::take_press(Id id) {
  if (!input_.is_down(PointerButton::Primary)) return;
  active_ = id;
  dragging_ = true;
  press_button_ = PointerButton::Primary;
  impl_->drag_started_now = false;
}

void Context::cancel_pointer() {
  input_.reset_pointer();
  active_.reset();
  dragging_ = false;
  press_button_ = PointerButton::Primary;
  impl_->drag_distance = 0.0f;
}

std::optional<Vec2> Context::press_position() const {
  if (!active_) return std::nullopt;
  return impl_->press_pos;
}

FrameOutput Context::end_frame() {
  ImGui::SetCurrentContext(imgui_);
  // A release ends the press.
  if (input_.released(press_button_) || !input_.is_down(press_button_)) {
    active_.reset();
    dragging_ = false;
    press_button_ = PointerButton::Primary;
  }
  // A widget that was not drawn in this frame is gone, and the keyboard with
  // it: focus left on a closed palette's or dialog's field would otherwise
  // count as held, and nothing that waits for a free keyboard would take it.
  // Focus given in this frame or the one before is kept, for a widget first
  // drawn in the next frame (a field that opens with the keyboard in it).
  if (focused_ && !impl_->widget_index_this.contains(*focused_) && impl_->focus_given_pass + 1 < pass_)
    focused_.reset();
  impl_->focused_last_frame = focused_;
  // Forget widgets that were not shown this frame.
  {
    std::unordered_map<Id, bool, IdHash> kept;
    for (Id id : impl_->focus_seen_this)
      if (auto it = impl_->focus_seen.find(id); it != impl_->focus_seen.end()) kept.emplace(id, it->second);
    impl_->focus_seen = std::move(kept);
    impl_->focus_seen_this.clear();
  }
  impl_->fonts->end_frame();
  // A popup whose anchor vanished stays open only while someone shows it.
  ImGui::Render();

  // Our layers bottom to top, then ImGui's own windows (tools, debugging).
  std::vector<LayerId> order = impl_->ordered();
  impl_->stacking = order;
  impl_->draw_lists.clear();
  for (LayerId id : order) {
    auto& layer = impl_->layers[id];
    if (layer.shown_pass != pass_ && !(id == LayerId::background())) layer.rect.reset();
    if (!layer.list->CmdBuffer.empty() && layer.list->CmdBuffer.back().ElemCount == 0)
      layer.list->CmdBuffer.pop_back();
    if (!layer.list->IdxBuffer.empty()) impl_->draw_lists.push_back(layer.list.get());
  }
  ImDrawData* own = ImGui::GetDrawData();
  if (own && own->Valid)
    for (int i = 0; i < own->CmdListsCount; ++i) impl_->draw_lists.push_back(own->CmdLists[i]);
  ImDrawData& dd = impl_->draw_data;
  dd.Clear();
  dd.Valid = true;
  dd.CmdLists = impl_->draw_lists.data();
  dd.CmdListsCount = static_cast<int>(impl_->draw_lists.size());
  dd.TotalIdxCount = dd.TotalVtxCount = 0;
  for (ImDrawList* l : impl_->draw_lists) {
    dd.TotalIdxCount += l->IdxBuffer.Size;
    dd.TotalVtxCount += l->VtxBuffer.Size;
  }
  dd.DisplayPos = ImVec2(input_.screen_rect.min.x, input_.screen_rect.min.y);
  dd.DisplaySize = ImVec2(input_.screen_rect.width(), input_.screen_rect.height());
  dd.FramebufferScale = ImVec2(1, 1);

  in_frame_ = false;
  FrameOutput out;
  out.draw_data = &dd;
  out.cursor = cursor_;
  // Widgets report what the person did and the frame acts on it after it
  // was drawn, so a frame that took input drew the state from before it:
  // a choice in a list, a click on a tile, a popup that closed. One more
  // frame puts the new state on screen instead of waiting for the pointer
  // to move.
  out.repaint = repaint_->take() || impl_->acted;
  out.repaint_after = impl_->repaint_after;
  out.commands = std::move(commands_);
  commands_.clear();
  for (WidgetEvent& e : events_) {
    if (const AccessNode* node = access_.find(e.id)) {
      e.role = node->role;
      e.label = node->label;
      e.enabled = node->enabled;
    }
  }
  out.events = std::move(events_);
  events_.clear();
  out.copied_text = std::move(copied_text_);
  copied_text_.reset();
  // The access tree stays readable until the next pass begins.
  const std::vector<std::shared_ptr<Plugin>> plugins = plugins_;
  for (const auto& plugin : plugins) plugin->on_output(*this, out);
  return out;
}

void Context::request_repaint_after(double seconds) {
  if (!impl_->repaint_after || seconds < *impl_->repaint_after) impl_->repaint_after = seconds;
}

void Context::request_focus(Id id) {
  focused_ = id;
  impl_->focus_given_pass = pass_;
}
void Context::surrender_focus(Id id) {
  if (focused_ == id) focused_.reset();
}
void Context::clear_focus() { focused_.reset(); }

void Context::lock_arrows(Id id, bool horizontal, bool vertical) {
  impl_->arrow_lock_next = id;
  impl_->arrow_lock_next_h = horizontal;
  impl_->arrow_lock_next_v = vertical;
}

bool Context::arrows_locked(bool horizontal) const {
  if (!impl_->arrow_lock_id || focused_ != impl_->arrow_lock_id) return false;
  return horizontal ? impl_->arrow_lock_h : impl_->arrow_lock_v;
}

std::optional<LayerId> Context::layer_at(Vec2 pos) const {
  const std::vector<LayerId> order = impl_->ordered();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto found = impl_->layers.find(*it);
    if (found == impl_->layers.end() || !found->second.rect) continue;
    if (found->second.rect->contains(pos)) return *it;
  }
  return std::nullopt;
}

void Context::move_to_top(LayerId layer) {
  impl_->layer(layer);
  auto& s = impl_->stacking;
  s.erase(std::remove(s.begin(), s.end(), layer), s.end());
  s.push_back(layer);
}

ImDrawList* Context::draw_list(LayerId layer) {
  auto& l = impl_->layer(layer);
  if (l.list->_ClipRectStack.empty()) {
    l.list->_ResetForNewFrame();
    l.list->PushClipRectFullScreen();
    l.list->PushTextureID(ImGui::GetIO().Fonts->TexID);
  }
  return l.list.get();
}

void Context::set_sublayer(LayerId parent, LayerId child) {
  if (parent == child) return;
  impl_->layer(parent);
  impl_->layer(child);
  // A parent may not end up below its own child.
  if (impl_->root_of(parent) == child) return;
  auto& subs = impl_->sublayers;
  for (auto& [c, p] : subs)
    if (c == child) {
      p = parent;
      return;
    }
  subs.emplace_back(child, parent);
}

void Context::register_layer_rect(LayerId layer, Rect rect) {
  auto& l = impl_->layer(layer);
  l.rect = rect;
  l.shown_pass = pass_;
}

const WidgetRecord* Context::widget(Id id) const {
  if (auto it = impl_->widget_index_this.find(id); it != impl_->widget_index_this.end())
    return &impl_->widgets_this[it->second];
  if (auto it = impl_->widget_index_last.find(id); it != impl_->widget_index_last.end())
    return &impl_->widgets_last[it->second];
  return nullptr;
}

bool Context::activated_in(LayerId layer) const {
  return std::find(impl_->activated_this.begin(), impl_->activated_this.end(), layer) != impl_->activated_this.end();
}

std::vector<WidgetRecord> Context::widgets_in_layer(LayerId layer) const {
  std::vector<WidgetRecord> out;
  for (const WidgetRecord& w : impl_->widgets_this)
    if (w.layer == layer) out.push_back(w);
  return out;
}

bool Context::note_focus(Id id, bool has_focus) {
  auto [it, fresh] = impl_->focus_seen.try_emplace(id, has_focus);
  bool before = fresh ? false : it->second;
  it->second = has_focus;
  impl_->focus_seen_this.push_back(id);
  return before;
}

Context::Interaction Context::interact(Id id, LayerId layer, Rect rect, Rect clip, Sense sense, bool enabled) {
  Rect hit = rect.intersect(clip);
  auto [it, fresh] = impl_->widget_index_this.try_emplace(id, impl_->widgets_this.size());
  if (fresh) impl_->widgets_this.push_back({id, layer, hit, sense, enabled});
  else impl_->widgets_this[it->second] = {id, layer, hit, sense, enabled};

  Interaction out;
  if (input_.pointer_pos && hit.contains(*input_.pointer_pos)) {
    auto top = layer_at(*input_.pointer_pos);
    out.contains_pointer = !top || *top == layer;
  }
  if (!enabled) return out;
  bool sensing = sense.click || sense.drag;
  // A widget new this frame can still take a press nobody claimed.
  if (sensing && impl_->press_this_frame && !impl_->press_claimed && hit.contains(impl_->press_pos)) {
    auto top = layer_at(impl_->press_pos);
    if (!top || *top == layer) {
      active_ = id;
      impl_->press_claimed = true;
      dragging_ = sense.drag && !sense.click;
      impl_->drag_started_now = dragging_;
    }
  }
  out.hovered = out.contains_pointer && (!active_ || active_ == id);
  const bool primary_press = press_button_ == PointerButton::Primary;
  if (active_ == id && sensing) {
    if (primary_press) {
      out.pressed = impl_->press_this_frame;
      out.is_pointer_down_on = input_.is_down(PointerButton::Primary) || impl_->release_this_frame;
    }
    if (sense.drag) {
      if (dragging_) {
        bool down = input_.is_down(press_button_);
        out.drag_started = impl_->drag_started_now;
        out.dragged = down;
        out.drag_delta = input_.pointer_delta;
        out.drag_stopped = input_.released(press_button_) || !down;
      }
    }
    if (primary_press && sense.click && impl_->release_this_frame && !dragging_ && input_.pointer_pos &&
        hit.contains(*input_.pointer_pos))
      out.clicked = true;
  }
  // A secondary release that ends a secondary drag completes no click.
  const bool secondary_drag_ends = !primary_press && dragging_;
  if (sense.click && input_.released(PointerButton::Secondary) && out.contains_pointer && !secondary_drag_ends)
    out.secondary_clicked = true;
  // Keyboard and accessibility activation.
  bool activated = false;
  if (sense.click && focused_ == id &&
      (input_.key_pressed(Key::Enter) || input_.key_pressed(Key::Space)))
    activated = true;
  for (const Event& e : input_.events) {
    if (auto* a = std::get_if<event::Access>(&e); a && a->target == id) {
      if (a->action == AccessAction::Click && sense.click) activated = true;
      if (a->action == AccessAction::Focus && sense.focusable) request_focus(id);
    }
  }
  if (activated) {
    out.clicked = true;
    // A pick: a row or button, not a field or a value dragged by the
    // pointer, which a key or an action only enters.
    if (!sense.drag) impl_->activated_this.push_back(layer);
  }
  return out;
}

bool Context::is_popup_open(Id popup) const {
  return std::any_of(impl_->popups.begin(), impl_->popups.end(), [&](auto& p) { return p.first == popup; });
}

void Context::open_popup(Id popup, std::optional<Id> parent) {
  auto& ps = impl_->popups;
  if (parent) {
    auto it = std::find_if(ps.begin(), ps.end(), [&](auto& p) { return p.first == *parent; });
    if (it != ps.end()) {
      ps.erase(it + 1, ps.end());
      ps.emplace_back(popup, parent);
      return;
    }
  }
  ps.clear();
  ps.emplace_back(popup, std::nullopt);
}

void Context::close_popup(Id popup) {
  auto& ps = impl_->popups;
  auto it = std::find_if(ps.begin(), ps.end(), [&](auto& p) { return p.first == popup; });
  if (it != ps.end()) ps.erase(it, ps.end());
}

void Context::toggle_popup(Id popup) {
  if (is_popup_open(popup)) close_popup(popup);
  else open_popup(popup);
}

void Context::close_all_popups() { impl_->popups.clear(); }

const std::vector<Id>& Context::open_popups() const {
  impl_->popup_ids.clear();
  for (auto& p : impl_->popups) impl_->popup_ids.push_back(p.first);
  return impl_->popup_ids;
}

bool Context::is_deepest_popup(Id popup) const {
  return !impl_->popups.empty() && impl_->popups.back().first == popup;
}

ImFont* Context::font() const { return impl_->font; }

Fonts& Context::fonts() { return *impl_->fonts; }
const Fonts& Context::fonts() const { return *impl_->fonts; }

void Context::set_font_definitions(FontDefinitions definitions) {
  impl_->pending_fonts.reset();
  impl_->fonts->set_definitions(std::move(definitions));
}
void Context::set_font_definitions_next_frame(FontDefinitions definitions) {
  impl_->pending_fonts = std::move(definitions);
}
const FontDefinitions& Context::upcoming_font_definitions() const {
  return impl_->pending_fonts ? *impl_->pending_fonts : impl_->fonts->definitions();
}

void Context::draw_text(LayerId layer, Rect clip, Vec2 pos, std::string_view text, float size, Color32 color) {
  if (text.empty()) return;
  auto galley = impl_->fonts->layout_simple(text, FontId::proportional(size), color);
  draw_galley(layer, clip, pos, *galley, std::nullopt, 1.0f);
}

void Context::draw_galley(LayerId layer, Rect clip, Vec2 pos, const Galley& galley, std::optional<Color32> color,
                          float opacity) {
  if (galley.rows.empty()) return;
  ImDrawList* list = draw_list(layer);
  Rect c = clip.intersect(Rect::from_min_max({-1e6f, -1e6f}, {1e6f, 1e6f}));
  if (!c.is_positive()) return;
  list->PushClipRect(ImVec2(c.min.x, c.min.y), ImVec2(c.max.x, c.max.y), false);
  const auto& sections = galley.job.sections;
  auto colour_of = [&](std::size_t section) {
    Color32 col = color.value_or(section < sections.size() ? sections[section].format.color : Color32::white());
    return opacity >= 1.0f ? col : col.scaled(std::clamp(opacity, 0.0f, 1.0f));
  };
  Fonts& fonts = *impl_->fonts;
  for (const GalleyRow& row : galley.rows) {
    const Vec2 origin{pos.x + row.rect.min.x, pos.y + row.rect.min.y};
    if (origin.y > c.max.y || origin.y + row.rect.height() < c.min.y) continue;
    const float baseline = std::round(origin.y + row.ascent);
    // Backgrounds under the glyphs, then the glyphs, then the strokes.
    for (const PlacedGlyph& g : row.glyphs)
      if (g.section < sections.size() && sections[g.section].format.background) {
        Color32 bg = *sections[g.section].format.background;
        if (opacity < 1.0f) bg = bg.scaled(std::clamp(opacity, 0.0f, 1.0f));
        list->AddRectFilled(ImVec2(origin.x + g.x, origin.y), ImVec2(origin.x + g.x + g.advance, origin.y + row.rect.height()),
                            bg.to_imgui());
      }
    TextureId bound = 0;
    for (const PlacedGlyph& g : row.glyphs) {
      const float gx = origin.x + g.x + g.dx;
      if (gx > c.max.x || gx + g.advance + 64.0f < c.min.x) continue;
      auto drawn = fonts.glyph(g.key);
      if (!drawn) continue;
      if (drawn->texture != bound) {
        if (bound) list->PopTextureID();
        list->PushTextureID(reinterpret_cast<ImTextureID>(drawn->texture));
        bound = drawn->texture;
      }
      // Each glyph where the layout put it, fractions of a pixel included:
      // rounding each one alone opens and closes the gaps between letters
      // and lets the last one run past the measured width.
      const float x0 = gx + drawn->rect.min.x;
      const float y0 = baseline + std::round(g.dy) + drawn->rect.min.y;
      const float x1 = x0 + drawn->rect.width(), y1 = y0 + drawn->rect.height();
      list->PrimReserve(6, 4);
      if (g.section < sections.size() && sections[g.section].format.italics) {
        // Sheared about the glyph's own baseline, top to the right.
        const float glyph_base = baseline + std::round(g.dy);
        const auto lean = [&](float y) { return (glyph_base - y) * kItalicSlant; };
        list->PrimQuadUV(ImVec2(x0 + lean(y0), y0), ImVec2(x1 + lean(y0), y0), ImVec2(x1 + lean(y1), y1),
                         ImVec2(x0 + lean(y1), y1), ImVec2(drawn->uv.min.x, drawn->uv.min.y),
                         ImVec2(drawn->uv.max.x, drawn->uv.min.y), ImVec2(drawn->uv.max.x, drawn->uv.max.y),
                         ImVec2(drawn->uv.min.x, drawn->uv.max.y), colour_of(g.section).to_imgui());
      } else {
        list->PrimRectUV(ImVec2(x0, y0), ImVec2(x1, y1), ImVec2(drawn->uv.min.x, drawn->uv.min.y),
                         ImVec2(drawn->uv.max.x, drawn->uv.max.y), colour_of(g.section).to_imgui());
      }
    }
    if (bound) list->PopTextureID();
    for (std::size_t k = 0; k < row.glyphs.size();) {
      const PlacedGlyph& g = row.glyphs[k];
      const TextFormat* f = g.section < sections.size() ? &sections[g.section].format : nullptr;
      std::size_t e = k + 1;
      float x1 = g.x + g.advance;
      for (; e < row.glyphs.size() && row.glyphs[e].section == g.section; ++e) x1 = row.glyphs[e].x + row.glyphs[e].advance;
      if (f && (f->underline || f->strikethrough)) {
        const ImU32 col = colour_of(g.section).to_imgui();
        if (f->underline) {
          const float y = std::round(origin.y + row.rect.height()) - 0.5f;
          list->AddLine(ImVec2(origin.x + g.x, y), ImVec2(origin.x + x1, y), col, 1.0f);
        }
        if (f->strikethrough) {
          const float y = std::round(origin.y + row.rect.height() * 0.55f) + 0.5f;
          list->AddLine(ImVec2(origin.x + g.x, y), ImVec2(origin.x + x1, y), col, 1.0f);
        }
      }
      k = e;
    }
  }
  list->PopClipRect();
}

const ColorImage* Context::texture_pixels(TextureId id) const {
  if (auto* mem = dynamic_cast<const MemoryTextures*>(impl_->textures.get())) return mem->pixels(id);
  return nullptr;
}

Vec2 Context::text_size(std::string_view text, float size) const {
  if (text.empty()) return {0.0f, size};
  auto galley = impl_->fonts->layout_simple(text, FontId::proportional(size), Color32::white());
  return {galley->size().x, std::max(galley->size().y, size)};
}

TextureId Context::load_texture(std::string label, const ColorImage& image) {
  if (image.width == 0 || image.height == 0) return 0;
  const TextureId id = impl_->textures->upload(image);
  if (id) impl_->labels[id] = std::move(label);
  return id;
}

void Context::free_texture(TextureId id) {
  if (!id) return;
  impl_->labels.erase(id);
  impl_->textures->free(id);
}

std::optional<std::string> Context::texture_label(TextureId id) const {
  auto it = impl_->labels.find(id);
  if (it == impl_->labels.end()) return std::nullopt;
  return it->second;
}

std::uint32_t Context::max_texture_side() const { return impl_->textures->max_side(); }

TextureId Context::svg_texture(const ImageSource& source, int px) {
  auto key = std::make_pair(source.uri, px);
  if (auto it = impl_->svg_cache.find(key); it != impl_->svg_cache.end()) return it->second;
  TextureId tex = 0;
  if (source.bytes) {
    auto image = rasterize_svg(*source.bytes, px, px);
    if (image) tex = impl_->textures->upload(*image);
  }
  impl_->svg_cache.emplace(key, tex);
  return tex;
}

}  // namespace weft_ui::tk

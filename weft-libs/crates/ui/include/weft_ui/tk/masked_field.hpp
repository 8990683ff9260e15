#pragma once
// A one-line field for a secret such as a password. What is typed shows as
// bullets, the accessibility tree never carries it, it can't be copied or
// cut, and the field keeps no undo history, so the only copy of the secret
// is the caller's string. It may hold on to the keyboard, taking the focus
// back whenever something else took it, so typing always lands in it; Enter
// pressed while it has, or has just given up, the focus submits it.

#include <optional>
#include <string>

#include "weft_ui/tk/text_edit.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui::tk {

struct MaskedFieldOutput {
  Response response;
  bool submitted = false;
  std::shared_ptr<const Galley> galley;  // the bullets as drawn
};

class MaskedField {
 public:
  MaskedField(std::string& secret, Id id) : secret_(&secret), id_(id) {}

  MaskedField& hint_text(std::string hint) { hint_ = std::move(hint); return *this; }
  // An accessible name; the hint text when none.
  MaskedField& label(std::string label) { label_ = std::move(label); return *this; }
  MaskedField& desired_width(float w) { width_ = w; return *this; }
  MaskedField& margin(Vec2 m) { margin_ = m; return *this; }
  MaskedField& min_height(float h) { min_height_ = h; return *this; }
  MaskedField& char_limit(std::size_t n) { limit_ = n; return *this; }
  // Asks for the keyboard in every frame it does not have it.
  MaskedField& keep_focus(bool on) { keep_focus_ = on; return *this; }

  MaskedFieldOutput show(Ui& ui);

 private:
  std::string* secret_;
  Id id_;
  std::string hint_;
  std::optional<std::string> label_;
  std::optional<float> width_;
  Vec2 margin_{4.0f, 2.0f};
  float min_height_ = 0.0f;
  std::size_t limit_ = 0;
  bool keep_focus_ = false;
};

// Overwrites the secret's bytes before emptying it, so that the text does
// not linger in the string's buffer once it has been used.
void wipe(std::string& secret);

}  // namespace weft_ui::tk

#pragma once
// What the save prompt answers, apart from the prompt itself: the close flow
// (editing/close.hpp) acts on it without drawing anything.

#include <cstdint>

namespace quarn_desktop::dialogs::prompts {

// The save prompt's answers, numbered as the prompt hands them over.
enum class SaveAnswer : std::uint8_t { DontSave = 0, Save = 1, Cancel = 2 };

}  // namespace quarn_desktop::dialogs::prompts

#pragma once
// Label forms that a plain lookup of a fixed English text cannot give: menu
// entries known by a command id, Undo and Redo with the action's name,
// labels the engine composed from a template and a value, and labels in
// heading or in-sentence case. Each reads the calling thread's UI language
// and ends in the English text, looked up, when the catalog has nothing
// suitable.

#include <string>
#include <string_view>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/history.hpp"

namespace quarn_desktop::i18n {

// An undo-history label in the UI language.
std::string edit_label(const quarn_engine::history::Label& label);
// A menu entry: the "@id" row of the command id when it has the English
// label's trailing ellipsis and placeholders, else command_label(english).
std::string menu_label(std::string_view command_id, std::string_view english);
// A command label, with "Undo <action>" and "Redo <action>" translated part
// by part.
std::string command_label(std::string_view english);
// An action label composed from a template and a name, count or property.
std::string action_label(std::string_view english);
// The label lower-cased for use inside a sentence.
std::string in_sentence(std::string_view label);
// The translated label upper-cased, for section headings.
std::string upper_label(std::string_view english);
// Whether both texts carry the same placeholders (and both are well formed).
bool same_shape(std::string_view translation, std::string_view english);

}  // namespace quarn_desktop::i18n

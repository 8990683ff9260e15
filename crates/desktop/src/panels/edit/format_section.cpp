#include "quarn_desktop/panels/edit/format_section.hpp"

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/format_text_ui.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/content_ui/image_panel.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/text_editor_fonts.hpp"
#include "quarn_engine/text_script.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_edit/text/paragraph_align.hpp"
#include "quarn_fonts/embedding.hpp"

namespace quarn_desktop::panels::edit {

namespace blocks = quarn_edit::text::blocks;
namespace ftu = format_text_ui;
using quarn_edit::added::types::AddedText;

blocks::BlockStyle line_style(const ParagraphFormat& f) {
  blocks::BlockStyle s;
  const AddedText& now = f.style;
  const AddedText& was = f.applied;
  if (f.font_override && (f.font_set || f.font_override != f.applied_font_override)) s.font_resource = f.font_override;
  if (now.family != was.family || now.italic != was.italic) {
    // A face carries its own weight, so bold travels with it.
    s.font = blocks::Face{now.bold, static_cast<blocks::Family>(now.family), now.italic};
  } else if (now.bold != was.bold) {
    s.bold = now.bold;
  }
  if (f.size_set || now.size != was.size) s.size = now.size;
  if (now.color != was.color) s.color = now.color;
  if (now.align != was.align) s.align = ftu::align_byte(now.align);
  if (const auto lines = ftu::per_line(now); lines != ftu::per_line(was)) {
    s.aligns = lines;
    // The rewriter reads the list against the paragraph alignment.
    s.align = ftu::align_byte(now.align);
  }
  const auto& e = f.extras;
  const auto& a = f.applied_extras;
  if (e.underline != a.underline) s.underline = e.underline;
  if (e.line_spacing != a.line_spacing) s.line_spacing = e.line_spacing;
  if (e.char_spacing != a.char_spacing) s.char_spacing = e.char_spacing;
  if (e.scale != a.scale) s.scale = e.scale;
  return s;
}

quarn_engine::edit::RewriteParagraph line_format_edit(const ParagraphFormat& f) {
  return quarn_engine::edit::RewriteParagraph{line_style(f), f.text, f.page, f.paragraph};
}

ParagraphFormat applied(ParagraphFormat f, std::string_view page_text) {
  namespace pa = quarn_edit::paragraph_align;
  const std::string old_text = f.text;
  const std::vector<std::uint8_t> now = pa::remap_at(old_text, page_text, ftu::per_line(f.style), false, 0);
  f.applied = f.style;
  f.applied_extras = f.extras;
  f.applied_font_override = f.font_override;
  f.selection.reset();
  f.size_set = false;
  f.font_set = false;
  f.text = std::string(page_text);
  ftu::set_per_line(f.style, now);
  ftu::set_per_line(f.applied, now);
  f.applied_text = f.text;
  return f;
}

std::string shown_font_name(const AddedText& style) {
  if (style.font)
    if (auto names = quarn_fonts::embedding::names(style.font->span()); names && !names->family.empty())
      return names->family;
  return std::string(quarn_edit::added::types::base_font(style.family, false, false));
}

// Every editing tool's format controls act in this build.
bool take_font_pick(tool_states::edit_text::LineEditor& editor, const ftu::FontAction& pick) {
  if (std::holds_alternative<ftu::KeepSourceFonts>(pick)) {
    editor.chosen_font.reset();
    editor.look.family = editor.applied_look.family;
    editor.standard_font_set = false;
    return true;
  }
  if (const auto* page_font = std::get_if<ftu::UsePageFont>(&pick)) {
    editor.chosen_font = page_font->name;
    return true;
  }
  return false;
}

std::optional<std::string> unavailable_reason(const state::QuickTool&) {
  return std::nullopt;
}

namespace {

// The open paragraph editor's format. The panel edits a copy; a change
// becomes one "Edit text" edit at once (with the text typed so far), and
// the editor opens again on the paragraph once the page has been read
// anew, so that it formats from what the page now holds.
// The installed font files the font drop-down offers; none while they are
// still being found.
std::vector<quarn_engine::text_fonts::FontFile> installed(tk::Ui& ui) {
  return files::installed_font_files(ui.ctx()).value_or(std::vector<quarn_engine::text_fonts::FontFile>{});
}

// The fonts of a page the paragraph editor may switch to, read once per
// page and document revision: reading them decodes the page's font
// programs, too much to repeat every frame.
struct OfferedFonts {
  const quarn_engine::document::Document* doc = nullptr;
  std::uint64_t revision = 0;
  std::size_t page = 0;
  std::vector<::quarn_desktop::tools::edit_text_ui::EditorFont> fonts;
};

const std::vector<::quarn_desktop::tools::edit_text_ui::EditorFont>& offered_fonts(tk::Context& ctx,
                                                                 const quarn_engine::document::Document* doc,
                                                                 std::size_t page) {
  const tk::Id id = tk::Id::from("edit-panel-offered-fonts");
  const OfferedFonts* kept = ctx.memory().get<OfferedFonts>(id);
  if (!kept || kept->doc != doc || (doc && kept->revision != doc->changes()) || kept->page != page) {
    OfferedFonts fresh;
    fresh.doc = doc;
    fresh.revision = doc ? doc->changes() : 0;
    fresh.page = page;
    // A page that cannot be read offers none of its own fonts.
    if (doc)
      if (auto listed = quarn_engine::document::text_editor_fonts(*doc, page))
        for (const auto& f : *listed) fresh.fonts.push_back({f.resource, f.face});
    ctx.memory().insert(id, std::move(fresh));
    kept = ctx.memory().get<OfferedFonts>(id);
  }
  return kept->fonts;
}

// The look of the selection (the whole paragraph without one) as the
// page draws it; where the selection mixes looks the editor's own stays.
void take_selection_look(AddedText& look, const ::quarn_desktop::tools::edit_text_ui::SelectionFormat& shown) {
  if (shown.size)
    look.size = *shown.size;
  else if (!(look.size > 0))
    look.size = 12;
  look.bold = shown.bold == 1;
  look.italic = shown.italic == 1;
  if (shown.family != 255) look.family = static_cast<quarn_edit::added::types::Family>(shown.family);
  if (shown.color) look.color = *shown.color;
}

// Superscript or subscript on the selection, or on the whole text without
// one; false when nothing would change.
bool toggle_script(std::string& text, std::optional<std::pair<std::size_t, std::size_t>>& selection,
                   ftu::Script script) {
  namespace ts = quarn_engine::text_script;
  if (selection && !(selection->first < selection->second)) selection.reset();
  std::optional<ts::Selection> range;
  if (selection) range = ts::Selection{selection->first, selection->second};
  auto toggled = ts::toggle(text, range, script == ftu::Script::Subscript);
  if (!toggled) return false;
  text = std::move(toggled->text);
  if (selection) selection = std::pair{toggled->start, toggled->end};
  return true;
}

// The format of added text (a box being typed, a selected box, the look
// of new boxes): the font drop-down offers the settings' own font and the
// installed font files, never the page's fonts. A font file or the
// installed-fonts picker is handed on for added text; true when the
// outcome was such a font action, which the caller then leaves alone.
bool added_text_format(tk::Ui& ui, const theme::Tokens& tokens, tools::Pane& pane, AddedText& style,
                       const std::optional<ftu::FormatTarget>& target, ftu::Outcome& out) {
  ftu::PanelFonts fonts;
  fonts.family_label = shown_font_name(style);
  fonts.installed = installed(ui);
  out = ftu::panel(ui, tokens, style, nullptr, fonts, target);
  if (!out.font) return false;
  if (const auto* file = std::get_if<ftu::UseFontFile>(&*out.font)) {
    pane.tool_asks.emplace_back(panels::tool_ask::FontFile{file->path, std::nullopt});
    return true;
  }
  if (std::holds_alternative<ftu::RescanFonts>(*out.font)) {
    pane.tool_asks.emplace_back(panels::tool_ask::FindFont{std::nullopt});
    return true;
  }
  return false;
}

void paragraph_format(tk::Ui& ui, tools::Pane& pane) {
  canvas::DocView& view = *pane.view;
  namespace et = ::quarn_desktop::tools::edit_text_ui;
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  et::LineEditor copy = *view.line_editor;
  const std::vector<et::EditorFont>& offered = offered_fonts(ui.ctx(), pane.doc, copy.page);
  ftu::PanelFonts fonts;
  for (const et::EditorFont& f : offered) fonts.page_fonts.push_back({f.key, f.display});
  // The controls show the selection's own look; both the current and the
  // applied look take it, so that only what is changed now is written.
  const et::SelectionFormat shown = et::selection_formatting(copy, offered);
  take_selection_look(copy.look, shown);
  take_selection_look(copy.applied_look, shown);
  fonts.family_label = shown.font_label;
  fonts.size_mixed = !shown.size.has_value();
  fonts.installed = installed(ui);
  // Page text aligns whole paragraphs; only text boxes align single lines.
  ftu::FormatTarget target{copy.selection, copy.text, false};
  ui.add_space(6.0f);
  const ftu::Outcome out = ftu::panel(ui, tokens, copy.look, &copy.extras, fonts, target);
  bool changed = out.changed || out.size_set;

  // The look put aside with "Copy style" goes onto this paragraph.
  const tk::Id clip_id = tk::Id::from(et::kStyleClipKey);
  ui.horizontal([&](tk::Ui& row) {
    if (row.button(i18n::t("Copy style")).clicked) et::copy_style(row.ctx(), copy);
    const auto* clip = row.ctx().memory().get<et::TextStyleClip>(clip_id);
    if (clip && row.button(i18n::t("Apply style")).clicked) {
      copy.look.size = clip->size;
      copy.look.color = clip->color;
      copy.look.char_spacing = clip->char_spacing;
      copy.look.font = clip->font;
      copy.look.bold = clip->bold;
      copy.look.italic = clip->italic;
      copy.look.family = clip->family;
      copy.look.align = clip->align;
      copy.chosen_font = clip->chosen_font;
      copy.size_set = clip->size_set;
      copy.standard_font_set = clip->standard_font_set;
      copy.extras = clip->extras;
      changed = true;
    }
  });

  // A font file is embedded first; the paragraph switches to it after.
  if (out.font)
    if (const auto* file = std::get_if<ftu::UseFontFile>(&*out.font)) {
      pane.tool_asks.emplace_back(panels::tool_ask::FontFile{file->path, copy.page});
      return;
    }
  if (out.font && std::holds_alternative<ftu::RescanFonts>(*out.font)) {
    pane.tool_asks.emplace_back(panels::tool_ask::FindFont{copy.page});
    return;
  }
  if (out.script) changed |= toggle_script(copy.text, copy.selection, *out.script);
  if (out.font) changed |= take_font_pick(copy, *out.font);
  if (!changed) return;
  copy.size_set |= out.size_set;
  pane.tool_asks.emplace_back(
      panels::tool_ask::LineFormat{view.doc, std::make_shared<const et::LineEditor>(std::move(copy))});
}

// The text box being typed on the page: the panel restyles the draft
// itself, which the box shows at once and its finishing writes.
void draft_format(tk::Ui& ui, tools::Pane& pane) {
  namespace cu = ::quarn_desktop::tools::content_ui;
  auto& draft = *pane.view->content.draft;
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const bool existing = std::holds_alternative<tool_states::content::ExistingBox>(draft.target);
  ui.add_space(6.0f);
  // A new box still says how the tool is used.
  if (!existing) cu::hint(ui, tokens.text_faint);
  AddedText style = draft.style;
  ftu::Outcome out;
  if (added_text_format(ui, tokens, pane, style, ftu::FormatTarget{draft.selection, draft.text, true}, out)) {
    if (std::holds_alternative<ftu::UseFontFile>(*out.font)) cu::focus_draft(ui.ctx());
    return;
  }
  if (out.script && toggle_script(draft.text, draft.selection, *out.script))
    ::quarn_desktop::tools::content_ui::focus_draft(ui.ctx());
  if (out.changed || out.size_set) {
    const bool restyled = !(style == draft.style);
    // The next new box starts with a look chosen here; picking what the box
    // already has chooses nothing.
    if (restyled) cu::set_new_box_format(ui.ctx(), style);
    draft.style = std::move(style);
    cu::focus_draft(ui.ctx());
    // A box already on the page takes the new look at once, with the text
    // typed so far, as long as that text is there and the font draws it.
    const std::string_view text = draft.text;
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (restyled && existing && !blank && pane.doc && !cu::undrawable(draft, pane.view->content))
      if (auto change = cu::finish(pane.view->content, draft, pane.doc->added().items))
        pane.view->requests.queue_edit(std::move(*change));
  }
}

// The selected added item when it is a picture (AddedImage) or a text box
// (AddedText), with its page and its place among the page's added items.
template <class Item>
std::optional<std::pair<Item, std::pair<std::size_t, std::size_t>>> selected_added(const tools::Pane& pane) {
  if (!pane.view || !pane.doc || !pane.view->content.selected) return std::nullopt;
  const auto [page, index] = *pane.view->content.selected;
  const auto here = ::quarn_desktop::tools::content_ui::on_page(pane.doc->added().items, page);
  if (index >= here.size()) return std::nullopt;
  const auto* item = std::get_if<Item>(&here[index].second->content);
  if (!item) return std::nullopt;
  return std::pair{*item, std::pair{page, index}};
}

// A selected text box is formatted as a whole: a change is one "Edit
// content" of the box at once.
// A text box's new look waiting for its edit: once the box carries it, it
// is the look new boxes start with; an edit that was refused leaves the
// default as it was.
struct BoxLookWaiting {
  std::pair<std::size_t, std::size_t> at;
  AddedText style;
};

void text_box_format(tk::Ui& ui, tools::Pane& pane, const AddedText& box, std::pair<std::size_t, std::size_t> at) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const tk::Id waiting_id = tk::Id::from("edit-panel-box-look-waiting");
  if (const auto* waiting = ui.ctx().memory().get<BoxLookWaiting>(waiting_id)) {
    // The applied box is laid out anew, so its rectangle may differ from
    // the one the look was chosen on; the rest must be the look.
    AddedText wanted = waiting->style;
    wanted.rect = box.rect;
    if (waiting->at == at && wanted == box) {
      ::quarn_desktop::tools::content_ui::set_new_box_format(ui.ctx(), waiting->style);
      ui.ctx().memory().remove(waiting_id);
    } else if (waiting->at != at || !pane.view->requests.edit_waiting()) {
      ui.ctx().memory().remove(waiting_id);
    }
  }
  AddedText style = box;
  ui.add_space(6.0f);
  ftu::Outcome out;
  if (added_text_format(ui, tokens, pane, style, std::nullopt, out)) return;
  if (!(out.changed || out.size_set) || style == box) return;
  ui.ctx().memory().insert(waiting_id, BoxLookWaiting{at, style});
  pane.view->requests.queue_edit(
      quarn_engine::edit::EditAdded{quarn_edit::added::Content(std::move(style)), at.first, at.second});
}

}  // namespace

// The open paragraph editor's format, the text box being typed, the
// selected added picture's controls or the selected text box's format;
// with the Add text tool and nothing typed yet, the hint how to start a box.
void format_section(tk::Ui& ui, tools::Pane& pane) {
  const bool document = pane.document;
  const bool content_tool = std::holds_alternative<state::tool::AddText>(pane.tools.quick_tool);
  const bool paragraph_tool = content_tool || std::holds_alternative<state::tool::EditText>(pane.tools.quick_tool);
  if (paragraph_tool && pane.view && pane.view->line_editor) {
    paragraph_format(ui, pane);
    return;
  }
  if (content_tool && pane.view && pane.view->content.draft) {
    draft_format(ui, pane);
    return;
  }
  if (auto picture = selected_added<quarn_edit::added::types::AddedImage>(pane)) {
    ui.add_space(6.0f);
    widgets::section_title(ui, i18n::t("Edit image"));
    namespace cu = ::quarn_desktop::tools::content_ui;
    if (auto action = cu::picture_panel(ui, picture->first)) {
      const auto [page, item] = picture->second;
      if (auto* changed = std::get_if<quarn_edit::added::types::AddedImage>(&*action))
        pane.view->requests.queue_edit(
            quarn_engine::edit::EditAdded{quarn_edit::added::Content(std::move(*changed)), page, item});
      else
        pane.tool_asks.emplace_back(panels::tool_ask::ReplacePicture{page, item});
    }
    ui.add_space(6.0f);
    ui.separator();
    return;
  }
  if (auto box = selected_added<AddedText>(pane)) {
    text_box_format(ui, pane, box->first, box->second);
    return;
  }
  if (!document && !content_tool) return;
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  // The Add text tool types on the page itself; the panel says how, and
  // sets the format the next new box gets.
  if (content_tool) {
    namespace cu = ::quarn_desktop::tools::content_ui;
    ui.add_space(6.0f);
    cu::hint(ui, tokens.text_faint);
    AddedText style = cu::new_box_format(ui.ctx());
    ftu::Outcome out;
    if (added_text_format(ui, tokens, pane, style, std::nullopt, out)) return;
    if (out.changed || out.size_set) cu::set_new_box_format(ui.ctx(), style);
    return;
  }
  const std::optional<std::string> reason = unavailable_reason(pane.tools.quick_tool);
  if (!reason) return;
  ui.add_space(6.0f);
  widgets::wrapped_text(ui, *reason, tk::FontId::proportional(12.0f), tokens.text_muted, false);
  ui.scope([&](tk::Ui& s) {
    s.set_enabled(false);
    AddedText shown;
    ftu::PanelFonts fonts;
    fonts.family_label = std::string(quarn_edit::added::types::base_font(shown.family, false, false));
    ftu::panel(s, tokens, shown, nullptr, fonts, std::nullopt);
  });
}

}  // namespace quarn_desktop::panels::edit

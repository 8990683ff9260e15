/*
 * Moves the user's preferences between a Preferences value and one JSON text.
 * Preferences::defaults() gives the starting values, restore() lays a stored record over them, and
 * persist() turns the result back into text through to_json(). The two directions share nothing
 * but the member names and the shape of each value, so a change to one side needs the matching
 * change on the other. Decisions that belong to the rest of the program go through optional
 * callbacks in Services; where one is not set, restore() uses a fallback of its own or accepts the
 * value unasked.
 */
#include "quarn_desktop/prefs/record.hpp"

#include "quarn_desktop/i18n/language.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "tool_groups.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"
#include "text.hpp"

namespace quarn_desktop::prefs {

using nlohmann::json;

namespace {

// Takes the first variable that passes, in the order listed, so a blank USER falls through to
// USERNAME. Trimming is used for the test only: the value is returned with any surrounding blanks
// it has.
std::string login_name() {
  for (const char* var : {"USER", "USERNAME", "LOGNAME"}) {
    const char* value = std::getenv(var);
    // A name that is not valid UTF-8 would go into every new comment and
    // into the saved preferences as it stands.
    if (value != nullptr && quarn_platform::utf8::valid(value) && !text::trim(value).empty()) return value;
  }
  return "Guest";
}

// The record's members, each found once; an absent member is null so that
// every reader below can treat "missing" and "wrong type" alike where the
// record says they are alike.
class Members {
 public:
  explicit Members(const json& record) : record_(record) {}
  const json* find(const char* key) const {
    // Valid JSON need not be an object: a stored "[]" or "5" parses, and restore() then goes on as
    // if each looked-up member were missing.
    if (!record_.is_object()) return nullptr;
    auto it = record_.find(key);
    return it == record_.end() ? nullptr : &*it;
  }
  // Strict about type: 1 or "true" in the record counts as unreadable, not as true.
  std::optional<bool> boolean(const char* key) const {
    const json* v = find(key);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
  }
  // Points into the record instead of copying, so the result lasts no longer than the record does.
  // Null covers both a missing member and one of another type; an empty string is still returned,
  // and callers that mind must test for it.
  const std::string* string(const char* key) const {
    const json* v = find(key);
    if (v == nullptr || !v->is_string()) return nullptr;
    return &v->get_ref<const std::string&>();
  }
  // Integers and fractions both count as numbers, and range checks are left to the caller.
  std::optional<double> number(const char* key) const {
    const json* v = find(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
  }
  const json& record() const { return record_; }

 private:
  // Borrowed, not owned: the parsed record has to outlive this reader and each pointer it hands
  // out.
  const json& record_;
};

// Leaves the slot untouched when the member is missing or not a boolean, so the value already in
// the preferences survives.
void read_bool(const Members& m, const char* key, bool& slot) {
  if (auto b = m.boolean(key)) slot = *b;
}

// Both ends belong to the range, and NaN fails. Callers test the double before narrowing to float,
// so rounding cannot bring an outside value in.
bool in_range(double x, double lo, double hi) { return std::isfinite(x) && x >= lo && x <= hi; }

bool default_is_tool_group(std::string_view id) {
  return std::find(kToolGroupIds.begin(), kToolGroupIds.end(), id) != kToolGroupIds.end();
}

// The contents are moved, not copied, into a shared read-only object. A file that can't be read
// gives no value, which makes restore() leave the default font unset.
std::optional<Bytes> read_face_file(const FontFace& face) {
  auto bytes = quarn_platform::files::read_file(face.path);
  if (!bytes) return std::nullopt;
  return std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
}

// The error_code form keeps a failed lookup from throwing: a missing file or an unreachable folder
// simply counts as not regular.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Watches the parse for custom stamp records that name a member twice and
// drops them from the list: which of the two values was meant cannot be
// told, and the JSON value alone keeps only the last.
class RepeatedStampMembers {
 public:
  // The parser calls this for each event. Each start event pushes one entry and each end event
  // pops one, so open_ mirrors the containers now open. For {"custom_stamps":[{"a":1,"a":2}]} the
  // second "a" finds three open entries, its insert fails, the entry is marked, and the closing
  // brace returns false, which leaves that stamp out of the array.
  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_.push_back({true, {}, false});
        break;
      case json::parse_event_t::array_start:
        open_.push_back({false, {}, false});
        break;
      case json::parse_event_t::key:
        // Depth 1 is a key of the outermost object. Keys further in must not replace it, since
        // top_key_ has to name the member being read until its whole value has been parsed.
        if (depth == 1 && parsed.is_string()) top_key_ = parsed.get<std::string>();
        // Only a stamp record's own members are remembered.
        if (in_stamp_record() && parsed.is_string() && !open_.back().keys.insert(parsed.get<std::string>()).second)
          open_.back().repeated = true;
        break;
      case json::parse_event_t::object_end: {
        // Worked out before the pop, because both tests look at the entry that the pop removes.
        const bool drop = in_stamp_record() && open_.back().repeated;
        open_.pop_back();
        // False tells the parser to discard the object just closed; the stamps around it stay.
        return !drop;
      }
      case json::parse_event_t::array_end:
        open_.pop_back();
        break;
      case json::parse_event_t::value:
        break;
    }
    return true;
  }

 private:
  // One open object or array. The keys stay empty except in a stamp record, so the rest of the
  // text costs no key storage.
  struct Open {
    bool object;
    std::set<std::string> keys;
    bool repeated;
  };
  // An object directly inside the record's "custom_stamps" array.
  bool in_stamp_record() const {
    // The three entries are the record, the array and the stamp. An object nested inside a stamp
    // makes the size 4, so repeated names in there do not drop the stamp.
    return open_.size() == 3 && open_[0].object && !open_[1].object && open_[2].object &&
           top_key_ == "custom_stamps";
  }
  // The containers open at this point of the parse, outermost first.
  std::vector<Open> open_;
  std::string top_key_;
};

}  // namespace

// The unit comes from the caller and the author from the environment; the other members keep their
// own initial values.
Preferences Preferences::defaults(Unit system_unit) {
  Preferences p;
  p.units = system_unit;
  p.author = login_name();
  return p;
}

// Changes prefs in place and returns what the caller has to follow up. A missing or unreadable
// member usually keeps the value in prefs, but some are cleared instead, such as dialog_dir,
// ui_scale, ocr and the default font, so calling this on preferences already in use is not a pure
// merge.
Restored restore(Preferences& prefs, std::string_view stored, const Services& services) {
  Restored out;
  // The last argument turns parse exceptions off: broken text, such as a record cut short, comes
  // back as a discarded value, which is tested next.
  const json record = json::parse(stored, RepeatedStampMembers{}, false);
  if (record.is_discarded()) return out;  // not JSON: nothing changes
  const Members m(record);

  // The side panels read the whole record (their own member and older ones)
  // and may fix the right-hand dock, so they come before "docking_right".
  bool fixes_right_dock = false;
  // The callback gets the whole record, not just the one member. Its layout replaces the current
  // one unconditionally, while tools_open changes only when the callback supplies a value.
  if (services.restore_side_panels) {
    auto sp = services.restore_side_panels(record);
    prefs.side_panels = std::move(sp.layout);
    if (sp.tools_open) prefs.tools_open = sp.tools_open;
    fixes_right_dock = sp.fixes_right_dock;
  } else if (const json* v = m.find("side_panels"); v != nullptr && v->is_object()) {
    prefs.side_panels = *v;
  }
  // A missing member keeps the current dock. One that is present but not a string, null included,
  // clears it, which matches the null that to_json() writes for no dock.
  if (const json* v = m.find("docking_right")) {
    prefs.docking_right = v->is_string() ? parse_right_panel(v->get<std::string>()) : std::nullopt;
  }
  // Has to follow the read above, or the stored dock would come back over the one the side panels
  // have fixed.
  if (fixes_right_dock) prefs.docking_right.reset();

  if (const std::string* s = m.string("dialog_dir"); s != nullptr && !s->empty())
    prefs.dialog_dir = *s;
  else
    prefs.dialog_dir.reset();

  // One bad entry makes the whole list unreadable.
  if (const json* v = m.find("recent"); v != nullptr && v->is_array()) {
    // Collected aside and moved in only once the whole list has been read, so a bad entry leaves
    // the earlier list as it was.
    std::vector<RecentFile> list;
    bool ok = true;
    for (const auto& e : *v) {
      auto r = RecentFile::from_json(e);
      if (!r) {
        ok = false;
        break;
      }
      list.push_back(std::move(*r));
    }
    if (ok) {
      prefs.recent = std::move(list);
      // Filled before the limit is applied: with 10 stored files and a limit of 5, all 10 paths
      // are listed here while prefs.recent ends up with 5.
      for (const auto& r : prefs.recent) out.recent_check.push_back(r.path);
    }
  }
  // The cap is applied in 64 bits before the narrowing. Cast first, 4294967297 would turn into a
  // limit of 1.
  if (const json* v = m.find("recent_limit"))
    if (auto n = read_integer(*v)) prefs.recent_limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, kMaxRecentLimit));
  // Runs even when the record held no list or no limit, so the list never leaves here longer than
  // the limit. A limit of 0 empties it.
  if (prefs.recent.size() > prefs.recent_limit) prefs.recent.resize(prefs.recent_limit);

  read_bool(m, "reopen_last_session", prefs.reopen_last_session);
  read_bool(m, "restore_last_view", prefs.restore_last_view);
  if (const json* v = m.find("last_views")) prefs.last_views = last_view::read(*v);
  {
    // Read even when missing: the slot is always replaced by what LastSession::read makes of null,
    // instead of keeping an earlier session.
    const json* v = m.find("last_session");
    prefs.last_session = last_session::LastSession::read(v != nullptr ? *v : json(nullptr));
  }
  read_bool(m, "reload_changed_files", prefs.reload_changed_files);
  read_bool(m, "system_title_bar", prefs.system_title_bar);

  if (const json* v = m.find("pinned_folders"); v != nullptr && v->is_array()) {
    std::vector<std::string> folders;
    for (const auto& e : *v) {
      // Counts the folders kept so far, so entries that are skipped do not use up places.
      if (folders.size() == kMaxPinnedFolders) break;
      if (!e.is_string()) continue;
      std::optional<std::string> cleaned;
      if (services.clean_folder)
        cleaned = services.clean_folder(e.get_ref<const std::string&>());
      else if (!e.get_ref<const std::string&>().empty())
        cleaned = e.get<std::string>();
      // Duplicates are looked for after cleaning, so two spellings that clean to the same folder
      // are pinned once, at the first one's place.
      if (cleaned && std::find(folders.begin(), folders.end(), *cleaned) == folders.end())
        folders.push_back(std::move(*cleaned));
    }
    prefs.pinned_folders = std::move(folders);
    // Set for any stored array, an empty one included, since that too replaces the list.
    out.pinned_folders_replaced = true;
  }

  if (const std::string* s = m.string("theme"))
    if (auto t = parse_theme(*s)) {
      // No GUI context while restoring: this stores the choice and the dark
      // flag; the first frame applies it.
      prefs.theme = *t;
      prefs.dark = *t == ThemePreference::Dark;
    }
  // A speed that can't be read keeps the default, and the log says why: a
  // hand-edited "Fast" would otherwise just seem to be ignored.
  if (const json* v = m.find("scroll_speed")) {
    // A value that is not text gets its own message with the value in it: a stored 3 is logged as
    // "found 3".
    auto speed = v->is_string() ? read_scroll_speed(v->get_ref<const std::string&>())
                                : std::unexpected(fmt::format("expected one of \"slow\", \"normal\", \"fast\", found {}",
                                                              v->dump()));
    if (speed)
      prefs.scroll_speed = *speed;
    else
      quarn_platform::log::warn("quarn_desktop::prefs", "stored scroll_speed not read: {}", speed.error());
  }
  read_bool(m, "invert_middle_drag", prefs.invert_middle_drag);
  // Stored as written ("off", or {"off":null}); the any-case spelling is for
  // typed options only, so a hand-edited "OFF" keeps the default.
  if (const json* v = m.find("animation_effects")) {
    if (auto effects = read_animation_effects(*v))
      prefs.animation_effects = *effects;
    else
      quarn_platform::log::warn("quarn_desktop::prefs", "stored animation_effects not read: {}", effects.error());
  }
  if (const std::string* s = m.string("default_mode"))
    if (auto v = parse_mode(*s)) prefs.default_mode = *v;
  if (const std::string* s = m.string("default_layout"))
    if (auto v = parse_display_token(*s)) prefs.default_layout = *v;
  if (const std::string* s = m.string("default_zoom"))
    if (auto v = parse_zoom(*s)) prefs.default_zoom = *v;
  read_bool(m, "always_default_view", prefs.always_default_view);
  read_bool(m, "highlight_fields", prefs.highlight_fields);
  // Stored as a name or as the single-key object {"millimetres": null}.
  if (const json* v = m.find("units"))
    if (auto u = read_unit(*v)) prefs.units = *u;
  if (const std::string* s = m.string("language"))
    if (auto v = i18n::normalize_pref(*s)) prefs.language = *v;

  // An object without params, or with null there, means no reading colours and clears them. Params
  // that can't be read, or a member that is not an object, keep the current ones.
  if (const json* v = m.find("reading_colors"); v != nullptr && v->is_object()) {
    auto params = v->find("params");
    if (params == v->end() || params->is_null()) {
      prefs.reading_colors.reset();
    } else if (auto rc = ReadingColors::from_json(*params)) {
      prefs.reading_colors = *rc;
    }
  }

  // 0.5 and 3 widened by the error a single-precision scale carries.
  prefs.ui_scale.reset();
  // The slot was cleared just above, so a missing or outside value ends as no scale: 3.5 is
  // dropped, not pulled down to 3.
  if (auto x = m.number("ui_scale"); x && *x >= 0.4999999850988388 && *x <= 3.0000001192092896)
    prefs.ui_scale = static_cast<float>(*x);

  read_bool(m, "flatten_fill_sign", prefs.flatten_fill_sign);
  // An outside size is ignored, not clamped: 300 is taken, while 301 leaves the current size.
  if (auto x = m.number("fill_text_size"); x && in_range(*x, 4, 300)) prefs.fill_text_size = static_cast<float>(*x);
  if (auto x = m.number("fill_text_border"); x && in_range(*x, 0, 12))
    prefs.fill_text_border = static_cast<float>(*x);
  // Missing and null both mean no border colour. A value that is present but can't be read keeps
  // the colour already set.
  if (const json* v = m.find("fill_text_border_color"); v == nullptr || v->is_null()) {
    prefs.fill_text_border_color.reset();
  } else if (auto c = read_color_clamped(*v)) {
    prefs.fill_text_border_color = *c;
  }
  if (const std::string* s = m.string("fill_text_border_shape"))
    if (auto v = parse_border_shape(*s)) prefs.fill_text_border_shape = *v;

  // The engine checks the date settings; a refusal is dropped silently.
  if (const std::string* s = m.string("date_format"))
    if (!services.set_date_format || services.set_date_format(*s)) prefs.date_format = *s;
  // Null is a real choice here and reaches the callback as an empty optional; a value of any other
  // type than string or null is ignored.
  if (const json* v = m.find("date_language"); v != nullptr && (v->is_string() || v->is_null())) {
    // A view into the record, so the text is copied into a string of its own before it is kept in
    // prefs.
    std::optional<std::string_view> code;
    if (v->is_string()) code = v->get_ref<const std::string&>();
    if (!services.set_date_language || services.set_date_language(code))
      prefs.date_language = code ? std::optional<std::string>(std::string(*code)) : std::nullopt;
  }

  if (const std::string* s = m.string("author")) {
    // A blank author keeps the name already in prefs, and a long one is cut to kAuthorChars.
    const std::string_view trimmed = text::trim(*s);
    if (!trimmed.empty()) prefs.author = text::first_chars(trimmed, kAuthorChars);
  }
  if (const json* v = m.find("comment_styles"); v != nullptr && v->is_array())
    for (const auto& e : *v) apply_comment_style(prefs.comment_styles, e);
  // Each slot on its own: what names no comment tool leaves the slot as it was.
  if (const json* v = m.find("group_tools"); v != nullptr && v->is_array() && v->size() == prefs.group_tools.size())
    for (std::size_t g = 0; g < prefs.group_tools.size(); ++g)
      if ((*v)[g].is_string())
        if (const auto& id = (*v)[g].get_ref<const std::string&>();
            std::find(kCommentTools.begin(), kCommentTools.end(), id) != kCommentTools.end())
          prefs.group_tools[g] = id;

  // Each kind of saved signature that reads replaces the one before it.
  if (const json* v = m.find("signature"))
    if (auto s = read_strokes(*v)) prefs.signature = SavedSig{SavedSig::Drawn{std::move(*s)}};
  if (const std::string* s = m.string("signature_text"))
    if (const std::string_view typed = quarn_platform::utf8::trim_white_space(*s); !typed.empty())
      prefs.signature = SavedSig{SavedSig::Typed{std::string(typed)}};
  // Whatever kind the saved-signature object holds, drawn, typed or image.
  // One that can't be read is left out without a word: the writer puts null
  // in the members a saved mark doesn't use, so every start would otherwise
  // complain about the program's own text.
  for (auto [key, slot] : {std::pair{"signature_image", &prefs.signature}, std::pair{"initials", &prefs.initials}})
    if (const json* v = m.find(key))
      if (auto s = SavedSig::from_json(*v)) *slot = std::move(*s);

  if (const json* v = m.find("custom_stamps"); v != nullptr && v->is_array()) {
    // An entry that can't be read is skipped and the others are kept, unlike "recent", where it
    // costs the whole list.
    std::vector<CustomStamp> stamps;
    for (const auto& e : *v)
      if (auto s = CustomStamp::from_json(e)) stamps.push_back(std::move(*s));
    prefs.custom_stamps = std::move(stamps);
  }
  if (const json* v = m.find("actions"); v != nullptr && v->is_array()) {
    std::vector<quarn_engine::actions::Action> actions;
    for (const auto& e : *v)
      if (auto a = action_from_json(e); a && (!services.accept_action || services.accept_action(*a)))
        actions.push_back(std::move(*a));
    prefs.actions = std::move(actions);
  }

  read_bool(m, "javascript", prefs.javascript);
  {
    const json* v = m.find("combine_columns");
    prefs.combine_columns = CombineColumns::read(v != nullptr ? *v : json(nullptr));
  }
  // Any other word leaves the current view as it is.
  if (const std::string* s = m.string("combine_view")) {
    if (*s == "grid") prefs.combine_grid = true;
    if (*s == "list") prefs.combine_grid = false;
  }
  // A finite zoom outside the limits is pulled in, so 9 becomes 5.0 and 0.1 becomes 0.6. The
  // finite test comes first because infinity would otherwise clamp to 5.0.
  if (const json* v = m.find("combine_zoom"); v != nullptr && v->is_number())
    if (const float z = as_float(*v); std::isfinite(z)) prefs.combine_zoom = std::clamp(z, 0.6f, 5.0f);
  read_bool(m, "comments_panel_closed", prefs.comments_panel_closed);
  read_bool(m, "right_panel_closed", prefs.right_panel_closed);

  // The dialog applies what it can of its own settings, null when missing.
  {
    const json* v = m.find("ocr");
    prefs.ocr = v != nullptr ? *v : json(nullptr);
  }
  if (const std::string* s = m.string("ocr_before_edit")) prefs.ocr_before_edit = parse_ocr_before_edit(*s);
  if (const std::string* s = m.string("ocr_language"))
    if (auto v = parse_ocr_language(*s)) prefs.ocr_language = *v;
  // The callback runs only when the record holds a boolean; without one, diagnostics are not
  // touched from here.
  if (auto b = m.boolean("diagnostic_log")) {
    prefs.diagnostic_log = *b;
    if (services.set_diagnostics) services.set_diagnostics(*b);
  }
  read_bool(m, "default_page_gaps", prefs.default_page_gaps);

  // All three parts must be numbers from 0 to 1 or the colour stays as it was: [0, 0.5, 2] is
  // refused whole. The parts are gathered in a local colour so that a refusal leaves no
  // half-changed one.
  if (const json* v = m.find("fill_text_color"); v != nullptr && v->is_array() && v->size() == 3) {
    Color c{};
    bool ok = true;
    for (std::size_t i = 0; i < 3 && ok; ++i) {
      ok = (*v)[i].is_number() && in_range((*v)[i].get<double>(), 0, 1);
      if (ok) c[i] = as_float((*v)[i]);
    }
    if (ok) prefs.fill_text_color = c;
  }
  if (const json* v = m.find("redact_prefs"))
    if (services.accept_redact_prefs ? services.accept_redact_prefs(*v) : v->is_object()) prefs.redact_prefs = *v;

  if (const json* v = m.find("pinned_tools"); v != nullptr && v->is_array()) {
    std::vector<std::string> tools;
    for (const auto& e : *v) {
      if (!e.is_string()) continue;
      const auto& id = e.get_ref<const std::string&>();
      // Unknown ids are dropped one by one, and of repeated ids the first keeps its place.
      const bool known = services.is_tool_group ? services.is_tool_group(id) : default_is_tool_group(id);
      if (known && std::find(tools.begin(), tools.end(), id) == tools.end()) tools.push_back(id);
    }
    prefs.pinned_tools = std::move(tools);
  }
  read_bool(m, "hide_empty_highlight_hover", prefs.hide_empty_highlight_hover);
  read_bool(m, "show_page_edge_shadows", prefs.show_page_edge_shadows);
  read_bool(m, "update_check_at_start", prefs.update_check_at_start);
  if (const json* v = m.find("hotbar"))
    if (auto h = Hotbar::from_json(*v)) {
      // With a callback set, the whole clean-up is its job, repeats included; the branch below
      // only removes repeats.
      if (services.normalize_hotbar) {
        services.normalize_hotbar(*h);
      } else {
        std::vector<std::string> unique;
        // Each name is looked up before it is moved out, so ["a","b","a"] gives ["a","b"]. The
        // moved-from names left in h->tools are replaced right after the loop.
        for (auto& t : h->tools)
          if (std::find(unique.begin(), unique.end(), t) == unique.end()) unique.push_back(std::move(t));
        h->tools = std::move(unique);
      }
      prefs.hotbar = std::move(*h);
    }
  read_bool(m, "comment_tool_pinned", prefs.comment_tool_pinned);
  read_bool(m, "show_secured_notice", prefs.show_secured_notice);
  if (const json* v = m.find("organize_zoom"); v != nullptr && v->is_number())
    if (const float z = as_float(*v); std::isfinite(z)) prefs.organize_zoom = std::clamp(z, 0.5f, 3.0f);
  if (const std::string* s = m.string("print_paper"))
    if (auto p = parse_paper(*s)) prefs.print_paper = *p;

  // One unreadable face makes the whole list unreadable, as with "recent";
  // the log names the entry and what it lacks, so a hand-edited list that
  // comes back empty says why.
  if (const json* v = m.find("recent_fonts"); v != nullptr && v->is_array()) {
    std::vector<FontFace> faces;
    bool ok = true;
    for (std::size_t i = 0; i < v->size(); ++i) {
      auto f = FontFace::from_json((*v)[i]);
      if (!f) {
        quarn_platform::log::warn("quarn_desktop::prefs", "stored recent_fonts not read: entry {}: {}", i + 1,
                                  f.error());
        ok = false;
        break;
      }
      faces.push_back(std::move(*f));
    }
    if (ok) {
      // Faces whose file is gone are dropped without a log line, and before the cap, so they don't
      // crowd out usable ones.
      std::erase_if(faces, [](const FontFace& f) { return !is_regular_file(f.path); });
      if (faces.size() > kMaxRecentFonts) faces.resize(kMaxRecentFonts);
      prefs.recent_fonts = std::move(faces);
    }
  }
  // Font and bytes are cleared together and set together below, so there is never a font chosen
  // here without its contents.
  prefs.default_font.reset();
  prefs.default_font_bytes.reset();
  if (const json* v = m.find("default_font"); v != nullptr && !v->is_null()) {
    if (auto f = FontFace::from_json(*v)) {
      auto bytes = services.read_face_bytes ? services.read_face_bytes(*f) : read_face_file(*f);
      // Two tests, because the optional can hold a value that is itself a null pointer. Without
      // contents the font is left unset, and nothing is logged here.
      if (bytes && *bytes) {
        prefs.default_font = std::move(*f);
        prefs.default_font_bytes = std::move(*bytes);
      }
    } else {
      quarn_platform::log::warn("quarn_desktop::prefs", "stored default_font not read: {}", f.error());
    }
  }
  return out;
}

// Builds the members in a sorted object first and copies that into an ordered one at the end.
// Choices are written as names, not as numbers, where restore() parses names.
nlohmann::ordered_json to_json(const Preferences& p, const PersistContext& context) {
  json o = json::object();
  o["side_panels"] = p.side_panels;
  // docking_right holds an index into kRightPanels, so it must lie inside that table.
  o["docking_right"] = p.docking_right ? json(kRightPanels[*p.docking_right]) : json(nullptr);
  o["dialog_dir"] = p.dialog_dir ? json(*p.dialog_dir) : json(nullptr);
  json recent = json::array();
  // The limit may be smaller than the list by now, so no more than recent_limit files are written.
  for (std::size_t i = 0; i < std::min<std::size_t>(p.recent_limit, p.recent.size()); ++i)
    recent.push_back(p.recent[i].to_json());
  o["recent"] = std::move(recent);
  o["reopen_last_session"] = p.reopen_last_session;
  o["restore_last_view"] = p.restore_last_view;
  json views = json::array();
  for (const auto& v : last_view::to_write(context.open_views, p.last_views)) views.push_back(v.to_json());
  o["last_views"] = std::move(views);
  // With reopening turned off, no session is written, even if one is open. While closing, a
  // captured session goes before the open one; without a captured one the open session is still
  // used.
  if (!p.reopen_last_session)
    o["last_session"] = nullptr;
  else if (context.closing && context.captured_session)
    o["last_session"] = context.captured_session->to_json();
  else if (context.open_session)
    o["last_session"] = context.open_session->to_json();
  else
    o["last_session"] = nullptr;
  o["reload_changed_files"] = p.reload_changed_files;
  o["system_title_bar"] = p.system_title_bar;
  o["pinned_folders"] = p.pinned_folders;
  o["theme"] = name(p.theme);
  o["scroll_speed"] = name(p.scroll_speed);
  o["invert_middle_drag"] = p.invert_middle_drag;
  o["animation_effects"] = name(p.animation_effects);
  o["default_mode"] = name(p.default_mode);
  o["default_layout"] = display_token(p.default_layout);
  o["default_zoom"] = last_view::zoom_text(p.default_zoom);
  o["always_default_view"] = p.always_default_view;
  o["highlight_fields"] = p.highlight_fields;
  o["units"] = name(p.units);
  o["language"] = p.language;
  // Wrapped in an object because restore() looks for params inside it; null there clears the
  // colours on reading.
  o["reading_colors"] = {{"params", p.reading_colors ? p.reading_colors->to_json() : json(nullptr)}};
  o["ui_scale"] = p.ui_scale ? float_json(*p.ui_scale) : json(nullptr);
  o["flatten_fill_sign"] = p.flatten_fill_sign;
  o["fill_text_size"] = float_json(p.fill_text_size);
  o["fill_text_border"] = float_json(p.fill_text_border);
  o["fill_text_border_color"] = p.fill_text_border_color ? color_json(*p.fill_text_border_color) : json(nullptr);
  o["fill_text_border_shape"] = name(p.fill_text_border_shape);
  o["date_format"] = p.date_format;
  o["date_language"] = p.date_language ? json(*p.date_language) : json(nullptr);
  o["author"] = p.author;
  o["comment_styles"] = comment_styles_json(p.comment_styles);
  o["group_tools"] = p.group_tools;
  // All three start as null and at most one is filled. restore() reads them in this order and lets
  // a later one win, so two filled members would bring back only the last.
  o["signature"] = nullptr;
  o["signature_text"] = nullptr;
  o["signature_image"] = nullptr;
  if (p.signature) {
    if (auto* d = std::get_if<SavedSig::Drawn>(&p.signature->value))
      o["signature"] = strokes_json(d->strokes);
    else if (auto* t = std::get_if<SavedSig::Typed>(&p.signature->value))
      o["signature_text"] = t->text;
    else
      o["signature_image"] = p.signature->to_json();
  }
  o["initials"] = p.initials ? p.initials->to_json() : json(nullptr);
  json stamps = json::array();
  for (const auto& s : p.custom_stamps) stamps.push_back(s.to_json());
  o["custom_stamps"] = std::move(stamps);
  json actions = json::array();
  for (const auto& a : p.actions) actions.push_back(action_to_json(a));
  o["actions"] = std::move(actions);
  o["javascript"] = p.javascript;
  o["combine_columns"] = p.combine_columns.to_json();
  o["combine_view"] = p.combine_grid ? "grid" : "list";
  o["combine_zoom"] = float_json(p.combine_zoom);
  o["comments_panel_closed"] = p.comments_panel_closed;
  o["right_panel_closed"] = p.right_panel_closed;
  o["ocr"] = p.ocr;
  o["ocr_before_edit"] = name(p.ocr_before_edit);
  o["ocr_language"] = p.ocr_language;
  o["diagnostic_log"] = p.diagnostic_log;
  o["default_page_gaps"] = p.default_page_gaps;
  o["recent_limit"] = p.recent_limit;
  o["fill_text_color"] = color_json(p.fill_text_color);
  o["redact_prefs"] = p.redact_prefs;
  o["pinned_tools"] = p.pinned_tools;
  o["hide_empty_highlight_hover"] = p.hide_empty_highlight_hover;
  o["show_page_edge_shadows"] = p.show_page_edge_shadows;
  o["update_check_at_start"] = p.update_check_at_start;
  o["hotbar"] = p.hotbar.to_json();
  o["comment_tool_pinned"] = p.comment_tool_pinned;
  o["show_secured_notice"] = p.show_secured_notice;
  o["organize_zoom"] = float_json(p.organize_zoom);
  // Stored by name, so the record does not depend on the order of kPapers. No choice, or an index
  // beyond the table, is written as null.
  o["print_paper"] =
      p.print_paper && *p.print_paper < kPapers.size() ? json(kPapers[*p.print_paper].name) : json(nullptr);
  // Held in place here; filled below, once the order of the rest is fixed.
  o["recent_fonts"] = nullptr;
  o["default_font"] = nullptr;
  // The sorted members, in that order, into an object that keeps its order,
  // so that each font face can be written path, family, face.
  nlohmann::ordered_json out = o;
  // Faces are gathered in an ordered array because passing them through the sorted json type would
  // put their keys in alphabetical order.
  nlohmann::ordered_json fonts = nlohmann::ordered_json::array();
  for (const auto& f : p.recent_fonts) fonts.push_back(f.to_json());
  // Assigning to a key that exists keeps its position, which is why nulls were put in for both
  // font members beforehand.
  out["recent_fonts"] = std::move(fonts);
  // Without a default font the null stays, and restore() reads that as none.
  if (p.default_font) out["default_font"] = p.default_font->to_json();
  return out;
}

// The replacing handler matters because the default one makes dump throw on the first invalid
// byte. A path with such a byte is saved with U+FFFD in its place, so it comes back from restore()
// changed.
std::string persist(const Preferences& prefs, const PersistContext& context) {
  // Compact, keys sorted at every level except inside a font face; text that
  // is not UTF-8 is replaced rather than failing the save.
  return to_json(prefs, context).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quarn_desktop::prefs

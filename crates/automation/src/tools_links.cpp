// Link tools: listing the links of a document, adding, changing and removing
// them, and making links of the web addresses written in the page text.
// Links are addressed as link_list numbers them: the 1-based page and the
// 1-based position in that page's annotation list, every annotation counted.
// Each changing call checks all its arguments before it builds the one edit
// it applies, so a refusal leaves the document as it was and a success is
// one undo step.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "families.hpp"
#include "quarn_annot/links.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"
#include "readers.hpp"

namespace quarn_automation::families {

// Whether `address` may be written as a link's web address, or the clause
// that says why not. A click on a link runs what its address names, so
// only web and mail addresses (vetted as they are before one is opened),
// addresses relative to the document's own and "#name" places go in: a
// "javascript:" or "file:" address would run code or open a local file.
// Links the file already has are read and listed whatever they hold.
std::optional<std::string> unwritable_address(std::string_view address) {
  // A scheme is letters, digits, "+", "-" and "." after a first letter,
  // ending at a ":" that comes before any "/", "?" or "#".
  std::size_t colon = address.find(':');
  bool scheme = colon != std::string_view::npos && colon > 0 &&
                address.find_first_of("/?#") > colon &&
                ((address[0] >= 'a' && address[0] <= 'z') || (address[0] >= 'A' && address[0] <= 'Z'));
  for (std::size_t i = 0; scheme && i < colon; ++i) {
    char c = address[i];
    scheme = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
             c == '-' || c == '.';
  }
  if (scheme) {
    auto vetted = quarn_engine::links::document_url(address);
    if (!vetted) return vetted.error().message();
    return std::nullopt;
  }
  // Relative and "#name" forms: present, bounded and free of characters a
  // reader would not see.
  if (address.empty()) return quarn_engine::links::BlockedLink::empty().message();
  std::size_t pos = 0, count = 0;
  while (pos < address.size()) {
    char32_t c = quarn_platform::utf8::next_lossy(address, pos);
    if (quarn_engine::links::hides_text(c)) return quarn_engine::links::BlockedLink::hidden_characters().message();
    ++count;
  }
  if (count > quarn_engine::links::kMaxAddress) return quarn_engine::links::BlockedLink::too_long(count).message();
  return std::nullopt;
}

namespace {

quarn_automation::error::ToolError refused_address(std::string_view key, std::string_view address,
                                                   std::string_view why) {
  return quarn_automation::error::ToolError::invalid(fmt::format(
      "{} {} is refused: {}; {} an http, https or mailto address, a relative address or a #name", key,
      quarn_platform::quote::quoted(address), why, key == "url" ? "a link may go to" : "it may be"));
}

}  // namespace

std::expected<std::string, error::ToolError> address_to_write(std::string_view key, std::string_view address) {
  // Vetted as it will be held: a scheme behind leading blanks is still the
  // scheme a click runs.
  const std::string_view written = quarn_annot::links::written_address(address);
  if (auto why = unwritable_address(written)) return std::unexpected(refused_address(key, address, *why));
  return std::string(written);
}

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace links = quarn_annot::links;
namespace model = quarn_render::inspect::model;
template <typename T>
using Read = std::expected<T, ToolError>;

ToolError bad(std::string sentence) {
  return ToolError::invalid(std::move(sentence));
}

// A link made by these tools: blue, 1 point, inverted while pressed, and no
// border drawn unless asked for.
links::LinkStyle new_link_style() {
  links::LinkStyle style;
  style.colour = {0, 0, 1};
  style.width = 1;
  style.highlight = links::LinkHighlight::Invert;
  style.visible = false;
  return style;
}

// The target as an edit carries it; a page target shows the whole page.
model::LinkTarget target_of(const links::LinkAction& action) {
  if (const auto* page = std::get_if<links::Page>(&action))
    return {model::LinkTarget::GoTo{{static_cast<std::size_t>(page->page), {model::DestView::Fit{}}}}};
  return {model::LinkTarget::Uri{std::get<links::Uri>(action).text}};
}

Output applied(Automation& a, const Json& args, quarn_engine::edit::Edit edit, std::optional<Json> extra = {},
               std::string_view key = {}) {
  auto out = a.apply(args, std::move(edit));
  if (!out) return std::unexpected(out.error());
  if (extra) (*out)[std::string(key)] = std::move(*extra);
  return one(std::move(*out));
}

// ---- what the tools share ----

// The link at `page` and `index`, with everything the list read of it.
Read<links::LinkItem> link_index(const Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto index = Args(args).int_("index");
  if (!index) return std::unexpected(index.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  for (const auto& item : (*d)->links()) {
    if (item.page == *page && *index >= 1 && item.index + 1 == static_cast<std::uint64_t>(*index))
      return item;
  }
  return std::unexpected(bad(fmt::format("page {} has no link {} (see link_list)", *page + 1, *index)));
}

// The rectangle in user space, when one is given.
Read<std::optional<quarn_geom::Rect>> view_rect(const Automation& a, const Json& args, std::size_t page) {
  const Json* v = Args(args).get("rect");
  if (!v) return std::nullopt;
  if (!v->is_array()) return std::unexpected(bad("rect must be 4 numbers"));
  std::vector<double> numbers;
  for (const auto& e : *v)
    if (e.is_number()) numbers.push_back(e.get<double>());
  if (numbers.size() != 4) return std::unexpected(bad("rect must be 4 numbers"));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& pages = (*d)->info().pages;
  if (page >= pages.size())
    return std::unexpected(
        bad(fmt::format("page {} is out of range: the document has {} pages", page + 1, pages.size())));
  return quarn_geom::Rect(
      readers::rect_to_user(pages[page], {numbers[0], numbers[1], numbers[2], numbers[3]}));
}

// The target, when one is given.
Read<std::optional<links::LinkAction>> link_action(const Automation& a, const Json& args) {
  const Json* url = Args(args).get("url");
  if (url && !url->is_string()) return std::unexpected(bad("url must be a string"));
  const Json* to_page = Args(args).get("to_page");
  std::optional<std::int64_t> page;
  if (to_page) {
    page = json::as_int(*to_page);
    if (!page) return std::unexpected(bad("to_page must be an integer"));
  }
  if (url && page) return std::unexpected(bad("pass url or to_page, not both"));
  if (url) {
    // The address is vetted as the link will hold it: a scheme behind
    // leading blanks is still the scheme a click runs. One of blanks only
    // is the writer's to refuse ("type the web address first").
    const auto& text = url->get_ref<const std::string&>();
    const std::string_view written = links::written_address(text);
    if (written.empty()) return links::LinkAction(links::Uri{text});
    auto vetted = address_to_write("url", text);
    if (!vetted) return std::unexpected(vetted.error());
    return links::LinkAction(links::Uri{std::move(*vetted)});
  }
  if (!page) return std::nullopt;
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const std::size_t count = (*d)->info().pages.size();
  if (*page < 1 || static_cast<std::uint64_t>(*page) > count)
    return std::unexpected(bad(fmt::format("to_page must be 1\u2013{}", count)));
  return links::LinkAction(links::Page{static_cast<std::uint64_t>(*page - 1)});
}

// The appearance: `base` with the given keys applied, in this order.
Read<links::LinkStyle> link_style(const Json& args, links::LinkStyle base) {
  const Args in(args);
  if (const Json* v = in.get("visible")) {
    if (!v->is_boolean()) return std::unexpected(bad("visible must be true or false"));
    base.visible = v->get<bool>();
  }
  if (const Json* v = in.get("color")) {
    if (!v->is_string()) return std::unexpected(bad("color must be a string"));
    auto colour = readers::parse_color(v->get_ref<const std::string&>());
    if (!colour) return std::unexpected(colour.error());
    base.colour = *colour;
  }
  if (const Json* v = in.get("width")) {
    if (!v->is_number()) return std::unexpected(bad("width must be a number"));
    base.width = std::clamp(v->get<double>(), 1.0, 3.0);
  }
  if (const Json* v = in.get("highlight")) {
    if (!v->is_string()) return std::unexpected(bad("highlight must be a string"));
    constexpr std::pair<std::string_view, links::LinkHighlight> kNames[] = {
        {"none", links::LinkHighlight::None},
        {"invert", links::LinkHighlight::Invert},
        {"outline", links::LinkHighlight::Outline},
        {"inset", links::LinkHighlight::Push},
    };
    const auto& text = v->get_ref<const std::string&>();
    const auto* known = std::find_if(std::begin(kNames), std::end(kNames),
                                     [&](const auto& entry) { return entry.first == text; });
    if (known == std::end(kNames))
      return std::unexpected(bad(fmt::format("unknown highlight {}", quote_name(text))));
    base.highlight = known->second;
  }
  return base;
}

links::LinkStyle style_of(const links::LinkItem& item) {
  return {item.colour, item.width, item.highlight, item.visible, item.dashed, item.underline};
}

// ---- the tools ----

Output link_list(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& doc = **d;
  std::map<std::pair<std::size_t, std::size_t>, const model::Link*> summary;
  for (const auto& link : doc.info().links) summary.emplace(std::pair(link.page, link.index), &link);
  Json list = Json::array();
  for (const auto& item : doc.links()) {
    Json r = Json::object();
    r["page"] = item.page + 1;
    r["index"] = item.index + 1;
    const model::Rect4 user{static_cast<float>(item.left), static_cast<float>(item.bottom),
                            static_cast<float>(item.right), static_cast<float>(item.top)};
    r["rect"] = json::rect_json(json::view_rect(doc.info(), item.page, user));
    r["visible"] = item.visible;
    const model::LinkTarget::GoTo* go = nullptr;
    if (auto it = summary.find({item.page, item.index}); it != summary.end())
      go = std::get_if<model::LinkTarget::GoTo>(&it->second->target.value);
    if (go) {
      if (const auto* uri = std::get_if<links::Uri>(&item.action)) {
        r["url"] = uri->text;
      } else {
        r["to_page"] = go->dest.page + 1;
        if (go->dest.page < doc.info().pages.size()) {
          if (auto view = json::destination(go->dest.view, doc.info().pages[go->dest.page]))
            r["destination"] = std::move(*view);
        }
        if (std::holds_alternative<links::Other>(item.action)) r["named"] = true;
      }
    } else if (const auto* page = std::get_if<links::Page>(&item.action)) {
      r["to_page"] = page->page + 1;
    } else if (const auto* uri = std::get_if<links::Uri>(&item.action)) {
      r["url"] = uri->text;
    } else {
      r["other"] = std::get<links::Other>(item.action).text;
    }
    list.push_back(std::move(r));
  }
  const std::size_t count = list.size();
  return one(Json{{"count", count}, {"links", std::move(list)}});
}

Output link_add(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto rect = view_rect(a, args, *page);
  if (!rect) return std::unexpected(rect.error());
  if (!*rect) return std::unexpected(bad("link_add needs rect"));
  auto action = link_action(a, args);
  if (!action) return std::unexpected(action.error());
  if (!*action) return std::unexpected(bad("pass url or to_page"));
  auto style = link_style(args, new_link_style());
  if (!style) return std::unexpected(style.error());
  quarn_engine::edit::AddLink edit;
  edit.target = target_of(**action);
  edit.style = *style;
  edit.page = *page;
  edit.rect = **rect;
  return applied(a, args, std::move(edit));
}

Output link_edit(Automation& a, const Json& args) {
  auto item = link_index(a, args);
  if (!item) return std::unexpected(item.error());
  auto rect = view_rect(a, args, item->page);
  if (!rect) return std::unexpected(rect.error());
  auto action = link_action(a, args);
  if (!action) return std::unexpected(action.error());
  const links::LinkStyle current = style_of(*item);
  auto style = link_style(args, current);
  if (!style) return std::unexpected(style.error());
  quarn_engine::edit::EditLink edit;
  edit.page = item->page;
  edit.index = item->index;
  // Without a rectangle the link keeps its /Rect as stored, corner order included.
  if (*rect) edit.rect = **rect;
  if (*action) edit.target = target_of(**action);
  // An unchanged appearance leaves the link's border entries as the file has them.
  if (*style != current) edit.style = *style;
  return applied(a, args, std::move(edit));
}

Output link_delete(Automation& a, const Json& args) {
  auto item = link_index(a, args);
  if (!item) return std::unexpected(item.error());
  return applied(a, args, quarn_engine::edit::DeleteLinks{{*item}});
}

Output links_remove(Automation& a, const Json& args) {
  auto given = Args(args).opt_ints("pages");
  if (!given) return std::unexpected(given.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  quarn_engine::edit::RemoveAllLinks edit;
  std::size_t removed = 0;
  if (*given) {
    auto pages = a.pages(args);
    if (!pages) return std::unexpected(pages.error());
    const std::set<std::size_t> chosen(pages->begin(), pages->end());
    for (const auto& item : (*d)->links()) removed += chosen.contains(item.page);
    edit.pages = std::move(*pages);
  } else {
    removed = (*d)->links().size();
  }
  return applied(a, args, std::move(edit), Json(removed), "removed");
}

Output links_from_urls(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto found = a.session.find_urls((*d)->id());
  if (!found) return std::unexpected(error::failed(found.error()));
  if (found->empty()) return std::unexpected(bad("no unlinked web addresses were found in the text"));
  quarn_engine::edit::CreateLinksFromUrls edit;
  edit.style = new_link_style();
  Json created = Json::array();
  std::vector<std::string> skipped;
  for (auto& url : *found) {
    // Text that reads as an address of another kind stays text.
    if (auto why = unwritable_address(url.url)) {
      skipped.push_back(fmt::format("page {}: {} was not made a link: {}", url.page + 1,
                                    quarn_platform::quote::quoted(url.url), *why));
      continue;
    }
    created.push_back(url.url);
    links::UrlLinks item{std::move(url.url), url.page, {}};
    for (const auto& r : url.rects) item.rects.emplace_back(r);
    edit.urls.push_back(std::move(item));
  }
  if (edit.urls.empty())
    return std::unexpected(bad(fmt::format("no unlinked web addresses were found in the text ({})",
                                           skipped.size() == 1 ? skipped.front()
                                                               : fmt::format("{} addresses of other kinds were left as text", skipped.size()))));
  auto out = applied(a, args, std::move(edit), std::move(created), "created");
  if (!out || skipped.empty()) return out;
  for (auto& part : *out)
    if (auto* value = std::get_if<Json>(&part.value); value && value->is_object()) {
      Json& warnings = (*value)["warnings"];
      if (!warnings.is_array()) warnings = Json::array();
      for (auto& s : skipped) warnings.push_back(std::move(s));
      break;
    }
  return out;
}

}  // namespace

void add_links(Table& t) {
  t.emplace("link_list", link_list);
  t.emplace("link_add", link_add);
  t.emplace("link_edit", link_edit);
  t.emplace("link_delete", link_delete);
  t.emplace("links_remove", links_remove);
  t.emplace("links_from_urls", links_from_urls);
}

}  // namespace quarn_automation::families

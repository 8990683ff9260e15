/*
 * Presses form buttons without a window: run_button receives a ButtonPress and reaches the
 * document, the page position and the messages through a ButtonHost. FakeHost writes down what it
 * was asked and keeps an edit in pending instead of applying it. A test can therefore inspect the
 * edit first, then move it into session.apply and read the fields back. Each test starts from a
 * freshly opened form with three text fields.
 */
#include <gtest/gtest.h>

#include "quarn_desktop/canvas/form_buttons.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop::canvas::area;
namespace af = quarn_forms::af;
namespace edit = quarn_engine::edit;

struct FakeHost : ButtonHost {
  // Borrowed from the fixture and dereferenced by document(), so SetUp has to set it before the
  // first press.
  quarn_engine::session::Session* session = nullptr;
  quarn_engine::doc_state::DocId doc;
  std::optional<edit::Edit> pending;
  std::size_t current_page = 0;
  std::vector<std::string> calls;
  std::vector<std::string> toasts;

  const quarn_engine::document::Document* document() const override { return session->get(doc); }
  void close_form_focus() override { calls.push_back("close_form_focus"); }
  void set_pending_edit(edit::Edit e) override { pending = std::move(e); }
  void open_print() override { calls.push_back("print"); }
  void run_command(std::string_view id) override { calls.push_back(std::string(id)); }
  // A five-page view: steps and jumps stay within it.
  void step_page(bool forward) override {
    // Pages run from 0 to 4 here whatever the document holds, which lets two NextPage steps reach
    // page 2 on a one-page form.
    if (forward && current_page < 4) ++current_page;
    if (!forward && current_page > 0) --current_page;
  }
  // The number is taken as it comes, so the page staying at 0 after GoToPage{99} is run_button's
  // doing.
  void go_to_page(std::size_t page) override { current_page = page; }
  void request_document_url(const std::string& url) override { calls.push_back("url " + url); }
  bool set_layer_state(const LayerChanges&, bool) override { return true; }
  void invalidate_content() override { calls.push_back("invalidate"); }
  void notify(std::string text) override { toasts.push_back(std::move(text)); }
  void notify_fmt(std::string_view english, const quarn_desktop::notify::Pairs& pairs) override {
    std::string text(english);
    for (const auto& [k, v] : pairs) {
      // Replaces the first "{key}" in the text; the + 2 covers the braces. For the key "name" that
      // is 6 characters. A key that doesn't occur leaves the text as it is.
      auto at = text.find("{" + k + "}");
      if (at != std::string::npos) text.replace(at, k.size() + 2, v);
    }
    toasts.push_back(text);
  }
  void script_message(std::string text) override { toasts.push_back("script: " + text); }
  void choose_field_image(const std::string& field) override { calls.push_back("image " + field); }
  void run_button_script(const std::string& field, const std::string&) override {
    calls.push_back("script " + field);
  }
};

struct Buttons : testing::Test {
  // Declared before host, which keeps a pointer to it, so the session outlives the host when the
  // fixture is destroyed.
  quarn_engine::session::Session session;
  FakeHost host;

  void SetUp() override {
    quarn_testkit::FormBuilder form;
    form.text("name", "Ann");
    form.text("city", "Oslo");
    form.text("zip", "0150");
    auto bytes = form.bytes();
    auto id =
        session.open("form.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(bytes));
    ASSERT_TRUE(id) << id.error().message();
    host.session = &session;
    host.doc = *id;
  }

  // An emptied field reads as "", a field that isn't there as "<missing>", so a lost field can't
  // pass for a cleared one. The document must be open.
  std::string value(const std::string& name) const {
    for (const auto& f : *session.get(host.doc)->fields())
      if (f.name == name) return f.values.empty() ? std::string() : f.values.front();
    return "<missing>";
  }

  // The button is called "Go", the name that opens the toasts expected below.
  void press(af::ButtonAction action) { run_button(host, ButtonPress{"Go", std::move(action)}); }
};

TEST(ButtonNames, ParentNameMatchesDescendants) {
  // A name covers itself and whatever follows it after a full stop. "address" also begins with
  // "addr", but goes on with a letter, so it doesn't match.
  EXPECT_TRUE(name_matches("addr", "addr"));
  EXPECT_TRUE(name_matches("addr.street", "addr"));
  EXPECT_TRUE(name_matches("addr.city.zip", "addr"));
  EXPECT_FALSE(name_matches("address", "addr"));
  EXPECT_FALSE(name_matches("add", "addr"));
}

TEST_F(Buttons, ResetFormClearsTheListedFieldsThroughAnEdit) {
  press({af::ButtonAction::ResetForm{std::vector<std::string>{"name", "city"}, false}});
  ASSERT_TRUE(host.pending);
  // Being at the front of the list shows that the focus was closed before any other recorded call.
  EXPECT_EQ(host.calls.front(), "close_form_focus");
  auto* clear = std::get_if<edit::ClearForm>(&host.pending->value);
  ASSERT_TRUE(clear && clear->names);
  EXPECT_EQ(*clear->names, (std::vector<std::string>{"name", "city"}));
  ASSERT_TRUE(session.apply(host.doc, std::move(*host.pending)));
  EXPECT_EQ(value("name"), "");
  EXPECT_EQ(value("city"), "");
  EXPECT_EQ(value("zip"), "0150");
}

// No list clears every field; a list, even an empty one, names the fields
// to clear (or, excluding, the fields to keep).
TEST_F(Buttons, ResetFormTellsNoListFromAnEmptyOne) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    std::optional<Names> fields;
    bool exclude;
    std::optional<Names> cleared;  // none: every field
    const char* name_after;
  };
  // Excluding is resolved against the form into a plain list of names: keeping none gives name,
  // city and zip, keeping all three gives an empty list. Without a list the exclude flag changes
  // nothing.
  const Case cases[] = {
      {"no list", std::nullopt, false, std::nullopt, ""},
      {"no list, excluding", std::nullopt, true, std::nullopt, ""},
      {"an empty list", Names{}, false, Names{}, "Ann"},
      {"an empty list, excluding", Names{}, true, Names{"name", "city", "zip"}, ""},
      {"excluding every field", Names{"name", "city", "zip"}, true, Names{}, "Ann"},
  };
  for (const Case& c : cases) {
    // Opens a new document for each row, since an earlier row may have emptied the fields.
    SetUp();
    SCOPED_TRACE(c.what);
    // Moving the edit out leaves the optional filled with a moved-from value. Without the reset, a
    // press that makes no edit would still pass the check on pending.
    host.pending.reset();
    press({af::ButtonAction::ResetForm{c.fields, c.exclude}});
    ASSERT_TRUE(host.pending);
    auto* clear = std::get_if<edit::ClearForm>(&host.pending->value);
    ASSERT_TRUE(clear);
    // Compares optionals, so "every field" (no value) and "no field" (an empty list) stay
    // distinct.
    EXPECT_EQ(clear->names, c.cleared);
    ASSERT_TRUE(session.apply(host.doc, std::move(*host.pending)));
    EXPECT_EQ(value("name"), c.name_after);
  }
}

TEST_F(Buttons, NamedActionsMoveThePage) {
  press({af::ButtonAction::Named{"NextPage"}});
  press({af::ButtonAction::Named{"NextPage"}});
  EXPECT_EQ(host.current_page, 2u);
  press({af::ButtonAction::Named{"PrevPage"}});
  EXPECT_EQ(host.current_page, 1u);
  press({af::ButtonAction::Named{"LastPage"}});
  EXPECT_EQ(host.current_page, 0u);  // the one-page form's last page
  press({af::ButtonAction::GoToPage{99}});
  EXPECT_EQ(host.current_page, 0u);
  press({af::ButtonAction::Named{"Print"}});
  press({af::ButtonAction::Named{"SaveAs"}});
  // Comparing the whole list also shows that none of these presses closed the form focus; page
  // moves aren't recorded by FakeHost.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"print", "file.save_as"}));
  press({af::ButtonAction::Named{"GoBack"}});
  EXPECT_EQ(host.toasts, (std::vector<std::string>{"Go: the GoBack action isn't supported yet"}));
}

TEST_F(Buttons, SubmitOnlySaysWhereTheDataWouldGo) {
  press({af::ButtonAction::Submit{"https://example.com/form"}});
  // No edit, no recorded call and one toast: the press only tells the user the address.
  EXPECT_FALSE(host.pending);
  EXPECT_TRUE(host.calls.empty());
  ASSERT_EQ(host.toasts.size(), 1u);
  EXPECT_EQ(
      host.toasts[0],
      "Go submits the form to https://example.com/form; QUARN doesn't send form data. Save the document to "
      "keep your entries.");
}

TEST_F(Buttons, HidingMatchesOrDoesNothing) {
  // A name that matches no field makes no edit at all, not an empty one.
  press({af::ButtonAction::Hide{{"nothing"}, true}});
  EXPECT_FALSE(host.pending);
  press({af::ButtonAction::Hide{{"zip"}, true}});
  ASSERT_TRUE(host.pending);
  auto* batch = std::get_if<edit::Batch>(&host.pending->value);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->label, "Hide a field");
  ASSERT_EQ(batch->edits.size(), 1u);
  // This reference, like batch, points into host.pending, so neither may be used after the edit is
  // moved into apply.
  auto& changes = std::get<edit::ApplyScriptChanges>(batch->edits[0].value).changes;
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "zip");
  // No value means the change concerns visibility alone, which is why zip still holds "0150" at
  // the end.
  EXPECT_FALSE(changes[0].value);
  ASSERT_TRUE(session.apply(host.doc, std::move(*host.pending)));
  for (const auto& f : *session.get(host.doc)->fields()) {
    ASSERT_FALSE(f.widgets.empty());
    // Tests both directions: zip has to be hidden, and name and city have to stay visible.
    EXPECT_EQ(f.widgets[0].hidden, f.name == "zip") << f.name;
  }
  EXPECT_EQ(value("zip"), "0150");
}

TEST_F(Buttons, GoneDocumentDoesNothing) {
  // The host still accepts messages, so the empty toast list shows that run_button stopped for
  // want of a document.
  session.close(host.doc);
  press({af::ButtonAction::Alert{"hi"}});
  EXPECT_TRUE(host.toasts.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "open_support.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/dialogs/prompts.hpp"
#include "quarn_desktop/dialogs/save_prompt.hpp"
#include "quarn_desktop/links/links.hpp"
#include "quarn_platform/log.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace dlg = quarn_desktop::dialogs;
namespace qo = quarn_desktop::open;
namespace links = quarn_desktop::links;
using weft_ui::testing::Harness;

namespace {

// Records the address instead of starting a program and reports success, so a test can compare
// exactly what would have been opened.
struct Launcher : qo::OpenHost {
  std::vector<std::string> launched;
  std::expected<void, std::string> launch_default_program(const std::string& address) override {
    launched.push_back(address);
    return {};
  }
};

// Answers from plain lists that a test fills in beforehand or reads afterwards. Each full-screen
// call adds an entry, so a call made twice would show up as a second one.
struct Host : dlg::DialogHost {
  std::vector<quarn_desktop::DocId> views;
  std::vector<bool> full_screen;
  bool has_view(quarn_desktop::DocId doc) const override {
    return std::find(views.begin(), views.end(), doc) != views.end();
  }
  void set_full_screen(bool on) override { full_screen.push_back(on); }
  // Dialogs of other kinds draw an empty body and stay open.
  void draw_body(tk::Ui&, quarn_desktop::state::Dialog, dlg::Pending&) override {}
};

// Keeps the interface, the dialog state and the open state together for one case. Cases build a
// new one each, so no request, focus or recorded call carries over from the answer before.
struct Fixture {
  Harness h;
  Host host;
  dlg::DialogState state;
  qo::AppState app;
  // Shared with app.host, which hands addresses to it; this second pointer lets a test read what
  // was launched.
  std::shared_ptr<Launcher> launcher = std::make_shared<Launcher>();

  Fixture() {
    app.host = launcher;
    app.gui = std::make_shared<open_support::Repaints>();
  }
  // One pass of the program's dialog drawing. Input queued before it is handled here, and the
  // access nodes describe its result.
  void frame() {
    h.frame([&](tk::Ui& ui) { dlg::show(ui.ctx(), state, app, host); });
  }
  // A new window gets a few frames to find its place and focus before a test reads button
  // positions or clicks on them.
  void settle() {
    for (int i = 0; i < 3; ++i) frame();
  }
  const tk::AccessNode* node(tk::Role role, std::string_view label) const {
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  // Button labels from the right edge leftwards.
  std::vector<std::string> buttons() const {
    // The right edge is stored negated, so an ascending sort begins at the right: edges at 400 and
    // 300 become -400 and -300, and the button at 400 comes first.
    std::vector<std::pair<float, std::string>> found;
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == tk::Role::Button) found.emplace_back(-n.bounds.max.x, n.label);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [x, label] : found) out.push_back(label);
    return out;
  }
  std::string focused_button() const {
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == tk::Role::Button && n.focused) return n.label;
    // A text no button carries, so a failed comparison shows that nothing had the focus.
    return "<none>";
  }
  // Enter, Escape, a click outside the window, or a click on a button.
  void answer(std::string_view how) {
    // A key needs one frame, a click two. Any text other than the two keys and "outside" is taken
    // as a button's label.
    if (how == "Enter" || how == "Escape") {
      h.key(how == "Enter" ? tk::Key::Enter : tk::Key::Escape);
      frame();
      return;
    }
    // A point in the top left corner of the screen, away from the prompt's window.
    tk::Vec2 at{2, 2};
    if (how != "outside") {
      const tk::AccessNode* b = node(tk::Role::Button, how);
      // A failing ASSERT here leaves only this method; the calling test goes on with its own
      // checks.
      ASSERT_NE(b, nullptr) << how;
      at = b->bounds.center();
    }
    // Press and release go into separate frames, as a real click would, so the button is seen held
    // down before it is let go.
    h.press(at);
    frame();
    h.release(at);
    frame();
  }
};

}  // namespace

TEST(LinkPrompt, MailSchemeInAnyCaseMakesAnEmailAddress) {
  struct Case {
    const char* address;
    bool mail;
  };
  // The scheme has to open the address and end in its colon. "mailto" alone has no colon,
  // "mailtox:" is another scheme, and in the https address the word belongs to the host.
  for (Case c : {Case{"mailto:a@example.com", true}, Case{"MAILTO:a@example.com", true},
                 Case{"MaIlTo:x", true}, Case{"mailto", false}, Case{"mailtox:a@example.com", false},
                 Case{"https://mailto.example/", false}, Case{"", false}})
    EXPECT_EQ(dlg::prompts::is_mail_address(c.address), c.mail) << c.address;
}

TEST(LinkPrompt, TitleBodyAndButtonsFollowTheAddressAndWhoAsked) {
  struct Case {
    const char* address;
    std::uint8_t who;
    const char* title;
    const char* line;
    std::vector<std::string> buttons;
  };
  // The second address has its scheme in capitals and still gets the email wording. The button
  // lists run from the right edge, so Cancel is the rightmost one.
  for (const Case& c : std::vector<Case>{
           {"https://example.com/x",
            links::kButton,
            "Open this web page?",
            "A button in this document wants to open this address in your browser:",
            {"Cancel", "Open link"}},
           {"MAILTO:someone@example.com",
            links::kScript,
            "Write this email?",
            "A script in this document wants to open your email app with this address:",
            {"Cancel", "Open email app"}},
       }) {
    Fixture f;
    f.app.link_prompt = qo::LinkPrompt{c.address, c.who};
    f.settle();
    EXPECT_TRUE(f.node(tk::Role::Window, c.title)) << c.title;
    EXPECT_TRUE(f.node(tk::Role::Label, c.line)) << c.line;
    EXPECT_TRUE(f.node(tk::Role::Label, c.address)) << "the whole address is shown";
    EXPECT_EQ(f.buttons(), c.buttons);
    EXPECT_EQ(f.focused_button(), "Cancel") << "the refusing answer is the default";
  }
}

TEST(LinkPrompt, OnlyTheOpenButtonHandsTheAddressOn) {
  struct Case {
    const char* how;
    bool opened;
  };
  const std::string address = "https://example.com/a?b=c";
  // Enter presses the focused button, and that is Cancel, so a key struck by habit refuses the
  // link just as Escape does.
  for (Case c : {Case{"Open link", true}, Case{"Cancel", false}, Case{"Enter", false}, Case{"Escape", false},
                 Case{"outside", false}}) {
    Fixture f;
    f.app.link_prompt = qo::LinkPrompt{address, links::kLink};
    f.settle();
    f.answer(c.how);
    EXPECT_FALSE(f.app.link_prompt) << c.how << ": every answer removes the request";
    // Compares the whole list, so the address has to arrive unchanged, query included, and once
    // only.
    EXPECT_EQ(f.launcher->launched, c.opened ? std::vector<std::string>{address} : std::vector<std::string>{})
        << c.how;
  }
}

TEST(LinkPrompt, HostLineWarnsAboutLookAlikeLetters) {
  const std::string mixed =
      "This web address mixes letters from different alphabets, a common way to imitate another site's name.";
  const std::string other =
      "This web address uses letters from another alphabet, which can look like familiar ones.";
  struct Case {
    const char* address;
    // None means that the host label is not looked for, not that it must be absent.
    std::optional<std::string> host;
    bool mixed, other;
  };
  // Latin mixed with one Cyrillic letter brings the first warning alone. A name wholly in Cyrillic
  // brings the second, and its host line shows the ASCII form with the xn-- prefixes. A plain web
  // address and a mail address bring neither.
  for (const Case& c : std::vector<Case>{
           {"https://example.com/", "example.com", false, false},
           // Latin with a Cyrillic "а".
           {"https://p\xD0\xB0ypal.com/", std::nullopt, true, false},
           {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/",
            "xn--e1afmkfd.xn--p1ai", false, true},
           {"mailto:a@example.com", std::nullopt, false, false},
       }) {
    Fixture f;
    f.app.link_prompt = qo::LinkPrompt{c.address, links::kLink};
    f.settle();
    if (c.host) {
      EXPECT_TRUE(f.node(tk::Role::Label, *c.host)) << c.address;
    }
    // Compared in both directions, so a warning shown without cause fails the test as well as a
    // missing one.
    EXPECT_EQ(f.node(tk::Role::Label, mixed) != nullptr, c.mixed) << c.address;
    EXPECT_EQ(f.node(tk::Role::Label, other) != nullptr, c.other) << c.address;
  }
}

TEST(RemoteLinkPrompt, AllowOpensTheFileAndEveryOtherAnswerDropsIt) {
  for (std::string how : {"Allow", "Cancel", "Escape", "outside"}) {
    Fixture f;
    // The request names the document its link came from, so a real one is opened first and its id
    // put into the request.
    auto source =
        qo::open_bytes_with_focus(f.app, "source.pdf", std::nullopt, open_support::pdf_bytes(), true);
    ASSERT_TRUE(source);
    f.app.remote_link = qo::PendingRemoteLink{"/no/such/folder/target.pdf", {}, *source};
    f.settle();
    EXPECT_TRUE(f.node(tk::Role::Window, "Open this local PDF?"));
    EXPECT_TRUE(f.node(tk::Role::Label, "/no/such/folder/target.pdf"));
    EXPECT_EQ(f.buttons(), (std::vector<std::string>{"Cancel", "Allow"}));
    f.answer(how);
    EXPECT_FALSE(f.app.remote_link) << how;
    // Allowing the link queues one open and the other answers queue none. The queue is what is
    // checked, so the target does not have to exist.
    EXPECT_EQ(f.app.pending.size(), how == "Allow" ? 1u : 0u) << how;
  }
}

TEST(FullScreenPrompt, AsksOnlyWhileTheDocumentHasAView) {
  struct Case {
    const char* how;
    bool entered;
  };
  for (Case c :
       {Case{"Full Screen", true}, Case{"Not now", false}, Case{"Enter", false}, Case{"Escape", false}}) {
    Fixture f;
    // The request is kept only while the host reports a view for its document, so 7 has to be
    // listed before the first frame.
    f.host.views = {quarn_desktop::DocId{7}};
    f.state.full_screen_request = quarn_desktop::DocId{7};
    f.settle();
    EXPECT_TRUE(f.node(tk::Role::Window, "Open in Full Screen mode?"));
    EXPECT_EQ(f.buttons(), (std::vector<std::string>{"Not now", "Full Screen"}));
    f.answer(c.how);
    EXPECT_FALSE(f.state.full_screen_request) << c.how;
    // One entry of true means that full screen was asked for once. Refusing makes no call at all,
    // not one with false.
    EXPECT_EQ(f.host.full_screen, c.entered ? std::vector<bool>{true} : std::vector<bool>{}) << c.how;
  }

  Fixture gone;
  gone.state.full_screen_request = quarn_desktop::DocId{9};
  // A single frame is enough: the request goes the first time it is looked at, before a window is
  // shown or the host is called.
  gone.frame();
  EXPECT_FALSE(gone.state.full_screen_request) << "a request for a closed document is forgotten";
  EXPECT_FALSE(gone.node(tk::Role::Window, "Open in Full Screen mode?"));
  EXPECT_TRUE(gone.host.full_screen.empty());
}

TEST(Prompts, EscapeGoesToTheTopModalOnly) {
  // The dialog is drawn after the prompts, so it lies on top of them.
  Fixture f;
  // The host draws nothing for this kind of dialog, but the window still opens as a modal and
  // takes the keys.
  f.state.dialog = quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::Help);
  f.app.link_prompt = qo::LinkPrompt{"https://example.com/", links::kLink};
  f.settle();
  f.answer("Escape");
  EXPECT_FALSE(f.state.dialog);
  EXPECT_TRUE(f.app.link_prompt) << "the prompt under the dialog is still asking";
  // With the dialog gone the prompt needs frames of its own to become the top window before the
  // second Escape can reach it.
  f.settle();
  f.answer("Escape");
  EXPECT_FALSE(f.app.link_prompt);
  EXPECT_TRUE(f.launcher->launched.empty());
}

namespace {

// Stands in for an open that waits for a password: the program itself
// refuses protected files, so only this source asks.
struct PasswordHost : Host {
  std::optional<dlg::prompts::PasswordPrompt> asking;
  std::vector<std::optional<std::string>> submitted;
  // Lends the prompt itself and not a copy, because the dialog writes the typed text into it. Null
  // means that no open is waiting.
  dlg::prompts::PasswordPrompt* password_prompt() override { return asking ? &*asking : nullptr; }
  // A missing value stands for giving up, which differs from handing in an empty password.
  // Clearing the request closes the prompt.
  void submit_password(std::optional<std::string> password) override {
    submitted.push_back(std::move(password));
    asking.reset();
  }
};

}  // namespace

TEST(PasswordPrompt, OpenAndEnterHandOnTheTypedPasswordAndTheRestAbandon) {
  std::vector<std::string> logged;
  // Gathers every message logged while the cases run, to be searched for the password at the end.
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) { logged.emplace_back(r.message); });
  struct Case {
    const char* how;
    bool opens;
  };
  for (Case c : {Case{"Open", true}, Case{"Enter", true}, Case{"Cancel", false}, Case{"Escape", false},
                 Case{"outside", false}}) {
    Fixture f;
    // This host takes the place of the fixture's own, so the fixture's frame and answer methods,
    // which draw with f.host, are not used here. The loop has its own frame and sends its keys and
    // clicks itself.
    PasswordHost host;
    host.asking = dlg::prompts::PasswordPrompt{"secret.pdf", {}, "Incorrect password"};
    f.h.frame([&](tk::Ui& ui) { dlg::show(ui.ctx(), f.state, f.app, host); });
    auto frame = [&] { f.h.frame([&](tk::Ui& ui) { dlg::show(ui.ctx(), f.state, f.app, host); }); };
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(f.node(tk::Role::Window, "Password required")) << c.how;
    EXPECT_TRUE(f.node(tk::Role::Label, "\u201csecret.pdf\u201d is protected. Enter a password to open it."));
    EXPECT_TRUE(f.node(tk::Role::Label, "Incorrect password")) << "the last attempt's error";
    // Open is the rightmost button here, while in the link prompts it is Cancel.
    EXPECT_EQ(f.buttons(), (std::vector<std::string>{"Open", "Cancel"}));
    // The field holds the keyboard: typing goes there without a click.
    const tk::AccessNode* field = f.node(tk::Role::TextInput, "Password");
    ASSERT_TRUE(field) << c.how;
    EXPECT_TRUE(field->focused) << c.how;
    EXPECT_GE(field->bounds.height(), 30.0f) << c.how;
    // Queued without a click, so the text arrives only if the field took the focus by itself. The
    // next frame delivers it.
    f.h.pending.push_back(tk::event::Text{"hunter2"});
    frame();
    // Typing alone must not submit. The check also guards the access to the password on the line
    // after it.
    ASSERT_TRUE(host.asking);
    EXPECT_EQ(host.asking->password, "hunter2");
    const tk::AccessNode* shown = f.node(tk::Role::TextInput, "Password");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->value.find("hunter2"), std::string::npos) << "the field is masked";

    // Enter confirms in this prompt, unlike the link and full-screen prompts, where it falls on
    // the refusing button.
    if (std::string_view(c.how) == "Enter" || std::string_view(c.how) == "Escape") {
      f.h.key(std::string_view(c.how) == "Enter" ? tk::Key::Enter : tk::Key::Escape);
      frame();
    } else {
      tk::Vec2 at{2, 2};
      if (std::string_view(c.how) != "outside") {
        const tk::AccessNode* b = f.node(tk::Role::Button, c.how);
        ASSERT_TRUE(b) << c.how;
        at = b->bounds.center();
      }
      f.h.press(at);
      frame();
      f.h.release(at);
      frame();
    }
    // Each answer reports to the host once, and giving up reports a missing value even though text
    // had been typed.
    ASSERT_EQ(host.submitted.size(), 1u) << c.how;
    EXPECT_EQ(host.submitted[0], c.opens ? std::optional<std::string>("hunter2") : std::nullopt) << c.how;
  }
  quarn_platform::log::set_sink({});
  for (const auto& line : logged) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST(Prompts, TheSavePromptIsDrawnOverThePasswordPrompt) {
  // An open waiting for its password while a close asks about unsaved
  // work: the save prompt comes second, so it is the one on top.
  struct Both : PasswordHost {
    std::vector<dlg::prompts::SaveAnswer> saved;
    void save_prompt(tk::Context& ctx) override {
      // Once answered, the prompt is no longer drawn. Otherwise it would open again in the next
      // frame and ask the same question.
      if (!saved.empty()) return;
      // Gives a value only in the frame in which the user answers; until then it is empty and
      // nothing is recorded.
      if (auto answer = dlg::prompts::save_prompt(ctx, "report.pdf", dlg::prompts::kSaveChoiceStart))
        saved.push_back(*answer);
    }
  };
  Fixture f;
  Both host;
  host.asking = dlg::prompts::PasswordPrompt{"secret.pdf", {}, std::nullopt};
  auto frame = [&] { f.h.frame([&](tk::Ui& ui) { dlg::show(ui.ctx(), f.state, f.app, host); }); };
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(f.node(tk::Role::Window, "Password required"));
  // Both modals are open, and Escape must reach just one. The save prompt takes it as Cancel, and
  // the password prompt neither submits nor closes.
  f.h.key(tk::Key::Escape);
  frame();
  EXPECT_EQ(host.saved, (std::vector<dlg::prompts::SaveAnswer>{dlg::prompts::SaveAnswer::Cancel}));
  EXPECT_TRUE(host.submitted.empty()) << "the password prompt under it is still asking";
  EXPECT_TRUE(host.asking);
}

TEST(PasswordPrompt, TheTypedTextIsClearedOnceSubmitted) {
  Fixture f;
  struct Keeping : PasswordHost {
    // Records the password but leaves the request in place, unlike the host it derives from. The
    // prompt's text can then still be read afterwards, and its being empty is the work of the
    // dialog code, not of the host.
    void submit_password(std::optional<std::string> password) override { submitted.push_back(std::move(password)); }
  } host;
  // The text is there from the start, so Enter can submit it without any typing.
  host.asking = dlg::prompts::PasswordPrompt{"secret.pdf", "typed", std::nullopt};
  auto frame = [&] { f.h.frame([&](tk::Ui& ui) { dlg::show(ui.ctx(), f.state, f.app, host); }); };
  for (int i = 0; i < 3; ++i) frame();
  f.h.key(tk::Key::Enter);
  frame();
  ASSERT_EQ(host.submitted.size(), 1u);
  // The full text is handed on before the field is cleared; in the opposite order the host would
  // receive an empty password.
  EXPECT_EQ(host.submitted[0], "typed");
  ASSERT_TRUE(host.asking);  // a wrong password would keep the prompt
  EXPECT_TRUE(host.asking->password.empty());
}

}  // namespace QUARN_TEST_FILE

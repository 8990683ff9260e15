#pragma once
// A desktop program started with a control file, driven only through
// `quarn-cli ui` processes, as an agent drives it: the requests the window
// tests make of it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launch_support.hpp"
#include "quarn_testkit/paths.hpp"

namespace launch_support {

// A quarn run with a control file, and the requests a case makes of it.
struct Controlled {
  Home home;
  fs::path control = home.root() / "f.json";
  std::optional<Running> quarn;

  void launch() {
    home.with_display();
    quarn.emplace(home, "quarn", std::vector<std::string>{"--control", control.string()});
  }
  bool serving() { return quarn->wait_for("UI control channel on 127.0.0.1:"); }

  // One `quarn-cli ui` process: its exit status and output.
  cli_test::Run ui(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"ui", "--control", control.string()};
    args.insert(args.end(), words.begin(), words.end());
    return cli_test::run(quarn_testkit::paths::cli_exe(), args);
  }
  // The answer of a request that must succeed; null (and a failure) otherwise.
  nlohmann::json ask(const std::vector<std::string>& words) {
    const cli_test::Run r = ui(words);
    std::string shown;
    for (const auto& w : words) shown += w + " ";
    EXPECT_EQ(r.status, 0) << shown << r.err;
    if (r.status != 0) return nullptr;
    return nlohmann::json::parse(r.out, nullptr, false);
  }
  // Stages the open document `name` on the Combine tab through the
  // "Add open documents" menu: the pill opens it, the document's own entry
  // (a menu item; its tab has the same label) stages it.
  void add_open_document(const std::string& name) {
    EXPECT_EQ(ask({"click", "label=Add open documents"})["label"], "Add open documents");
    std::string entry;
    for (int i = 0; i < 30 && entry.empty(); ++i) {
      const nlohmann::json found = ask({"inspect", "role=MenuItem", "query=" + name});
      for (const nlohmann::json& w : found["widgets"])
        if (w.value("label", "") == name) entry = w["id"].get<std::string>();
      if (entry.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(entry.empty()) << "no menu entry " << name;
    ask({"click", "id=" + entry});
  }
  // Opens a file and waits, up to 10 s, until the state lists a document;
  // the last state read.
  nlohmann::json open_and_wait(const fs::path& file) {
    ask({"open", "path=" + file.string()});
    nlohmann::json state;
    for (int i = 0; i < 100 && state["documents"].empty(); ++i) {
      state = ask({"state"});
      if (state["documents"].empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state;
  }
  // Opens a file and waits, up to 10 s, until the active document shows a
  // page; the last state read.
  nlohmann::json open_on_screen(const fs::path& file) {
    ask({"open", "path=" + file.string()});
    nlohmann::json state;
    for (int i = 0; i < 100; ++i) {
      state = ask({"state"});
      if (state["active"].is_object() && !state["active"]["pages_on_screen"].empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state;
  }
  // The widget labelled exactly `label`, once it is listed, asking every
  // tenth of a second `tries` times; null when it never is.
  nlohmann::json widget(const std::string& label, int tries = 50) {
    for (int i = 0; i < tries; ++i) {
      const nlohmann::json found = ask({"inspect", "query=" + label});
      for (const nlohmann::json& w : found["widgets"])
        if (w.value("label", "") == label) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
  }
  bool shown(const std::string& label, int tries = 50) { return !widget(label, tries).is_null(); }
  // The notice once it starts with `start`, asking every tenth of a second
  // `tries` times (30 s); the last one read (empty when there was none)
  // otherwise.
  std::string notice_starting(const std::string& start, int tries = 300) {
    std::string notice;
    for (int i = 0; i < tries && !notice.starts_with(start); ++i) {
      const nlohmann::json now = ask({"state"});
      notice = now["notice"].is_string() ? now["notice"].get<std::string>() : "";
      if (!notice.starts_with(start)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return notice;
  }
};

}  // namespace launch_support

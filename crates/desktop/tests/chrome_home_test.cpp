// The home screen's pinned folders: what may be pinned, what a folder
// lists, when scans run, and the folder section as the user sees it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "quarn_desktop/home/pinned/pinned.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "app_harness.hpp"
#include "quarn_desktop/home/folders_ui.hpp"
#include "quarn_desktop/home/home.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/combine_ui/parts.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
namespace fu = quarn_desktop::home::folders_ui;
using app_test::Frames;
using app_test::TempDir;
using quarn_desktop::QuarnApp;

// Writes a small file and sets its access and modification times to a whole second, so that sort
// order in the tests never depends on how fast files are created. The parent directory must
// already exist: with no file written, utimensat fails.
void touch(const fs::path& p, std::int64_t mtime_seconds) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement. A stream
  // still open past the utimensat call could write later and move the modification time again.
  std::ofstream(p) << "%PDF-1.4\n";
  const timespec times[2] = {{mtime_seconds, 0}, {mtime_seconds, 0}};
  // A fatal assertion returns from touch alone; the caller carries on with the test already marked
  // as failed.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// A folder of `n` PDFs (one of them named in capitals), newest last by
// number, plus the entries a listing must pass over (a pipe among them:
// opening one would wait for a writer).
fs::path pdf_folder(const TempDir& dir, int n) {
  // The last component, "scans", is also what the home screen puts in the "Unpin scans" label that
  // a later test looks up.
  fs::path folder = dir.path() / "scans";
  fs::create_directories(folder);
  // File i gets the time 1'600'000'000 + i, so Report.PDF is the oldest and, for n = 150,
  // doc1149.pdf is the newest. Starting at 1000 keeps the numbers equally wide, so order by name
  // and order by number agree.
  for (int i = 0; i < n; ++i)
    touch(folder / (i == 0 ? std::string("Report.PDF") : "doc" + std::to_string(1000 + i) + ".pdf"),
          1'600'000'000 + i);
  // The hidden file and the wrong extension get a later time than the real PDFs. If a listing let
  // one through, it would come out in front and push a real file from the first row.
  touch(folder / ".hidden.pdf", 1'700'000'000);
  touch(folder / "notes.pdfx", 1'700'000'000);
  fs::create_directories(folder / "x.pdf");
  // With n of 2 or more the link points at a real PDF, so following it would raise the total by
  // one. With n = 1 there is no doc1001.pdf and the link dangles.
  fs::create_symlink(folder / "doc1001.pdf", folder / "link.pdf");
  // The function returns a value, so a fatal ASSERT, which returns nothing, would not compile
  // here.
  EXPECT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
  return folder;
}

// Collects file rows by button label, in the order of the access nodes. Matching on the end of the
// label leaves out buttons such as "Remove a.pdf from Recent", and the length test leaves out a
// bare ".pdf".
std::vector<std::string> file_rows(const Frames& frames) {
  std::vector<std::string> out;
  for (const auto* n : frames.nodes(weft_ui::tk::Role::Button)) {
    const std::string& l = n->label;
    if (l.size() > 4 && (l.ends_with(".pdf") || l.ends_with(".PDF"))) out.push_back(l);
  }
  return out;
}

// Returns the first node with exactly this label, whatever its role, or null. The pointer leads
// into the nodes of the frame last run, so callers use its bounds before the next click and look
// labels up again afterwards.
const weft_ui::tk::AccessNode* find_label(const Frames& frames, std::string_view label) {
  for (const auto& n : frames.ctx.access().nodes())
    if (n.label == label) return &n;
  return nullptr;
}

TEST(PinnedFolders, CleanFollowsPosixPaths) {
  // With the leading slash this makes 4096 bytes, the longest path accepted; the case with one
  // more "a" makes 4097 and is refused.
  const std::string long_name(4095, 'a');
  // Blanks around the path and separators at its end go, with a backslash counting as a separator
  // only at the end: "/srv/a\b\" loses the last one and keeps the inner one. The path with an
  // embedded null is built with an explicit length of 4, since a plain literal would stop at the
  // null and test "/a" instead.
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"  /home/u/Papers/  ", "/home/u/Papers"},
      {"/", "/"},
      {"///", "/"},
      {"/srv/a\\b\\", "/srv/a\\b"},
      {"/srv/a/\\//\\", "/srv/a"},
      {"/\\", "/"},
      {"/mnt/c:\\", "/mnt/c:\\"},  // a drive root keeps its separator
      {"C:\\Users\\u", std::nullopt},  // relative here
      {"papers", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {std::string("/a\0b", 4), std::nullopt},
      {"/" + long_name, "/" + long_name},
      {"/" + long_name + "a", std::nullopt},
  };
  // The message is cut to 40 characters so that a failing 4096-byte case does not flood the
  // output.
  for (const auto& c : cases) EXPECT_EQ(fu::clean(c.in), c.out) << c.in.substr(0, 40);
  EXPECT_EQ(fu::folder_name("/home/u/Papers"), "Papers");
  // A backslash inside a path is part of the name here, and the root, which has no last component,
  // is its own name.
  EXPECT_EQ(fu::folder_name("/srv/a\\b"), "a\\b");
  EXPECT_EQ(fu::folder_name("/"), "/");
}

TEST(PinnedFolders, PinningSaysWhatHappened) {
  fu::PinnedFolders folders;
  std::vector<std::string> toasts;
  auto toast = [&](std::string t) { toasts.push_back(std::move(t)); };
  // The paths end in a slash but are stored without it, as the check on "/data/f7" shows. The test
  // creates none of these folders, so pinning goes by the text of the path.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(fu::pin(folders, "/data/f" + std::to_string(i) + "/", toast));
  EXPECT_EQ(toasts.back(), "Pinned f7 to Home");
  EXPECT_EQ(folders.pinned.back(), "/data/f7");

  // All three cases run with the list already full, which fixes the order of the checks: a folder
  // that is already pinned reports success and a bad path gets its own message, both ahead of the
  // limit. The f3 case also shows that duplicates are compared after cleaning.
  struct Case {
    std::string path;
    bool result;
    std::string toast;
  } cases[] = {
      {"/data/f9", false, "You can pin up to 8 folders. Unpin one first."},
      {" /data/f3/", true, "f3 is already pinned to Home"},
      {"papers", false, "Choose a folder on this computer to pin"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fu::pin(folders, c.path, toast), c.result) << c.path;
    EXPECT_EQ(toasts.back(), c.toast);
    EXPECT_EQ(folders.pinned.size(), 8u);
  }
}

TEST(PinnedFolders, ListingKeepsTheNewestHundredPdfs) {
  TempDir dir;
  const fs::path folder = pdf_folder(dir, 150);
  // These two are older than the rest, so they fall outside the hundred listed but still count:
  // 150 + 2 = 152.
  touch(folder / "same-b.pdf", 1'500'000'000);
  touch(folder / "same-a.pdf", 1'500'000'000);
  fu::FolderListing got = fu::list(folder.string());
  EXPECT_FALSE(got.unavailable);
  EXPECT_EQ(got.total, 152u);
  ASSERT_EQ(got.files.size(), 100u);
  EXPECT_EQ(got.files.front().name, "doc1149.pdf");
  EXPECT_EQ(got.files.front().path, (folder / "doc1149.pdf").string());
  // The files kept are doc1149 down to doc1050, each with its own second, so the times must fall
  // strictly. Equal neighbours would mean a file listed twice.
  for (std::size_t i = 1; i < got.files.size(); ++i)
    EXPECT_GT(*got.files[i - 1].modified, *got.files[i].modified);

  EXPECT_TRUE(fu::list((dir.path() / "none").string()).unavailable);

  // The capitalised name counts; equal times go by name.
  fs::remove_all(folder);
  // The folder now holds one file from the helper, dated 1'600'000'000, which therefore precedes
  // the two older files. These are created b first, so that name order differs from creation
  // order.
  pdf_folder(dir, 1);
  touch(folder / "same-b.pdf", 1'500'000'000);
  touch(folder / "same-a.pdf", 1'500'000'000);
  got = fu::list(folder.string());
  std::vector<std::string> names;
  for (const auto& f : got.files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Report.PDF", "same-a.pdf", "same-b.pdf"}));
}

TEST(PinnedFolders, ScansAtMostEveryFiveSecondsUnlessForced) {
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  fs::create_directories(folder);
  fu::PinnedFolders folders;
  auto quiet = [](std::string) {};
  // The third argument makes the scan run within the call, so its result can be read straight
  // after; the threaded test passes false.
  fu::refresh(folders, 0.0, true, nullptr);
  EXPECT_FALSE(folders.last_scan) << "nothing pinned, nothing scanned";

  ASSERT_TRUE(fu::pin(folders, folder.string(), quiet));
  // Adds a file before each refresh, so the total tells whether a scan ran: an unchanged number
  // means the old listing was kept.
  auto files_after = [&](double now, const std::string& add) {
    touch(folder / add, 1'600'000'000);
    fu::refresh(folders, now, true, nullptr);
    return folders.listings.at(0).total;
  };
  EXPECT_EQ(files_after(10.0, "a.pdf"), 1u);  // forced by the pin
  // The last scan was at 10.0, so 12.0 and 14.9 are too early and the total stays at 1. At 15.0
  // exactly five seconds have passed, which is enough, and b, c and d are picked up together.
  EXPECT_EQ(files_after(12.0, "b.pdf"), 1u);
  EXPECT_EQ(files_after(14.9, "c.pdf"), 1u);
  EXPECT_EQ(files_after(15.0, "d.pdf"), 4u);
  // 3.0 lies before the last scan at 15.0. Were the negative gap read as "too early", no scan
  // would run until the clock reached 20.0 again.
  EXPECT_EQ(files_after(3.0, "e.pdf"), 5u);  // the clock went backwards
  // Only half a second has passed since the scan at 3.0, so the flag alone lets this one through.
  folders.force = true;
  EXPECT_EQ(files_after(3.5, "f.pdf"), 6u);
}

TEST(PinnedFolders, ResultsKeepOnlyFoldersStillPinned) {
  fu::PinnedFolders folders;
  folders.pinned = {"/a"};
  // A running scan: the worker holds the slot.
  auto worker = std::make_shared<fu::ScanSlot>();
  // Two owners now share the slot, as they do while a worker runs. No scan has been made yet, so
  // one would be due at 100.0; the occupied slot is what holds it back.
  folders.slot = worker;
  fu::refresh(folders, 100.0, true, nullptr);
  EXPECT_FALSE(folders.last_scan) << "no second scan while one runs";
  // The result names /b, which is not pinned, ahead of /a. Only the entry for /a may survive,
  // recognised by its total of 2.
  worker->listings = std::vector<fu::FolderListing>{{"/b", {}, 3, false}, {"/a", {}, 2, false}};
  // Giving up the worker's share marks the scan as over, so the result has to be stored before
  // this.
  worker.reset();
  fu::poll(folders);
  EXPECT_FALSE(folders.slot);
  ASSERT_EQ(folders.listings.size(), 1u);
  EXPECT_EQ(folders.listings[0].total, 2u);

  // A scan that ended without a result frees the way for the next one.
  folders.slot = std::make_shared<fu::ScanSlot>();
  // The second owner keeps the slot occupied although it has no result; once it lets go, the next
  // poll clears the slot. Otherwise a worker that failed would block later scans for good.
  auto held = folders.slot;
  fu::poll(folders);
  EXPECT_TRUE(folders.slot);
  held.reset();
  fu::poll(folders);
  EXPECT_FALSE(folders.slot);
}

TEST(PinnedFolders, ThreadedScanArrivesThroughTheSlot) {
  TempDir dir;
  const fs::path folder = pdf_folder(dir, 3);
  fu::PinnedFolders folders;
  ASSERT_TRUE(fu::pin(folders, folder.string(), [](std::string) {}));
  fu::refresh(folders, 0.0, false, nullptr);
  // Waits at least four seconds in all (2000 times 2 ms) before giving up, and stops as soon as a
  // listing arrives. Refresh itself collects the finished result, so no separate poll is needed.
  for (int i = 0; i < 2000 && folders.listings.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The time stays at 1.0, within five seconds of the scan at 0.0, so collecting the result does
    // not start another scan that would occupy the slot checked below.
    fu::refresh(folders, 1.0, false, nullptr);
  }
  ASSERT_EQ(folders.listings.size(), 1u);
  EXPECT_EQ(folders.listings[0].total, 3u);
  EXPECT_FALSE(folders.slot);
}

TEST(PinnedFolders, RestoreKeepsTheFirstEightDistinctValidFolders) {
  auto app = QuarnApp::create();
  app->restore(
      R"({"pinned_folders":["/p/1","/p/2/","/p/1","rel/ative","/p/3","/p/4","/p/5","/p/6","/p/7","/p/8","/p/9","/p/10"]})");
  // Of the twelve entries the repeated /p/1 and the relative path drop out, and /p/2/ loses its
  // slash. Ten are left and the first eight stay: the limit counts kept folders, not entries read,
  // or /p/7 and /p/8 would be lost.
  EXPECT_EQ(app->parts().pinned().folders.pinned,
            (std::vector<std::string>{"/p/1", "/p/2", "/p/3", "/p/4", "/p/5", "/p/6", "/p/7", "/p/8"}));
  // Restored folders have no listings yet, so the next refresh has to scan without waiting for the
  // interval.
  EXPECT_TRUE(app->parts().pinned().folders.force);
  EXPECT_NE(app->persist().find(R"("pinned_folders":["/p/1","/p/2","/p/3")"), std::string::npos);
}

TEST(FolderLocation, NamesTheParentRelativeToHome) {
  const std::optional<std::string_view> home = "/home/u";
  // The folder's own name is left out and its parent shown: "~" when that is home itself, the path
  // below home when it is inside, and the full path otherwise or when no home is known. Under
  // Library/CloudStorage the drive's directory becomes a readable label and the directories below
  // it follow.
  struct Case {
    std::string folder;
    std::optional<std::string_view> home;
    std::string want;
  } cases[] = {
      {"/home/u/Documents/Scans", home, "Documents"},
      {"/home/u/Scans", home, "~"},
      {"/srv/Archive/2024", home, "/srv/Archive"},
      {"/home/user2/Scans", home, "/home/user2"},  // a longer name is not inside /home/u
      {"/home/u/a/b/c", home, "a \u203A b"},
      {"/home/u/Library/CloudStorage/OneDrive-SharedLibraries-Team/Scans", home, "SharePoint \u00B7 Team"},
      {"/home/u/Library/CloudStorage/GoogleDrive-me/Work/Scans", home, "Google Drive \u00B7 me \u203A Work"},
      {"/home/u/Library/Mobile Documents/com~apple~CloudDocs/Scans", home, "iCloud Drive"},
      {"/home/u/Documents/Scans", std::nullopt, "/home/u/Documents"},
  };
  for (const auto& c : cases) EXPECT_EQ(fu::location_in(c.folder, c.home), c.want) << c.folder;

  // The name is split at hyphens and the second piece is taken as the account, so "-Extra" is
  // dropped; with SharedLibraries in second place the third piece is used. An account of 33
  // characters is cut to 31 plus an ellipsis.
  struct Drive {
    std::string name, want;
  } drives[] = {
      {"OneDrive-SharedLibraries-Team", "SharePoint \u00B7 Team"},
      {"GoogleDrive-personal", "Google Drive \u00B7 personal"},
      {"OneDrive-Personal", "OneDrive \u00B7 Personal"},
      {"OneDrive-Personal-Extra", "OneDrive \u00B7 Personal"},
      {"Dropbox", "Dropbox"},
      {"Box-" + std::string(33, 'x'), "Box \u00B7 " + std::string(31, 'x') + "\u2026"},
  };
  for (const auto& d : drives) EXPECT_EQ(fu::cloud_drive(d.name), d.want) << d.name;
}

TEST(HomeScreen, FileSizesByMagnitude) {
  EXPECT_EQ(quarn_desktop::home::size_text(1), "1 byte");
  EXPECT_EQ(quarn_desktop::home::size_text(1023), "1023 bytes");
  EXPECT_EQ(quarn_desktop::home::size_text(1024), "1.0 KB");
  // The unit is chosen before rounding: 1048575 is still below 1048576, so it stays in KB, and
  // 1023.999 rounds up to 1024.0.
  EXPECT_EQ(quarn_desktop::home::size_text(1048575), "1024.0 KB");
  EXPECT_EQ(quarn_desktop::home::size_text(1048576), "1.0 MB");
  EXPECT_EQ(quarn_desktop::home::size_text(5 * 1048576 + 524288), "5.5 MB");
}

TEST(HomeScreen, FileAgesFromMinutesToDates) {
  using namespace std::chrono;
  namespace parts = quarn_desktop::workflows::combine_ui::parts;
  namespace i18n = quarn_desktop::i18n;
  // 2023-11-14 22:13:20 UTC.
  const system_clock::time_point now{seconds(1'700'000'000)};
  // Units are cut down, not rounded: 61 minutes is 1 h and 121 hours is 5 days. A time in the
  // future counts as "just now", and from seven days on the date is shown. The last case lies
  // three days before the epoch and still gives 1970-01-01. The Russian column covers two plural
  // forms, for 2 and for 5 days.
  struct Case {
    seconds age;
    const char* en;
    const char* ru;
  };
  const Case cases[] = {
      {seconds(-30), "just now", "только что"},
      {seconds(59), "just now", "только что"},
      {minutes(59), "59 min ago", "59 мин назад"},
      {minutes(61), "1 h ago", "1 ч назад"},
      {hours(23) + minutes(59), "23 h ago", "23 ч назад"},
      {hours(24), "yesterday", "вчера"},
      {hours(30), "yesterday", "вчера"},
      {hours(48), "2 days ago", "2 дня назад"},
      {hours(5 * 24 + 1), "5 days ago", "5 дней назад"},
      {hours(6 * 24 + 23), "6 days ago", "6 дней назад"},
      {hours(7 * 24), "2023-11-07", "2023-11-07"},
      {seconds(1'700'000'000 + 86400 * 3), "1970-01-01", "1970-01-01"},
  };
  const auto ru = i18n::Lang::from_code("ru");
  ASSERT_TRUE(ru);
  for (const Case& c : cases) {
    EXPECT_EQ(parts::ago(now - c.age, now), c.en) << c.age.count();
    // The current language is set outside the call to ago, so the text is taken first and the
    // default put back at once; the next case expects English again.
    i18n::set_current(*ru);
    const std::string russian = parts::ago(now - c.age, now);
    i18n::set_current({});
    EXPECT_EQ(russian, c.ru) << c.age.count();
  }
  const auto es = i18n::Lang::from_code("es");
  ASSERT_TRUE(es);
  i18n::set_current(*es);
  // Both texts are made while Spanish is set and compared only after the language is put back.
  const std::string yesterday = parts::ago(now - hours(25), now), three = parts::ago(now - hours(72), now);
  i18n::set_current({});
  EXPECT_EQ(yesterday, "ayer");
  EXPECT_EQ(three, "hace 3 días");
}

TEST(HomeScreen, FolderSectionShowsEightRowsThenAllListed) {
  TempDir dir;
  const fs::path folder = pdf_folder(dir, 150);
  auto app = QuarnApp::create();
  // Makes the scan finish within the frame, so the rows are there to count without waiting for a
  // thread.
  app->synchronous_jobs = true;
  ASSERT_TRUE(app->parts().pinned().pin(folder.string()));
  Frames frames;
  // Tall enough that the expanded list needs no scrolling to reach its buttons.
  frames.screen = {1440, 4000};
  for (int i = 0; i < 3; ++i) frames.run(*app);

  auto rows = file_rows(frames);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows.front(), "doc1149.pdf");
  for (const auto& r : rows) EXPECT_TRUE(r != ".hidden.pdf" && r != "x.pdf" && r != "link.pdf") << r;
  // The button counts what expanding would add: 100 listed less 8 shown, not 150 less 8. The note
  // about the newest 100 is absent until the list is expanded.
  const auto* more = find_label(frames, "Show 92 more");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(find_label(frames, "The newest 100 of 150 PDFs"), nullptr);

  frames.click(*app, more->bounds.center());
  // Expansion is remembered by path, not by position, so it stays with its folder when others come
  // or go.
  EXPECT_EQ(app->parts().pinned().folders.expanded, std::vector<std::string>{folder.string()});
  EXPECT_EQ(file_rows(frames).size(), 100u);
  EXPECT_NE(find_label(frames, "Show less"), nullptr);
  EXPECT_NE(find_label(frames, "The newest 100 of 150 PDFs"), nullptr);

  // Unpinning takes the folder, its listing and its expansion away.
  const auto* unpin = find_label(frames, "Unpin scans");
  ASSERT_NE(unpin, nullptr);
  frames.click(*app, unpin->bounds.center());
  EXPECT_TRUE(app->parts().pinned().folders.pinned.empty());
  EXPECT_TRUE(app->parts().pinned().folders.listings.empty());
  EXPECT_TRUE(app->parts().pinned().folders.expanded.empty());
  EXPECT_TRUE(file_rows(frames).empty());
}

TEST(HomeScreen, ThePrivacyNoteReadsTheSameInEveryLanguage) {
  auto app = QuarnApp::create();
  Frames frames;
  frames.screen = {1440, 4000};
  // Compares only the start of each label, so the rest of the note may differ without failing the
  // test.
  auto note_starting = [&](std::string_view start) {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.role == weft_ui::tk::Role::Label && n.label.starts_with(start)) return true;
    return false;
  };
  const std::string note = "quarn \u0440\u0430\u0431\u043e\u0442\u0430\u0435\u0442 \u043e\u0444\u043b\u0430\u0439\u043d.";
  for (const char* language : {"en", "es", "ru"}) {
    app->prefs.language = language;
    for (int i = 0; i < 3; ++i) frames.run(*app);
    EXPECT_TRUE(note_starting(note)) << language;
  }
  // The language in use is not tied to this app object, so a frame is run with "en" to apply it
  // before the test ends.
  app->prefs.language = "en";
  frames.run(*app);
}

TEST(HomeScreen, NinthPinToastsTheLimit) {
  auto app = QuarnApp::create();
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(app->parts().pinned().pin("/data/f" + std::to_string(i)));
  EXPECT_FALSE(app->parts().pinned().pin("/data/f8"));
  // Stops the test when there is no toast, since the next line dereferences it.
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, "You can pin up to 8 folders. Unpin one first.");
  EXPECT_EQ(app->parts().pinned().folders.pinned.size(), 8u);
}

TEST(HomeScreen, RecommendedCardsLeaveWhenPinnedAndRecentFollowsTheLimit) {
  auto app = QuarnApp::create();
  app->prefs.pinned_tools = {"comment", "no-such-group"};
  // The first and last records share the path /f/a.pdf under different names, so the checks below
  // can tell whether records are treated by name or by path. With a limit of 2 the records are
  // taken from the front, leaving a2.pdf out.
  app->docs.recent = {
      {"a.pdf", "/f/a.pdf", 1, 10}, {"b.pdf", "/f/b.pdf", 2, 10}, {"a2.pdf", "/f/a.pdf", 3, 10}};
  app->docs.recent_limit = 2;
  // The Tools pane lists the same groups; only the home screen's cards count here.
  app->tools.left_panel_open = false;
  Frames frames;
  for (int i = 0; i < 3; ++i) frames.run(*app);
  auto count = [&](std::string_view label) {
    return std::ranges::count_if(frames.nodes(weft_ui::tk::Role::Button),
                                 [&](const auto* n) { return n->label == label; });
  };
  // "comment" shows once, as a pinned card; the unknown id shows nothing.
  EXPECT_EQ(count("Add comments"), 1);
  // One unpin button for two pinned ids shows that the unknown id gets no card, not even an empty
  // one.
  EXPECT_EQ(count("Unpin tool"), 1);
  EXPECT_EQ(count("Organize pages"), 1);
  EXPECT_EQ(count("Open file"), 1);
  EXPECT_NE(find_label(frames, "b.pdf"), nullptr);
  EXPECT_EQ(find_label(frames, "a2.pdf"), nullptr) << "beyond the limit";

  // Two records of one path are each announced, with their remove buttons.
  app->docs.recent_limit = 3;
  for (int i = 0; i < 2; ++i) frames.run(*app);
  for (const char* name : {"a.pdf", "a2.pdf"}) {
    EXPECT_EQ(count(name), 1) << name;
    EXPECT_EQ(count(std::string("Remove ") + name + " from Recent"), 1) << name;
  }

  // Removing a record removes every record of the same path.
  const auto* remove = find_label(frames, "Remove a.pdf from Recent");
  ASSERT_NE(remove, nullptr);
  frames.click(*app, remove->bounds.center());
  // Both records of /f/a.pdf go with one click, a2.pdf included, which takes the list from three
  // to one.
  ASSERT_EQ(app->docs.recent.size(), 1u);
  EXPECT_EQ(app->docs.recent[0].name, "b.pdf");

  // A limit of zero hides the whole section with its heading, although the record of b.pdf is
  // still stored.
  app->docs.recent_limit = 0;
  frames.run(*app);
  EXPECT_EQ(find_label(frames, "Recent"), nullptr);
  EXPECT_EQ(find_label(frames, "b.pdf"), nullptr);
}

// A right-to-left layout starts the card rows and the header rows at the
// right edge: the first recommended card is rightmost, a heading stands at
// the right and its button at the left.
TEST(HomeScreen, ARightToLeftLayoutStartsTheRowsAtTheRightEdge) {
  auto app = QuarnApp::create();
  app->tools.left_panel_open = false;
  Frames frames;
  // A missing label fails the test but yields an empty rectangle, so the comparisons that follow
  // never touch a null pointer.
  auto bounds = [&](std::string_view label) {
    const auto* n = find_label(frames, label);
    EXPECT_NE(n, nullptr) << label;
    return n ? n->bounds : weft_ui::tk::Rect::nothing();
  };
  for (bool rtl : {false, true}) {
    frames.ctx.style().mirrored = rtl;
    for (int i = 0; i < 3; ++i) frames.run(*app);
    const auto organize = bounds("Organize pages"), comment = bounds("Add comments"), open = bounds("Open file");
    const auto heading = bounds("Pinned Tools"), pin = bounds("Pin a tool\u2026");
    // Each comparison must equal the flag: from the left the cards run organize, comment, open
    // normally, and the other way round when mirrored. The same app is used for both passes, so
    // the change has to take effect between frames.
    EXPECT_EQ(organize.min.x > comment.min.x, rtl);
    EXPECT_EQ(comment.min.x > open.min.x, rtl);
    EXPECT_EQ(heading.min.x > pin.min.x, rtl);
    // The rows keep the gap between cards either way.
    EXPECT_FLOAT_EQ(rtl ? organize.min.x - comment.max.x : comment.min.x - organize.max.x, 14.0f);
  }
}

TEST(HomeScreen, UnpinningACardDoesNotOpenItsGroup) {
  auto app = QuarnApp::create();
  app->prefs.pinned_tools = {"comment"};
  Frames frames;
  for (int i = 0; i < 3; ++i) frames.run(*app);
  const auto* unpin = find_label(frames, "Unpin tool");
  ASSERT_NE(unpin, nullptr);
  frames.click(*app, unpin->bounds.center());
  EXPECT_TRUE(app->prefs.pinned_tools.empty());
  // The unpin button belongs to the card, so its click must not also count as a click on the card
  // and open the group.
  EXPECT_FALSE(app->tools.active_tool);
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, "Unpinned Add comments from Home");

  // Back among the recommended cards; a click opens its group.
  EXPECT_EQ(find_label(frames, "Unpin tool"), nullptr);
  const auto* card = find_label(frames, "Add comments");
  ASSERT_NE(card, nullptr);
  frames.click(*app, card->bounds.center());
  // Checked before the value is read: the tool is optional, and std::get throws if it holds
  // something other than a string.
  ASSERT_TRUE(app->tools.active_tool);
  EXPECT_EQ(std::get<std::string>(*app->tools.active_tool), "comment");
  EXPECT_TRUE(app->tools.left_panel_open);
}

}  // namespace

}  // namespace QUARN_TEST_FILE

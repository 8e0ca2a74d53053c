// The teachers' pages served for a real browser, over the tests' own ClassBook: a temporary
// store with two teachers (tanaka and sato, each with the password "k7#pQ2xZ-ok") and a class of
// Tanaka's with entries. Prints "port N" once it listens; ends on SIGTERM or SIGINT. Run by
// teacher_screenshots.py to see the pages as Chromium draws them.
#include <signal.h>

#include <iostream>

#include "server/accounts.h"
#include "server/mhd_server.h"
#include "server/sqlite_store.h"
#include "server/teacher_pages.h"
#include "tests/server/support/fake_class_book.h"
#include "tests/support/game_fixture.h"

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true);
  vkc::SystemClock clock;
  vkc::Accounts accounts(dir.File("s.sqlite"), clock, vkc::LeastPasswordCost());
  server_test::FakeClassBook book;
  vkc::TeacherId tanaka = 0;
  for (const auto& [login, name] : {std::pair{"tanaka", "田中 花子"}, std::pair{"sato", "佐藤 一郎"}}) {
    const auto made = accounts.Add({{login, name}});
    accounts.SetPassword(made.at(0).setup_token, "k7#pQ2xZ-ok");
    if (tanaka == 0) tanaka = made.at(0).teacher.id;
  }
  // One more, waiting at its setup address, for the page that sets a password.
  std::cout << "setup " << accounts.Add({{"suzuki", "鈴木 三郎"}}).at(0).setup_token << "\n";
  vkc::ClassSettings settings;
  settings.title = "3年1組 ことばあつめ";
  settings.level = vkc::Level::kKids;
  settings.opens = "2027-01-10T09:00:00+09:00";
  settings.closes = "2027-01-31T23:59:59+09:00";
  settings.words = "さくら\t桜\nひまわり\t向日葵\nあさがお\t朝顔\n";
  const std::string code = book.Make(tanaka, settings).code;
  settings.title = "4年2組";
  settings.words.clear();
  book.Make(tanaka, settings);
  const char* names[] = {"たろう", "はなこ", "けんた", "ゆい", "そうた", "<b>みお</b>"};
  for (int i = 0; i < 6; ++i) book.AddEntry(code, vkc::Level::kKids, names[i], 2400 - i * 170);
  book.AddEntry(code, vkc::Level::kAdults, "たなか先生", 3100);

  vkc::TeacherPages pages(accounts, book, clock, {});
  vkc::Handlers handlers(store, clock, {});
  handlers.AttachTeacherPages(&pages);
  std::string shown, error;
  const int fd = vkc::BindListener("127.0.0.1:0", shown, error);
  vkc::HttpServer server(handlers, {});
  if (fd < 0 || !server.Start(fd, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  std::cout << "port " << shown.substr(shown.rfind(':') + 1) << "\ncode " << code << std::endl;
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  server.Stop();
  return 0;
}

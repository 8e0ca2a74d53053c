// The teachers' pages through the real HTTP adapter on loopback: how large a body it takes is
// decided from the headers, before the body is read, by who is signed in.
#include <gtest/gtest.h>

#include "server/accounts.h"
#include "server/mhd_server.h"
#include "server/sqlite_store.h"
#include "server/teacher_pages.h"
#include "tests/server/support/entries.h"
#include "tests/server/support/fake_class_book.h"
#include "tests/support/game_fixture.h"

namespace {

TEST(TeacherPagesOverHttp, OnlyASignedInTeachersClassFormMaySendAWordListsWorth) {
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true);
  vkc::SystemClock clock;
  vkc::Accounts accounts(dir.File("s.sqlite"), clock, vkc::LeastPasswordCost());
  server_test::FakeClassBook book;
  vkc::TeacherPages pages(accounts, book, clock, {});
  vkc::Handlers handlers(store, clock, {});
  handlers.AttachTeacherPages(&pages);
  std::string shown, error;
  const int fd = vkc::BindListener("127.0.0.1:0", shown, error);
  ASSERT_GE(fd, 0) << error;
  vkc::HttpServer server(handlers, {});
  ASSERT_TRUE(server.Start(fd, error)) << error;
  const int port = std::stoi(shown.substr(shown.rfind(':') + 1));
  const auto made = accounts.Add({{"tanaka", ""}});
  const std::string session = *accounts.SetPassword(made[0].setup_token, "k7#pQ2xZ-ok");

  // A long list, its lines all alike (so refused line by line, after it has been read whole).
  std::string words;
  while (words.size() < 100'000) words += "さくら\t桜\n";
  const std::string body = "form_token=" + vkc::Accounts::FormTokenOf(session) +
                           "&title=x&level=k&opens=&closes=&words=" + server_test::FormEncode(words);
  ASSERT_GT(body.size(), 200'000u);
  const std::string cookie = "Cookie: " + std::string(vkc::kSessionCookie) + "=" + session + "\r\n";
  const auto read_whole = server_test::Post(port, "/teacher/classes/new", body, cookie);
  EXPECT_EQ(read_whole.status, 400);
  EXPECT_NE(read_whole.body.find("words:2:"), std::string::npos);
  EXPECT_EQ(server_test::Post(port, "/teacher/classes/new", body).status, 413) << "nobody signed in";
  EXPECT_EQ(server_test::Post(port, "/teacher/classes/new", body, "Cookie: volkarin_teacher=guess\r\n").status, 413);
  EXPECT_EQ(server_test::Post(port, "/teacher/sign-in", body, cookie).status, 413) << "not a class form";
  EXPECT_EQ(
      server_test::Post(port, "/teacher/classes/new", body + std::string(vkc::kMaxClassFormBody, 'x'), cookie).status,
      413);
  // Sent in chunks, with no length up front: counted as it comes.
  std::string chunked =
      "POST /teacher/classes/new HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += 8192) {
    const std::string piece = body.substr(at, 8192);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  EXPECT_EQ(server_test::Exchange(port, chunked).status, 413);
  EXPECT_TRUE(book.ClassesOf(made[0].teacher.id).empty());
  server.Stop();
}

}  // namespace

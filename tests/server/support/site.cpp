/*
 * Writes a fixed folder of web files for tests to serve, along with entries that are awkward to
 * serve. Put writes plain files and Gzip makes a compressed copy beside one, so each Gzip must
 * follow its Put. Any step that fails throws, which keeps a test from running on half a site. The
 * folder should be new, because making a link or the pipe over an existing one fails.
 */
#include "tests/server/support/site.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace server_test {
namespace {

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The build's own way: gzip without a name or a time in it.
void Gzip(const std::string& path) {
  // The -k keeps the plain file beside its copy and -n leaves out name and time, so equal input
  // gives equal bytes. The quotes hold a path with spaces together, but the path itself must have
  // no single quote.
  if (std::system(("gzip -9nkf '" + path + "'").c_str()) != 0) throw std::runtime_error("gzip failed on " + path);
}

}  // namespace

void WriteSite(const std::string& folder, const std::string& outside) {
  namespace fs = std::filesystem;
  fs::create_directories(folder + "/icons");
  fs::create_directories(folder + "/sounds");
  fs::create_directories(outside);
  Put(outside + "/secret.txt", "not for the web\n");

  Put(folder + "/index.html", std::string("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                                          "<link rel=\"manifest\" href=\"manifest.webmanifest\"></head><body>"
                                          "<canvas id=\"screen\" width=\"544\" height=\"450\"></canvas><script src=\"") +
                                  kScript + "\"></script></body></html>\n");
  Gzip(folder + "/index.html");
  std::string script;
  // Repetitive text of 14,580 bytes, so the gzip copy is plainly smaller than the script.
  for (int i = 0; i < 400; ++i) script += "function f" + std::to_string(i) + "(a) { return a + " + std::to_string(i) + "; }\n";
  Put(folder + "/" + kScript, script);
  Gzip(folder + "/" + kScript);
  // Stands in for a brotli body: the server sends the bytes it finds and never decodes them.
  Put(folder + "/" + kScript + ".br", "brotli body of the script");
  // The length 8 is given because the text starts with a NUL; without it the string would come out
  // empty.
  Put(folder + "/" + kModule, std::string("\0asm\1\0\0\0", 8) + std::string(3000, '\0'));
  Gzip(folder + "/" + kModule);
  Put(folder + "/manifest.webmanifest", "{\"name\":\"VOLKARIN\",\"short_name\":\"ボルカリン\"}\n");
  Put(folder + "/sw.js", "self.addEventListener('fetch', () => {});\n");
  Put(folder + "/icons/icon-192.png", "\x89PNG\r\n\x1a\n pretend");
  Put(folder + "/sounds/cardspin.wav", "RIFF....WAVE");
  Put(folder + "/words.data", std::string(100, '\x07'));
  // A .gz with nothing beside it: a file of its own.
  Put(folder + "/lone.txt", "alone");
  Gzip(folder + "/lone.txt");
  // Gzip keeps its input, so the plain file has to be removed by hand to leave only lone.txt.gz.
  std::filesystem::remove(folder + "/lone.txt");
  Put(folder + "/.hidden", "an editor's file");

  // The target is stored as given and a relative one would be looked up from the link's own
  // folder, so `outside` should be an absolute path.
  fs::create_symlink(outside + "/secret.txt", folder + "/link-out");
  fs::create_directory_symlink(outside, folder + "/dir-out");
  fs::create_symlink("index.html", folder + "/link-in");
  // Opening a pipe for reading waits for a writer, so a server that opened it like a plain file
  // could hang.
  if (::mkfifo((folder + "/pipe").c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

}  // namespace server_test

/*
 * Brings up a private session bus and an fcitx5 on it, with configuration and logs in a temporary
 * folder. The constructor works in a fixed order: write the files, start the bus, read its address
 * from a pipe, start fcitx5 with that address, then wait until it is known on the bus. A failed
 * step leaves its reason in problem_ and ends the construction early. The address in bus_ is what
 * links the rest: Env hands it to other programs and Run uses it for queries. The destructor takes
 * things down in reverse, the bus last.
 */
#include "tests/e2e/support/input_method.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace e2e {
namespace {

// One group of the keyboard and the engine, the engine first choice, and the method on in
// every new field without a trigger key.
std::string Profile(const std::string& engine) {
  return "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=" + engine +
         "\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=" + engine +
         "\nLayout=\n\n[GroupOrder]\n0=Default\n";
}

// The session bus's own configuration, opened to every user: the game may run as root while
// the bus runs as nobody.
constexpr const char* kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n  <include>/usr/share/dbus-1/session.conf</include>\n"
    "  <policy context=\"default\"><allow user=\"*\"/></policy>\n</busconfig>\n";

}  // namespace

// `x` is kept by reference and must outlive this object. After an early return dbus_ or fcitx_ may
// still be null, which the destructor allows for.
InputMethod::InputMethod(const XServer& x, const std::string& engine) : x_(x) {
  namespace fs = std::filesystem;
  const bool as_nobody = engine == "mozc" && ::geteuid() == 0;
  std::vector<std::string> prefix;
  if (as_nobody) {
    // setpriv replaces itself with the program it runs, so the pid a Child holds is that of the
    // bus or of fcitx5, and Stop reaches it directly.
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    as_ = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  // A fresh home each time: both engines learn from what is committed.
  const std::string home = run_.File("home");
  fs::create_directories(home + "/.config/fcitx5");
  fs::create_directories(run_.File("runtime"));
  run_.Write("home/.config/fcitx5/profile", Profile(engine));
  run_.Write("home/.config/fcitx5/config", "[Behavior]\nActiveByDefault=True\n");
  run_.Write("bus.conf", kBusConfig);
  if (as_nobody) {
    // The owner is changed after the files above are written, as files made later would belong to
    // root. The iterator doesn't yield the top folder itself, so that one follows separately.
    for (const auto& entry : fs::recursive_directory_iterator(run_.path())) {
      [[maybe_unused]] const int ignored = ::chown(entry.path().c_str(), 65534, 65534);
    }
    [[maybe_unused]] const int ignored = ::chown(run_.path().c_str(), 65534, 65534);
  }
  // The runtime folder has to be private to its user, so its mode becomes exactly 0700.
  fs::permissions(run_.File("runtime"), fs::perms::owner_all, fs::perm_options::replace);
  // HOME does a second job: the destructor recognises the mozc server by this entry.
  const std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                        "XDG_RUNTIME_DIR=" + run_.File("runtime"), "DISPLAY=" + x.Display()};

  int pipe_fds[2];
  // Close-on-exec keeps both ends out of programs started meanwhile; Child passes the write end on
  // as descriptor 3.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    problem_ = std::string("no pipe: ") + std::strerror(errno);
    return;
  }
  std::vector<std::string> bus_args = prefix;
  for (const std::string& a : {std::string("/usr/bin/dbus-daemon"), "--config-file=" + run_.File("bus.conf"),
                               std::string("--nofork"), std::string("--print-address=3")}) {
    bus_args.push_back(a);
  }
  dbus_ = std::make_unique<Child>(bus_args, env, run_.path(), run_.File("dbus.log"), pipe_fds[1], SIGTERM);
  ::close(pipe_fds[1]);
  // Our copy of the write end is closed by now, so a bus that dies early gives end of file here
  // instead of using up the whole time limit.
  const std::string said = ReadFirstLine(pipe_fds[0]);
  ::close(pipe_fds[0]);
  // Without the newline the address may be cut short, so it isn't used.
  if (said.find('\n') == std::string::npos) {
    problem_ = "the session bus did not say its address\n" + Logs();
    return;
  }
  bus_ = said.substr(0, said.find('\n'));

  std::vector<std::string> fcitx_args = prefix;
  fcitx_args.push_back("/usr/bin/fcitx5");
  std::vector<std::string> fcitx_env = env;
  fcitx_env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
  fcitx_ = std::make_unique<Child>(fcitx_args, fcitx_env, run_.path(), run_.File("fcitx5.log"), -1, SIGTERM);
  // A running process isn't enough: fcitx5 counts as up once its name has an owner on the bus. The
  // wait also ends if it exits, so Running is asked once more to tell the two apart.
  if (!WaitUntil([&] {
        return Run("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                   "org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null")
                       .find("true") != std::string::npos ||
               !fcitx_->Running();
      }) ||
      !fcitx_->Running()) {
    problem_ = "fcitx5 did not come up\n" + Logs();
  }
}

InputMethod::~InputMethod() {
  if (fcitx_ != nullptr) fcitx_->Stop();
  // mozc's server leaves its parent behind: it is found by the home it was started with.
  namespace fs = std::filesystem;
  // Matching the home spares a mozc_server that was started with another one.
  const std::string mark = "HOME=" + run_.File("home");
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string pid = entry.path().filename().string();
    // In /proc the folders of processes are those with all-digit names.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (Capture("cat /proc/" + pid + "/comm 2>/dev/null") != "mozc_server") continue;
    const std::string environ = Capture("tr '\\0' '\\n' < /proc/" + pid + "/environ 2>/dev/null");
    // The entry must end right after the path, or a home of ".../home2" would match ".../home"
    // too. It ends with a newline, or with the text itself when it is last, because Capture strips
    // trailing newlines.
    if (environ.find(mark + "\n") != std::string::npos || environ.ends_with(mark)) ::kill(std::stoi(pid), SIGTERM);
  }
  if (dbus_ != nullptr) dbus_->Stop();
}

std::vector<std::string> InputMethod::Env() const { return {"QT_IM_MODULE=fcitx", "DBUS_SESSION_BUS_ADDRESS=" + bus_}; }

std::string InputMethod::Run(const std::string& command) const {
  // The address is quoted because a D-Bus address may contain a semicolon, which the shell would
  // take as the end of the command.
  return Capture("DISPLAY=" + x_.Display() + " DBUS_SESSION_BUS_ADDRESS='" + bus_ + "' " + command);
}

std::string InputMethod::State() const { return Run("fcitx5-remote 2>/dev/null"); }

std::string InputMethod::Logs() const {
  std::string logs;
  for (const char* name : {"dbus.log", "fcitx5.log"}) {
    // A log is missing when its process was never started.
    if (run_.Exists(name)) logs += std::string("--- ") + name + "\n" + run_.Read(name);
  }
  return logs;
}

}  // namespace e2e

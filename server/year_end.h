// The end of a school year (`serve --keep-until DATE`): once it has passed, what the teachers'
// classes gathered before it (entries, finished rounds, word lists) is deleted. Looked at when
// the server starts and then every hour while it runs, on a clock the tests set; each look after
// the date deletes only what is still from before it, so the new year's entries are kept.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "server/handlers.h"
#include "server/sqlite_store.h"

namespace vkc {

class YearEnd {
 public:
  YearEnd(SqliteStore& store, const Clock& clock, std::chrono::system_clock::time_point until)
      : store_(store), clock_(clock), until_(until) {}
  ~YearEnd() { Stop(); }
  YearEnd(const YearEnd&) = delete;
  YearEnd& operator=(const YearEnd&) = delete;

  /// Deletes what is from before the date once the clock is past it; what it deleted.
  Forgotten Check();

  /// Checks every `every` on a thread of its own until Stop; `told` hears each deletion that
  /// deleted something. A failing store is told too (as what()) and looked at again next time.
  void Start(std::chrono::milliseconds every, std::function<void(const Forgotten&, const std::string& error)> told);
  void Stop();

 private:
  SqliteStore& store_;
  const Clock& clock_;
  std::chrono::system_clock::time_point until_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vkc

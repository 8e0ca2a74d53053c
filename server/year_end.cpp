/*
 * Runs a deletion on a background thread after each timed wait until stopped, sharing only the
 * stop flag under the mutex.
 */
#include "server/year_end.h"

namespace vkc {

Forgotten YearEnd::Check() {
  if (clock_.Now() < until_) return {};
  return store_.ForgetBefore(std::chrono::duration_cast<std::chrono::seconds>(until_.time_since_epoch()).count());
}

void YearEnd::Start(std::chrono::milliseconds every,
                    std::function<void(const Forgotten&, const std::string& error)> told) {
  thread_ = std::thread([this, every, told = std::move(told)] {
    std::unique_lock lock(mutex_);
    // The first check comes after one full `every`, not at once.
    while (!wake_.wait_for(lock, every, [this] { return stopping_; })) {
      // Lets Stop set its flag while a deletion runs.
      lock.unlock();
      try {
        const Forgotten gone = Check();
        if (gone.entries + gone.rounds + gone.word_lists > 0) told(gone, "");
      } catch (const StoreError& e) {
        told({}, e.what());
      }
      lock.lock();
    }
  });
}

void YearEnd::Stop() {
  {
    // Without the lock, the notify could fall between the waiter's test and its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // False if never started or already joined, so the destructor may call Stop again.
  if (thread_.joinable()) thread_.join();
}

}  // namespace vkc

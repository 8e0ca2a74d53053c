// A school's classes in memory, behind the ClassBook the teachers' pages see them through: each
// class kept with its teacher, every call refused for a class of another.
#pragma once

#include <map>
#include <mutex>

#include "server/class_book.h"

namespace server_test {

class FakeClassBook final : public vkc::ClassBook {
 public:
  struct Kept {
    vkc::TeacherId teacher = 0;
    vkc::ClassInfo info;
    std::map<vkc::Level, std::vector<vkc::RankedRow>> ranking;
    std::vector<vkc::RoundInfo> rounds;
    std::map<int, std::map<vkc::Level, std::vector<vkc::RankedRow>>> round_rankings;
  };

  /// Puts an entry straight into a class's current ranking (ranks by score, ties sharing).
  void AddEntry(const std::string& code, vkc::Level level, const std::string& name, std::int64_t score);
  /// Everything of a class, for a test to compare before and after; nullopt for none.
  std::optional<Kept> Peek(const std::string& code);

  std::vector<vkc::ClassInfo> ClassesOf(vkc::TeacherId teacher) override;
  std::optional<vkc::ClassInfo> Find(vkc::TeacherId teacher, const std::string& code) override;
  vkc::ClassInfo Make(vkc::TeacherId teacher, const vkc::ClassSettings& settings) override;
  bool Change(vkc::TeacherId teacher, const std::string& code, const vkc::ClassSettings& settings) override;
  bool Delete(vkc::TeacherId teacher, const std::string& code) override;
  std::optional<std::vector<vkc::RankedRow>> Ranking(vkc::TeacherId teacher, const std::string& code,
                                                     vkc::Level level) override;
  std::optional<std::vector<vkc::RoundInfo>> Rounds(vkc::TeacherId teacher, const std::string& code) override;
  std::optional<std::vector<vkc::RankedRow>> RoundRanking(vkc::TeacherId teacher, const std::string& code, int round,
                                                          vkc::Level level) override;
  std::optional<int> NewRound(vkc::TeacherId teacher, const std::string& code, const std::string& finished_title,
                              std::int64_t now_seconds) override;
  std::optional<int> RemoveEntry(vkc::TeacherId teacher, const std::string& code, vkc::Level level,
                                 const std::string& name) override;

 private:
  Kept* Mine(vkc::TeacherId teacher, const std::string& code);
  void Count(Kept& kept);
  std::mutex mutex_;
  std::map<std::string, Kept> classes_;
  std::vector<std::string> order_;  // codes, oldest first
  int made_ = 0;
};

}  // namespace server_test

/*
 * Keeps classes in memory for tests of the teachers' pages. Each public call takes mutex_ and
 * works on classes_; those made for a teacher go through Mine, which gives the same null for an
 * unknown code and for another teacher's class. Make and Delete keep classes_ and order_ in step,
 * and whatever changes a current ranking calls Count afterwards so that the numbers in info agree
 * with it.
 */
#include "tests/server/support/fake_class_book.h"

#include <algorithm>

namespace server_test {

// The caller must already hold mutex_; locking it again here would deadlock, as it is not
// recursive. The pointer is good until the class is erased.
FakeClassBook::Kept* FakeClassBook::Mine(vkc::TeacherId teacher, const std::string& code) {
  const auto it = classes_.find(code);
  return it == classes_.end() || it->second.teacher != teacher ? nullptr : &it->second;
}

// A level nobody has entered yet gets an empty list here and counts as 0.
void FakeClassBook::Count(Kept& kept) {
  kept.info.kids = static_cast<int>(kept.ranking[vkc::Level::kKids].size());
  kept.info.adults = static_cast<int>(kept.ranking[vkc::Level::kAdults].size());
}

void FakeClassBook::AddEntry(const std::string& code, vkc::Level level, const std::string& name, std::int64_t score) {
  std::lock_guard lock(mutex_);
  // Throws std::out_of_range for an unknown code. No teacher is asked for, since this is the
  // test's own way in.
  Kept& kept = classes_.at(code);
  auto& rows = kept.ranking[level];
  // The 0 is only a place holder; the loop below gives every row its rank.
  rows.push_back({0, vkc::EntryRow{name, score, "270110", 1'800'000'000}});
  // The stable sort keeps equal scores in the order they were added.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.entry.score > b.entry.score; });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Scores of 900, 700, 700 and 500 get ranks 1, 2, 2 and 4: a tie takes the rank above it, and
    // the next lower score goes by its position.
    rows[i].rank = i > 0 && rows[i].entry.score == rows[i - 1].entry.score ? rows[i - 1].rank : static_cast<int>(i) + 1;
  }
  Count(kept);
}

std::optional<FakeClassBook::Kept> FakeClassBook::Peek(const std::string& code) {
  std::lock_guard lock(mutex_);
  const auto it = classes_.find(code);
  if (it == classes_.end()) return std::nullopt;
  // A copy, so a snapshot taken before a call does not move with it.
  return it->second;
}

std::vector<vkc::ClassInfo> FakeClassBook::ClassesOf(vkc::TeacherId teacher) {
  std::lock_guard lock(mutex_);
  std::vector<vkc::ClassInfo> out;
  // Walked backwards, so the newest class comes first.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    if (const Kept* kept = Mine(teacher, *it)) out.push_back(kept->info);
  }
  return out;
}

std::optional<vkc::ClassInfo> FakeClassBook::Find(vkc::TeacherId teacher, const std::string& code) {
  std::lock_guard lock(mutex_);
  if (const Kept* kept = Mine(teacher, code)) return kept->info;
  return std::nullopt;
}

vkc::ClassInfo FakeClassBook::Make(vkc::TeacherId teacher, const vkc::ClassSettings& settings) {
  std::lock_guard lock(mutex_);
  // Codes as a child types them: letters that cannot be taken for one another.
  static constexpr char kLetters[] = "ACEFHJKMNPRTWXY3479";
  std::string code;
  // Writes the number in base 19, lowest digit first. The first class has 7919, whose digits 15,
  // 17, 2, 1 and 0 give 37ECA; the loop goes by length, so a number that runs out is filled up
  // with A.
  for (int n = ++made_ * 7919; code.size() < 5; n /= 19) code += kLetters[n % 19];
  Kept kept;
  kept.teacher = teacher;
  kept.info.code = code;
  kept.info.settings = settings;
  classes_[code] = kept;
  order_.push_back(code);
  return kept.info;
}

bool FakeClassBook::Change(vkc::TeacherId teacher, const std::string& code, const vkc::ClassSettings& settings) {
  std::lock_guard lock(mutex_);
  Kept* kept = Mine(teacher, code);
  if (kept == nullptr) return false;
  kept->info.settings = settings;
  return true;
}

bool FakeClassBook::Delete(vkc::TeacherId teacher, const std::string& code) {
  std::lock_guard lock(mutex_);
  if (Mine(teacher, code) == nullptr) return false;
  classes_.erase(code);
  // Find must succeed, as erasing the end is undefined. It does because Make puts every code into
  // both containers.
  order_.erase(std::find(order_.begin(), order_.end(), code));
  return true;
}

std::optional<std::vector<vkc::RankedRow>> FakeClassBook::Ranking(vkc::TeacherId teacher, const std::string& code,
                                                                  vkc::Level level) {
  std::lock_guard lock(mutex_);
  Kept* kept = Mine(teacher, code);
  if (kept == nullptr) return std::nullopt;
  // A class of this teacher without entries gives an empty list, which differs from the nullopt of
  // a refusal.
  return kept->ranking[level];
}

std::optional<std::vector<vkc::RoundInfo>> FakeClassBook::Rounds(vkc::TeacherId teacher, const std::string& code) {
  std::lock_guard lock(mutex_);
  Kept* kept = Mine(teacher, code);
  if (kept == nullptr) return std::nullopt;
  return kept->rounds;
}

std::optional<std::vector<vkc::RankedRow>> FakeClassBook::RoundRanking(vkc::TeacherId teacher, const std::string& code,
                                                                       int round, vkc::Level level) {
  std::lock_guard lock(mutex_);
  Kept* kept = Mine(teacher, code);
  // The round is checked first because the [] below would otherwise create an empty one.
  if (kept == nullptr || kept->round_rankings.count(round) == 0) return std::nullopt;
  return kept->round_rankings[round][level];
}

std::optional<int> FakeClassBook::NewRound(vkc::TeacherId teacher, const std::string& code,
                                           const std::string& finished_title, std::int64_t now_seconds) {
  std::lock_guard lock(mutex_);
  Kept* kept = Mine(teacher, code);
  if (kept == nullptr) return std::nullopt;
  const int number = static_cast<int>(kept->rounds.size()) + 1;
  // The counts are stored before the ranking is cleared; the Count after it brings them to zero
  // for the new round.
  kept->rounds.push_back({number, finished_title, now_seconds, kept->info.kids, kept->info.adults});
  kept->round_rankings[number] = kept->ranking;
  kept->ranking.clear();
  Count(*kept);
  return number;
}

std::optional<int> FakeClassBook::RemoveEntry(vkc::TeacherId teacher, const std::string& code, vkc::Level level,
                                              const std::string& name) {
  std::lock_guard lock(mutex_);
  Kept* kept = Mine(teacher, code);
  if (kept == nullptr) return std::nullopt;
  auto& rows = kept->ranking[level];
  const auto before = rows.size();
  // Takes out every row of that name in this level. The result is how many went, so 0 means the
  // class was found but the name was not.
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const auto& r) { return r.entry.name == name; }), rows.end());
  Count(*kept);
  return static_cast<int>(before - rows.size());
}

}  // namespace server_test

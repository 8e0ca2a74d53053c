// A school's classes as the teachers' pages see them. Every call names the teacher it is made
// for, and a class of another teacher answers exactly as a class that does not exist: one
// teacher's session cannot reach another's class, whatever address it asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store.h"

namespace vkc {

/// A teacher's number in the store; the server's own default class has no teacher.
using TeacherId = std::int64_t;

/// What a teacher sets in the class's form, already checked: the period as ISO 8601 with its
/// offset ("" for no such end), the class's own word list as written ("" for the game's words).
struct ClassSettings {
  std::string title;
  Level level = Level::kKids;
  std::string opens;
  std::string closes;
  std::string words;
};

struct ClassInfo {
  std::string code;  // what the pupils type: /c/CODE/
  ClassSettings settings;
  int kids = 0;  // names in each level's current ranking
  int adults = 0;
};

class ClassBook {
 public:
  virtual ~ClassBook() = default;
  /// The teacher's classes, newest first.
  virtual std::vector<ClassInfo> ClassesOf(TeacherId teacher) = 0;
  virtual std::optional<ClassInfo> Find(TeacherId teacher, const std::string& code) = 0;
  /// A new class with a fresh code. Throws StoreError.
  virtual ClassInfo Make(TeacherId teacher, const ClassSettings& settings) = 0;
  /// False (nothing changed) for no such class of this teacher.
  virtual bool Change(TeacherId teacher, const std::string& code, const ClassSettings& settings) = 0;
  /// The class with its entries, rounds and words; false for no such class of this teacher.
  virtual bool Delete(TeacherId teacher, const std::string& code) = 0;
  /// The current ranking of a level (the class's page, its CSV); nullopt for no such class.
  virtual std::optional<std::vector<RankedRow>> Ranking(TeacherId teacher, const std::string& code, Level level) = 0;
  /// Its finished rounds, oldest first; nullopt for no such class.
  virtual std::optional<std::vector<RoundInfo>> Rounds(TeacherId teacher, const std::string& code) = 0;
  /// A finished round's ranking of a level; nullopt for no such class or round.
  virtual std::optional<std::vector<RankedRow>> RoundRanking(TeacherId teacher, const std::string& code, int round,
                                                             Level level) = 0;
  /// Closes the current round as `new-round` does; its number, nullopt for no such class.
  virtual std::optional<int> NewRound(TeacherId teacher, const std::string& code, const std::string& finished_title,
                                      std::int64_t now_seconds) = 0;
  /// Removes a name's entry; the number removed (0 or 1), nullopt for no such class.
  virtual std::optional<int> RemoveEntry(TeacherId teacher, const std::string& code, Level level,
                                         const std::string& name) = 0;
};

}  // namespace vkc

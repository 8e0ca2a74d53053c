// Checks both question files against the sums their sum files vouch for.
#include "game/form1.h"
#include "game/question_format.h"
#include "platform/files.h"
#include "platform/text.h"

void TForm1::VerifyQuestionSet() {
  const auto kids = ReadWholeFile(base_dir + questions::kKidsFile);
  const auto kids_sum = ReadWholeFile(base_dir + questions::kKidsSumFile);
  const auto adults = ReadWholeFile(base_dir + questions::kAdultsFile);
  const auto adults_sum = ReadWholeFile(base_dir + questions::kAdultsSumFile);
  if (!kids || !kids_sum || !adults || !adults_sum) return;  // the flag stays as it is

  questions_verified = false;
  // A line or a sum that is not a number cannot match: the set is simply not verified. (Raising
  // an error out of here would also skip the warning the caller shows for an unverified set.)
  std::int32_t kids_total = 0, adults_total = 0, expected = 0;
  try {
    kids_total = questions::QuestionSum(SplitLines(*kids));
    adults_total = questions::QuestionSum(SplitLines(*adults));
  } catch (const ConversionError&) {
    return;
  }
  const auto first_line = [](const std::string& text) {
    auto lines = SplitLines(text);
    return lines.empty() ? std::string() : lines.front();
  };
  if (!TryStrToInt(first_line(*kids_sum), expected) || expected != kids_total) return;
  if (!TryStrToInt(first_line(*adults_sum), expected) || expected != adults_total) return;
  questions_verified = true;
}

// A posted contest entry through the body decoder and the checker, as the contest server and
// the operator's tool read it: whatever the bytes, no crash, and whatever is accepted is an
// entry the game could have made (a score above 0, a real day, a name of printable bytes that
// prints as one line).
#include <cstddef>
#include <cstdint>
#include <string>

#include "contest/entry_check.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const contest_check::Verdict verdict = contest_check::CheckPosted(body);
  FUZZ_CHECK(verdict.entry.has_value() == verdict.reason.empty());
  if (size > contest_check::kMaxBodyBytes) FUZZ_CHECK(!verdict.entry && verdict.reason.rfind("the body is ", 0) == 0);

  // The server's road: the form field, then the value.
  std::string value;
  contest_check::Verdict field = contest_check::FieldOfFormBody(body, value);
  if (field.entry) {
    FUZZ_CHECK(value.size() <= body.size());
    field = contest_check::CheckEntryData(value);
  }
  for (const contest_check::Verdict* v : {&verdict, static_cast<const contest_check::Verdict*>(&field)}) {
    if (!v->entry) continue;
    const contest_check::Entry& e = *v->entry;
    FUZZ_CHECK(e.score > 0 && e.score <= 99'999'999);
    FUZZ_CHECK(e.score_text.size() == 8);
    FUZZ_CHECK(e.name_bytes.size() == 10);
    for (const char c : e.name_bytes) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    FUZZ_CHECK(!e.name.empty() && e.name.back() != ' ');
    FUZZ_CHECK(e.date_text.size() == 6);
    if (e.date_text != "000000") {
      const int month = std::stoi(e.date_text.substr(2, 2));
      const int day = std::stoi(e.date_text.substr(4, 2));
      FUZZ_CHECK(month >= 1 && month <= 12 && day >= 1 && day <= 31);
    }
    FUZZ_CHECK(contest_check::EscapeControls(e.name).find_first_of("\r\n") == std::string::npos);
  }
  // The tool's printing never makes two lines of one, whatever text it is given.
  const std::string printed = contest_check::EscapeControls(body);
  FUZZ_CHECK(printed.find_first_of("\r\n") == std::string::npos);
  return 0;
}

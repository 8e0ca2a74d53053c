// The two saved-state files: both 44-byte layouts as pure functions, and the game's own reads and
// writes of them in a folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "store/records.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace std::string_literals;

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const store::Bytes44& bytes) { return {bytes.begin(), bytes.end()}; }

// Readable failure output for the records in a table.
std::string Describe(const Records& r) {
  return std::to_string(r.high_score_kids) + " " + r.kids_hs_year + "/" + r.kids_hs_month + "/" + r.kids_hs_day +
         " | " + std::to_string(r.high_score_adult) + " " + r.adult_hs_year + "/" + r.adult_hs_month + "/" +
         r.adult_hs_day + " | difficulty " + std::to_string(r.difficulty);
}
std::string Describe(const Continuation& c) {
  return std::to_string(c.saved_score) + ", " + std::to_string(c.saved_difficulty) + ", " +
         std::to_string(c.saved_question_no) + ", " + std::to_string(c.saved_miss_count);
}

template <typename T>
std::string NameOf(const testing::TestParamInfo<T>& info) {
  return info.param.name;
}

// ---- Records layout ----------------------------------------------------------------------

// A record and the eleven words of its file, both ways. Records are written field by field in
// their file order: kids score, year, month, day; adults score, year, month, day; difficulty.
struct RecordsCase {
  const char* name;
  Records record;
  std::vector<std::int32_t> words;
};
void PrintTo(const RecordsCase& c, std::ostream* os) { *os << c.name; }

class RecordsLayout : public testing::TestWithParam<RecordsCase> {};

TEST_P(RecordsLayout, EncodesToTheElevenWordsAndDecodesBack) {
  const RecordsCase& c = GetParam();
  EXPECT_EQ(Text(store::EncodeRecords(c.record)), Words(c.words));
  // Decoded over a state that differs in every field, so no field can pass by being left alone.
  const Records other{4444, "1987", "06", "05", 5555, "1776", "08", "04", 3};
  const Records decoded = store::DecodeRecords(Bytes(Words(c.words)), other);
  EXPECT_EQ(decoded, c.record) << Describe(decoded);
}

INSTANTIATE_TEST_SUITE_P(Files, RecordsLayout,
                         testing::Values(
                             // Nothing recorded yet: 40 zero bytes, then difficulty 1.
                             RecordsCase{"StartUpDefaults", Records{}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                             RecordsCase{"BothLevelsDated",
                                         Records{12340, "2002", "10", "27", 987650, "1999", "01", "09", 0},
                                         {12340, 20, 2, 10, 27, 987650, 19, 99, 1, 9, 0}},
                             RecordsCase{"CenturyYearsAndAZeroHalf",
                                         Records{10, "2100", "12", "31", 20, "0001", "02", "01", 1},
                                         {10, 21, 0, 12, 31, 20, 0, 1, 2, 1, 1}},
                             // Values from outside are taken as they are: a negative score, the int32 ends,
                             // a negative date number, a difficulty that names no level.
                             RecordsCase{"ExtremesAndOddValues",
                                         Records{INT32_MAX, "2026", "13", "-5", INT32_MIN, "-1-1", "00", "00", 5},
                                         {INT32_MAX, 20, 26, 13, -5, INT32_MIN, -1, -1, 0, 0, 5}},
                             RecordsCase{"NegativeScoreAndDifficulty",
                                         Records{-1, "0000", "00", "00", -100, "0000", "00", "00", -1},
                                         {-1, 0, 0, 0, 0, -100, 0, 0, 0, 0, -1}}),
                         NameOf<RecordsCase>);

TEST(RecordsLayout, StoresEveryWordLittleEndian) {
  const auto bytes = store::EncodeRecords(Records{0x01020304, "0000", "00", "00", -2, "0000", "00", "00", 0x0A0B0C0D});
  EXPECT_EQ(Text(bytes).substr(0, 4), "\x04\x03\x02\x01"s);
  EXPECT_EQ(Text(bytes).substr(20, 4), "\xFE\xFF\xFF\xFF"s);
  EXPECT_EQ(Text(bytes).substr(40, 4), "\x0D\x0C\x0B\x0A"s);
}

// Date numbers that come back as different texts: two characters, padded with zeros, the
// rightmost kept.
struct DateWordsCase {
  const char* name;
  std::vector<std::int32_t> date_words;  // year high, year low, month, day
  std::string year, month, day;
};
void PrintTo(const DateWordsCase& c, std::ostream* os) { *os << c.name; }

class RecordsDateTexts : public testing::TestWithParam<DateWordsCase> {};

TEST_P(RecordsDateTexts, BecomeTwoCharacterTextsOnBothLevels) {
  const DateWordsCase& c = GetParam();
  const auto& d = c.date_words;
  const std::string file = Words({111, d[0], d[1], d[2], d[3], 222, d[0], d[1], d[2], d[3], 1});
  const Records r = store::DecodeRecords(Bytes(file), Records{});
  EXPECT_EQ(r.kids_hs_year, c.year);
  EXPECT_EQ(r.kids_hs_month, c.month);
  EXPECT_EQ(r.kids_hs_day, c.day);
  EXPECT_EQ(r.adult_hs_year, c.year);
  EXPECT_EQ(r.adult_hs_month, c.month);
  EXPECT_EQ(r.adult_hs_day, c.day);
  EXPECT_EQ(r.high_score_kids, 111);
  EXPECT_EQ(r.high_score_adult, 222);
  // Whatever came in, what goes out again is numbers the game reads back to the same texts.
  const Records again = store::DecodeRecords(Bytes(Text(store::EncodeRecords(r))), Records{});
  EXPECT_EQ(again, r) << Describe(again);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, RecordsDateTexts,
    testing::Values(DateWordsCase{"ShippedExample", {20, 2, 10, 27}, "2002", "10", "27"},
                    DateWordsCase{"NoDate", {0, 0, 0, 0}, "0000", "00", "00"},
                    DateWordsCase{"SingleDigitsArePadded", {2, 5, 7, 1}, "0205", "07", "01"},
                    DateWordsCase{"NegativeSingleDigitKeepsItsSign", {-5, 20, -5, -9}, "-520", "-5", "-9"},
                    DateWordsCase{"ThreeDigitsKeepTheLastTwo", {123, 100, 123, 999}, "2300", "23", "99"},
                    DateWordsCase{"NegativeThreeDigitsLoseTheSign", {-123, -45, -100, 13}, "2345", "00", "13"},
                    DateWordsCase{"Int32Ends", {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}, "4748", "47", "48"}),
    NameOf<DateWordsCase>);

TEST(RecordsLayout, RefusesToEncodeADateTextThatIsNotANumber) {
  const std::vector<std::pair<const char*, Records>> bad = {
      {"year", Records{.kids_hs_year = "20x2"}},
      {"year high half", Records{.adult_hs_year = "  26"}},
      {"month", Records{.kids_hs_month = "1O"}},
      {"empty day", Records{.adult_hs_day = ""}},
  };
  for (const auto& [what, record] : bad) {
    EXPECT_THROW(store::EncodeRecords(record), ConversionError) << what;
  }
}

// A file that ends early: each field whose four bytes are all there is read, every other one
// keeps what the game holds now. A year's two halves are separate words.
struct ShortRecordsCase {
  const char* name;
  std::size_t length;
  Records expected;
};
void PrintTo(const ShortRecordsCase& c, std::ostream* os) { *os << c.name; }

const std::string kFullRecordsFile = Words({111, 20, 2, 10, 27, 222, 19, 99, 1, 9, 0});
const Records kHeldRecords{-1, "1987", "06", "05", -2, "1776", "07", "04", 1};

class ShortRecordsFile : public testing::TestWithParam<ShortRecordsCase> {};

TEST_P(ShortRecordsFile, KeepsTheFieldsBeyondItsEnd) {
  const ShortRecordsCase& c = GetParam();
  const Records r = store::DecodeRecords(Bytes(kFullRecordsFile.substr(0, c.length)), kHeldRecords);
  EXPECT_EQ(r, c.expected) << "got " << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ShortRecordsFile,
    testing::Values(
        ShortRecordsCase{"Empty", 0, kHeldRecords}, ShortRecordsCase{"PartOfTheFirstWord", 3, kHeldRecords},
        ShortRecordsCase{"FirstWord", 4, Records{111, "1987", "06", "05", -2, "1776", "07", "04", 1}},
        ShortRecordsCase{"HalfAYear", 8, Records{111, "2087", "06", "05", -2, "1776", "07", "04", 1}},
        ShortRecordsCase{"WholeYearAndPartOfTheMonth", 14, Records{111, "2002", "06", "05", -2, "1776", "07", "04", 1}},
        ShortRecordsCase{"KidsLevelOnly", 20, Records{111, "2002", "10", "27", -2, "1776", "07", "04", 1}},
        ShortRecordsCase{"AdultsYearHighHalf", 28, Records{111, "2002", "10", "27", 222, "1976", "07", "04", 1}},
        ShortRecordsCase{"AllButPartOfTheDifficulty", 43, Records{111, "2002", "10", "27", 222, "1999", "01", "09", 1}},
        ShortRecordsCase{"Whole", 44, Records{111, "2002", "10", "27", 222, "1999", "01", "09", 0}}),
    NameOf<ShortRecordsCase>);

TEST(RecordsLayout, ALongerFileIsReadByItsFirst44Bytes) {
  const Records whole = store::DecodeRecords(Bytes(kFullRecordsFile), kHeldRecords);
  for (const std::string& tail : {std::string(1, '\x7F'), std::string(100, '\xFF'), Words({5, 6, 7})}) {
    EXPECT_EQ(store::DecodeRecords(Bytes(kFullRecordsFile + tail), kHeldRecords), whole) << tail.size();
  }
}

// ---- Continuation layout -------------------------------------------------------------------

struct ContinuationCase {
  const char* name;
  Continuation fields;
};
void PrintTo(const ContinuationCase& c, std::ostream* os) { *os << c.name; }

class ContinuationLayout : public testing::TestWithParam<ContinuationCase> {};

TEST_P(ContinuationLayout, FourWordsThen28ZeroBytesAndBack) {
  const Continuation& c = GetParam().fields;
  const std::string file = Text(store::EncodeContinuation(c));
  EXPECT_EQ(file, Words({c.saved_score, c.saved_difficulty, c.saved_question_no, c.saved_miss_count}) +
                      std::string(28, '\0'));
  const Continuation other{.saved_score = 7, .saved_difficulty = 8, .saved_question_no = 9, .saved_miss_count = 10};
  const Continuation decoded = store::DecodeContinuation(Bytes(file), other);
  EXPECT_EQ(decoded, c) << Describe(decoded);
}

INSTANTIATE_TEST_SUITE_P(Fields, ContinuationLayout,
                         testing::Values(ContinuationCase{"StartUpDefaults", Continuation{}},
                                         ContinuationCase{"SolvedWordThree", {2750, 1, 3, 0}},
                                         ContinuationCase{"KidsWithMisses", {450, 0, 4, 19}},
                                         ContinuationCase{"OutsideValues", {INT32_MIN, -1, INT32_MAX, 20}},
                                         ContinuationCase{"EveryByteDiffers",
                                                          {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10}}),
                         NameOf<ContinuationCase>);

TEST(ContinuationLayout, ReservedBytesWithoutAWholeWordBlockKeepNoWord) {
  // Zeros (a file from before the word was kept), and bytes that are no block of ours.
  const std::string head = Words({2750, 1, 3, 12});
  std::string counting;
  for (int i = 0; i < 28; ++i) counting.push_back(static_cast<char>(i * 37 + 1));
  for (const std::string& reserved :
       {std::string(28, '\0'), std::string(28, '\xFF'), counting, Words({0, 0, 0, 0, 0, 0, 1})}) {
    const Continuation c = store::DecodeContinuation(Bytes(head + reserved), Continuation{});
    EXPECT_EQ(c, (Continuation{2750, 1, 3, 12})) << Describe(c);
  }
}

TEST(ContinuationLayout, TheWordBlockLiesWhereItIsDocumented) {
  KeptWord word;
  word.line = 0x0102;
  word.line_check = 0xA1B2C3D4;
  for (const int code : {0, 7, 8, 84}) word.tried[static_cast<std::size_t>(code)] = true;
  const Continuation c{450, 1, 3, 2, word};
  const std::string file = Text(store::EncodeContinuation(c));
  ASSERT_EQ(file.size(), 44u);
  EXPECT_EQ(file.substr(0, 16), Words({450, 1, 3, 2}));
  EXPECT_EQ(file.substr(16, 4), "VKW1");
  EXPECT_EQ(file.substr(20, 4), Words({0x0102}));
  std::string tried(11, '\0');
  tried[0] = '\x81';   // codes 0 and 7
  tried[1] = '\x01';   // code 8
  tried[10] = '\x10';  // code 84: byte 10, bit 4
  EXPECT_EQ(file.substr(24, 11), tried);
  EXPECT_EQ(file[35], '\0');
  EXPECT_EQ(file.substr(36, 4), Words({static_cast<std::int32_t>(0xA1B2C3D4)}));
  // The block's own check: FNV-1a over bytes 16 to 39, computed here from its definition.
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 16; i < 40; ++i) hash = (hash ^ static_cast<unsigned char>(file[i])) * 16777619u;
  EXPECT_EQ(file.substr(40, 4), Words({static_cast<std::int32_t>(hash)}));
  EXPECT_EQ(store::DecodeContinuation(Bytes(file), Continuation{}), c);
}

TEST(ContinuationLayout, AnyDamageToTheWordBlockLeavesNoWordAndTheFieldsAsTheyAre) {
  KeptWord word;
  word.line = 5;
  word.line_check = 77;
  word.tried[12] = word.tried[40] = true;
  const std::string file = Text(store::EncodeContinuation(Continuation{300, 0, 2, 1, word}));
  for (std::size_t byte = 16; byte < 44; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string damaged = file;
      damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
      const Continuation c = store::DecodeContinuation(Bytes(damaged), Continuation{});
      EXPECT_EQ(c, (Continuation{300, 0, 2, 1})) << "byte " << byte << " bit " << bit;
    }
  }
  // A block cut short is no block either.
  EXPECT_EQ(store::DecodeContinuation(Bytes(file.substr(0, 43)), Continuation{}), (Continuation{300, 0, 2, 1}));
}

TEST(ContinuationLayout, AShortFileKeepsTheFieldsBeyondItsEnd) {
  const std::string file = ContinuationFile(2750, 1, 3, 12);
  const Continuation held{.saved_score = -7, .saved_difficulty = -8, .saved_question_no = -9, .saved_miss_count = -10};
  const std::vector<std::pair<std::size_t, Continuation>> cases = {
      {0, held},
      {3, held},
      {4, {2750, -8, -9, -10}},
      {9, {2750, 1, -9, -10}},
      {12, {2750, 1, 3, -10}},
      {15, {2750, 1, 3, -10}},
      {16, {2750, 1, 3, 12}},
      {20, {2750, 1, 3, 12}},
  };
  for (const auto& [length, expected] : cases) {
    const Continuation c = store::DecodeContinuation(Bytes(file.substr(0, length)), held);
    EXPECT_EQ(c, expected) << length << " bytes gave " << Describe(c);
  }
}

TEST(ContinuationLayout, ALongerFileIsReadByItsFirst44Bytes) {
  const std::string file = Words({300, 0, 2, 5}) + std::string(28, '\x11') + Words({9999, 1, 99, 99});
  EXPECT_EQ(store::DecodeContinuation(Bytes(file), Continuation{}), (Continuation{300, 0, 2, 5}));
}

// ---- The game's reads and writes -------------------------------------------------------------

class StoreFiles : public GameTest {
 protected:
  void SetUp() override {
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
    Start();
  }

  Records Held() const { return form->records; }
  void Hold(const Records& r) { form->records = r; }
  Continuation Saved() const { return form->kept_game; }
  void Save(const Continuation& c) { form->kept_game = c; }
  // Runs `writes` as an ordinary user, for whom permission bits count: as root (CI) in a
  // forked child that gives up root, with the folder and its files handed to "nobody".
  void AsOrdinaryUser(const std::function<void()>& writes) {
    if (::geteuid() != 0) {
      writes();
      return;
    }
    constexpr uid_t kNobody = 65534;
    const auto give = [&](uid_t uid) {
      [[maybe_unused]] int ignored = ::chown(dir.path().c_str(), uid, uid);
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ignored = ::chown(entry.path().c_str(), uid, uid);
      }
    };
    give(kNobody);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
      writes();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    give(0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writing child failed: " << status;
  }
  // Every name in the folder but the portable marker, which the game only reads.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename() == kPortableMarker) continue;
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

const Records kSomeRecords{3210, "2026", "12", "16", 45670, "2025", "01", "02", 0};
const std::string kSomeRecordsFile = Words({3210, 20, 26, 12, 16, 45670, 20, 25, 1, 2, 0});

TEST_F(StoreFiles, ReadRecordsTakesEveryFieldFromTheFile) {
  dir.Write("volkarin.dat", Words({555, 20, 2, 10, 27, -3, 19, 99, 123, -5, 5}));
  ASSERT_EQ(form->ReadRecords(), 0);
  const Records r = Held();
  EXPECT_EQ(r, (Records{555, "2002", "10", "27", -3, "1999", "23", "-5", 5})) << Describe(r);
}

TEST_F(StoreFiles, ReadRecordsOfAShortFileKeepsWhatTheGameHolds) {
  Hold(kSomeRecords);
  dir.Write("volkarin.dat", Words({7, 19}));
  ASSERT_EQ(form->ReadRecords(), 0);
  Records expected = kSomeRecords;
  expected.high_score_kids = 7;
  expected.kids_hs_year = "1926";
  EXPECT_EQ(Held(), expected) << Describe(Held());

  dir.Write("volkarin.dat", "");
  ASSERT_EQ(form->ReadRecords(), 0);
  EXPECT_EQ(Held(), expected) << Describe(Held());
}

TEST_F(StoreFiles, ALongRecordsFileIsReadByItsHeadAndCutTo44BytesByTheNextWrite) {
  dir.Write("volkarin.dat", kSomeRecordsFile + std::string(20, '\xEE'));
  ASSERT_EQ(form->ReadRecords(), 0);
  EXPECT_EQ(Held(), kSomeRecords) << Describe(Held());
  form->WriteRecords();
  EXPECT_EQ(dir.Read("volkarin.dat"), kSomeRecordsFile);
}

TEST_F(StoreFiles, WriteRecordsStoresTheGameStateAndReadsBackTheSame) {
  Hold(kSomeRecords);
  form->WriteRecords();
  EXPECT_EQ(dir.Read("volkarin.dat"), kSomeRecordsFile);

  Hold(kHeldRecords);
  ASSERT_EQ(form->ReadRecords(), 0);
  EXPECT_EQ(Held(), kSomeRecords) << Describe(Held());
}

TEST_F(StoreFiles, ADateTextThatIsNotANumberLeavesTheRecordsFileWhole) {
  dir.Write("volkarin.dat", kSomeRecordsFile);
  Hold(kHeldRecords);
  form->adult_hs_month = "x1";
  EXPECT_THROW(form->WriteRecords(), ConversionError);
  EXPECT_EQ(dir.Read("volkarin.dat"), kSomeRecordsFile);
  EXPECT_EQ(Names().size(), 6u) << "a temporary file was left behind";
}

TEST_F(StoreFiles, ReadContinuationTakesTheFourFieldsWhateverTheReservedBytesHold) {
  dir.Write("volkarin2.dat", Words({2750, 1, 3, 12}) + std::string(28, '\xA5'));
  ASSERT_EQ(form->ReadContinuation(), 0);
  EXPECT_EQ(Saved(), (Continuation{2750, 1, 3, 12})) << Describe(Saved());
}

TEST_F(StoreFiles, ReadContinuationOfAShortFileKeepsWhatTheGameHolds) {
  Save({1, 2, 3, 4});
  dir.Write("volkarin2.dat", Words({450, 0}));
  ASSERT_EQ(form->ReadContinuation(), 0);
  EXPECT_EQ(Saved(), (Continuation{450, 0, 3, 4})) << Describe(Saved());
}

TEST_F(StoreFiles, ALongContinuationFileIsReadByItsHeadAndCutTo44BytesByTheNextWrite) {
  dir.Write("volkarin2.dat", Words({300, 0, 2, 5}) + std::string(28, '\x11') + Words({9, 9, 9}));
  ASSERT_EQ(form->ReadContinuation(), 0);
  EXPECT_EQ(Saved(), (Continuation{300, 0, 2, 5})) << Describe(Saved());
  form->WriteContinuation();
  EXPECT_EQ(dir.Read("volkarin2.dat"), ContinuationFile(300, 0, 2, 5));
}

TEST_F(StoreFiles, WriteContinuationStoresTheSavedFieldsAndReadsBackTheSame) {
  Save({2750, 1, 3, 0});
  form->WriteContinuation();
  EXPECT_EQ(dir.Read("volkarin2.dat"), ContinuationFile(2750, 1, 3, 0));
  Save({0, 0, 1, 0});
  ASSERT_EQ(form->ReadContinuation(), 0);
  EXPECT_EQ(Saved(), (Continuation{2750, 1, 3, 0})) << Describe(Saved());
}

TEST_F(StoreFiles, AFileThatIsMissingOrCannotBeReadIsAFailureThatChangesNothing) {
  const std::string folder = form->save_dir;
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"missing",
       [&] {
         dir.Remove("volkarin.dat");
         dir.Remove("volkarin2.dat");
       }},
      // Opening works, reading does not.
      {"a folder in its place",
       [&] {
         dir.Remove("volkarin.dat");
         dir.Remove("volkarin2.dat");
         std::filesystem::create_directory(dir.File("volkarin.dat"));
         std::filesystem::create_directory(dir.File("volkarin2.dat"));
       }},
      {"no such folder", [&] { form->save_dir = folder + "gone/"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->save_dir = folder;
    c.arrange();
    Hold(kSomeRecords);
    Save({450, 0, 4, 7});
    EXPECT_EQ(form->ReadRecords(), 1);
    EXPECT_EQ(form->ReadContinuation(), 1);
    EXPECT_EQ(Held(), kSomeRecords) << Describe(Held());
    EXPECT_EQ(Saved(), (Continuation{450, 0, 4, 7})) << Describe(Saved());
    std::filesystem::remove(dir.File("volkarin.dat"));
    std::filesystem::remove(dir.File("volkarin2.dat"));
  }
}

TEST_F(StoreFiles, AWriteIntoAFolderThatDoesNotExistIsSkippedQuietly) {
  form->save_dir = dir.path() + "/gone/";
  Hold(kSomeRecords);
  Save({450, 0, 4, 7});
  EXPECT_NO_THROW(form->WriteRecords());
  EXPECT_NO_THROW(form->WriteContinuation());
  EXPECT_FALSE(dir.Exists("gone"));
}

TEST_F(StoreFiles, AWriteProtectedFileIsLeftAsItIs) {
  dir.Write("volkarin.dat", kSomeRecordsFile);
  const std::string kept = ContinuationFile(450, 0, 4, 7);
  dir.Write("volkarin2.dat", kept);
  ::chmod(dir.File("volkarin.dat").c_str(), 0444);
  ::chmod(dir.File("volkarin2.dat").c_str(), 0444);
  Hold(kHeldRecords);
  Save({0, 1, 9, 0});
  AsOrdinaryUser([&] {
    form->WriteRecords();
    form->WriteContinuation();
  });
  EXPECT_EQ(dir.Read("volkarin.dat"), kSomeRecordsFile);
  EXPECT_EQ(dir.Read("volkarin2.dat"), kept);
  EXPECT_EQ(Names().size(), 6u) << "a temporary file was left behind";
}

TEST_F(StoreFiles, AFolderThatCannotBeWrittenStillTakesAWritableFileInPlace) {
  dir.Write("volkarin.dat", kSomeRecordsFile);
  ::chmod(dir.path().c_str(), 0555);
  Hold(kHeldRecords);
  AsOrdinaryUser([&] { form->WriteRecords(); });
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_NE(dir.Read("volkarin.dat"), kSomeRecordsFile) << "the records were not written";
  EXPECT_EQ(dir.Read("volkarin.dat").size(), 44u);
  EXPECT_EQ(Names().size(), 6u) << "a temporary file was left behind";
}

TEST_F(StoreFiles, SomethingAtTheOldFixedTemporaryNameIsLeftAlone) {
  // Earlier versions used one fixed temporary name; a folder standing there now is nothing to
  // the write, which takes a name of its own and replaces the file whole.
  dir.Write("volkarin.dat", kSomeRecordsFile);
  std::filesystem::create_directory(dir.File("volkarin.dat.tmp"));
  Hold(kHeldRecords);
  form->WriteRecords();
  const std::string written = dir.Read("volkarin.dat");
  EXPECT_EQ(written.size(), 44u);
  EXPECT_NE(written, kSomeRecordsFile);
  form->ReadRecords();
  EXPECT_EQ(form->high_score_kids, kHeldRecords.high_score_kids);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("volkarin.dat.tmp")));
  std::filesystem::remove(dir.File("volkarin.dat.tmp"));
}

TEST_F(StoreFiles, WritesLeaveNoTemporaryFileBehind) {
  const std::set<std::string> before = Names();
  ASSERT_EQ(before, (std::set<std::string>{"questions_a.txt", "questions_a_sum.txt", "questions_k.txt",
                                           "questions_k_sum.txt", "volkarin.dat", "volkarin2.dat"}));
  for (int i = 0; i < 3; ++i) {
    form->high_score_kids = i;
    form->saved_score = i;
    form->WriteRecords();
    form->WriteContinuation();
  }
  EXPECT_EQ(Names(), before);

  // A write that fails at its last step (a folder stands where the file goes) cleans up too.
  dir.Remove("volkarin.dat");
  std::filesystem::create_directory(dir.File("volkarin.dat"));
  form->WriteRecords();
  EXPECT_EQ(Names(), before);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("volkarin.dat")));
}

// Runs `write` in a child for whom a folder of mode 0555 takes no new file: as root (CI) the
// child becomes "nobody". Its exit code: 0 when `write` answered true, 1 when false.
int WriteWhereNoFileCanBeMade(const std::string& folder, const std::function<bool()>& write) {
  ::chmod(folder.c_str(), 0555);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(write() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(folder.c_str(), 0755);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST(WriteFileAtomically, ReplacesTheWholeFileAndAnswersWhetherItDid) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  dir.Write("f.dat", std::string(100, 'x'));
  const std::string data = "\x01\x00\x02"s;
  EXPECT_TRUE(WriteFileAtomically(path, data.data(), data.size()));
  EXPECT_EQ(dir.Read("f.dat"), data);
  EXPECT_TRUE(WriteFileAtomically(path, nullptr, 0));
  EXPECT_EQ(dir.Read("f.dat"), "");
  EXPECT_FALSE(WriteFileAtomically(dir.File("gone/f.dat"), data.data(), data.size()));
  // A newly made file is an ordinary one the player can read and write.
  ASSERT_TRUE(WriteFileAtomically(dir.File("new.dat"), data.data(), data.size()));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("new.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0600, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);
}

// Where the file has to be written in place, the new bytes go over the old ones and the file is
// cut after: a write that fails (here every write, as on a full disk) leaves the old content
// whole instead of an emptied file, and a longer old file ends at the new length.
TEST(WriteFileAtomically, InPlaceNeverEmptiesTheFileFirst) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  const std::string old(100, 'o');
  const std::string data(44, 'n');
  dir.Write("f.dat", old);
  ::chmod(path.c_str(), 0666);

  // The folder takes no temporary file, and no byte may be written to any file; truncating
  // still works.
  EXPECT_EQ(WriteWhereNoFileCanBeMade(dir.path(),
                                      [&] {
                                        ::signal(SIGXFSZ, SIG_IGN);
                                        const rlimit none{0, 0};
                                        ::setrlimit(RLIMIT_FSIZE, &none);
                                        return WriteFileAtomically(path, data.data(), data.size());
                                      }),
            1)
      << "the failed write was not reported";
  EXPECT_EQ(dir.Read("f.dat"), old) << "a failed write in place emptied or damaged the file";

  EXPECT_EQ(WriteWhereNoFileCanBeMade(dir.path(), [&] { return WriteFileAtomically(path, data.data(), data.size()); }),
            0);
  EXPECT_EQ(dir.Read("f.dat"), data);
}

// A link at the temporary file's name (planted by another user of a shared folder, or left by
// an accident) or in the file's own place never carries the bytes anywhere else: they go into a
// plain file of ours under the file's name, and everything else in the folder stays as it was.
TEST(WriteFileAtomically, NeverWritesThroughALinkAtTheTemporaryNameOrInTheFilesPlace) {
  const std::string data = "new bytes";
  const struct {
    const char* what;
    std::function<void(const TempDir&)> plant;
    std::map<std::string, std::string> others;  // files that must stay, with their content
    mode_t mode;                                // the written file's, under a umask of 022
  } cases[] = {
      {"a link at the old temporary name to another file",
       [](const TempDir& dir) {
         dir.Write("victim", "the victim's own");
         ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("f.dat.tmp").c_str()), 0);
       },
       {{"victim", "the victim's own"}, {"f.dat.tmp", "<a link>"}},
       0640},
      {"a link at the old temporary name to nothing yet",
       [](const TempDir& dir) { ASSERT_EQ(::symlink(dir.File("made").c_str(), dir.File("f.dat.tmp").c_str()), 0); },
       {{"f.dat.tmp", "<a link>"}},
       0640},
      {"a longer temporary file at the old name",
       [](const TempDir& dir) { dir.Write("f.dat.tmp", std::string(100, 't')); },
       {{"f.dat.tmp", std::string(100, 't')}},
       0640},
      {"a link in the file's place",
       [](const TempDir& dir) {
         dir.Write("victim", "the victim's own");
         dir.Remove("f.dat");
         ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("f.dat").c_str()), 0);
       },
       // A new file's mode, not the link's 0777: any local user could rewrite the scores.
       {{"victim", "the victim's own"}},
       0644},
  };
  const mode_t umask_before = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("f.dat", "old");
    ::chmod(dir.File("f.dat").c_str(), 0640);  // a record the player made private keeps that
    c.plant(dir);
    EXPECT_TRUE(WriteFileAtomically(dir.File("f.dat"), data.data(), data.size()));
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("f.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the file is not a plain file of its own";
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(dir.Read("f.dat"), data);
    std::map<std::string, std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      if (name != "f.dat") left[name] = entry.is_symlink() ? "<a link>" : dir.Read(name);
    }
    EXPECT_EQ(left, c.others);
  }
  ::umask(umask_before);
}

// Where no temporary file can be made, only a plain file is written in place: a link there is
// not followed, and a FIFO is not opened to wait for a reader. Nothing is written, and the write
// says it failed.
TEST(WriteFileAtomically, InPlaceWritesOnlyAPlainFile) {
  const std::string data = "new bytes";
  {
    TempDir dir;
    dir.Write("victim", "the victim's own");
    ::chmod(dir.File("victim").c_str(), 0666);
    ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("f.dat").c_str()), 0);
    EXPECT_EQ(WriteWhereNoFileCanBeMade(
                  dir.path(), [&] { return WriteFileAtomically(dir.File("f.dat"), data.data(), data.size()); }),
              1);
    EXPECT_EQ(dir.Read("victim"), "the victim's own") << "written through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("f.dat")));
  }
  {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("f.dat").c_str(), 0666), 0);
    ::chmod(dir.File("f.dat").c_str(), 0666);
    // A reader is there, so a writer that opened the FIFO would not block but pour into it.
    const int reader = ::open(dir.File("f.dat").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteWhereNoFileCanBeMade(
                  dir.path(), [&] { return WriteFileAtomically(dir.File("f.dat"), data.data(), data.size()); }),
              1);
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "bytes went into the FIFO";
    ::close(reader);
  }
}

}  // namespace

namespace {

TEST(WriteFileAtomically, TheReplacedFileKeepsItsMode) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  for (const mode_t mode : {0600u, 0640u, 0644u, 0660u, 0604u}) {
    dir.Write("f.dat", "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "new", 3));
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(dir.Read("f.dat"), "new");
  }
}

// Two copies that could not lock (the last resort lets both run) write the same record at the
// same moments, thousands of times, while a reader reads it: every read is one whole record,
// every write succeeds, and no temporary file is left.
TEST(WriteFileAtomically, TwoWritersWithoutALockNeverLeaveAPartOfARecord) {
  TempDir dir(TempDir::Where::kMemory);
  const std::string path = dir.File("volkarin2.dat");
  constexpr int kRounds = 3000;
  const std::string records[2] = {std::string(44, 'A'), std::string(44, 'B')};
  ASSERT_TRUE(WriteFileAtomically(path, records[0].data(), records[0].size()));
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      int failed = 0;
      for (int i = 0; i < kRounds; ++i) {
        if (!WriteFileAtomically(path, records[w].data(), records[w].size())) ++failed;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
  }
  int reads = 0;
  int torn = 0;
  std::string example;
  std::set<pid_t> ended;
  while (ended.size() < 2) {
    const std::string now = dir.Read("volkarin2.dat");
    ++reads;
    if (now != records[0] && now != records[1]) {
      ++torn;
      example = now;
    }
    for (int w = 0; w < 2; ++w) {
      int status = 0;
      if (ended.count(writers[w]) == 0 && ::waitpid(writers[w], &status, WNOHANG) == writers[w]) {
        ended.insert(writers[w]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << w << " had a write fail";
      }
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads, e.g. " << example.size() << " bytes: " << example;
  EXPECT_GT(reads, 100);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"volkarin2.dat"});
}

}  // namespace

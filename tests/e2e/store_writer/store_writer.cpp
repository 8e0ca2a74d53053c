// Rewrites both saved-state files over and over, by the same path the game takes (encode the
// record, then replace the file in one step), until it is killed or has written `rounds`
// times: state 0, state 1, state 0...
//   volkarin_store_writer <folder> [rounds]
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game/form1.h"
#include "platform/files.h"
#include "store/records.h"
#include "tests/e2e/store_writer/two_states.h"

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 3) return 2;
  const std::string folder = std::string(argv[1]) + "/";
  const unsigned long rounds = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
  for (unsigned long round = 0; rounds == 0 || round < rounds; ++round) {
    const store::Bytes44 records = store::EncodeRecords(store_writer::kRecords[round % 2]);
    const store::Bytes44 continuation = store::EncodeContinuation(store_writer::kContinuations[round % 2]);
    if (!WriteFileAtomically(folder + files::kRecords, records.data(), records.size())) return 1;
    if (!WriteFileAtomically(folder + files::kContinuation, continuation.data(), continuation.size())) return 1;
    if (round == 1) {
      const int fd = ::open((folder + store_writer::kWritingMarker).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0) return 1;
      ::close(fd);
    }
  }
  return 0;
}

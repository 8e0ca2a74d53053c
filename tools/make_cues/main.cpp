// make_cues: writes the game's eight sound cues as WAV files into the folder named on the command
// line. The output depends on nothing but this source, so running it again gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cues.h"
#include "wav_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argc > 0 ? argv[0] : "make_cues");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "make_cues: cannot create folder %s\n", folder.string().c_str());
    return 1;
  }

  for (const cues::Cue& cue : cues::All()) {
    const synth::Track track = cue.make();
    const auto pcm = synth::ToPcm16(track);
    const std::string path = (folder / cue.file).string();
    if (!cues::WriteWav16(path, synth::kRate, pcm)) {
      std::fprintf(stderr, "make_cues: cannot write %s\n", path.c_str());
      return 1;
    }
    int peak = 0;
    for (auto s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    std::printf("%-13s %5.0f ms  peak %5.1f dBFS\n", cue.file,
                1000.0 * static_cast<double>(pcm.size()) / synth::kRate,
                20.0 * std::log10(std::max(1, peak) / 32768.0));
  }
  return 0;
}

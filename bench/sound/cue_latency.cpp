// How long a cue takes from Play() to the speaker, with the device kept open and with the device
// opened by the call (as every cue after a quiet spell is). The "speaker" is a capture device
// that hears what is played: with PulseAudio, a source fed by the monitor of a null sink
// (bench/sound/run_pulse sets one up). Each captured buffer is stamped when it arrives; the first loud sample in it
// dates from its place in the buffer. Capture adds its own buffering, so the figures are an upper
// bound of what a listener would notice.
//
//   cue_latency <capture device name part> [rounds]
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl_cue_player.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;

std::atomic<bool> armed{false};
std::atomic<long long> heard_at_ns{0};

long long Ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void OnCapture(void*, Uint8* stream, int length) {
  const long long now = Ns(Clock::now());
  if (!armed) return;
  const auto* samples = reinterpret_cast<const Sint16*>(stream);
  const int frames = length / 4;
  for (int i = 0; i < frames; ++i) {
    if (std::abs(samples[2 * i]) > 1000) {
      heard_at_ns = now - static_cast<long long>(frames - i) * 1000000000LL / kRate;
      armed = false;
      return;
    }
  }
}

// 40 ms of 1 kHz, loud from its first sample.
void WriteBlip(const std::string& path) {
  std::vector<Sint16> pcm;
  for (int i = 0; i < kRate / 25; ++i) {
    pcm.push_back(static_cast<Sint16>(std::lround(16000 * std::cos(2 * std::numbers::pi * 1000.0 * i / kRate))));
  }
  const auto data_bytes = static_cast<Uint32>(pcm.size() * 2);
  std::ofstream out(path, std::ios::binary);
  const auto put32 = [&](Uint32 v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto put16 = [&](Uint16 v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  put32(36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(1);
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  out.write("data", 4);
  put32(data_bytes);
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(data_bytes));
}

void Report(const char* what, std::vector<double> ms) {
  if (ms.empty()) {
    std::printf("%-34s nothing heard\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-34s median %5.1f ms   worst %5.1f ms   (%zu cues)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cue_latency <capture device name part> [rounds]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::string blip = "/tmp/cue-latency-blip-" + std::to_string(getpid()) + ".wav";
  WriteBlip(blip);

  SdlCuePlayer player;  // initialises SDL's audio on first use
  if (!player.HasDevice()) {
    std::fprintf(stderr, "no output device\n");
    return 1;
  }
  std::string capture_name;
  for (int i = 0; i < SDL_GetNumAudioDevices(1); ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (name != nullptr && std::strstr(name, argv[1]) != nullptr) capture_name = name;
  }
  if (capture_name.empty()) {
    std::fprintf(stderr, "no capture device named like \"%s\"\n", argv[1]);
    return 1;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 256;
  want.callback = OnCapture;
  const SDL_AudioDeviceID capture = SDL_OpenAudioDevice(capture_name.c_str(), 1, &want, &have, 0);
  if (capture == 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", capture_name.c_str(), SDL_GetError());
    return 1;
  }
  SDL_PauseAudioDevice(capture, 0);
  std::printf("driver %s, capture \"%s\"\n", SDL_GetCurrentAudioDriver(), capture_name.c_str());

  std::vector<double> open_ms;
  std::vector<double> reopen_ms;
  std::vector<double> open_handed_ms;
  std::vector<double> reopen_handed_ms;
  for (int round = 0; round < 2 * rounds; ++round) {
    const bool reopen = round % 2 == 1;
    if (reopen) {
      while (!player.CloseWhenQuiet()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      player.HasDevice();  // opens it if closed
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(1700 * (round % 7)));
    heard_at_ns = 0;
    armed = true;
    const long long called = Ns(Clock::now());
    player.Play(blip);
    // The moment SDL's mixer took the cue's first buffer and handed it to the sound server.
    const unsigned queued = player.QueuedBytes();
    while (player.QueuedBytes() == queued && player.QueuedBytes() > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    (reopen ? reopen_handed_ms : open_handed_ms).push_back(static_cast<double>(Ns(Clock::now()) - called) / 1e6);
    const auto give_up = Clock::now() + std::chrono::seconds(2);
    while (heard_at_ns == 0 && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::microseconds(500));
    armed = false;
    if (heard_at_ns != 0) (reopen ? reopen_ms : open_ms).push_back(static_cast<double>(heard_at_ns - called) / 1e6);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  SDL_CloseAudioDevice(capture);
  std::remove(blip.c_str());
  Report("call to server, device open:", open_handed_ms);
  Report("call to server, opened by the cue:", reopen_handed_ms);
  Report("call to speaker, device open:", open_ms);
  Report("call to speaker, opened by the cue:", reopen_ms);
  return 0;
}

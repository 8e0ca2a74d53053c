// The cue player: one SDL audio device, fed through SDL's queue, open only while there is
// something to hear.
//
// Why not open for the whole run: an open SDL device runs its mixer thread every buffer (86 times
// a second), paused or not, and that was most of what the game cost while the player thinks.
// Opening takes a few milliseconds, so the device opens with the cue that needs it and closes
// when the host finds it has been quiet for a while.
//
// Why a queue and not a callback: a cue is a whole, short buffer. Clearing the queue and queueing
// the new cue is all it takes for the newest cue to cut off the one playing, and the mixer thread
// picks it up at its next buffer, so nothing of ours runs off the calling thread.
#include "platform/sdl_cue_player.h"

#include <SDL.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// 512 frames is 11.6 ms at 44.1 kHz: the mixer asks for the next buffer that often, which bounds
// how long a freshly queued cue waits before it starts.
constexpr Uint16 kBufferFrames = 512;
// After the last sample left SDL's queue the device's own buffer still plays it; the device is
// closed only this much later, so no cue loses its end.
constexpr std::chrono::milliseconds kTail{250};

// Frees what SDL_LoadWAV_RW handed out, however we leave Play.
struct WavBuffer {
  Uint8* data = nullptr;
  Uint32 length = 0;
  WavBuffer() = default;
  WavBuffer(const WavBuffer&) = delete;
  WavBuffer& operator=(const WavBuffer&) = delete;
  ~WavBuffer() { SDL_FreeWAV(data); }
};

#if defined(__linux__)
// Stands in for ALSA's error printer; same shape as the one libasound calls.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card ALSA prints a screenful of "cannot find card" lines to stderr
// when the default device is opened. A game with no sound should just be quiet, so we hand ALSA a
// printer that drops them. The library is already loaded by SDL; we only borrow its handle.
void SilenceAlsaErrors() {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver || std::strcmp(driver, "alsa") != 0) return;
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (void* symbol = dlsym(alsa, "snd_lib_error_set_handler")) {
    SetHandler set_handler = nullptr;
    static_assert(sizeof set_handler == sizeof symbol);
    std::memcpy(&set_handler, &symbol, sizeof symbol);  // object pointer to function pointer
    set_handler(&IgnoreAlsaError);
  }
  dlclose(alsa);
}
#else
void SilenceAlsaErrors() {}
#endif

int FrameBytes(SDL_AudioFormat format, int channels) {
  return static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * channels;
}

}  // namespace

struct SdlCuePlayer::Impl {
  bool audio_initialised = false;
  bool unavailable = false;  // the first attempt found no audio at all: stay silent
  bool ever_opened = false;
  SDL_AudioDeviceID device = 0;
  // What every cue is converted to. The device is opened with no changes allowed, so this is
  // also what it plays, and cues can be decoded before it is open.
  SDL_AudioSpec have{};
  std::chrono::steady_clock::time_point quiet_from{};  // when the last queued cue has played out

  Impl() {
    have.freq = kRate;
    have.format = AUDIO_S16SYS;
    have.channels = kChannels;
    have.samples = kBufferFrames;
  }

  bool Open() {
    if (device != 0) return true;
    if (unavailable) return false;
    if (!audio_initialised) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {  // no audio at all: stay silent
        unavailable = true;
        return false;
      }
      audio_initialised = true;
      SilenceAlsaErrors();
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kBufferFrames;
    want.callback = nullptr;  // queue-based
    // No changes allowed: SDL converts to the hardware for us, and every cue is converted to this
    // one known format.
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained, 0);
    if (device == 0) {
      // Never opened: there is no device, and trying again at every cue would only cost time.
      // Opened before: it may come back (a headset plugged in again), so the next cue tries.
      if (!ever_opened) unavailable = true;
      return false;
    }
    ever_opened = true;
    have = obtained;
    SDL_PauseAudioDevice(device, 0);
    return true;
  }

  // Reads the WAV at `path` and returns it in the device's format; empty when the file cannot be
  // read, is not a WAV we understand, or holds no sound.
  std::vector<Uint8> Decode(const std::string& path) const {
    std::vector<Uint8> pcm;
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return pcm;

    SDL_AudioSpec source{};
    WavBuffer wav;
    // freesrc = 1: SDL closes the file whether or not the load works.
    if (!SDL_LoadWAV_RW(file, 1, &source, &wav.data, &wav.length)) return pcm;

    const int source_frame = FrameBytes(source.format, source.channels);
    if (source_frame <= 0) return pcm;
    // The converter works on whole frames; a stray byte after the last one is dropped.
    const int usable =
        static_cast<int>(wav.length - wav.length % static_cast<Uint32>(source_frame));
    if (usable <= 0) return pcm;

    // SDL_AudioCVT rather than SDL_AudioStream: in SDL 2.26 the stream drops the last few
    // milliseconds of a cue whenever it resamples (10 to 20 ms of a 22 or 48 kHz file).
    SDL_AudioCVT cvt;
    const int needed = SDL_BuildAudioCVT(&cvt, source.format, source.channels, source.freq,
                                         have.format, have.channels, have.freq);
    if (needed < 0) return pcm;
    const auto converted_room =
        static_cast<std::size_t>(usable) * static_cast<std::size_t>(cvt.len_mult);
    if (converted_room > static_cast<std::size_t>(INT_MAX)) return pcm;  // no cue is that long
    pcm.resize(converted_room);
    std::memcpy(pcm.data(), wav.data, static_cast<std::size_t>(usable));
    if (needed == 0) {
      pcm.resize(static_cast<std::size_t>(usable));
      return pcm;
    }
    cvt.buf = pcm.data();
    cvt.len = usable;
    if (SDL_ConvertAudio(&cvt) != 0) {
      pcm.clear();
      return pcm;
    }
    const int device_frame = FrameBytes(have.format, have.channels);
    pcm.resize(static_cast<std::size_t>(cvt.len_cvt - cvt.len_cvt % device_frame));
    return pcm;
  }
};

SdlCuePlayer::SdlCuePlayer() : impl_(std::make_unique<Impl>()) {
  // Without this SDL would take over SIGINT and SIGTERM, and Ctrl+C or a plain kill would no longer
  // end the game.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A WAV whose data stops short of what its header promises is damaged; play nothing rather than
  // a torn piece of it.
  SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
}

SdlCuePlayer::~SdlCuePlayer() {
  if (impl_->device != 0) SDL_CloseAudioDevice(impl_->device);
  if (impl_->audio_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlCuePlayer::Play(const std::string& path) {
  if (impl_->unavailable) return;
  // Decode first, so the cue that is playing goes on while the file is read.
  const std::vector<Uint8> pcm = impl_->Decode(path);
  // Nothing plays while the device is closed, so a file that cannot be played has nothing to
  // stop and no reason to open it.
  if (pcm.empty() && impl_->device == 0) return;
  if (!impl_->Open()) return;

  // Locked, so that the mixer cannot take a buffer between the clear and the queue: its next buffer
  // carries on straight into the new cue, with no gap and nothing more of the old one. A file that
  // cannot be played still stops the old cue: the newest call wins, even when it brings silence.
  SDL_LockAudioDevice(impl_->device);
  SDL_ClearQueuedAudio(impl_->device);
  if (!pcm.empty()) SDL_QueueAudio(impl_->device, pcm.data(), static_cast<Uint32>(pcm.size()));
  SDL_UnlockAudioDevice(impl_->device);

  const int frame = FrameBytes(impl_->have.format, impl_->have.channels);
  const auto length = std::chrono::microseconds(
      frame > 0 && impl_->have.freq > 0
          ? static_cast<long long>(pcm.size() / static_cast<std::size_t>(frame)) * 1000000 / impl_->have.freq
          : 0);
  impl_->quiet_from = std::chrono::steady_clock::now() + length + kTail;
}

bool SdlCuePlayer::CloseWhenQuiet() {
  if (impl_->device == 0) return true;
  if (SDL_GetQueuedAudioSize(impl_->device) > 0 || std::chrono::steady_clock::now() < impl_->quiet_from) {
    return false;
  }
  SDL_CloseAudioDevice(impl_->device);  // joins the mixer thread
  impl_->device = 0;
  return true;
}

bool SdlCuePlayer::HasDevice() { return impl_->Open(); }

bool SdlCuePlayer::DeviceOpen() const { return impl_->device != 0; }

unsigned SdlCuePlayer::QueuedBytes() const { return impl_->device != 0 ? SDL_GetQueuedAudioSize(impl_->device) : 0; }

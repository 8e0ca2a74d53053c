// Plays one WAV cue at a time through SDL's audio subsystem. No SDL type leaks out of here.
#pragma once

#include <memory>
#include <string>

class SdlCuePlayer {
 public:
  /// Opens nothing yet: the first cue opens the default audio device (and so does the first cue
  /// after CloseWhenQuiet closed it). When the device cannot be opened the first time, the
  /// player stays silent for good, without a message.
  SdlCuePlayer();
  ~SdlCuePlayer();
  SdlCuePlayer(const SdlCuePlayer&) = delete;
  SdlCuePlayer& operator=(const SdlCuePlayer&) = delete;

  /// Starts the WAV at `path` and returns at once; a cue still playing is cut off (the newest
  /// wins). A missing, unreadable or malformed file plays nothing and reports nothing.
  void Play(const std::string& path);

  /// Closes the audio device once everything queued has been heard, so that no audio thread
  /// runs while the game is quiet; the next cue opens it again. True when no device is open
  /// afterwards, false while a cue still plays.
  bool CloseWhenQuiet();

  /// True when an audio device is open or could be opened now (it is then left open).
  bool HasDevice();

  /// True while the audio device is open.
  bool DeviceOpen() const;

  /// Bytes still waiting in SDL's queue (0 with no device); for measuring how soon a cue starts.
  unsigned QueuedBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Plays one WAV cue at a time through SDL's audio subsystem. No SDL type leaks out of here.
#pragma once

#include <memory>
#include <string>

class SdlCuePlayer {
 public:
  /// Opens the default audio device. With no device the player stays silent, without a message.
  SdlCuePlayer();
  ~SdlCuePlayer();
  SdlCuePlayer(const SdlCuePlayer&) = delete;
  SdlCuePlayer& operator=(const SdlCuePlayer&) = delete;

  /// Starts the WAV at `path` and returns at once; a cue still playing is cut off (the newest
  /// wins). A missing, unreadable or malformed file plays nothing and reports nothing.
  void Play(const std::string& path);

  /// True when an audio device was opened.
  bool HasDevice() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

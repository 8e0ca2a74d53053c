// The byte layouts of the two 44-byte files the game keeps, as pure encode and decode functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/saved_records.h"

namespace store {

inline constexpr std::size_t kFileSize = 44;
using Bytes44 = std::array<unsigned char, kFileSize>;

/// Reads the bytes of a records file over `current`: a short file leaves the fields beyond
/// its end as they were. Date numbers become two-character texts (PadLeftZeros).
Records DecodeRecords(const std::vector<unsigned char>& bytes, const Records& current);

/// The 44 bytes for a record. Throws ConversionError when a date text is not an integer.
Bytes44 EncodeRecords(const Records& records);

/// The block of the continuation file that keeps the word in play (bytes 16 to 43):
///   16-19  the marker "VKW1"
///   20-23  the word's line in the question file, from 0 (int32, little-endian)
///   24-34  the keys tried: bit (code % 8) of byte 24 + code / 8, codes 0..84; bits 85-87 zero
///   35     zero
///   36-39  questions::LineCheck of the word's line text (uint32, little-endian)
///   40-43  FNV-1a of bytes 16-39 (uint32, little-endian): the block's own check
/// Files written before the block existed hold zeros there.
inline constexpr std::size_t kWordBlock = 16;
inline constexpr unsigned char kWordMarker[4] = {'V', 'K', 'W', '1'};

/// Reads the bytes of a continuation file over `current`; a short file leaves the four fields
/// beyond its end as they were. The word is read only from a whole block with its marker,
/// zero padding and a check that matches; anything else there (zeros, damage) is no word.
Continuation DecodeContinuation(const std::vector<unsigned char>& bytes, const Continuation& current);

/// The 44 bytes: the four fields, then the word block, or 28 zero bytes when no word is kept.
Bytes44 EncodeContinuation(const Continuation& continuation);

}  // namespace store

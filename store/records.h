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

/// Reads the bytes of a continuation file over `current`; a short file leaves the fields
/// beyond its end as they were; bytes from 16 on are not looked at.
Continuation DecodeContinuation(const std::vector<unsigned char>& bytes, const Continuation& current);

/// The 44 bytes: the four fields, then 28 zero bytes.
Bytes44 EncodeContinuation(const Continuation& continuation);

}  // namespace store

// The two states the store writer alternates between, shared with the test that kills it.
#pragma once

#include "store/records.h"

namespace store_writer {

inline const Records kRecords[2] = {
    {1230, "2002", "10", "27", 45600, "1999", "01", "09", 1},
    {98760, "2026", "12", "16", 54320, "2025", "07", "31", 0},
};

inline const Continuation kContinuations[2] = {
    {450, 1, 4, 7},
    {2750, 0, 3, 0},
};

/// Created in the folder once both states were written at least once.
inline constexpr const char* kWritingMarker = "writing";

}  // namespace store_writer

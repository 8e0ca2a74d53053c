#include "server/rate_limit.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

namespace vkc {

std::optional<std::array<std::uint8_t, 16>> ParseAddress(std::string_view text) {
  const std::string s(text);
  std::array<std::uint8_t, 16> out{};
  in_addr v4{};
  if (::inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xFF;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return out;
  }
  return std::nullopt;
}

namespace {
bool IsMappedV4(const std::array<std::uint8_t, 16>& a) {
  for (int i = 0; i < 10; ++i) {
    if (a[static_cast<std::size_t>(i)] != 0) return false;
  }
  return a[10] == 0xFF && a[11] == 0xFF;
}
}  // namespace

bool AddressRange::Contains(const std::array<std::uint8_t, 16>& address) const {
  int bits = prefix;
  for (std::size_t i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    const std::uint8_t mask = bits >= 8 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - bits));
    if ((address[i] & mask) != (base[i] & mask)) return false;
  }
  return true;
}

std::optional<AddressRange> AddressRange::Parse(std::string_view text) {
  const auto slash = text.find('/');
  const auto address = ParseAddress(text.substr(0, slash));
  if (!address) return std::nullopt;
  const bool v4 = text.substr(0, slash).find(':') == std::string_view::npos;
  AddressRange range;
  range.base = *address;
  range.prefix = 128;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    int bits = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || bits < 0 ||
        bits > (v4 ? 32 : 128)) {
      return std::nullopt;
    }
    range.prefix = v4 ? 96 + bits : bits;
  }
  return range;
}

bool PeerIsTrusted(std::string_view peer, const std::vector<AddressRange>& ranges) {
  const auto address = ParseAddress(peer);
  if (!address) return false;
  for (const auto& range : ranges) {
    if (range.Contains(*address)) return true;
  }
  return false;
}

std::array<std::uint8_t, 16> ClientKey(const std::array<std::uint8_t, 16>& address) {
  if (IsMappedV4(address)) return address;
  std::array<std::uint8_t, 16> network = address;
  for (std::size_t i = 8; i < 16; ++i) network[i] = 0;
  return network;
}

RateLimiter::Buckets::Buckets(std::uint32_t slots, int per_minute)
    : per_minute_(per_minute), slots_(per_minute > 0 ? slots : 0), heads_(per_minute > 0 ? slots : 0, kNone) {}

std::size_t RateLimiter::Buckets::MemoryBytes() const {
  return slots_.capacity() * sizeof(Slot) + heads_.capacity() * sizeof(std::uint32_t);
}

std::uint32_t RateLimiter::Buckets::BucketOf(const std::array<std::uint8_t, 16>& client,
                                             std::uint64_t name_hash) const {
  // FNV-1a over the key: cheap, and good enough for a table an outsider can only fill, since a
  // full table evicts rather than refuses.
  std::uint64_t h = 1469598103934665603ULL;
  for (const std::uint8_t b : client) h = (h ^ b) * 1099511628211ULL;
  for (int i = 0; i < 8; ++i) h = (h ^ ((name_hash >> (8 * i)) & 0xFF)) * 1099511628211ULL;
  return static_cast<std::uint32_t>(h % heads_.size());
}

void RateLimiter::Buckets::Unlink(std::uint32_t i) {
  Slot& s = slots_[i];
  if (s.newer != kNone)
    slots_[s.newer].older = s.older;
  else
    newest_ = s.older;
  if (s.older != kNone)
    slots_[s.older].newer = s.newer;
  else
    oldest_ = s.newer;
  s.newer = s.older = kNone;
}

void RateLimiter::Buckets::PushNewest(std::uint32_t i) {
  Slot& s = slots_[i];
  s.newer = kNone;
  s.older = newest_;
  if (newest_ != kNone) slots_[newest_].newer = i;
  newest_ = i;
  if (oldest_ == kNone) oldest_ = i;
}

void RateLimiter::Buckets::Unchain(std::uint32_t i) {
  std::uint32_t* link = &heads_[BucketOf(slots_[i].client, slots_[i].name_hash)];
  while (*link != kNone && *link != i) link = &slots_[*link].chain;
  if (*link == i) *link = slots_[i].chain;
  slots_[i].chain = kNone;
}

int RateLimiter::Buckets::Take(const std::array<std::uint8_t, 16>& client, std::uint64_t name_hash,
                               Clock::time_point now) {
  if (per_minute_ <= 0) return 0;
  const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const double capacity = per_minute_;
  const double per_ns = capacity / 60e9;
  const std::uint32_t bucket = BucketOf(client, name_hash);
  std::uint32_t i = heads_[bucket];
  while (i != kNone && (slots_[i].client != client || slots_[i].name_hash != name_hash)) i = slots_[i].chain;
  if (i == kNone) {
    // A newcomer: a free slot, or the one touched longest ago.
    if (used_ < slots_.size()) {
      i = used_++;
    } else {
      i = oldest_;
      Unlink(i);
      Unchain(i);
    }
    Slot& s = slots_[i];
    s.client = client;
    s.name_hash = name_hash;
    s.tokens = capacity;
    s.last = now_ns;
    s.chain = heads_[bucket];
    heads_[bucket] = i;
    PushNewest(i);
  } else {
    Unlink(i);
    PushNewest(i);
  }
  Slot& s = slots_[i];
  if (now_ns > s.last) {
    s.tokens = std::min(capacity, s.tokens + static_cast<double>(now_ns - s.last) * per_ns);
    s.last = now_ns;
  }
  if (s.tokens >= 1.0) {
    s.tokens -= 1.0;
    return 0;
  }
  const double wait_s = (1.0 - s.tokens) / per_ns / 1e9;
  return std::max(1, static_cast<int>(std::ceil(wait_s - 1e-9)));
}

RateLimiter::RateLimiter(Limits limits)
    : limits_(limits), clients_(limits.slots, limits.per_address), names_(limits.slots, limits.per_name) {}

namespace {
std::array<std::uint8_t, 16> KeyOfText(const std::string& client) {
  if (const auto address = ParseAddress(client)) return ClientKey(*address);
  // Not an address (a socket the system could not name): all such share one key.
  return {};
}
}  // namespace

int RateLimiter::TakeClient(const std::string& client, Clock::time_point now) {
  const auto key = KeyOfText(client);
  std::lock_guard lock(mutex_);
  return clients_.Take(key, 0, now);
}

int RateLimiter::TakeName(const std::string& client, const std::string& name, Clock::time_point now) {
  const auto key = KeyOfText(client);
  // Never 0, which no name may share with the clients table's keys.
  const std::uint64_t name_hash = static_cast<std::uint64_t>(std::hash<std::string>{}(name)) | 1;
  std::lock_guard lock(mutex_);
  return names_.Take(key, name_hash, now);
}

std::size_t RateLimiter::MemoryBytes() const { return clients_.MemoryBytes() + names_.MemoryBytes(); }

std::size_t RateLimiter::ClientsRemembered() {
  std::lock_guard lock(mutex_);
  return clients_.Used();
}

std::size_t RateLimiter::NamesRemembered() {
  std::lock_guard lock(mutex_);
  return names_.Used();
}

}  // namespace vkc

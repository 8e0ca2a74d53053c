/*
 * Turns address text into 16-byte keys, counts open connections per key, and meters entries
 * through two tables of token buckets. A limiter call reduces the client to its key, hashes the
 * scope or name, then takes the mutex and hands both to its table. The table finds the pair
 * through a hash chain or claims a slot for it, and moves that bucket's time on. A heap over the
 * same slots tells which one can be reused, so chains, heap and slot fields must change together.
 */
#include "server/rate_limit.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <functional>

namespace vkc {

std::optional<std::array<std::uint8_t, 16>> ParseAddress(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string s(text);
  std::array<std::uint8_t, 16> out{};
  in_addr v4{};
  if (::inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    // The ten bytes before these stay zero from the initialiser, which completes the mapped form
    // that IsMappedV4 looks for.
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

// Compares byte by byte until the prefix is used up. For 116 bits, fourteen bytes must match
// whole; the fifteenth has 4 bits left, so its mask is 0xF0. A prefix of 0 matches every address.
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
  // Judged by the text, not the bytes: a mapped address written with colons counts its prefix out
  // of 128, a dotted one out of 32.
  const bool v4 = text.substr(0, slash).find(':') == std::string_view::npos;
  AddressRange range;
  range.base = *address;
  range.prefix = 128;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    int bits = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    // from_chars stops at the first odd character and accepts a minus sign, so "8x" is caught by
    // the end check and "-1" by the range check.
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
  // Must come before the clearing below, which would wipe the four IPv4 bytes and merge all IPv4
  // clients into one.
  if (IsMappedV4(address)) return address;
  std::array<std::uint8_t, 16> network = address;
  for (std::size_t i = 8; i < 16; ++i) network[i] = 0;
  return network;
}

std::array<std::uint8_t, 16> ClientKeyOf(std::string_view address) {
  if (const auto parsed = ParseAddress(address)) return ClientKey(*parsed);
  return {};
}

// A new client starts from 0. With a limit of 200, the 201st Open returns false but still needs
// its Close.
bool ConnectionCounts::Open(const Key& client) { return ++open_[client] <= per_client_; }

void ConnectionCounts::Close(const Key& client) {
  // Erasing at zero keeps the map to clients that hold something; a Close for an unknown client
  // changes nothing.
  if (auto it = open_.find(client); it != open_.end() && --it->second == 0) open_.erase(it);
}

unsigned ConnectionCounts::Of(const Key& client) const {
  const auto it = open_.find(client);
  return it == open_.end() ? 0 : it->second;
}

// A limit of 0 allocates no slots, and Take returns before it would touch them. Reserving the heap
// in full means push_back never reallocates it.
RateLimiter::Buckets::Buckets(std::uint32_t slots, int per_minute)
    : per_minute_(per_minute), slots_(per_minute > 0 ? slots : 0), heads_(per_minute > 0 ? slots : 0, kNone) {
  heap_.reserve(slots_.size());
}

std::size_t RateLimiter::Buckets::MemoryBytes() const {
  return slots_.capacity() * sizeof(Slot) + (heads_.capacity() + heap_.capacity()) * sizeof(std::uint32_t);
}

std::uint32_t RateLimiter::Buckets::BucketOf(const std::array<std::uint8_t, 16>& client,
                                             std::uint64_t name_hash) const {
  // FNV-1a over the key: cheap, and good enough here: crowding one chain costs a flooder its
  // own time, and never makes room for anyone.
  std::uint64_t h = 1469598103934665603ULL;
  for (const std::uint8_t b : client) h = (h ^ b) * 1099511628211ULL;
  for (int i = 0; i < 8; ++i) h = (h ^ ((name_hash >> (8 * i)) & 0xFF)) * 1099511628211ULL;
  return static_cast<std::uint32_t>(h % heads_.size());
}

// Follows the links themselves, so the head of a chain and a middle slot are removed alike. The
// slot must still hold its old client and name_hash, which pick the chain.
void RateLimiter::Buckets::Unchain(std::uint32_t i) {
  std::uint32_t* link = &heads_[BucketOf(slots_[i].client, slots_[i].name_hash)];
  while (*link != kNone && *link != i) link = &slots_[*link].chain;
  if (*link == i) *link = slots_[i].chain;
  slots_[i].chain = kNone;
}

// Writes both directions at once: heap_ names the slot, and heap_at says where to find it.
void RateLimiter::Buckets::Place(std::uint32_t at, std::uint32_t slot) {
  heap_[at] = slot;
  slots_[slot].heap_at = at;
}

void RateLimiter::Buckets::SiftUp(std::uint32_t at) {
  const std::uint32_t slot = heap_[at];
  // Later parents move down into the gap; the slot itself is written once, where it comes to rest.
  while (at > 0) {
    const std::uint32_t parent = (at - 1) / 2;
    if (slots_[heap_[parent]].full_at <= slots_[slot].full_at) break;
    Place(at, heap_[parent]);
    at = parent;
  }
  Place(at, slot);
}

void RateLimiter::Buckets::SiftDown(std::uint32_t at) {
  const std::uint32_t slot = heap_[at];
  const auto size = static_cast<std::uint32_t>(heap_.size());
  while (true) {
    std::uint32_t child = 2 * at + 1;
    if (child >= size) break;
    // Follow the earlier of the two children, or the one moved up would be later than its sibling.
    if (child + 1 < size && slots_[heap_[child + 1]].full_at < slots_[heap_[child]].full_at) ++child;
    if (slots_[heap_[child]].full_at >= slots_[slot].full_at) break;
    Place(at, heap_[child]);
    at = child;
  }
  Place(at, slot);
}

int RateLimiter::Buckets::Take(const std::array<std::uint8_t, 16>& client, std::uint64_t name_hash,
                               std::int64_t now_ns) {
  if (per_minute_ <= 0) return 0;
  // One entry's worth of refill, and the whole budget's: a bucket may hold up to `window` of
  // future entries' time.
  const std::int64_t step = 60'000'000'000LL / per_minute_;
  // Multiplied back rather than set to a minute, so exactly per_minute_ steps fit despite the
  // rounding: at 7 a minute the window is 59,999,999,997 ns.
  const std::int64_t window = step * per_minute_;
  const std::uint32_t bucket = BucketOf(client, name_hash);
  std::uint32_t i = heads_[bucket];
  while (i != kNone && (slots_[i].client != client || slots_[i].name_hash != name_hash)) i = slots_[i].chain;
  if (i == kNone) {
    if (used_ < slots_.size()) {
      i = used_++;
      heap_.push_back(i);
      slots_[i].heap_at = static_cast<std::uint32_t>(heap_.size() - 1);
    } else if (slots_[heap_.front()].full_at <= now_ns) {
      // The slot that filled up first holds a whole budget: dropping it forgets nothing.
      i = heap_.front();
      // Before the fields are overwritten below. The slot keeps its place at the heap's front
      // until the sifts move it.
      Unchain(i);
    }
    if (i != kNone) {
      Slot& s = slots_[i];
      s.client = client;
      s.name_hash = name_hash;
      // Full as of now. One step never exceeds the window, so a fresh bucket is not refused and
      // always reaches the sifts that restore heap order.
      s.full_at = now_ns;
      s.chain = heads_[bucket];
      heads_[bucket] = i;
    }
  }
  // Every slot holds a budget someone may still be spending: the newcomer shares the
  // overflow's with every other newcomer until one fills up.
  std::int64_t& full_at = i != kNone ? slots_[i].full_at : overflow_full_at_;
  // Refilled to the whole budget and no further: time idle before `now` is not banked.
  const std::int64_t next = std::max(full_at, now_ns) + step;
  // At 240 a minute a step is 0.25 s: 240 calls at one instant reach now + 60 s, and the next
  // would need 60.25 s. It is refused with full_at unchanged, and its 0.25 s wait rounds up to 1.
  if (next - now_ns > window) {
    const std::int64_t wait_ns = next - now_ns - window;
    return std::max<std::int64_t>(1, (wait_ns + 999'999'999) / 1'000'000'000);
  }
  full_at = next;
  // The overflow budget has no slot, hence no place in the heap.
  if (i != kNone) {
    // A slot just added at the end may have to rise, one whose time moved on may have to sink.
    // SiftUp updates heap_at, so the second call reads it afresh.
    SiftUp(slots_[i].heap_at);
    SiftDown(slots_[i].heap_at);
  }
  return 0;
}

RateLimiter::RateLimiter(Limits limits)
    : limits_(limits), clients_(limits.slots, limits.per_address), names_(limits.slots, limits.per_name) {}

namespace {
std::int64_t Nanoseconds(RateLimiter::Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
}
}  // namespace

int RateLimiter::TakeClient(const std::string& client, Clock::time_point now, std::string_view scope) {
  const auto key = ClientKeyOf(client);
  // The server's own class keeps the key 0 it always had.
  const std::uint64_t scope_hash =
      scope.empty() ? 0 : static_cast<std::uint64_t>(std::hash<std::string_view>{}(scope)) | 1;
  std::lock_guard lock(mutex_);
  return clients_.Take(key, scope_hash, Nanoseconds(now));
}

int RateLimiter::TakeName(const std::string& client, const std::string& name, Clock::time_point now) {
  const auto key = ClientKeyOf(client);
  // Never 0, which no name may share with the clients table's keys.
  const std::uint64_t name_hash = static_cast<std::uint64_t>(std::hash<std::string>{}(name)) | 1;
  std::lock_guard lock(mutex_);
  return names_.Take(key, name_hash, Nanoseconds(now));
}

// Needs no lock: it reads only capacities, which stay as the constructor set them.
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

// The limits as tables, on a clock of our own: what the limiter remembers under a flood of
// other keys, the budget newcomers share when it cannot make room, time that only goes
// forward, the connections of one client, and the proxy headers that say who the client is.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "server/handlers.h"
#include "server/rate_limit.h"
#include "server/sqlite_store.h"
#include "server/static_site.h"
#include "tests/server/support/entries.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace std::chrono_literals;
using Tick = vkc::RateLimiter::Clock::time_point;

// Any point will do: the limiter only ever compares times it was given.
const Tick kStart = Tick(1000h);

std::string V4(std::uint32_t i) {
  return "10." + std::to_string((i >> 16) & 0xFF) + "." + std::to_string((i >> 8) & 0xFF) + "." +
         std::to_string(i & 0xFF);
}

// Each table of the limiter, seen the same way: a key taken once, and the budget it has.
struct Table {
  const char* what;
  int budget;  // a minute's
  std::function<int(vkc::RateLimiter&, std::uint32_t key, Tick)> take;
};

const Table kTables[] = {
    {"clients", 240, [](vkc::RateLimiter& l, std::uint32_t key, Tick t) { return l.TakeClient(V4(key), t); }},
    // One client's names, and one name from many clients: both are keys of their own.
    {"names", 5,
     [](vkc::RateLimiter& l, std::uint32_t key, Tick t) {
       return l.TakeName(V4(key % 1000), "はなこ" + std::to_string(key / 1000), t);
     }},
};

// A drained key stays drained however many others arrive after it: the table makes room only
// with a slot whose budget is whole again, and past that the newcomers share one budget.
TEST(RateLimiter, ADrainedClientAndADrainedNameStayDrainedUnder100000OtherKeys) {
  for (const auto& table : kTables) {
    SCOPED_TRACE(table.what);
    vkc::RateLimiter limiter({.per_address = 240, .per_name = 5, .slots = 65536});
    const std::size_t bytes = limiter.MemoryBytes();
    EXPECT_LE(bytes, 6u << 20) << "the bound the guide gives: 6 MiB for both tables";
    constexpr std::uint32_t kDrained = 0xFFFFFF;
    Tick now = kStart;
    for (int i = 0; i < table.budget; ++i) ASSERT_EQ(table.take(limiter, kDrained, now), 0) << i;
    const int told = table.take(limiter, kDrained, now);
    ASSERT_GT(told, 0);

    // 100,000 others, each once, in the next tenth of a second: the table fills, and then
    // every newcomer draws on the one overflow budget, which is the size of one key's.
    int taken = 0;
    for (std::uint32_t key = 0; key < 100'000; ++key) {
      taken += table.take(limiter, key, now) == 0;
      now += 1us;
    }
    EXPECT_EQ(taken, 65'535 + table.budget) << "each free slot once, then one budget for all the rest";
    EXPECT_EQ(limiter.MemoryBytes(), bytes);

    EXPECT_GT(table.take(limiter, kDrained, now), 0) << "forgotten under the flood";
    EXPECT_GT(table.take(limiter, 200'000, now), 0) << "a newcomer meanwhile shares the spent overflow";
    // Told when, it gets then what refilled since it was drained, and no more.
    now = kStart + std::chrono::seconds(told);
    int burst = 0;
    while (table.take(limiter, kDrained, now) == 0) ++burst;
    EXPECT_EQ(burst, told * table.budget / 60);
  }
}

// Newcomers share one budget while every slot still holds one being spent; as soon as a slot's
// budget is whole again it makes room, and the newcomer there has a whole budget of its own.
TEST(RateLimiter, NewcomersShareTheOverflowUntilASlotIsWholeAgain) {
  // Two slots, two entries a minute: an entry's worth refills in 30 s.
  vkc::RateLimiter limiter({.per_address = 2, .per_name = 0, .slots = 2});
  const auto take = [&](const char* client, Tick at) { return limiter.TakeClient(client, at); };
  const struct {
    const char* client;
    std::chrono::seconds at;
    int wait;  // 0: taken
    const char* why;
  } steps[] = {
      {"192.0.2.1", 0s, 0, "a: the first slot"},
      {"192.0.2.1", 0s, 0, "a: its budget spent"},
      {"192.0.2.2", 0s, 0, "b: the second slot, half its budget spent"},
      {"192.0.2.3", 0s, 0, "c: the table is full, the overflow"},
      {"192.0.2.4", 0s, 0, "d: the overflow, now spent"},
      {"192.0.2.5", 0s, 30, "e: no slot can go, the overflow is spent"},
      {"192.0.2.3", 1s, 29, "c is still no one the table knows"},
      {"192.0.2.5", 30s, 0, "e: b's budget is whole again, e takes its slot"},
      {"192.0.2.5", 30s, 0, "e: a whole budget of its own"},
      {"192.0.2.5", 30s, 30, "e: and no more"},
      {"192.0.2.1", 29s, 1, "a, drained at 0, was never dropped"},
      {"192.0.2.1", 30s, 0, "a: one entry's worth back"},
      {"192.0.2.2", 31s, 0, "b: forgotten, so the overflow, an entry's worth back"},
      {"192.0.2.6", 31s, 29, "f: the overflow, spent again"},
  };
  for (const auto& s : steps) EXPECT_EQ(take(s.client, kStart + s.at), s.wait) << s.why;
  EXPECT_EQ(limiter.ClientsRemembered(), 2u);
}

// A table of a few slots, filled out of order and renewed: a newcomer is let in exactly when a
// slot's budget is whole again, and the slot that goes is the one that filled up first, however
// the takes since have moved the slots about. A slot that went is forgotten (its client then
// draws on the overflow); every other one still holds what its client spent.
TEST(RateLimiter, ANewcomerTakesTheSlotWholeFirstExactlyWhenItIsWhole) {
  // Four slots, two entries a minute: an entry's worth refills in 30 s, a whole budget in 60 s.
  vkc::RateLimiter limiter({.per_address = 2, .per_name = 0, .slots = 4});
  const struct {
    const char* client;
    std::chrono::seconds at;
    int wait;  // 0: taken
    const char* why;
  } steps[] = {
      {"192.0.2.1", 0s, 0, "a: whole again at 30"},
      {"192.0.2.1", 0s, 0, "a: drained, whole again at 60"},
      {"192.0.2.2", 10s, 0, "b: whole again at 40, before a though it came after"},
      {"192.0.2.3", 20s, 0, "c"},
      {"192.0.2.3", 20s, 0, "c: whole again at 80"},
      {"192.0.2.4", 25s, 0, "d: whole again at 55; the table is full"},
      {"192.0.2.10", 25s, 0, "x: the overflow"},
      {"192.0.2.10", 25s, 0, "x: the overflow, spent until 55"},
      {"192.0.2.11", 25s, 30, "y: no slot is whole, the overflow is spent"},
      {"192.0.2.11", 39s, 16, "y: a second before b is whole"},
      {"192.0.2.11", 40s, 0, "y: b is whole, y takes its slot"},
      {"192.0.2.2", 40s, 15, "b: forgotten, so the spent overflow's wait"},
      {"192.0.2.1", 41s, 0, "a: one entry's worth back; whole again at 90"},
      {"192.0.2.12", 54s, 1, "z: a second before d is whole"},
      {"192.0.2.12", 55s, 0, "z: d is whole, z takes its slot"},
      {"192.0.2.4", 55s, 0, "d: forgotten, the overflow's last entry"},
      {"192.0.2.4", 55s, 30, "d: forgotten, the overflow spent"},
      {"192.0.2.11", 70s, 0, "y: whole at 70 and taking again: whole again at 100, not the first to go"},
      {"192.0.2.13", 79s, 6, "w: a second before c is whole"},
      {"192.0.2.13", 80s, 0, "w: c is whole, w takes its slot (not y, which was first before it took again)"},
      {"192.0.2.3", 80s, 5, "c: forgotten"},
      {"192.0.2.11", 80s, 0, "y: still known, an entry's worth left"},
      {"192.0.2.11", 80s, 20, "y: and then drained"},
  };
  for (const auto& s : steps) EXPECT_EQ(limiter.TakeClient(s.client, kStart + s.at), s.wait) << s.why;
  EXPECT_EQ(limiter.ClientsRemembered(), 4u);
}

// A bucket refills evenly and never past its whole budget: idle time is not banked.
TEST(RateLimiter, IdleTimeRefillsTheBudgetAndNeverMoreThanIt) {
  const struct {
    std::chrono::nanoseconds idle;
    int burst;  // taken at once after `idle`
  } cases[] = {
      {0s, 0}, {249ms, 0}, {250ms, 1}, {10s, 40}, {59s, 236}, {60s, 240}, {1h, 240}, {24h, 240},
  };
  for (const auto& c : cases) {
    vkc::RateLimiter limiter({.per_address = 240, .per_name = 0, .slots = 16});
    int drained = 0;
    while (limiter.TakeClient("192.0.2.1", kStart) == 0) ++drained;
    ASSERT_EQ(drained, 240);
    int burst = 0;
    while (limiter.TakeClient("192.0.2.1", kStart + c.idle) == 0 && burst < 100'000) ++burst;
    EXPECT_EQ(burst, c.burst) << std::chrono::duration<double>(c.idle).count() << " s idle";
  }
}

// The limits run on time that only goes forward. The wall clock set back an hour (or on an
// hour) changes nothing: a drained client is let in when Retry-After said, not an hour later,
// and no sooner.
class SteppedClock final : public vkc::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return wall; }
  std::chrono::steady_clock::time_point Monotonic() const override { return monotonic; }
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point(1'800'000'000s);
  std::chrono::steady_clock::time_point monotonic = std::chrono::steady_clock::time_point(5000h);
};

TEST(RateLimiter, AWallClockSetBackOrOnNeitherHoldsNorFreesADrainedClient) {
  for (const auto step : {-1h, 1h}) {
    SCOPED_TRACE(step.count());
    const TempDir dir;
    vkc::SqliteStore store(dir.File("s.sqlite"), true);
    SteppedClock clock;
    vkc::ContestConfig config;
    config.limits.per_address = 3;
    vkc::Handlers handlers(store, clock, config);
    int sent = 0;
    const auto post = [&] {
      vkc::Request r;
      r.method = "POST";
      r.path = "/cgi-bin/vkn_k_oubo.cgi";
      r.peer = "192.0.2.1";
      r.body = server_test::EntryBody("n" + std::to_string(sent++), 10);
      return handlers.Handle(r);
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(post().status, 200);
    const auto refused = post();
    ASSERT_EQ(refused.status, 429);
    std::string retry_after;
    for (const auto& [name, value] : refused.headers) {
      if (name == "Retry-After") retry_after = value;
    }
    ASSERT_EQ(retry_after, "20");
    clock.wall += step;
    EXPECT_EQ(post().status, 429) << "the wall clock moved, no time passed";
    clock.wall += 20s;
    clock.monotonic += 20s;
    EXPECT_EQ(post().status, 200) << "when Retry-After said";
    EXPECT_EQ(post().status, 429);
  }
}

// Connections are counted per client as the limiter counts: an IPv6 host has a whole /64, so
// its addresses are one client; each IPv4 address is one, however it is written.
TEST(ConnectionCounts, OneClientPerIPv4AddressAndPerIPv6Slash64) {
  vkc::ConnectionCounts counts(200);
  std::vector<vkc::ConnectionCounts::Key> opened;
  const auto open = [&](const std::string& address) {
    opened.push_back(vkc::ClientKeyOf(address));
    return counts.Open(opened.back());
  };
  char address[64];
  for (int i = 1; i <= 200; ++i) {
    std::snprintf(address, sizeof address, "2001:db8:1:2:%x::%x", i, i);
    ASSERT_TRUE(open(address)) << address;
  }
  const struct {
    const char* address;
    bool taken;
  } cases[] = {
      {"2001:db8:1:2::ffff", false},  // the 201st of the /64, by any address in it
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", false},
      {"2001:db8:1:3::1", true},       // the next /64
      {"2001:db8:1:1:ffff::1", true},  // the one before
      {"192.0.2.1", true},
      {"::ffff:192.0.2.1", true},  // the same IPv4 client: its second
      {"192.0.2.2", true},
  };
  for (const auto& c : cases) EXPECT_EQ(open(c.address), c.taken) << c.address;
  EXPECT_EQ(counts.Of(vkc::ClientKeyOf("192.0.2.1")), 2u);
  EXPECT_EQ(counts.Of(vkc::ClientKeyOf("2001:db8:1:2::1")), 202u) << "refused ones are counted until closed";
  // Closing one lets one more in, by any address of the /64; closing each leaves nothing behind.
  for (int i = 0; i < 3; ++i) {
    counts.Close(opened.front());
    opened.erase(opened.begin());
  }
  EXPECT_TRUE(open("2001:db8:1:2:abcd::1"));
  EXPECT_FALSE(open("2001:db8:1:2:abcd::2"));
  for (const auto& key : opened) counts.Close(key);
  EXPECT_EQ(counts.Clients(), 0u);
}

// Who the client is, behind a trusted proxy: the last hop, as proxies write it.
TEST(ProxyHeaders, TheLastHopAsProxiesWriteItOrXRealIpWhenThatIsAll) {
  const struct {
    std::string peer;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string trusted;
    std::string client;
  } cases[] = {
      {"10.0.0.1", {{"x-forwarded-for", "203.0.113.5:4711"}}, "10.0.0.1", "203.0.113.5"},
      {"10.0.0.1", {{"x-forwarded-for", "[2001:db8::1]:443"}}, "10.0.0.1", "2001:db8::1"},
      {"10.0.0.1", {{"x-forwarded-for", "[2001:db8::1]"}}, "10.0.0.1", "2001:db8::1"},
      {"10.0.0.1", {{"x-forwarded-for", "2001:db8::1"}}, "10.0.0.1", "2001:db8::1"},
      {"10.0.0.1", {{"x-forwarded-for", "6.6.6.6:1, [2001:db8::5]:80"}}, "10.0.0.1", "2001:db8::5"},
      {"10.0.0.1", {{"x-forwarded-for", "6.6.6.6,\t203.0.113.5:80 "}}, "10.0.0.1", "203.0.113.5"},
      // Two header lines, joined as the request was read: the last line's last hop.
      {"10.0.0.1", {{"x-forwarded-for", "6.6.6.6, 7.7.7.7, 203.0.113.9"}}, "10.0.0.1", "203.0.113.9"},
      // X-Real-IP when that is all the proxy sent; X-Forwarded-For first when both are there.
      {"10.0.0.1", {{"x-real-ip", "203.0.113.7"}}, "10.0.0.1", "203.0.113.7"},
      {"10.0.0.1", {{"x-real-ip", "[2001:db8::7]:1"}}, "10.0.0.1", "2001:db8::7"},
      {"10.0.0.1", {{"x-real-ip", "203.0.113.7"}, {"x-forwarded-for", "203.0.113.8"}}, "10.0.0.1", "203.0.113.8"},
      {"192.0.2.1", {{"x-real-ip", "203.0.113.7"}}, "10.0.0.1", "192.0.2.1"},
      // Not an address as any proxy writes one: the proxy's own.
      {"10.0.0.1", {{"x-forwarded-for", "203.0.113.5:"}}, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", {{"x-forwarded-for", "203.0.113.5:123456"}}, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", {{"x-forwarded-for", "203.0.113.5:80x"}}, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", {{"x-forwarded-for", "[2001:db8::1"}}, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", {{"x-forwarded-for", "[2001:db8::1]x"}}, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", {{"x-forwarded-for", "[203.0.113.5]:80"}}, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", {{"x-forwarded-for", "host.example:80"}}, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", {{"x-forwarded-for", "unknown"}}, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", {{"x-real-ip", ""}}, "10.0.0.1", "10.0.0.1"},
      // A trusted range not on a byte boundary: 172.16.0.0 to 172.31.255.255.
      {"172.17.0.1", {{"x-forwarded-for", "203.0.113.5"}}, "172.16.0.0/12", "203.0.113.5"},
      {"172.31.255.255", {{"x-forwarded-for", "203.0.113.5"}}, "172.16.0.0/12", "203.0.113.5"},
      {"172.32.0.1", {{"x-forwarded-for", "203.0.113.5"}}, "172.16.0.0/12", "172.32.0.1"},
      {"172.15.255.255", {{"x-forwarded-for", "203.0.113.5"}}, "172.16.0.0/12", "172.15.255.255"},
      {"2001:db8:0:f::1", {{"x-forwarded-for", "203.0.113.5"}}, "2001:db8::/60", "203.0.113.5"},
      {"2001:db8:0:10::1", {{"x-forwarded-for", "203.0.113.5"}}, "2001:db8::/60", "2001:db8:0:10::1"},
      {"10.0.0.3", {{"x-forwarded-for", "203.0.113.5"}}, "10.0.0.2/31", "203.0.113.5"},
      {"10.0.0.4", {{"x-forwarded-for", "203.0.113.5"}}, "10.0.0.2/31", "10.0.0.4"},
  };
  for (const auto& c : cases) {
    vkc::Request r;
    r.peer = c.peer;
    for (const auto& [name, value] : c.headers) r.headers[name] = value;
    EXPECT_EQ(vkc::ClientAddress(r, {*vkc::AddressRange::Parse(c.trusted)}), c.client)
        << c.peer << " / " << (c.headers.empty() ? "" : c.headers.back().second) << " / " << c.trusted;
  }
}

// The game's files whose names carry a content hash are kept for a year, and only those: the
// real build names them with 12 hex digits.
TEST(StaticSiteNames, ContentHashesOfEightOrMoreHexDigitsOnly) {
  const struct {
    const char* name;
    bool hashed;
  } cases[] = {
      {"game.0123abcd.js", true},
      {"game.3fa29c1d4e5b.wasm", true},
      {"data/words.3FA29C1D4E5B.bin", true},
      {"game.3fa29c1d4e5b.js.map", false},
      {"game.0123abc.js", false},
      {"game.3fa29c1d4e5g.js", false},
      {"game.js", false},
      {"index.html", false},
      {".0123abcd.js", false},
      {"manifest.webmanifest", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vkc::HasContentHash(c.name), c.hashed) << c.name;
}

// "*" stands for every coding the client did not name, gzip as much as brotli.
TEST(StaticSiteCoding, AnyCodingCountsForEachBodyThereIs) {
  const struct {
    const char* accept;
    bool gzip, brotli;
    vkc::Coding chosen;
  } cases[] = {
      {"*", true, false, vkc::Coding::kGzip},
      {"*", false, true, vkc::Coding::kBrotli},
      {"*", true, true, vkc::Coding::kBrotli},
      {"*", false, false, vkc::Coding::kIdentity},
      {"*;q=0", true, true, vkc::Coding::kIdentity},
      {"gzip;q=0, *", true, false, vkc::Coding::kIdentity},
      {"br, *;q=0", true, true, vkc::Coding::kBrotli},
      {"br, *;q=0", true, false, vkc::Coding::kIdentity},
      {"deflate, *;q=0.5", true, false, vkc::Coding::kGzip},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vkc::ChooseCoding(c.accept, c.gzip, c.brotli), c.chosen) << c.accept << " " << c.gzip << c.brotli;
  }
}

// The ranking's JSON is written straight into its body, and is byte for byte what the export's
// tree writes: keys, numbers, and every name however odd, invalid UTF-8 replaced as there.
TEST(RankingJson, TheBodyIsWhatTheTreeWritesForEveryName) {
  std::vector<vkc::RankedRow> rows;
  int rank = 0;
  for (const std::string& name :
       {std::string("はなこ"), std::string("\"q\""), std::string("a\\b"), std::string("tab\there"),
        std::string("nul\0x", 5), std::string("\x01\x1f\x7f"), std::string("\xff\xfe"), std::string("\xe3\x81"),
        std::string("</script>"), std::string(), std::string("ＡＢ　")}) {
    ++rank;
    rows.push_back({rank, {name, 100 - rank, rank % 2 == 0 ? "260307" : "000000"}});
  }
  rows.push_back({rank, {"tie", 100 - rank, "991231"}});
  for (const auto& these : {std::vector<vkc::RankedRow>{}, std::vector<vkc::RankedRow>{rows.front()}, rows}) {
    EXPECT_EQ(vkc::RankingJsonText(these),
              vkc::RankingAsJson(these).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

}  // namespace

/*
 * Works out the web addresses pupils can open. MachineAddresses lists the machine's IPv4 and IPv6
 * addresses as numeric text with flags, and PupilAddresses turns such a list and the listening
 * address into page URLs. It takes the list as an argument, so it asks the system nothing itself.
 */
#include "server/addresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace vkc {

std::vector<NetworkAddress> MachineAddresses() {
  std::vector<NetworkAddress> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, ::freeifaddrs);
  for (const ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
    // An interface may have no address, and on Linux the list also holds link-layer entries, which
    // the family check drops.
    if (at->ifa_addr == nullptr) continue;
    const int family = at->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    char host[NI_MAXHOST] = "";
    const socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::getnameinfo(at->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    NetworkAddress a;
    a.interface_name = at->ifa_name != nullptr ? at->ifa_name : "";
    a.ipv6 = family == AF_INET6;
    a.address = host;
    // getnameinfo names a link-local address's interface ("fe80::1%eth0"): the address alone.
    if (const auto percent = a.address.find('%'); percent != std::string::npos) a.address.resize(percent);
    // An interface switched on with its cable out is typically UP but not RUNNING.
    a.running = (at->ifa_flags & IFF_UP) != 0 && (at->ifa_flags & IFF_RUNNING) != 0;
    a.loopback = (at->ifa_flags & IFF_LOOPBACK) != 0;
    found.push_back(a);
  }
  return found;
}

std::vector<std::string> PupilAddresses(const std::string& listening, const std::vector<NetworkAddress>& machine) {
  // The last colon is the one before the port: "[::]:8080" splits into "[::]" and "8080".
  const auto colon = listening.rfind(':');
  if (colon == std::string::npos) return {};
  const std::string host = listening.substr(0, colon);
  const std::string port = listening.substr(colon + 1);
  const auto page = [&](const NetworkAddress& a) {
    return "http://" + (a.ipv6 ? "[" + a.address + "]" : a.address) + ":" + port + "/play/";
  };
  const bool every_v4 = host == "0.0.0.0";
  const bool every = host == "[::]";  // IPv6 and, on Linux by default, IPv4 too
  if (!every_v4 && !every) return {"http://" + host + ":" + port + "/play/"};

  const auto link_local = [](const NetworkAddress& a) {
    // fe80::/10 fixes the first ten bits, so the third hex digit runs from 8 to b.
    return a.ipv6 && a.address.size() >= 4 && (a.address.compare(0, 3, "fe8") == 0 || a.address.compare(0, 3, "fe9") == 0 ||
                                                a.address.compare(0, 3, "fea") == 0 || a.address.compare(0, 3, "feb") == 0);
  };
  std::vector<std::string> pages;
  const auto add = [&](bool want_loopback) {
    for (const bool ipv6 : {false, true}) {
      if (ipv6 && every_v4) continue;
      for (const auto& a : machine) {
        if (a.ipv6 != ipv6 || !a.running || a.loopback != want_loopback || link_local(a)) continue;
        const std::string shown = page(a);
        if (std::find(pages.begin(), pages.end(), shown) == pages.end()) pages.push_back(shown);
      }
    }
  };
  add(false);
  // Loopback pages work on this machine alone, so they are added when no network gave a page.
  if (pages.empty()) add(true);
  // Not even a loopback interface: the address every machine has for itself.
  if (pages.empty()) pages.push_back("http://" + std::string(every_v4 ? "127.0.0.1" : "[::1]") + ":" + port + "/play/");
  return pages;
}

}  // namespace vkc

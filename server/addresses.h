// The addresses pupils type or scan: each of the machine's own network addresses with the
// server's port and /play/. A server listening on every address (0.0.0.0, [::]) is reached
// through each network the machine is on; 0.0.0.0 itself leads nowhere.
#pragma once

#include <string>
#include <vector>

namespace vkc {

struct NetworkAddress {
  std::string interface_name;
  bool ipv6 = false;
  std::string address;  // numeric: "192.168.1.20", "2001:db8::20"
  bool running = false;  // up, with a link
  bool loopback = false;
};

/// This machine's addresses now (getifaddrs).
std::vector<NetworkAddress> MachineAddresses();

/// The pages pupils open ("http://192.168.1.20:8080/play/"), for a server listening on
/// `listening` as BindListener shows it ("0.0.0.0:8080", "[::]:8080", "127.0.0.1:8080"): that
/// address itself unless it is every address; then each running, non-loopback address of the
/// machine of the family listened on (IPv4 first; IPv6 link-local ones left out, since a URL
/// cannot name their interface), or loopback if that is all there is.
std::vector<std::string> PupilAddresses(const std::string& listening, const std::vector<NetworkAddress>& machine);

}  // namespace vkc

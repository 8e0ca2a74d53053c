// How a second start of the game brings the running one forward: a Unix socket beside the
// lock file, which the copy holding the lock listens on. It is a way in to nobody else: the
// socket is the player's alone (mode 0600), a peer of another user is hung up on unread, and
// nothing but the one fixed message is understood, read from a buffer of its size.
#pragma once

#include <string>

namespace raise_channel {

/// The one message: "bring your window to the front".
inline constexpr char kMessage[] = "raise\n";

/// The socket that goes with a lock file: its name with ".lock" replaced by ".raise".
std::string SocketPathFor(const std::string& lock_path);

/// Listens at `socket_path` (the copy that holds the lock: a socket of this user left there by
/// a copy that died is replaced; another user's socket or file there is left alone, and -1). The listening descriptor, non-blocking and close-on-exec, or -1.
int Listen(const std::string& socket_path);

/// Takes one waiting connection from `listen_fd` and reads what it sends, waiting up to
/// `wait_ms` for it. True only for a peer of this user that sent exactly kMessage.
bool AcceptRaise(int listen_fd, int wait_ms = 200);

/// The second copy: asks the copy listening at `socket_path` to come forward, when that is a
/// socket of this user (nothing else is connected to). True when the message was handed over;
/// the caller exits either way.
bool AskToRaise(const std::string& socket_path);

}  // namespace raise_channel

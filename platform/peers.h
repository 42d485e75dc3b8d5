// Messages between running copies of the program for one game, in place of
// messages sent to other programs' windows. Each copy listens on a datagram
// socket of its own in the user's runtime folder ($XDG_RUNTIME_DIR, else a
// private folder under /tmp), named after the game's settings names (the
// REG_GLOBAL and REG_LOCAL texts) and the copy's process id; a copy sends to
// every other copy of the same game. Only this user's copies are peers: the
// folder is the user's own, and a message from another user is dropped.
// Nothing here ever waits: sends that cannot go at once are dropped, and the
// message retrieval takes what has arrived.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32.h"

// One message between copies: a window message for the peer's windows whose
// title equals `title` (compared as the receiver decides).
struct TPeerMessage {
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  std::string title;  // Shift-JIS, at most kPeerTitleMax bytes
};

// The longest title a message carries, in bytes (a window title read into
// 2,048 bytes).
constexpr size_t kPeerTitleMax = 2047;

// The wire form: "OVPR", u16 version 1, u16 title length n, u32 message,
// u32 wParam, u32 lParam (little-endian), then the n title bytes.
constexpr size_t kPeerHeaderSize = 20;
std::string PeerEncodeMessage(const TPeerMessage& m);
// The reader of what a peer sent: false for anything but exactly one
// well-formed message of a number peers may send (the start-up notice).
bool PeerParseMessage(const uint8_t* data, size_t size, TPeerMessage* out);

// The runtime folder: $XDG_RUNTIME_DIR when it names a folder, else
// /tmp/ovrani-<uid>, made with mode 0700 and used only while it is a real
// folder of this user with no access for others. "" when there is none.
std::string PeerRuntimeFolder();

// Starts listening for the game (`global`, `local`: Shift-JIS settings
// names); messages that arrive are handed to `receive` by the message
// retrieval (PeekMessageA), on the window thread. False when the socket
// cannot be made (the copy then receives nothing). The socket goes at exit.
bool PeerListen(const char* global, const char* local, void (*receive)(const TPeerMessage& m));
// Sends the message to every other listening copy of the game; answers how
// many took it. Sockets left behind by copies that ended are removed.
int PeerSendToAll(const char* global, const char* local, const TPeerMessage& m);
// Hands what has arrived to the receiver (the message retrieval calls it).
void PeerDeliverPending();
// Stops listening and removes this copy's socket.
void PeerClose();

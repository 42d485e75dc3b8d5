// The external debugger's link: window messages between this program and a
// debugger, carried over one AF_UNIX SOCK_SEQPACKET socket instead of the
// desktop's message queues. The debugger makes a socket pair, keeps one end
// and hands the other to the program it starts ("/DEBUG:" and the
// descriptor's number on the command line). Both ends speak the same frames
// and use this code.
//
// A frame is one packet, little-endian: "OVDB", u32 kind (1 send, 2 reply,
// 3 post), u32 sequence, u32 message, u32 wParam, u32 lParam, u32 data
// length n (at most kLinkDataMax), then the n data bytes. A send is answered
// by exactly one reply with the same sequence and message, whose lParam is
// the handler's result; a post is not answered. The side that sends waits for
// the reply and, while it waits, serves the frames the other side sends, so
// two sends that cross never wait for each other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr char kLinkMagic[4] = {'O', 'V', 'D', 'B'};
constexpr size_t kLinkHeaderSize = 28;
constexpr size_t kLinkDataMax = 65536;

enum : uint32_t {
  kLinkSend = 1,
  kLinkReply = 2,
  kLinkPost = 3,
};

struct TLinkFrame {
  uint32_t kind = 0;
  uint32_t sequence = 0;
  uint32_t message = 0;
  uint32_t wparam = 0;
  uint32_t lparam = 0;
  std::string data;
};

// The packet of a frame (data beyond kLinkDataMax is cut).
std::string LinkEncodeFrame(const TLinkFrame& frame);
// False for anything but exactly one well-formed frame: the magic, a known
// kind, a length within kLinkDataMax that matches the packet's size.
bool LinkParseFrame(const uint8_t* bytes, size_t size, TLinkFrame* out);

// One end of a link. `serve` handles a send or post of the other side and
// answers the result of a send; `closed` hears once that the link went (the
// other side ended or sent something that is not a frame stream).
struct TLinkEnd {
  int fd = -1;
  uint32_t next_sequence = 1;
  // Replies that arrived for a send further out than the one waited for.
  std::vector<std::pair<uint32_t, uint32_t>> early_replies;
  uint32_t (*serve)(const TLinkFrame& frame, void* context) = nullptr;
  void (*closed)(void* context) = nullptr;
  void* context = nullptr;
};

// Takes the descriptor as this end: only a connected AF_UNIX SOCK_SEQPACKET
// socket whose peer is this user is accepted (any other number from a
// command line is never written to). The descriptor is made non-blocking and
// close-on-exec, so programs started later do not hold the link open.
bool LinkEndOpen(TLinkEnd* end, int fd);
bool LinkEndIsOpen(const TLinkEnd& end);
// Closes the descriptor (the other side sees the link go); `closed` is not
// called.
void LinkEndClose(TLinkEnd* end);

// Sends a frame and waits for its reply, serving the other side meanwhile.
// False (result untouched) when the link is or went closed.
bool LinkEndSend(TLinkEnd* end, uint32_t message, uint32_t wparam, uint32_t lparam, const std::string& data,
                 uint32_t* result);
// Sends a frame that is not answered; false when the link is closed.
bool LinkEndPost(TLinkEnd* end, uint32_t message, uint32_t wparam, uint32_t lparam, const std::string& data);
// Serves every frame that has arrived, without waiting. Answers how many
// were served, -1 when the link is closed.
int LinkEndServePending(TLinkEnd* end);
// Waits at most `ms` milliseconds of real time for something to arrive;
// true when something did (or the link went).
bool LinkEndWait(TLinkEnd* end, int ms);

// The program's own end, served by the message retrieval (PeekMessageA)
// before anything else is taken, as messages sent from another program are.
// Null: none.
void SetDebugLinkEnd(TLinkEnd* end);
void DebugLinkDeliverPending();

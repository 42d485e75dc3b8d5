/*
 * Carries numbered request, reply and post frames over a packet socket, one frame to a packet.
 * LinkEndSend writes a request and then loops, reading packets until the reply with its sequence
 * turns up and passing other frames to Handle, which runs the end's callback and writes the
 * answer. That callback may send in turn, so waits can nest on one end; early_replies passes a
 * reply read by an inner wait to the outer one. LinkEndServePending does the same reading without
 * waiting, and MarkClosed is where a link found dead is retired.
 */
#include "platform/debug_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Replies kept for sends further out; a peer that answers what was never
// asked cannot grow this.
constexpr size_t kEarlyRepliesMax = 64;
// How long one wait for the other side sleeps before looking again.
constexpr int kWaitSliceMs = 100;
// Frames served by one look at the link: a peer that never stops sending
// cannot keep the window's messages from their turn.
constexpr int kServeBatchMax = 256;

TLinkEnd* g_program_end = nullptr;

// Shifts fix the byte order whatever the host's is: 0x0102 goes out as 02 01 00 00.
void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void MarkClosed(TLinkEnd* end) {
  if (end->fd < 0) return;
  close(end->fd);
  // The descriptor is cleared before the callback runs, so the callback sees a closed end and a
  // second MarkClosed returns at once, which keeps the notice to one per opened link.
  end->fd = -1;
  end->early_replies.clear();
  if (end->closed) end->closed(end->context);
}

// Whether the other side has gone (a zero-length read is also what an empty
// packet gives, so the hang-up itself is asked).
bool PeerHungUp(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

enum class TRead { Frame, Nothing, Skipped, Closed };

// One packet, if one has arrived. A packet that is not a frame (too long, a
// bad magic or size) is skipped: the stream itself stays usable.
TRead ReadOne(TLinkEnd* end, TLinkFrame* frame) {
  if (end->fd < 0) return TRead::Closed;
  // The largest frame is 28 + 65536 = 65564 bytes and the buffer holds one more. With MSG_TRUNC,
  // recv reports a packet's real length even when it was cut, so an oversized one shows up in the
  // size checks below. Nested reads on a thread can share the buffer because LinkParseFrame copies
  // the data out before a handler runs.
  thread_local std::vector<uint8_t> buffer(kLinkHeaderSize + kLinkDataMax + 1);
  const ssize_t n = recv(end->fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return TRead::Nothing;
    MarkClosed(end);
    return TRead::Closed;
  }
  if (n == 0) {
    if (PeerHungUp(end->fd)) {
      MarkClosed(end);
      return TRead::Closed;
    }
    return TRead::Skipped;
  }
  if (static_cast<size_t>(n) > buffer.size()) return TRead::Skipped;
  return LinkParseFrame(buffer.data(), static_cast<size_t>(n), frame) ? TRead::Frame : TRead::Skipped;
}

bool WriteFrame(TLinkEnd* end, const TLinkFrame& frame) {
  const std::string bytes = LinkEncodeFrame(frame);
  for (;;) {
    if (end->fd < 0) return false;
    // A packet socket takes a frame whole or not at all, so a retry sends it again from its first
    // byte. MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = send(end->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(bytes.size())) return true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // The other side's queue is full: wait until it reads (or goes).
      pollfd p{end->fd, POLLOUT, 0};
      if (poll(&p, 1, kWaitSliceMs) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) {
        MarkClosed(end);
        return false;
      }
      continue;
    }
    MarkClosed(end);
    return false;
  }
}

void KeepReply(TLinkEnd* end, const TLinkFrame& frame) {
  // At the limit the oldest reply gives way, so the newest is always kept.
  if (end->early_replies.size() >= kEarlyRepliesMax) end->early_replies.erase(end->early_replies.begin());
  end->early_replies.emplace_back(frame.sequence, frame.lparam);
}

// A frame of the other side: its send answered, its post handled, a reply
// kept for the wait it belongs to.
void Handle(TLinkEnd* end, const TLinkFrame& frame) {
  if (frame.kind == kLinkReply) {
    KeepReply(end, frame);
    return;
  }
  // The handler may call LinkEndSend on this same end, or the link may close while it runs;
  // WriteFrame then finds fd at -1 and drops the reply. Without a handler a send is still
  // answered, with 0, so the other side does not wait forever.
  const uint32_t result = end->serve ? end->serve(frame, end->context) : 0;
  if (frame.kind != kLinkSend) return;
  TLinkFrame reply;
  reply.kind = kLinkReply;
  reply.sequence = frame.sequence;
  reply.message = frame.message;
  reply.lparam = result;
  WriteFrame(end, reply);
}

bool TakeEarlyReply(TLinkEnd* end, uint32_t sequence, uint32_t* result) {
  for (auto it = end->early_replies.begin(); it != end->early_replies.end(); ++it) {
    if (it->first != sequence) continue;
    if (result) *result = it->second;
    end->early_replies.erase(it);
    return true;
  }
  return false;
}

uint32_t NextSequence(TLinkEnd* end) {
  uint32_t s = end->next_sequence++;
  // Sequence 0 is passed over when the counter wraps: 0xFFFFFFFF is followed by 1.
  if (s == 0) s = end->next_sequence++;
  return s;
}

TLinkFrame NewFrame(TLinkEnd* end, uint32_t kind, uint32_t message, uint32_t wparam, uint32_t lparam,
                    const std::string& data) {
  TLinkFrame frame;
  frame.kind = kind;
  frame.sequence = NextSequence(end);
  frame.message = message;
  frame.wparam = wparam;
  frame.lparam = lparam;
  frame.data = data;
  return frame;
}

}  // namespace

std::string LinkEncodeFrame(const TLinkFrame& frame) {
  const size_t n = frame.data.size() > kLinkDataMax ? kLinkDataMax : frame.data.size();
  std::string out(kLinkMagic, sizeof kLinkMagic);
  Put32(&out, frame.kind);
  Put32(&out, frame.sequence);
  Put32(&out, frame.message);
  Put32(&out, frame.wparam);
  Put32(&out, frame.lparam);
  Put32(&out, static_cast<uint32_t>(n));
  out.append(frame.data, 0, n);
  return out;
}

bool LinkParseFrame(const uint8_t* bytes, size_t size, TLinkFrame* out) {
  if (!bytes || size < kLinkHeaderSize || memcmp(bytes, kLinkMagic, sizeof kLinkMagic) != 0) return false;
  const uint32_t kind = Get32(bytes + 4);
  if (kind != kLinkSend && kind != kLinkReply && kind != kLinkPost) return false;
  const uint32_t n = Get32(bytes + 24);
  // The limit is tested before the sum, and the size must match exactly: n = 5 needs a packet of
  // 33 bytes. Nothing is written to `out` until these tests pass, so a refused packet leaves it as
  // it was.
  if (n > kLinkDataMax || size != kLinkHeaderSize + n) return false;
  out->kind = kind;
  out->sequence = Get32(bytes + 8);
  out->message = Get32(bytes + 12);
  out->wparam = Get32(bytes + 16);
  out->lparam = Get32(bytes + 20);
  out->data.assign(reinterpret_cast<const char*>(bytes + kLinkHeaderSize), n);
  return true;
}

bool LinkEndOpen(TLinkEnd* end, int fd) {
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0, domain = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET) return false;
  // getsockopt overwrites len with the size it returned, so it is set anew before each query.
  len = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_UNIX) return false;
  ucred cred{};
  len = sizeof cred;
  // A peer pid of 0 is what a socket without a peer reports.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid == 0 || cred.uid != getuid())
    return false;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
  // The end takes the descriptor only here, after every check; on a refusal it stays open and
  // remains the caller's to close.
  end->fd = fd;
  end->early_replies.clear();
  return true;
}

bool LinkEndIsOpen(const TLinkEnd& end) { return end.fd >= 0; }

void LinkEndClose(TLinkEnd* end) {
  if (end->fd >= 0) close(end->fd);
  end->fd = -1;
  end->early_replies.clear();
}

bool LinkEndSend(TLinkEnd* end, uint32_t message, uint32_t wparam, uint32_t lparam, const std::string& data,
                 uint32_t* result) {
  if (end->fd < 0) return false;
  const TLinkFrame frame = NewFrame(end, kLinkSend, message, wparam, lparam, data);
  if (!WriteFrame(end, frame)) return false;
  for (;;) {
    // Looked at on each round, because the Handle call below may have run a nested send that read
    // this reply and stored it. Example: while send 1 waits, a handler makes send 2; reply 1
    // arrives first, is kept by the inner wait, and is found here once that wait returns.
    if (TakeEarlyReply(end, frame.sequence, result)) return true;
    TLinkFrame in;
    switch (ReadOne(end, &in)) {
      case TRead::Closed: return false;
      case TRead::Skipped: continue;
      case TRead::Nothing: {
        pollfd p{end->fd, POLLIN, 0};
        // The poll result is not needed: data, a hang-up or a timeout all lead back to ReadOne,
        // which tells them apart.
        poll(&p, 1, kWaitSliceMs);
        continue;
      }
      case TRead::Frame:
        if (in.kind == kLinkReply && in.sequence == frame.sequence) {
          if (result) *result = in.lparam;
          return true;
        }
        Handle(end, in);
        continue;
    }
  }
}

bool LinkEndPost(TLinkEnd* end, uint32_t message, uint32_t wparam, uint32_t lparam, const std::string& data) {
  if (end->fd < 0) return false;
  return WriteFrame(end, NewFrame(end, kLinkPost, message, wparam, lparam, data));
}

int LinkEndServePending(TLinkEnd* end) {
  int served = 0;
  // The loop counts reads, not served frames, so a run of malformed packets uses up the batch too.
  // What is left in the socket waits for the next call.
  for (int looks = 0; looks < kServeBatchMax; ++looks) {
    TLinkFrame in;
    switch (ReadOne(end, &in)) {
      // Frames served before the link went are still reported; the next call then answers -1.
      case TRead::Closed: return served > 0 ? served : -1;
      case TRead::Nothing: return served;
      case TRead::Skipped: continue;
      case TRead::Frame:
        Handle(end, in);
        ++served;
        continue;
    }
  }
  return served;
}

bool LinkEndWait(TLinkEnd* end, int ms) {
  if (end->fd < 0) return true;
  pollfd p{end->fd, POLLIN, 0};
  // A negative timeout would make poll wait without limit, so it is taken as 0.
  return poll(&p, 1, ms < 0 ? 0 : ms) > 0;
}

// Only the pointer is kept: the end must outlive its registration, or be replaced with null first.
void SetDebugLinkEnd(TLinkEnd* end) { g_program_end = end; }

void DebugLinkDeliverPending() {
  if (g_program_end && g_program_end->fd >= 0) LinkEndServePending(g_program_end);
}

// ovrdbg: the script debugger. Starts a game under it, linked by a socket
// pair ("/DEBUG:<descriptor>" on the game's command line), and runs commands
// read from standard input (or a file): break points by file and line,
// stepping, reading and writing variables. See docs/debugger.md.
//
//   ovrdbg [-x COMMANDS] PROGRAM [ARGUMENTS...]
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/crc.h"
#include "files/sjis.h"
#include "platform/codec.h"
#include "platform/debug_link.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "system/debugger.h"
#include "vm/value.h"

namespace {

// The state shared by the commands and the link callback. A command clears the flag it is
// interested in, sends its message and then looks at what Serve has filled in.
struct TDebugger {
  TLinkEnd end;
  // The game's process id, waited for in FinishWithGame.
  int child = -1;
  bool ready = false;
  bool stopped = false;
  // The records of the last question.
  bool have_value = false;
  // Four words of the last value record; word 1 is read as the type and word 3 as the payload.
  uint32_t value[4] = {0, 0, 0, 0};
  bool have_string = false;
  // Shift-JIS as the game sent it, converted only for printing.
  std::string text;
};

TDebugger g;

// Flushes each line, so that a program reading through a pipe sees it at once.
void Say(const std::string& line) {
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

// Reads a little-endian word; the caller must make sure that four bytes exist at `at`.
uint32_t Get32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// The reverse of Get32: 0x12345678 is appended as 78 56 34 12.
void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// What the game sends: its start, its stops and the records asked for.
uint32_t Serve(const TLinkFrame& f, void*) {
  if (f.message == DBGMSG_ATTACH) {
    Say("linked " + std::to_string(f.wparam));
  } else if (f.message == DBGMSG_READY) {
    g.ready = true;
    Say("ready");
  } else if (f.message == WM_COPYDATA && f.lparam == kDebugRecordStop && f.data.size() == kDebugStopRecordSize) {
    // The name takes up to 64 bytes and may fill them without a terminator, so strnlen bounds it.
    // The record's size was checked above, which makes the line number at offset 68 readable.
    const std::string name(f.data.c_str(), strnlen(f.data.data(), 64));
    g.stopped = true;
    Say("stopped " + SjisToUtf8(name) + "(" + std::to_string(static_cast<int32_t>(Get32(f.data, 68))) + ")");
  } else if (f.message == WM_COPYDATA && f.lparam == kDebugRecordValue && f.data.size() == kDebugValueRecordSize) {
    for (int i = 0; i < 4; ++i) g.value[i] = Get32(f.data, 4 * static_cast<size_t>(i));
    g.have_value = true;
  } else if (f.message == WM_COPYDATA && f.lparam == kDebugRecordString && !f.data.empty()) {
    g.text.assign(f.data.c_str(), strnlen(f.data.data(), f.data.size()));
    g.have_string = true;
  }
  return 0;
}

// Closes the link, waits for the game and exits with its status, or with 128 plus the signal
// number: signal 9 gives 137. It does not return, so code after a call to it runs only while the
// link works.
[[noreturn]] void FinishWithGame() {
  LinkEndClose(&g.end);
  int status = 0;
  // A signal to the debugger can interrupt the wait, which is then simply repeated.
  while (waitpid(g.child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    Say("killed by signal " + std::to_string(WTERMSIG(status)));
    exit(128 + WTERMSIG(status));
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  Say("exited " + std::to_string(code));
  exit(code);
}

// Nothing to do: a lost link is noticed through the results of LinkEndSend and
// LinkEndServePending.
void OnClosed(void*) {}

// Returns only when the message got through; a failed send ends the debugger through
// FinishWithGame. Fetch and ValueText rely on the record they ask for having reached Serve by the
// time this returns.
bool Send(uint32_t msg, uint32_t wp, uint32_t lp, uint32_t* result, const std::string& data = std::string()) {
  uint32_t r = 0;
  if (!LinkEndSend(&g.end, msg, wp, lp, data, &r)) FinishWithGame();
  if (result) *result = r;
  return true;
}

// Serves the game until `done` holds (or the game ends).
void ServeUntil(bool* done) {
  while (!*done) {
    // The flag changes inside Serve, which runs from the pending frames, so it is tested again
    // after each round.
    LinkEndWait(&g.end, 100);
    if (LinkEndServePending(&g.end) < 0) FinishWithGame();
  }
}

void Resume(uint32_t msg) {
  // Cleared before sending: a stop may be served while the message is under way, and clearing
  // afterwards would lose it and leave the loop waiting.
  g.stopped = false;
  Send(msg, 0, 0, nullptr);
  ServeUntil(&g.stopped);
}

// FILE:LINE or FILE LINE; the object's key is the CRC of its upper-case
// name with ".OVO".
bool ParsePlace(const std::vector<std::string>& w, std::string* object, int32_t* line) {
  std::string file, number;
  if (w.size() == 2) {
    // The last colon separates the line number, so a path may contain colons itself.
    const size_t colon = w[1].rfind(':');
    if (colon == std::string::npos) return false;
    file = w[1].substr(0, colon);
    number = w[1].substr(colon + 1);
  } else if (w.size() == 3) {
    file = w[1];
    number = w[2];
  } else {
    return false;
  }
  char* end = nullptr;
  const long n = strtol(number.c_str(), &end, 10);
  // Rejects an empty part and trailing characters, such as "12x".
  if (file.empty() || number.empty() || *end != '\0') return false;
  std::string sjis;
  if (!Utf8ToSjis(file, &sjis)) return false;
  const char* base = sjis.c_str();
  const char* dot = nullptr;
  SplitFileName(sjis.c_str(), &base, &dot);
  std::string name(base, dot ? static_cast<size_t>(dot - base) : strlen(base));
  name += ".OVO";
  // SjisToUpper changes the text in place and needs a writable, terminated copy.
  std::vector<char> upper(name.begin(), name.end());
  upper.push_back('\0');
  SjisToUpper(upper.data());
  *object = upper.data();
  *line = static_cast<int32_t>(n);
  return true;
}

// A variable as the game names it: "@", "#" or "%" names get "@GLOBAL" when
// they have no group.
bool GlobalKey(const std::string& name, uint32_t* key) {
  if (name.size() < 2 || (name[0] != '@' && name[0] != '#' && name[0] != '%')) return false;
  std::string sjis;
  if (!Utf8ToSjis(name, &sjis)) return false;
  // The search starts after the sigil, which may be "@" itself: "@count" becomes "@count@GLOBAL",
  // while "@count@MAIN" stays as it is.
  if (sjis.find('@', 1) == std::string::npos) sjis += "@GLOBAL";
  *key = Crc32String(sjis.c_str());
  return true;
}

// Asks for a variable's record: "local N" or a global name.
bool Fetch(const std::vector<std::string>& w, size_t at, std::string* label, bool* local, uint32_t* which) {
  // Forgets the last record, so that an unknown variable does not show the value of the one
  // before. True only means that the question was sent; the caller still has to test have_value.
  g.have_value = false;
  // A lone "local" without a slot goes on to GlobalKey, which refuses it for its missing sigil.
  if (w.size() > at + 1 && w[at] == "local") {
    char* end = nullptr;
    const long slot = strtol(w[at + 1].c_str(), &end, 10);
    if (*end != '\0') return false;
    *label = "local " + w[at + 1];
    *local = true;
    *which = static_cast<uint32_t>(static_cast<int32_t>(slot));
    Send(DBGMSG_GET_LOCAL, *which, 0, nullptr);
    return true;
  }
  if (w.size() <= at || !GlobalKey(w[at], which)) return false;
  *label = w[at];
  *local = false;
  Send(DBGMSG_GET_GLOBAL, *which, 0, nullptr);
  return true;
}

// Formats the record of the last Fetch, so have_value must be set. A string's payload is not its
// text but is sent back to the game to ask for it, which costs a second exchange.
std::string ValueText() {
  const int32_t type = static_cast<int32_t>(g.value[1]);
  const uint32_t payload = g.value[3];
  switch (type) {
    case kTypeInt: return std::to_string(static_cast<int32_t>(payload));
    case kTypeFloat: {
      float f;
      memcpy(&f, &payload, sizeof f);
      char buf[64];
      // Nine significant digits are enough to tell any two floats apart; the bits 3FC00000 print
      // as 1.5.
      snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
      return buf;
    }
    case kTypeString: {
      g.have_string = false;
      Send(DBGMSG_GET_STRING, payload, 0, nullptr);
      return g.have_string ? "\"" + SjisToUtf8(g.text) + "\"" : "(string gone)";
    }
    default: return "(array)";
  }
}

void Print(const std::vector<std::string>& w) {
  std::string label;
  bool local = false;
  uint32_t which = 0;
  if (!Fetch(w, 1, &label, &local, &which)) {
    Say("usage: print NAME | print local SLOT");
    return;
  }
  Say(g.have_value ? label + " = " + ValueText() : label + ": no such variable");
}

// Fetches the variable first, because its present type decides how the value is read; a set does
// not change an int into a string. The message carries that type in four bytes, followed by the
// number's four bytes or the string's text.
void Set(const std::vector<std::string>& w, const std::string& line) {
  std::string label;
  bool local = false;
  uint32_t which = 0;
  // The value is word 2 in "set @count 5" and word 3 in "set local 4 5".
  const size_t value_at = w.size() > 1 && w[1] == "local" ? 3 : 2;
  if (w.size() <= value_at || !Fetch(w, 1, &label, &local, &which)) {
    Say("usage: set NAME VALUE | set local SLOT VALUE");
    return;
  }
  if (!g.have_value) {
    Say(label + ": no such variable");
    return;
  }
  // The value is the rest of the line; a string may be quoted.
  std::string text = line.substr(line.find(w[value_at]));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  const int32_t type = static_cast<int32_t>(g.value[1]);
  std::string data;
  Put32(&data, static_cast<uint32_t>(type));
  char* end = nullptr;
  if (type == kTypeInt) {
    // Base 0 also accepts hexadecimal, so 0x10 sets 16.
    const long n = strtol(text.c_str(), &end, 0);
    if (*end != '\0') return Say("not an int: " + text);
    Put32(&data, static_cast<uint32_t>(static_cast<int32_t>(n)));
  } else if (type == kTypeFloat) {
    const float f = strtof(text.c_str(), &end);
    if (*end != '\0') return Say("not a float: " + text);
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    Put32(&data, bits);
  } else if (type == kTypeString) {
    // Quotes come off only as a pair; they allow an empty string or spaces at the ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    std::string sjis;
    if (!Utf8ToSjis(text, &sjis)) return Say("not Shift-JIS text: " + text);
    // No terminator is added; the frame's data size gives the length.
    data += sjis;
  } else {
    return Say(label + ": arrays cannot be set");
  }
  uint32_t result = 0;
  Send(local ? DBGMSG_SET_LOCAL : DBGMSG_SET_GLOBAL, which, 0, &result, data);
  // A result other than zero means that the game did not take the value.
  Say(result == 0 ? label + " := " + text : label + ": refused");
}

// Splits at blanks and gives no empty words, so a blank line yields an empty list. Quotes do not
// group words here, which is why Set goes back to the whole line for its value.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    if (at >= line.size()) break;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    w.push_back(line.substr(at, end - at));
    at = end;
  }
  return w;
}

void Command(const std::string& line) {
  const std::vector<std::string> w = Words(line);
  // Blank lines and "#" comments are skipped, so a command file can be annotated.
  if (w.empty() || w[0][0] == '#') return;
  const std::string& c = w[0];
  std::string object;
  int32_t number = 0;
  uint32_t result = 0;
  if (c == "break" || c == "b" || c == "delete") {
    if (!ParsePlace(w, &object, &number)) return Say("usage: " + c + " FILE:LINE");
    const uint32_t key = Crc32String(object.c_str());
    const bool add = c != "delete";
    Send(add ? DBGMSG_BREAK_ADD : DBGMSG_BREAK_REMOVE, key, static_cast<uint32_t>(number), &result);
    const std::string place = SjisToUtf8(object) + "(" + std::to_string(number) + ")";
    // The same nonzero result reads as a refusal when adding and as a missing break point when
    // deleting.
    Say((add ? "break " : "delete ") + place + (result == 0 ? "" : add ? " refused" : " not set"));
  } else if (c == "clear") {
    Send(DBGMSG_BREAK_CLEAR, 0, 0, nullptr);
    Say("cleared");
  } else if (c == "go" || c == "run") {
    Resume(DBGMSG_GO);
  } else if (c == "continue" || c == "c") {
    Resume(DBGMSG_CONTINUE);
  } else if (c == "step" || c == "s") {
    Resume(DBGMSG_STEP_INTO);
  } else if (c == "next" || c == "n") {
    Resume(DBGMSG_STEP_OVER);
  } else if (c == "deeper" || c == "in") {
    Resume(DBGMSG_STEP_DEEPER);
  } else if (c == "pause") {
    // Only asks for the stop and returns at once, unlike the stepping commands; "wait" serves the
    // game until a stop comes.
    Send(DBGMSG_PAUSE, 0, 0, nullptr);
  } else if (c == "wait") {
    // Counts only a stop that arrives from here on.
    g.stopped = false;
    ServeUntil(&g.stopped);
  } else if (c == "print" || c == "p") {
    Print(w);
  } else if (c == "set") {
    Set(w, line);
  } else if (c == "quit" || c == "q") {
    Send(DBGMSG_QUIT, 0, 0, nullptr);
    // Stays false, so the loop ends only through FinishWithGame, once the game has closed its
    // side.
    bool never = false;
    ServeUntil(&never);
  } else {
    Say("unknown command: " + c);
  }
}

int Usage() {
  fprintf(stderr, "usage: ovrdbg [-x COMMANDS] PROGRAM [ARGUMENTS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  FILE* input = stdin;
  // Options end at the first word without "-" or after "--"; what follows belongs to the game,
  // even if it looks like an option.
  while (first < argc && argv[first][0] == '-') {
    if (strcmp(argv[first], "--") == 0) {
      ++first;
      break;
    }
    if (strcmp(argv[first], "-x") == 0 && first + 1 < argc) {
      input = fopen(argv[first + 1], "r");
      if (!input) {
        fprintf(stderr, "ovrdbg: cannot read %s\n", argv[first + 1]);
        return 2;
      }
      first += 2;
      continue;
    }
    return Usage();
  }
  if (first >= argc) return Usage();
  int pair[2];
  // Sequenced packets keep message boundaries. Both ends start as close-on-exec, and only the
  // game's end has that flag removed.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    perror("ovrdbg: socketpair");
    return 2;
  }
  // The game's end is inherited; ours stays behind when it starts.
  fcntl(pair[1], F_SETFD, 0);
  std::vector<std::string> command(argv + first, argv + argc);
  // The descriptor keeps its number in the child, so the game can find its end from this argument.
  command.push_back("/DEBUG:" + std::to_string(pair[1]));
  g.child = ProcessStart(command, "", true);
  // With this copy left open, the game's exit would not show up as a closed link.
  close(pair[1]);
  if (g.child < 0) {
    fprintf(stderr, "ovrdbg: cannot start %s\n", argv[first]);
    return 2;
  }
  // The callbacks must be in place before the link opens and frames are served.
  g.end.serve = &Serve;
  g.end.closed = &OnClosed;
  if (!LinkEndOpen(&g.end, pair[0])) {
    fprintf(stderr, "ovrdbg: the link cannot be used\n");
    return 2;
  }
  // Commands wait for the game's ready message, so break points at the top of the input reach a
  // game that can take them.
  ServeUntil(&g.ready);
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, input)) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    Command(line);
  }
  // No more commands: the game runs on unlinked to its end.
  FinishWithGame();
}

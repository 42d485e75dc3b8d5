// Shared by the message, backlog and fontout tests: scripts run on the
// interpreter with the real dispatcher and message hook, in a game folder of
// their own with the start-up keys each test loads, drawing with the box
// font onto a 32-bit page; event handlers note what they were sent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "run_fixture.h"
#include "text/backlog.h"
#include "text/message.h"
#include "text/text_state.h"

// Built-ins of the tests: note(tag) writes "tag(arguments...)" of the event
// handler frame that calls it; snap() keeps a copy of the test page and
// clears it.
constexpr uint32_t kNoteKey = 0x20;
constexpr uint32_t kSnapKey = 0x21;

class MessageTest : public RunTest {
 public:
  std::vector<uint8_t> PageBytes() const;
  TPage* page_ = nullptr;

 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads a key file of these lines (and forgets what was kept before).
  void Keys(const std::string& lines);
  // A handler function for each message event, registered for it: each
  // notes its own name and arguments. Append to a listing.
  static std::string Handlers();
  void RegisterHandlers();
  // Runs a listing's main function (handlers appended) to its end.
  void RunScript(const std::string& body);
  // The message window on the test page at (x, y, w, h), box font 20/10.
  void SetWindow(int32_t x, int32_t y, int32_t w, int32_t h);
  std::vector<std::string>& Notes();
  std::vector<std::vector<uint8_t>>& Snaps();
  std::string dir_;
};

// The function key of a name, for event registrations.
uint32_t FunctionKey(const char* name);
// A backlog item as the format defines it: the bytes, a NUL, the total size
// as a little-endian u16.
std::string TextItem(const std::string& text);
std::string CommandItem(const std::string& command);
// The log whose newest bytes are `items` (the front zero).
void PutBacklog(const std::string& items);
std::string BacklogTail(size_t n);

/*
 * Builds, runs and clears away the throwaway game behind each script self-test, and supplies the
 * listing text its checks are made of. A test joins the call and check helpers into a listing.
 * RunGame hands that to GameCommand, which assembles it, writes the game's files below root_ and
 * returns the command to start. Settings and saves stay below root_ until TearDown, so a second
 * RunGame in the same test finds what the first one stored.
 */
#include "tests/selftest/selftest_game.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <zlib.h>

#include "tools/lib/arcpack.h"
#include "tools/lib/host.h"
#include "tools/lib/ovoasm.h"

std::string SelfTestHex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

std::string SelfTestFunctionKey(const char* name) {
  uint32_t key = 0;
  AsmNameHash(name, &key);
  return SelfTestHex(key);
}

namespace {

// One entry of the reflected CRC-32 table, worked out on demand: 128 shifts down to 1 in seven
// rounds, and the eighth gives 0xEDB88320.
uint32_t CrcTable(int i) {
  uint32_t c = static_cast<uint32_t>(i);
  for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  return c;
}

}  // namespace

std::string SelfTestEventName(uint32_t key) {
  // Each table entry has its own top byte, so the four entries that lead
  // to the key's register are found from the last one back; the bytes then
  // follow forward from the prefix's register.
  for (int attempt = 0; attempt < 256; ++attempt) {
    std::string name = "ev" + std::to_string(attempt);
    // zlib returns the complement of its register, so inverting gives the raw register after the
    // prefix.
    uint32_t reg = ~static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name.data()), name.size()));
    int index[4];
    uint32_t x = ~key;
    for (int i = 3; i >= 0; --i) {
      for (int t = 0; t < 256; ++t) {
        if (CrcTable(t) >> 24 == x >> 24) index[i] = t;
      }
      // Undoes one table step. The low byte shifted in is unknown and left 0, which is harmless
      // because each later round looks only at the top byte.
      x = (x ^ CrcTable(index[i])) << 8;
    }
    for (int i = 0; i < 4; ++i) {
      name.push_back(static_cast<char>((reg ^ static_cast<uint32_t>(index[i])) & 0xFF));
      reg = (reg >> 8) ^ CrcTable(index[i]);
    }
    // The operand ends at its 00 byte, so a name containing one would be cut short; the next
    // prefix yields other bytes.
    if (name.find('\0') != std::string::npos) continue;
    if (crc32(0, reinterpret_cast<const Bytef*>(name.data()), name.size()) != key) continue;
    std::string out = "x\"";
    char hex[4];
    for (unsigned char c : name) {
      snprintf(hex, sizeof hex, "%02X ", c);
      out += hex;
    }
    return out + "00\"";
  }
  ADD_FAILURE() << "no event name for " << SelfTestHex(key);
  return "\"\"";
}

std::string SelfTestCall(const std::string& builtin, const std::vector<std::string>& args) {
  std::string out;
  // Pushes the last argument first, leaving the first on top: for 320, 240 the listing pushes 240,
  // then 320.
  for (size_t i = args.size(); i-- > 0;) out += "    " + args[i] + "\n";
  return out + "    builtin " + builtin + " " + std::to_string(args.size()) + "\n";
}

std::string SelfTestCheck(const std::string& push, const std::string& compare) {
  return "    " + push + "\n    " + compare + "\n    jf fail\n";
}

std::string SelfTestCheckText(const std::string& text) {
  // string_compare leaves 0 for equal strings, hence jt here where the other check uses jf.
  return "    push.s \"" + text + "\"\n    builtin string_compare 2\n    jt fail\n";
}

std::vector<int16_t> SelfTestCaptureLeft(const std::string& path) {
  std::string bytes;
  std::vector<int16_t> left;
  if (!ReadHostFile(path.c_str(), &bytes)) return left;
  // Steps by one stereo frame of four bytes and drops an incomplete last one. The low byte comes
  // first: 18 FC reads as 0xFC18, or -1000.
  for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    left.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8)));
  }
  return left;
}

void SelfTestGame::SetUp() {
  char tmpl[] = "/tmp/ovrani-selftest-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  mkdir((root_ + "/fastdata").c_str(), 0755);
  mkdir((root_ + "/settings").c_str(), 0755);
  mkdir((root_ + "/run").c_str(), 0700);
}

void SelfTestGame::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void SelfTestGame::AddGameFile(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(WriteHostFile((root_ + "/fastdata/" + name).c_str(), bytes)) << name;
}

std::vector<std::string> SelfTestGame::GameCommand(const std::string& listing, const std::string& env_lines,
                                                   int frames, const std::vector<std::string>& extra_args) {
  const char* binary = getenv("OVRANI_BINARY");
  if (binary == nullptr) binary = OVRANI_BINARY_DEFAULT;
  std::vector<uint8_t> object;
  std::string error;
  if (!AssembleObject(listing, &object, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  WriteHostFile((root_ + "/fastdata/start.ovo").c_str(), std::string(object.begin(), object.end()));
  WriteHostFile((root_ + "/fastdata/ovrani.env").c_str(),
                "TITLEBAR selftest " + std::to_string(getpid()) +
                    "\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nSTARTUP start\nREG_GLOBAL SELFTEST\nREG_LOCAL GAME\n" +
                    env_lines);
  // Set in the test's own process, for the game to inherit when it is started.
  setenv("OVRANI_SETTINGS_DIR", (root_ + "/settings").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
  if (release_) {
    std::vector<TArcSource> sources;
    mkdir(GameFolder().c_str(), 0755);
    // Packs the folder as it stands now, so the start object and ovrani.env must already be
    // written.
    if (!AddFolderSources(root_ + "/fastdata", &sources, &error) ||
        !WriteArchive(3, sources, GameFolder() + "/fastdata.arc", &error)) {
      ADD_FAILURE() << error;
      return {};
    }
  }
  std::vector<std::string> argv = {binary, "--headless", "--frames=" + std::to_string(frames)};
  if (frame_limit_fails_) argv.push_back("--frame-limit-fails");
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  return argv;
}

int SelfTestGame::RunGame(const std::string& listing, const std::string& env_lines, int frames,
                          const std::vector<std::string>& extra_args) {
  const std::vector<std::string> argv = GameCommand(listing, env_lines, frames, extra_args);
  // An empty command means the failure was already reported.
  if (argv.empty()) return -1;
  return RunHostProgram(argv, "", GameFolder());
}

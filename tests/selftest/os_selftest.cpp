// The script self-test of the OS built-ins: the clipboard against a UTF-8
// desktop (the text another program put there at the start, and what it
// finds there at the end), settings values and the names scripts may not
// write, packs mounted only by plain names, the screen page replaced by a
// page of another size while frames go on, and the facts of the run.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"

namespace {

std::string S(const std::string& text) { return "push.s \"" + text + "\""; }
std::string Is(int v) { return SelfTestCheck("push.i " + std::to_string(v), "eq.i"); }
std::string Drop(const std::string& builtin, const std::vector<std::string>& args = {}) {
  std::string out = SelfTestCall(builtin, args);
  return out.replace(out.rfind("builtin "), 8, "builtin.drop ");
}

std::string Listing(const std::string& game_folder_name, const std::string& wrong) {
  std::string body;
  // The clipboard: what the desktop put there reads as Shift-JIS; what the
  // script puts there is checked from outside.
  body += SelfTestCall("clipboard_get") + SelfTestCheckText("デスクトップの文字");
  body += SelfTestCall("clipboard_set", {S("ゲームの文字")}) + Is(0);
  body += SelfTestCall("clipboard_get") + SelfTestCheckText("ゲームの文字");
  body += SelfTestCall("clipboard_change_count") + SelfTestCheck("push.i 0", "ge.i");
  // Settings values, and names a script may not write.
  body += Drop("reg_write_int", {S("Score"), "push.i 77"});
  body += SelfTestCall("reg_read_int", {S("score"), "push.i -1"}) + Is(77);
  body += Drop("reg_write_string", {S("Name"), S("名前")});
  body += SelfTestCall("reg_read_string", {S("Name")}) + SelfTestCheckText("名前");
  body += Drop("reg_write_string", {S("Bad=Name"), S("x")});
  body += Drop("reg_write_string", {S("Bad\\nName"), S("x")});
  body += Drop("reg_write_string", {S("Editor"), S("evil %fn%")});
  body += SelfTestCall("reg_read_int", {S("Missing"), "push.i 5"}) + Is(5);
  body += SelfTestCall("window_shrink_mode", {"push.i 7"}) + Is(0);
  body += SelfTestCall("window_shrink_mode") + Is(2);
  // Packs: a plain name mounts, a climbing one does not.
  body += Drop("arc_mount", {S("..\\\\" + game_folder_name + "\\\\extra")});
  body += SelfTestCall("pic_exist", {S("extra_only.png")}) + Is(0);
  body += Drop("arc_mount", {S("extra")});
  body += SelfTestCall("pic_exist", {S("extra_only.png")}) + Is(1);
  body += Drop("arc_unmount", {S("extra")});
  body += SelfTestCall("pic_exist", {S("extra_only.png")}) + Is(0);
  // The screen page: itself again, then a page of another size; frames go
  // on with it.
  body += SelfTestCall("get_frontbuffer") + "    set.i int @old\n";
  body += SelfTestCall("set_frontbuffer", {"load int @old"}) + Is(0);
  body += SelfTestCall("page_exist", {"load int @old"}) + Is(1);
  body += SelfTestCall("page_create", {"push.i 200", "push.i 120"}) + "    set.i int @new\n";
  body += SelfTestCall("set_frontbuffer", {"load int @new"}) + Is(0);
  body += SelfTestCall("get_frontbuffer") + "    load int @new\n    eq.i\n    jf fail\n";
  body += SelfTestCall("page_exist", {"load int @old"}) + Is(0);
  body += SelfTestCall("get_env_client_width") + Is(200);
  body += SelfTestCall("get_env_client_height") + Is(120);
  body += "    push.i 300\n    builtin.drop wait 1\n";
  body += SelfTestCall("page_exist", {"load int @new"}) + Is(1);
  // What Linux has no service for answers as the failure it is.
  body += SelfTestCall("set_wallpaper", {S("bg.bmp"), "push.i 5"}) + Is(3);
  body += SelfTestCall("paste_to_foreground") + Is(0);
  body += SelfTestCall("activate_last_window") + Is(0);
  body += SelfTestCall("open_url", {S("example.com/")}) + Is(0);
  body += SelfTestCall("cursor_load", {S("..\\\\..\\\\x.cur")}) + Is(0);
  body += SelfTestCall("drop_files_enable", {"push.i 1"}) + Is(0);
  body += SelfTestCall("dropped_file_name") + SelfTestCheckText("");
  // Facts.
  body += SelfTestCall("system_lcid") + Is(0x411);
  body += SelfTestCall("string_query_stub", {S("q")}) + Is(0);
  body += SelfTestCall("is_debug_mode") + Is(1);
  body += SelfTestCall("set_fast_mode2", {"push.i 1"}) + Is(1);
  body += SelfTestCall("set_key_repeat") + Is(0);
  body += SelfTestCall("set_watch_list", {S("#a@GLOBAL")}) + Is(0);
  body += SelfTestCall("speed_config_dialog") + Is(0);
  body += SelfTestCall("volume_config_dialog") + Is(0);
  body += SelfTestCall("open_help") + Is(0);
  body += wrong;
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

class OsSelfTest : public SelfTestGame {
 protected:
  int Run(const std::string& wrong) {
    std::filesystem::create_directories(root_ + "/extra");
    WriteHostFile((root_ + "/extra/extra_only.png").c_str(), "not read");
    return RunGame(Listing(std::filesystem::path(root_).filename().string(), wrong), "", 200,
                   {"--clipboard=デスクトップの文字", "--clipboard-out=" + root_ + "/clipboard.txt"});
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
};

TEST_F(OsSelfTest, EveryAnswerIsRight) {
  ASSERT_EQ(Run(""), 0);
  // Another program finds the script's text as UTF-8.
  EXPECT_EQ(Read(root_ + "/clipboard.txt"), "ゲームの文字");
  std::string settings;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_ + "/settings"))
    if (e.path().filename() == "settings.ini") settings = Read(e.path().string());
  EXPECT_NE(settings.find("Score=77"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("Bad"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("evil"), std::string::npos) << settings;
  EXPECT_NE(settings.find("WatchList=#a@GLOBAL"), std::string::npos) << settings;
}

TEST_F(OsSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_EQ(Run(SelfTestCall("system_lcid") + Is(0x409)), 255);
}

}  // namespace

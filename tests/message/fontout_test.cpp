// Free text output: the thread's stack of text states, the box alignment,
// the font and colour built-ins and their reports.
#include <string>
#include <vector>

#include "message_fixture.h"
#include "platform/font.h"
#include "text/text_builtins.h"

namespace {

class FontoutTest : public MessageTest {
 protected:
  // Arguments are pushed last first, so the call reads as page, x, y. The font is set here too,
  // because the expected pixels are drawn with the same face.
  std::string Locate(int32_t x, int32_t y) {
    return "    push.i " + std::to_string(y) + "\n    push.i " + std::to_string(x) + "\n    push.i " +
           std::to_string(page_->id) + "\n    builtin.drop fontout_locate 3\n    push.s \"OvraniBox\"\n"
           "    builtin.drop fontout_font 1\n";
  }
  // The same text drawn by a state of the box font at (x, y) on a page of
  // the test page's size.
  struct TDraw {
    std::string sjis;
    int32_t x, y;
  };
  std::vector<uint8_t> Reference(const std::string& sjis, int32_t x, int32_t y) { return Reference({{sjis, x, y}}); }
  // One state serves all the draws, with the cursor set anew for each, so a text never depends on
  // where the one before it ended. The page must have the test page's size, since the raw bytes
  // are compared row by row.
  std::vector<uint8_t> Reference(const std::vector<TDraw>& draws) {
    TPage* p = PageCreate32Clear(page_->width, page_->height, 0);
    TTextState s = TextStateDefault();
    SetTextStateFace(&s, "OvraniBox");
    for (const TDraw& d : draws) {
      s.cursorX = d.x;
      s.cursorY = d.y;
      DrawTextString(&s, p, d.sjis.c_str(), nullptr, 1);
    }
    // The pixels are copied out before the page that owns them is freed.
    std::vector<uint8_t> out(p->pixels, p->pixels + static_cast<size_t>(p->stride) * p->height);
    PageFree(p, 1);
    return out;
  }
};

// A box of 200 x 40 and a text 120 pixels wide of size 20, centred.
TEST_F(FontoutTest, BoxIsCentredAndTheLineStays) {
  Load(Program(Locate(10, 50) + "    push.i 40\n    push.i 200\n    push.s " + ListingBytes("あいうえおか") +
                   "\n    builtin.drop fontout 3\n",
               ""));
  RunMore(1);
  // Centred across: 10 + (200 - 120) / 2 = 50. Centred down: 50 + (40 - 20) / 2 = 60.
  EXPECT_TRUE(PageBytes() == Reference("あいうえおか", 50, 60));
  // FontoutTop takes no thread, so the script's thread is made current first.
  SetCurrentThread(main_);
  TTextState* s = FontoutTop();
  // The cursor moves on to the end of the drawn text but keeps the line it was given, 50, not the
  // 60 used for centring.
  EXPECT_EQ(s->cursorX, 50 + 120);
  EXPECT_EQ(s->cursorY, 50);
}

TEST_F(FontoutTest, AlignRightAndLeftAndPlainOutput) {
  // The fourth argument chooses the alignment, -2 for right and -1 for left; the test above leaves
  // it out and gets the centre. Right: 10 + 200 - 40 = 170, and the cursor ends at 210.
  Load(Program(Locate(10, 50) + "    push.i -2\n    push.i 40\n    push.i 200\n    push.s " + ListingBytes("あい") +
                   "\n    builtin.drop fontout 4\n",
               ""));
  RunMore(1);
  // The message is built only when the check fails, so the first entry is not read from an empty
  // log.
  EXPECT_TRUE(ScriptErrorLog().empty()) << ScriptErrorLog()[0];
  EXPECT_TRUE(PageBytes() == Reference("あい", 170, 60));
  EXPECT_EQ(FontoutTop()->cursorX, 210);
  // The second script draws on the same page, while its reference starts from an empty one.
  memset(page_->pixels, 0, static_cast<size_t>(page_->stride) * page_->height);
  Load(Program(Locate(10, 50) + "    push.i -1\n    push.i 40\n    push.i 200\n    push.s " + ListingBytes("あい") +
                   "\n    builtin.drop fontout 4\n    push.s " + ListingBytes("う") + "\n    builtin.drop fontout 1\n",
               ""));
  RunMore(1);
  // Left in the box, then plain output on the cursor's own line.
  EXPECT_TRUE(PageBytes() == Reference({{"あい", 10, 60}, {"う", 50, 50}}));
  // The two characters in the box end at 10 + 40 = 50, where the plain text starts; its one
  // character of 20 brings the cursor to 70.
  EXPECT_EQ(FontoutTop()->cursorX, 70);
  EXPECT_EQ(FontoutTop()->cursorY, 50);
}

TEST_F(FontoutTest, StackPushPopAndTheThreadReset) {
  // The depth goes 0, 0, 1, 2, 1: a pop on the empty stack must leave it at 0. If it went to -1,
  // the end would be 0.
  Load(Program("    builtin.drop fontout_pop 0\n    builtin.drop fontout_push 0\n    builtin.drop fontout_push 0\n"
               "    builtin.drop fontout_pop 0\n",
               ""));
  RunMore(1);
  EXPECT_EQ(FontoutDepth(main_), 1);
  // An empty stack gets the template's copy on its next use.
  SetCurrentThread(main_);
  TTextState* top = FontoutTop();
  EXPECT_EQ(top->size, 20);
  EXPECT_EQ(top->edge, -1);
  ResetThread(main_);
  EXPECT_EQ(FontoutDepth(main_), 0);
  // Called for its side effect alone: it puts a state on the stack that the reset emptied.
  FontoutTop();
  EXPECT_EQ(FontoutDepth(main_), 1);
}

TEST_F(FontoutTest, FontAndColourDefaults) {
  Load(Program("    push.s \"OvraniBox\"\n    builtin.drop fontout_font 1\n    push.i 0x123456\n"
               "    builtin.drop fontout_color 1\n",
               ""));
  RunMore(1);
  TTextState* s = FontoutTop();
  EXPECT_STREQ(s->face, "OvraniBox");
  EXPECT_EQ(s->size, 20);
  EXPECT_EQ(s->width, 10);  // kept
  EXPECT_EQ(s->heightMode, 0);
  EXPECT_EQ(s->textColour, 0x123456);
  EXPECT_EQ(s->edge, -1);
  Keys("TATEGAKI 1\n");
  // In the order of the call the arguments are face, size 24, width 12, line pitch 30 and
  // thickening 1. With the vertical writing key on, the face comes back with a leading @, the mark
  // of a vertical font on Windows.
  Load(Program("    push.i 1\n    push.i 30\n    push.i 12\n    push.i 24\n    push.s " + ListingBytes("ＭＳ 明朝") +
                   "\n    builtin.drop fontout_font 5\n",
               ""));
  RunMore(1);
  s = FontoutTop();
  EXPECT_STREQ(s->face, "@ＭＳ 明朝");
  EXPECT_EQ(s->thickened, 1);
  EXPECT_EQ(s->size, 24);
  EXPECT_EQ(s->width, 12);
  EXPECT_EQ(s->linePitch, 30);
  EXPECT_EQ(s->heightMode, 1);
}

TEST_F(FontoutTest, MissingPagesAreReported) {
  TPage* gone = PageCreate32Clear(8, 8, 0);
  // The id is copied now because the script frees the page, after which the pointer must not be
  // used.
  const int32_t id = gone->id;
  // The first fontout_locate finds its page and reports nothing. The page is freed before fontout
  // draws, so that call makes the first report; the id -4 makes the second.
  Load(Program("    push.i 0\n    push.i 0\n    push.i " + std::to_string(id) +
                   "\n    builtin.drop fontout_locate 3\n    push.s \"x\"\n    builtin.drop 0x22 0\n"
                   "    builtin.drop fontout 1\n    push.i 0\n    push.i 0\n    push.i -4\n"
                   "    builtin.drop fontout_locate 3\n",
               ""));
  // The script calls this by its number, so it can be added after Load, but it has to be there
  // before RunMore.
  AddExtraBuiltin({"free", 0x22, TBuiltinKind::Standard, [](TArgs&) {
                     for (TPage* p = PageListHead(); p; p = p->next) {
                       // The page is recognised by its width of 8, so no other page may be that
                       // wide. The loop ends right after the free, because going on would read
                       // next from the freed page.
                       if (p->width == 8) {
                         PageFree(p, 1);
                         break;
                       }
                     }
                     PushInt(0);
                     return 0;
                   }});
  RunMore(1);
  EXPECT_EQ(ScriptErrorLog(), (std::vector<std::string>{"fontout: 出力先ページが存在しません",
                                                        "fontout_locate: 出力先ページが存在しません"}));
}

}  // namespace

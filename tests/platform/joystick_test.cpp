// Pads as the platform serves them: SDL's virtual controllers and joysticks
// stand in for plugged pads in the SDL backend; the headless backend's fakes.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/joystick.h"

namespace {

JOYINFO Read(UINT id) {
  JOYINFO info{};
  EXPECT_EQ(joyGetPos(id, &info), JOYERR_NOERROR) << id;
  return info;
}

TEST(SdlAxis, EveryAxisValueHasItsPosition) {
  // Typed from the ranges: SDL's -32768 .. 32767 onto 0 .. 65535.
  EXPECT_EQ(JoystickAxisFromSdl(-32768), 0u);
  EXPECT_EQ(JoystickAxisFromSdl(32767), 65535u);
  EXPECT_EQ(JoystickAxisFromSdl(0), 32768u);
  // The stick's edges seen from SDL: 10921 and 54613 are the first positions
  // that count as a direction.
  EXPECT_EQ(JoystickAxisFromSdl(-21847), 10921u);
  EXPECT_EQ(JoystickAxisFromSdl(-21846), 10922u);
  EXPECT_EQ(JoystickAxisFromSdl(21844), 54612u);
  EXPECT_EQ(JoystickAxisFromSdl(21845), 54613u);
}

class SdlPads : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSelectBackend(TBackend::Sdl);
    arrivals_ = JoystickArrivals();  // brings SDL's pads up
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) GTEST_SKIP() << "no SDL game controllers";
  }
  void TearDown() override {
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    for (SDL_Joystick* j : opened_) SDL_JoystickClose(j);
    JoystickArrivals();  // lets go of the detached pads
    PlatformSelectBackend(TBackend::Headless);
  }
  // Plugs a virtual pad in; answers our handle on it for setting its state.
  SDL_Joystick* Plug(SDL_JoystickType type, int axes, int buttons, int hats) {
    int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(index);
    opened_.push_back(j);
    return j;
  }
  uint32_t arrivals_ = 0;
  std::vector<SDL_Joystick*> opened_;
};

TEST_F(SdlPads, AControllerReadsItsStickDirectionPadAndFaceButtons) {
  SDL_Joystick* c = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  EXPECT_EQ(JoystickArrivals(), arrivals_ + 1);
  JOYINFO i = Read(0);
  EXPECT_EQ(i.wButtons, 0u);
  EXPECT_EQ(i.wXpos, 32768u);
  struct TAxisCase {
    int axis, value;
    UINT x, y;
  };
  const TAxisCase axes[] = {{0, -21847, 10921, 32768}, {0, 21845, 54613, 32768}, {1, -32768, 32768, 0},
                            {1, 32767, 32768, 65535}};
  for (const TAxisCase& a : axes) {
    SDL_JoystickSetVirtualAxis(c, 0, 0);
    SDL_JoystickSetVirtualAxis(c, 1, 0);
    SDL_JoystickSetVirtualAxis(c, a.axis, static_cast<Sint16>(a.value));
    JOYINFO r = Read(0);
    EXPECT_EQ(r.wXpos, a.x) << a.axis << " " << a.value;
    EXPECT_EQ(r.wYpos, a.y) << a.axis << " " << a.value;
  }
  SDL_JoystickSetVirtualAxis(c, 1, 0);
  // The virtual controller's buttons: a b x y first, the direction pad at 11..14.
  const std::pair<int, UINT> buttons[] = {{0, JOY_BUTTON1}, {1, JOY_BUTTON2}, {2, JOY_BUTTON3}, {3, JOY_BUTTON4}};
  for (auto [b, bit] : buttons) {
    SDL_JoystickSetVirtualButton(c, b, 1);
    EXPECT_EQ(Read(0).wButtons, bit) << b;
    SDL_JoystickSetVirtualButton(c, b, 0);
  }
  SDL_JoystickSetVirtualButton(c, 13, 1);  // left on the direction pad
  EXPECT_EQ(Read(0).wXpos, 0u);
  SDL_JoystickSetVirtualButton(c, 13, 0);
  SDL_JoystickSetVirtualButton(c, 12, 1);  // down
  EXPECT_EQ(Read(0).wYpos, 65535u);
}

TEST_F(SdlPads, APlainJoystickReadsItsAxesHatAndFirstButtons) {
  SDL_Joystick* j = Plug(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 6, 1);
  SDL_JoystickSetVirtualAxis(j, 0, -32768);
  SDL_JoystickSetVirtualButton(j, 3, 1);
  SDL_JoystickSetVirtualButton(j, 5, 1);  // beyond the four
  JOYINFO i = Read(0);
  EXPECT_EQ(i.wXpos, 0u);
  EXPECT_EQ(i.wButtons, JOY_BUTTON4);
  SDL_JoystickSetVirtualAxis(j, 0, 0);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
  i = Read(0);
  EXPECT_EQ(i.wXpos, 65535u);
  EXPECT_EQ(i.wYpos, 0u);
}

TEST_F(SdlPads, PadsKeepTheirIdsAndAPadPluggedInTakesTheLowestFree) {
  Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  SDL_Joystick* second = Plug(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 4, 0);
  EXPECT_EQ(JoystickArrivals(), arrivals_ + 2);
  Read(0);
  SDL_JoystickSetVirtualButton(second, 1, 1);
  EXPECT_EQ(Read(1).wButtons, JOY_BUTTON2);
  // The first is pulled out: its id no longer reads, the second keeps id 1.
  SDL_JoystickDetachVirtual(0);
  JOYINFO i;
  EXPECT_EQ(joyGetPos(0, &i), JOYERR_UNPLUGGED);
  EXPECT_EQ(Read(1).wButtons, JOY_BUTTON2);
  // A new pad takes id 0.
  Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  EXPECT_EQ(JoystickArrivals(), arrivals_ + 3);
  Read(0);
  EXPECT_EQ(joyGetPos(2, &i), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetPos(0, nullptr), JOYERR_PARMS);
}

TEST(HeadlessPads, FakePadsPlugMoveAndPull) {
  HeadlessJoystickReset();
  JOYINFO i;
  EXPECT_EQ(joyGetPos(0, &i), JOYERR_UNPLUGGED);
  EXPECT_EQ(HeadlessJoystickPlug(), 0);
  EXPECT_EQ(HeadlessJoystickPlug(), 1);
  EXPECT_EQ(JoystickArrivals(), 2u);
  HeadlessJoystickSet(1, 70000, 3, JOY_BUTTON3);
  JOYINFO r = Read(1);
  EXPECT_EQ(r.wXpos, 65535u);
  EXPECT_EQ(r.wYpos, 3u);
  EXPECT_EQ(r.wButtons, JOY_BUTTON3);
  HeadlessJoystickUnplug(0);
  EXPECT_EQ(joyGetPos(0, &i), JOYERR_UNPLUGGED);
  EXPECT_EQ(HeadlessJoystickPlug(), 0);
  EXPECT_EQ(Read(0).wXpos, 32767u);  // a new pad stands centred
  HeadlessJoystickReset();
  EXPECT_EQ(JoystickArrivals(), 0u);
}

}  // namespace

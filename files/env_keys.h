// Every start-up key of "ovrani.env", written once: name, kind, default,
// accessor, whether the accessor keeps the value, the effect applied when the
// kept value is first read, and what the key sets. The enum of keys, the key
// table, the accessor declarations and the generated accessors are all
// expanded from this one list.
//
// INT(id, "NAME", default, Accessor, how, effect, purpose)
// TEXT(id, "NAME", "default", bytes, Accessor, how, effect, purpose)
//   bytes: the buffer the text is cut to, terminator included (2,048 when
//     no size is stated).
//   how: Cached (read once, kept), Uncached (read at every call; the keys
//     whose users read them each time), Custom (kept; the accessor is
//     written by hand in env.cpp because its result is more than the value).
//   effect: a function run once with the value just kept, or None.
#pragma once

// Each expansion turns the rows into enum ids, table rows, effects or accessors in the same order,
// so an id indexes kEnvKeys, kEnvEffects and g_cache alike. INT takes seven arguments and TEXT
// eight; a new parameter must be added to every macro pair passed in here. A TEXT size may not
// exceed kEnvTextBuffer (2048), because the value is written into that cache buffer. Effects run
// only for kept values, so one on an Uncached row would not run. DEFAULTISWIDE's 0 is not what
// applies: 640 x 480 gives 64000 / 480 = 133, at most 135, so its default is 1.
#define OVRANI_ENV_KEYS(INT, TEXT)                                                                      \
  INT(k7KestaMenu, "7KESTAMENU", 0, GetEnv7KestaMenu, Uncached, None, "non-zero: main menu OVRANI_MAIN_7KESTA") \
  INT(kAggSkip, "AGGSKIP", 0, GetEnvAggSkip, Uncached, None, "frames skipped between refreshes while fast-forwarding") \
  TEXT(kAltGender, "ALTGENDER", "-", 2048, GetEnvAltGender, Custom, None, "alternative gender label of the voice settings; - means none") \
  TEXT(kAppName, "APPNAME", "ＯＶＲＡＮＩ　スクリプトエンジン", 128, GetEnvAppName, Uncached, None, "application name in the about dialog") \
  INT(kAutoSpeed, "AUTOSPEED", 1000, GetEnvAutoSpeed, Cached, None, "default of the user setting AutoSpeed") \
  TEXT(kCacheFolder, "CACHEFOLDER", "", 2048, GetEnvCacheFolder, Cached, None, "folder for pages saved as BMP, mounted as the last pack; empty: none") \
  INT(kCapsMode, "CAPSMODE", 0, GetEnvCapsMode, Cached, None, "how the Caps Lock state serves as an input") \
  INT(kCaptureDisable, "CAPTUREDISABLE", 0, GetEnvCaptureDisable, Cached, EffectCaptureDisable, "1: screen capture off (its menu item greyed)") \
  TEXT(kCaptureName, "CAPTURE_NAME", "Capture_", 260, GetEnvCaptureName, Uncached, None, "file-name prefix of screen captures") \
  INT(kChuableMenu, "CHUABLEMENU", 0, GetEnvChuableMenu, Uncached, None, "non-zero: the window starts without its menu bar (HasMenuBar)") \
  INT(kClientHeight, "CLIENT_HEIGHT", 480, GetEnvClientHeight, Custom, None, "height of the client area and the screen page") \
  INT(kClientWidth, "CLIENT_WIDTH", 640, GetEnvClientWidth, Custom, None, "width of the client area and the screen page; 1280 or more: shrink option") \
  TEXT(kCopyright, "COPYRIGHT", "Copyright (C) OVRANI Script Engine", 128, GetEnvCopyright, Uncached, None, "copyright line of the about dialog") \
  INT(kCtrlKeyDef, "CTRLKEYDEF", 0, GetEnvCtrlKeyDef, Cached, None, "behaviour of the Ctrl key") \
  INT(kDefaultIsWide, "DEFAULTISWIDE", 0, GetEnvDefaultIsWide, Custom, None, "non-zero: the wide full-screen option defaults to 0; default from the client aspect") \
  INT(kDeleteRegistoryAtExist, "DELETEREGISTORYATEXIST", 0, GetEnvDeleteRegistoryAtExist, Uncached, None, "non-zero: the program's settings are deleted at exit") \
  INT(kDetectWideMonitor, "DETECTWIDEMONITOR", 1, GetEnvDetectWideMonitor, Cached, None, "detect wide screens and offer the wide full-screen options") \
  INT(kDisableFsMenuMouse, "DISABLEFSMENUMOUSE", 0, GetEnvDisableFsMenuMouse, Cached, None, "menu by mouse in full screen") \
  INT(kEffectSpeed, "EFFECTSPEED", 1000, GetEnvEffectSpeed, Cached, None, "default of the user setting EffectSpeed") \
  INT(kEraseOnSpace, "ERASEONSPACE", 0, GetEnvEraseOnSpace, Uncached, None, "action of the Space key") \
  TEXT(kFcName, "FC_NAME", "", 2048, GetEnvFcName, Uncached, None, "face of the first pre-rendered glyph cache; empty: none") \
  INT(kFcHeight, "FC_HEIGHT", 0, GetEnvFcHeight, Uncached, None, "glyph height of the first glyph cache") \
  INT(kFcWidth, "FC_WIDTH", 0, GetEnvFcWidth, Uncached, None, "glyph width of the first glyph cache") \
  INT(kFcProportional, "FC_PROPORTIONAL", 0, GetEnvFcProportional, Uncached, None, "proportional flag of the first glyph cache") \
  TEXT(kFcName2, "FC_NAME2", "", 260, GetEnvFcName2, Uncached, None, "face of the second glyph cache") \
  INT(kFcHeight2, "FC_HEIGHT2", 0, GetEnvFcHeight2, Uncached, None, "glyph height of the second glyph cache") \
  INT(kFcWidth2, "FC_WIDTH2", 0, GetEnvFcWidth2, Uncached, None, "glyph width of the second glyph cache") \
  INT(kFcProportional2, "FC_PROPORTIONAL2", 0, GetEnvFcProportional2, Uncached, None, "proportional flag of the second glyph cache") \
  INT(kFitToScreen, "FITTOSCREEN", 0, GetEnvFitToScreen, Uncached, None, "non-zero: scaling up in full screen offered; 2: on by default") \
  INT(kFnDisable, "FNDISABLE", 0, GetEnvFnDisable, Cached, EffectFnDisable, "1: auto play, read skip, forced skip and configuration off") \
  INT(kFontCacheSmart, "FONTCACHESMART", 0, GetEnvFontCacheSmart, Cached, None, "other glyph-cache file names") \
  INT(kFontSel, "FONTSEL", 0, GetEnvFontSel, Cached, EffectFontSel, "font selection offered") \
  INT(kForceDistribute, "FORCEDISTRIBUTE", 0, GetEnvForceDistribute, Cached, None, "non-zero: no development extras even in development mode") \
  INT(kFreeFixClientArea, "FREEFIXCLIENTAREA", 0, GetEnvFreeFixClientArea, Cached, None, "1: resizable window") \
  INT(kGenderFree, "GENDERFREE", 0, GetEnvGenderFree, Cached, None, "voice-by-gender option of the configuration dialogs") \
  INT(kGuiExitDlg, "GUIEXITDLG", 0, GetEnvGuiExitDlg, Cached, None, "closing the window goes to a script event") \
  TEXT(kGyouMatuKinsoku, "GYOUMATUKINSOKU", "「『（【‘“〔［｛〈《", 256, GetEnvGyouMatuKinsoku, Uncached, None, "characters that may not end a line") \
  TEXT(kGyouTouKinsoku, "GYOUTOUKINSOKU", "ー、。，．」』）？！ぁぃぅぇぉっゃゅょゎァィゥェォャュョヮヵヶ゛゜ゝゞヽヾ〟・…：；‐】〕］｝〉》", 256, GetEnvGyouTouKinsoku, Uncached, None, "characters that may not begin a line") \
  INT(kHamideOut, "HAMIDEOUT", 1, GetEnvHamideOut, Cached, None, "message-window layout option") \
  TEXT(kHelpFile, "HELP_FILE", "none", 2048, GetEnvHelpFile, Cached, EffectHelpFile, "document opened by the help command; none: no help") \
  INT(kIgnoreScreenMode, "IGNORESCREENMODE", 0, GetEnvIgnoreScreenMode, Cached, None, "screen-mode switching handed to scripts") \
  INT(kIndentOffset, "INDENTOFFSET", 0, GetEnvIndentOffset, Cached, None, "added to the hanging indent of an opening bracket") \
  TEXT(kInstFol, "INSTFOL", "OvraniGames", 260, GetEnvInstFol, Uncached, None, "first folder below the documents folder for save data") \
  TEXT(kInstTo, "INSTTO", "OvraniGames", 260, GetEnvInstTo, Uncached, None, "second folder below it") \
  INT(kIsPlayMusic, "ISPLAYMUSIC", 1, GetEnvIsPlayMusic, Cached, None, "default of the user setting PlayMusic") \
  INT(kIsPlaySound, "ISPLAYSOUND", 1, GetEnvIsPlaySound, Cached, None, "default of PlaySound") \
  INT(kIsTalkFemale, "ISTALKFEMALE", 1, GetEnvIsTalkFemale, Cached, None, "default of TalkFemale") \
  INT(kIsTalkMale, "ISTALKMALE", 1, GetEnvIsTalkMale, Cached, None, "default of TalkMale") \
  INT(kIsVoiceContinue, "ISVOICECONTINUE", 0, GetEnvIsVoiceContinue, Cached, None, "default of VoiceContinue") \
  INT(kIsVoicePanning, "ISVOICEPANNING", 0, GetEnvIsVoicePanning, Cached, None, "default of VoicePanning") \
  INT(kJoyUse, "JOYUSE", 0, GetEnvJoyUse, Cached, EffectJoyUse, "joystick offered and its device mode") \
  INT(kKinsokuType, "KINSOKU_TYPE", 0, GetEnvKinsokuType, Cached, None, "line-breaking look-ahead") \
  INT(kLoadSaveDisable, "LOADSAVEDISABLE", 0, GetEnvLoadSaveDisable, Cached, EffectLoadSaveDisable, "1: saving and loading from the menu off") \
  INT(kMaxFps, "MAX_FPS", 1000, GetEnvMaxFps, Uncached, None, "frame-rate cap of the sprite step") \
  INT(kMojiSpeed, "MOJISPEED", 1000, GetEnvMojiSpeed, Cached, None, "default of MojiSpeed") \
  INT(kMovieMethod, "MOVIEMETHOD", 1, GetEnvMovieMethod, Uncached, None, "default movie player") \
  INT(kMusicVol, "MUSICVOL", 650, GetEnvMusicVol, Cached, None, "default of MusicVolume") \
  INT(kNamePopup, "NAMEPOPUP", 1, GetEnvNamePopup, Cached, None, "message-window option") \
  INT(kNoConfig, "NOCONFIG", 0, GetEnvNoConfig, Cached, None, "main menu OVRANI_MAIN_NOCONFIG; configuration goes to a script event") \
  INT(kNoSaveAs, "NOSAVEAS", 0, GetEnvNoSaveAs, Cached, EffectNoSaveAs, "1: no save-as and load-by-name") \
  INT(kNoUpdateOnWait0, "NOUPDATEONWAIT0", 0, GetEnvNoUpdateOnWait0, Cached, None, "option of the wait built-in") \
  INT(kObjectKey, "OBJECTKEY", 1331057240, GetEnvObjectKey, Cached, None, "seed of the key stream of scrambled script objects (0x4F565258 by default)") \
  INT(kPexMenu, "PEXMENU", 0, GetEnvPexMenu, Cached, None, "main menu OVRANI_MAIN_PEX") \
  INT(kQuickloadFailsafe, "QUICKLOAD_FAILSAFE", 2, GetEnvQuickloadFailsafe, Cached, None, "default of the setting QuickloadFailsafe") \
  INT(kQuicksaveFailsafe, "QUICKSAVE_FAILSAFE", 0, GetEnvQuicksaveFailsafe, Cached, None, "default of the setting QuicksaveFailsafe") \
  TEXT(kRegGlobal, "REG_GLOBAL", "OVRANI_SYSTEM", 2048, GetEnvRegGlobal, Cached, None, "first folder of the settings store") \
  TEXT(kRegLocal, "REG_LOCAL", "OVRANI_RUNTIME", 2048, GetEnvRegLocal, Cached, None, "second folder of the settings store") \
  INT(kRetLastSelEnable, "RETLASTSEL_ENABLE", 0, GetEnvRetLastSelEnable, Custom, EffectRetLastSel, "return to the last choice offered") \
  INT(kRivMenu, "RIVMENU", 0, GetEnvRivMenu, Cached, None, "main menu OVRANI_MAIN_RIV and its key assignments") \
  INT(kSaveToMyDoc, "SAVETOMYDOC", 0, GetEnvSaveToMyDoc, Uncached, None, "1: save data below the documents folder") \
  INT(kSoundVol, "SOUNDVOL", 650, GetEnvSoundVol, Cached, None, "default of SoundVolume") \
  INT(kSpaceIndent, "SPACEINDENT", 1, GetEnvSpaceIndent, Cached, None, "indentation rule of the line breaker") \
  TEXT(kStartup, "STARTUP", "start", 2048, GetEnvStartup, Cached, None, "name of the first script object") \
  TEXT(kSupportStr, "SUPPORTSTR", "", 2048, GetEnvSupportStr, Uncached, None, "text of the user-support dialog") \
  TEXT(kSupportUrl, "SUPPORTURL", "", 2048, GetEnvSupportUrl, Uncached, None, "link of the user-support dialog") \
  INT(kTategaki, "TATEGAKI", 0, GetEnvTategaki, Cached, None, "vertical writing") \
  TEXT(kTitleBar, "TITLEBAR", "ＯＶＲＡＮＩ　スクリプトエンジン", 2048, GetEnvTitleBar, Cached, EffectTitleBar, "window title and instance rule") \
  INT(kTomuMenu, "TOMUMENU", 0, GetEnvTomuMenu, Cached, None, "main menu OVRANI_MAIN_TOMU") \
  TEXT(kUrl, "URL", "", 2048, GetEnvUrl, Uncached, None, "link of the about dialog") \
  INT(kUseDirect3D, "USEDIRECT3D", 0, GetEnvUseDirect3D, Cached, None, "present through the accelerated presenter; settings defaults") \
  INT(kUseExtraSetup, "USEEXTRASETUP", 0, GetEnvUseExtraSetup, Cached, None, "main menu OVRANI_MAIN_EXTRAMENU") \
  TEXT(kVersion, "VERSION", "Build Sat Jul 23 18:40:25 2016", 128, GetEnvVersion, Uncached, None, "build line of the about dialog") \
  INT(kVoiceSel, "VOICESEL", 0, GetEnvVoiceSel, Cached, EffectVoiceSel, "voice volumes per character offered") \
  INT(kVoiceSkipDef, "VOICESKIPDEF", 0, GetEnvVoiceSkipDef, Cached, None, "default of the voice-skip flag of each message") \
  INT(kVoiceVol, "VOICEVOL", 1000, GetEnvVoiceVol, Cached, None, "default of VoiceVolume") \
  INT(kWideModeMenu, "WIDEMODEMENU", 0, GetEnvWideModeMenu, Cached, EffectWideModeMenu, "wide mode offered in the menu")

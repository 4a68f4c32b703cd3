#include "platform/display/DisplaySdl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/display/DisplaySdlInternal.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiClipboard.h"
#include "platform/ui/UiEvents.h"

namespace {

SDL_Window* gWindow = nullptr;
SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
int32_t gWidth = 0;
int32_t gHeight = 0;
bool gVideoStarted = false;
bool gNeedsPresent = false;
// What the next present copies into the window: the union of the changed
// rectangles, or the whole screen when the window's own content is not to be
// trusted (a new texture, a window exposed, resized or shown again).
bool gWholeWindow = true;
SDL_Rect gChanged{0, 0, 0, 0};
// When the idle wait lets SDL look into its queue next (seconds on the time base).
constexpr double SdlLookInterval = 1.0;
double gNextSdlLook = 0.0;
std::string gOpenFailure;

// A key that types a character: its code waits here for the text input event
// that follows it with the character.
struct PendingKey {
  bool waiting;
  uint8_t keyCode;
  uint16_t modifiers;
  bool repeat;
};
PendingKey gPending{false, 0, 0, false};

// The keys whose key-down went into the queue and that are still down, with
// the character each typed, for their key-up events.
bool gHeld[128] = {};
char gLastCharacter[128] = {};

// The buttons as SDL reported them (the queue knows only what the program has
// read so far). The secondary button counts as a click with the control key,
// as on the Mac.
bool gPrimaryDown = false;
bool gSecondaryDown = false;
GfxPoint gPointer{0, 0};

// The window keeps what was copied into it: a blinking caret or a clock's
// second copies its own few pixels, not the whole screen (the copy of the
// whole screen, at each change, was the most of what an idle program's
// display cost).
void Render() {
  if (gWholeWindow) {
    SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
    SDL_RenderClear(gRenderer);
    SDL_RenderCopy(gRenderer, gTexture, nullptr, nullptr);
  } else if (gChanged.w > 0 && gChanged.h > 0) {
    SDL_RenderCopy(gRenderer, gTexture, &gChanged, &gChanged);
  }
  gWholeWindow = false;
  gChanged = SDL_Rect{0, 0, 0, 0};
}

void AddChanged(const SDL_Rect& rect) {
  if (gChanged.w <= 0 || gChanged.h <= 0) {
    gChanged = rect;
    return;
  }
  SDL_Rect both{};
  SDL_UnionRect(&gChanged, &rect, &both);
  gChanged = both;
}

bool MakeTexture(int32_t width, int32_t height) {
  if (gTexture) SDL_DestroyTexture(gTexture);
  gTexture = nullptr;
  // Mouse positions come back in screen pixels whatever size the window has.
  if (SDL_RenderSetLogicalSize(gRenderer, width, height) != 0) return false;
  gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!gTexture) return false;
  // The screen is opaque: copied as it is, not blended over the black.
  SDL_SetTextureBlendMode(gTexture, SDL_BLENDMODE_NONE);
  gWidth = width;
  gHeight = height;
  gNeedsPresent = true;
  gWholeWindow = true;
  return true;
}

void PutSystemText(const std::string& utf8) { SDL_SetClipboardText(utf8.c_str()); }

bool GetSystemText(std::string& utf8) {
  utf8.clear();
  if (!SDL_HasClipboardText()) return false;
  char* text = SDL_GetClipboardText();
  if (!text) return false;
  utf8 = text;
  SDL_free(text);
  return !utf8.empty();
}

uint16_t Modifiers(uint16_t sdlMods) {
  return ModifiersFromLinux_UiEvents((sdlMods & KMOD_SHIFT) != 0, (sdlMods & KMOD_CTRL) != 0,
                                     (sdlMods & KMOD_ALT) != 0, (sdlMods & KMOD_GUI) != 0,
                                     (sdlMods & KMOD_CAPS) != 0);
}

int16_t Coordinate(int32_t x) { return int16_t(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX)); }

// The modifier keys make no key events of their own: they show in the
// modifiers of the others.
bool IsModifierKey(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_MODE:
      return true;
    default:
      return false;
  }
}

// The Mac key of a physical key (the Mac's key codes name positions on the
// keyboard, as SDL's scancodes do) and the character the table gives it.
bool MacKey(const SDL_Keysym& key, uint8_t& keyCode, char& character) {
  keyCode = KeyOther_UiEvents;
  character = 0;
  const char* name = SDL_GetScancodeName(key.scancode);
  return name && *name && MacKeyFromName_UiEvents(name, keyCode, character);
}

bool Printable(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 32 && u != 127;
}

// The character of a command or control combination: the letter of the
// keyboard's own layout (so Cmd-Z is Z wherever Z lies), its case from Shift
// and Caps Lock, a control character with the control key.
char CombinationCharacter(const SDL_Keysym& key, uint8_t keyCode, char tableCharacter, uint16_t modifiers) {
  const SDL_Keycode sym = key.sym;
  if (sym >= 'a' && sym <= 'z') {
    const bool upper = ((modifiers & ShiftKey_UiEvents) != 0) != ((modifiers & AlphaLock_UiEvents) != 0);
    char c = char(upper ? sym - 'a' + 'A' : sym);
    if (modifiers & ControlKey_UiEvents) c = char(c & 0x1F);
    return c;
  }
  if (sym >= 32 && sym < 127 && !(modifiers & (ShiftKey_UiEvents | ControlKey_UiEvents))) return char(sym);
  const char c = CharacterOfKey_UiEvents(keyCode, modifiers);
  return c ? c : tableCharacter;
}

bool PostKey(bool repeat, uint8_t keyCode, char character, uint16_t modifiers, bool fromKey = true) {
  if (fromKey && keyCode < 128) {
    gHeld[keyCode] = true;
    gLastCharacter[keyCode] = character;
  }
  return repeat ? PostAutoKey_UiEvents(keyCode, character, modifiers)
                : PostKeyDown_UiEvents(keyCode, character, modifiers);
}

int32_t KeyDown(const SDL_KeyboardEvent& e) {
  gPending.waiting = false;
  if (IsModifierKey(e.keysym.scancode)) return 0;
  const uint16_t modifiers = Modifiers(e.keysym.mod);
  uint8_t keyCode = 0;
  char character = 0;
  const bool known = MacKey(e.keysym, keyCode, character);
  const bool repeat = e.repeat != 0;
  if (known && !Printable(character)) return PostKey(repeat, keyCode, character, modifiers) ? 1 : 0;
  if (modifiers & (CmdKey_UiEvents | ControlKey_UiEvents)) {
    const char c = CombinationCharacter(e.keysym, keyCode, character, modifiers);
    return PostKey(repeat, keyCode, c, modifiers) ? 1 : 0;
  }
  gPending = PendingKey{true, keyCode, modifiers, repeat};
  return 0;
}

int32_t KeyUp(const SDL_KeyboardEvent& e) {
  if (IsModifierKey(e.keysym.scancode)) return 0;
  uint8_t keyCode = 0;
  char character = 0;
  MacKey(e.keysym, keyCode, character);
  // A key that typed nothing (a dead key) is not released either.
  if (keyCode >= 128 || !gHeld[keyCode]) return 0;
  gHeld[keyCode] = false;
  return PostKeyUp_UiEvents(keyCode, gLastCharacter[keyCode], Modifiers(e.keysym.mod)) ? 1 : 0;
}

// Keys and the button released in another program's window never come back
// to us: they are released here, after the input that came before.
int32_t ReleaseAll() {
  int32_t posted = 0;
  for (int code = 0; code < 128; ++code) {
    if (!gHeld[code]) continue;
    gHeld[code] = false;
    if (PostKeyUp_UiEvents(uint8_t(code), gLastCharacter[code], 0)) ++posted;
  }
  gPending.waiting = false;
  if (gPrimaryDown || gSecondaryDown) {
    const uint16_t modifiers = gSecondaryDown && !gPrimaryDown ? ControlKey_UiEvents : 0;
    if (PostMouseUp_UiEvents(gPointer.h, gPointer.v, modifiers)) ++posted;
  }
  gPrimaryDown = gSecondaryDown = false;
  return posted;
}

// Decodes one UTF-8 character; false at the end or for a malformed sequence
// (whose first byte is then skipped).
bool NextCodePoint(const std::string& s, size_t& at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(at);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || at + n > s.size()) {
    ++at;
    return false;
  }
  code = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return false;
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  at += n;
  return true;
}

int32_t TextInput(const SDL_TextInputEvent& e) {
  const std::string text = e.text;
  int32_t posted = 0;
  size_t at = 0;
  while (at < text.size()) {
    uint32_t code = 0;
    if (!NextCodePoint(text, at, code)) continue;
    const int32_t roman = RomanFromUnicode_SysText(code);
    // A character the program's character set lacks is not typed at all.
    if (roman < 0) continue;
    const char character = char(roman);
    uint8_t keyCode = KeyOther_UiEvents;
    uint16_t modifiers = Modifiers(uint16_t(SDL_GetModState()));
    bool repeat = false;
    // Text an input method made without a key of its own is never held down.
    const bool fromKey = gPending.waiting;
    if (gPending.waiting) {
      keyCode = gPending.keyCode;
      modifiers = gPending.modifiers;
      repeat = gPending.repeat;
      gPending.waiting = false;
    }
    if (PostKey(repeat, keyCode, character, modifiers, fromKey)) ++posted;
  }
  return posted;
}

int32_t MouseButton(const SDL_MouseButtonEvent& e, bool down) {
  uint16_t modifiers = Modifiers(uint16_t(SDL_GetModState()));
  // The Mac has one button: while one is down the other one does nothing.
  if (e.button == SDL_BUTTON_RIGHT) {
    if (down == gSecondaryDown || gPrimaryDown) return 0;
    gSecondaryDown = down;
    modifiers |= ControlKey_UiEvents;
  } else if (e.button == SDL_BUTTON_LEFT) {
    if (down == gPrimaryDown || gSecondaryDown) return 0;
    gPrimaryDown = down;
  } else {
    return 0;
  }
  const int16_t h = Coordinate(e.x), v = Coordinate(e.y);
  gPointer = GfxPoint{v, h};
  return (down ? PostMouseDown_UiEvents(h, v, modifiers) : PostMouseUp_UiEvents(h, v, modifiers)) ? 1 : 0;
}

int32_t WindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      return PostSuspendResume_UiEvents(true) ? 1 : 0;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      const int32_t released = ReleaseAll();
      return released + (PostSuspendResume_UiEvents(false) ? 1 : 0);
    }
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      gNeedsPresent = true;
      gWholeWindow = true;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

bool Open_DisplaySdl(int32_t width, int32_t height, const char* title) {
  if (gWindow) return true;
  gOpenFailure.clear();
  if (width < 1 || height < 1) {
    gOpenFailure = "a window of no size";
    return false;
  }
  // SDL would turn Ctrl-C in the terminal into a quit request of its own
  // making; the program keeps the signals' ordinary meaning.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    gOpenFailure = std::string("no video: ") + SDL_GetError();
    return false;
  }
  gVideoStarted = true;
  // Without a display SDL falls back to drivers that draw into nothing
  // (offscreen, dummy); only a window the person can see is a display.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
    gOpenFailure = std::string("SDL reached no X11 or Wayland display (its video driver: \"") +
                   (driver ? driver : "none") + "\")";
    Close_DisplaySdl();
    return false;
  }
  // Our screen image is drawn pixel for pixel: no smoothing when the window
  // manager makes the window smaller than the screen.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The screen image is finished when it comes here: it only has to be copied
  // into the window, which the software renderer does through shared memory.
  // A GL renderer would draw the same copy through a GL context, and where
  // there is no GPU (a virtual or remote display) through a software GL whose
  // threads cost an idle program more than the copy does.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  gWindow = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_SHOWN);
  if (gWindow) gRenderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_SOFTWARE);
  if (!gRenderer || !MakeTexture(width, height)) {
    gOpenFailure = std::string(gWindow ? "no renderer for the window: " : "no window: ") + SDL_GetError();
    Close_DisplaySdl();
    return false;
  }
  AttachX11_DisplaySdl(gWindow);
  // The screen image carries the program's own cursor.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  InstallSystemClipboard_UiClipboard(SystemClipboard{PutSystemText, GetSystemText});
  std::fill(std::begin(gHeld), std::end(gHeld), false);
  gPending.waiting = false;
  gPrimaryDown = gSecondaryDown = false;
  return true;
}

const char* OpenFailure_DisplaySdl() { return gOpenFailure.c_str(); }

void Close_DisplaySdl() {
  DetachX11_DisplaySdl();
  if (gWindow) InstallSystemClipboard_UiClipboard(SystemClipboard{nullptr, nullptr});
  if (gTexture) SDL_DestroyTexture(gTexture);
  if (gRenderer) SDL_DestroyRenderer(gRenderer);
  if (gWindow) SDL_DestroyWindow(gWindow);
  gTexture = nullptr;
  gRenderer = nullptr;
  gWindow = nullptr;
  gWidth = gHeight = 0;
  if (gVideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gVideoStarted = false;
  gPending.waiting = false;
}

bool UsableSize_DisplaySdl(int32_t& width, int32_t& height) {
  width = height = 0;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_Rect usable{};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  if (known) {
    width = usable.w;
    height = usable.h;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return known;
}

bool IsOpen_DisplaySdl() { return gWindow != nullptr; }

bool Resize_DisplaySdl(int32_t width, int32_t height) {
  if (!gWindow || width < 1 || height < 1) return false;
  if (width == gWidth && height == gHeight) return true;
  SDL_SetWindowSize(gWindow, width, height);
  return MakeTexture(width, height);
}

void GetSize_DisplaySdl(int32_t& width, int32_t& height) {
  width = gWidth;
  height = gHeight;
}

void Update_DisplaySdl(cairo_surface_t* image, const GfxRect& changed) {
  if (!gTexture || !image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return;
  if (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) return;
  cairo_surface_flush(image);
  const int32_t w = std::min<int32_t>(gWidth, cairo_image_surface_get_width(image));
  const int32_t h = std::min<int32_t>(gHeight, cairo_image_surface_get_height(image));
  const int32_t left = std::clamp<int32_t>(changed.left, 0, w);
  const int32_t top = std::clamp<int32_t>(changed.top, 0, h);
  const int32_t right = std::clamp<int32_t>(changed.right, left, w);
  const int32_t bottom = std::clamp<int32_t>(changed.bottom, top, h);
  if (right <= left || bottom <= top) return;
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  if (!data) return;
  // cairo's ARGB32 is a native 32-bit word per pixel, as SDL's ARGB8888.
  const SDL_Rect rect{left, top, right - left, bottom - top};
  SDL_UpdateTexture(gTexture, &rect, data + size_t(top) * size_t(stride) + size_t(left) * 4, stride);
  AddChanged(rect);
  gNeedsPresent = true;
}

void Present_DisplaySdl() {
  if (!gRenderer) return;
  Render();
  SDL_RenderPresent(gRenderer);
  gNeedsPresent = false;
}

bool NeedsPresent_DisplaySdl() { return gRenderer && gNeedsPresent; }

bool ReadPixels_DisplaySdl(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  pixels.clear();
  width = height = 0;
  if (!gRenderer) return false;
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(gRenderer, &outW, &outH) != 0 || outW < 1 || outH < 1) return false;
  Render();
  pixels.assign(size_t(outW) * size_t(outH), 0);
  if (SDL_RenderReadPixels(gRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), outW * 4) != 0) {
    pixels.clear();
    return false;
  }
  width = outW;
  height = outH;
  return true;
}

void WarpPointer_DisplaySdl(GfxPoint global) {
  if (!gWindow) return;
  gPointer = global;
  SDL_WarpMouseInWindow(gWindow, global.h, global.v);
}

int32_t PollInput_DisplaySdl(double maxWaitSeconds) {
  int32_t posted = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event)) posted += Translate_DisplaySdl(event);
  if (posted == 0) return WaitForInput_DisplaySdl(maxWaitSeconds);
  // A key whose text did not come with it typed nothing.
  gPending.waiting = false;
  return posted;
}

int32_t WaitForInput_DisplaySdl(double maxWaitSeconds) {
  int32_t posted = 0;
  SDL_Event event;
  if (maxWaitSeconds > 0 && gWindow && IsVirtual_SysClock()) {
    // Virtual time passes only on the time base; the window is asked again after it.
    while (SDL_PollEvent(&event)) posted += Translate_DisplaySdl(event);
    if (posted == 0) {
      SleepFor_SysClock(maxWaitSeconds);
      while (SDL_PollEvent(&event)) posted += Translate_DisplaySdl(event);
    }
  } else if (maxWaitSeconds > 0 && gWindow) {
    const int ms = int(std::min(std::ceil(maxWaitSeconds * 1000.0), 1.0e6));
    // Nothing queued and nothing came from the X server: nothing to take.
    // SDL still sees its queue once a second, for what it does there on its
    // own (keeping the screen saver away while the program shows data).
    const int x11 = SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ? 1 : WaitOnX11_DisplaySdl(ms);
    if (x11 >= 0) {
      if (x11 > 0 || Now_SysClock() >= gNextSdlLook) {
        gNextSdlLook = Now_SysClock() + SdlLookInterval;
        while (SDL_PollEvent(&event)) posted += Translate_DisplaySdl(event);
      }
    } else if (SDL_WaitEventTimeout(&event, ms)) {
      // The wait reads the window system's queue itself before it sleeps.
      posted += Translate_DisplaySdl(event);
      while (SDL_PollEvent(&event)) posted += Translate_DisplaySdl(event);
    }
  }
  gPending.waiting = false;
  return posted;
}

int32_t Translate_DisplaySdl(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      return KeyDown(event.key);
    case SDL_KEYUP:
      return KeyUp(event.key);
    case SDL_TEXTINPUT:
      return TextInput(event.text);
    case SDL_MOUSEBUTTONDOWN:
      return MouseButton(event.button, true);
    case SDL_MOUSEBUTTONUP:
      return MouseButton(event.button, false);
    case SDL_MOUSEMOTION:
      gPointer = GfxPoint{Coordinate(event.motion.y), Coordinate(event.motion.x)};
      return PostMouseMove_UiEvents(gPointer.h, gPointer.v, Modifiers(uint16_t(SDL_GetModState()))) ? 1 : 0;
    case SDL_MOUSEWHEEL: {
      // Turned toward the person: down a list.
      const int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? event.wheel.y : -event.wheel.y;
      return PostMouseWheel_UiEvents(gPointer.h, gPointer.v, int16_t(std::clamp<int32_t>(notches, -100, 100)),
                                     Modifiers(uint16_t(SDL_GetModState())))
                 ? 1
                 : 0;
    }
    case SDL_WINDOWEVENT:
      return WindowEvent(event.window);
    case SDL_QUIT:
      // Closing the window asks the program to quit, as the Quit command does.
      return PostQuit_UiEvents() ? 1 : 0;
    default:
      return 0;
  }
}

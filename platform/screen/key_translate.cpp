// The key table of the terminal face (see key_translate.h for the codes).
#define NCURSES_WIDECHAR 1
#include "platform/screen/key_translate.h"

#include <curses.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/screen/glyphs.h"

namespace platform::screen {

namespace {

constexpr Key kEsc{27, 1};

// The US-layout scan code of a printable ASCII character, 0 when unknown.
uint8_t AsciiScan(int c) {
  static constexpr std::string_view kRows[] = {
      // scan code of the first character, then the characters in order
      "1234567890-=",  // from 2
      "qwertyuiop[]",  // from 16
      "asdfghjkl;'`",  // from 30
      "\\zxcvbnm,./",  // from 43
  };
  static constexpr std::string_view kShifted[] = {
      "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static constexpr uint8_t kFirst[] = {2, 16, 30, 43};
  if (c == ' ') return 57;
  for (int r = 0; r < 4; ++r) {
    size_t i = kRows[r].find(static_cast<char>(c));
    if (i == std::string_view::npos) i = kShifted[r].find(static_cast<char>(c));
    if (i != std::string_view::npos) return static_cast<uint8_t>(kFirst[r] + i);
  }
  return 0;
}

// A cursor-pad key in its plain, Ctrl and Alt forms.
struct PadKey {
  const char* name;  // ncurses' base name of the modified forms ("kUP")
  int code;          // ncurses' code of the plain key
  uint8_t plain, ctrl, alt;
};

constexpr PadKey kPad[] = {
    {"kUP", KEY_UP, 72, 141, 152},       {"kDN", KEY_DOWN, 80, 145, 160},
    {"kLFT", KEY_LEFT, 75, 115, 155},    {"kRIT", KEY_RIGHT, 77, 116, 157},
    {"kHOM", KEY_HOME, 71, 119, 151},    {"kEND", KEY_END, 79, 117, 159},
    {"kPRV", KEY_PPAGE, 73, 132, 153},   {"kNXT", KEY_NPAGE, 81, 118, 161},
    {"kIC", KEY_IC, 82, 146, 162},       {"kDC", KEY_DC, 83, 147, 163},
};

// Other ncurses codes that stand for a cursor-pad key: the shifted forms, the
// keypad's corners and the names some terminals give Home and End.
struct Alias {
  int code;
  int pad_code;
};
constexpr Alias kAliases[] = {
    {KEY_SR, KEY_UP},        {KEY_SF, KEY_DOWN},      {KEY_SLEFT, KEY_LEFT},
    {KEY_SRIGHT, KEY_RIGHT}, {KEY_SHOME, KEY_HOME},   {KEY_SEND, KEY_END},
    {KEY_SPREVIOUS, KEY_PPAGE}, {KEY_SNEXT, KEY_NPAGE}, {KEY_SIC, KEY_IC},
    {KEY_SDC, KEY_DC},       {KEY_A1, KEY_HOME},      {KEY_A3, KEY_PPAGE},
    {KEY_C1, KEY_END},       {KEY_C3, KEY_NPAGE},     {KEY_FIND, KEY_HOME},
    {KEY_SELECT, KEY_END},
};

const PadKey* PadByCode(int code) {
  for (const Alias& a : kAliases) {
    if (a.code == code) code = a.pad_code;
  }
  for (const PadKey& p : kPad) {
    if (p.code == code) return &p;
  }
  return nullptr;
}

// Function key n (1..12) in one of four forms: 0 plain, 1 Shift, 2 Ctrl, 3 Alt.
uint8_t FunctionScan(int n, int form) {
  static constexpr uint8_t kFirst[] = {59, 84, 94, 104};      // F1..F10
  static constexpr uint8_t kEleven[] = {133, 135, 137, 139};  // F11; F12 is one more
  if (n <= 10) return static_cast<uint8_t>(kFirst[form] + n - 1);
  return static_cast<uint8_t>(kEleven[form] + (n - 11));
}

bool TranslateCode(const TermInput& in, bool alt, Key& key) {
  const int code = in.value;
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    int n = code - KEY_F(0);       // 1..60
    int form = (n - 1) / 12;       // 0 plain, 1 shift, 2 ctrl, 3 ctrl-shift, 4 alt
    int base = (n - 1) % 12 + 1;
    int f = form == 0 ? 0 : form == 1 ? 1 : form <= 3 ? 2 : 3;
    if (alt) f = 3;
    key = Key{0, FunctionScan(base, f)};
    return true;
  }
  if (const PadKey* p = PadByCode(code)) {
    key = Key{0, alt ? p->alt : p->plain};
    return true;
  }
  switch (code) {
    case KEY_BACKSPACE:
      key = alt ? Key{0, 14} : Key{8, 14};
      return true;
    case KEY_ENTER:
      key = alt ? Key{0, 28} : Key{13, 28};
      return true;
    case KEY_BTAB:
      if (alt) return false;
      key = Key{0, 15};
      return true;
    case KEY_B2:
      if (alt) return false;
      key = Key{0, 76};
      return true;
    default:
      break;
  }
  // The modified cursor keys have no constant: their names are the base
  // name and a modifier digit (2 Shift, 3 Alt, 4 Shift-Alt, 5 Ctrl,
  // 6 Ctrl-Shift, 7 Ctrl-Alt, 8 all three).
  if (in.name.size() >= 3) {
    char digit = in.name.back();
    std::string base = in.name.substr(0, in.name.size() - 1);
    if (digit >= '2' && digit <= '8') {
      int mods = digit - '1';  // bit 0 Shift, bit 1 Alt, bit 2 Ctrl
      for (const PadKey& p : kPad) {
        if (base != p.name) continue;
        uint8_t scan = (alt || (mods & 2)) ? p.alt : (mods & 4) ? p.ctrl : p.plain;
        key = Key{0, scan};
        return true;
      }
    }
  }
  return false;
}

bool TranslateAltChar(int c, Key& key) {
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  if (c >= 'a' && c <= 'z') {
    key = Key{0, AsciiScan(c)};
    return true;
  }
  static constexpr std::string_view kDigitRow = "1234567890-=";
  if (size_t i = kDigitRow.find(static_cast<char>(c)); c > 0 && c < 128 && i != std::string_view::npos) {
    key = Key{0, static_cast<uint8_t>(120 + i)};
    return true;
  }
  static constexpr std::string_view kPunct = "[];'`\\,./";
  if (c > 0 && c < 128 && kPunct.find(static_cast<char>(c)) != std::string_view::npos) {
    key = Key{0, AsciiScan(c)};
    return true;
  }
  switch (c) {
    case 8:
    case 127:
      key = Key{0, 14};
      return true;
    case 13:
      key = Key{0, 28};
      return true;
    case 9:
      key = Key{0, 165};
      return true;
    default:
      return false;
  }
}

bool TranslateChar(int c, Key& key) {
  switch (c) {
    case 27: key = kEsc; return true;
    case 13: key = Key{13, 28}; return true;
    case 10: key = Key{10, 36}; return true;
    case 8:
    case 127: key = Key{8, 14}; return true;
    case 9: key = Key{9, 15}; return true;
    case 0: key = Key{0, 3}; return true;
    case 28: key = Key{28, 43}; return true;
    case 29: key = Key{29, 27}; return true;
    case 30: key = Key{30, 7}; return true;
    case 31: key = Key{31, 12}; return true;
    default: break;
  }
  if (c >= 1 && c <= 26) {
    key = Key{static_cast<uint8_t>(c), AsciiScan('a' + c - 1)};
    return true;
  }
  if (c >= 32 && c < 127) {
    key = Key{static_cast<uint8_t>(c), AsciiScan(c)};
    return true;
  }
  int b = c > 127 ? UnicodeToCp437(static_cast<char32_t>(c)) : -1;
  if (b < 0) return false;
  key = Key{static_cast<uint8_t>(b), 0};
  return true;
}

}  // namespace

bool TranslateKey(const TermInput& in, bool alt, Key& key) {
  if (in.is_code) return TranslateCode(in, alt, key);
  if (alt) return TranslateAltChar(in.value, key);
  return TranslateChar(in.value, key);
}

void AltPrefixer::Input(const TermInput& in, int64_t now_ms, std::deque<Key>& out) {
  Tick(now_ms, out);
  const bool is_esc = !in.is_code && in.value == 27;
  if (is_esc) {
    // A second Esc does not make Alt-Esc: the first one stands alone.
    if (pending_) out.push_back(kEsc);
    Hold(now_ms);
    return;
  }
  Key key;
  if (pending_) {
    Release();
    if (TranslateKey(in, true, key)) {
      out.push_back(key);
      return;
    }
    out.push_back(kEsc);
  }
  if (TranslateKey(in, false, key)) out.push_back(key);
}

void AltPrefixer::Tick(int64_t now_ms, std::deque<Key>& out) {
  if (pending_ && now_ms - since_ms_ >= kAltDelayMs) {
    Release();
    out.push_back(kEsc);
  }
}

void AltPrefixer::Hold(int64_t now_ms) {
  pending_ = true;
  since_ms_ = now_ms;
  if (alarm_ != nullptr) alarm_->Set(now_ms + kAltDelayMs);
}

void AltPrefixer::Release() {
  if (pending_ && alarm_ != nullptr) alarm_->Clear();
  pending_ = false;
}

int AltPrefixer::DueMs(int64_t now_ms) const {
  if (!pending_) return -1;
  int64_t left = since_ms_ + kAltDelayMs - now_ms;
  return static_cast<int>(std::max<int64_t>(left, 0));
}

}  // namespace platform::screen

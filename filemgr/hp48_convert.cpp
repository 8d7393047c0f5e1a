// HP48 text/binary conversion of string objects: the code table, the
// encoding and decoding of the text form, the binary object layout, and the
// two file conversions through the temporary file.
#include "filemgr/hp48_convert.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/dos/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/temporary_file.h"
#include "ui/messages.h"

namespace filemgr {

namespace dos = platform::dos;

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr std::string_view kObjectHeader = "HPHP48-";
constexpr char kCtrlZ = 26;
constexpr unsigned char kPrologue1 = 0x2C;
constexpr unsigned char kPrologue2 = 0x2A;
constexpr std::size_t kHeaderBytes = 13;       // header, prologue, length field
// Files read whole, at most: far more than the longest string object or its text.
constexpr std::size_t kMaxTextBytes = 8u << 20;
constexpr int kMessageRow = 15;
constexpr int kMessagePauseMs = 1000;

// The calculator's two-character translation codes after the backslash.
struct TranslationCode {
  unsigned char code;
  const char* text;
};
// Written and read.
constexpr std::array<TranslationCode, 40> kCodes = {{
    {128, "<)"}, {129, "x-"}, {130, ".V"}, {131, "v/"}, {132, ".S"}, {133, "GS"}, {134, "|>"},
    {135, "pi"}, {136, ".d"}, {137, "<="}, {138, ">="}, {139, "=/"}, {140, "Ga"}, {141, "->"},
    {142, "<-"}, {143, "|v"}, {144, "|^"}, {145, "Gg"}, {146, "Gd"}, {147, "Ge"}, {148, "Gn"},
    {149, "Gh"}, {150, "Gl"}, {151, "Gr"}, {152, "Gs"}, {153, "Gt"}, {154, "Gw"}, {155, "GD"},
    {156, "PI"}, {157, "GW"}, {158, "[]"}, {159, "oo"}, {171, "<<"}, {176, "^o"}, {181, "Gm"},
    {187, ">>"}, {215, ".x"}, {216, "O/"}, {223, "Gb"}, {247, ":-"},
}};
// Read only: 158 as earlier versions of this program wrote it, so that
// their texts still convert back.
constexpr std::array<TranslationCode, 1> kOldCodes = {{{158, "G^"}}};

const char* CodeText(unsigned char c) {
  for (const TranslationCode& t : kCodes) {
    if (t.code == c) return t.text;
  }
  return nullptr;
}

template <std::size_t N>
std::optional<unsigned char> FindCode(const std::array<TranslationCode, N>& table, char first, char second) {
  for (const TranslationCode& t : table) {
    if (t.text[0] == first && t.text[1] == second) return t.code;
  }
  return std::nullopt;
}

std::optional<unsigned char> CodeOf(char first, char second) {
  if (std::optional<unsigned char> code = FindCode(kCodes, first, second)) return code;
  return FindCode(kOldCodes, first, second);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// How the text is read, from the header's "T(n)".
enum class Translation { kNone, kLineEnds, kFull };

Translation TranslationOf(const std::string& header) {
  std::size_t at = header.find("T(");
  if (at == std::string::npos || at + 2 >= header.size()) return Translation::kFull;
  switch (header[at + 2]) {
    case '0': return Translation::kNone;
    case '1': return Translation::kLineEnds;
    default: return Translation::kFull;
  }
}

// The decoded character of the escape at text[i] (a backslash; the text ends
// at `end`), and how many bytes it takes; a backslash that begins no escape
// stands for itself.
unsigned char DecodeEscape(const std::string& text, std::size_t i, std::size_t end,
                           std::size_t& taken) {
  std::size_t left = end - i - 1;
  if (left >= 1 && text[i + 1] == '\\') {
    taken = 2;
    return '\\';
  }
  if (left >= 3 && IsDigit(text[i + 1]) && IsDigit(text[i + 2]) && IsDigit(text[i + 3])) {
    int value = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
    if (value <= 255) {
      taken = 4;
      return static_cast<unsigned char>(value);
    }
  }
  if (left >= 2) {
    if (std::optional<unsigned char> code = CodeOf(text[i + 1], text[i + 2])) {
      taken = 3;
      return *code;
    }
  }
  taken = 1;
  return '\\';
}

// Shows the refusal in place of the caller's notice, for one second.
ConvertResult Refuse(const std::string& message) {
  ui::NoticeWindow(kMessageRow, message, 1);
  dos::Delay(kMessagePauseMs);
  return ConvertResult::kRefused;
}

// Outcome of reading a whole file.
enum class ReadOutcome { kRead, kMissing, kFailed, kTooLong };

// Reads the whole file at `path`; kTooLong when it holds more than `limit`
// bytes.
ReadOutcome ReadFile(const std::string& path, std::size_t limit, std::string& data) {
  dos::File file;
  int rc = file.Open(path, dos::OpenMode::kRead);
  if (rc == dos::kFileNotFound || rc == dos::kPathNotFound) return ReadOutcome::kMissing;
  if (rc != dos::kOk) return ReadOutcome::kFailed;
  data.clear();
  char buf[8192];
  for (;;) {
    std::size_t got = 0;
    if (file.Read(buf, sizeof buf, got) != dos::kOk) return ReadOutcome::kFailed;
    if (got == 0) break;
    std::size_t room = limit - data.size();
    data.append(buf, std::min(got, room));
    if (got > room) return ReadOutcome::kTooLong;
  }
  return ReadOutcome::kRead;
}

// Writes `data` as the whole of the file at `path`, as a received file is
// written (a file of its own renamed into place, never through a link
// planted under the name). On failure nothing new is under the name.
bool WriteWhole(const std::string& path, const std::string& data) { return dos::WriteWholeFile(path, data); }

// True when `name` is the temporary file itself.
bool IsConvertTemp(const std::string& name) {
  std::error_code ec;
  return std::filesystem::equivalent(dos::ResolvePath(name), dos::ResolvePath(kConvertTemp), ec);
}

}  // namespace

std::string EncodeHp48Text(const std::string& chars) {
  std::string text = kHp48TextHeader;
  text += kCrLf;
  bool in_string = false;
  for (char ch : chars) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\n' && !in_string) {
      text += kCrLf;
    } else if (c < 32) {
      char digits[4] = {static_cast<char>('0' + c / 100), static_cast<char>('0' + c / 10 % 10),
                        static_cast<char>('0' + c % 10), 0};
      text += '\\';
      text += digits;
    } else if (c == '"') {
      text += ch;
      in_string = !in_string;
    } else if (c == '\\') {
      text += "\\\\";
    } else if (const char* code = CodeText(c)) {
      text += '\\';
      text += code;
    } else {
      text += ch;
    }
  }
  return text;
}

std::string DecodeHp48Text(const std::string& text) {
  std::size_t end = text.find(kCtrlZ);
  if (end == std::string::npos) end = text.size();
  std::size_t i = 0;
  Translation mode = Translation::kFull;
  if (text.compare(0, 4, "%%HP") == 0) {
    std::size_t eol = text.find_first_of("\r\n");
    if (eol == std::string::npos || eol > end) eol = end;
    mode = TranslationOf(text.substr(0, eol));
    i = eol;
    if (i < end && text[i] == '\r') ++i;
    if (i < end && text[i] == '\n') ++i;
  }

  std::string chars;
  while (i < end) {
    char c = text[i];
    if (mode == Translation::kNone) {
      chars += c;
      ++i;
    } else if (c == '\0') {
      ++i;
    } else if (c == '\r') {
      // CR LF is one line end (the LF gives the line feed); a lone CR is one too.
      if (i + 1 >= end || text[i + 1] != '\n') chars += '\n';
      ++i;
    } else if (c == '\\' && mode == Translation::kFull) {
      std::size_t taken = 1;
      chars += static_cast<char>(DecodeEscape(text, i, end, taken));
      i += taken;
    } else {
      chars += c;
      ++i;
    }
  }
  return chars;
}

std::string BuildHp48String(const std::string& chars) {
  uint32_t n = static_cast<uint32_t>(2 * chars.size() + 5);
  std::string object(kObjectHeader);
  object += 'R';
  object += static_cast<char>(kPrologue1);
  object += static_cast<char>(kPrologue2);
  object += static_cast<char>((n & 0x0F) << 4);
  object += static_cast<char>((n >> 4) & 0xFF);
  object += static_cast<char>((n >> 12) & 0xFF);
  object += chars;
  return object;
}

bool ParseHp48String(const std::string& object, std::string& chars) {
  if (object.size() < kHeaderBytes || object.compare(0, kObjectHeader.size(), kObjectHeader) != 0) {
    return false;
  }
  auto byte = [&object](std::size_t i) { return static_cast<unsigned char>(object[i]); };
  unsigned char version = byte(7);
  bool letter = (version >= 'A' && version <= 'Z') || (version >= 'a' && version <= 'z');
  if (!letter || byte(8) != kPrologue1 || byte(9) != kPrologue2 || (byte(10) & 0x0F) != 0) {
    return false;
  }
  uint32_t n = (byte(10) >> 4) | (uint32_t{byte(11)} << 4) | (uint32_t{byte(12)} << 12);
  if (n < 5 || (n - 5) % 2 != 0) return false;
  std::size_t count = (n - 5) / 2;
  if (object.size() - kHeaderBytes < count) return false;
  chars = object.substr(kHeaderBytes, count);
  return true;
}

ConvertResult BinaryToText(const std::string& name) {
  const std::string failed = "Error Converting " + name + " to Ascii";
  std::string object;
  switch (ReadFile(name, kMaxTextBytes, object)) {
    case ReadOutcome::kMissing: return ConvertResult::kNoFile;
    case ReadOutcome::kRead: break;
    default: return Refuse(failed);
  }
  std::string chars;
  if (IsConvertTemp(name) || !ParseHp48String(object, chars)) return Refuse(failed);
  const std::string text = EncodeHp48Text(chars);
  if (!WriteWhole(kConvertTemp, text)) return Refuse(failed);

  // The file keeps the name it has on disk (the name given may differ in case).
  const std::string real = dos::ResolvePath(name);
  if (dos::Erase(real) != dos::kOk) {
    dos::Erase(kConvertTemp);
    return Refuse(failed);
  }
  if (dos::Rename(kConvertTemp, real) == dos::kOk) return ConvertResult::kConverted;
  // The name lies on another file system (or the rename failed otherwise):
  // write the text there directly, and should that fail too, put the
  // received file back. The temporary file stays only when both fail.
  const bool converted = WriteWhole(real, text);
  if (converted || WriteWhole(real, object)) dos::Erase(kConvertTemp);
  return converted ? ConvertResult::kConverted : Refuse(failed);
}

ConvertResult TextToBinary(const std::string& name) {
  const std::string failed = "Error Converting " + name + " to Binary";
  std::string text;
  ReadOutcome read = ReadFile(name, kMaxTextBytes, text);
  if (read == ReadOutcome::kMissing) {
    dos::Erase(kConvertTemp);
    return ConvertResult::kNoFile;
  }
  if (IsConvertTemp(name)) return Refuse(failed);
  dos::Erase(kConvertTemp);
  if (read != ReadOutcome::kRead) return Refuse(failed);
  std::string chars = DecodeHp48Text(text);
  if (chars.size() > kMaxHp48Chars) return Refuse(failed);
  if (!WriteWhole(kConvertTemp, BuildHp48String(chars))) return Refuse(failed);
  return ConvertResult::kConverted;
}

}  // namespace filemgr

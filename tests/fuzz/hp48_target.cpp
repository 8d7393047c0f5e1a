// Both HP48 conversions with their round trip. The input is taken both as a
// binary object and as a text form. In memory: an object that parses
// rebuilds to the same characters, and the characters a text decodes to
// come back from their own encoding. Through the files, as the browser
// converts: text to object (QLN.$$$) and that object back to text give the
// characters the text decoded to; an object converted to text gives the
// characters it parsed to. A refusal is an answer, not a finding; a
// refusal of what the program itself wrote is one.
#include <cstdio>
#include <string>

#include "filemgr/hp48_convert.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/sandbox.h"

namespace fuzz {

namespace {

using filemgr::ConvertResult;

constexpr std::size_t kMaxFileBytes = 64 * 1024;  // the file round trips, to keep runs fast

}  // namespace

void FuzzHp48(const uint8_t* data, std::size_t size) {
  Sandbox box;
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::string chars;
  const bool object = filemgr::ParseHp48String(input, chars);
  if (object) {
    if (chars.size() > filemgr::kMaxHp48Chars) Finding("an object of more characters than its length can count");
    std::string again;
    if (!filemgr::ParseHp48String(filemgr::BuildHp48String(chars), again) || again != chars) {
      Finding("an object rebuilt from its characters reads differently");
    }
  }
  const std::string decoded = filemgr::DecodeHp48Text(input);
  const bool fits = decoded.size() <= filemgr::kMaxHp48Chars;
  if (fits && filemgr::DecodeHp48Text(filemgr::EncodeHp48Text(decoded)) != decoded) {
    Finding("the text form of " + std::to_string(decoded.size()) + " characters does not decode to them");
  }
  if (size > kMaxFileBytes) return;

  Sandbox::Run([&] {
    WriteFile("IN.TXT", input);
    const ConvertResult to_binary = filemgr::TextToBinary("IN.TXT");
    if (to_binary == ConvertResult::kConverted) {
      if (!fits) Finding("a text of too many characters was converted");
      if (std::rename(filemgr::kConvertTemp, "OBJ.HP") != 0) Finding("no object written");
      if (filemgr::BinaryToText("OBJ.HP") != ConvertResult::kConverted) Finding("the program's own object was refused");
      if (filemgr::DecodeHp48Text(ReadFile("OBJ.HP")) != decoded) Finding("text to object to text changed the characters");
    } else if (to_binary == ConvertResult::kRefused && fits) {
      Finding("a text of " + std::to_string(decoded.size()) + " characters was refused");
    }
    WriteFile("IN.HP", input);
    const ConvertResult to_text = filemgr::BinaryToText("IN.HP");
    if ((to_text == ConvertResult::kConverted) != object) Finding("the object's conversion disagrees with its parse");
    if (to_text == ConvertResult::kConverted && filemgr::DecodeHp48Text(ReadFile("IN.HP")) != chars) {
      Finding("object to text changed the characters");
    }
    if (to_text != ConvertResult::kConverted && ReadFile("IN.HP") != input) Finding("a refused object was changed");
  });
}

}  // namespace fuzz

// HP48 text/binary conversion: the text form's codes both ways (158 as the
// calculator's "\[]", and the old "\G^" read), the binary object's header,
// prologue and length field, round trips of every byte value and of real
// calculator files, and each refusal (with the file left as it was and the
// message shown for one second on the fake clock). The real files are
// beside the source tree; without them those tests skip, except on CI.
#include "filemgr/hp48_convert.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/settings.h"
#include "platform/screen/screen.h"
#include "tests/server/temp_dir.h"
#include "tests/support/fixtures.h"
#include "tests/ui/toolkit/base_fixture.h"
#include "ui/messages.h"

namespace filemgr {
namespace {

namespace fs = std::filesystem;
using server_test::ReadWhole;
using server_test::TempDir;

const std::string kHeaderLine = "%%HP: T(3)A(R)F(.);\r\n";

// A binary string object file as the calculator writes it: `version` letter,
// prologue, the five length nibbles for `nibbles`, then `chars`.
std::string Object(const std::string& chars, char version = 'R', uint32_t nibbles = 0) {
  if (nibbles == 0) nibbles = static_cast<uint32_t>(2 * chars.size() + 5);
  std::string o = std::string("HPHP48-") + version + "\x2C\x2A";
  o += static_cast<char>((nibbles & 0xF) << 4);
  o += static_cast<char>((nibbles >> 4) & 0xFF);
  o += static_cast<char>((nibbles >> 12) & 0xFF);
  return o + chars;
}

std::string AllBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

// The real calculator files, beside the source tree; "" when they are
// missing (tests/support/fixtures.h).
std::string FixtureDir() { return testsupport::SharedFixtureDir("hp48"); }
// The line a test skips with (made when it skips: the source tree's place is
// known only once main has run).
std::string NoFixtures() { return testsupport::MissingFixtures("hp48"); }

// The names of the fixture files (SOURCES.md aside), sorted.
std::vector<std::string> FixtureFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != "SOURCES.md") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The escapes of a text the encoder wrote, read in order as the decoder
// reads them ("\\", "\" + three digits, "\" + a two-character code), so that
// the second backslash of a "\\" begins nothing. `each` gets every escape
// but "\\"; what it gives replaces it.
std::string MapEscapes(const std::string& text, const std::function<std::string(const std::string&)>& each) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
    } else if (text.compare(i, 2, "\\\\") == 0) {
      out += "\\\\";
      i += 2;
    } else {
      const bool digits = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
      const std::string escape = text.substr(i, digits ? 4 : 3);
      out += each(escape);
      i += escape.size();
    }
  }
  return out;
}
long CountEscapes(const std::string& text, const std::string& escape) {
  long n = 0;
  MapEscapes(text, [&](const std::string& e) {
    if (e == escape) ++n;
    return e;
  });
  return n;
}
// `text` with 158 written the old way, "\G^", wherever it is "\[]".
std::string WithOldCode158(const std::string& text) {
  return MapEscapes(text, [](const std::string& e) { return e == "\\[]" ? std::string("\\G^") : e; });
}

TEST(Hp48Text, EncodingOfEachKindOfCharacter) {
  struct Case {
    const char* what;
    std::string chars, body;
  } cases[] = {
      {"line feed outside quotes is a line end", "A\nB", "A\r\nB"},
      {"line feed inside quotes is \\010", "\"A\nB\"\nC", "\"A\\010B\"\r\nC"},
      {"tab and carriage return", "\t\r", "\\009\\013"},
      {"NUL, Ctrl-Z and 31", std::string("\0\x1A\x1F", 3), "\\000\\026\\031"},
      {"backslash", "\\", "\\\\"},
      {"listed codes", "\x80\x82\x85\x87\x8D\x9F\xAB\xB5\xBB\xD7\xF7", "\\<)\\.V\\GS\\pi\\->\\oo\\<<\\Gm\\>>\\.x\\:-"},
      {"158 as the calculator writes it", "\x9E", "\\[]"},
      {"unlisted codes above 127 and DEL stand for themselves", "\xA0\xE9\xFF\x7F", "\xA0\xE9\xFF\x7F"},
      {"empty string", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeHp48Text(c.chars), kHeaderLine + c.body) << c.what;
  }
}

TEST(Hp48Text, DecodingOfEachKindOfSequence) {
  struct Case {
    const char* what;
    std::string text, chars;
  } cases[] = {
      {"double backslash", kHeaderLine + "\\\\", "\\"},
      {"three digits", kHeaderLine + "\\065\\000\\255\\010", std::string("A\0\xFF\n", 4)},
      {"listed codes", kHeaderLine + "\\Gm\\<<\\->\\GS\\PI", "\xB5\xAB\x8D\x85\x9C"},
      {"the dotted codes read back too", kHeaderLine + "\\.V\\.S\\.d\\.x", "\x82\x84\x88\xD7"},
      {"158 as the calculator writes it and the old way", kHeaderLine + "\\[]\\G^", "\x9E\x9E"},
      {"a bracket that begins no code stays", kHeaderLine + "\\[x\\[", "\\[x\\["},
      {"backslash before a non-code stays", kHeaderLine + "\\/\\Q\\299\\0x1\\", "\\/\\Q\\299\\0x1\\"},
      {"CR LF, lone LF and lone CR are one line feed each", kHeaderLine + "a\r\nb\nc\rd\r", "a\nb\nc\nd\n"},
      {"NUL is dropped", kHeaderLine + std::string("a\0b", 3), "ab"},
      {"Ctrl-Z ends the text", kHeaderLine + "ab\x1A" "cd\x1A\x1A", "ab"},
      {"header ended by LF alone", "%%HP: T(3)A(R)F(.);\nX\n", "X\n"},
      {"header ended by CR alone", "%%HP: T(3)A(R)F(.);\rX", "X"},
      {"no header: the first line is text", "\\<< 1 \\>>\r\n2", "\xAB 1 \xBB\n2"},
      {"header only", "%%HP: T(3)A(R)F(.);", ""},
      {"T(1) takes backslashes literally", "%%HP: T(1)A(R)F(.);\r\n\\<< \\065\r\n", "\\<< \\065\n"},
      {"T(2) decodes", "%%HP: T(2)A(R)F(.);\r\n\\<<", "\xAB"},
      {"T(0) takes every byte", std::string("%%HP: T(0)A(R)F(.);\r\n\\<<\r\n\0", 27),
       std::string("\\<<\r\n\0", 6)},
      {"other header options", "%%HP: T(3)A(D)F(,);\n\\pi", "\x87"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeHp48Text(c.text), c.chars) << c.what;
  }
}

TEST(Hp48Text, EveryByteSurvivesInsideAndOutsideQuotes) {
  // Each value appears both before and after an odd number of quotes.
  const std::string chars = AllBytes() + "\"" + AllBytes() + "\"";
  EXPECT_EQ(DecodeHp48Text(EncodeHp48Text(chars)), chars);
}

TEST(Hp48Object, HeaderPrologueAndLengthField) {
  EXPECT_EQ(BuildHp48String(""), std::string("HPHP48-R\x2C\x2A\x50\x00\x00", 13));
  // 40000 characters: 80005 nibbles = 0x13885, the fifth nibble in use.
  const std::string many(40000, 'q');
  std::string object = BuildHp48String(many);
  EXPECT_EQ(object.substr(10, 3), "\x50\x88\x13");
  EXPECT_EQ(object.substr(13), many);
  std::string chars;
  ASSERT_TRUE(ParseHp48String(object, chars));
  EXPECT_EQ(chars, many);
  // The longest string: 0xFFFFF nibbles.
  EXPECT_EQ(BuildHp48String(std::string(kMaxHp48Chars, 'm')).substr(10, 3), "\xF0\xFF\xFF");
}

TEST(Hp48Object, WhatIsAndIsNotAStringObject) {
  struct Case {
    const char* what;
    std::string object;
    bool ok;
    std::string chars;
  } cases[] = {
      {"string, other version letter", Object("Hi", 'J'), true, "Hi"},
      {"empty string", Object(""), true, ""},
      {"block padding after the string is ignored", Object("Hi") + std::string(115, '\x1A'), true, "Hi"},
      {"HP49 header", "HPHP49-C" + Object("Hi").substr(8), false, ""},
      {"no version letter", "HPHP48-\x01" + Object("Hi").substr(8), false, ""},
      {"not an object file", "Hello, world, this is text", false, ""},
      {"code object prologue", "HPHP48-J\xCC\x2D" + Object("Hi").substr(10), false, ""},
      {"prologue's last nibble not 0", Object("Hi").substr(0, 10) + "\x91" + Object("Hi").substr(11), false, ""},
      {"length field below 5", Object("", 'R', 3), false, ""},
      {"half a character", Object("Hi", 'R', 8), false, ""},
      {"shorter than its length field", Object("Hi", 'R', 2 * 3 + 5), false, ""},
      {"shorter than the header", "HPHP48-R\x2C\x2A\x50", false, ""},
  };
  for (const Case& c : cases) {
    std::string chars;
    EXPECT_EQ(ParseHp48String(c.object, chars), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(chars, c.chars) << c.what;
    }
  }
}

// The file conversions run in a temporary current directory, on the
// headless screen and the fake clock.
class Hp48FileTest : public base_test::BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    app::ResetSharedState();
    ui::InitDialogs();
  }

  static void Put(const std::string& name, const std::string& data) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << data;
  }
  bool ScreenShows(const std::string& text) const {
    for (int r = 1; r <= platform::screen::kRows; ++r) {
      if (platform::screen::RowText(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Runs `convert` as the browser does: inside a notice of its own.
  ConvertResult InNotice(ConvertResult (*convert)(const std::string&), const std::string& name,
                         std::string* shown = nullptr) {
    ui::NoticeWindow(15, "Converting " + name, 0);
    ConvertResult result = convert(name);
    if (shown) *shown = platform::screen::RowText(17);
    ui::NoticeWindow(15, "", 2);
    return result;
  }

  TempDir tmp_;
};

TEST_F(Hp48FileTest, BinaryToTextReplacesTheFileKeepingItsName) {
  const std::string chars = AllBytes() + "\"" + AllBytes() + "\"";
  Put("ALL.HP", Object(chars, 'J') + std::string(100, '\x1A'));
  int64_t before = clock_.Millis();
  EXPECT_EQ(InNotice(BinaryToText, "all.hp"), ConvertResult::kConverted);
  EXPECT_EQ(clock_.Millis(), before) << "no pause when it worked";
  EXPECT_TRUE(fs::exists("ALL.HP"));
  EXPECT_FALSE(fs::exists("all.hp")) << "the name keeps its case on disk";
  EXPECT_FALSE(fs::exists(kConvertTemp));
  std::string text = ReadWhole("ALL.HP");
  EXPECT_EQ(text, EncodeHp48Text(chars));

  // And back: the same characters, version letter R.
  EXPECT_EQ(InNotice(TextToBinary, "ALL.HP"), ConvertResult::kConverted);
  EXPECT_EQ(ReadWhole(kConvertTemp), Object(chars, 'R'));
  EXPECT_EQ(ReadWhole("ALL.HP"), text) << "the text file stays";
}

TEST_F(Hp48FileTest, BinaryToTextOfAFileOnAnotherFileSystem) {
  // /dev/shm is a file system of its own on most machines: the temporary
  // file cannot be renamed there.
  std::error_code ec;
  fs::path dir = fs::path("/dev/shm") / ("quolan-hp48-" + std::to_string(getpid()));
  if (!fs::create_directory(dir, ec)) GTEST_SKIP() << "no /dev/shm";
  const std::string name = (dir / "GOT.HP").string();
  Put(name, Object("A\nB"));
  EXPECT_EQ(InNotice(BinaryToText, name), ConvertResult::kConverted);
  EXPECT_EQ(ReadWhole(name), kHeaderLine + "A\r\nB");
  EXPECT_FALSE(fs::exists(kConvertTemp));
  fs::remove_all(dir, ec);
}

TEST_F(Hp48FileTest, Code158IsWrittenAsTheCalculatorWritesItAndReadBothWays) {
  // Strings of every code, and of the bytes of each real file (the code
  // objects hold 158), received as string objects: the text says "\[]" for
  // each 158 and never "\G^"; that text, and the same text with "\G^" for
  // each "\[]", both give back the object, its length field matching.
  struct Case {
    std::string what, chars;
  };
  std::vector<Case> cases = {{"every code 0-255, outside and inside quotes", AllBytes() + "\"" + AllBytes() + "\""}};
  const std::string fixtures = FixtureDir();
  if (!fixtures.empty()) {
    for (const std::string& name : FixtureFiles(fixtures)) cases.push_back({name, ReadWhole(fixtures + name)});
  }
  long fixture_158s = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long count = std::count(c.chars.begin(), c.chars.end(), '\x9E');
    if (c.what != cases[0].what) fixture_158s += count;
    Put("GOT.HP", Object(c.chars, 'J'));
    ASSERT_EQ(InNotice(BinaryToText, "GOT.HP"), ConvertResult::kConverted);
    const std::string text = ReadWhole("GOT.HP");
    EXPECT_EQ(CountEscapes(text, "\\[]"), count);
    EXPECT_EQ(CountEscapes(text, "\\G^"), 0);
    for (const std::string& form : {text, WithOldCode158(text)}) {
      Put("BACK.TXT", form);
      ASSERT_EQ(InNotice(TextToBinary, "BACK.TXT"), ConvertResult::kConverted);
      EXPECT_EQ(ReadWhole(kConvertTemp), Object(c.chars, 'R'));
    }
  }
  if (!fixtures.empty()) {
    EXPECT_EQ(fixture_158s, 12) << "the two code objects hold 158 five and seven times";
  } else {
    GTEST_SKIP() << NoFixtures() << " (every code 0-255 was tested)";
  }
}

TEST_F(Hp48FileTest, LongStringsKeepEveryCharacter) {
  std::string chars;
  for (int i = 0; i < 40000; ++i) chars += static_cast<char>('a' + i % 26);
  Put("LONG", Object(chars));
  ASSERT_EQ(BinaryToText("LONG"), ConvertResult::kConverted);
  ASSERT_EQ(TextToBinary("LONG"), ConvertResult::kConverted);
  EXPECT_EQ(ReadWhole(kConvertTemp), Object(chars));
}

TEST_F(Hp48FileTest, BinaryToTextRefusals) {
  const std::string fixtures = FixtureDir();
  if (fixtures.empty()) GTEST_SKIP() << NoFixtures();
  struct Case {
    std::string what, data;
  } cases[] = {
      {"code object", ReadWhole(fixtures + "chip48-v2.25_c48.HPHP48-J.code.hp")},
      {"code object, odd nibble count", ReadWhole(fixtures + "superchip-v1.1_SCHIP.HPHP48-E.code.hp")},
      {"program object", ReadWhole(fixtures + "lissajous_Lissa.HPHP48-W.program.hp")},
      {"HP49 list object", ReadWhole(fixtures + "picomatic_flags.HPHP49-C.list.hp")},
      {"a text file", ReadWhole(fixtures + "azimonti_ROUND.T3.txt")},
      {"string cut short", Object(std::string(200, 's')).substr(0, 150)},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("GOT.HP", c.data);
    int64_t before = clock_.Millis();
    std::string shown;
    EXPECT_EQ(InNotice(BinaryToText, "GOT.HP", &shown), ConvertResult::kRefused);
    EXPECT_NE(shown.find("Error Converting GOT.HP to Ascii"), std::string::npos) << shown;
    EXPECT_EQ(clock_.Millis() - before, 1000);
    EXPECT_EQ(ReadWhole("GOT.HP"), c.data);
    EXPECT_FALSE(fs::exists(kConvertTemp));
  }
  // The temporary file itself is never converted in place.
  Put(kConvertTemp, Object("Hi"));
  EXPECT_EQ(InNotice(BinaryToText, kConvertTemp), ConvertResult::kRefused);
  EXPECT_EQ(ReadWhole(kConvertTemp), Object("Hi"));
}

// A hard link planted under the temporary's fixed name: the conversion
// replaces the name, and the file it was linked to keeps its data.
TEST_F(Hp48FileTest, ALinkPlantedUnderTheTemporaryIsNotWrittenThrough) {
  Put("victim", "outside data");
  ASSERT_EQ(link("victim", kConvertTemp), 0);
  Put("GOT.HP", Object("A\nB"));
  EXPECT_EQ(InNotice(BinaryToText, "GOT.HP"), ConvertResult::kConverted);
  EXPECT_EQ(ReadWhole("GOT.HP"), kHeaderLine + "A\r\nB");
  EXPECT_EQ(ReadWhole("victim"), "outside data");
  EXPECT_EQ(fs::hard_link_count("victim"), 1u);
}

TEST_F(Hp48FileTest, MissingFilesAreNoError) {
  Put(kConvertTemp, Object("stale"));
  int64_t before = clock_.Millis();
  EXPECT_EQ(BinaryToText("NOSUCH.HP"), ConvertResult::kNoFile);
  EXPECT_EQ(TextToBinary("NOSUCH.TXT"), ConvertResult::kNoFile);
  EXPECT_EQ(clock_.Millis(), before);
  EXPECT_FALSE(ScreenShows("Error"));
  EXPECT_FALSE(fs::exists(kConvertTemp)) << "no stale object left for the caller to send";
}

TEST_F(Hp48FileTest, TextToBinaryLengthLimit) {
  Put("MAX.TXT", std::string(kMaxHp48Chars, 'm'));
  ASSERT_EQ(InNotice(TextToBinary, "MAX.TXT"), ConvertResult::kConverted);
  EXPECT_EQ(ReadWhole(kConvertTemp).substr(10, 3), "\xF0\xFF\xFF");
  Put("OVER.TXT", std::string(kMaxHp48Chars + 1, 'm'));
  std::string shown;
  EXPECT_EQ(InNotice(TextToBinary, "OVER.TXT", &shown), ConvertResult::kRefused);
  EXPECT_NE(shown.find("Error Converting OVER.TXT to Binary"), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(kConvertTemp)) << "the earlier object is not left behind";
}

TEST_F(Hp48FileTest, RealTextFiles) {
  const std::string fixtures = FixtureDir();
  if (fixtures.empty()) GTEST_SKIP() << NoFixtures();
  auto body_after_first_lf = [&](const std::string& file) {
    std::string t = ReadWhole(fixtures + file);
    return t.substr(t.find('\n') + 1);
  };
  struct Case {
    std::string file;
    std::string starts, ends;  // of the characters
    std::string holds;         // somewhere in them
    long line_feeds = -1;      // how many, when checked
  } cases[] = {
      {"azimonti_ROUND.T3.txt", "\n\xAB DUP2 \x8D N R\n  \xAB\n", "OBJ\x8D\n  \xBB\n\xBB\n", "N \x8DSTR \"E\""},
      {"azimonti_test_enc_1.T3-sysrpl-source.txt", body_after_first_lf("azimonti_test_enc_1.T3-sysrpl-source.txt"),
       "", ""},
      {"picomatic_c8.T3-tab-oddbackslash.txt", "@c8 - CLosed", "", "\"      --/\\\\/\\\\-  CLosed"},
      {"picomatic_CASIO_c1.T3.txt", "@c1 - Frequency", "", "\x8Dx NUM"},
      {"picomatic_xc2s.T3-ddd-escapes.txt", "@xc.s", "", "{\":F:\n:C:\n:Xc:\""},
      {"picomatic_CECC.T1-raw8bit-mixedEOL.txt", "@CECC.s - Common emitter", "PURGE\n\xBB\n", "\xAB\n \"COMMON", 69},
      {"picomatic_hps.T1-raw8bit.txt", body_after_first_lf("picomatic_hps.T1-raw8bit.txt"), "", ""},
      {"picomatic_DCYFC.noheader-raw8bit-CRLF.txt", "\xAB\n \"FUENTE Y DRENADOR COMUN\"\n{\n", "PURGE\n\xBB\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = fixtures + c.file;
    ASSERT_TRUE(fs::exists(path));
    ASSERT_EQ(InNotice(TextToBinary, path), ConvertResult::kConverted);
    std::string object = ReadWhole(kConvertTemp);
    std::string chars;
    ASSERT_TRUE(ParseHp48String(object, chars));
    EXPECT_EQ(object.substr(0, 8), "HPHP48-R");
    EXPECT_EQ(chars.substr(0, c.starts.size()), c.starts);
    if (!c.ends.empty()) {
      ASSERT_GE(chars.size(), c.ends.size());
      EXPECT_EQ(chars.substr(chars.size() - c.ends.size()), c.ends);
    }
    EXPECT_NE(chars.find(c.holds), std::string::npos);
    EXPECT_EQ(chars.find('\r'), std::string::npos);
    if (c.line_feeds >= 0) {
      EXPECT_EQ(std::count(chars.begin(), chars.end(), '\n'), c.line_feeds);
    }

    // To the text form and back gives the same object.
    fs::rename(kConvertTemp, "OBJ.HP");
    ASSERT_EQ(InNotice(BinaryToText, "OBJ.HP"), ConvertResult::kConverted);
    ASSERT_EQ(InNotice(TextToBinary, "OBJ.HP"), ConvertResult::kConverted);
    EXPECT_EQ(ReadWhole(kConvertTemp), object);
  }
}

}  // namespace
}  // namespace filemgr

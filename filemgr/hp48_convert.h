// HP48 text/binary conversion of string objects, for the browser's
// text-form transfers: BinaryToText turns a received HP48 binary string
// object into the calculator's text form in place; TextToBinary turns a
// text-form file into a binary string object in the temporary file
// "QLN.$$$" of the current directory, which the caller sends and deletes.
//
// Binary string object file: "HPHP48-" + version letter, the prologue
// 0x2C 0x2A and a byte whose low nibble is the prologue's last nibble 0,
// then a length field of five nibbles (least significant first, the first
// one in the high half of byte 11) counting nibbles: five for the field plus
// two per character; then the characters, one byte each.
//
// Text form: the header line "%%HP: T(3)A(R)F(.);", then the characters,
// printable ones as themselves, "\\" for the backslash, "\" + three decimal
// digits for control characters, the calculator's two-character codes
// ("\<<", "\GS", "\->", ...) for the characters listed in the code table,
// and a line end for a line feed outside a quoted part ("\010" inside one).
//
// Choices and mendings (the plain rules would lose or corrupt data):
//  - Messages replace the notice the caller has open (NoticeWindow mode 1,
//    row 15) and stay for a pause of 1000 ms; the caller closes the notice.
//  - BinaryToText refuses, leaving the file untouched and showing "Error
//    Converting " + name + " to Ascii": a file not beginning with "HPHP48-"
//    and a letter, one whose bytes 9-10 are not the string prologue or
//    whose byte 11 has a non-zero low nibble (another object type), a
//    length field below 5 or with an odd number of character nibbles (half
//    a character), a file shorter than its length field says (instead of
//    inventing characters), a file over 8 MiB, and any read or write
//    failure. Bytes after the string (block padding) are ignored.
//  - BinaryToText writes the whole text to "QLN.$$$" before it deletes the
//    received file, and renames it to the name the file has on disk (the
//    name given may differ in case). Where the rename fails (the file lies
//    on another file system) the text is written there directly; should
//    that fail too the received file is written back from memory.
//  - All five length nibbles are used, so long strings keep every character.
//  - The text's line ends are CR LF, as the calculator writes them.
//  - TextToBinary skips the first line only when it begins with "%%HP";
//    a text without that header is converted from its first byte. The
//    header's first line ends at CR, CR LF or LF.
//  - Translation mode from the header's "T(n)": T(0) takes every byte as it
//    stands (no codes, CRs kept); T(1) takes the backslash literally and only
//    turns line ends into line feeds; T(2), T(3), no "T(" and no header
//    decode all codes. In every mode a Ctrl-Z (26) ends the text (block
//    padding of a received text file) and, in T(1) to T(3), a NUL is
//    dropped.
//  - Line ends in the text: CR LF, a lone LF and a lone CR each give one
//    line feed; no CR reaches the binary form (except in T(0)).
//  - Code 158 is written "\[]", as the calculator writes and reads it;
//    "\G^", which earlier versions of this program wrote for it (and which
//    the calculator keeps as three characters), is read as 158 too.
//  - Decoding: "\\" gives a backslash; "\" + three digits of value 0-255
//    gives that code; "\" + a listed code gives its character, "\.V",
//    "\.S", "\.d" and "\.x" included (130, 132, 136, 215), so every byte
//    value survives a round trip. A backslash followed by anything else
//    stays a backslash and what follows is read on its own; the length
//    field always matches the characters written.
//  - TextToBinary first removes an older "QLN.$$$", so a failed conversion
//    never leaves a stale object for the caller to send; it refuses (no
//    "QLN.$$$", "Error Converting " + name + " to Binary") a text of more
//    characters than the five-nibble length can count (524285), a file over
//    8 MiB and any read or write failure.
//  - Neither conversion works on "QLN.$$$" itself (refused as above).
//  - Every file they write ("QLN.$$$", a text written in place of the
//    received file) is written as a received file is: a new file renamed
//    into place, never through a link planted under the name (a hard link
//    there is replaced, its other names keep their data).
// Both return at once, without a message, when no file is found at name.
#pragma once

#include <string>

namespace filemgr {

// The temporary file of both conversions, in the current directory.
constexpr char kConvertTemp[] = "QLN.$$$";
// The header line of the text form (without its line end).
constexpr char kHp48TextHeader[] = "%%HP: T(3)A(R)F(.);";

// Outcome of one conversion.
enum class ConvertResult {
  kConverted,  // done
  kNoFile,     // nothing found at name; nothing done, no message
  kRefused,    // not convertible or an I/O failure; message shown, name untouched
};

// Converts the HP48 binary string object in file `name` to the text form,
// replacing the file. Temporary file kConvertTemp.
ConvertResult BinaryToText(const std::string& name);
// Writes the HP48 binary string object for the text file `name` to
// kConvertTemp; `name` is left untouched.
ConvertResult TextToBinary(const std::string& name);

// The conversions on bytes in memory, used by the two above.
// The text form (header line included) of the string `chars`.
std::string EncodeHp48Text(const std::string& chars);
// The characters of the text form `text` (header handling and translation
// mode as described above).
std::string DecodeHp48Text(const std::string& text);
// The binary object file for `chars` ("HPHP48-R", prologue, length, chars).
// `chars` must hold at most kMaxHp48Chars characters.
std::string BuildHp48String(const std::string& chars);
// The characters of the binary string object `object`; false when it is not
// a whole HP48 string object.
bool ParseHp48String(const std::string& object, std::string& chars);

constexpr std::size_t kMaxHp48Chars = (0xFFFFF - 5) / 2;  // 524285

}  // namespace filemgr

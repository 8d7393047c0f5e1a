// The file browser and its tag actions (see browser.h for the choices).
#include "filemgr/browser.h"

#include <algorithm>
#include <vector>

#include "app/settings.h"
#include "filemgr/dir_list.h"
#include "filemgr/hp48_convert.h"
#include "platform/dos/files.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "server/batch_transfer.h"
#include "server/listing.h"
#include "ui/file_dialogs.h"
#include "ui/input_screen.h"
#include "ui/messages.h"
#include "ui/paths.h"
#include "ui/toolkit/colours.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/picklist.h"
#include "ui/toolkit/strings.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace filemgr {

namespace tk = ui::toolkit;
namespace dos = platform::dos;
namespace screen = platform::screen;

// Confirm fills this and Targets reads it right after, so an action has to call them in that
// order. With tagged entries it holds the words of kTaggedList instead of a file name, and Targets
// then takes the names from the list.
std::string EntryName;

namespace {

using namespace ui::toolkit::colours;

constexpr int kMessageRow = 15;
// Browse saves the screen in this slot and drops it at the end; RefreshBrowser restores from it in
// between, so it must not be used for anything else while a browser runs.
constexpr int kBrowserSlot = 3;
constexpr int kItemWidth = 50;
constexpr int kListTop = 7;
constexpr int kListRows = 15;
constexpr uint8_t kHighlightMark = 26;  // the right-pointing arrow
constexpr int kHelpLeft = 53;
constexpr int kHelpTop = 7;
constexpr int kHelpBottom = 18;
constexpr int kHelpTextCol = 55;

const std::string kPutTitle = " Are you sure you want to PUT this? ";
const std::string kGetTitle = " Are you sure you want to GET this? ";
const std::string kEraseTitle = " Are you sure you want to ERASE this? ";
const std::string kConfirmHint = " <F10> or <CR> to Erase - <Esc> to Abort ";
const std::string kTaggedList = "Tagged List";
const std::string kInvalidPath = "Invalid Drive or Path was entered!";
const std::string kNoRemoteListing = "No Remote Directory Listing received";

// The list of the browser that runs (one at a time); its hook reaches it here.
tk::PickListSetup browser_list;

// Runs the batch drivers by XMODEM while it lives (see browser.h).
class XmodemOnly {
 public:
  // The destructor puts the old value back on every way out of the scope, so an action may return
  // or continue early without leaving YMODEM switched off.
  XmodemOnly() : saved_(app::settings.YmodemBatch) { app::settings.YmodemBatch = false; }
  ~XmodemOnly() { app::settings.YmodemBatch = saved_; }
  // A copy would restore the setting a second time, perhaps while the first object still needs
  // XMODEM.
  XmodemOnly(const XmodemOnly&) = delete;
  XmodemOnly& operator=(const XmodemOnly&) = delete;

 private:
  bool saved_;
};

// The last argument is 0 for the first text of an action, 1 for a later text in the same window,
// and 2 here to end it.
void CloseNotice() { ui::NoticeWindow(kMessageRow, "", 2); }
void ShortNotice(const std::string& text) { ui::TimedMessage(kMessageRow, text, 1.5); }
void RefuseName(const std::string& name) { ui::TimedMessage(kMessageRow, "Invalid File Name ==> " + name, 2.0); }

// Entries count from 1. An empty list gives 0, which still leaves a valid frame width for the
// callers.
int LongestEntry() {
  std::size_t longest = 0;
  for (int i = 1; i <= DirList.count; ++i) longest = std::max(longest, DirList[i].size());
  return static_cast<int>(longest);
}

void SetUpList(tk::PickListHook hook) {
  // Starting from a fresh object drops the position and marks of an earlier browse, since
  // browser_list outlives each run.
  browser_list = tk::PickListSetup{};
  browser_list.left = 1;
  browser_list.top = kListTop;
  // The frame follows the longest entry: with 38 characters the right edge lands in column 45.
  // RefreshBrowser repeats this sum, so the two must change together.
  browser_list.right = LongestEntry() + 7;
  browser_list.rows = kListRows;
  browser_list.frame_style = tk::kFrameDouble;
  browser_list.mark_left = kHighlightMark;
  browser_list.mark_right = ' ';
  // The pick list's own tagging stays off because Tag handles Space and keeps the marks in the
  // entries themselves.
  browser_list.tagging = false;
  browser_list.hook = std::move(hook);
}

// Blanks the two panel boxes in the work area's colours.
void RemoveBrowserPanel() {
  const uint8_t attr = screen::TextAttr();
  // The low four bits are the foreground and the high four the background: 0x1F gives 15 on 1.
  const int fore = attr & 0x0F;
  const int back = attr >> 4;
  for (int row = 2; row <= 6; ++row) tk::WriteAt(1, row, fore, back, std::string(80, ' '));
  // The help box spans columns 53 to 80, so each row takes 80 - 53 + 1 = 28 blanks.
  for (int row = kHelpTop; row <= kHelpBottom; ++row)
    tk::WriteAt(kHelpLeft, row, fore, back, std::string(80 - kHelpLeft + 1, ' '));
}

void Browse(bool remote, std::string& name, bool& is_directory, bool& aborted) {
  name.clear();
  is_directory = false;
  aborted = false;
  // Set before anything is read or drawn, because DrawBrowserPanel and RefreshBrowser choose the
  // local or the remote form by it.
  app::RemoteListing = remote;
  std::string failure;
  // A failed read is reported but does not end the browser; the pick list opens with what DirList
  // then holds.
  if (!ReadDirList(&failure)) ui::TimedMessage(kMessageRow, failure, 2.0);

  screen::ClearTextWindow();
  SetUpList(remote ? RemoteBrowserHook : LocalBrowserHook);
  DrawBrowserPanel();
  // Saved with the panel but before the list is drawn, so that RefreshBrowser can wipe an old,
  // wider list frame by restoring it.
  tk::SaveScreen(kBrowserSlot);
  const uint8_t key = tk::PickList(browser_list, DirList.items, kItemWidth, DirList.count);
  RemoveBrowserPanel();

  if (key == tk::kKeyEsc) {
    aborted = true;
    app::FileSpec.clear();
  } else if (browser_list.current >= 1) {
    // Without a current entry this is skipped, so a caller can get an empty name although aborted
    // is false.
    name = EntryFileName(browser_list.current);
    is_directory = IsDirectoryEntry(browser_list.current);
  }
  tk::DropScreen(kBrowserSlot);
}

// ---- the actions -------------------------------------------------------------

// Asks to confirm an action on the tagged entries or on entry `current`;
// the entries "." and ".." are never confirmed when nothing is tagged.
bool Confirm(int current, const std::string& title) {
  // Tags take precedence over the highlighted entry, here and in Targets.
  EntryName = AnyTagged ? kTaggedList : EntryFileName(current);
  bool confirmed = false;
  if (EntryName.empty() || EntryName[0] != '.') {
    // A true result from InputScreen counts as a refusal, hence the negation.
    confirmed = !ui::InputScreen(EntryName, title, "Filename :", kConfirmHint, ui::PathFormat50());
  }
  return confirmed;
}

struct Target {
  std::string name;
  bool directory;
};

// What a confirmed action works on: every tagged entry but "." and "..", in
// list order, or the one confirmed (perhaps edited) name.
std::vector<Target> Targets(int current) {
  std::vector<Target> targets;
  if (AnyTagged) {
    for (int i = 1; i <= DirList.count; ++i) {
      if (HasTagMark(i) && !IsDotEntry(i)) targets.push_back({EntryFileName(i), IsDirectoryEntry(i)});
    }
  } else if (!EntryName.empty()) {
    // The name is the one left in EntryName, while the directory flag is that of the highlighted
    // entry. An empty name yields no target, and the action's loop then does nothing.
    targets.push_back({EntryName, IsDirectoryEntry(current)});
  }
  return targets;
}

// A command line from the local browser goes out with the configured line
// end; the browser then goes on with CR LF.
void SendLocalCommand(const std::string& line) {
  app::settings.LineTerminator = app::SavedTerminator;
  serial::SendText(line);
  // This sets CR LF outright instead of putting back the previous value, so the function suits
  // callers that run inside the browser.
  app::settings.LineTerminator = ui::kCrLf;
}

// Wait after a command whose end the peer signals with EOT when Handshake is on.
void AwaitPeer(int16_t ticks, double seconds) {
  if (app::settings.Handshake) {
    // With Handshake on, the outcome of the wait replaces TransferOk; with the fixed pause
    // TransferOk stays as it was.
    app::TransferOk = serial::WaitForPeer(ticks);
  } else {
    ui::WaitSeconds(seconds);
  }
}

// Sends each target in two steps: a command line that makes the peer receive under a given name,
// then SendMatching for the file in FileSpec. XMODEM carries no file name, so the command has to.
// The text form sends a converted temporary file instead of the original.
void LocalPut(int current, bool text_form) {
  if (current < 1) return;
  // The highlighted entry is tested before the tags are looked at, so a highlighted directory
  // stops the action even when files are tagged.
  if (IsDirectoryEntry(current)) {
    ShortNotice("DOS Directory Transfer not supported");
    return;
  }
  if (!Confirm(current, kPutTitle)) return;
  const bool tagged = AnyTagged;
  XmodemOnly xmodem;
  for (const Target& t : Targets(current)) {
    if (!UsablePeerName(t.name, false)) {
      RefuseName(t.name);
      continue;
    }
    const std::string peer_name = PeerNameOf(t.name);
    if (text_form) {
      ui::NoticeWindow(kMessageRow, "Converting " + t.name + " to Binary format", 0);
      const ConvertResult converted = TextToBinary(t.name);
      if (converted != ConvertResult::kConverted) {
        if (converted == ConvertResult::kNoFile) ui::TimedMessage(kMessageRow, "No file found to match " + t.name, 2.0);
        CloseNotice();
        // No command has gone out yet at this point, so the peer is not left waiting for a file
        // that will not come.
        continue;
      }
      ui::NoticeWindow(kMessageRow, "Putting " + peer_name, 1);
      SendLocalCommand("A R " + peer_name);
      // The peer was told the real name, while the data comes from the temporary file.
      app::FileSpec = kConvertTemp;
    } else {
      ui::NoticeWindow(kMessageRow, "Putting " + peer_name, 0);
      app::FileSpec = t.name;
      SendLocalCommand("X R " + peer_name);
    }
    server::SendMatching();
    if (text_form && dos::GetAttributes(kConvertTemp) >= 0) dos::Erase(kConvertTemp);
    // Without a handshake nothing tells when the peer is ready for the next command, so a tagged
    // run pauses between files.
    if (tagged && !app::settings.Handshake) ui::WaitSeconds(1.0);
    CloseNotice();
  }
  app::FileSpec.clear();
}

void RemoteGet(int current, bool text_form) {
  if (current < 1) return;
  if (!Confirm(current, kGetTitle)) return;
  const bool tagged = AnyTagged;
  XmodemOnly xmodem;
  for (const Target& t : Targets(current)) {
    // The name also becomes that of a file created here, so the stricter local check applies: a
    // path or ".." is refused.
    if (!UsablePeerName(t.name, true)) {
      RefuseName(t.name);
      continue;
    }
    ui::NoticeWindow(kMessageRow, "Getting " + t.name, 0);
    // FileSpec names the local copy and must be set before ReceiveBatch runs.
    app::FileSpec = t.name;
    serial::SendText((text_form ? "A T " : "X T ") + t.name);
    server::ReceiveBatch();
    // A failed transfer is not converted, which leaves what arrived as it came.
    if (text_form && app::TransferOk) {
      ui::NoticeWindow(kMessageRow, "Converting " + t.name + " to Ascii", 1);
      BinaryToText(t.name);
    }
    if (tagged && !app::settings.Handshake) ui::WaitSeconds(0.1);
    CloseNotice();
  }
  app::FileSpec.clear();
}

void LocalErase(int current) {
  if (current < 1) return;
  if (IsDirectoryEntry(current)) {
    ShortNotice("DOS Directory Erasing not supported");
    return;
  }
  if (!Confirm(current, kEraseTitle)) return;
  for (const Target& t : Targets(current)) {
    ui::NoticeWindow(kMessageRow, "Erasing " + t.name, 0);
    dos::File file;
    // The open serves just to tell a missing file from one that cannot be erased; the file is
    // closed again before Erase.
    if (file.Open(t.name, dos::OpenMode::kRead) != dos::kOk) {
      ui::MessageBox(kMessageRow, "Unable to find ==> " + t.name);
    } else {
      file.Close();
      if (dos::Erase(t.name) != dos::kOk) ui::MessageBox(kMessageRow, "Unable to Erase ==> " + t.name);
    }
    CloseNotice();
  }
  // The list is read again even when some erasures failed, so it shows what is really left.
  RefreshBrowser();
}

void RemoteErase(int current) {
  if (current < 1) return;
  if (!Confirm(current, kEraseTitle)) return;
  for (const Target& t : Targets(current)) {
    if (!UsablePeerName(t.name, false)) {
      RefuseName(t.name);
      continue;
    }
    ui::NoticeWindow(kMessageRow, "Erasing " + t.name, 0);
    serial::SendText("D " + t.name);
    // Directories are accepted here, unlike in LocalErase, and without a handshake they get 5
    // seconds instead of 1.
    AwaitPeer(serial::kTicks10s, t.directory ? 5.0 : 1.0);
    CloseNotice();
  }
  RefreshBrowser();
}

void LocalChangeDirectory(int current) {
  std::string name = EntryFileName(current);
  ui::NoticeWindow(kMessageRow, "Change Directory " + name, 0);
  if (!ui::ChangeDirTo(name)) ui::MessageBox(kMessageRow, kInvalidPath);
  ui::WaitSeconds(0.5);
  CloseNotice();
  // Also reached after a failed change; the listing is then that of the directory still in force.
  RefreshBrowser();
}

void RemoteChangeDirectory(int current) {
  const std::string name = EntryFileName(current);
  // For "." no command is needed and the listing is just fetched again. The name ".." passes the
  // check below because that check is not for a local file.
  if (name != ".") {
    if (!UsablePeerName(name, false)) {
      RefuseName(name);
      return;
    }
    ui::NoticeWindow(kMessageRow, "Change Directory " + name, 0);
    serial::SendText("C " + name);
    AwaitPeer(serial::kTicks2s, 1.0);
    CloseNotice();
  }
  RefreshBrowser();
}

// Space: tag or untag, then Down.
void Tag(uint8_t& key, int current, bool local) {
  if (current < 1) {
    key = 0;
    return;
  }
  if (local && IsDirectoryEntry(current)) {
    ShortNotice("DOS Directory Tagging not supported");
    key = 0;
    return;
  }
  if (HasTagMark(current)) {
    SetTagMark(current, false);
    // Other entries may still carry a mark, so the flag is worked out anew from the list; after
    // tagging it is simply true.
    AnyTagged = AnyEntryTagged();
  } else if (!IsDotEntry(current)) {
    SetTagMark(current, true);
    AnyTagged = true;
  }
  // The pick list gets Down in place of Space, so repeated presses walk through the list. This
  // holds for an entry that cannot be tagged, such as "..", too.
  key = tk::kKeyDown;
}

// The keys both browsers leave to the pick list.
bool ListKey(uint8_t key) {
  switch (key) {
    case tk::kKeyEnter:
    case tk::kKeyEsc:
    case tk::kMouseRightButton:
    case tk::kKeyUp:
    case tk::kKeyDown:
    case tk::kKeyHome:
    case tk::kKeyEnd:
    case tk::kKeyPgUp:
    case tk::kKeyPgDn:
    case tk::kMouseUp:
    case tk::kMouseDown:
      return true;
    default:
      return false;
  }
}

// The keys both browsers answer alike; false for the others.
bool CommonKey(uint8_t& key, int current, bool local) {
  switch (key) {
    case tk::kKeySpace:
      Tag(key, current, local);
      return true;
    case tk::kKeyAltU:
      key = 0;
      UntagAll();
      return true;
    case tk::kKeyAltS:
    case tk::kKeyAltR:
      // The direction is read from key, so the sort has to come before key is cleared.
      SortDirList(key == tk::kKeyAltR);
      key = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- public -------------------------------------------------------------------

std::string ListingPath() { return app::settings.WorkPath + "DIR.LST"; }

// Tells whether a name can go into a command line for the peer. Control characters are refused
// because a CR or LF inside the name would end the line early. With local_file the name must also
// be a plain file name without a path.
bool UsablePeerName(const std::string& name, bool local_file) {
  if (name.empty()) return false;
  for (char c : name) {
    // Where char is signed, a byte such as 0xE9 would be -23 and fail the test below; as unsigned
    // it is 233 and passes.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return false;
  }
  if (!local_file) return true;
  if (name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos;
}

// Turns a DOS alias into the file's real name for the peer. Wildcards, names not found and real
// names unfit for a command line come back unchanged.
std::string PeerNameOf(const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return name;
  const std::size_t cut = name.find_last_of("/\\");
  // For "C:\W\LONGNA~1.TXT" the cut is at 4, dir becomes "C:\W\" and last "LONGNA~1.TXT"; without
  // a separator dir is empty.
  const std::string dir = cut == std::string::npos ? "" : name.substr(0, cut + 1);
  const std::string last = tk::UpperCase(name.substr(dir.size()));
  std::string real;
  dos::SearchRec rec;
  for (int found = dos::FindFirst(name, dos::kAttrAnyFile, rec); found == dos::kOk; found = dos::FindNext(rec)) {
    // A match on a real name wins even if an earlier record matched by alias, which is why an
    // alias match does not end the search.
    if (tk::UpperCase(rec.name) == last) return name;  // a real name, as the user gave it
    if (tk::UpperCase(rec.short_name) == last) real = rec.name;
  }
  // A real name with a blank would be cut at the peer, which splits its
  // command lines at blanks; the alias at least arrives whole.
  if (real.empty() || real.find(' ') != std::string::npos || !UsablePeerName(real, true)) return name;
  return dir + real;
}

bool FetchRemoteListing() {
  const std::string path = ListingPath();
  ui::NoticeWindow(kMessageRow, "Reading Remote Directory Listing", 0);
  serial::SendText("X D L");
  app::FileSpec = path;
  {
    // The peer's closing EOT is awaited here rather than by the driver, so
    // that a complete listing is kept even when the EOT does not come.
    XmodemOnly xmodem;
    const bool active = app::RemoteCommandActive;
    // Cleared just for the call and restored after it, because the wait further down depends on
    // the original value.
    app::RemoteCommandActive = false;
    server::ReceiveBatch();
    app::RemoteCommandActive = active;
  }
  // Worked out before the wait, which overwrites TransferOk. The function can therefore return
  // true while TransferOk is false.
  const bool listed = app::TransferOk && dos::GetAttributes(path) >= 0;
  if (listed && app::settings.Handshake && app::RemoteCommandActive) {
    app::TransferOk = serial::WaitForPeer(serial::kTicks100s);
  }
  app::FileSpec.clear();
  CloseNotice();
  if (!listed) {
    // Local and remote listings share this path, so a partial file must not remain to be read as a
    // complete one.
    dos::Erase(path);
    ui::TimedMessage(kMessageRow, kNoRemoteListing, 2.0);
  }
  return listed;
}

namespace {

bool WriteListing(double pause_seconds) {
  const std::string path = ListingPath();
  ui::NoticeWindow(kMessageRow, "Reading Local Directory Listing", 0);
  const bool written = server::WriteDirListing(path, "L");
  // The pause keeps the notice readable; RefreshBrowser asks for half a second, WriteLocalListing
  // for none.
  if (pause_seconds > 0) ui::WaitSeconds(pause_seconds);
  app::FileSpec.clear();
  CloseNotice();
  if (!written) ui::TimedMessage(kMessageRow, "Unable to Write ==> " + path, 2.0);
  return written;
}

}  // namespace

bool WriteLocalListing() { return WriteListing(0); }

// Browse does not produce a listing, it goes straight to ReadDirList; the listing has to be
// written beforehand, in the order RefreshBrowser follows.
void BrowseLocalList(std::string& name, bool& is_directory, bool& aborted) {
  Browse(false, name, is_directory, aborted);
}

void BrowseRemoteList(std::string& name, bool& is_directory, bool& aborted) {
  Browse(true, name, is_directory, aborted);
}

// Called with each key before the pick list acts on it. A key set to 0 is used up, and one left
// alone or changed, as Space is to Down, goes on to the list.
void LocalBrowserHook(uint8_t& key, int& current) {
  if (ListKey(key) || CommonKey(key, current, true)) return;
  switch (key) {
    case tk::kKeyAltP:
      key = 0;
      LocalPut(current, false);
      break;
    case tk::kKeyAltA:
      key = 0;
      LocalPut(current, true);
      break;
    case tk::kKeyAltE:
      key = 0;
      LocalErase(current);
      break;
    case tk::kKeyAltC:
      if (current >= 1 && IsDirectoryEntry(current)) {
        key = 0;
        LocalChangeDirectory(current);
      }
      break;
    default:
      key = 0;
      break;
  }
}

void RemoteBrowserHook(uint8_t& key, int& current) {
  // Tested ahead of ListKey, which would let Enter through without a look at the name.
  if (key == tk::kKeyEnter || key == tk::kMouseRightButton) {
    // The pick ends the browser and names a local file or a peer's directory.
    if (current >= 1) {
      const std::string name = EntryFileName(current);
      if (!UsablePeerName(name, !IsDirectoryEntry(current))) {
        RefuseName(name);
        // Clearing the key keeps the browser open so that another entry can be picked.
        key = 0;
      }
    }
    return;
  }
  if (ListKey(key) || CommonKey(key, current, false)) return;
  switch (key) {
    case tk::kKeyAltG:
      key = 0;
      RemoteGet(current, false);
      break;
    case tk::kKeyAltA:
      key = 0;
      RemoteGet(current, true);
      break;
    case tk::kKeyAltE:
      key = 0;
      RemoteErase(current);
      break;
    case tk::kKeyAltC:
      if (current >= 1 && IsDirectoryEntry(current)) {
        key = 0;
        RemoteChangeDirectory(current);
      }
      break;
    default:
      key = 0;
      break;
  }
}

// Lists the directory again and rebuilds the running browser in place. It works on browser_list
// and the saved screen, so it belongs between the SaveScreen and DropScreen of Browse.
void RefreshBrowser() {
  const bool listed = app::RemoteListing ? FetchRemoteListing() : WriteListing(0.5);
  app::FileSpec.clear();
  std::string failure;
  // When the listing itself failed, its own message has already been shown, so a second one is
  // left out.
  if (!ReadDirList(&failure) && listed) ui::TimedMessage(kMessageRow, failure, 2.0);

  browser_list.count = DirList.count;
  browser_list.width = kItemWidth;
  browser_list.right = LongestEntry() + 7;
  tk::ClearPickTags(browser_list);
  browser_list.top_item = 1;
  browser_list.current = 1;

  // The order matters: restoring removes the old list, the panel is redrawn with the new header
  // lines, and that state is saved for the next refresh before the list covers it.
  tk::RestoreScreen(kBrowserSlot);
  DrawBrowserPanel();
  tk::SaveScreen(kBrowserSlot);
  tk::DrawPickList(browser_list);
}

void DrawBrowserPanel() {
  const bool colour = ui::UseColour();
  const int frame = colour ? kCyan : kWhite;
  const int header = colour ? kYellow : kWhite;
  const int help = colour ? kLightRed : kWhite;

  tk::DrawFrame(1, 2, 80, 6, frame, kBlack, tk::kFrameDouble);
  const std::string* headers[] = {&VolumeLine, &DirectoryLine, &FreeLine};
  for (int i = 0; i < 3; ++i) {
    const int row = 3 + i;
    // The row is blanked first, since a shorter line would leave parts of the old one. The text is
    // cut to 76 characters, the width of columns 3 to 78.
    tk::WriteAt(2, row, header, kBlack, std::string(78, ' '));
    tk::WriteCentredIn(3, 78, row, header, kBlack, headers[i]->substr(0, 76));
  }

  const bool remote = app::RemoteListing;
  const std::string texts[] = {
      "Esc   = Abort",
      "Enter = Select/Exit",
      remote ? "AltG  = Get File(s)" : "AltP  = Put File(s)",
      remote ? "AltA  = Ascii HP48 Get"
             : (app::settings.Colour ? "AltA  = Ascii HP48 Put " : "AltA  = Asc Put File(s)"),
      "AltE  = Erase Files(s)",
      "Space = Tag/Untag File",
      "AltU  = Untag All Files",
      "AltC  = Change Directory",
      "AltS  = Sort Directory",
      "AltR  = Reverse Sort",
  };
  tk::DrawFrame(kHelpLeft, kHelpTop, 80, kHelpBottom, frame, kBlack, tk::kFrameDouble);
  // The ten texts fill rows 8 to 17 inside the frame at 7 and 18; a further line needs this count
  // and kHelpBottom raised together.
  for (int i = 0; i < 10; ++i) {
    const int row = kHelpTop + 1 + i;
    tk::WriteAt(kHelpLeft + 1, row, help, kBlack, std::string(80 - kHelpLeft - 1, ' '));
    tk::WriteAt(kHelpTextCol, row, help, kBlack, texts[i]);
  }
}

}  // namespace filemgr

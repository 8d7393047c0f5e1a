// The file dialogs and the System Directory Listing.
#include "ui/file_dialogs.h"

#include "app/settings.h"
#include "platform/dos/files.h"
#include "ui/input_screen.h"
#include "ui/messages.h"
#include "ui/paths.h"
#include "ui/toolkit/colours.h"
#include "ui/toolkit/dirpicker.h"
#include "ui/toolkit/strings.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace ui {

namespace tk = ui::toolkit;

namespace {

using namespace ui::toolkit::colours;

// Runs the dialogs that ask for a file name, a directory, a file mask or a file to erase. Each
// goes through InputScreen, which edits the given string in place and reports whether the user
// left with Esc. Where a blank answer means "let me choose", a loop opens the directory picker and
// then asks again with the picked path as the starting text, so a pick is always confirmed in the
// input screen. File names pass between the dialogs through the shared app::FileSpec, and the
// screen beneath a picker is kept in one slot, so two pickers must not be nested.
constexpr int kDialogSlot = 2;
constexpr int kMessageRow = 15;

const std::string kPathnameTitle = " File Pathname Input Screen ";
const std::string kFilenamePrompt = "Filename :";
const std::string kPathnameHint = " Enter a pathname or a blank line for a Directory ";
const std::string kChangeDirTitle = " Change Directory Input Screen ";
const std::string kPathPrompt = "Path :";
const std::string kListingTitle = "System Directory Listing";
const std::string kInvalidPath = "Invalid Drive or Path was entered!";

// The picker's settings and colours shared by both directory dialogs.
tk::DirPickerSettings PickerSettings(int top, bool five_columns) {
  // Read on every call, so a picker opened after the colour setting changes uses the new scheme.
  const bool colour = UseColour();
  tk::DirPickerSettings s;
  s.left = 0;
  s.top = top;
  s.rows = 8;
  s.five_columns = five_columns;
  s.open_directories = true;
  s.colours.frame_fore = colour ? kLightCyan : kWhite;
  s.colours.frame_back = kBlack;
  s.colours.header_fore = colour ? kLightRed : kWhite;
  s.colours.area_back = colour ? kRed : kBlack;
  s.colours.file_fore = kWhite;
  s.colours.dir_fore = colour ? kYellow : kLightGrey;
  s.colours.bar_fore = kBlack;
  s.colours.bar_back = colour ? kCyan : kLightGrey;
  return s;
}

int TitleFrameFore() { return UseColour() ? kLightCyan : kWhite; }

}  // namespace

// The format's length is the field's width, and InputScreen derives its window width from it. The
// string is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::string& PathFormat40() {
  static const std::string format = tk::RepeatChar(40, '*');
  return format;
}

const std::string& PathFormat50() {
  static const std::string format = tk::RepeatChar(50, '*');
  return format;
}

const std::string& MaskFormat() {
  static const std::string format = "************";
  return format;
}

void ShowSystemDirectory() {
  // The title window covers only rows 1 to 3, while the picker draws from row 4 down, so closing
  // the window alone would not bring back what was there. The saved screen does.
  tk::SaveScreen(kDialogSlot);
  const bool opened = tk::OpenWindow(1, 1, 80, 3, TitleFrameFore(), kBlack, tk::kFrameDoubleAcrossSingleDown);
  tk::WriteCentred(2, kWhite, kBlack, kListingTitle);
  std::string picked;
  if (tk::DirectoryPicker(app::settings.FileMask, picked, PickerSettings(4, false)) == tk::kPickerChosen) {
    app::FileSpec = picked;
  }
  // Closes only a window this call opened; otherwise it would take away the caller's.
  if (opened) tk::CloseWindow();
  tk::RestoreScreen(kDialogSlot);
  // Dropped last, because the restore above still needs the slot's contents.
  tk::DropScreen(kDialogSlot);
}

void AskFileName(bool& aborted) {
  aborted = InputScreen(app::FileSpec, kPathnameTitle, kFilenamePrompt, kPathnameHint, PathFormat40());
  // Leaving the picker with Esc keeps FileSpec empty, so the user gets the blank input screen
  // again; the loop ends with Esc there or with a name.
  while (!aborted && app::FileSpec.empty()) {
    ShowSystemDirectory();
    aborted = InputScreen(app::FileSpec, kPathnameTitle, kFilenamePrompt, kPathnameHint, PathFormat40());
  }
}

void AskChangeDirectory() {
  std::string path;
  bool aborted = InputScreen(path, kChangeDirTitle, kPathPrompt,
                             " Enter new drive and/or path or a blank line for directory ", PathFormat50());
  while (!aborted && path.empty()) {
    tk::SaveScreen(kDialogSlot);
    const bool colour = UseColour();
    const bool opened = tk::OpenWindow(3, 6, 76, 24, TitleFrameFore(), kBlack, tk::kFrameDoubleAcrossSingleDown);
    tk::WriteCentred(8, colour ? kYellow : kLightGrey, colour ? kRed : kBlack, kListingTitle);
    std::string picked;
    if (tk::DirectoryPicker(app::settings.FileMask, picked, PickerSettings(10, true)) == tk::kPickerChosen) {
      // The picker returns a file's pathname, and the directory holding it becomes the new
      // starting text.
      path = DirectoryOf(picked);
    } else {
      path = ":";  // the drive and colon of no pick: names no directory
    }
    if (opened) tk::CloseWindow();
    tk::RestoreScreen(kDialogSlot);
    tk::DropScreen(kDialogSlot);
    aborted = InputScreen(path, kChangeDirTitle, kPathPrompt, " Enter <F10> to Change Directory or <Esc> to Abort ",
                          PathFormat50());
  }
  // The directory changes only here, after the input was accepted, so browsing in the picker has
  // no effect by itself.
  if (!aborted && !ChangeDirTo(path)) MessageBox(kMessageRow, kInvalidPath);
}

void AskFileMask() {
  // The mask setting itself is the edited text, so there is no result to copy back afterwards.
  InputScreen(app::settings.FileMask, " Change File Mask Input Screen ", "Mask :", " Enter the new File Mask ",
              MaskFormat());
}

void AskEraseFile(bool& aborted) {
  // An alias, not a copy: every edit below changes the shared FileSpec, which still holds the name
  // after the erase.
  std::string& name = app::FileSpec;
  aborted = InputScreen(name, kPathnameTitle, kFilenamePrompt, kPathnameHint, PathFormat50());
  while (!aborted && name.empty()) {
    ShowSystemDirectory();
    aborted = InputScreen(name, " Erase File Input Screen ", kFilenamePrompt, kPathnameHint, PathFormat50());
  }
  if (aborted || name.empty()) return;

  tk::WarningSound();
  // The confirmation is an ordinary input screen on the same name, so the name can still be edited
  // here, and the edited one is what gets erased.
  aborted = InputScreen(name, " Are you sure you want to ERASE this? ", kFilenamePrompt,
                        " <F10> or <CR> to Erase - <Esc> to Abort ", PathFormat50());
  if (aborted) return;

  platform::dos::File file;
  // Opening for reading and writing serves as a test before the erase. A failure here or in the
  // erase shows a message but leaves `aborted` false, as the user did not press Esc.
  if (file.Open(name, platform::dos::OpenMode::kReadWrite) != platform::dos::kOk) {
    MessageBox(kMessageRow, "Unable to find ==> " + name);
    return;
  }
  // Closed first, so that the erase does not work on a file this function still holds open.
  file.Close();
  if (platform::dos::Erase(name) != platform::dos::kOk) MessageBox(kMessageRow, "Unable to Erase ==> " + name);
}

}  // namespace ui

// The About screen.
#include "app/about.h"

#include <string>

#include "app/settings.h"
#include "ui/messages.h"
#include "ui/toolkit/colours.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace app {

namespace {

using namespace ui::toolkit::colours;

constexpr int kGrowDelayMs = 35;

const char* const kAboutText[4] = {
    "The Quolan XModem / YModem server was developed to provide faster file ",
    "transfers between the PC and HP48 calculators. The program can also serve",
    "as a dumb terminal to a serial device. In Server mode it provides remote",
    "file transfer functions similar to Kermit.",
};

}  // namespace

void ShowAbout(double seconds) {
  // Colour needs both a colour screen and the setting; otherwise the text is white on black and
  // the prompt black on white, so that it still stands out.
  const bool colour = ui::toolkit::IsColourScreen() && settings.Colour;
  const int frameFore = colour ? kLightCyan : kWhite;
  const int textFore = colour ? kYellow : kWhite;
  const int promptFore = colour ? kYellow : kBlack;
  const int promptBack = colour ? kRed : kWhite;

  ui::toolkit::SetGrowDelay(kGrowDelayMs);
  ui::toolkit::OpenWindowGrowing(1, 1, 80, 24, frameFore, kBlack, ui::toolkit::kFrameDoubleAcrossSingleDown);
  ui::toolkit::CursorOff();
  ui::toolkit::WriteCentred(1, frameFore, kBlack, std::string(" Quolan  Version ") + kProgramVersion + " ");
  // The 4 must match the number of lines in kAboutText; they land on rows 3 to 6, inside the
  // frame.
  for (int i = 0; i < 4; ++i) ui::toolkit::WriteAt(4, 3 + i, textFore, kBlack, kAboutText[i]);
  // The prompt is 37 characters long, so from column 41 it ends at column 77, clear of the right
  // frame at column 80.
  ui::toolkit::WriteAt(41, 21, promptFore, promptBack, "Press any key or wait for timeout....");
  ui::WaitSecondsOrKey(seconds);
  ui::toolkit::CloseWindow();
}

}  // namespace app

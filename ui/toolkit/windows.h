// Windows that keep what they cover, screen save slots and the cursor.
//
// A window keeps the cells of its own rectangle (clipped to the screen) and
// the cursor's place and visibility as they were when it opened; closing it
// puts back exactly those, so whatever was written outside the window
// meanwhile (the status line during a transfer) stays. Windows close newest
// first. Opening a window does not move or hide the cursor.
#pragma once

namespace ui::toolkit {

constexpr int kMaxWindows = 10;
constexpr int kScreenSlots = 10;

// Saves the cells beneath and the cursor, draws the frame in (fore, back)
// with `style` and blanks the inside in the same colours. False when 10
// windows are already open (nothing is drawn).
bool OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int style);
// The same, drawn growing from the centre to its full size at the pace set
// by SetGrowDelay.
bool OpenWindowGrowing(int x1, int y1, int x2, int y2, int fore, int back, int style);
// Milliseconds between two steps of OpenWindowGrowing (the About screen uses 35).
void SetGrowDelay(int ms);
// Puts back the newest window's cells and cursor; nothing when none is open.
void CloseWindow();
int OpenWindowCount();
// Forgets every open window and screen slot without drawing anything (the
// start of a fresh screen, and tests).
void ResetWindows();

// The whole screen and the cursor into slot 1..10, back, or dropped.
void SaveScreen(int slot);
void RestoreScreen(int slot);
void DropScreen(int slot);

void CursorOn();   // an underline cursor
void CursorOff();
void GotoCell(int col, int row);
int CursorCol();
int CursorRow();
bool IsColourScreen();

}  // namespace ui::toolkit

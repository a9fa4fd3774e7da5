// The console window of brevantw, the parts that need no display: the scroll-back of rows,
// code page 437 as Unicode, the window's titles and the scroll arithmetic.
// In: the bytes the program writes to its console. Out: rows of at most ConsoleColumns bytes,
// each byte one character cell, and the UTF-8 text that draws a cell.
// Owns: nothing global; the window (window/ConsoleWindow.cpp) keeps one ScrollBack and is
// the only file that talks to FLTK. Rows end at CR LF and when a row is full; every other
// byte, a lone CR or LF included, is a character of its own, as the DOS console shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Columns of one console row; a longer line goes on in the next row.
inline constexpr uint16_t ConsoleColumns = 80;
/// Rows the window shows when it opens.
inline constexpr uint16_t ConsoleRows = 25;

/// Everything written to the console, as rows of bytes.
struct ScrollBack {
  std::string Bytes;              // every row's bytes, one row after another
  std::vector<size_t> RowStarts;  // where each row begins in Bytes; the last row is open
  bool PendingCr = false;         // a CR whose LF may still come with the next write
};

/// Empties the scroll-back: one open, empty row.
void ResetScrollBack(ScrollBack& back);
/// Adds written bytes: CR LF ends the row, a full row goes on in a new one.
void AppendToScrollBack(ScrollBack& back, std::string_view bytes);
/// Shows a CR still waiting for its LF as the character it is (the writing has ended).
void SettleScrollBack(ScrollBack& back);
/// Rows held, the open last row included.
size_t RowCount(const ScrollBack& back);
/// The bytes of one row (0 is the first row written).
std::string_view RowText(const ScrollBack& back, size_t row);

/// The Unicode character that code page 437 shows for the byte (0 shows as a blank).
char32_t Cp437CodePoint(uint8_t byte);
/// Appends the UTF-8 encoding of the byte's code page 437 character.
void AppendCp437Utf8(std::string& out, uint8_t byte);

/// The window's own title: the last component of the program file's name.
std::string ProgramTitle(std::string_view programPath);
/// The program file's name as the system reports it (/proc/self/exe); empty when it cannot.
std::string OwnProgramPath();
/// The title of the window once the program has ended: "(Inactive %s)" with the title for %s.
std::string InactiveTitle(std::string_view title);

/// The top row of a view of `pageRows` rows moved to `wanted`, kept within the rows held so
/// that the last page is full whenever there are enough rows.
size_t ClampTopRow(int64_t wanted, size_t rowCount, uint16_t pageRows);

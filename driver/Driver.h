// The driver: the program's main routine for both deliverables. In: the command-line words.
// Out: the banner, usage text, progress and error messages on the console channel, the
// output file (through the renderer) and the exit status. Owns: Options (filled once by
// ReadOptions), the output name and the tree handle of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#ifndef BREVANT_VERSION_TEXT
#error "BREVANT_VERSION_TEXT comes from the build: CMakeLists.txt holds the version"
#endif
/// The banner, the first line of every run; CMakeLists.txt holds the version text.
inline constexpr std::string_view Banner = "Brevant, Version " BREVANT_VERSION_TEXT;

/// The margin number of a switch's value text: blanks, an optional sign, decimal digits or "$"
/// and hex digits, using the whole text; its low 16 bits. Anything else gives 0.
uint16_t MarginValue(std::string_view valueText);

/// Fills Options from the words of the command line, decides whether "-" is standard input,
/// routes the messages (ConsoleRoute) and checks the margins; prints the message and ends the
/// program when a switch or the margins are wrong, and ends it after the usage text of --help
/// or at once for --version (the banner is printed before).
void ReadOptions(int argc, const char* const* argv);

/// Prints the usage text: the fourteen lines of a run without a file name, or with
/// `everySwitch` the text of --help, every switch and standard input included.
void PrintUsage(bool everySwitch);

/// The output name: the source name with the extension of its last component (from its
/// first ".") replaced by ".TXT"; the directory part is kept.
std::string OutputNameFor(std::string_view sourceName);

/// The run sequence, from the banner to the final message; never returns.
[[noreturn]] void RunProgram(int argc, const char* const* argv);

#pragma once
// zavru-fli-convert: each picture converted as a freshly started window would convert it with
// the same settings, "Process" and "Save Data", writing the same bytes.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zavru::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_USAGE = 1;          // unknown option, bad value, clashing names
inline constexpr int EXIT_PICTURE_FAILED = 2;  // a picture could not be opened
inline constexpr int EXIT_OUTPUT_FAILED = 3;   // an output exists without --force or failed
inline constexpr int EXIT_SEND_FAILED = 4;     // --run or --send could not show the picture

// Runs the program on the arguments after its name. Result lines go to out, messages and the
// progress bar to err; the bar is drawn only when showProgress is set (err is a terminal).
// Returns the exit status: the highest of the codes above that applies. Where the system
// cannot make the threads asked for, it converts with those it could make, the same files.
// beforeThreadStart, for tests, is called before each thread the run starts (workers, the
// converters' helpers, the file writers); an exception it throws counts as a thread the
// system refused.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
        bool showProgress, const std::function<void()>& beforeThreadStart = {});

}  // namespace zavru::cli

#pragma once
// The program's credit lines: in the window title and in the "Credits" box.
namespace zavru {

inline constexpr const char* WINDOW_TITLE = "ZAVRU-FLI Converter - coded by the ZAVRU-FLI team";
inline constexpr const char* CREDITS_TEXT =
    "ZAVRU-FLI Converter " ZAVRU_VERSION
    ", coded by the ZAVRU-FLI team: hires FLI over five multicolour sprites for the C64.";

}  // namespace zavru

// Places in the main window (632 x 572, at 0,0 with no window manager) that the paint
// timer clicks; a window test checks that each still hits the control it is named after.
#pragma once

inline constexpr int StepUpX = 57, StepUpY = 97, StepDownY = 110;
inline constexpr int DocSelectX = 146, DocSelectY = 103;
inline constexpr int ListNameX = 609, ListNameY = 36; // its arrow
// The last row of a full list scrolled to its end (24 or 25 registrations).
inline constexpr int LastRowX = 140, LastRowY = 534;

#pragma once
#include <cstdint>

// Draw procedures of items of the pulse generator editor: times of more than
// 100 s as days or hours, the stimulus-to-DA options by name, the sample
// interval with its frequency, the filter factor with its bandwidth, the
// channel's AD and leak choices fitted to their columns, and the channel's
// compression commands as a mark.

void DrawTime_PgfIcons(int32_t item);
void DrawStimToDacID_PgfIcons(int32_t item);
void DrawSampleInterval_PgfIcons(int32_t item);
void DrawFilterFactor_PgfIcons(int32_t item);
// A list whose chosen entry is drawn in the largest size of the dialog's font
// that shows it whole in the item.
void DrawFittedList_PgfIcons(int32_t item);
// A list of commands, as narrow as its mark: framed, with a triangle pointing
// down in place of the chosen entry's text.
void DrawCommandList_PgfIcons(int32_t item);

// The texts those procedures draw, for a value or an option set.
void TimeText_PgfIcons(double seconds, char (&text)[16]);
void StimToDacText_PgfIcons(uint16_t set, char (&text)[81]);
// "  (" + 1 / interval in engineering notation + "Hz)".
void FrequencyText_PgfIcons(double hertz, char (&text)[32]);

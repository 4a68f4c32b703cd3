#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Commands of the pulse generator editor on the stimulus pool, as far as the
// menus and quitting use them.

// Asks for a ".pgf" file name, starting from the configuration's PgfFile, as
// a save selection (forSaving) or an open selection, and stores the accepted
// name in PgfFile. Refused while a series is acquired (notebook line "File
// cannot be opened while acquiring! "), and, when saving, with a beep and an
// alert for the name of the current data file ("This name is used by the
// current data file!") or of an existing data file ("There is already a data
// file with that name!"). FALSE when refused or cancelled.
bool ChangeFiles_PgfProcs(bool forSaving);

// The first pool sequence whose name equals name exactly; NIL when none.
void* FindSequence_PgfProcs(ConstStringRef name);

// Whether the editor may be left now: at once in replay mode, while a run is
// being aborted (ControlStatus 5 or more) and when its window is not the
// active one. Otherwise the current sequence must pass its checks; when it
// does not, "Errors in Sequence prevent switching window!" asks whether to
// mark it invalid and leave (TRUE) or to stay (FALSE).
bool AllowToSwitch_PgfProcs();

// The list scrolling that the sequence lists share. index (1-based row) and
// offset (entries scrolled out) are moved over `entries` entries shown in
// `visible` rows by `step`: direction 0 back, 1 forward, 2 to the beginning,
// 3 to the end. With keepEmptySlot one empty row may stay visible after the
// last entry, where a click creates a new one.
void DoScroll_PgfProcs(int32_t& index, int32_t& offset, int32_t entries, int32_t visible, int32_t step,
                       bool keepEmptySlot, int32_t direction);

// Replay "Copy PGF to PGF-Pool" with the stimulation record of a stored
// series: asks "Name this entry", starting with the record's name; a new,
// non-empty name ("Empty Name String !", "Name already taken !" otherwise)
// copies it with its channels and segments as the pool's last sequence, valid
// and under that name, and makes it the current sequence; the pool counts as
// modified. A copy that cannot be made, also for want of a pool, gives
// "Copying of sequence to PGF-pool failed !". NIL: nothing to copy.
void CopyToPool_PgfProcs(void* stimulation);

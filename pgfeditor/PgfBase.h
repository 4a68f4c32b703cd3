#pragma once
#include <cstdint>

#include "stimulus/Stim.h"
#include "storage/Tree.h"

// The pulse generator editor's state (the stimulus pool it edits in place,
// which sequence and channel are current, the list positions of the pool while
// a stored template is shown, the checking switches) and its refresh: binding
// every item to the fields of the sequence shown, the mode labels, validation
// after a change, the lengths, points and bytes of a sweep, the sequence
// buttons, the title and the stimulus picture.

// The pool; the root's children are the sequences in pool order. NIL while
// there is no pool.
extern TreeDescriptor* PgfPoolTree_PgfBase;
extern void* PgfPoolRoot_PgfBase;
// The one-sequence undo copy: its tree, root and the pool sequence copied.
extern TreeDescriptor* TempPoolTree_PgfBase;
extern void* TempPoolRoot_PgfBase;
extern StimulationRecord* TempPoolStored_PgfBase;
extern char TempPoolFile_PgfBase[256];
// The current sequence is pool entry ActiveSeqIndex_PgfBase (row 1..6) +
// SeqScrollOffset_PgfBase; the current channel is ActiveChnIndex_PgfBase of it.
extern int32_t ActiveSeqIndex_PgfBase;
extern int32_t SeqScrollOffset_PgfBase;
extern int32_t ActiveChnIndex_PgfBase;
extern int32_t ChnScrollOffset_PgfBase;
extern int32_t SegScrollOffset_PgfBase;
// The pool's four list positions, kept while a stored template is shown.
extern int32_t OldSeqScrollOffset_PgfBase;
extern int32_t OldActiveSeqIndex_PgfBase;
extern int32_t OldChnScrollOffset_PgfBase;
extern int32_t OldActiveChnIndex_PgfBase;
// The sequence the items show now; it tells a changed replay target.
extern StimulationRecord* CurrentReplaySeq_PgfBase;
// Sequences are validated after each change (item "Checking").
extern bool CheckingEnabled_PgfBase;
// The in-out flag of the sequence check: while TRUE it warns of segment
// voltages out of range; every full refresh sets it again.
extern bool FirstCheck_PgfBase;
// The editor is to be refreshed in full after the current event.
extern bool NeedsRedraw_PgfBase;

// Rows of the sequence list.
constexpr int32_t SeqRows_PgfBase = 6;

// What the mode labels were last written for; the start values match no
// channel, so the first refresh writes them.
extern uint16_t OldStimToDac_PgfBase;
extern uint8_t OldAmplMode_PgfBase;
extern bool OldShowReplaySeq_PgfBase;
// The short name of the holding value ("Holding", "V-memb", "E-init", ...).
extern char VmembrText_PgfBase[16];
// The zero-display mode every item had once its layout and number rules were set.
extern uint8_t ZeroModes_PgfBase[401];

// Start values of everything above; the stimulus pool and its undo copy are
// pointed at the editor's variables.
void InitModule_PgfBase();
// Prepares and opens the window (hidden unless configured shown); FALSE with
// "Cannot setup PgfDialog" or "Cannot initialize PgfDialog".
bool Initialize_PgfBase();

// ---------------------------------------------------------------------------
// Refresh.

// Binds item n to a variable (NIL: the item's own storage; numbers then show
// "---") and colours its value as in use (enabled) or not.
void SetItem_PgfBase(int32_t item, void* address, bool enabled);
// Sets an item's shown flag; a change erases it in the background colour or
// draws it.
void ShowItem_PgfBase(int32_t item, bool shown);
// Fills every item but the sequence buttons from the sequence and its current channel.
void InitPGFMenu_PgfBase(StimulationRecord* sequence);
// The labels and units of the holding and amplitude rows for the channel's stimulus.
void SetAmplModeText_PgfBase(StimChannelRecord* channel);
// Number format, limits, step and scale of a voltage-like item for the channel.
void SetAmplDragFactors_PgfBase(int32_t item, StimChannelRecord* channel, bool increment);
// Draw procedure of an amplitude taken from the holding: its short name.
void TextIsVmemb_PgfBase(int32_t item);
// After an amplifier-mode change: the DA units of the amplifier's stimulus channels.
void CheckDacUnits_PgfBase();

// Fills all items from the sequence and, when asked, validates it; nothing for NIL.
void InitAll_PgfBase(StimulationRecord* sequence, bool redraw, bool check);
// Full refresh of the window from the current sequence.
void UpdateEverything_PgfBase(bool check);
// Full refresh with validation, under a wait cursor.
void UpdateAll_PgfBase();
// Fills the six sequence buttons and makes the sequence current (pool mode).
void InitSeqMenu_PgfBase(StimulationRecord* sequence, bool redraw);
// The stored points of each channel row and the stored bytes of a sweep.
void ComputeStoredBytes_PgfBase(StimulationRecord* sequence, double storedLength);
// The text and unit of the stored-bytes item for a total of bytes.
void BytesText_PgfBase(int64_t bytes, int32_t& value, const char*& unit);

// The window title.
void SetTitle_PgfBase();
// Draws the stimulus picture in item 4.
void UpdateWindow_PgfBase();
// Recomputes the item colours, redraws and refills the items.
void ResetColors_PgfBase();

#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"
#include "tools/Solution.h"

// The "Solution" editor window: browses and edits the solutions of a solution
// tree (the base, or a data file's tree), one solution with up to 12
// chemical rows at a time; creates, duplicates, deletes, undoes, saves the
// base and exports labels and listings.

struct TreeDescriptor;

// The loaded solution base (NIL while none) and the solution the editor
// showed when it was last closed with Done.
extern TreeDescriptor* SolBaseTree_SolutionDialog;
extern SolutionRootRecord* SolBaseRoot_SolutionDialog;
extern SolutionRecord* SolBaseSol_SolutionDialog;

// Item numbers of the editor window.
constexpr int32_t DoneItem_SolutionDialog = 1;
constexpr int32_t UndoItem_SolutionDialog = 2;
constexpr int32_t SaveItem_SolutionDialog = 3;
constexpr int32_t IndexItem_SolutionDialog = 4;
constexpr int32_t CreateItem_SolutionDialog = 5;
constexpr int32_t DuplicateItem_SolutionDialog = 6;
constexpr int32_t DeleteItem_SolutionDialog = 7;
constexpr int32_t NextItem_SolutionDialog = 8;
constexpr int32_t LastItem_SolutionDialog = 9;
constexpr int32_t LabelItem_SolutionDialog = 10;
constexpr int32_t ListItem_SolutionDialog = 11;
constexpr int32_t EntriesItem_SolutionDialog = 12;
constexpr int32_t NameItem_SolutionDialog = 13;
constexpr int32_t NumericNameItem_SolutionDialog = 14;
constexpr int32_t ValueItem_SolutionDialog = 15;
constexpr int32_t PHItem_SolutionDialog = 16;
constexpr int32_t PHCompItem_SolutionDialog = 17;
constexpr int32_t OsmolItem_SolutionDialog = 18;
// Row r (0..11): its popup, name and concentration items.
constexpr int32_t ChemOpItem_SolutionDialog(int32_t r) { return 25 + 3 * r; }
constexpr int32_t ChemNameItem_SolutionDialog(int32_t r) { return 26 + 3 * r; }
constexpr int32_t ChemValItem_SolutionDialog(int32_t r) { return 27 + 3 * r; }
constexpr int32_t Items_SolutionDialog = 27 + 3 * 11;

// What the window shows.
extern TreeDescriptor* ShownTree_SolutionDialog;
extern SolutionRootRecord* ShownRoot_SolutionDialog;
extern SolutionRecord* ShownSolution_SolutionDialog;

void InitModule_SolutionDialog();
bool Initialize_SolutionDialog();
void Shutdown_SolutionDialog();
// Frees the base and forgets its records; the editor lets go of them too.
void ShutdownSolBase_SolutionDialog();
// Opens the editor on the base.
void Edit_SolutionDialog();
void EditSolution_SolutionDialog(ConstStringRef title, TreeDescriptor* tree, SolutionRecord* solution, bool singleEntry,
                                 bool readOnly);
void HandleDone_SolutionDialog();
// Saves the base under a name asked for, or to its own file ("SolBaseFile")
// without asking; FALSE when refused, cancelled or failed.
bool Save_SolutionDialog();
bool SaveToFile_SolutionDialog();
// The base was freed or replaced: the editor shows the new base's first
// solution, or hides when there is none.
void BaseReplaced_SolutionDialog();

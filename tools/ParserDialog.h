#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Parser.h"
#include "tools/ParserProcs.h"

// The "Equation Editor": the window in which a caller (analysis operations,
// protocol events, trace math, DA scaling) lets the user write an equation of
// up to five sub-equations chosen by X through four ranges, with a comment,
// checks it while it is typed and takes it back on "Done". Named equations
// live in the equations file that the calculator shares; the label list, the
// file's LOAD and SAVE and the storing of a named equation serve both windows.

constexpr int32_t Parts_ParserDialog = 10;       // 0, 2, .. 8 equations; 1, 3, .. 9 ranges
constexpr int32_t TextLength_ParserDialog = 1023;  // characters of a part and of the equation
constexpr int32_t NameLength_ParserDialog = 80;
constexpr int32_t Labels_ParserDialog = 31;
constexpr int32_t Items_ParserDialog = 40;
constexpr char LabelMarker_ParserDialog = '@';

extern DialogRecord Dialog_ParserDialog;
extern char SubString_ParserDialog[Parts_ParserDialog][TextLength_ParserDialog + 1];
extern double SubResult_ParserDialog[Parts_ParserDialog];
extern char TotString_ParserDialog[TextLength_ParserDialog + 1];
extern double TotResult_ParserDialog;
extern char CommentString_ParserDialog[TextLength_ParserDialog + 1];
extern char EquationName_ParserDialog[NameLength_ParserDialog + 1];
extern char ParserError_ParserDialog[128];
extern char EquationParams_ParserDialog[TextLength_ParserDialog + 1];
extern char EditTitle_ParserDialog[128];
extern bool IncludeRanges_ParserDialog;
extern ParserExtensionArgs ParseExtensionArgs_ParserDialog;
extern ExtensionProc ParseExtensionProc_ParserDialog;
extern NoProc_Type DoneProc_ParserDialog;
extern char* TargetStringPtr_ParserDialog;
extern int32_t TargetStringLength_ParserDialog;
extern int32_t DialogHeight_ParserDialog;
// Set by a done procedure that wants the window to stay open.
extern bool KeepOpen_ParserDialog;

// Opens the editor on the caller's equation (capacity: characters it holds,
// at most 1023). result is not written: callers read the equation text.
void Edit_ParserDialog(ConstStringRef title, StringRef equation, ConstStringRef params, double rangeX,
                       bool traceVars, double x, double y, double Q, double dt, int32_t index, bool amplGiven,
                       double ampl, double* result, ExtensionProc extension, NoProc_Type done, bool includeRanges);
// Builds the window when it does not exist; TRUE when it exists.
bool InitDialog_ParserDialog();
void InitModule_ParserDialog();
void Shutdown_ParserDialog();

// The editor's steps, as its items run them.
// Splits text into the parts and the comment; FALSE (error text set) for a
// tenth delimiter.
bool Split_ParserDialog(ConstStringRef text);
// The parts combined into TotString_ParserDialog within the target length;
// FALSE with the error and the part it concerns (errorPart).
bool Combine_ParserDialog(int32_t& errorPart);
// Evaluates every part; FALSE with the error marked.
bool EvaluateAll_ParserDialog();
// "Done" and "Cancel".
void Done_ParserDialog();
void Cancel_ParserDialog();
// The named equation into the editor (alert when not found).
void LoadNamed_ParserDialog();

// Shared with the calculator.
// The label (behind the marker, up to a blank, TAB, ';' or the end, 80
// characters at most) of an equation record; FALSE for other records.
bool RecordLabel_ParserDialog(ConstStringRef record, StringRef label);
// "Select Equation", then up to 31 labels of the equations file, or "n.a.".
void FillLabelList_ParserDialog(DialogRecord* dialog, int32_t item);
// "LOAD": an existing ".txt" file becomes "EquationsFile" and is read.
void LoadEquationsFile_ParserDialog();
// "SAVE": the equations go to a file asked for.
void SaveEquationsFile_ParserDialog();
// Stores text (and params unless NIL) under name, asking before a new entry,
// and writes the equations file; TRUE when stored.
bool StoreNamed_ParserDialog(ConstStringRef name, ConstStringRef text, const char* params);
// The marker followed by name.
void Label_ParserDialog(ConstStringRef name, StringRef label);

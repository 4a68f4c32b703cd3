#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// What the editor's sources share: the print settings and export file name
// of the label and listing exports.

extern char PrintFont_SolutionDialog[32];
extern int16_t PrintTextSize_SolutionDialog;
extern char ExportFileName_SolutionDialog[256];

// Label entries: 1 "ASCII File", 2 "Printer", 3 "Igor Text", 4 "Notebook".
void ExportLabel_SolutionDialog(int32_t entry);
// Listing entries: 1 "ASCII File", 2 "Printer", 3 "Notebook".
void ExportListing_SolutionDialog(int32_t entry);

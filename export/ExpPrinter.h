#pragma once

// Page properties of trace printouts.

// TRUE once the page properties were confirmed in this run.
extern bool PropertiesSet_ExpPrinter;

// Asks for the page properties of trace printouts with the printer options
// dialog ("Print Frame", "Print Comment", font, size, the four margins, rows
// and columns), initialised from the configuration's PrinterParams; confirmed
// values are stored there. TRUE when confirmed.
bool PagePropertiesTraces_ExpPrinter();
// Nothing confirmed yet.
void InitModule_ExpPrinter();

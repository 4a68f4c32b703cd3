#include "storage/Digitizer.h"

// Zeroed at program start; filled by the configuration procedures.
DigitizerRecord IO_Digitizer{};

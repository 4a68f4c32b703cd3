#include "storage/Setup.h"

// Zeroed at program start; the configuration procedures fill in the defaults
// during module initialisation.
ConfigurationRecord Settings_Setup{};
void (*Hook_UpdateValue_IOControls)(int32_t) = [](int32_t) {};

#pragma once

#include "runtime/Strings.h"

// The one-line description of amplifier and interface shown in the
// amplifier's menu and written to reports.

void AppendInterfaceName_Kova5Menus(StringRef text);
void GetVersionInfo_Kova5Menus(StringRef text);

#pragma once
#include <cstdint>

#include "protocols/ProtTree.h"
#include "runtime/Strings.h"

// Helpers the sources of ProtProcs share.

// Asks (with ask) for a name no protocol but exclude has; the name given back
// is always unique. FALSE on Cancel.
bool UniqueName_ProtProcsInternal(StringRef name, const ProtocolRecord* exclude, bool ask);
// Number of protocols in the pool.
int32_t ProtocolCount_ProtProcsInternal();
// The control window's protocol buttons follow the editor's selection.
void ReInitialize_ProtProcsInternal(bool update);

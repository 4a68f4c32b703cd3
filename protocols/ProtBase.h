#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/Tree.h"

// The protocol pool: a tree whose root's children are the protocols, each
// named in the 32 characters after its record's flags word; the root record
// carries the pool's modified flag (byte 9).

constexpr int32_t NameOffset_ProtBase = 4;
constexpr int32_t NameLength_ProtBase = 32;
constexpr int32_t ModifiedOffset_ProtBase = 9;

// NIL while there is no pool.
extern TreeDescriptor* ProtocolTree_ProtBase;
extern void* ProtocolRoot_ProtBase;

// No pool; installs the pool's lookups where the control window asks for them.
void InitModule_ProtBase();
// The number (1..) of the protocol of that name, letter case ignored; FALSE when none.
bool FindProtocol_ProtBase(ConstStringRef name, int32_t& number);
// Protocol n exists in the pool.
bool Exists_ProtBase(int32_t number);
// Protocol n's name; empty when there is no such protocol.
void GetName_ProtBase(int32_t number, StringRef name);
// The pool exists and its root's modified flag is set.
bool Modified_ProtBase();

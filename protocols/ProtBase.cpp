#include "protocols/ProtBase.h"

#include <cctype>

#include "display/ControlDialog.h"

TreeDescriptor* ProtocolTree_ProtBase = nullptr;
void* ProtocolRoot_ProtBase = nullptr;

namespace {

bool SameName(ConstStringRef a, ConstStringRef b) {
  const int32_t length = Length_Strings(a);
  if (length != Length_Strings(b)) return false;
  for (int32_t i = 0; i < length; ++i)
    if (std::toupper(uint8_t(a.Chars[i])) != std::toupper(uint8_t(b.Chars[i]))) return false;
  return true;
}

}  // namespace

void InitModule_ProtBase() {
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Hook_FindProtocol_ProtBase = FindProtocol_ProtBase;
  Hook_Exists_ProtBase = Exists_ProtBase;
  Hook_GetName_ProtBase = GetName_ProtBase;
  Hook_Count_ProtBase = [] { return ProtocolRoot_ProtBase != nullptr ? Entries_Tree(ProtocolRoot_ProtBase) : 0; };
  Hook_SetModified_ProtBase = [] {
    if (ProtocolRoot_ProtBase != nullptr) static_cast<char*>(ProtocolRoot_ProtBase)[ModifiedOffset_ProtBase] = 1;
  };
}

bool Exists_ProtBase(int32_t number) {
  return ProtocolRoot_ProtBase != nullptr && number >= 1 && number <= Entries_Tree(ProtocolRoot_ProtBase);
}

void GetName_ProtBase(int32_t number, StringRef name) {
  Clear_Strings(name);
  if (!Exists_ProtBase(number)) return;
  const char* record = static_cast<const char*>(Get_Tree(ProtocolRoot_ProtBase, number));
  Assign_Strings(name, ConstStringRef(record + NameOffset_ProtBase, NameLength_ProtBase - 1));
}

bool FindProtocol_ProtBase(ConstStringRef name, int32_t& number) {
  if (ProtocolRoot_ProtBase == nullptr) return false;
  for (int32_t n = 1; n <= Entries_Tree(ProtocolRoot_ProtBase); ++n) {
    char candidate[NameLength_ProtBase + 1] = "";
    GetName_ProtBase(n, candidate);
    if (SameName(candidate, name)) {
      number = n;
      return true;
    }
  }
  return false;
}

bool Modified_ProtBase() {
  return ProtocolRoot_ProtBase != nullptr && static_cast<const char*>(ProtocolRoot_ProtBase)[ModifiedOffset_ProtBase] != 0;
}

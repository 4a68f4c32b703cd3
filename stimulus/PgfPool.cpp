#include "stimulus/PgfPool.h"

#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/TreeFiles.h"

TreeDescriptor** Hook_PgfPoolTree_PgfBase = nullptr;
void** Hook_PgfPoolRoot_PgfBase = nullptr;

namespace {

TreeDescriptor* PoolTree() { return Hook_PgfPoolTree_PgfBase != nullptr ? *Hook_PgfPoolTree_PgfBase : nullptr; }
void* PoolRoot() { return Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : nullptr; }

}  // namespace

bool Save_PgfPool() {
  TreeDescriptor* tree = PoolTree();
  void* root = PoolRoot();
  if (tree == nullptr || root == nullptr || Entries_Tree(root) == 0) {
    WriteAlertLine_TermIO("PGF Tree not stored: it is empty. ");
    return false;
  }
  if (Store_TreeFiles(Settings_Setup.PgfFile, EncryptionKey_StimBase, tree, true) != 0) {
    char message[160] = "Error: ";
    Concat_Strings(message, Error_Tree);
    Hook_OK_Alert(StringRef(message));
    return false;
  }
  State_StimBase.PgfModified = false;
  return true;
}

void Shutdown_PgfPool() {
  if (Hook_PgfPoolTree_PgfBase != nullptr) Shutdown_Tree(*Hook_PgfPoolTree_PgfBase);
  if (Hook_PgfPoolRoot_PgfBase != nullptr) *Hook_PgfPoolRoot_PgfBase = nullptr;
}

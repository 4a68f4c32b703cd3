#include "terminal/EditUndo.h"

#include <algorithm>
#include <cstring>

#include "runtime/BufferText.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditMenus.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/ScrollBars.h"

uint8_t UndoMode_EditUndo = None_EditUndo;
BufferDescriptor* UndoOwner_EditUndo = nullptr;
int32_t UndoStartLine_EditUndo = 1;
int32_t UndoStartColumn_EditUndo = 1;

namespace {

constexpr char UndoName[] = "Edit.Undo1";
constexpr char RedoName[] = "Edit.Undo2";
constexpr char PasteName[] = "Edit.Paste";
constexpr int32_t LineCapacity = StringSize_EditState;

EditPosition Start() { return {UndoStartLine_EditUndo, UndoStartColumn_EditUndo}; }

void SetStart(const EditPosition& p) {
  UndoStartLine_EditUndo = p.line;
  UndoStartColumn_EditUndo = p.column;
}

const char* MenuText(uint8_t mode) {
  switch (mode) {
    case Typing_EditUndo:
      return "Undo Typing";
    case Paste_EditUndo:
      return "Undo Paste";
    case Copy_EditUndo:
      return "Undo Copy";
    case Cut_EditUndo:
      return "Undo Cut";
    case Clear_EditUndo:
      return "Undo Clear";
    case CaseAtEnd_EditUndo:
    case CaseAtStart_EditUndo:
    case CaseBeforeStart_EditUndo:
      return "Undo Change Case";
    case Delete_EditUndo:
      return "Undo Delete";
    case Redo_EditUndo:
      return "Undo last Undo";
    default:
      return "Can't Undo";
  }
}

// The Edit menu always names what Undo would do.
void SetMode(uint8_t mode) {
  if (mode == UndoMode_EditUndo) return;
  const char* const text = MenuText(mode);
  SetUndoText_EditMenus(ConstStringRef(text, int32_t(std::strlen(text))));
  UndoMode_EditUndo = mode;
}

// The deleted pieces of one deletion step accumulate in the undo text: the
// step goes on while the last step was a deletion in the same buffer.
BufferDescriptor* DeletionText() {
  BufferDescriptor* undo = Lookup_Buffer(UndoName);
  const bool continuing = UndoMode_EditUndo == Delete_EditUndo && UndoOwner_EditUndo == EditBuffer_EditState &&
                          undo != nullptr && GetOrganization_Buffer(undo) == BufferOrganization::text;
  if (!continuing) {
    undo = Create_Buffer(UndoName, BufferOrganization::text);
    if (undo == nullptr) return nullptr;
    UndoOwner_EditUndo = EditBuffer_EditState;
  }
  if (RecordCount_BufferText(undo) == 0) Append_BufferText(undo, "");
  SetMode(Delete_EditUndo);
  return undo;
}

// Line n of the buffer := before followed by after, cut at a line's capacity.
void JoinInto(BufferDescriptor* buffer, int32_t n, ConstStringRef before, ConstStringRef after) {
  char joined[LineCapacity + 1];
  Assign_Strings(joined, before);
  Concat_Strings(joined, after);
  Replace_BufferText(buffer, n, joined);
}

void GetLine(BufferDescriptor* buffer, int32_t n, char (&text)[LineCapacity + 1]) {
  text[0] = 0;
  Get_BufferText(buffer, n, text);
}

// A deleted piece (followed by a line break when lineBreak) at the end of the
// undo text (deleted to the right of the cursor) or in front of it (to the
// left), so that the undo text is always the deleted text in order.
void AddPiece(BufferDescriptor* undo, bool inFront, ConstStringRef piece, bool lineBreak) {
  char line[LineCapacity + 1];
  if (inFront) {
    if (lineBreak) {
      if (Insert_BufferText(undo, 1, 1)) Replace_BufferText(undo, 1, piece);
    } else {
      GetLine(undo, 1, line);
      JoinInto(undo, 1, piece, line);
    }
  } else {
    const int32_t last = RecordCount_BufferText(undo);
    GetLine(undo, last, line);
    JoinInto(undo, last, line, piece);
    if (lineBreak) Append_BufferText(undo, "");
  }
}

// The range's text of the edit buffer, piece by piece (each line but the last
// followed by its line break), added at the end or in front of the undo text.
void AddRange(BufferDescriptor* undo, bool inFront, const EditPosition& from, const EditPosition& to) {
  char line[LineCapacity + 1];
  auto piece = [&](int32_t n) {
    GetLine(EditBuffer_EditState, n, line);
    if (n == to.line) line[std::clamp(to.column - 1, 0, LineCapacity)] = 0;
    const int32_t skip = n == from.line ? std::clamp(from.column - 1, 0, Length_Strings(line)) : 0;
    AddPiece(undo, inFront, ConstStringRef(line + skip, LineCapacity - skip), n != to.line);
  };
  if (inFront) {
    for (int32_t n = to.line; n >= from.line; --n) piece(n);
  } else {
    for (int32_t n = from.line; n <= to.line; ++n) piece(n);
  }
}

// The region from the start position to the cursor goes into a new redo
// text and out of the buffer; false when the redo text cannot be made.
bool RemoveRegion(BufferDescriptor*& redo) {
  redo = Create_Buffer(RedoName, BufferOrganization::text);
  if (redo == nullptr) return false;
  BufferWrite_EditUtility(redo, UndoStartLine_EditUndo, UndoStartColumn_EditUndo, CursorLine_EditState,
                          CursorColumn_EditState);
  Delete_EditDisplay(UndoStartLine_EditUndo, UndoStartColumn_EditUndo);
  return true;
}

// The undo text and the paste buffer change places (copy and clear).
void ExchangeWithPaste() {
  BufferDescriptor* stale = Lookup_Buffer(RedoName);
  if (stale != nullptr) Delete_Buffer(stale);
  BufferDescriptor* paste = Lookup_Buffer(PasteName);
  BufferDescriptor* undo = Lookup_Buffer(UndoName);
  if (paste != nullptr) paste = Rename_Buffer(paste, RedoName);
  if (undo != nullptr) Rename_Buffer(undo, PasteName);
  if (paste != nullptr) Rename_Buffer(paste, UndoName);
}

}  // namespace

void Initialize_EditUndo() {
  UndoMode_EditUndo = None_EditUndo;
  UndoStartLine_EditUndo = 1;
  UndoStartColumn_EditUndo = 1;
  UndoOwner_EditUndo = nullptr;
}

void ClearUndo_EditUndo() { SetMode(None_EditUndo); }

void Store_EditUndo(uint8_t mode) {
  InsertionPoint_EditDisplay();
  BufferDescriptor* undo = Lookup_Buffer(UndoName);
  const bool continuing = mode == Typing_EditUndo && UndoMode_EditUndo == Typing_EditUndo &&
                          UndoOwner_EditUndo == EditBuffer_EditState && undo != nullptr;
  if (!continuing) {
    switch (mode) {
      case Copy_EditUndo:
      case Cut_EditUndo:
      case Clear_EditUndo: {
        // The paste buffer as it was before the command becomes the undo text.
        UndoOwner_EditUndo = EditBuffer_EditState;
        if (undo != nullptr) Delete_Buffer(undo);
        BufferDescriptor* const paste = Lookup_Buffer(PasteName);
        if (paste != nullptr) Rename_Buffer(paste, UndoName);
        SetMode(mode);
        return;
      }
      case Typing_EditUndo:
      case Paste_EditUndo:
      case Delete_EditUndo:
        undo = Create_Buffer(UndoName, BufferOrganization::text);
        if (undo == nullptr) return;
        SetStart(Cursor_EditState());
        break;
      default:
        ClearUndo_EditUndo();
        return;
    }
  }
  if (SelectActive_EditState) {
    // The selection is replaced: its text is what Undo puts back.
    int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    GetSelectRange_EditUtility(l1, c1, l2, c2);
    BufferWrite_EditUtility(undo, l1, c1, l2, c2);
    Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState);
    SelectActive_EditState = false;
    SetStart(Cursor_EditState());
  } else if (mode == Paste_EditUndo) {
    SetStart(Cursor_EditState());
  }
  UndoOwner_EditUndo = EditBuffer_EditState;
  SetMode(mode);
}

void StoreRange_EditUndo(uint8_t mode, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                         int32_t lastColumn) {
  InsertionPoint_EditDisplay();
  EditPosition from = {firstLine, firstColumn};
  EditPosition to = {lastLine, lastColumn};
  // Deletions to the left hand the range over from the cursor back.
  if (Before_EditState(to, from)) std::swap(from, to);
  switch (mode) {
    case CaseAtEnd_EditUndo:
    case CaseAtStart_EditUndo:
    case CaseBeforeStart_EditUndo: {
      BufferDescriptor* const undo = Create_Buffer(UndoName, BufferOrganization::text);
      if (undo == nullptr) return;
      BufferWrite_EditUtility(undo, from.line, from.column, to.line, to.column);
      UndoOwner_EditUndo = EditBuffer_EditState;
      SetMode(mode);
      SetStart(mode == CaseAtEnd_EditUndo ? from : to);
      return;
    }
    case DeleteLeft_EditUndo:
    case DeleteRight_EditUndo: {
      BufferDescriptor* const undo = DeletionText();
      if (undo == nullptr) return;
      if (from.line == to.line && from.column == to.column) return;
      AddRange(undo, mode == DeleteLeft_EditUndo, from, to);
      return;
    }
    default:
      return;
  }
}

void StoreString_EditUndo(uint8_t mode, ConstStringRef text, bool lineBreak, bool) {
  InsertionPoint_EditDisplay();
  if (mode != DeleteLeft_EditUndo && mode != DeleteRight_EditUndo) return;
  BufferDescriptor* const undo = DeletionText();
  if (undo == nullptr) return;
  // Whether the piece stood on a line of its own does not change the text to
  // put back: the piece, followed by the line break it was deleted with.
  AddPiece(undo, mode == DeleteLeft_EditUndo, text, lineBreak);
}

void DeleteSelection_EditUndo() {
  if (!SelectActive_EditState) return;
  if (SelectLine_EditState == CursorLine_EditState && SelectColumn_EditState == CursorColumn_EditState) {
    SelectActive_EditState = false;
    ClearUndo_EditUndo();
    return;
  }
  Store_EditUndo(Delete_EditUndo);
}

void DoUndo_EditUndo() {
  InsertionPoint_EditDisplay();
  if (EditBuffer_EditState == nullptr || UndoOwner_EditUndo != EditBuffer_EditState ||
      UndoMode_EditUndo > Redo_EditUndo) {
    ClearUndo_EditUndo();
    return;
  }
  bool removeRegion = false;
  switch (UndoMode_EditUndo) {
    case Typing_EditUndo:
    case Paste_EditUndo:
      if (SelectActive_EditState) {
        ClearUndo_EditUndo();
        return;
      }
      removeRegion = Before_EditState(Start(), Cursor_EditState());
      break;
    case Copy_EditUndo:
    case Clear_EditUndo:
      // Only the named buffers change places; the system clipboard stays.
      ExchangeWithPaste();
      ClearUndo_EditUndo();
      return;
    case Cut_EditUndo: {
      ClearUndo_EditUndo();
      SelectActive_EditState = true;
      SelectLine_EditState = CursorLine_EditState;
      SelectColumn_EditState = CursorColumn_EditState;
      BufferDescriptor* paste = Lookup_Buffer(PasteName);
      BufferRead_EditUtility(paste);
      InsertionPoint_EditDisplay();
      Update_ScrollBars(Console_EditState);
      BufferDescriptor* undo = Lookup_Buffer(UndoName);
      if (undo != nullptr) Delete_Buffer(undo);
      if (paste != nullptr) Rename_Buffer(paste, UndoName);
      return;
    }
    case CaseAtEnd_EditUndo:
    case CaseAtStart_EditUndo:
    case CaseBeforeStart_EditUndo: {
      if (UndoMode_EditUndo == CaseBeforeStart_EditUndo) {
        int32_t line = 0, column = 0;
        CharsForward_EditUtility(1, line, column);
        MoveCursor_EditDisplay(line, column);
      }
      const EditPosition start = Start();
      const EditPosition cursor = Cursor_EditState();
      SetStart(Before_EditState(cursor, start) ? cursor : start);
      const EditPosition end = Before_EditState(cursor, start) ? start : cursor;
      MoveCursor_EditDisplay(end.line, end.column);
      removeRegion = true;
      break;
    }
    case Delete_EditUndo:
      SetStart(Cursor_EditState());
      break;
    case Redo_EditUndo:
      if (SelectActive_EditState) {
        int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
        GetSelectRange_EditUtility(l1, c1, l2, c2);
        SetStart({l1, c1});
        MoveCursor_EditDisplay(l2, c2);
        removeRegion = true;
      }
      break;
    default:
      ClearUndo_EditUndo();
      return;
  }
  BufferDescriptor* redo = nullptr;
  if (removeRegion && !RemoveRegion(redo)) {
    ClearUndo_EditUndo();
    return;
  }
  BufferDescriptor* undo = Lookup_Buffer(UndoName);
  if (undo != nullptr) {
    BufferRead_EditUtility(undo);
    Delete_Buffer(undo);
  }
  if (redo != nullptr) Rename_Buffer(redo, UndoName);
  SetMode(Redo_EditUndo);
  SelectLine_EditState = UndoStartLine_EditUndo;
  SelectColumn_EditState = UndoStartColumn_EditUndo;
  SelectActive_EditState = Start() != Cursor_EditState();
  DrawDisplay_EditDisplay();
}

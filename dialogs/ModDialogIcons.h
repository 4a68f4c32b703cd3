#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The draw procedures of the item kinds and the small icons that window modules
// give their items: framed and rounded buttons, drop shadows, check boxes,
// multi-check rows, radio buttons, arrows, triangles, pane riders and pane
// areas, an error indicator and the temporary labels of command keys. Each one
// draws item `item` of the current dialog into the current port.

// Draw procedures of the kinds.
void FrameButton_ModDialogIcons(int32_t item);
void FrameDefaultButton_ModDialogIcons(int32_t item);
void RadioButton_ModDialogIcons(int32_t item);
void CheckBox_ModDialogIcons(int32_t item);
void MultiCheck_ModDialogIcons(int32_t item);
void TextOnly_ModDialogIcons(int32_t item);
void FrameText_ModDialogIcons(int32_t item);
void FrameNumber_ModDialogIcons(int32_t item);
void DrawDragItem_ModDialogIcons(int32_t item);
void DropShadow_ModDialogIcons(int32_t item);
void DrawListItem_ModDialogIcons(int32_t item);
void DrawFramedListItem_ModDialogIcons(int32_t item);
void DrawWindowItem_ModDialogIcons(int32_t item);
void DrawPaneRider_ModDialogIcons(int32_t item);

// Texts and frames the kinds are made of.
void GetDragText_ModDialogIcons(int32_t item);
void GetPopupText_ModDialogIcons(int32_t item);
void DrawDropShadow_ModDialogIcons(int32_t item);
void SimpleFrame_ModDialogIcons(int32_t item);
void DrawPaneRect_ModDialogIcons(int32_t item);

// Shows (TRUE) or removes (FALSE) the temporary label of an item's command key.
void ShowCommandKey_ModDialogIcons(int32_t item, bool show);

// Icons that window modules give items of their own.
void ArrowLeft_ModDialogIcons(int32_t item);
void ArrowRight_ModDialogIcons(int32_t item);
void ArrowUp_ModDialogIcons(int32_t item);
void ArrowDown_ModDialogIcons(int32_t item);
void ArrowLeftRight_ModDialogIcons(int32_t item);
void ArrowUpDown_ModDialogIcons(int32_t item);
void ShowIcon_ModDialogIcons(int32_t item);
void HideIcon_ModDialogIcons(int32_t item);
void MultiCheckLabel_ModDialogIcons(int32_t item);
void ErrorIcon_ModDialogIcons(int32_t item);

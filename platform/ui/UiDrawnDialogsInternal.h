#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"

// The modal loop and the item drawing shared by the sources of UiDrawnDialogs.

// A popup: a user item that shows one of its options and offers the others
// when clicked.
struct DrawnPopup {
  std::vector<std::string> options;
  int16_t chosen;  // from 0
};

// One drawn question: the question (items, default and cancel), where its
// window lies, and what the kinds without a template add to the item handling.
struct DrawnForm {
  ModalQuestion* question;
  GfxRect bounds;  // content rectangle, global
  int16_t procID;
  std::map<int16_t, DrawnPopup> popups;  // user items that are popups
  // Draws a user item of the caller's (not a popup) into the dialog's port.
  std::function<void(int16_t item, const GfxRect& r)> drawUser;
  // A click into such a user item (local point); true when it is an item hit.
  std::function<bool(int16_t item, GfxPoint local, int16_t clicks)> clickUser;
  // A key before the dialog sees it; true when taken.
  std::function<bool(uint8_t keyCode, char ch, uint16_t modifiers)> key;
  // A field's text or a popup's choice changed (the item).
  std::function<void(int16_t item)> changed;
  // The question's window exists (controls of its own go into it) and is
  // about to go (NIL: none).
  std::function<void(UiWindowRef window, bool open)> window;
};

// Runs the question until an item ends it (itemHit, or any button without it)
// or a quit request comes; the item that ended it, 0 when none could.
int16_t Run_UiDrawnDialogs(DrawnForm& form);
// Draws an item again at once (the question's state changed under it).
void RedrawItem_UiDrawnDialogs(DrawnForm& form, int16_t item);
// Moves the keyboard focus to an edit field and selects its whole text.
void Focus_UiDrawnDialogs(DrawnForm& form, int16_t item);

// The items' look, shared by the layouts of the kinds without a template.
ModalItem Item_UiDrawnDialogs(DialogItemKind kind, int16_t top, int16_t left, int16_t bottom,
                              int16_t right, const std::string& text);
// A window of that content size centred in the upper third of the screen.
GfxRect Centred_UiDrawnDialogs(int16_t width, int16_t height);

// The colour, page-setup and print questions (UiDrawnDialogs_Other.cpp).
ModalAnswer AnswerOther_UiDrawnDialogs(ModalQuestion& question);

#include "app/ConfigWindows.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsWindowsWorld.h"
#include "app/ButtonColors.h"
#include "app/FontsDialog.h"
#include "app/LineColors.h"
#include "runtime/Buffer.h"

// What the three windows opened from the configuration dialog have in common:
// opening, the front, the keys and the close request.

using namespace settings;

namespace {

struct Window {
  void (*select)();
  bool (*initialize)();
  const char* name;
  const char* title;
  const char* failText;
  int broadcast;  // what "Done" tells the other windows
};

const Window Windows[] = {
    {Select_ButtonColors, InitDialog_ButtonColors, "ButtonColors", "Color Selection",
     "Could not initialize Color Selection Dialog", 2},
    {Select_LineColors, InitDialog_LineColors, "LineColors", "Line Colors", "Could not initialize Line Colors Dialog", 1},
    {Select_FontsDialog, InitDialog_FontsDialog, "FontSelection", "Font Selection",
     "Could not initialize Font Selection Dialog", 3},
};

class ConfigWindows : public SettingsWindowsWorld {
 protected:
  void SetUp() override {
    SettingsWindowsWorld::SetUp();
    InitModule_ButtonColors();
    InitModule_LineColors();
    InitModule_FontsDialog();
  }
};

TEST_F(ConfigWindows, SelectOpensTheWindowOnceAndBringsItToTheFront) {
  for (const Window& w : Windows) {
    // Built hidden at start-up, as dialog writing mode does.
    ASSERT_TRUE(w.initialize()) << w.name;
    DialogRecord* d = Find(w.name);
    ASSERT_NE(d, nullptr) << w.name;
    EXPECT_FALSE(d->isShown);
    EXPECT_STREQ(d->items[0]->text, w.title);
    EXPECT_TRUE(d->isFrontOnly);
    DialogItem* const firstItem = d->items[1];

    w.select();
    RunLoop();
    DialogRecord* front = nullptr;
    ASSERT_TRUE(FrontDialog_ModDialog(front));
    EXPECT_EQ(front, d) << w.name;
    EXPECT_TRUE(d->isShown);
    EXPECT_TRUE(d->isActive);
    // Selecting it again neither builds it anew nor opens a second one.
    w.select();
    RunLoop();
    EXPECT_EQ(d->items[1], firstItem);
    EXPECT_EQ(Find(w.name), d);
  }
  EXPECT_TRUE(Asked_UiResponder().empty());
}

TEST_F(ConfigWindows, ReturnIsDoneAndEscapeIsUndoWhileInFront) {
  for (const Window& w : Windows) {
    w.select();
    RunLoop();
    DialogRecord* d = Find(w.name);
    ASSERT_NE(d, nullptr);
    LastSelectedItem_ModDialog = 0;
    PressEscape();
    EXPECT_EQ(LastSelectedItem_ModDialog, ItemOf(d, "Undo")) << w.name;
    EXPECT_TRUE(d->isShown) << w.name;
    EXPECT_FALSE(d->isDone);
    world::Log().clear();
    PressReturn();
    EXPECT_FALSE(d->isShown) << w.name;
    EXPECT_TRUE(d->isDone);
    EXPECT_FALSE(d->isCancelled);
    EXPECT_EQ(Broadcasts(), std::vector<int>{w.broadcast}) << w.name;
    // Hidden, the window takes no more keys: Return goes to the other window.
    world::Log().clear();
    PressReturn();
    EXPECT_TRUE(Broadcasts().empty()) << w.name;
  }
}

TEST_F(ConfigWindows, CloseRequestActsAsDoneAndIsAllowed) {
  for (const Window& w : Windows) {
    w.select();
    RunLoop();
    DialogRecord* d = Find(w.name);
    ASSERT_NE(d, nullptr);
    world::Log().clear();
    EXPECT_TRUE(Close_ModDialog(d)) << w.name;
    EXPECT_FALSE(d->isShown);
    EXPECT_TRUE(d->isDone);
    EXPECT_TRUE(d->isOpen);  // closing hides: the next selection shows it again
    EXPECT_EQ(Broadcasts(), std::vector<int>{w.broadcast}) << w.name;
  }
}

TEST_F(ConfigWindows, AWindowThatCannotBeBuiltIsAlerted) {
  for (const Window& w : Windows) {
    // Its heap taken already: the record cannot be prepared.
    std::string heap = std::string(w.name) + "DialBuffer";
    BufferDescriptor* taken = Create_Buffer(ConstStringRef(heap.c_str(), int32_t(heap.size())),
                                            BufferOrganization::heap);
    ASSERT_NE(taken, nullptr);
    Reset_UiResponder();
    w.select();
    Delete_Buffer(taken);
    EXPECT_EQ(Find(w.name), nullptr);
    std::vector<std::string> messages;
    for (const AskedQuestion& q : Asked_UiResponder()) messages.push_back(q.message);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), w.failText);
  }
}

}  // namespace

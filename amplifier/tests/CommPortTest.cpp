/*
 * Tests the port dialog that GetPort_CommPort runs, covering the port list in item 3 and the
 * clearing of a stored name no longer present. It also covers the result of each way of closing.
 * Person plays the user by acting once the dialog is open and active.
 */
#include "amplifier/CommPort.h"

#include <gtest/gtest.h>

#include <string>

#include "amplifier/tests/Z8Fixture.h"

namespace {

class CommPort : public Z8Fixture {
 protected:
  // Entries are numbered from 1, hence n - 1.
  std::string Entry(int32_t n) { return Dialog_CommPort.items[3]->specific.list.entries[n - 1].text; }
};

// Input given once the dialog shows.
struct Person {
  static inline void (*Act)() = nullptr;
  static inline bool Done = false;
  // Runs on each UI event pump; Done limits it to one action, so a key or close is not posted
  // again.
  static void Pump(double) {
    if (Done || Act == nullptr || !Dialog_CommPort.isOpen || !Dialog_CommPort.isActive) return;
    Done = true;
    Act();
  }
  static bool Run(void (*act)()) {
    Act = act;
    Done = false;
    // The backend is installed before the dialog runs and removed after, so later tests have no
    // simulated user.
    InstallBackend_UiEvents(InputBackend{Pump});
    const bool result = GetPort_CommPort();
    InstallBackend_UiEvents(InputBackend{nullptr});
    return result;
  }
};

}  // namespace

TEST_F(CommPort, WithoutAnyPortOnlyOffCanBeChosenAndDoneStoresNoName) {
  Assign_Strings(PotState_PotBase.SerialPortName, "");
  EXPECT_TRUE(GetPort_CommPort());
  ASSERT_EQ(Dialog_CommPort.items[3]->specific.list.count, 2);
  EXPECT_EQ(Entry(1), "Off");
  EXPECT_EQ(Entry(2), "no device available");
  // With no device the second entry is only a notice and cannot be chosen.
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&Dialog_CommPort, 3, 2));
  EXPECT_EQ(PotState_PotBase.SerialPortName[0], 0);
  EXPECT_FALSE(Dialog_CommPort.isShown);
  EXPECT_EQ(Dialog_CommPort.frame.left, 130);
  EXPECT_EQ(Dialog_CommPort.frame.bottom, 380);
}

TEST_F(CommPort, AStoredNameNoLongerPresentIsClearedAndOffPreselected) {
  AddInstrument();
  Assign_Strings(PotState_PotBase.SerialPortName, "Modem");
  EXPECT_TRUE(GetPort_CommPort());
  // A missing name is reported in the notebook and cleared, leaving Off chosen.
  EXPECT_TRUE(Noted("Port \"Modem\" not found. Port selection disabled!")) << AllLines();
  EXPECT_EQ(Entry(2), "Zento80");
  EXPECT_EQ(PotState_PotBase.SerialPortName[0], 0);
}

TEST_F(CommPort, TheCloseBoxCountsAsDoneAndCancelKeepsTheName) {
  AddInstrument();
  struct Case {
    void (*act)();
    bool result;
  };
  // The close box and Return accept and Escape cancels; none changes a name that is present.
  const Case cases[] = {
      {[] { Close_ModDialog(&Dialog_CommPort); }, true},
      {[] { PostKey_UiEvents(KeyEscape_UiEvents, char(27), 0); }, false},
      {[] { PostKey_UiEvents(KeyReturn_UiEvents, char(13), 0); }, true},
  };
  for (const Case& c : cases) {
    Assign_Strings(PotState_PotBase.SerialPortName, "Zento80");
    EXPECT_EQ(Person::Run(c.act), c.result);
    EXPECT_TRUE(Person::Done);
    EXPECT_EQ(Dialog_CommPort.isCancelled, !c.result);
    EXPECT_STREQ(PotState_PotBase.SerialPortName, "Zento80");
  }
  // Cancel after the look-up cleared a missing name leaves it cleared.
  Assign_Strings(PotState_PotBase.SerialPortName, "Modem");
  EXPECT_FALSE(Person::Run([] { PostKey_UiEvents(KeyEscape_UiEvents, char(27), 0); }));
  EXPECT_EQ(PotState_PotBase.SerialPortName[0], 0);
}

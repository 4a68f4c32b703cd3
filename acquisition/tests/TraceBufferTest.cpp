#include "acquisition/TraceBuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "appenv/ModMenus.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"

TEST(TraceBuffer, TheBufferMenuSelectsTheTargetBuffer) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_ModMenus();
  InitModule_TraceBuffer();
  UpdateMenu_TraceBuffer();  // nothing before installation
  ASSERT_TRUE(InstallMenu_TraceBuffer());
  const int16_t menu = BufferMenu_TraceBuffer;
  EXPECT_EQ(std::string(Info_ModMenus[menu].texts[0]), "Buffer");
  char text[80] = "";
  ASSERT_EQ(CountItems_ModMenus(menu), 29);
  GetItemText_ModMenus(menu, 3, text);
  EXPECT_EQ(std::string(text), "Buffer 3");
  EXPECT_EQ(g_Target_TraceBuffer, 0);
  EXPECT_TRUE(GetItemChecked_ModMenus(menu, 1));

  SelectedItem_ModMenus = 3;
  ASSERT_TRUE(ExecuteMenuProc_ModMenus(menu, 3));
  EXPECT_EQ(g_Target_TraceBuffer, 2);
  for (int16_t item = 1; item <= Buffers_TraceBuffer; ++item) EXPECT_EQ(GetItemChecked_ModMenus(menu, item), item == 3);
  int16_t handle = menu;
  DeleteMenu_ModMenus(handle);
}

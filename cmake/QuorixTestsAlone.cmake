# Test files compiled alone, outside their folder's units (QUORIX_TEST_UNITY),
# where the grouping's reading of names (scripts/test-unity-groups.py) does not
# see a clash the compiler finds. Paths from the source tree's root.
set(QUORIX_TEST_ALONE
  amplifier/tests/AmplifierTest.cpp
  amplifier/tests/Kova5nTest.cpp
  amplifier/tests/PotAutoTest.cpp
  amplifier/tests/PotStartTest.cpp
  amplifier/tests/PotTavi44Test.cpp
  app/tests/ButtonColorsTest.cpp
  app/tests/FontsDialogTest.cpp
  protocols/tests/ProtRunProcsTest.cpp
  protocols/tests/ProtRunTest.cpp
)

/*
 * Tests how dialog layouts are stored to files and loaded back. The fixture points the dialog file
 * folder at a fresh temporary folder for each process. `Make` builds prepared dialogs, and
 * `StoreAlpha` writes one whose items each carry kind-specific settings. The tests then load that
 * file into other dialogs and check several things: items are matched by name; byte order and
 * layout versions are checked; a damaged file is refused whole; coordinates are scaled to factor
 * one on store; file names are derived; and a layout whose window cannot be made falls back to the
 * program's own layout. The global screen factor and the write-all-dialogs flag are shared state,
 * so each test must leave them reset.
 */
#include "dialogs/IODialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "runtime/Bytes.h"

using namespace world;

namespace {

struct ItemSpec {
  ItemKind kind;
  const char* name;
  int16_t x, y, width, height;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The file image of a record in the other byte order: read it swapped, pack
// what was read.
void SwapRecord(uint8_t* image, uint8_t kind) {
  DiaItem_IODialog rec{};
  // Mode 1 reads the image byte-swapped into `rec`, then mode 2 packs `rec` back into the same
  // buffer, so the image ends up in the other byte order.
  ConvertItem_IODialog(image, 1, kind, rec);
  ConvertItem_IODialog(image, 2, kind, rec);
}

class IODialogTest : public DialogWorld {
 protected:
  void SetUp() override {
    DialogWorld::SetUp();
    // The process id keeps concurrent runs apart, and `remove_all` clears anything a crashed
    // earlier run left behind.
    folder_ = std::filesystem::temp_directory_path() / ("quorix_iodialog_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::string prefix = folder_.string() + "/";
    // The trailing slash matters: files land as folder/Name.dia, which is what `Path("Alpha.dia")`
    // expects.
    Assign_Strings(DiaFilesPath_IODialog, Ref(prefix));
    // With the flag set, `Load_IODialog` refuses without any question, as the "writing all
    // dialogs" case shows, so every test starts with it cleared.
    WriteAllDialogs_ModDialog = false;
  }
  void TearDown() override {
    // Undoes the factor of 2.0 that the scaling test sets, so later tests store unscaled
    // coordinates.
    ScreenFactor_MacEnv = 1.0;
    std::filesystem::remove_all(folder_);
    DialogWorld::TearDown();
  }

  // A prepared (not opened) dialog, storable, with the items in the given order.
  void Make(DialogRecord& d, DialogItemPtr* vector, const std::string& name, const std::vector<ItemSpec>& specs,
            int16_t layoutVersion = 0) {
    ClearRecord_ModDialogUt(&d);
    // An `ASSERT` inside a void helper only returns from `Make`, so callers go on with a
    // half-built record if initialization fails.
    ASSERT_TRUE(InitializeRecord_ModDialogUt(&d, vector, true, true, Ref(name + " Title"), Ref(name), 0, 10,
                                             int32_t(specs.size()), 100, 300, 200, 150, layoutVersion));
    for (size_t i = 0; i < specs.size(); ++i) {
      const ItemSpec& s = specs[i];
      // Items are numbered from 1 in spec order, and each item's name also serves as its initial
      // text.
      FillTextField_ModDialogUt(&d, int32_t(i + 1), s.kind, ConstStringRef(s.name, int32_t(std::strlen(s.name))), false,
                                ConstStringRef(s.name, int32_t(std::strlen(s.name))), s.x, s.y, s.width, s.height);
    }
  }

  // Linear search over items 1 through `lastItem`. On a miss it records a failure and returns item
  // 0 so the test can continue without a null reference.
  static DialogItem& Named(DialogRecord& d, const char* name) {
    for (int32_t i = 1; i <= d.lastItem; ++i)
      if (std::strcmp(d.items[i]->name, name) == 0) return *d.items[i];
    ADD_FAILURE() << "no item " << name;
    return *d.items[0];
  }

  std::string Path(const std::string& file) const { return folder_.string() + "/" + file; }

  // Stores dialog A, whose every item has a layout of its own, and returns the file's path.
  std::string StoreAlpha() {
    // Each kind below gets its own kind-specific fields set, so the load test can check that every
    // variant of the record survives a round trip.
    Make(alpha_, alphaItems_, "Alpha",
         {{Button_ItemKind, "Go", 10, 30, 60, 18},
          {Drag_ItemKind, "Gain", 10, 60, 50, 16},
          {CheckBox_ItemKind, "Box", 10, 90, 90, 16},
          {List_ItemKind, "Mode", 10, 120, 90, 16},
          {FramedNumber_ItemKind, "Num", 100, 30, 60, 16},
          {Switch_ItemKind, "Sw", 100, 60, 60, 18},
          {EditText_ItemKind, "Pass", 100, 90, 60, 16}});
    // A frame different from the one `Make` gives, so taking it over on load is visible.
    alpha_.frame = DialogFrame_ModDialogUt{200, 50, 380, 350, 0, 10};
    alpha_.layoutVersion = 2;
    DialogItem& go = Named(alpha_, "Go");
    // Fields are top, left, bottom, right, as the checks after loading read them back.
    go.frame = GfxRect{5, 6, 25, 66};
    Assign_Strings(go.text, ConstStringRef("Go on"));
    go.keyCode = 2;
    go.keyChar = 'G';
    go.keyModifiers = 1;
    DialogItem& gain = Named(alpha_, "Gain");
    gain.specific.drag.resolution = 0.5;
    gain.specific.drag.pixelsPerStep = 3;
    gain.specific.drag.factorMultiplier = 0.25;
    gain.maxLength = 9;
    gain.scale = 1000.0;
    DialogItem& box = Named(alpha_, "Box");
    box.specific.check.box = GfxRect{70, 13, 82, 25};
    box.specific.check.step = 11;
    DialogItem& mode = Named(alpha_, "Mode");
    mode.specific.list.secondKeyCode = 2;
    mode.specific.list.secondKeyChar = 'M';
    Assign_Strings(Named(alpha_, "Num").specific.number.numberText, ConstStringRef("12.5"));
    *HighColor_IODialog(Named(alpha_, "Sw")) = RGBColor{1, 2, 3};
    DialogItem& pass = Named(alpha_, "Pass");
    // Gives the password item text so the loading test can show that this text never reaches the
    // file.
    pass.isPassword = true;
    Assign_Strings(pass.text, ConstStringRef("secret"));
    // An empty name lets `Store_IODialog` choose the default name, and the chosen path is written
    // back into `file`.
    char file[256] = "";
    EXPECT_TRUE(Store_IODialog(&alpha_, file));
    return file;
  }

  std::filesystem::path folder_;
  DialogRecord alpha_, beta_;
  DialogItemPtr alphaItems_[10], betaItems_[10];
};

// The same items as Alpha's less "Num", one more, in another order.
const std::vector<ItemSpec> BetaItems = {{Switch_ItemKind, "Sw", 0, 20, 10, 10},
                                         {List_ItemKind, "Mode", 0, 40, 10, 10},
                                         {Text_ItemKind, "Extra", 33, 44, 55, 11},
                                         {Drag_ItemKind, "Gain", 0, 60, 10, 10},
                                         {CheckBox_ItemKind, "Box", 0, 80, 10, 10},
                                         {EditText_ItemKind, "Pass", 0, 90, 10, 10},
                                         {Button_ItemKind, "Go", 0, 100, 10, 10}};

TEST_F(IODialogTest, StoredLayoutLoadsBackByItemNameInAnotherOrder) {
  const std::string file = StoreAlpha();
  EXPECT_EQ(file, Path("Alpha.dia"));
  // A 512-byte header plus one 312-byte record for each of items 0 through 7.
  EXPECT_EQ(ReadFile(file).size(), size_t(512 + 8 * 312));

  Make(beta_, betaItems_, "Beta", BetaItems);
  Named(beta_, "Pass").isPassword = true;
  // Beta's own password must survive the load, because the file holds none.
  Assign_Strings(Named(beta_, "Pass").text, ConstStringRef("hunter2"));
  // Captured before loading, because "Extra" has no record in the file and must stay exactly as it
  // is.
  const GfxRect extraFrame = Named(beta_, "Extra").frame;
  char name[256];
  Assign_Strings(name, Ref(file));
  // Items are matched by name, so Alpha's order (Go, Gain, …) applies to Beta's different order,
  // and "Num", which is absent from Beta, is skipped.
  ASSERT_TRUE(Load_IODialog(&beta_, name, true));

  // The dialog takes over the layout version from the file.
  EXPECT_EQ(beta_.layoutVersion, 2);
  EXPECT_EQ(beta_.frame.top, 200);
  EXPECT_EQ(beta_.frame.left, 50);
  EXPECT_EQ(beta_.frame.bottom, 380);
  EXPECT_EQ(beta_.frame.right, 350);
  const DialogItem& go = Named(beta_, "Go");
  EXPECT_EQ(go.frame.top, 5);
  EXPECT_EQ(go.frame.left, 6);
  EXPECT_EQ(go.frame.bottom, 25);
  EXPECT_EQ(go.frame.right, 66);
  EXPECT_STREQ(go.text, "Go on");
  EXPECT_EQ(go.keyChar, 'G');
  EXPECT_EQ(go.keyModifiers, 1);
  EXPECT_EQ(go.kind, Button_ItemKind);
  const DialogItem& gain = Named(beta_, "Gain");
  EXPECT_EQ(gain.specific.drag.resolution, 0.5);
  EXPECT_EQ(gain.specific.drag.pixelsPerStep, 3);
  EXPECT_EQ(gain.maxLength, 9);
  EXPECT_EQ(gain.scale, 1000.0);
  const DialogItem& box = Named(beta_, "Box");
  EXPECT_EQ(box.specific.check.box.left, 13);
  EXPECT_EQ(box.specific.check.box.bottom, 82);
  EXPECT_EQ(box.specific.check.step, 11);
  const DialogItem& mode = Named(beta_, "Mode");
  EXPECT_EQ(mode.specific.list.secondKeyChar, 'M');
  EXPECT_EQ(mode.specific.list.secondKeyCode, 2);
  const RGBColor high = *HighColor_IODialog(Named(beta_, "Sw"));
  EXPECT_EQ(high.red, 1);
  EXPECT_EQ(high.blue, 3);
  // The item the file does not know keeps what the program defined; a
  // password is neither stored nor overwritten.
  EXPECT_EQ(std::memcmp(&Named(beta_, "Extra").frame, &extraFrame, sizeof extraFrame), 0);
  EXPECT_STREQ(Named(beta_, "Pass").text, "hunter2");
  const std::vector<uint8_t> bytes = ReadFile(file);
  // `std::end - 1` leaves out the terminating NUL, so this searches for the six visible characters
  // only.
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("secret"), std::end("secret") - 1), bytes.end());

  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  // A successful load ends with a notebook line naming the file.
  EXPECT_EQ(lines.back(), "Dialog file loaded: \"" + file + "\".");
}

TEST_F(IODialogTest, ByteSwappedRecordReadsBackInSwapMode) {
  const std::string file = StoreAlpha();
  const std::vector<uint8_t> original = ReadFile(file);
  // Starts at 0 because record 0 is stored as well.
  for (int32_t i = 0; i <= alpha_.lastItem; ++i) {
    const size_t at = 512 + size_t(i) * 312;
    const uint8_t kind = alpha_.items[i]->kind;
    // For each record: swap a copy, read the original natively and the copy in swap mode, then
    // pack both. Equal packed images show that reading swapped loses nothing and that the native
    // round trip reproduces the file.
    std::vector<uint8_t> swapped(original.begin() + long(at), original.begin() + long(at + 312));
    SwapRecord(swapped.data(), kind);
    DiaItem_IODialog fromSwapped{}, fromOriginal{};
    std::vector<uint8_t> image(original.begin() + long(at), original.begin() + long(at + 312));
    ConvertItem_IODialog(image.data(), 0, kind, fromOriginal);
    ConvertItem_IODialog(swapped.data(), 1, kind, fromSwapped);
    std::vector<uint8_t> a(312, 0), b(312, 0);
    ConvertItem_IODialog(a.data(), 2, kind, fromOriginal);
    ConvertItem_IODialog(b.data(), 2, kind, fromSwapped);
    EXPECT_EQ(a, b) << "item " << i;
    EXPECT_EQ(a, image) << "item " << i;
  }
  DiaItem_IODialog gain{};
  // Record 2 is "Gain", since item 0 comes first, then "Go", then "Gain".
  std::vector<uint8_t> swapped(original.begin() + 512 + 2 * 312, original.begin() + 512 + 3 * 312);
  SwapRecord(swapped.data(), Drag_ItemKind);
  // Bytes 224 to 231 hold the drag resolution. They must change after swapping, which proves the
  // double was reversed, before the swapped read restores 0.5.
  EXPECT_NE(std::memcmp(swapped.data() + 224, original.data() + 512 + 2 * 312 + 224, 8), 0);
  ConvertItem_IODialog(swapped.data(), 1, Drag_ItemKind, gain);
  EXPECT_EQ(gain.drag.resolution, 0.5);
  EXPECT_EQ(gain.scale, 1000.0);
  EXPECT_EQ(gain.drag.pixelsPerStep, 3);
}

TEST_F(IODialogTest, FileOfTheOtherByteOrderIsRefusedWithHeaderLengthConflict) {
  const std::string file = StoreAlpha();
  const std::vector<uint8_t> original = ReadFile(file);
  std::vector<uint8_t> bytes = original;
  DiaHeader_IODialog h{};
  ConvertHeader_IODialog(bytes.data(), 1, h);
  // The header is swapped the same way: read swapped, then packed in place.
  ConvertHeader_IODialog(bytes.data(), 2, h);
  // Every record is swapped as well, so the whole file is consistently in the other byte order.
  for (int32_t i = 0; i <= alpha_.lastItem; ++i) SwapRecord(bytes.data() + 512 + i * 312, alpha_.items[i]->kind);
  WriteFile(file, bytes);

  Make(beta_, betaItems_, "Beta", BetaItems);
  const GfxRect before = Named(beta_, "Go").frame;
  char name[256];
  Assign_Strings(name, Ref(file));
  EXPECT_FALSE(Load_IODialog(&beta_, name, true));
  const std::vector<AskedQuestion>& asked = Asked_UiResponder();
  ASSERT_EQ(asked.size(), 1u);  // the refusal takes the place of the error alert
  // The swapped header length no longer matches, so the load is refused at the header. Beta's item
  // frames and its dialog frame (top 150 from `Make`) stay untouched.
  EXPECT_EQ(asked[0].message, "Header Length conflict loading \"Alpha.dia\":\" loading aborted.");
  EXPECT_EQ(asked[0].buttons, std::vector<std::string>{"Abort"});
  EXPECT_EQ(std::memcmp(&Named(beta_, "Go").frame, &before, sizeof before), 0);
  EXPECT_EQ(beta_.frame.top, 150);

  // Right header length, wrong byte-order flag.
  std::vector<uint8_t> flagged = original;
  // Only the low bit of the byte-order flag at header offset 96 changes, so the header length
  // still matches and the flag check is what refuses the file.
  flagged[96] = uint8_t(flagged[96] ^ 1);
  WriteFile(file, flagged);
  // Clears the first refusal so the count below covers only the second load.
  Reset_UiResponder();
  EXPECT_FALSE(Load_IODialog(&beta_, name, true));
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message, "Version conflict (wrong CPU) loading \"Alpha.dia\":\" loading aborted.");
}

TEST_F(IODialogTest, LayoutVersionIsCheckedAndTakenOver) {
  struct Case {
    int16_t dialogVersion;
    int16_t answer;  // 0 no question expected, 2 "Load", 3 "Abort"
    bool loaded;
    int16_t versionAfter;
  };
  // The file's version is 2. A dialog at 0 or 2 loads silently and ends at 2. A dialog at 3 asks:
  // button 2 ("Load") loads and takes 2, button 3 ("Abort") refuses and keeps 3.
  const Case cases[] = {{0, 0, true, 2}, {2, 0, true, 2}, {3, 2, true, 2}, {3, 3, false, 3}};
  const std::string file = StoreAlpha();
  for (const Case& c : cases) {
    Reset_UiResponder();
    // The answer is queued before the load that asks for it.
    if (c.answer != 0) PushButton_UiResponder(c.answer);
    // `&c - cases` is the case index, giving each case its own dialog name.
    Make(beta_, betaItems_, "Beta" + std::to_string(&c - cases), BetaItems, c.dialogVersion);
    char name[256];
    Assign_Strings(name, Ref(file));
    EXPECT_EQ(Load_IODialog(&beta_, name, true), c.loaded) << c.dialogVersion;
    EXPECT_EQ(beta_.layoutVersion, c.versionAfter);
    // Go's left is 6 from the file when loaded, otherwise 0 from Beta's spec.
    EXPECT_EQ(Named(beta_, "Go").frame.left, c.loaded ? 6 : 0);
    if (c.answer == 0) {
      EXPECT_TRUE(Asked_UiResponder().empty());
    } else {
      ASSERT_EQ(Asked_UiResponder().size(), 1u);
      EXPECT_EQ(Asked_UiResponder()[0].message, "Version conflict loading \"Alpha.dia\":");
      EXPECT_EQ(Asked_UiResponder()[0].buttons, (std::vector<std::string>{"Load", "Abort"}));
      EXPECT_EQ(Asked_UiResponder()[0].defaultButton, "Abort");
    }
  }
}

TEST_F(IODialogTest, UnsoundFilesAreRefusedWholeAndChangeNothing) {
  struct Case {
    const char* what;
    size_t offset;  // within the file; the value's bytes below are written there
    double real;
    int32_t integer;
    bool isReal;
  };
  // File offset of Alpha's "Gain" record: the header plus records 0 and 1.
  const size_t gain = 512 + 2 * 312;
  // Record lengths that are too small and too large, a NaN resolution, an infinite factor, and
  // zero pixels per step each make the file unsound.
  const Case cases[] = {
      {"record length", 88, 0, 100, false},
      {"record length", 88, 0, 1 << 20, false},
      {"drag resolution", gain + 224, std::numeric_limits<double>::quiet_NaN(), 0, true},
      {"drag factor", gain + 240, std::numeric_limits<double>::infinity(), 0, true},
      {"pixels per step", gain + 258, 0, 0, false},
  };
  const std::string file = StoreAlpha();
  const std::vector<uint8_t> good = ReadFile(file);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.isReal) {
      std::memcpy(bytes.data() + c.offset, &c.real, 8);
    } else if (c.offset == gain + 258) {
      const int16_t zero = 0;
      std::memcpy(bytes.data() + c.offset, &zero, 2);
    } else {
      std::memcpy(bytes.data() + c.offset, &c.integer, 4);
    }
    WriteFile(file, bytes);
    Reset_UiResponder();
    Make(beta_, betaItems_, "Beta" + std::to_string(&c - cases), BetaItems);
    const GfxRect sw = Named(beta_, "Sw").frame;  // applied before the bad record is reached
    char name[256];
    Assign_Strings(name, Ref(file));
    EXPECT_FALSE(Load_IODialog(&beta_, name, true)) << c.what;
    // Nothing at all is applied: the refusal covers the whole file, not just the records after the
    // bad one.
    EXPECT_EQ(std::memcmp(&Named(beta_, "Sw").frame, &sw, sizeof sw), 0) << c.what;
    EXPECT_EQ(beta_.frame.top, 150) << c.what;
    ASSERT_EQ(Asked_UiResponder().size(), 1u) << c.what;
    // `rfind` at position 0 returning 0 is a prefix test, because the alert message goes on past
    // this prefix.
    EXPECT_EQ(Asked_UiResponder()[0].message.rfind("Error loading '" + file + "':   ", 0), 0u) << c.what;
  }
}

TEST_F(IODialogTest, StoringConvertsToScreenFactorOne) {
  ScreenFactor_MacEnv = 2.0;
  Make(alpha_, alphaItems_, "Scaled", {{Text_ItemKind, "T", 0, 0, 1, 1}});
  // Top 40, left 30, bottom 56, right 270 are halved to 20, 15, 28, 135. The record keeps them as
  // left, top, right, bottom: 15, 20, 135, 28.
  alpha_.items[1]->frame = GfxRect{40, 30, 56, 270};
  alpha_.items[1]->textH = 7;
  char file[256] = "";
  ASSERT_TRUE(Store_IODialog(&alpha_, file));
  std::vector<uint8_t> bytes = ReadFile(file);
  DiaItem_IODialog rec{};
  // The record at offset 512 + 312 is item 1, read in native order.
  ConvertItem_IODialog(bytes.data() + 512 + 312, 0, Text_ItemKind, rec);
  EXPECT_EQ(rec.frame[0], 15);
  EXPECT_EQ(rec.frame[1], 20);
  EXPECT_EQ(rec.frame[2], 135);
  EXPECT_EQ(rec.frame[3], 28);
  // 7 / 2.0 = 3.5, which is stored as 4.
  EXPECT_EQ(rec.textH, 4);  // 3.5 rounds away from zero
}

TEST_F(IODialogTest, MissingFilesAndRefusedDialogs) {
  Make(alpha_, alphaItems_, "Alpha", {{Button_ItemKind, "Go", 10, 30, 60, 18}});
  const GfxRect before = alpha_.items[1]->frame;
  char name[256];
  Assign_Strings(name, Ref(Path("absent.dia")));
  // With `false`, a missing file is not an error: the call succeeds, asks nothing and leaves the
  // frame alone. With `true`, it fails with the error alert.
  EXPECT_TRUE(Load_IODialog(&alpha_, name, false));
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_EQ(std::memcmp(&alpha_.items[1]->frame, &before, sizeof before), 0);
  EXPECT_FALSE(Load_IODialog(&alpha_, name, true));
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message.rfind("Error loading '" + Path("absent.dia") + "':   ", 0), 0u);

  struct Case {
    const char* what;
    bool noHeap, notStorable, writingAll;
    const char* storeAlert;
    const char* loadAlert;  // nullptr: refused without a question
  };
  const Case cases[] = {
      {"no heap", true, false, false, "Error: no buffer allocated!", "Error: no buffer allocated!"},
      {"not storable", false, true, false, "Error: this dialog cannot be stored!", "Error: dialog not setup to be read!"},
      {"writing all dialogs", false, false, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // The heap pointer is saved so it can be restored after the "no heap" case.
    BufferDescriptor* heap = alpha_.heap;
    if (c.noHeap) alpha_.heap = nullptr;
    alpha_.storable = !c.notStorable;
    WriteAllDialogs_ModDialog = c.writingAll;
    Reset_UiResponder();
    char file[256] = "";
    // The write-all case has no store alert, so store is skipped and the load below gets an empty
    // name.
    if (c.storeAlert != nullptr) {
      EXPECT_FALSE(Store_IODialog(&alpha_, file)) << c.what;
      ASSERT_EQ(Asked_UiResponder().size(), 1u) << c.what;
      EXPECT_EQ(Asked_UiResponder()[0].message, c.storeAlert);
    }
    Reset_UiResponder();
    EXPECT_FALSE(Load_IODialog(&alpha_, file, true)) << c.what;
    if (c.loadAlert == nullptr) {
      EXPECT_TRUE(Asked_UiResponder().empty()) << c.what;
    } else {
      ASSERT_EQ(Asked_UiResponder().size(), 1u) << c.what;
      EXPECT_EQ(Asked_UiResponder()[0].message, c.loadAlert);
    }
    // Restores heap, storable and the global flag so the next case starts from a sound dialog.
    alpha_.heap = heap;
    alpha_.storable = true;
    WriteAllDialogs_ModDialog = false;
  }
}

TEST_F(IODialogTest, DefaultNamesAndWholeFileReplacement) {
  struct Case {
    const char* name;
    const char* file;
  };
  // Slash, colon and backslash are dropped and the space becomes an underscore. An empty name
  // yields just ".dia" in the folder.
  const Case cases[] = {{"A/b:c\\d e", "Abcd_e.dia"}, {"", ".dia"}};
  for (const Case& c : cases) {
    DialogRecord d{};
    Assign_Strings(d.name, ConstStringRef(c.name, int32_t(std::strlen(c.name))));
    char file[256];
    DefaultFileName_IODialog(&d, file);
    EXPECT_EQ(std::string(file), Path(c.file));
  }

  // An old, longer file is replaced whole, and nothing else is left beside it.
  Make(alpha_, alphaItems_, "Alpha", {{Button_ItemKind, "Go", 10, 30, 60, 18}});
  // An older, longer file full of 0xEE bytes under the same name.
  WriteFile(Path("Alpha.dia"), std::vector<uint8_t>(9000, 0xEE));
  char file[256] = "";
  ASSERT_TRUE(Store_IODialog(&alpha_, file));
  // One item gives two records. The smaller size shows the old file was truncated, not overwritten
  // in part.
  EXPECT_EQ(ReadFile(file).size(), size_t(512 + 2 * 312));
  // Exactly one entry, so no temporary or backup file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);

  // A folder that does not exist gives the store alert.
  Reset_UiResponder();
  // The subfolder does not exist, so the file cannot be created.
  Assign_Strings(file, Ref(Path("missing/Alpha.dia")));
  EXPECT_FALSE(Store_IODialog(&alpha_, file));
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message.rfind("Error storing '" + Path("missing/Alpha.dia") + "':   ", 0), 0u);
}

// A dialog opened with layout loading, as window modules open theirs.
DialogRecord Gamma;
// These are globals because `FillGamma` is passed as an argument-less fill callback and must reach
// the record without parameters.
DialogItemPtr GammaItems[2];
void FillGamma() { FillTextField_ModDialogUt(&Gamma, 1, Button_ItemKind, "Go", false, "Go", 10, 30, 60, 18); }

bool PrepareGamma(const std::string& title) {
  ClearRecord_ModDialogUt(&Gamma);
  return InitializeRecord_ModDialogUt(&Gamma, GammaItems, true, true, Ref(title), Ref("Gamma"), 0, 10, 1, 100, 300,
                                      200, 150, 0);
}

// A layout that cannot make its window is refused like any damaged layout: the
// dialog opens with the layout the program defines, the notebook names the
// file, and nothing of a failed opening blocks the next one.
TEST_F(IODialogTest, ALayoutThatCannotMakeItsWindowIsRefused) {
  struct Case {
    const char* title;
    DialogFrame_ModDialogUt frame;
    const char* reason;
  };
  // An empty title, and a right edge of 20000 that makes the window too large.
  const Case cases[] = {
      {"", DialogFrame_ModDialogUt{150, 100, 300, 300, 0, 10}, "no window title"},
      {"Wide", DialogFrame_ModDialogUt{150, 100, 300, 20000, 0, 10}, "window too large"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PrepareGamma(c.title));
    FillGamma();
    Gamma.frame = c.frame;
    char file[256] = "";
    ASSERT_TRUE(Store_IODialog(&Gamma, file));
    // Stores the bad layout, then releases the record's buffer before `Gamma` is prepared again.
    Delete_Buffer(Gamma.heap);

    // Two rounds show that a refused layout and its failed window leave nothing that blocks the
    // next opening.
    for (int round = 0; round < 2; ++round) {
      Reset_UiResponder();
      ASSERT_TRUE(PrepareGamma("Gamma Title")) << c.reason << " " << round;
      // Opening with layout loading refuses the stored file. The title and the 200-wide content
      // come from the program's own definition, and the notebook, not a question, reports the
      // refusal.
      ASSERT_TRUE(Initialize_ModDialog(&Gamma, 0, FillGamma, NoProc_ModDialogUt, true, true, true, true, false,
                                       Ref("GammaID")))
          << c.reason << " " << round;
      EXPECT_EQ(GetWTitle_UiWindows(Gamma.macWindow), "Gamma Title");
      EXPECT_EQ(Content(&Gamma).right - Content(&Gamma).left, 200);
      const std::vector<std::string> lines = NotebookLines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "Dialog file refused: \"" + std::string(file) + "\" (" + c.reason + ").");
      EXPECT_TRUE(Asked_UiResponder().empty());
      // Shut down each round so the next `PrepareGamma` starts from a closed dialog.
      Shutdown_ModDialog(&Gamma);
    }
  }
}

}  // namespace

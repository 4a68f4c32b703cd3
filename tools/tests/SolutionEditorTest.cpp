/*
 * Drives the solution base editor window with scripted answers queued on the UI responder before
 * each action that asks something. Click posts a mouse move and a click at an item's centre and
 * runs the modal dialog loop until it goes idle. Enter, Choose and Type play an item value back
 * through the dialog, as a macro step would, after storing the item's old value. The fixture
 * builds a base with indexes 1, 2, 3 and 5 and opens the editor on solution 1. Tests then check
 * navigation, creating, row operations, undo, selecting, deleting, saving, refused changes, a
 * replaced base, and labels and listings sent to the notebook, files, a printed PDF and an outside
 * reader.
 */
#include "tools/tests/SolutionWorld.h"

#include "appenv/Printer.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "platform/ui/UiEvents.h"

namespace {

using solworld::Joined;
using solworld::Read;

// Every helper below acts on this one dialog record.
DialogRecord* const D = &Dialog_SolFile;

bool Idle = false;
int IdlePasses = 0;
// Counts loop passes in a row that bring no event (code 0); any event sets the count back to zero.
// After six quiet passes in a row, Idle ends the loop, so the loop returns only once every posted
// event has been handled.
void IdleFilter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
  IdlePasses = code == 0 ? IdlePasses + 1 : 0;
  if (IdlePasses >= 6) Idle = true;
}

void RunLoop() {
  // Both are reset before each loop, so the idle state left by the previous loop cannot end this
  // one at once.
  Idle = false;
  IdlePasses = 0;
  Execute_ModDialogLoop(D->terminal, D, IdleFilter, Idle);
}

// A person's click into the middle of an item.
void Click(int32_t item) {
  // Moves the clock on one second before each click, so successive clicks are a second apart on
  // the clock.
  Advance_SysClock(1.0);
  const GfxRect& f = D->items[item]->frame;
  int32_t h = 0;
  int32_t v = 0;
  // The centre of the item's frame in window coordinates, turned into screen coordinates; a frame
  // from 10 to 30 across and 40 to 60 down gives the local point (20, 50).
  LocalToGlobal_ModDialogTools(D, (f.left + f.right) / 2, (f.top + f.bottom) / 2, h, v);
  // The pointer is moved to the point first, so the click arrives where the pointer already is.
  PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
  PostClick_UiEvents(int16_t(h), int16_t(v), 0);
  RunLoop();
}

// The value an item had before a step, as the macro interpreter keeps it so
// that a refused step leaves it.
void KeepLastValue(int32_t item) {
  StoreItemValue_ModDialog(D, item, D->lastValue, false);
  // The item number goes with the stored value, so the kept value names which item it belongs to.
  D->lastValue.item = int16_t(item);
}

// A value or list entry given to an item as a macro step gives it.
void Enter(int32_t item, double value) {
  KeepLastValue(item);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  // Numeric items take their value from longReal; popups use words.index and text items use text,
  // as in Choose and Type below.
  step.value.longReal = value;
  PlaybackItem_ModDialog(D, step, true);
}

void Choose(int32_t item, int16_t entry) {
  KeepLastValue(item);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  // Popup entries are numbered from one; for a row's chemical popup, 1 inserts before the row, 2
  // appends and 3 deletes the row, as the row test shows.
  step.value.words.index = entry;
  PlaybackItem_ModDialog(D, step, true);
}

void Type(int32_t item, const std::string& text) {
  KeepLastValue(item);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  Assign_Strings(step.text, ConstStringRef(text.c_str(), int32_t(text.size())));
  PlaybackItem_ModDialog(D, step, true);
}

// The proposal of a one-field prompt.
std::string Proposal(const AskedQuestion& q) {
  // The text of the prompt's first edit field is the proposal; a question without one gives the
  // empty string.
  for (const ModalItem& item : q.question.items)
    if (item.kind == DialogItemKind::editText) return item.text;
  return "";
}

std::string Proposed() {
  const auto& asked = Asked_UiResponder();
  // The proposal of the last question asked, or the empty string when nothing has been asked yet.
  return asked.empty() ? "" : Proposal(asked.back());
}

std::vector<std::string> ChemicalNames(SolutionRecord* s) {
  std::vector<std::string> names;
  // Chemicals are the solution's tree children, counted from 1 to Entries_Tree(s).
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) names.emplace_back(static_cast<ChemicalRecord*>(Get_Tree(s, i))->Name);
  return names;
}

class SolutionEditor : public solworld::SolutionBase {
 protected:
  void SetUp() override {
    // The base fixture runs first. The default base then supplies index 1 with four chemicals, and
    // each Add gives an index and its number of chemicals.
    solworld::SolutionBase::SetUp();
    DefaultBase();
    // Indexes 1, 2, 3 and 5.
    Add(2, 2);
    Add(3, 1);
    Add(5, 3);
    // Opens the editor, which the fixture requires to be shown on the first solution before any
    // test starts.
    Edit_SolFile();
    ASSERT_TRUE(D->isShown);
    ASSERT_EQ(ShownSolution_SolutionDialog->Index, 1);
  }
};

TEST_F(SolutionEditor, ShowsTheBaseWithItsEntryCountAndTitle) {
  EXPECT_STREQ(D->items[EntriesItem_SolutionDialog]->text, "4 entries");
  EXPECT_STREQ(D->items[IndexItem_SolutionDialog]->text, "1");
  EXPECT_EQ(D->items[NameItem_SolutionDialog]->valueAddress, ShownSolution_SolutionDialog->Name);
  // Four chemical rows shown, the other eight hidden.
  for (int32_t r = 0; r < MaxChemicals_Solution; ++r)
    EXPECT_EQ(D->items[ChemNameItem_SolutionDialog(r)]->isVisibleItem, r < 4) << r;
  // At the first solution Last is disabled and Next is enabled.
  EXPECT_FALSE(D->items[LastItem_SolutionDialog]->isEnabled);
  EXPECT_TRUE(D->items[NextItem_SolutionDialog]->isEnabled);
  Click(NextItem_SolutionDialog);
  EXPECT_EQ(ShownSolution_SolutionDialog->Index, 2);
  EXPECT_TRUE(D->items[LastItem_SolutionDialog]->isEnabled);
  // Solution 2 has two chemicals, so its third row is hidden.
  EXPECT_FALSE(D->items[ChemNameItem_SolutionDialog(2)]->isVisibleItem);
}

TEST_F(SolutionEditor, CreateProposesTheNextFreeIndexAndKeepsTheOrder) {
  // The answer is queued before the click, because the Create prompt reads it while the click is
  // being handled.
  PushText_UiResponder("4");
  Click(CreateItem_SolutionDialog);
  // From solution 1, indexes 2 and 3 are taken, so 4 is the first free one; the new record goes
  // between 3 and 5.
  EXPECT_EQ(Proposed(), "4");
  EXPECT_EQ(Indexes(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  SolutionRecord* s = ShownSolution_SolutionDialog;
  EXPECT_EQ(s->Index, 4);
  // A new solution starts at pH 7.2 and osmolarity 0.3 with one unnamed chemical.
  EXPECT_EQ(s->PH, 7.2);
  EXPECT_EQ(s->Osmolarity, 0.3);
  EXPECT_EQ(ChemicalNames(s), std::vector<std::string>{""});
  EXPECT_STREQ(D->items[EntriesItem_SolutionDialog]->text, "5 entries");

  // From the last solution the proposal is one past it; an index in use is
  // asked again, a negative one ends the creation.
  Click(NextItem_SolutionDialog);
  ASSERT_EQ(ShownSolution_SolutionDialog->Index, 5);
  // Three answers for one click: "3", which is in use; OK to its message; then "-1", which ends
  // the creation. The first prompt proposes 6, one past the last index 5.
  PushText_UiResponder("3");
  PushButton_UiResponder(1);
  PushText_UiResponder("-1");
  Click(CreateItem_SolutionDialog);
  const auto& asked = Asked_UiResponder();
  ASSERT_GE(asked.size(), 3u);
  // Counted from the end of the asked questions: the first prompt, the in-use message, then the
  // second prompt.
  EXPECT_EQ(Proposal(asked[asked.size() - 3]), "6");
  EXPECT_EQ(asked[asked.size() - 2].message, "This index already exists. Try again.");
  EXPECT_EQ(Indexes(), (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // Zero is a valid index, and it sorts before 1.
  PushText_UiResponder("0");
  Click(CreateItem_SolutionDialog);
  EXPECT_EQ(Indexes(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(SolutionEditor, RowOperationsInsertAppendAndDeleteChemicals) {
  Click(NextItem_SolutionDialog);
  Click(NextItem_SolutionDialog);
  Click(NextItem_SolutionDialog);
  SolutionRecord* s = ShownSolution_SolutionDialog;
  ASSERT_EQ(s->Index, 5);
  // Solution 5 holds C1, C2 and C3; inserting at row 1 puts an empty chemical before C2.
  Choose(ChemOpItem_SolutionDialog(1), 1);  // Insert on the second row
  EXPECT_EQ(ChemicalNames(s), (std::vector<std::string>{"C1", "", "C2", "C3"}));
  Choose(ChemOpItem_SolutionDialog(0), 2);  // Append, whichever row
  EXPECT_EQ(ChemicalNames(s), (std::vector<std::string>{"C1", "", "C2", "C3", ""}));
  Choose(ChemOpItem_SolutionDialog(2), 3);  // Delete "C2"
  EXPECT_EQ(ChemicalNames(s), (std::vector<std::string>{"C1", "", "C3", ""}));
  // Four chemicals are left after the delete, so row 3 is shown and row 4 is hidden.
  EXPECT_TRUE(D->items[ChemNameItem_SolutionDialog(3)]->isVisibleItem);
  EXPECT_FALSE(D->items[ChemNameItem_SolutionDialog(4)]->isVisibleItem);
  EXPECT_TRUE(State_StimBase.SolModified);

  // The only chemical stays.
  Click(LastItem_SolutionDialog);
  ASSERT_EQ(ShownSolution_SolutionDialog->Index, 3);
  // OK to the refusal message, queued because solution 3 has only one chemical.
  PushButton_UiResponder(1);
  Choose(ChemOpItem_SolutionDialog(0), 3);
  EXPECT_EQ(Entries_Tree(ShownSolution_SolutionDialog), 1);
  EXPECT_EQ(Asked_UiResponder().back().message, "The last entry cannot be deleted.");
}

TEST_F(SolutionEditor, UndoRestoresTheSolutionAndTheModifiedFlag) {
  // The flag is cleared first, so the undo below has to bring back false and not the true left by
  // DefaultBase.
  State_StimBase.SolModified = false;
  Click(NextItem_SolutionDialog);
  Type(NameItem_SolutionDialog, "Changed");
  Enter(PHItem_SolutionDialog, 6.5);
  Choose(ChemOpItem_SolutionDialog(0), 2);
  SolutionRecord* s = ShownSolution_SolutionDialog;
  EXPECT_STREQ(s->Name, "Changed");
  EXPECT_EQ(s->PH, 6.5);
  EXPECT_TRUE(State_StimBase.SolModified);
  Click(UndoItem_SolutionDialog);
  s = ShownSolution_SolutionDialog;
  EXPECT_EQ(s->Index, 2);
  EXPECT_STREQ(s->Name, "Solution 2");
  EXPECT_EQ(s->PH, 7.0);
  EXPECT_EQ(ChemicalNames(s), (std::vector<std::string>{"C1", "C2"}));
  EXPECT_EQ(Indexes(), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_FALSE(State_StimBase.SolModified);
  // The name item must point into the record now shown after the undo, not into the edited one.
  EXPECT_EQ(D->items[NameItem_SolutionDialog]->valueAddress, s->Name);
}

// A solution of the file with more than twelve chemicals: shown and duplicated
// by its first twelve, but undo gives all of them back.
TEST_F(SolutionEditor, UndoKeepsEveryChemicalAndDuplicateCopiesTwelve) {
  // Fourteen chemicals, more than the twelve rows (MaxChemicals_Solution) of the window.
  SolutionRecord* longOne = Add(9, 14);
  EditSolution_SolutionDialog("Solution Base", SolBaseTree_SolutionDialog, longOne, false, false);
  for (int32_t r = 0; r < MaxChemicals_Solution; ++r) EXPECT_TRUE(D->items[ChemNameItem_SolutionDialog(r)]->isVisibleItem);
  Type(NameItem_SolutionDialog, "Edited");
  Click(UndoItem_SolutionDialog);
  EXPECT_STREQ(ShownSolution_SolutionDialog->Name, "Solution 9");
  // Undo brings back all fourteen chemicals, though only twelve rows were shown.
  EXPECT_EQ(Entries_Tree(ShownSolution_SolutionDialog), 14);
  EXPECT_STREQ(static_cast<ChemicalRecord*>(Get_Tree(ShownSolution_SolutionDialog, 14))->Name, "C14");

  PushText_UiResponder("10");
  Click(DuplicateItem_SolutionDialog);
  EXPECT_EQ(ShownSolution_SolutionDialog->Index, 10);
  EXPECT_STREQ(ShownSolution_SolutionDialog->Name, "Solution 9");
  // The duplicate takes only the twelve chemicals shown.
  EXPECT_EQ(Entries_Tree(ShownSolution_SolutionDialog), 12);
}

TEST_F(SolutionEditor, SelectByIndexDeleteAndDone) {
  // Index 4 does not exist in 1, 2, 3, 5; the queued OK answers the message that says so, and the
  // shown solution stays 1.
  PushText_UiResponder("4");
  PushButton_UiResponder(1);
  Click(IndexItem_SolutionDialog);
  EXPECT_EQ(Asked_UiResponder().back().message, "This index does not exists.");
  EXPECT_EQ(ShownSolution_SolutionDialog->Index, 1);
  PushText_UiResponder("3");
  Click(IndexItem_SolutionDialog);
  EXPECT_EQ(ShownSolution_SolutionDialog->Index, 3);

  // Once 3 is deleted, the editor shows the next index, 5.
  PushButton_UiResponder(1);  // Yes
  Click(DeleteItem_SolutionDialog);
  EXPECT_EQ(Indexes(), (std::vector<int32_t>{1, 2, 5}));
  EXPECT_EQ(ShownSolution_SolutionDialog->Index, 5);
  EXPECT_EQ(Asked_UiResponder().back().message, "Really delete this solution from data base?");

  Click(DoneItem_SolutionDialog);
  EXPECT_FALSE(D->isShown);
  // Done keeps the last shown solution, and the next Edit_SolFile opens on it.
  EXPECT_EQ(SolBaseSol_SolutionDialog->Index, 5);
  // It opens on that solution next time.
  Edit_SolFile();
  EXPECT_EQ(ShownSolution_SolutionDialog->Index, 5);
}

TEST_F(SolutionEditor, SaveStoresTheBaseAndNamesTheTitle) {
  const std::string path = At("Ringers.sol");
  PushPath_UiResponder(path);
  Click(SaveItem_SolutionDialog);
  EXPECT_EQ(std::string(Settings_Setup.SolBaseFile), path);
  EXPECT_FALSE(State_StimBase.SolModified);
  // Four solution records and 4 + 2 + 1 + 3 = 10 chemical records: 20 + 92 + 656 + 440 = 1208
  // bytes.
  EXPECT_EQ(Read(path).size(), 20u + 92 + 4 * 164 + (4 + 2 + 1 + 3) * 44);
  // The title takes the file's name without its extension.
  EXPECT_EQ(GetWTitle_UiWindows(D->macWindow), "Solution Base: Ringers");
}

TEST_F(SolutionEditor, ReadOnlyAndAcquisitionRefuseChanges) {
  struct Case {
    bool readOnly;
    bool acquiring;
    const char* line;
  };
  const Case cases[] = {{true, false, "Cannot modify a stored solution record."},
                        {false, true, "Cannot modify: still executing or acquiring... "}};
  for (const Case& c : cases) {
    // Each case reopens the same solution with the read-only flag taken from the case, then
    // switches acquisition on or off.
    EditSolution_SolutionDialog("Solution Base", SolBaseTree_SolutionDialog, ShownSolution_SolutionDialog, false,
                                c.readOnly);
    State_StimBase.Acquiring = c.acquiring;
    const std::string before = ShownSolution_SolutionDialog->Name;
    Type(NameItem_SolutionDialog, "Refused");
    // The refused typing leaves the name unchanged, and the notebook's last line gives the reason.
    EXPECT_EQ(std::string(ShownSolution_SolutionDialog->Name), before);
    const std::vector<std::string> lines = world::NotebookLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
    // Acquisition is switched off again, so the next case sees only its own refusal.
    State_StimBase.Acquiring = false;
  }
}

// A base replaced from the configuration window: the editor never keeps
// records of the freed tree.
TEST_F(SolutionEditor, FollowsTheBaseWhenItIsReplaced) {
  const std::string path = At("other.sol");
  // The current base is stored as other.sol, and Next moves to index 2 before the base is replaced
  // by that file.
  ASSERT_EQ(Store_TreeFiles(R(path), nullptr, SolBaseTree_SolutionDialog, true), 0);
  Click(NextItem_SolutionDialog);
  UseFile(path);
  State_StimBase.SolModified = false;
  PushPath_UiResponder(path);
  // After the change the editor stays open but shows the first solution of the new tree, not a
  // record of the freed one.
  ASSERT_TRUE(ChangeFile_SolFile());
  ASSERT_TRUE(D->isShown);
  EXPECT_EQ(ShownTree_SolutionDialog, SolBaseTree_SolutionDialog);
  EXPECT_EQ(ShownSolution_SolutionDialog, Get_Tree(SolBaseRoot_SolutionDialog, 1));
  Click(NextItem_SolutionDialog);
  EXPECT_EQ(ShownSolution_SolutionDialog->Index, 2);

  // Shutting the base down hides the editor and clears the solution it shows.
  ShutdownSolBase_SolutionDialog();
  EXPECT_FALSE(D->isShown);
  EXPECT_EQ(ShownSolution_SolutionDialog, nullptr);
}

}  // namespace

namespace {

// The default solution's label, written three ways; "File exists - Append"
// appends on Yes, writes anew on Replace and writes nothing on Cancel.
TEST_F(SolutionEditor, TheLabelGoesToAFileOrTheNotebook) {
  UseFile(At("Ringers.sol"));
  // Entry 4 writes the label to the notebook in seven lines: name, value, pH with osmolarity, and
  // one line for each of the four chemicals.
  Choose(LabelItem_SolutionDialog, 4);
  const std::vector<std::string> lines = world::NotebookLines();
  ASSERT_GE(lines.size(), 7u);
  const std::vector<std::string> shown(lines.end() - 7, lines.end());
  EXPECT_EQ(shown[0], "   1: Normal Frog Ringer");
  EXPECT_EQ(shown[1].rfind("Free Ca:", 0), 0u);
  // 0.0018 is shown as 1.800 with the magnitude letter m.
  EXPECT_NE(shown[1].find("1.800m"), std::string::npos) << shown[1];
  EXPECT_EQ(shown[2].rfind("pH  7.20   NaOH    ", 0), 0u) << shown[2];
  EXPECT_NE(shown[2].find(" Osmol"), std::string::npos);
  EXPECT_NE(shown[3].find("M  NaCl"), std::string::npos);
  EXPECT_NE(shown[6].find("M  Hepes"), std::string::npos);
  // The popup shows its title again.
  EXPECT_EQ(*static_cast<uint8_t*>(D->items[LabelItem_SolutionDialog]->valueAddress), 0);

  const std::string path = At("Ringers.asc");
  PushPath_UiResponder(path);
  // Entry 1 writes the label to the ASCII file named by the queued path.
  Choose(LabelItem_SolutionDialog, 1);
  const std::string once = Read(path);
  // Seven lines, each with the configured line end.
  const char end = once.empty() ? '\0' : once.back();
  // The file's last character is the line end, and it occurs once for each of the seven lines.
  EXPECT_EQ(std::count(once.begin(), once.end(), end), 7) << once;
  EXPECT_EQ(once.rfind("   1: Normal Frog Ringer", 0), 0u);
  struct Case {
    int16_t item;  // of the question: 2 Yes, 3 Replace, 4 Cancel
    std::string after;
  };
  // Each case queues the same path again, so the file already exists and the append question is
  // asked.
  const Case cases[] = {{2, once + once}, {3, once}, {4, once}};
  for (const Case& c : cases) {
    PushPath_UiResponder(path);
    PushButton_UiResponder(c.item);
    Choose(LabelItem_SolutionDialog, 1);
    EXPECT_EQ(Asked_UiResponder().back().message, "File exists - Append");
    EXPECT_EQ(Read(path), c.after) << c.item;
  }
}

TEST_F(SolutionEditor, TheIgorLabelAndTheListing) {
  UseFile(At("Ringers.sol"));
  PushPath_UiResponder(At("Ringers.itx"));
  // Entry 3 writes the label as an Igor text file.
  Choose(LabelItem_SolutionDialog, 3);
  const std::string igor = Read(At("Ringers.itx"));
  EXPECT_EQ(igor.rfind("IGOR", 0), 0u);
  EXPECT_NE(igor.find("X Tag/A=LC/F=0/L=0/X=0/Y=10 yline,0,\"\\Z08\\f011\\t Normal Frog Ringer\""), std::string::npos)
      << igor;
  EXPECT_NE(igor.find("X Tag/A=LC/F=0/L=0/X=0/Y=-20 yline,0,\"\\Z06\\f00"), std::string::npos);
  EXPECT_NE(igor.find("X Modify trans=1, frame=0"), std::string::npos);

  PushPath_UiResponder(At("Ringers.list"));
  // Entry 1 of the listing popup writes a file that begins with the base's path and has one line
  // per solution, its index right-aligned in nine columns.
  Choose(ListItem_SolutionDialog, 1);
  const std::string listing = Read(At("Ringers.list"));
  EXPECT_EQ(listing.rfind(At("Ringers.sol"), 0), 0u) << listing;
  EXPECT_NE(listing.find("        1  Normal Frog Ringer"), std::string::npos);
  EXPECT_NE(listing.find("        5  Solution 5"), std::string::npos);
}

// What pdftotext reads from a printed PDF, the columns kept apart; runs of
// blanks read as one (the print font is proportional).
std::string PdfText(const std::string& pdf) {
  std::string text;
  // pdftotext writes the page text to standard output with its layout kept; a missing pipe leaves
  // the text empty.
  FILE* pipe = popen(("/usr/bin/pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
  char chunk[1024];
  size_t n = 0;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  std::string single;
  for (char c : text)
    if (c != ' ' || single.empty() || single.back() != ' ') single += c;
  return single;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search restarts one character past each match, so matches that overlap are counted: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The printer renders into a PDF: the label twice side by side (the heading
// of the ingredients only in the larger one), and the listing's lines.
TEST_F(SolutionEditor, TheLabelAndTheListingArePrinted) {
  UseFile(At("Ringers.sol"));
  Initialize_Printer();
  // Two answers are queued: the default answer accepts the first job's page setup, and the next
  // gives the print dialog the PDF path.
  PushAnswer_UiResponder(ScriptedAnswer{});  // the first job's page setup: OK
  ScriptedAnswer print{};
  print.path = At("Label.pdf");
  PushAnswer_UiResponder(print);
  // Entry 2 of the label popup prints.
  Choose(LabelItem_SolutionDialog, 2);
  const std::string label = PdfText(At("Label.pdf"));
  ASSERT_FALSE(label.empty()) << "no PDF printed";
  EXPECT_EQ(Count(label, "1 Normal Frog Ringer"), 2u) << label;
  EXPECT_EQ(Count(label, "pH 7.20 (NaOH), "), 2u) << label;
  EXPECT_EQ(Count(label, " Osmol"), 2u) << label;
  EXPECT_EQ(Count(label, "Free Ca:"), 2u) << label;
  EXPECT_EQ(Count(label, "Ingredient"), 1u) << label;
  EXPECT_EQ(Count(label, "Conc"), 1u) << label;
  for (const char* chemical : {"NaCl", "KCl", "CaCl2", "Hepes"}) EXPECT_EQ(Count(label, chemical), 2u) << chemical;
  // The magnitude letter joins the unit: "1.800 mM", never "1.800mM".
  EXPECT_EQ(Count(label, "1.800 mM"), 2u) << label;
  EXPECT_EQ(Count(label, "1.800mM"), 0u);
  // Two copies, each with a date holding two slashes.
  EXPECT_EQ(Count(label, "/"), 4u) << "the date of each copy: " << label;

  print.path = At("Listing.pdf");
  PushAnswer_UiResponder(print);
  Choose(ListItem_SolutionDialog, 2);
  const std::string listing = PdfText(At("Listing.pdf"));
  EXPECT_NE(listing.find(At("Ringers.sol")), std::string::npos) << listing;
  for (const char* line : {"1 Normal Frog Ringer", "2 Solution 2", "3 Solution 3", "5 Solution 5"})
    EXPECT_EQ(Count(listing, line), 1u) << line << " in " << listing;
  EXPECT_EQ(Lookup_Buffer("SolutionTextBuffer"), nullptr) << "the listing's buffer is deleted afterwards";

  // Cancelling the print dialog prints nothing.
  ScriptedAnswer cancel{};
  cancel.cancel = true;
  PushAnswer_UiResponder(cancel);
  // The old PDF is removed first, so its absence afterwards shows that the cancelled job wrote
  // nothing.
  std::filesystem::remove(At("Listing.pdf"));
  Choose(ListItem_SolutionDialog, 2);
  EXPECT_FALSE(std::filesystem::exists(At("Listing.pdf")));
}

// The listing to the notebook: a blank line, the base's path, the date, then
// one line per solution.
TEST_F(SolutionEditor, TheListingGoesToTheNotebook) {
  UseFile(At("Ringers.sol"));
  const size_t before = world::NotebookLines().size();
  // Entry 3 of the listing popup sends the listing to the notebook.
  Choose(ListItem_SolutionDialog, 3);
  const std::vector<std::string> lines = world::NotebookLines();
  // A blank line, the path, the date and four solution lines make seven.
  ASSERT_EQ(lines.size(), before + 7);
  EXPECT_EQ(lines[before], "");
  EXPECT_EQ(lines[before + 1], At("Ringers.sol"));
  // Only the date's length is checked, since its digits change from run to run.
  EXPECT_EQ(lines[before + 2].size(), std::string("2026/12/13 23:27:08.123").size()) << lines[before + 2];
  EXPECT_EQ(lines[before + 3], "        1  Normal Frog Ringer");
  EXPECT_EQ(lines[before + 6], "        5  Solution 5");
}

// The default base's label (ASCII and Igor text) and listing files, read by
// the independent reader of their lines.
TEST_F(SolutionEditor, TheLabelAndListingFilesReadByTheirReader) {
  UseFile(At("Ringers.sol"));
  PushPath_UiResponder(At("Ringers.asc"));
  Choose(LabelItem_SolutionDialog, 1);
  PushPath_UiResponder(At("Ringers.itx"));
  Choose(LabelItem_SolutionDialog, 3);
  PushPath_UiResponder(At("Ringers.list"));
  Choose(ListItem_SolutionDialog, 1);
  // The reader script lies in the parent of the test data folder.
  const std::string script =
      (std::filesystem::path(QUORIX_TEST_DATA) / ".." / "label_files.py").lexically_normal().string();
  std::string out;
  // The script gets the test folder, and its error output is merged into `out`, so a failure
  // message shows in the comparison below.
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' '" + At("") + "' 2>&1").c_str(), "r");
  char chunk[1024];
  size_t n = 0;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  // -1 when the pipe could not be opened.
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  EXPECT_EQ(out, "ok\n");
  EXPECT_EQ(status, 0);
}

}  // namespace

// The drawn file dialog: the folder's items in a list (folders first), the
// way up to the parent folders, a name field for a save and the type filter
// of an open.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/gfx/GfxFonts.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiDrawnDialogs.h"
#include "platform/ui/UiDrawnDialogsInternal.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScrollBars.h"

namespace {

using K = DialogItemKind;

// Item numbers count from 1 in the order of the list built in AnswerFile_UiDrawnDialogs, and each
// is read as q.items[item - 1], so the two must stay in step.
constexpr int16_t Confirm = 1, Cancel = 2, Prompt = 3, FolderPopup = 4, ParentButton = 5, List = 6,
                  NameLabel = 7, NameField = 8, ShowLabel = 9, FilterPopup = 10, Message = 11;
constexpr int16_t Row = 16;
constexpr int16_t BarWidth = 16;
// Checked against the converted file-system form of the name, not the typed text.
constexpr size_t LongestName = 255;  // bytes of one name in the file system
// The folder plus the new name must not exceed this, counted in bytes of the texts as they stand.
constexpr size_t LongestPath = 255;  // what the program's path texts hold
constexpr char AllFiles[] = "All Files";

struct Entry {
  std::string name;
  bool isFolder;
};

// Orders by bytes lowered one at a time, so "apple" sorts before "Banana"; casts to unsigned char
// keep bytes above 127 valid for tolower.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// The folders from the root down to `folder` ("/a/b/" gives "/", "/a/", "/a/b/").
std::vector<std::string> Ancestors(const std::string& folder) {
  std::vector<std::string> chain;
  // Each '/' ends one prefix, so a folder that ends with '/' contributes itself as the last
  // element.
  for (size_t at = folder.find('/'); at != std::string::npos; at = folder.find('/', at + 1)) {
    chain.push_back(folder.substr(0, at + 1));
  }
  return chain;
}

// Strips the trailing '/' and takes what follows the previous one: "/a/b/" gives "b". The root has
// no name of its own and keeps "/".
std::string LastName(const std::string& folder) {
  if (folder == "/") return "/";
  const std::string trimmed = folder.substr(0, folder.size() - 1);
  return trimmed.substr(trimmed.rfind('/') + 1);
}

// What the file layer would refuse as the name of a new file.
bool UsableName(const std::string& name) {
  // Refuses names the file layer treats specially or that would split into a path.
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
  return OSPath_SysFiles(name.c_str()).size() <= LongestName;
}

// The state of one file question; the DrawnForm callbacks capture it by reference, so it must
// outlive Run_UiDrawnDialogs.
struct FileDialog {
  const FileChoiceRequest* request;
  ModalQuestion q;
  DrawnForm form;
  std::string folder;  // ends with '/'
  std::vector<Entry> entries;
  // -1 means nothing is selected; Selection() turns any index outside the entries into null.
  int32_t selected = -1;
  int32_t top = 0;  // the first row shown
  std::string chosen;
  UiWindowRef window = 0;
  // Exists only while the window is open; every user of it checks for null first.
  UiControl* bar = nullptr;  // scrolls the list

  // The bar follows the list: its range is what does not fit.
  void SyncBar() {
    if (bar == nullptr) return;
    // Example: 20 entries with 11 rows visible give a maximum of 9; fewer entries than rows give 0
    // and an inactive bar.
    const int32_t hidden = std::max<int32_t>(0, int32_t(entries.size()) - Rows());
    // The control holds 16-bit values, so longer lists are capped at 32767.
    SetControlMaximum_UiScrollBars(bar, int16_t(std::min<int32_t>(hidden, 32767)));
    SetControlValue_UiScrollBars(bar, int16_t(std::min<int32_t>(top, 32767)));
    HiliteControl_UiScrollBars(bar, hidden > 0 ? Active_UiScrollBars : Inactive_UiScrollBars);
  }

  void ScrollTo(int32_t row) {
    // Keeps the last page full: with 20 entries and 11 rows, top never exceeds 9.
    top = std::clamp<int32_t>(row, 0, std::max<int32_t>(0, int32_t(entries.size()) - Rows()));
    SyncBar();
    RedrawItem_UiDrawnDialogs(form, List);
  }

  int32_t Rows() const {
    const ModalItem& it = q.items[List - 1];
    // The list's frame takes one pixel above and below: (242 - 60 - 2) / 16 gives 11 whole rows.
    return (it.bottom - it.top - 2) / Row;
  }

  bool Shows(const Entry& e) const {
    if (e.isFolder) return true;
    const DrawnPopup& filter = form.popups.at(FilterPopup);
    // The choice is compared by its text, so a type filter literally named "All Files" also shows
    // everything.
    const bool all = filter.options[size_t(filter.chosen)] == AllFiles;
    // Without a listing callback every file is shown whatever the filter.
    if (all || !request->listed) return true;
    return request->listed(e.name, false);
  }

  void Load(const std::string& to) {
    // Guarantees the trailing '/' that folder + name relies on everywhere else.
    folder = to.empty() || to.back() == '/' ? to : to + '/';
    std::vector<FolderEntry_SysFiles> found;
    entries.clear();
    if (ListFolder_SysFiles(folder.c_str(), found) == NoErr_SysFiles) {
      for (const FolderEntry_SysFiles& f : found) {
        // Names starting with '.' are left out; a folder that cannot be listed leaves the list
        // empty.
        if (f.Name.empty() || f.Name[0] == '.') continue;
        const Entry e{f.Name, f.IsFolder};
        if (Shows(e)) entries.push_back(e);
      }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      // Folders come before files; within each group names sort ignoring case.
      if (a.isFolder != b.isFolder) return a.isFolder;
      return LessIgnoringCase(a.name, b.name);
    });
    selected = -1;
    top = 0;
    SyncBar();
    // Popup options run from the current folder up to the root, so option 0 is where we are.
    DrawnPopup& path = form.popups[FolderPopup];
    path.options.clear();
    const std::vector<std::string> chain = Ancestors(folder);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path.options.push_back(LastName(*it));
    path.chosen = 0;
    // Each new folder puts the request's message back, replacing any refusal text.
    SetItemText_UiResponder(q.items, Message, request->message);
    // Parent is disabled at the root, where the chain holds only "/".
    q.items[ParentButton - 1].enabled = chain.size() > 1;
    LabelConfirm();
  }

  const Entry* Selection() const {
    return selected >= 0 && size_t(selected) < entries.size() ? &entries[size_t(selected)] : nullptr;
  }

  // In a save, a folder selected in the list is opened by the confirm button
  // (and Return), which says so; a name typed or a file chosen saves.
  bool OpensFolder() const {
    const Entry* e = Selection();
    return request->kind == FileChoiceKind::saveFile && e != nullptr && e->isFolder;
  }

  void LabelConfirm() {
    if (request->kind != FileChoiceKind::saveFile) return;
    const char* label = OpensFolder() ? "Open" : "Save";
    // Skips the redraw when the label already fits the selection.
    if (q.items[Confirm - 1].text == label) return;
    SetItemText_UiResponder(q.items, Confirm, label);
    RedrawItem_UiDrawnDialogs(form, Confirm);
  }

  void Show(int32_t index) {
    selected = index;
    // Scrolls just enough to bring the selected row into view, at the top or bottom edge.
    if (selected < top) top = selected;
    if (selected >= top + Rows()) top = selected - Rows() + 1;
    // Guards against a negative index pulling top below zero.
    if (top < 0) top = 0;
    SyncBar();
    RedrawItem_UiDrawnDialogs(form, List);
    LabelConfirm();
  }

  void Enter(const std::string& to) {
    Load(to);
    // The whole dialog: the path popup, the list and the Parent button change.
    RedrawItem_UiDrawnDialogs(form, FolderPopup);
    RedrawItem_UiDrawnDialogs(form, ParentButton);
    RedrawItem_UiDrawnDialogs(form, List);
    RedrawItem_UiDrawnDialogs(form, Message);
  }

  void Parent() {
    const std::vector<std::string> chain = Ancestors(folder);
    // The next to last ancestor is the parent; at the root nothing happens.
    if (chain.size() > 1) Enter(chain[chain.size() - 2]);
  }

  bool Refuse(const std::string& why) {
    // Returning false keeps the question open with the reason shown in the message item.
    Sys_Beep(1);
    SetItemText_UiResponder(q.items, Message, why);
    RedrawItem_UiDrawnDialogs(form, Message);
    return false;
  }

  // Whether the confirm button (or Return) ends the question.
  bool Confirmed() {
    const Entry* e = Selection();
    switch (request->kind) {
      case FileChoiceKind::openFile:
        // Opening needs a file; a folder selected instead is entered and the question stays.
        if (e == nullptr) return Refuse("Choose a file to open.");
        if (e->isFolder) {
          Enter(folder + e->name + "/");
          return false;
        }
        chosen = folder + e->name;
        return true;
      case FileChoiceKind::chooseFolder:
        // A selected folder is the answer; otherwise the folder being shown.
        chosen = e != nullptr && e->isFolder ? folder + e->name + "/" : folder;
        return true;
      case FileChoiceKind::saveFile: {
        if (OpensFolder()) {
          Enter(folder + e->name + "/");
          return false;
        }
        const std::string name = ItemText_UiResponder(q.items, NameField);
        if (!UsableName(name)) return Refuse("This name cannot be used for a file.");
        // Example: a 250-byte folder and a 6-byte name make 256 and are refused.
        if (folder.size() + name.size() > LongestPath) return Refuse("The path would be too long.");
        FileInfo_SysFiles info{};
        const std::string path = folder + name;
        // A name that is an existing folder enters that folder instead of saving over it.
        if (GetInfo_SysFiles(path.c_str(), info) == NoErr_SysFiles && info.Exists) {
          if (info.IsFolder) {
            Enter(path + "/");
            return false;
          }
          ParamText_UiResponder("\xD2" + name + "\xD3 already exists. Do you want to replace it?", "", "", "");
          // Any answer other than item 2 of the alert leaves the dialog open so another name can
          // be typed.
          if (AskAlert_UiResponder(AlertNoYes_UiDialogTables, AlertIcon::caution) != 2) return false;
        }
        chosen = path;
        return true;
      }
    }
    return false;
  }
};

// The list scrolled by its bar's arrows and page parts while they are held.
FileDialog* Scrolled = nullptr;

void ScrollAction(UiControl*, int16_t part) {
  FileDialog& d = *Scrolled;
  switch (part) {
    // Arrows move one row; page parts move a page less one row so one row stays in view.
    case UpButton_UiScrollBars: d.ScrollTo(d.top - 1); break;
    case DownButton_UiScrollBars: d.ScrollTo(d.top + 1); break;
    case PageUp_UiScrollBars: d.ScrollTo(d.top - d.Rows() + 1); break;
    case PageDown_UiScrollBars: d.ScrollTo(d.top + d.Rows() - 1); break;
    default: break;
  }
}

void DrawList(FileDialog& d, const GfxRect& whole) {
  // Leaves the bar's strip to the control; the frame's right edge lands on the bar's left edge.
  const GfxRect r{whole.top, whole.left, whole.bottom, int16_t(whole.right - BarWidth + 1)};
  RGBForeColor_Gfx(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  PaintRect_Gfx(r);
  RGBForeColor_Gfx(RGBColor{0, 0, 0});
  FrameRect_Gfx(r);
  GfxFontInfo info;
  GetFontInfo_Gfx(info);
  const bool folders = d.request->kind == FileChoiceKind::chooseFolder;
  for (int32_t row = 0; row < d.Rows(); ++row) {
    const int32_t i = d.top + row;
    if (i >= int32_t(d.entries.size())) break;
    const Entry& e = d.entries[size_t(i)];
    const GfxRect line{int16_t(r.top + 1 + row * Row), int16_t(r.left + 1), int16_t(r.top + 1 + (row + 1) * Row),
                       int16_t(r.right - 1)};
    // The selection is painted before the text so the name stays readable over it.
    if (i == d.selected) {
      RGBForeColor_Gfx(RGBColor{0xB000, 0xD000, 0xFFFF});
      PaintRect_Gfx(line);
    }
    // Files a folder choice cannot take are shown, dimmed, for orientation.
    const bool dimmed = folders && !e.isFolder;
    RGBForeColor_Gfx(dimmed ? RGBColor{0x8000, 0x8000, 0x8000} : RGBColor{0, 0, 0});
    const std::string text = e.isFolder ? e.name + "/" : e.name;
    GfxRect clip = line;
    // Clips each row so a long name cannot draw past its line into the frame or the bar.
    ClipRect_Gfx(clip);
    MoveTo_Gfx(int16_t(line.left + 6), int16_t(line.top + info.ascent + 1));
    DrawText_Gfx(text.c_str(), 0, int16_t(text.size()));
    // Restores a clip wide enough for the rest of the dialog's drawing.
    const GfxRect all{-32000, -32000, 32000, 32000};
    ClipRect_Gfx(all);
    RGBForeColor_Gfx(RGBColor{0, 0, 0});
  }
  // Redrawn last because the list's paint covers the part of the bar's column it shares.
  if (d.bar != nullptr) Draw1Control_UiScrollBars(d.bar);
}

}  // namespace

FileChoiceAnswer AnswerFile_UiDrawnDialogs(const FileChoiceRequest& request) {
  FileDialog d;
  d.request = &request;
  ModalQuestion& q = d.q;
  q.kind = QuestionKind::file;
  // Without a prompt the window title falls back to the client's name.
  q.title = request.prompt.empty() ? request.clientName : request.prompt;
  const bool save = request.kind == FileChoiceKind::saveFile;
  const bool open = request.kind == FileChoiceKind::openFile;
  const char* confirm = save ? "Save" : open ? "Open" : "Choose";
  q.items = {Item_UiDrawnDialogs(K::button, 326, 400, 346, 470, confirm),
             Item_UiDrawnDialogs(K::button, 326, 310, 346, 380, "Cancel"),
             Item_UiDrawnDialogs(K::staticText, 8, 20, 24, 470, request.prompt),
             Item_UiDrawnDialogs(K::userItem, 30, 20, 50, 370, ""),
             Item_UiDrawnDialogs(K::button, 30, 380, 50, 470, "Parent"),
             Item_UiDrawnDialogs(K::userItem, 60, 20, 242, 470, ""),
             Item_UiDrawnDialogs(K::staticText, 256, 20, 272, 70, "Name:"),
             Item_UiDrawnDialogs(K::editText, 256, 76, 272, 470, request.defaultName),
             Item_UiDrawnDialogs(K::staticText, 256, 20, 272, 70, "Show:"),
             Item_UiDrawnDialogs(K::userItem, 254, 76, 274, 300, ""),
             Item_UiDrawnDialogs(K::staticText, 288, 20, 316, 470, "")};
  // Name and Show share one place on the dialog; only one pair is visible, by kind.
  q.items[NameLabel - 1].visible = q.items[NameField - 1].visible = save;
  q.items[ShowLabel - 1].visible = q.items[FilterPopup - 1].visible = open;
  q.defaultItem = Confirm;
  q.cancelItem = Cancel;
  DrawnForm& form = d.form;
  form.question = &q;
  form.procID = MovableDBoxProc_UiWindows;
  form.bounds = Centred_UiDrawnDialogs(490, 358);
  // The request's filters come first and "All Files" last, so choice 0 is the first filter, or All
  // Files when there are none.
  DrawnPopup filter{request.typeFilters, 0};
  filter.options.push_back(AllFiles);
  form.popups[FilterPopup] = filter;
  form.popups[FolderPopup] = DrawnPopup{{}, 0};

  std::string start = request.folder;
  FileInfo_SysFiles info{};
  // A missing, unreadable or non-folder start is replaced by the current folder, or the root if
  // that fails too.
  if (start.empty() || GetInfo_SysFiles(start.c_str(), info) != NoErr_SysFiles || !info.Exists || !info.IsFolder) {
    char here[1024] = "";
    // One byte is kept back for the terminating zero.
    start = GetCurrentFolder_SysFiles(here, int32_t(sizeof here - 1)) == NoErr_SysFiles ? here : "/";
  }
  d.Load(start);

  form.drawUser = [&d](int16_t item, const GfxRect& r) {
    if (item == List) DrawList(d, r);
  };
  // The bar is created when the window exists and disposed before it goes, so no control outlives
  // its window.
  form.window = [&d](UiWindowRef window, bool open) {
    if (!open) {
      DisposeControl_UiScrollBars(d.bar);
      d.bar = nullptr;
      return;
    }
    d.window = window;
    const ModalItem& it = d.q.items[List - 1];
    d.bar = NewControl_UiScrollBars(window, GfxRect{it.top, int16_t(it.right - BarWidth), it.bottom, it.right}, true,
                                    0, 0, 0, ScrollBarProc_UiScrollBars, 0);
    d.SyncBar();
  };
  form.clickUser = [&d](int16_t item, GfxPoint local, int16_t clicks) {
    if (item != List) return false;
    UiControl* control = nullptr;
    // Hit-tests the bar inside the list's area; the part is not needed here because tracking
    // reports it.
    const int16_t part = FindControl_UiScrollBars(local, d.window, control);
    if (control != nullptr && control == d.bar) {
      Scrolled = &d;
      // Arrows and page parts scroll during tracking through ScrollAction; a thumb drag is applied
      // once from the final value.
      if (TrackControl_UiScrollBars(control, local, ScrollAction) == Thumb_UiScrollBars) {
        d.ScrollTo(GetControlValue_UiScrollBars(control));
      }
      (void)part;
      // Clicks on the bar never end the question.
      return false;
    }
    const ModalItem& it = d.q.items[List - 1];
    // Example: a click at v = 100 with the list at 60 gives (100 - 60 - 1) / 16 = row 2 below top.
    const int32_t i = d.top + (local.v - it.top - 1) / Row;
    if (i < 0 || i >= int32_t(d.entries.size())) return false;
    d.Show(i);
    const Entry& e = d.entries[size_t(i)];
    // In a save, clicking a file copies its name into the field so Save replaces it.
    if (d.request->kind == FileChoiceKind::saveFile && !e.isFolder) {
      SetItemText_UiResponder(d.q.items, NameField, e.name);
      RedrawItem_UiDrawnDialogs(d.form, NameField);
    }
    // A double click opens a folder, or answers with a file.
    return clicks >= 2;
  };
  form.key = [&d](uint8_t keyCode, char, uint16_t) {
    const int32_t n = int32_t(d.entries.size());
    if (n == 0) return false;
    // In a save the name field owns the arrow keys for its caret; page keys still move the list.
    const bool nameFocus = d.request->kind == FileChoiceKind::saveFile;
    if (keyCode == KeyDownArrow_UiEvents && !nameFocus) {
      // From no selection (-1) both arrows select the first row.
      d.Show(std::min(n - 1, d.selected + 1));
      return true;
    }
    if (keyCode == KeyUpArrow_UiEvents && !nameFocus) {
      d.Show(std::max(0, d.selected - 1));
      return true;
    }
    if (keyCode == KeyPageDown_UiEvents) {
      d.Show(std::min(n - 1, std::max(0, d.selected) + d.Rows()));
      return true;
    }
    if (keyCode == KeyPageUp_UiEvents) {
      d.Show(std::max(0, d.selected - d.Rows()));
      return true;
    }
    return false;
  };
  form.changed = [&d](int16_t item) {
    // Only a folder selection is dropped; typing while a file is selected keeps it.
    if (item == NameField && d.OpensFolder()) {
      // Typing a name leaves the folder: the confirm button saves again.
      d.selected = -1;
      RedrawItem_UiDrawnDialogs(d.form, List);
      d.LabelConfirm();
    } else if (item == FolderPopup) {
      const std::vector<std::string> chain = Ancestors(d.folder);
      const size_t up = size_t(d.form.popups[FolderPopup].chosen);
      // Option index counts upward from the current folder: options "b", "a", "/" with choice 1
      // give chain[1], "/a/".
      if (up < chain.size()) d.Enter(chain[chain.size() - 1 - up]);
    } else if (item == FilterPopup) {
      // Reloading the same folder applies the new filter.
      d.Enter(d.folder);
    }
  };
  q.itemHit = [&d](int16_t item, ModalQuestion&) {
    switch (item) {
      case Cancel:
        return true;
      case Confirm:
        return d.Confirmed();
      case ParentButton:
        d.Parent();
        return false;
      case List: {
        // List reaches here only from a double click, after clickUser has selected a valid row.
        const Entry& e = d.entries[size_t(d.selected)];
        if (e.isFolder) {
          d.Enter(d.folder + e.name + "/");
          return false;
        }
        // A double-clicked file answers an open or a save; a folder choice ignores it.
        return d.request->kind != FileChoiceKind::chooseFolder && d.Confirmed();
      }
      default:
        return false;
    }
  };
  const int16_t ended = Run_UiDrawnDialogs(form);
  // A double click answers through List, so it counts like Confirm; Cancel, or an end with no
  // item, gives no path.
  if (ended != Confirm && ended != List) return FileChoiceAnswer{false, std::string()};
  return FileChoiceAnswer{true, d.chosen};
}

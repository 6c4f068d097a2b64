/*
 * Builds dialog templates in memory, word by word, and runs them modally with
 * DialogBoxIndirectParamW, so neither dialog needs a resource. ChooseFromList and AskTexts each
 * write a header through DialogHead and then their controls through Template::Control. Each passes
 * a small struct by pointer as the init parameter, and the matching procedure fills the controls
 * from it at WM_INITDIALOG. The list dialog ends with the chosen index plus one, where zero means
 * none, and the caller undoes that shift. The texts dialog writes the edited fields back into its
 * struct before ending with 1.
 */
#include "app/win/ChoiceDialog.h"

#include "app/win/Win32Text.h"
#include "app/window/MainWindowView.h"

namespace velmo {

namespace {

// A dialog template is a run of WORDs: the header, then each control, each control starting on
// a DWORD boundary.
class Template {
 public:
  void Word(WORD w) { words_.push_back(w); }
  void DoubleWord(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const std::wstring& text) {
    for (wchar_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }
  // Pads with one zero word when the count is odd, so the next item starts at an even word offset,
  // which is a DWORD boundary from the template's start.
  void Align() {
    if (words_.size() % 2 != 0) Word(0);
  }
  void Control(DWORD style, short x, short y, short cx, short cy, WORD id, WORD kind,
               const std::wstring& text) {
    Align();
    DoubleWord(WS_CHILD | WS_VISIBLE | style);
    DoubleWord(0);  // extended style
    for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
    Word(id);
    Word(0xFFFF);  // a predefined class by its atom
    Word(kind);
    Text(text);
    Word(0);  // no creation data
  }
  // Valid only while this Template lives and nothing more is added, since a later push_back may
  // move the storage.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

// Atoms of the predefined button, edit, static and list box classes, written after the 0xFFFF
// marker in Control.
constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kListBox = 0x0083;

// The dialog's frame: a modal box in the middle of its owner's screen, in Tahoma 8.
void DialogHead(Template& t, WORD controls, short width, short height, const std::string& caption) {
  t.DoubleWord(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT);
  t.DoubleWord(0);
  // Must equal the number of Control calls that follow: ChooseFromList passes 4, and AskTexts
  // passes 3 plus two per field.
  t.Word(controls);
  for (short v : {short(0), short(0), width, height}) t.Word(static_cast<WORD>(v));
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(WideFromUtf8(caption));
  // DS_SETFONT makes the system read a point size and a face name after the title, so these two
  // items must be here.
  t.Word(8);
  t.Text(L"Tahoma");
}

struct Texts {
  std::vector<std::string> values;
  int limit = 0;
};

INT_PTR CALLBACK TextsProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Kept so that WM_COMMAND, which brings no pointer of its own, finds the same struct.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* texts = reinterpret_cast<const Texts*>(lParam);
      for (std::size_t i = 0; i < texts->values.size(); ++i) {
        HWND field = GetDlgItem(dialog, FirstTextFieldId + static_cast<int>(i));
        // A limit of 0 makes the edit control use its default maximum, not an empty limit.
        SendMessageW(field, EM_LIMITTEXT, static_cast<WPARAM>(texts->limit), 0);
        SetWindowTextUtf8(field, texts->values[i]);
      }
      return TRUE;  // the first field takes the focus, its text selected
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* texts = reinterpret_cast<Texts*>(GetWindowLongPtrW(dialog, DWLP_USER));
        // Read back only on OK, so Cancel leaves the struct's first texts in place and AskTexts
        // returns nullopt.
        for (std::size_t i = 0; i < texts->values.size(); ++i)
          texts->values[i] = WindowTextOf(GetDlgItem(dialog, FirstTextFieldId + static_cast<int>(i)));
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

struct Choice {
  const std::vector<std::string>* items;
};

INT_PTR CALLBACK ChoiceProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* choice = reinterpret_cast<const Choice*>(lParam);
      HWND list = GetDlgItem(dialog, ChoiceListId);
      for (const std::string& item : *choice->items)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
      // With no items nothing gets chosen, so OK then reads LB_ERR and ends with 0.
      SendMessageW(list, LB_SETCURSEL, 0, 0);
      SetFocus(list);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == ChoiceListId && HIWORD(wParam) == LBN_DBLCLK)) {
        const LRESULT item = SendMessageW(GetDlgItem(dialog, ChoiceListId), LB_GETCURSEL, 0, 0);
        // Shifted by one so that 0 can mean cancelled or nothing chosen: the third item, index 2,
        // ends the dialog with 3.
        EndDialog(dialog, item == LB_ERR ? 0 : item + 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

std::optional<std::size_t> ChooseFromList(HINSTANCE instance, HWND owner, const std::string& caption,
                                          const std::string& question,
                                          const std::vector<std::string>& items) {
  // Dialog units: about 4 x 8 per character of the dialog's font.
  const short width = 240, listHeight = 80;
  Template t;
  // The list sits 28 from the top; the buttons are 10 under its bottom, 16 high, with 8 to spare
  // (28 + 80 + 10 + 16 + 8 = 142).
  DialogHead(t, 4, width, short(listHeight + 62), caption);
  t.Control(SS_LEFT | SS_NOPREFIX, 7, 7, width - 14, 18, 0xFFFF, kStatic, WideFromUtf8(question));
  t.Control(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7, 28, width - 14, listHeight, ChoiceListId,
            kListBox, L"");
  // Two 54-wide buttons, 3 apart, ending 7 from the right edge: OK spans 122 to 176 and Cancel 179
  // to 233.
  t.Control(BS_DEFPUSHBUTTON | WS_TABSTOP, width - 118, listHeight + 38, 54, 16, IDOK, kButton,
            WideFromUtf8(ChoiceAcceptCaption));
  t.Control(BS_PUSHBUTTON | WS_TABSTOP, width - 61, listHeight + 38, 54, 16, IDCANCEL, kButton,
            WideFromUtf8(ChoiceCancelCaption));
  Choice choice{&items};
  const INT_PTR answer =
      DialogBoxIndirectParamW(instance, t.Get(), owner, ChoiceProcedure, reinterpret_cast<LPARAM>(&choice));
  // A failed dialog returns -1 and counts as a cancel; an answer of 3 with five items gives index
  // 2.
  if (answer <= 0 || static_cast<std::size_t>(answer) > items.size()) return std::nullopt;
  return static_cast<std::size_t>(answer - 1);
}

std::optional<std::vector<std::string>> AskTexts(
    HINSTANCE instance, HWND owner, const std::string& caption, const std::string& question,
    const std::vector<std::pair<std::string, std::string>>& fields, int limit, const std::string& accept,
    const std::string& cancel) {
  // Dialog units, as above; a row of a label and its field every 18.
  const short width = 270, labelWidth = 100, top = 32, row = 18;
  // With two fields the buttons sit at 32 + 36 + 6 = 74 and the dialog is 96 high.
  const short buttons = static_cast<short>(top + row * static_cast<short>(fields.size()) + 6);
  Template t;
  DialogHead(t, static_cast<WORD>(3 + 2 * fields.size()), width, short(buttons + 22), caption);
  t.Control(SS_LEFT | SS_NOPREFIX, 7, 7, width - 14, 20, 0xFFFF, kStatic, WideFromUtf8(question));
  Texts texts{{}, limit};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const short y = static_cast<short>(top + row * static_cast<short>(i));
    t.Control(SS_LEFT | SS_NOPREFIX, 7, short(y + 2), labelWidth, 10, 0xFFFF, kStatic,
              WideFromUtf8(fields[i].first));
    // The field starts 10 right of the label column and ends 7 from the right edge: at 110, 153
    // wide.
    t.Control(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, short(labelWidth + 10), y,
              short(width - labelWidth - 17), 12, static_cast<WORD>(FirstTextFieldId + static_cast<int>(i)),
              kEdit, L"");
    // values[i] belongs to the edit FirstTextFieldId + i, in the same order as the fields.
    texts.values.push_back(fields[i].second);
  }
  t.Control(BS_DEFPUSHBUTTON | WS_TABSTOP, width - 118, buttons, 54, 16, IDOK, kButton, WideFromUtf8(accept));
  t.Control(BS_PUSHBUTTON | WS_TABSTOP, width - 61, buttons, 54, 16, IDCANCEL, kButton, WideFromUtf8(cancel));
  // Only 1, the result for OK, counts as accepted; 0 for Cancel and -1 for failure both give
  // nullopt.
  if (DialogBoxIndirectParamW(instance, t.Get(), owner, TextsProcedure, reinterpret_cast<LPARAM>(&texts)) !=
      1)
    return std::nullopt;
  return texts.values;
}

}  // namespace velmo
